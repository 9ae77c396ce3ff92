// The PDF export record, its choice tables and the remembered choices, with
// the preferences in a private settings folder.

#include "ui/pdf/pdf_export_options.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <initializer_list>
#include <utility>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Checks the value tables and preset functions of the PDF export record, then how its choices
// travel through the application settings. The settings tests use this fixture, which points the
// settings at a temporary folder and resets the root before that folder is deleted. There store()
// seeds raw values, the store_pdf_* calls write checked ones, and restored() or the stored_pdf_*
// readers show what comes back.
class PdfChoicesStore : public ::testing::Test {
protected:
    PdfChoicesStore() { set_app_settings_root(folder_.path()); }
    ~PdfChoicesStore() override { set_app_settings_root(QString()); }

    // Clears the settings first, so store({}) alone gives a test an empty start. Values go in raw,
    // which lets a test plant ones that the store_pdf_* calls refuse.
    static void store(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings settings = app_settings();
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(QLatin1String(key), value);
        }
    }

    static PdfExportOptions restored() {
        PdfExportOptions options;
        apply_stored_pdf_choices(options);
        return options;
    }

private:
    QTemporaryDir folder_;
};

TEST(PdfChoiceTables, ListEveryChoiceInOrder) {
    EXPECT_EQ(pdf_image_quality_presets().size(), 4U);
    EXPECT_STREQ(pdf_image_quality_presets()[3].id, "low");
    ASSERT_EQ(pdf_image_compression_ids().size(), 3U);
    EXPECT_STREQ(pdf_image_compression_ids()[2], "jpeg2000");
    ASSERT_EQ(pdf_image_level_ids().size(), 3U);
    EXPECT_STREQ(pdf_image_level_ids()[0], "high");
    ASSERT_EQ(pdf_presets().size(), 3U);
    EXPECT_STREQ(pdf_presets()[1].id, "standard");
    ASSERT_EQ(pdf_downsample_choices().size(), 7U);
    EXPECT_EQ(pdf_downsample_choices()[6], 72);
}

TEST(PdfPresets, NamedPresetTurnsJpeg2000OffAndRefusalsChangeNothing) {
    PdfExportOptions options;
    ASSERT_TRUE(apply_pdf_image_compression(QStringLiteral("jpeg2000"), QStringLiteral("low"), options));
    EXPECT_TRUE(options.jpeg2000);
    EXPECT_EQ(options.jpeg_quality, 50);

    ASSERT_TRUE(apply_pdf_preset(QStringLiteral("smallest"), options));
    EXPECT_FALSE(options.lossless);
    EXPECT_FALSE(options.jpeg2000);
    EXPECT_EQ(options.jpeg_quality, 75);
    EXPECT_EQ(options.downsample_ppi, 150);

    // "Print" fails because ids are matched with their case. After a refusal the record must still
    // hold what "smallest" set, quality 75 and 150 ppi.
    for (const char* refused : {"custom", "Print", ""}) {
        EXPECT_FALSE(apply_pdf_preset(QLatin1String(refused), options)) << refused;
        EXPECT_EQ(options.jpeg_quality, 75);
        EXPECT_EQ(options.downsample_ppi, 150);
    }
    EXPECT_FALSE(apply_pdf_image_compression(QStringLiteral("JPEG"), QStringLiteral("low"), options));
    EXPECT_FALSE(options.lossless);

    // Only jpeg2000 differs from the defaults, and the id is still "zip": the flag alone does not
    // select JPEG 2000.
    PdfExportOptions lossless_jpx;
    lossless_jpx.jpeg2000 = true;
    EXPECT_EQ(pdf_image_compression_id(lossless_jpx), QStringLiteral("zip"));
    EXPECT_EQ(pdf_image_level_id(lossless_jpx), QStringLiteral("high"));
}

TEST_F(PdfChoicesStore, PresetIsDerivedFromTheStoredQualityWhenMissingOrUnknown) {
    // A known preset wins, as in {"standard", "low"}. Otherwise the quality decides: "high" gives
    // "print", and "low", "medium" or "lossless" give "custom". A missing or unknown quality
    // counts as "high", so {nullptr, "Low"} ends at "print", while {"High", "low"} drops the
    // unknown preset and ends at "custom".
    const struct {
        const char* preset;  // nullptr: key absent
        const char* quality;
        const char* expected;
    } cases[] = {
        {nullptr, "low", "custom"},     {nullptr, "medium", "custom"}, {nullptr, "lossless", "custom"},
        {nullptr, "high", "print"},     {nullptr, nullptr, "print"},   {"High", "low", "custom"},
        {"custom", "high", "custom"},   {"standard", "low", "standard"}, {nullptr, "Low", "print"},
    };
    for (const auto& row : cases) {
        store({});
        QSettings settings = app_settings();
        if (row.preset != nullptr) {
            settings.setValue("saveOptions/pdfPreset", row.preset);
        }
        if (row.quality != nullptr) {
            settings.setValue("saveOptions/pdfImageQuality", row.quality);
        }
        // The settings object is still open during the check, so its pending writes are flushed
        // before the preset is read.
        settings.sync();
        EXPECT_EQ(stored_pdf_preset_id(), QLatin1String(row.expected))
            << (row.preset ? row.preset : "-") << " " << (row.quality ? row.quality : "-");
    }
}

TEST_F(PdfChoicesStore, StoresWriteOnlyAllowedValues) {
    store({});
    // Four refusals share one check: 250 is not an offered resolution, two ids have the wrong
    // case, and "lossless" is no level for "jpeg".
    store_pdf_downsample_ppi(250);
    store_pdf_preset_id(QStringLiteral("Smallest"));
    store_pdf_image_quality_id(QStringLiteral("High"));
    store_pdf_image_compression(QStringLiteral("jpeg"), QStringLiteral("lossless"));
    EXPECT_TRUE(app_settings().allKeys().isEmpty());

    // Planted past the checks of the store functions, these values must be caught on reading,
    // which falls back to 0 and "high".
    store({{"saveOptions/pdfDownsamplePpi", 250}, {"saveOptions/pdfImageQuality", "best"}});
    EXPECT_EQ(stored_pdf_downsample_ppi(), 0);
    EXPECT_EQ(stored_pdf_image_quality_id(), QStringLiteral("high"));

    store_pdf_downsample_ppi(96);
    store_pdf_preset_id(QStringLiteral("custom"));
    store_pdf_image_quality_id(QStringLiteral("lossless"));
    EXPECT_EQ(stored_pdf_downsample_ppi(), 96);
    EXPECT_EQ(stored_pdf_preset_id(), QStringLiteral("custom"));
    // Storing the "lossless" quality also sets this separate key, and the compression and level
    // read back agree with it.
    EXPECT_TRUE(app_settings().value("saveOptions/pdfLossless").toBool());
    EXPECT_EQ(stored_pdf_image_compression_id(), QStringLiteral("zip"));
    EXPECT_EQ(stored_pdf_image_level_id(), QStringLiteral("high"));
}

TEST_F(PdfChoicesStore, CustomKeepsStoredCompressionWhileANamedPresetOverridesIt) {
    store({});
    store_pdf_image_compression(QStringLiteral("jpeg2000"), QStringLiteral("low"));
    store_pdf_downsample_ppi(200);
    store_pdf_preset_id(QStringLiteral("custom"));
    PdfExportOptions options = restored();
    EXPECT_FALSE(options.lossless);
    EXPECT_TRUE(options.jpeg2000);
    EXPECT_EQ(options.jpeg_quality, 50);
    EXPECT_EQ(options.downsample_ppi, 200);

    // Only the preset id is stored anew, yet quality moves from 50 to 90 and resolution from 200
    // to 300 ppi.
    store_pdf_preset_id(QStringLiteral("standard"));
    options = restored();
    EXPECT_FALSE(options.jpeg2000);
    EXPECT_EQ(options.jpeg_quality, 90);
    EXPECT_EQ(options.downsample_ppi, 300);
}

}  // namespace
}  // namespace velmor::ui
