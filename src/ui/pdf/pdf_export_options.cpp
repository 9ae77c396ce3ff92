/*
 * Converts between the forms in which PDF image settings are named (quality id, compression with
 * level, preset) and the fields of PdfExportOptions, and keeps the choices in the application
 * settings. apply_pdf_image_quality is the base step that the compression and preset functions
 * build on. The store functions for ids check their input by applying it to a throwaway record, so
 * an unknown id is never written. The compression that is read back is worked out from two keys,
 * quality first.
 */
#include "ui/pdf/pdf_export_options.h"

#include <algorithm>
#include <cstdlib>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

const QString kQualityKey = QStringLiteral("saveOptions/pdfImageQuality");
const QString kLosslessKey = QStringLiteral("saveOptions/pdfLossless");
const QString kCompressionKey = QStringLiteral("saveOptions/pdfImageCompression");
const QString kPresetKey = QStringLiteral("saveOptions/pdfPreset");
const QString kDownsampleKey = QStringLiteral("saveOptions/pdfDownsamplePpi");

// Picks the closer of 75 and 90, then compares it with 50. Whole numbers up to 62 give low, 63 to
// 82 medium and 83 upwards high: 62 is 13 from 75 but 12 from 50, and 82 is 7 from 75 but 8 from
// 90.
[[nodiscard]] QString nearest_level_id(int quality) {
    const int medium_or_high = std::abs(quality - 75) < std::abs(quality - 90) ? 75 : 90;
    if (std::abs(quality - 50) < std::abs(quality - medium_or_high)) {
        return QStringLiteral("low");
    }
    return medium_or_high == 75 ? QStringLiteral("medium") : QStringLiteral("high");
}

}  // namespace

std::span<const PdfImageQualityPreset> pdf_image_quality_presets() noexcept {
    return kPdfImageQualityPresets;
}

std::span<const char* const> pdf_image_compression_ids() noexcept {
    return kPdfImageCompressionIds;
}

std::span<const char* const> pdf_image_level_ids() noexcept {
    return kPdfImageLevelIds;
}

std::span<const PdfPreset> pdf_presets() noexcept {
    return kPdfPresets;
}

std::span<const int> pdf_downsample_choices() noexcept {
    return kPdfDownsampleChoices;
}

std::optional<PdfPageSource> pdf_page_source_from_token(const QString& token) {
    if (token == QLatin1String("canvas")) {
        return PdfPageSource::canvas;
    }
    if (token == QLatin1String("artboards")) {
        return PdfPageSource::artboards;
    }
    if (token == QLatin1String("groups")) {
        return PdfPageSource::groups;
    }
    return std::nullopt;
}

QString pdf_page_source_token(PdfPageSource source) {
    switch (source) {
        case PdfPageSource::canvas:
            return QStringLiteral("canvas");
        case PdfPageSource::groups:
            return QStringLiteral("groups");
        default:
            return QStringLiteral("artboards");
    }
}

bool apply_pdf_image_quality(const QString& id, PdfExportOptions& options) {
    for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
        if (id == QLatin1String(preset.id)) {
            options.lossless = preset.lossless;
            options.jpeg_quality = preset.jpeg_quality;
            // A quality id stands for plain JPEG or lossless, so a caller that wants JPEG 2000 has
            // to set the flag after this call.
            options.jpeg2000 = false;
            return true;
        }
    }
    return false;
}

QString pdf_image_quality_id(bool lossless, int quality) {
    return lossless ? QStringLiteral("lossless") : nearest_level_id(quality);
}

bool apply_pdf_image_compression(const QString& compression, const QString& level, PdfExportOptions& options) {
    // The level is ignored here, even an unknown one, because lossless has no levels.
    if (compression == QLatin1String("zip")) {
        return apply_pdf_image_quality(QStringLiteral("lossless"), options);
    }
    const bool jpeg = compression == QLatin1String("jpeg");
    const bool jpeg2000 = compression == QLatin1String("jpeg2000");
    if (!jpeg && !jpeg2000) {
        return false;
    }
    // Checked here because apply_pdf_image_quality also accepts "lossless", which as a level would
    // turn a JPEG choice into a lossless one.
    if (level != QLatin1String("low") && level != QLatin1String("medium") && level != QLatin1String("high")) {
        return false;
    }
    apply_pdf_image_quality(level, options);
    // Must follow the quality call, which clears the flag.
    options.jpeg2000 = jpeg2000;
    return true;
}

QString pdf_image_compression_id(const PdfExportOptions& options) {
    // Tested first because the jpeg2000 flag has no meaning in a lossless record and may still be
    // set.
    if (options.lossless) {
        return QStringLiteral("zip");
    }
    return options.jpeg2000 ? QStringLiteral("jpeg2000") : QStringLiteral("jpeg");
}

QString pdf_image_level_id(const PdfExportOptions& options) {
    // Lossless reports high whatever jpeg_quality holds.
    return options.lossless ? QStringLiteral("high") : nearest_level_id(options.jpeg_quality);
}

bool apply_pdf_preset(const QString& preset, PdfExportOptions& options) {
    for (const PdfPreset& row : kPdfPresets) {
        if (preset == QLatin1String(row.id)) {
            // Working on a copy leaves the caller's record whole if the row's quality id is
            // refused. On success "smallest" gives lossy JPEG at quality 75, 150 ppi and no JPEG
            // 2000.
            PdfExportOptions copy = options;
            if (!apply_pdf_image_quality(QLatin1String(row.quality_id), copy)) {
                return false;
            }
            copy.downsample_ppi = row.downsample_ppi;
            options = std::move(copy);
            return true;
        }
    }
    return false;
}

QString stored_pdf_image_quality_id() {
    const QString id = app_settings().value(kQualityKey).toString();
    PdfExportOptions probe;
    // A missing or unknown stored id reads as high.
    return apply_pdf_image_quality(id, probe) ? id : QStringLiteral("high");
}

void store_pdf_image_quality_id(const QString& id) {
    PdfExportOptions probe;
    if (!apply_pdf_image_quality(id, probe)) {
        return;
    }
    QSettings settings = app_settings();
    settings.setValue(kQualityKey, id);
    // Derived from the same id, so the two keys agree after each store.
    settings.setValue(kLosslessKey, probe.lossless);
}

QString stored_pdf_image_compression_id() {
    // Quality decides first, so a compression value left from an earlier choice cannot override
    // lossless.
    if (stored_pdf_image_quality_id() == QLatin1String("lossless")) {
        return QStringLiteral("zip");
    }
    return app_settings().value(kCompressionKey).toString() == QLatin1String("jpeg2000") ? QStringLiteral("jpeg2000")
                                                                                         : QStringLiteral("jpeg");
}

QString stored_pdf_image_level_id() {
    const QString id = stored_pdf_image_quality_id();
    return id == QLatin1String("lossless") ? QStringLiteral("high") : id;
}

void store_pdf_image_compression(const QString& compression, const QString& level) {
    PdfExportOptions probe;
    if (!apply_pdf_image_compression(compression, level, probe)) {
        return;
    }
    // The level is stored as a quality id: "jpeg2000" with "medium" gives quality 75 and is stored
    // as "medium".
    store_pdf_image_quality_id(pdf_image_quality_id(probe.lossless, probe.jpeg_quality));
    QSettings settings = app_settings();
    if (probe.jpeg2000) {
        settings.setValue(kCompressionKey, compression);
    } else {
        // Zip is recognized by the quality key and JPEG is what a missing key reads as, so only
        // JPEG 2000 needs an entry.
        settings.remove(kCompressionKey);
    }
}

QString stored_pdf_preset_id() {
    const QString stored = app_settings().value(kPresetKey).toString();
    PdfExportOptions probe;
    if (stored == QLatin1String("custom") || apply_pdf_preset(stored, probe)) {
        return stored;
    }
    // With no usable preset stored, a quality other than high cannot belong to "print" and reads
    // as custom. The stored downsampling is not consulted.
    const QString quality = app_settings().value(kQualityKey).toString();
    if (quality == QLatin1String("low") || quality == QLatin1String("medium") || quality == QLatin1String("lossless")) {
        return QStringLiteral("custom");
    }
    return QStringLiteral("print");
}

void store_pdf_preset_id(const QString& id) {
    PdfExportOptions probe;
    // "custom" needs its own test because it is not a row of the preset table.
    if (id == QLatin1String("custom") || apply_pdf_preset(id, probe)) {
        app_settings().setValue(kPresetKey, id);
    }
}

int stored_pdf_downsample_ppi() {
    bool ok = false;
    const int ppi = app_settings().value(kDownsampleKey, 0).toInt(&ok);
    if (!ok) {
        return 0;
    }
    // A number outside the offered choices, such as 250, reads as 0, which is off.
    return std::find(kPdfDownsampleChoices.begin(), kPdfDownsampleChoices.end(), ppi) != kPdfDownsampleChoices.end()
               ? ppi
               : 0;
}

void store_pdf_downsample_ppi(int ppi) {
    if (std::find(kPdfDownsampleChoices.begin(), kPdfDownsampleChoices.end(), ppi) != kPdfDownsampleChoices.end()) {
        app_settings().setValue(kDownsampleKey, ppi);
    }
}

void apply_stored_pdf_choices(PdfExportOptions& options) {
    // The result can be ignored: both getters return only ids that this call accepts.
    apply_pdf_image_compression(stored_pdf_image_compression_id(), stored_pdf_image_level_id(), options);
    options.downsample_ppi = stored_pdf_downsample_ppi();
    // Comes last so that a named preset wins. With JPEG 2000 at medium stored, "standard" still
    // ends at plain JPEG, quality 90 and 300 ppi; "custom" matches no row and leaves the two steps
    // above in force.
    apply_pdf_preset(stored_pdf_preset_id(), options);
}

}  // namespace velmor::ui
