// The save-options record's stored defaults, tokens and extension tests, with
// the preferences in a private settings folder.

#include "ui/export/image_save_options.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>
#include <vector>

#include "ui/pdf/pdf_export_options.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Points the settings at a private folder for one test. The root is changed back in the
// destructor's body, before folder_ is destroyed and its files are removed.
class ImageSaveOptionsStore : public ::testing::Test {
protected:
    ImageSaveOptionsStore() { set_app_settings_root(folder_.path()); }
    ~ImageSaveOptionsStore() override { set_app_settings_root(QString()); }

    // Replaces the whole store with the given values. Clearing first matters because many tests
    // call this several times, and a key left from an earlier call could override the one being
    // tested. The settings object ends with the function, so its values are written before a
    // loader reads them.
    void store(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings settings = app_settings();
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(QLatin1String(key), value);
        }
    }

    QTemporaryDir folder_;
};

TEST_F(ImageSaveOptionsStore, EmptyStoreLoadsTheDefaults) {
    store({});
    const ImageSaveOptions loaded = load_image_save_option_defaults();
    // A record that never met the store. Comparing with it keeps the icon sizes in step with the
    // struct's own default.
    const ImageSaveOptions fresh;
    EXPECT_EQ(loaded.jpeg_quality, 95);
    // The same delay in two units: 10 hundredths of a second are 100 milliseconds.
    EXPECT_EQ(loaded.animation_frame_delay_ms, 100);
    EXPECT_EQ(loaded.gif_frame_delay_cs, 10);
    EXPECT_EQ(loaded.ico_sizes, fresh.ico_sizes);
    EXPECT_EQ(loaded.bmp_encoding, bmp::BmpEncoding::rgba32);
    EXPECT_EQ(loaded.dds_mipmap_mode, dds::MipmapChoice::automatic);
    // With neither a stored PDF quality nor a preset, images stay lossless as the PDF writer's own default.
    EXPECT_TRUE(loaded.pdf_lossless);
    EXPECT_FALSE(loaded.pdf_jpeg2000);
    EXPECT_EQ(loaded.pdf_image_quality, 90);
    EXPECT_EQ(loaded.pdf_downsample_ppi, 0);
    EXPECT_EQ(loaded.webp_quality, 75);
    EXPECT_EQ(loaded.jxl_effort, 7);
    EXPECT_EQ(loaded.vntex_power_of_two, vntex::PowerOfTwo::pad);
}

TEST_F(ImageSaveOptionsStore, StoredValuesAreClampedAndOlderKeysCountOnlyAlone) {
    // The pointer to member lets one table cover different integer fields; the loop reads the
    // chosen field of the loaded record through it.
    struct Case {
        std::vector<std::pair<const char*, QVariant>> stored;
        int ImageSaveOptions::*field;
        int expected;
    };
    // Numbers outside a field's range go to its nearest end, so a quality of 150 becomes 100 and
    // an effort of 12 becomes 9. Text that is not a number reads as 0, not as the default of 95. A
    // GIF delay of 7 hundredths gives 70 ms when no animation delay is stored; once 250 is stored,
    // that value wins.
    const Case cases[] = {
        {{{"saveOptions/jpegQuality", 150}}, &ImageSaveOptions::jpeg_quality, 100},
        {{{"saveOptions/jpegQuality", -3}}, &ImageSaveOptions::jpeg_quality, 0},
        {{{"saveOptions/jpegQuality", "many"}}, &ImageSaveOptions::jpeg_quality, 0},
        {{{"saveOptions/jxlQuality", 0}}, &ImageSaveOptions::jxl_quality, 1},
        {{{"saveOptions/jxlEffort", 12}}, &ImageSaveOptions::jxl_effort, 9},
        {{{"saveOptions/avifSpeed", 40}}, &ImageSaveOptions::avif_speed, 10},
        {{{"saveOptions/gifFrameDelayCs", 7}}, &ImageSaveOptions::gif_frame_delay_cs, 7},
        {{{"saveOptions/gifFrameDelayCs", 7}}, &ImageSaveOptions::animation_frame_delay_ms, 70},
        {{{"saveOptions/gifFrameDelayCs", 7}, {"saveOptions/animationFrameDelayMs", 250}},
         &ImageSaveOptions::animation_frame_delay_ms, 250},
        {{{"saveOptions/animationFrameDelayMs", 99999999}}, &ImageSaveOptions::animation_frame_delay_ms, 16777215},
    };
    for (const Case& c : cases) {
        QSettings settings = app_settings();
        settings.clear();
        for (const auto& [key, value] : c.stored) {
            settings.setValue(QLatin1String(key), value);
        }
        // The settings object is still alive when the loader runs, so its values are written out
        // first.
        settings.sync();
        EXPECT_EQ(load_image_save_option_defaults().*(c.field), c.expected) << c.stored.front().first;
    }

    // The older on/off key decides only while bmpEncoding is absent. Off alone means rgb24; beside
    // "indexed4" it is ignored.
    store({{"saveOptions/bmpPreserveAlpha", false}});
    EXPECT_EQ(load_image_save_option_defaults().bmp_encoding, bmp::BmpEncoding::rgb24);
    store({{"saveOptions/bmpPreserveAlpha", false}, {"saveOptions/bmpEncoding", "indexed4"}});
    EXPECT_EQ(load_image_save_option_defaults().bmp_encoding, bmp::BmpEncoding::indexed4);
    // Tokens are case-sensitive, so "RGB24" is unknown and the default rgba32 is used.
    store({{"saveOptions/bmpEncoding", "RGB24"}});
    EXPECT_EQ(load_image_save_option_defaults().bmp_encoding, bmp::BmpEncoding::rgba32);
    // The same rule for mipmaps: the older switch counts alone and gives way to ddsMipmapMode.
    store({{"saveOptions/ddsMipmaps", true}});
    EXPECT_EQ(load_image_save_option_defaults().dds_mipmap_mode, dds::MipmapChoice::on);
    store({{"saveOptions/ddsMipmaps", true}, {"saveOptions/ddsMipmapMode", "off"}});
    EXPECT_EQ(load_image_save_option_defaults().dds_mipmap_mode, dds::MipmapChoice::off);
    // Each key is judged by itself: the unknown texture encoding falls back to its default without
    // disturbing the valid DDS choice next to it.
    store({{"saveOptions/ddsCompression", "bc7"}, {"saveOptions/vntexEncoding", "nonsense"}});
    EXPECT_EQ(load_image_save_option_defaults().dds_compression, dds::Compression::bc7);
    EXPECT_EQ(load_image_save_option_defaults().vntex_encoding, vntex::Encoding::rgba8);
}

TEST_F(ImageSaveOptionsStore, IconSizesKeepOnlyTheChoicesOnceInOrder) {
    const ImageSaveOptions fresh;
    // In the first row the empty parts, the repeated 16, the "x" and the 20, which is not an
    // offered size, are dropped and the rest is sorted. When nothing valid is left, as with "20"
    // alone, the defaults are used, so the list is never empty.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {" 32,16,,16,20,x,256", {16, 32, 256}},
        {"20", fresh.ico_sizes},
        {"", fresh.ico_sizes},
        {"256,48", {48, 256}},
    };
    for (const auto& [text, expected] : cases) {
        store({{"saveOptions/icoSizes", QString::fromLatin1(text)}});
        EXPECT_EQ(load_image_save_option_defaults().ico_sizes, expected) << text;
    }
}

TEST_F(ImageSaveOptionsStore, StoringThenLoadingKeepsThePersistentChoices) {
    // These two values are in the store beforehand because the options saved below leave both
    // fields empty. An empty path or list must not erase what was stored.
    store({{"saveOptions/bmpPalettePath", "/palettes/kept.act"}, {"saveOptions/icoSizes", "16,32"}});
    ImageSaveOptions options;
    // Above the range on purpose; it comes back as 100.
    options.jpeg_quality = 140;
    options.jpeg_progressive = true;
    options.webp_lossless = true;
    options.bmp_encoding = bmp::BmpEncoding::indexed8;
    options.bmp_palette_path.clear();
    options.ico_sizes.clear();
    options.ico_resample = IcoResample::smooth;
    options.pdf_lossless = false;
    // The quality is stored as a named level and not as a number. 70 is 5 away from medium (75)
    // and 20 away from low (50), so it comes back as 75.
    options.pdf_image_quality = 70;
    options.pdf_jpeg2000 = true;
    // Clamped to 65535 on the way through the store. The delay in milliseconds below has its own
    // key and stays 40, not derived from this value.
    options.gif_frame_delay_cs = 90000;
    options.animation_frame_delay_ms = 40;
    options.jxl_effort = 3;
    options.vntex_encoding = vntex::Encoding::jpeg;
    options.vntex_compress = false;
    options.dds_compression = dds::Compression::bc5;
    options.dds_mipmap_mode = dds::MipmapChoice::off;
    options.pdf_keep_layers_for_reopening = true;  // stored by the multi-page dialog, not here
    save_image_save_option_defaults(options);

    const ImageSaveOptions loaded = load_image_save_option_defaults();
    EXPECT_EQ(loaded.jpeg_quality, 100);
    EXPECT_TRUE(loaded.jpeg_progressive);
    EXPECT_TRUE(loaded.webp_lossless);
    EXPECT_EQ(loaded.bmp_encoding, bmp::BmpEncoding::indexed8);
    EXPECT_EQ(loaded.bmp_palette_path, QStringLiteral("/palettes/kept.act"));
    EXPECT_EQ(loaded.ico_sizes, (std::vector<int>{16, 32}));
    EXPECT_EQ(loaded.ico_resample, IcoResample::smooth);
    EXPECT_FALSE(loaded.pdf_lossless);
    EXPECT_EQ(loaded.pdf_image_quality, 75);  // the nearest level, "medium"
    EXPECT_TRUE(loaded.pdf_jpeg2000);
    EXPECT_EQ(loaded.gif_frame_delay_cs, 65535);
    EXPECT_EQ(loaded.animation_frame_delay_ms, 40);
    EXPECT_EQ(loaded.jxl_effort, 3);
    EXPECT_EQ(loaded.vntex_encoding, vntex::Encoding::jpeg);
    EXPECT_FALSE(loaded.vntex_compress);
    EXPECT_EQ(loaded.dds_compression, dds::Compression::bc5);
    EXPECT_EQ(loaded.dds_mipmap_mode, dds::MipmapChoice::off);
    EXPECT_FALSE(loaded.pdf_keep_layers_for_reopening);
    // Level and compression are kept under separate keys, so JPEG 2000 does not replace the level.
    EXPECT_EQ(app_settings().value("saveOptions/pdfImageQuality").toString(), QStringLiteral("medium"));
    EXPECT_EQ(app_settings().value("saveOptions/pdfImageCompression").toString(), QStringLiteral("jpeg2000"));
}

TEST_F(ImageSaveOptionsStore, PdfPresetsOverrideTheStoredQualityAndDownsampling) {
    // The preset wins over both neighbouring keys: quality is 75 and not the 50 of "low", and the
    // resolution is 150 and not 96.
    store({{"saveOptions/pdfImageQuality", "low"},
           {"saveOptions/pdfDownsamplePpi", 96},
           {"saveOptions/pdfPreset", "smallest"}});
    ImageSaveOptions loaded = load_image_save_option_defaults();
    EXPECT_FALSE(loaded.pdf_lossless);
    EXPECT_EQ(loaded.pdf_image_quality, 75);
    EXPECT_EQ(loaded.pdf_downsample_ppi, 150);

    // With no preset stored the id is "custom" and the single keys count. A resolution of 97 is
    // not an accepted choice and becomes 0, not the nearest one.
    store({{"saveOptions/pdfImageQuality", "low"}, {"saveOptions/pdfDownsamplePpi", 97}});
    loaded = load_image_save_option_defaults();
    EXPECT_EQ(stored_pdf_preset_id(), QStringLiteral("custom"));
    EXPECT_EQ(loaded.pdf_image_quality, 50);
    EXPECT_EQ(loaded.pdf_downsample_ppi, 0);

    // Plain JPEG is stored without a compression key. The quality level and the cleared lossless
    // flag are enough for the id to be read back as "jpeg".
    store_pdf_image_compression(QStringLiteral("jpeg"), QStringLiteral("medium"));
    EXPECT_FALSE(app_settings().contains("saveOptions/pdfImageCompression"));
    EXPECT_EQ(app_settings().value("saveOptions/pdfImageQuality").toString(), QStringLiteral("medium"));
    EXPECT_FALSE(app_settings().value("saveOptions/pdfLossless").toBool());
    EXPECT_EQ(stored_pdf_image_compression_id(), QStringLiteral("jpeg"));
}

TEST(PdfImageSettings, LevelsAndCompressionIds) {
    // The pairs sit on both sides of each border. The first lies halfway between low (50) and
    // medium (75), at 62.5, so 62 is still low and 63 is medium.
    const std::pair<int, const char*> levels[] = {{62, "low"}, {63, "medium"}, {82, "medium"}, {83, "high"}};
    for (const auto& [quality, id] : levels) {
        EXPECT_EQ(pdf_image_quality_id(false, quality), QLatin1String(id)) << quality;
    }
    // The lossless flag is looked at first, so the number does not matter.
    EXPECT_EQ(pdf_image_quality_id(true, 10), QStringLiteral("lossless"));
    PdfExportOptions options;
    // Starts as false so that the change made by the next call can be seen.
    options.lossless = false;
    // Zip is lossless, so the level is not examined and even an unknown one is accepted.
    EXPECT_TRUE(apply_pdf_image_compression(QStringLiteral("zip"), QStringLiteral("whatever"), options));
    EXPECT_TRUE(options.lossless);
    EXPECT_EQ(options.jpeg_quality, 90);
    // JPEG needs a real level, and "lossless" is not one for it. The next two calls are refused as
    // well, because level names are case-sensitive and "custom" only stands for having no preset.
    EXPECT_FALSE(apply_pdf_image_compression(QStringLiteral("jpeg"), QStringLiteral("lossless"), options));
    EXPECT_FALSE(apply_pdf_image_quality(QStringLiteral("High"), options));
    EXPECT_FALSE(apply_pdf_preset(QStringLiteral("custom"), options));
}

TEST(ImageSaveOptionTokens, ExactCaseSensitiveTokens) {
    // This parser reports an unknown token as no value, while the ones below take a fallback as
    // their second argument and return it.
    EXPECT_FALSE(metadata_policy_from_key(QStringLiteral("All")).has_value());
    EXPECT_EQ(metadata_policy_from_key(QStringLiteral("basic")), metadata::MetadataPolicy::basic);
    // A number outside the enum still gives a usable key, "all", so a bad value never produces an
    // empty token.
    EXPECT_EQ(metadata_policy_key(static_cast<metadata::MetadataPolicy>(9)), QStringLiteral("all"));
    EXPECT_EQ(ico_resample_from_key(QStringLiteral("smooth"), IcoResample::nearest), IcoResample::smooth);
    // "palette" is not a known token, so the fallback comes back.
    EXPECT_EQ(bmp_palette_mode_from_key(QStringLiteral("palette"), bmp::BmpPaletteMode::quantize),
              bmp::BmpPaletteMode::quantize);
    EXPECT_EQ(dds_compression_key(dds::Compression::bc4), QStringLiteral("bc4"));
    EXPECT_EQ(dds_mipmap_choice_from_key(QStringLiteral("on"), dds::MipmapChoice::off), dds::MipmapChoice::on);
    EXPECT_EQ(vntex_power_of_two_key(vntex::PowerOfTwo::stretch), QStringLiteral("stretch"));
}

TEST(ImageSaveOptionExtensions, PredicatesAndCmykKeys) {
    // Normalising removes one leading dot and lowers the case. In "..jpg" a dot remains after
    // that, so it is not taken for a JPEG.
    EXPECT_EQ(normalized_save_extension(QStringLiteral(".JPG")), QStringLiteral("jpg"));
    EXPECT_FALSE(is_jpeg_extension(QStringLiteral("..jpg")));
    EXPECT_TRUE(is_jp2_extension(QStringLiteral("J2K")));
    EXPECT_TRUE(is_jxr_extension(QStringLiteral(".wdp")));
    EXPECT_FALSE(is_avif_extension(QStringLiteral("heic")));
    // With the second argument true TIFF loses its CMYK form while JPEG keeps it. This agrees with
    // the flat writer, which refuses a CMYK TIFF that keeps its layers.
    EXPECT_FALSE(cmyk_form_available(QStringLiteral("tiff"), true));
    EXPECT_TRUE(cmyk_form_available(QStringLiteral("jpeg"), true));
    EXPECT_TRUE(cmyk_form_available(QStringLiteral("pdf"), false));
    EXPECT_FALSE(cmyk_form_available(QStringLiteral("png"), false));
    // The key is built from the format and not from the spelling, so "JPG" leads to the Jpeg key
    // and "TIF" to the Tiff key.
    EXPECT_EQ(cmyk_color_settings_key(QStringLiteral("JPG")), QStringLiteral("saveOptions/exportColorJpeg"));
    EXPECT_EQ(cmyk_black_ink_only_settings_key(QStringLiteral("TIF")),
              QStringLiteral("saveOptions/exportBlackInkOnlyTiff"));
    // A format without a CMYK form has no key. The empty result has to be checked before it is
    // used to read or write a setting.
    EXPECT_TRUE(cmyk_black_ink_only_settings_key(QStringLiteral("png")).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
