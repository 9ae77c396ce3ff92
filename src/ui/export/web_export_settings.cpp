/*
 * Turns one settings record into stored preferences, writer options and short display texts.
 * Loading and saving share one set of keys, and loading brings each number into its range whatever
 * the store holds. Writer options are built in two layers: the geometry first, which does not
 * depend on the format, then the fields of the one chosen format on top. The option builders clamp
 * once more, because a record can be filled by other means than loading. Apart from the list of
 * formats, built once and kept, nothing is remembered between calls except in the settings store.
 */
#include "ui/export/web_export_settings.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <array>

#include "core/color/rgb_profile.h"
#include "core/model/document.h"
#include "formats/avif/avif_codec.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Upper bound for a frame delay, applied both when the stored value is loaded and when writer
// options are built.
constexpr int kLargestFrameDelayMs = 16777215;
// PNG and GIF count as slow from this many output pixels on; 2000 x 1500 reaches it exactly and
// already does. The check looks at the format alone, so a full-color PNG is held to the same limit
// as one with a palette.
constexpr std::uint64_t kSlowPaletteOutputPixels = 3000000;

// Texts are looked up under the context "QObject", so their translations have to be filed there.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }
// Qt itself replaces %n with `n` and picks the plural form that fits, so callers must not fill the
// number in with `arg`.
QString tr_n(const char* text, int n) { return QCoreApplication::translate("QObject", text, nullptr, n); }

// `key` goes into the settings store, so changing one makes a remembered choice load as JPEG;
// `name` is only shown.
struct FormatRow {
    const char* key;
    const char* name;
};

// Indexed by the numeric value of `WebExportFormat`, so the rows must stay in the order of the
// enumerators. The order in which formats are offered is a different one, set in
// `web_export_formats`.
constexpr std::array<FormatRow, 6> kFormatRows{{{"jpeg", "JPEG"},
                                                {"webp", "WebP"},
                                                {"png", "PNG"},
                                                {"gif", "GIF"},
                                                {"avif", "AVIF"},
                                                {"jxl", "JPEG XL"}}};

const FormatRow& format_row(WebExportFormat format) {
    // A value outside the table takes the JPEG row instead of reading past the end.
    const auto index = static_cast<std::size_t>(format);
    return index < kFormatRows.size() ? kFormatRows[index] : kFormatRows[0];
}

// Indexed by `WebExportCompare`, 0 to 3; loading turns the position of the matching word back into
// the enumerator.
constexpr std::array<const char*, 4> kCompareKeys{"split", "sideBySide", "result", "quad"};

// Reads 64 bits wide and clamps before narrowing, so a huge stored number ends at `high` instead
// of wrapping. The fallback serves only a missing key: text that is not a number reads as 0 and is
// then clamped, so "abc" for a range of 1 to 100 gives 1.
int read_int(const QSettings& settings, const char* key, int fallback, int low, int high) {
    const qlonglong value = settings.value(QLatin1String(key), fallback).toLongLong();
    return static_cast<int>(std::clamp<qlonglong>(value, low, high));
}

bool read_bool(const QSettings& settings, const char* key, bool fallback) {
    return settings.value(QLatin1String(key), fallback).toBool();
}

// True only for the exact word `on`. A missing key or an unknown word gives false, so the choices
// read this way are off by default.
bool read_token(const QSettings& settings, const char* key, const char* on) {
    return settings.value(QLatin1String(key)).toString() == QLatin1String(on);
}

// Rounds to the nearest hundredth of a second, halves upwards: 14 ms gives 1, 15 ms gives 2, 4 ms
// gives 0. Adding in 64 bits keeps the largest int from overflowing, and the cap is the largest
// value that GIF's 16-bit delay field can hold.
int centiseconds_of(int delay_ms) {
    const std::int64_t centiseconds = (static_cast<std::int64_t>(std::max(delay_ms, 0)) + 5) / 10;
    return static_cast<int>(std::min<std::int64_t>(centiseconds, 65535));
}

QString animated(const QString& text, bool animate) { return animate ? tr("%1, animated").arg(text) : text; }

QString palette_summary(int colors, bool dither) {
    return dither ? tr_n("%n colors, diffusion", colors) : tr_n("%n colors, no dither", colors);
}

}  // namespace

// The list is built on the first call and then reused, so whether AVIF is offered is settled once
// for the life of the process.
const std::vector<WebExportFormat>& web_export_formats() {
    static const std::vector<WebExportFormat> formats = [] {
        std::vector<WebExportFormat> list{WebExportFormat::jpeg, WebExportFormat::jxl, WebExportFormat::webp};
        if (avif::is_available()) {
            list.push_back(WebExportFormat::avif);
        }
        list.push_back(WebExportFormat::png);
        list.push_back(WebExportFormat::gif);
        return list;
    }();
    return formats;
}

QString web_export_format_key(WebExportFormat format) { return QLatin1String(format_row(format).key); }

// Searches the offered formats, not the whole table: "avif" gives no result where its encoder is
// absent, and loading then falls back to JPEG.
std::optional<WebExportFormat> web_export_format_from_key(const QString& key) {
    for (const WebExportFormat format : web_export_formats()) {
        if (key == web_export_format_key(format)) {
            return format;
        }
    }
    return std::nullopt;
}

QString web_export_format_name(WebExportFormat format) { return QLatin1String(format_row(format).name); }

WebExportSettings load_web_export_settings() {
    const QSettings settings = app_settings();
    WebExportSettings loaded;
    loaded.format = web_export_format_from_key(settings.value(QStringLiteral("exportForWeb/format")).toString())
                        .value_or(WebExportFormat::jpeg);
    loaded.jpeg_quality = read_int(settings, "exportForWeb/jpegQuality", 80, 1, 100);
    loaded.jpeg_progressive = read_bool(settings, "exportForWeb/jpegProgressive", true);
    loaded.jpeg_optimize = read_bool(settings, "exportForWeb/jpegOptimize", true);
    // A missing or unreadable color text makes an invalid QColor, which is replaced by white.
    const QColor background(settings.value(QStringLiteral("exportForWeb/jpegBackground")).toString());
    loaded.jpeg_background = background.isValid() ? background : QColor(Qt::white);
    loaded.webp_quality = read_int(settings, "exportForWeb/webpQuality", 75, 0, 100);
    loaded.webp_lossless = read_bool(settings, "exportForWeb/webpLossless", false);
    loaded.webp_animate = read_bool(settings, "exportForWeb/webpAnimate", false);
    loaded.avif_quality = read_int(settings, "exportForWeb/avifQuality", 80, 0, 100);
    loaded.avif_speed = read_int(settings, "exportForWeb/avifSpeed", 6, 0, 10);
    loaded.avif_lossless = read_bool(settings, "exportForWeb/avifLossless", false);
    loaded.jxl_quality = read_int(settings, "exportForWeb/jxlQuality", 90, 1, 100);
    loaded.jxl_effort = read_int(settings, "exportForWeb/jxlEffort", 7, 1, 9);
    loaded.jxl_lossless = read_bool(settings, "exportForWeb/jxlLossless", false);
    loaded.jxl_animate = read_bool(settings, "exportForWeb/jxlAnimate", false);
    loaded.png_palette = read_token(settings, "exportForWeb/pngColors", "palette");
    loaded.png_animate = read_bool(settings, "exportForWeb/pngAnimate", false);
    loaded.png_palette_colors = read_int(settings, "exportForWeb/pngPaletteColors", 256, 2, 256);
    loaded.png_dither = read_token(settings, "exportForWeb/pngDither", "diffusion");
    loaded.png_dither_amount = read_int(settings, "exportForWeb/pngDitherAmount", 100, 0, 100);
    loaded.gif_colors = read_int(settings, "exportForWeb/gifColors", 256, 2, 256);
    loaded.gif_dither = read_token(settings, "exportForWeb/gifDither", "diffusion");
    loaded.gif_dither_amount = read_int(settings, "exportForWeb/gifDitherAmount", 100, 0, 100);
    loaded.gif_animate = read_bool(settings, "exportForWeb/gifAnimate", false);

    // The delay has several keys, read from weakest to strongest, with each value found serving as
    // the default for the next read. With 80 under the PNG key, nothing under the JPEG XL key and
    // 200 under the GIF key, the loop ends at 200.
    qlonglong delay = 100;
    for (const char* key : {"exportForWeb/pngFrameDelayMs", "exportForWeb/jxlFrameDelayMs",
                            "exportForWeb/gifFrameDelayMs"}) {
        delay = settings.value(QLatin1String(key), delay).toLongLong();
    }
    // This key counts hundredths of a second, hence the factor of 10. It is tested with `contains`
    // so that a missing key leaves the delay found so far untouched.
    if (settings.contains(QStringLiteral("saveOptions/gifFrameDelayCs"))) {
        delay = settings.value(QStringLiteral("saveOptions/gifFrameDelayCs")).toLongLong() * 10;
    }
    // Read last, so it wins over the other keys whenever it is present. The clamp comes after the
    // whole chain, on the 64-bit value.
    delay = settings.value(QStringLiteral("saveOptions/animationFrameDelayMs"), delay).toLongLong();
    loaded.frame_delay_ms = static_cast<int>(std::clamp<qlonglong>(delay, 0, kLargestFrameDelayMs));
    loaded.keep_earlier_frames = read_bool(settings, "saveOptions/animationKeepEarlierFrames", false);

    loaded.fill_transparent = read_bool(settings, "exportForWeb/fillTransparent", false);
    loaded.metadata = metadata_policy_from_key(settings.value(QStringLiteral("exportForWeb/metadata")).toString())
                          .value_or(metadata::MetadataPolicy::none);
    loaded.thumbnail = read_bool(settings, "exportForWeb/thumbnail", false);
    loaded.pixel_art = read_token(settings, "exportForWeb/resample", "pixelArt");
    loaded.trim = read_bool(settings, "exportForWeb/trim", false);
    loaded.convert_to_srgb = read_bool(settings, "exportForWeb/convertToSrgb", true);
    const QString compare = settings.value(QStringLiteral("exportForWeb/compare")).toString();
    // An unknown or missing word matches nothing and leaves the default from the record, the split
    // view.
    for (std::size_t i = 0; i < kCompareKeys.size(); ++i) {
        if (compare == QLatin1String(kCompareKeys[i])) {
            loaded.compare = static_cast<WebExportCompare>(i);
        }
    }
    loaded.reveal_when_done = read_bool(settings, "exportForWeb/revealWhenDone", false);
    return loaded;
}

// Writes values as they stand, without clamping; ranges are enforced on loading and when options
// are built. A remembered field needs its line both here and in `load_web_export_settings`, with
// the same key and the same words.
void save_web_export_settings(const WebExportSettings& s) {
    QSettings settings = app_settings();
    const auto put = [&settings](const char* key, const QVariant& value) {
        settings.setValue(QLatin1String(key), value);
    };
    put("exportForWeb/format", web_export_format_key(s.format));
    put("exportForWeb/jpegQuality", s.jpeg_quality);
    put("exportForWeb/jpegProgressive", s.jpeg_progressive);
    put("exportForWeb/jpegOptimize", s.jpeg_optimize);
    // Stored as "#rrggbb", so an alpha value in the color is not kept.
    put("exportForWeb/jpegBackground", s.jpeg_background.name(QColor::HexRgb));
    put("exportForWeb/webpQuality", s.webp_quality);
    put("exportForWeb/webpLossless", s.webp_lossless);
    put("exportForWeb/webpAnimate", s.webp_animate);
    put("exportForWeb/avifQuality", s.avif_quality);
    put("exportForWeb/avifSpeed", s.avif_speed);
    put("exportForWeb/avifLossless", s.avif_lossless);
    put("exportForWeb/jxlQuality", s.jxl_quality);
    put("exportForWeb/jxlEffort", s.jxl_effort);
    put("exportForWeb/jxlLossless", s.jxl_lossless);
    put("exportForWeb/jxlAnimate", s.jxl_animate);
    put("exportForWeb/pngColors", s.png_palette ? QStringLiteral("palette") : QStringLiteral("full"));
    put("exportForWeb/pngAnimate", s.png_animate);
    put("exportForWeb/pngPaletteColors", s.png_palette_colors);
    put("exportForWeb/pngDither", s.png_dither ? QStringLiteral("diffusion") : QStringLiteral("none"));
    put("exportForWeb/pngDitherAmount", s.png_dither_amount);
    put("exportForWeb/gifColors", s.gif_colors);
    put("exportForWeb/gifDither", s.gif_dither ? QStringLiteral("diffusion") : QStringLiteral("none"));
    put("exportForWeb/gifDitherAmount", s.gif_dither_amount);
    put("exportForWeb/gifAnimate", s.gif_animate);
    // All millisecond keys get the same value, so whichever of them is read later gives the same
    // delay.
    for (const char* key : {"exportForWeb/pngFrameDelayMs", "exportForWeb/jxlFrameDelayMs",
                            "exportForWeb/gifFrameDelayMs", "saveOptions/animationFrameDelayMs"}) {
        put(key, s.frame_delay_ms);
    }
    // This key can lose the last digit: 104 ms is stored as 10, which reads back as 100. Loading
    // still returns 104, because it lets "saveOptions/animationFrameDelayMs" override this key.
    put("saveOptions/gifFrameDelayCs", centiseconds_of(s.frame_delay_ms));
    put("saveOptions/animationKeepEarlierFrames", s.keep_earlier_frames);
    put("exportForWeb/fillTransparent", s.fill_transparent);
    put("exportForWeb/metadata", metadata_policy_key(s.metadata));
    put("exportForWeb/thumbnail", s.thumbnail);
    put("exportForWeb/resample", s.pixel_art ? QStringLiteral("pixelArt") : QStringLiteral("smooth"));
    put("exportForWeb/trim", s.trim);
    put("exportForWeb/convertToSrgb", s.convert_to_srgb);
    const auto compare = static_cast<std::size_t>(s.compare);
    put("exportForWeb/compare", QLatin1String(kCompareKeys[compare < kCompareKeys.size() ? compare : 0]));
    put("exportForWeb/revealWhenDone", s.reveal_when_done);
}

// Works in 64 bits, since a product of two int sides can exceed an int. Negative document sides
// count as 0. Trimming is not taken into account, so with `trim` set the figure is that of the
// untrimmed picture.
std::uint64_t web_export_output_pixels(const WebExportSettings& settings, QSize document_size) {
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(document_size.width(), 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(document_size.height(), 0));
    // Pixel art ignores the output width and height and multiplies both sides by a whole number:
    // 64 x 48 at scale 4 gives 256 x 192, or 49152 pixels.
    if (settings.pixel_art) {
        const std::uint64_t scale = static_cast<std::uint64_t>(std::clamp(settings.pixel_scale, 1, 16));
        return (width * scale) * (height * scale);
    }
    // Both sides must be set; if one is 0 the document's own size is used.
    if (settings.output_width > 0 && settings.output_height > 0) {
        return static_cast<std::uint64_t>(settings.output_width) * static_cast<std::uint64_t>(settings.output_height);
    }
    return width * height;
}

// AVIF and JPEG XL are slow at every size and JPEG and WebP at none; only PNG and GIF depend on
// the output size.
bool web_export_format_is_slow(WebExportFormat format, const WebExportSettings& settings, QSize document_size) {
    switch (format) {
        case WebExportFormat::avif:
        case WebExportFormat::jxl: return true;
        case WebExportFormat::png:
        case WebExportFormat::gif:
            return web_export_output_pixels(settings, document_size) >= kSlowPaletteOutputPixels;
        case WebExportFormat::jpeg:
        case WebExportFormat::webp: break;
    }
    return false;
}

// Sets either a whole-number scale or a target size, never both. A target equal to the document
// size is left out, so 800 x 600 asked of an 800 x 600 document gives the same options as asking
// for no size at all.
ImageSaveOptions web_export_geometry_options(const WebExportSettings& settings, QSize document_size) {
    ImageSaveOptions options;
    options.export_trim = settings.trim;
    if (settings.pixel_art) {
        options.export_scale = std::clamp(settings.pixel_scale, 1, 16);
    } else if (settings.output_width > 0 && settings.output_height > 0 &&
               QSize(settings.output_width, settings.output_height) != document_size) {
        options.export_width = settings.output_width;
        options.export_height = settings.output_height;
    }
    return options;
}

// Only the chosen format's fields are filled; those of the other formats keep the defaults of
// `ImageSaveOptions`, so a change to the WebP quality leaves the options for JPEG as they were.
ImageSaveOptions web_export_image_options(const WebExportSettings& s, WebExportFormat format, QSize document_size) {
    ImageSaveOptions options = web_export_geometry_options(s, document_size);
    options.export_metadata = s.metadata;
    options.export_fill_transparent = s.fill_transparent;
    options.export_background_color = s.jpeg_background;
    options.export_reveal_in_file_explorer = s.reveal_when_done;
    options.animation_keep_earlier_frames = s.keep_earlier_frames;
    const int delay = std::clamp(s.frame_delay_ms, 0, kLargestFrameDelayMs);
    switch (format) {
        case WebExportFormat::jpeg:
            options.jpeg_quality = std::clamp(s.jpeg_quality, 1, 100);
            options.jpeg_progressive = s.jpeg_progressive;
            options.jpeg_optimize = s.jpeg_optimize;
            options.jpeg_thumbnail = s.thumbnail;
            options.jpeg_thumbnail_without_exif = s.thumbnail;
            // JPEG has no alpha channel, so this overrides the user's choice copied above and
            // transparent areas are always filled for it.
            options.export_fill_transparent = true;
            break;
        case WebExportFormat::webp:
            options.webp_quality = std::clamp(s.webp_quality, 0, 100);
            options.webp_lossless = s.webp_lossless;
            options.webp_animate = s.webp_animate;
            options.animation_frame_delay_ms = delay;
            options.webp_loop_count = std::clamp(s.webp_loop_count, 0, 65535);
            break;
        case WebExportFormat::png:
            // Animation takes precedence over the palette: with both chosen, the palette fields
            // stay at their defaults and the frames are described as full color, as
            // `web_export_format_summary` also tells the user.
            if (s.png_animate) {
                options.png_animate = true;
                options.animation_frame_delay_ms = delay;
                options.png_loop_count = std::clamp(s.png_loop_count, 0, 65535);
            } else {
                options.png_palette = s.png_palette;
                if (s.png_palette) {
                    options.palette_colors = std::clamp(s.png_palette_colors, 2, 256);
                    options.palette_dither = s.png_dither;
                    options.palette_dither_amount = std::clamp(s.png_dither_amount, 0, 100);
                }
            }
            break;
        case WebExportFormat::gif:
            options.palette_colors = std::clamp(s.gif_colors, 2, 256);
            options.palette_dither = s.gif_dither;
            options.palette_dither_amount = std::clamp(s.gif_dither_amount, 0, 100);
            options.gif_animate = s.gif_animate;
            options.gif_frame_delay_cs = centiseconds_of(delay);
            // Derived from the rounded value so that both fields name the delay GIF can express:
            // 125 ms becomes 13 hundredths and then 130 ms here.
            options.animation_frame_delay_ms = options.gif_frame_delay_cs * 10;
            break;
        case WebExportFormat::avif:
            options.avif_quality = std::clamp(s.avif_quality, 0, 100);
            options.avif_speed = std::clamp(s.avif_speed, 0, 10);
            options.avif_lossless = s.avif_lossless;
            break;
        case WebExportFormat::jxl:
            options.jxl_quality = std::clamp(s.jxl_quality, 1, 100);
            options.jxl_effort = std::clamp(s.jxl_effort, 1, 9);
            options.jxl_lossless = s.jxl_lossless;
            options.jxl_animate = s.jxl_animate;
            options.animation_frame_delay_ms = delay;
            options.jxl_loop_count = std::clamp(s.jxl_loop_count, 0, 65535);
            break;
    }
    return options;
}

// Shows the numbers from the settings unclamped. Its choice of branches has to follow
// `web_export_image_options`, or the text would promise something the writer is not asked for.
QString web_export_format_summary(const WebExportSettings& s, WebExportFormat format) {
    switch (format) {
        case WebExportFormat::jpeg:
            return (s.jpeg_progressive ? tr("Quality %1, progressive") : tr("Quality %1")).arg(s.jpeg_quality);
        case WebExportFormat::webp:
            return animated(s.webp_lossless ? tr("Lossless") : tr("Quality %1").arg(s.webp_quality), s.webp_animate);
        case WebExportFormat::png:
            if (s.png_animate) {
                return animated(tr("Full color"), true);
            }
            return s.png_palette ? palette_summary(s.png_palette_colors, s.png_dither) : tr("Full color");
        case WebExportFormat::gif: return animated(palette_summary(s.gif_colors, s.gif_dither), s.gif_animate);
        case WebExportFormat::avif:
            return s.avif_lossless ? tr("Lossless, speed %1").arg(s.avif_speed)
                                   : tr("Quality %1, speed %2").arg(s.avif_quality).arg(s.avif_speed);
        case WebExportFormat::jxl:
            return animated(s.jxl_lossless ? tr("Lossless, effort %1").arg(s.jxl_effort)
                                           : tr("Quality %1, effort %2").arg(s.jxl_quality).arg(s.jxl_effort),
                            s.jxl_animate);
    }
    return tr("Full color");
}

// Empty where no quality figure applies: lossless encodes, full-color PNG and animated PNG, whose
// palette settings are not used. GIF always has one, as it always has a palette.
QString web_export_quality_label(const WebExportSettings& s, WebExportFormat format) {
    switch (format) {
        case WebExportFormat::jpeg: return tr("Quality %1").arg(s.jpeg_quality);
        case WebExportFormat::webp: return s.webp_lossless ? QString() : tr("Quality %1").arg(s.webp_quality);
        case WebExportFormat::png:
            return s.png_palette && !s.png_animate ? tr_n("%n colors", s.png_palette_colors) : QString();
        case WebExportFormat::gif: return tr_n("%n colors", s.gif_colors);
        case WebExportFormat::avif: return s.avif_lossless ? QString() : tr("Quality %1").arg(s.avif_quality);
        case WebExportFormat::jxl: return s.jxl_lossless ? QString() : tr("Quality %1").arg(s.jxl_quality);
    }
    return QString();
}

bool web_export_has_non_srgb_profile(const Document& document) {
    return rgb_profile_needs_conversion(document.color_state().icc_profile);
}

}  // namespace velmor::ui
