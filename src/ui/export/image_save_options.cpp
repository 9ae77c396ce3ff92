/*
 * Converts the export choices between ImageSaveOptions and the key/value store that app_settings
 * opens, and answers which formats an extension belongs to. Enum values are stored as text tokens:
 * some come from tables in this file, the DDS and VNTEX ones from their codecs, and each key
 * function has a reader that undoes it. Loading starts from a default-constructed record and hands
 * its own values to the readers as fallbacks, so a missing key usually changes nothing. Saving
 * writes under the same key names, so a key, token or range changed on one side has to change on
 * the other too.
 */
#include "ui/export/image_save_options.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string>

#include "formats/avif/avif_codec.h"
#include "formats/jp2/jp2_codec.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/jxr.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Uses the enum's numeric value as the table position. A negative value becomes a huge unsigned
// index, so the one bounds check catches it as well and yields the first token.
template <typename Enum, std::size_t N>
[[nodiscard]] QString token_of(Enum value, const std::array<const char*, N>& tokens) {
    const auto index = static_cast<std::size_t>(value);
    return QLatin1String(index < N ? tokens[index] : tokens[0]);
}

// The reverse of token_of: the position of the matching token is cast back to the enum. "nearest"
// is found at index 1 of kIcoResampleTokens and so gives IcoResample::nearest. An empty result
// lets the caller choose its own fallback.
template <typename Enum, std::size_t N>
[[nodiscard]] std::optional<Enum> value_of(const QString& key, const std::array<const char*, N>& tokens) {
    for (std::size_t index = 0; index < N; ++index) {
        if (key == QLatin1String(tokens[index])) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

// The position of each entry is the enum value it stands for, so the tables must follow the
// numbering of the enums, and a new token goes where its enumerator's value puts it. Renaming a
// token makes values already stored under the old text unreadable, and they then load as the
// fallback.
constexpr std::array<const char*, 4> kMetadataTokens{"all", "copyright", "none", "basic"};
constexpr std::array<const char*, 5> kBmpEncodingTokens{"rgba32", "rgb24", "indexed8", "indexed4", "indexed2"};
constexpr std::array<const char*, 3> kBmpPaletteModeTokens{"exact", "quantize", "paletteFile"};
constexpr std::array<const char*, 3> kIcoResampleTokens{"auto", "nearest", "smooth"};

// The codecs' extension tests take a std::string, so the lower-case, dotless form is converted to
// UTF-8 here before it is handed to them.
[[nodiscard]] std::string codec_extension(const QString& extension) {
    return normalized_save_extension(extension).toStdString();
}

// Only the argument is normalized; the list entries must already be lower case and without a dot,
// or they can never match.
[[nodiscard]] bool is_one_of(const QString& extension, std::initializer_list<const char*> list) {
    const QString normalized = normalized_save_extension(extension);
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return normalized == QLatin1String(item); });
}

// The stored integer clamped; a text that is no number counts as 0.
[[nodiscard]] int read_clamped(const QSettings& settings, const QString& key, int fallback, int low, int high) {
    // The fallback passes through the same clamp as a stored value. With the range 1 to 100, a
    // stored 250 gives 100 and a stored "abc" counts as 0 and ends up as 1. Reading as 64-bit lets
    // numbers too large for int be clamped instead of wrapping.
    const QVariant value = settings.value(key, fallback);
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return static_cast<int>(std::clamp<qlonglong>(ok ? number : 0, low, high));
}

[[nodiscard]] bool read_bool(const QSettings& settings, const QString& key, bool fallback) {
    return settings.value(key, fallback).toBool();
}

// Puts the shared group prefix before a name, so key("jpegQuality") is "saveOptions/jpegQuality".
[[nodiscard]] QString key(const char* name) { return QStringLiteral("saveOptions/") + QLatin1String(name); }

// Reads the comma-separated list that saving writes. Entries that are no number, not in
// kIcoSizeChoices or already taken are skipped one by one, so "48, 16,48,20" becomes 16, 48. The
// final sort keeps the ascending order that ico_sizes promises. The result is empty when nothing
// usable remains.
[[nodiscard]] std::vector<int> parse_ico_sizes(const QString& text) {
    std::vector<int> sizes;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok, 10);
        if (!ok || std::find(kIcoSizeChoices.begin(), kIcoSizeChoices.end(), size) == kIcoSizeChoices.end() ||
            std::find(sizes.begin(), sizes.end(), size) != sizes.end()) {
            continue;
        }
        sizes.push_back(size);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

}  // namespace

QString metadata_policy_key(metadata::MetadataPolicy policy) { return token_of(policy, kMetadataTokens); }
// Unlike the readers below, this one takes no fallback and reports an unknown token as an empty
// optional, so the caller can tell a bad token from a real policy.
std::optional<metadata::MetadataPolicy> metadata_policy_from_key(const QString& key) {
    return value_of<metadata::MetadataPolicy>(key, kMetadataTokens);
}
QString bmp_encoding_key(bmp::BmpEncoding encoding) { return token_of(encoding, kBmpEncodingTokens); }
bmp::BmpEncoding bmp_encoding_from_key(const QString& key, bmp::BmpEncoding fallback) {
    return value_of<bmp::BmpEncoding>(key, kBmpEncodingTokens).value_or(fallback);
}
QString bmp_palette_mode_key(bmp::BmpPaletteMode mode) { return token_of(mode, kBmpPaletteModeTokens); }
bmp::BmpPaletteMode bmp_palette_mode_from_key(const QString& key, bmp::BmpPaletteMode fallback) {
    return value_of<bmp::BmpPaletteMode>(key, kBmpPaletteModeTokens).value_or(fallback);
}
QString ico_resample_key(IcoResample resample) { return token_of(resample, kIcoResampleTokens); }
IcoResample ico_resample_from_key(const QString& key, IcoResample fallback) {
    return value_of<IcoResample>(key, kIcoResampleTokens).value_or(fallback);
}

// An empty token from the codec means the value has no name, and the function then calls itself
// with automatic. That ends only if automatic has a token of its own. The DDS mipmap and VNTEX key
// functions below work the same way with their own default values.
QString dds_compression_key(dds::Compression compression) {
    const std::string_view token = dds::compression_token(compression);
    return token.empty() ? dds_compression_key(dds::Compression::automatic)
                         : QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()));
}
dds::Compression dds_compression_from_key(const QString& key, dds::Compression fallback) {
    return dds::compression_from_token(key.toStdString()).value_or(fallback);
}
QString dds_mipmap_choice_key(dds::MipmapChoice choice) {
    const std::string_view token = dds::mipmap_choice_token(choice);
    return token.empty() ? dds_mipmap_choice_key(dds::MipmapChoice::automatic)
                         : QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()));
}
dds::MipmapChoice dds_mipmap_choice_from_key(const QString& key, dds::MipmapChoice fallback) {
    return dds::mipmap_choice_from_token(key.toStdString()).value_or(fallback);
}
QString vntex_encoding_key(vntex::Encoding encoding) {
    const std::string_view token = vntex::encoding_token(encoding);
    return token.empty() ? vntex_encoding_key(vntex::Encoding::rgba8)
                         : QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()));
}
vntex::Encoding vntex_encoding_from_key(const QString& key, vntex::Encoding fallback) {
    return vntex::encoding_from_token(key.toStdString()).value_or(fallback);
}
QString vntex_power_of_two_key(vntex::PowerOfTwo choice) {
    const std::string_view token = vntex::power_of_two_token(choice);
    return token.empty() ? vntex_power_of_two_key(vntex::PowerOfTwo::pad)
                         : QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()));
}
vntex::PowerOfTwo vntex_power_of_two_from_key(const QString& key, vntex::PowerOfTwo fallback) {
    return vntex::power_of_two_from_token(key.toStdString()).value_or(fallback);
}

// Removes at most one dot: ".JPG" becomes "jpg", while "..jpg" becomes ".jpg" and matches none of
// the extension lists in this file.
QString normalized_save_extension(const QString& extension) {
    QString text = extension.toLower();
    if (text.startsWith(QLatin1Char('.'))) {
        text.remove(0, 1);
    }
    return text;
}

bool is_jpeg_extension(const QString& extension) { return is_one_of(extension, {"jpg", "jpeg"}); }
bool is_webp_extension(const QString& extension) { return is_one_of(extension, {"webp"}); }
bool is_bmp_extension(const QString& extension) { return is_one_of(extension, {"bmp"}); }
bool is_ico_extension(const QString& extension) { return is_one_of(extension, {"ico"}); }
bool is_cur_extension(const QString& extension) { return is_one_of(extension, {"cur"}); }
bool is_pdf_extension(const QString& extension) { return is_one_of(extension, {"pdf"}); }
bool is_jxr_extension(const QString& extension) { return jxr::is_jxr_extension(codec_extension(extension)); }
bool is_jxl_extension(const QString& extension) { return jxl::is_jxl_extension(codec_extension(extension)); }
bool is_jp2_extension(const QString& extension) { return jp2::is_jp2_extension(codec_extension(extension)); }
bool is_avif_extension(const QString& extension) { return avif::is_avif_extension(codec_extension(extension)); }
bool is_vntex_extension(const QString& extension) { return vntex::is_vntex_extension(codec_extension(extension)); }
bool is_dds_extension(const QString& extension) { return dds::is_dds_extension(codec_extension(extension)); }

// PNG, GIF and TIFF have no test in this chain, although the record carries fields for them.
bool image_save_options_apply_to_extension(const QString& extension) {
    return is_jpeg_extension(extension) || is_webp_extension(extension) || is_bmp_extension(extension) ||
           is_ico_extension(extension) || is_cur_extension(extension) || is_pdf_extension(extension) ||
           is_jxr_extension(extension) || is_jxl_extension(extension) || is_avif_extension(extension) ||
           is_vntex_extension(extension) || is_dds_extension(extension) || is_jp2_extension(extension);
}

// JPEG is tested first because the layered flag does not matter for it. For the others it decides:
// "tif" with layered set gives false, without it true.
bool cmyk_form_available(const QString& extension, bool layered) {
    if (is_jpeg_extension(extension)) {
        return true;
    }
    return is_one_of(extension, {"tif", "tiff", "pdf"}) && !layered;
}

// These keys are written out in full, including the group prefix, so callers can pass them to the
// settings as they are. Both spellings of JPEG, and both of TIFF, share one key.
QString cmyk_color_settings_key(const QString& extension) {
    if (is_jpeg_extension(extension)) {
        return QStringLiteral("saveOptions/exportColorJpeg");
    }
    if (is_one_of(extension, {"tif", "tiff"})) {
        return QStringLiteral("saveOptions/exportColorTiff");
    }
    if (is_pdf_extension(extension)) {
        return QStringLiteral("saveOptions/exportColorPdf");
    }
    return {};
}

// Derived from the colour key, so the two stay in step: "saveOptions/exportColorTiff" becomes
// "saveOptions/exportBlackInkOnlyTiff". For a format without a colour key the replacement finds
// nothing and the result stays empty. The local variable hides the key() helper inside this
// function.
QString cmyk_black_ink_only_settings_key(const QString& extension) {
    QString key = cmyk_color_settings_key(extension);
    key.replace(QStringLiteral("exportColor"), QStringLiteral("exportBlackInkOnly"), Qt::CaseSensitive);
    return key;
}

// Each read passes the field's current value as the fallback, so the initializers in
// ImageSaveOptions are the single source of most defaults. Fields that are not read here, such as
// the loop counts and the cursor hotspot, keep those initial values.
ImageSaveOptions load_image_save_option_defaults() {
    ImageSaveOptions options;
    const QSettings settings = app_settings();

    options.jpeg_quality = read_clamped(settings, key("jpegQuality"), options.jpeg_quality, 0, 100);
    options.jpeg_progressive = read_bool(settings, key("jpegProgressive"), options.jpeg_progressive);
    options.jpeg_optimize = read_bool(settings, key("jpegOptimize"), options.jpeg_optimize);
    options.webp_quality = read_clamped(settings, key("webpQuality"), options.webp_quality, 0, 100);
    options.webp_lossless = read_bool(settings, key("webpLossless"), options.webp_lossless);

    // bmpEncoding wins when it is present, and an unknown token in it keeps rgba32. Only without
    // that key does the yes/no bmpPreserveAlpha decide: false gives rgb24, true or missing gives
    // rgba32. Saving writes bmpEncoding, so the yes/no key no longer counts after the first save.
    if (settings.contains(key("bmpEncoding"))) {
        options.bmp_encoding = bmp_encoding_from_key(settings.value(key("bmpEncoding")).toString(), options.bmp_encoding);
    } else {
        options.bmp_encoding =
            read_bool(settings, key("bmpPreserveAlpha"), true) ? bmp::BmpEncoding::rgba32 : bmp::BmpEncoding::rgb24;
    }
    // The current mode is turned into its token to serve as the default text, so a missing key
    // passes through the same parser and comes back as the same mode.
    options.bmp_palette_mode = bmp_palette_mode_from_key(
        settings.value(key("bmpPaletteMode"), bmp_palette_mode_key(options.bmp_palette_mode)).toString(),
        options.bmp_palette_mode);
    options.bmp_palette_path = settings.value(key("bmpPalettePath")).toString();

    // A stored list without one usable size is ignored, which leaves the full default list in
    // place instead of an icon with no images.
    if (settings.contains(key("icoSizes"))) {
        std::vector<int> sizes = parse_ico_sizes(settings.value(key("icoSizes")).toString());
        if (!sizes.empty()) {
            options.ico_sizes = std::move(sizes);
        }
    }
    options.ico_resample = ico_resample_from_key(
        settings.value(key("icoResample"), ico_resample_key(options.ico_resample)).toString(), options.ico_resample);

    // An empty store keeps the writer's lossless images; the stored quality
    // would otherwise read as "high" JPEG.
    PdfExportOptions pdf;
    // Either key is enough to show that a PDF choice was stored. Without both, only the
    // downsampling resolution is read and the other values stay as PdfExportOptions initializes
    // them.
    if (settings.contains(key("pdfImageQuality")) || settings.contains(key("pdfPreset"))) {
        apply_stored_pdf_choices(pdf);
    } else {
        pdf.downsample_ppi = stored_pdf_downsample_ppi();
    }
    // Copied after both branches, so these four fields always come from PdfExportOptions and not
    // from the initializers in ImageSaveOptions.
    options.pdf_lossless = pdf.lossless;
    options.pdf_image_quality = pdf.jpeg_quality;
    options.pdf_jpeg2000 = pdf.jpeg2000;
    options.pdf_downsample_ppi = pdf.downsample_ppi;

    options.pdf_keep_layers_for_reopening =
        read_bool(settings, key("pdfKeepLayersForReopening"), options.pdf_keep_layers_for_reopening);
    options.pdf_missing_fonts_as_images =
        read_bool(settings, key("pdfMissingFontsAsImages"), options.pdf_missing_fonts_as_images);
    options.pdf_keep_original_images =
        read_bool(settings, key("pdfKeepOriginalImages"), options.pdf_keep_original_images);
    options.pdf_searchable_text = read_bool(settings, key("pdfSearchableText"), options.pdf_searchable_text);

    // Must be read before the millisecond delay below, which uses it as its fallback: 10
    // hundredths of a second become 100 ms. The largest value, 65535, gives 655350 ms and stays
    // inside the range of the second field.
    options.gif_frame_delay_cs = read_clamped(settings, key("gifFrameDelayCs"), options.gif_frame_delay_cs, 0, 65535);
    options.animation_frame_delay_ms =
        read_clamped(settings, key("animationFrameDelayMs"), options.gif_frame_delay_cs * 10, 0, 16777215);
    options.animation_keep_earlier_frames =
        read_bool(settings, key("animationKeepEarlierFrames"), options.animation_keep_earlier_frames);

    // The lower bounds differ by format: 1 for JPEG XR, JPEG XL and JPEG 2000 quality, 0 for AVIF.
    // The same limits are applied again when saving.
    options.jxr_quality = read_clamped(settings, key("jxrQuality"), options.jxr_quality, 1, 100);
    options.jxr_lossless = read_bool(settings, key("jxrLossless"), options.jxr_lossless);
    options.jxl_quality = read_clamped(settings, key("jxlQuality"), options.jxl_quality, 1, 100);
    options.jxl_lossless = read_bool(settings, key("jxlLossless"), options.jxl_lossless);
    options.jxl_effort = read_clamped(settings, key("jxlEffort"), options.jxl_effort, 1, 9);
    options.jp2_lossless = read_bool(settings, key("jp2Lossless"), options.jp2_lossless);
    options.jp2_quality = read_clamped(settings, key("jp2Quality"), options.jp2_quality, 1, 100);
    options.avif_quality = read_clamped(settings, key("avifQuality"), options.avif_quality, 0, 100);
    options.avif_lossless = read_bool(settings, key("avifLossless"), options.avif_lossless);
    options.avif_speed = read_clamped(settings, key("avifSpeed"), options.avif_speed, 0, 10);

    options.vntex_encoding = vntex_encoding_from_key(
        settings.value(key("vntexEncoding"), vntex_encoding_key(options.vntex_encoding)).toString(),
        options.vntex_encoding);
    options.vntex_jpeg_quality = read_clamped(settings, key("vntexJpegQuality"), options.vntex_jpeg_quality, 1, 100);
    options.vntex_power_of_two = vntex_power_of_two_from_key(
        settings.value(key("vntexPowerOfTwo"), vntex_power_of_two_key(options.vntex_power_of_two)).toString(),
        options.vntex_power_of_two);
    options.vntex_force_square = read_bool(settings, key("vntexForceSquare"), options.vntex_force_square);
    options.vntex_force_alpha = read_bool(settings, key("vntexForceAlpha"), options.vntex_force_alpha);
    options.vntex_compress = read_bool(settings, key("vntexCompress"), options.vntex_compress);

    options.dds_compression = dds_compression_from_key(
        settings.value(key("ddsCompression"), dds_compression_key(options.dds_compression)).toString(),
        options.dds_compression);
    // As with the BMP encoding, the named mode comes first and the yes/no ddsMipmaps counts only
    // without it. There, true selects on, while false or a missing key leaves automatic and does
    // not switch mipmaps off.
    if (settings.contains(key("ddsMipmapMode"))) {
        options.dds_mipmap_mode =
            dds_mipmap_choice_from_key(settings.value(key("ddsMipmapMode")).toString(), options.dds_mipmap_mode);
    } else if (read_bool(settings, key("ddsMipmaps"), false)) {
        options.dds_mipmap_mode = dds::MipmapChoice::on;
    }
    return options;
}

// Writes the choices meant to outlive one export. The PDF password, the cursor hotspot, the loop
// counts and the metadata policy are not written here, so they do not reach the preferences
// through this function.
void save_image_save_option_defaults(const ImageSaveOptions& options) {
    {
        // The inner scope destroys this settings object before the PDF helper is called, so the
        // helper does not run while this one is still open; a second object is created afterwards
        // for the rest.
        QSettings settings = app_settings();
        settings.setValue(key("jpegQuality"), std::clamp(options.jpeg_quality, 0, 100));
        settings.setValue(key("jpegProgressive"), options.jpeg_progressive);
        settings.setValue(key("jpegOptimize"), options.jpeg_optimize);
        settings.setValue(key("webpQuality"), std::clamp(options.webp_quality, 0, 100));
        settings.setValue(key("webpLossless"), options.webp_lossless);

        settings.setValue(key("bmpEncoding"), bmp_encoding_key(options.bmp_encoding));
        settings.setValue(key("bmpPaletteMode"), bmp_palette_mode_key(options.bmp_palette_mode));
        // Because an empty path is not written, a path stored earlier comes back on the next load
        // even if this record had none.
        if (!options.bmp_palette_path.isEmpty()) {
            settings.setValue(key("bmpPalettePath"), options.bmp_palette_path);
        }
        // Sizes are joined as "16,32,48", the form parse_ico_sizes reads back.
        if (!options.ico_sizes.empty()) {
            QStringList sizes;
            for (const int size : options.ico_sizes) {
                sizes << QString::number(size);
            }
            settings.setValue(key("icoSizes"), sizes.join(QLatin1Char(',')));
        }
        settings.setValue(key("icoResample"), ico_resample_key(options.ico_resample));
    }

    // A temporary PdfExportOptions carries the three compression fields to the functions that turn
    // them into the stored ids; its other fields keep their defaults.
    PdfExportOptions pdf;
    pdf.lossless = options.pdf_lossless;
    pdf.jpeg_quality = options.pdf_image_quality;
    pdf.jpeg2000 = options.pdf_jpeg2000;
    store_pdf_image_compression(pdf_image_compression_id(pdf), pdf_image_level_id(pdf));

    QSettings settings = app_settings();
    settings.setValue(key("pdfMissingFontsAsImages"), options.pdf_missing_fonts_as_images);
    settings.setValue(key("pdfKeepOriginalImages"), options.pdf_keep_original_images);
    settings.setValue(key("pdfSearchableText"), options.pdf_searchable_text);

    settings.setValue(key("gifFrameDelayCs"), std::clamp(options.gif_frame_delay_cs, 0, 65535));
    settings.setValue(key("animationFrameDelayMs"), options.animation_frame_delay_ms);
    settings.setValue(key("animationKeepEarlierFrames"), options.animation_keep_earlier_frames);

    settings.setValue(key("jxrQuality"), std::clamp(options.jxr_quality, 1, 100));
    settings.setValue(key("jxrLossless"), options.jxr_lossless);
    settings.setValue(key("jxlQuality"), std::clamp(options.jxl_quality, 1, 100));
    settings.setValue(key("jxlLossless"), options.jxl_lossless);
    settings.setValue(key("jxlEffort"), std::clamp(options.jxl_effort, 1, 9));
    settings.setValue(key("jp2Lossless"), options.jp2_lossless);
    settings.setValue(key("jp2Quality"), std::clamp(options.jp2_quality, 1, 100));
    settings.setValue(key("avifQuality"), std::clamp(options.avif_quality, 0, 100));
    settings.setValue(key("avifLossless"), options.avif_lossless);
    settings.setValue(key("avifSpeed"), std::clamp(options.avif_speed, 0, 10));

    settings.setValue(key("vntexEncoding"), vntex_encoding_key(options.vntex_encoding));
    settings.setValue(key("vntexJpegQuality"), std::clamp(options.vntex_jpeg_quality, 1, 100));
    settings.setValue(key("vntexPowerOfTwo"), vntex_power_of_two_key(options.vntex_power_of_two));
    settings.setValue(key("vntexForceSquare"), options.vntex_force_square);
    settings.setValue(key("vntexForceAlpha"), options.vntex_force_alpha);
    settings.setValue(key("vntexCompress"), options.vntex_compress);

    // Storing the mode by name also settles later loads, which then no longer look at the yes/no
    // ddsMipmaps key.
    settings.setValue(key("ddsCompression"), dds_compression_key(options.dds_compression));
    settings.setValue(key("ddsMipmapMode"), dds_mipmap_choice_key(options.dds_mipmap_mode));
}

}  // namespace velmor::ui
