/*
 * Turns web export settings into jobs, reduced variants and named presets. A job bundles the
 * geometry, the encoder options and a text key spelling out the choices that shape its output.
 * User presets are kept as one JSON text in the application settings: saving writes the fields of
 * each preset's own format plus the common ones, and loading fills the rest with defaults and
 * limits every number. A preset stores its size as a percentage, which is turned into pixels for
 * the document at hand when it is applied, and matching a preset works by applying it and
 * comparing.
 */
#include "ui/export/web_export.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/export/web_export_settings.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr char kPresetsKey[] = "exportForWeb/presets";

QString number(int value) { return QString::number(value); }
QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString color_name(const QColor& color) { return color.name(QColor::HexRgb); }

// Each format has its own animation switch, so turning on animation for one leaves the others
// still. JPEG and AVIF are exported as stills here.
bool animates(const WebExportSettings& settings, WebExportFormat format) {
    switch (format) {
        case WebExportFormat::webp: return settings.webp_animate;
        case WebExportFormat::gif: return settings.gif_animate;
        case WebExportFormat::jxl: return settings.jxl_animate;
        case WebExportFormat::png: return settings.png_animate;
        case WebExportFormat::jpeg:
        case WebExportFormat::avif: break;
    }
    return false;
}

// Decides which presets are saved with the frame delay and the keep-earlier-frames choice. It
// should agree with the formats that call timing() in apply_web_export_preset, or a saved value
// would not be applied again.
bool has_animation_timing(WebExportFormat format) {
    return format == WebExportFormat::webp || format == WebExportFormat::png || format == WebExportFormat::gif ||
           format == WebExportFormat::jxl;
}

// Reads a whole number that may have been edited by hand. With limits 1 to 100, 79.9 gives 79 and
// 150 gives 100, while the text "80" or a missing key gives the fallback. Clamping happens before
// the cast, because converting a double outside the int range is undefined.
int json_int(const QJsonObject& object, const char* key, int fallback, int low, int high) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return fallback;
    }
    const double read = value.toDouble();
    if (!std::isfinite(read)) {
        return fallback;
    }
    return static_cast<int>(std::clamp(std::trunc(read), double(low), double(high)));
}

bool json_bool(const QJsonObject& object, const char* key, bool fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// A missing key or an unknown word reads as false, not as the default setting, unlike json_bool,
// which takes a fallback.
bool json_token(const QJsonObject& object, const char* key, const char* on) {
    return object.value(QLatin1String(key)).toString() == QLatin1String(on);
}

}  // namespace

std::span<const WebExportQualityPreset> web_export_quality_presets() {
    // Static storage keeps the returned span valid after the call. The macro only marks the labels
    // for translation and leaves the text as it is.
    static constexpr WebExportQualityPreset presets[] = {
        {QT_TRANSLATE_NOOP("QObject", "Low"), 30},   {QT_TRANSLATE_NOOP("QObject", "Medium"), 50},
        {QT_TRANSLATE_NOOP("QObject", "High"), 70},  {QT_TRANSLATE_NOOP("QObject", "Very High"), 85},
        {QT_TRANSLATE_NOOP("QObject", "Maximum"), 100},
    };
    return presets;
}

// The letters keep neighbouring numbers apart. Width 800, height 600, scale 1, no trimming and
// sRGB conversion give "w800h600s1t0c1". The arguments are passed to arg() together, so they are
// filled in one pass and inserted text is never taken for a placeholder.
QString web_export_geometry_signature(const ImageSaveOptions& geometry_options, bool convert_to_srgb) {
    return QStringLiteral("w%1h%2s%3t%4c%5")
        .arg(number(geometry_options.export_width), number(geometry_options.export_height),
             number(geometry_options.export_scale), flag(geometry_options.export_trim), flag(convert_to_srgb));
}

// Builds everything one encode needs, along with a key that describes it. Options belonging to
// other formats are left out of the key, so changing the WebP quality does not alter the key of a
// JPEG job. A new option that affects the output has to be added to the key too, or two different
// jobs would share one.
WebExportJob web_export_job(const WebExportSettings& settings, WebExportFormat format, QSize document_size) {
    WebExportJob job;
    job.format = format;
    job.geometry = web_export_geometry_options(settings, document_size);
    job.options = web_export_image_options(settings, format, document_size);
    job.convert_to_srgb = settings.convert_to_srgb;
    job.animated = animates(settings, format);
    const ImageSaveOptions& opts = job.options;
    QString key = web_export_format_key(format) + QLatin1Char('|');
    key += web_export_geometry_signature(job.geometry, job.convert_to_srgb);
    key += QLatin1Char('|') + metadata_policy_key(settings.metadata);
    // The fill colour counts only while filling is on: "|f1#ffffff" with white, but plain "|f0"
    // when off, whatever colour is set.
    key += QStringLiteral("|f%1%2").arg(flag(opts.export_fill_transparent),
                                       opts.export_fill_transparent ? color_name(opts.export_background_color)
                                                                    : QString());
    if (job.animated) {
        // The dots separate the loop counts; without them 1 and 12 would read the same as 11 and
        // 2.
        key += QStringLiteral("|d%1l%2.%3.%4k%5")
                   .arg(number(opts.animation_frame_delay_ms), number(opts.webp_loop_count),
                        number(opts.jxl_loop_count), number(opts.png_loop_count),
                        flag(opts.animation_keep_earlier_frames));
    }
    switch (format) {
        case WebExportFormat::jpeg:
            // The background colour goes into a JPEG key whether or not filling is on, because
            // JPEG has no alpha channel.
            key += QStringLiteral("|q%1p%2o%3t%4b%5")
                       .arg(number(opts.jpeg_quality), flag(opts.jpeg_progressive), flag(opts.jpeg_optimize),
                            flag(opts.jpeg_thumbnail), color_name(settings.jpeg_background));
            break;
        case WebExportFormat::webp:
            key += QStringLiteral("|q%1l%2a%3")
                       .arg(number(opts.webp_quality), flag(opts.webp_lossless), flag(job.animated));
            break;
        case WebExportFormat::png:
            // A still PNG in full colour adds nothing here; the format name and the common parts
            // already describe it.
            if (job.animated) {
                key += QStringLiteral("|n1f%1").arg(opts.animation_frame_delay_ms);
            }
            if (opts.png_palette) {
                key += QStringLiteral("|c%1d%2a%3")
                           .arg(number(opts.palette_colors), flag(opts.palette_dither),
                                number(opts.palette_dither_amount));
            }
            break;
        case WebExportFormat::gif:
            key += QStringLiteral("|c%1d%2a%3n%4f%5")
                       .arg(number(opts.palette_colors), flag(opts.palette_dither),
                            number(opts.palette_dither_amount), flag(job.animated), number(opts.gif_frame_delay_cs));
            break;
        case WebExportFormat::avif:
            key += QStringLiteral("|q%1s%2l%3")
                       .arg(number(opts.avif_quality), number(opts.avif_speed), flag(opts.avif_lossless));
            break;
        case WebExportFormat::jxl:
            key += QStringLiteral("|q%1e%2l%3n%4f%5")
                       .arg(number(opts.jxl_quality), number(opts.jxl_effort), flag(opts.jxl_lossless),
                            flag(job.animated), number(opts.animation_frame_delay_ms));
            break;
    }
    job.key = key;
    return job;
}

// Makes a variant with the quality, or the number of colours, scaled to the given percentage. It
// returns nothing where there is no such value to lower: lossless WebP, AVIF and JPEG XL, and PNG
// that is animated or not reduced to a palette.
std::optional<WebExportSettings> web_export_reduced_settings(const WebExportSettings& settings,
                                                             WebExportFormat format, int percent) {
    // Turns away numbers cast to the enum from beyond its last value, jxl = 5, which the switch
    // below would pass through unchanged.
    if (static_cast<int>(format) > 5) {
        return std::nullopt;
    }
    WebExportSettings reduced = settings;
    reduced.format = format;
    // Rounds to the nearest whole number, halves upwards: 50 percent of 85 is 42.5 and gives 43.
    // The lower limit is the smallest value the format's field accepts when presets are loaded, so
    // 1 percent of 64 colours gives 2 and not 1.
    const auto scaled = [percent](int value, int low) {
        // The product wraps like the 32-bit integer it is formed as, not into undefined behaviour.
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(percent) *
                                                       static_cast<std::uint32_t>(value));
        return std::max(static_cast<int>(std::lround(product / 100.0)), low);
    };
    switch (format) {
        case WebExportFormat::jpeg: reduced.jpeg_quality = scaled(settings.jpeg_quality, 1); break;
        case WebExportFormat::webp:
            if (settings.webp_lossless) {
                return std::nullopt;
            }
            reduced.webp_quality = scaled(settings.webp_quality, 0);
            break;
        case WebExportFormat::png:
            if (!settings.png_palette || settings.png_animate) {
                return std::nullopt;
            }
            reduced.png_palette_colors = scaled(settings.png_palette_colors, 2);
            break;
        // Unlike PNG, a GIF is reduced whether or not it is animated, as its colour count applies
        // in both cases.
        case WebExportFormat::gif: reduced.gif_colors = scaled(settings.gif_colors, 2); break;
        case WebExportFormat::avif:
            if (settings.avif_lossless) {
                return std::nullopt;
            }
            reduced.avif_quality = scaled(settings.avif_quality, 0);
            break;
        case WebExportFormat::jxl:
            if (settings.jxl_lossless) {
                return std::nullopt;
            }
            reduced.jxl_quality = scaled(settings.jxl_quality, 1);
            break;
    }
    return reduced;
}

// Each preset starts from default settings and changes only what its name promises; the colour
// count of the PNG preset is therefore the default one. Names are translated on each call, so they
// follow the language installed at that time.
std::vector<WebExportPreset> web_export_builtin_presets() {
    const auto preset = [](const char* name) {
        WebExportPreset made;
        made.name = QCoreApplication::translate("QObject", name);
        made.builtin = true;
        return made;
    };
    std::vector<WebExportPreset> presets;
    presets.push_back(preset(QT_TRANSLATE_NOOP("QObject", "JPEG Very High")));
    presets.back().settings.jpeg_quality = 85;
    presets.push_back(preset(QT_TRANSLATE_NOOP("QObject", "JPEG Medium")));
    presets.back().settings.jpeg_quality = 50;
    presets.push_back(preset(QT_TRANSLATE_NOOP("QObject", "WebP High")));
    presets.back().settings.format = WebExportFormat::webp;
    presets.back().settings.webp_quality = 70;
    presets.push_back(preset(QT_TRANSLATE_NOOP("QObject", "PNG 256 Colors")));
    presets.back().settings.format = WebExportFormat::png;
    presets.back().settings.png_palette = true;
    return presets;
}

std::vector<WebExportPreset> load_web_export_user_presets() {
    const QSettings settings = app_settings();
    const QJsonDocument document =
        QJsonDocument::fromJson(settings.value(QLatin1String(kPresetsKey)).toString().toUtf8());
    std::vector<WebExportPreset> presets;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject o = element.toObject();
        WebExportPreset preset;
        preset.name = o.value(QStringLiteral("name")).toString().trimmed();
        const std::optional<WebExportFormat> format =
            web_export_format_from_key(o.value(QStringLiteral("format")).toString());
        // An entry without a name or with an unknown format is skipped, and the ones after it are
        // still read.
        if (preset.name.isEmpty() || !format.has_value()) {
            continue;
        }
        // Supplies the fallbacks. They are needed even for intact entries, because saving leaves
        // out the fields of the other formats.
        const WebExportSettings fresh;
        WebExportSettings& s = preset.settings;
        s.format = *format;
        s.jpeg_quality = json_int(o, "jpegQuality", fresh.jpeg_quality, 1, 100);
        s.jpeg_progressive = json_bool(o, "jpegProgressive", fresh.jpeg_progressive);
        s.jpeg_optimize = json_bool(o, "jpegOptimize", fresh.jpeg_optimize);
        s.thumbnail = json_bool(o, "thumbnail", fresh.thumbnail);
        s.webp_quality = json_int(o, "webpQuality", fresh.webp_quality, 0, 100);
        s.webp_lossless = json_bool(o, "webpLossless", fresh.webp_lossless);
        s.webp_animate = json_bool(o, "webpAnimate", fresh.webp_animate);
        // The palette and dither choices are stored as words, and any other word, or none,
        // switches them off.
        s.png_palette = json_token(o, "pngColors", "palette");
        s.png_palette_colors = json_int(o, "pngPaletteColors", fresh.png_palette_colors, 2, 256);
        s.png_dither = json_token(o, "pngDither", "diffusion");
        s.png_dither_amount = json_int(o, "pngDitherAmount", fresh.png_dither_amount, 0, 100);
        s.png_animate = json_bool(o, "pngAnimate", fresh.png_animate);
        s.gif_colors = json_int(o, "gifColors", fresh.gif_colors, 2, 256);
        s.gif_dither = json_token(o, "gifDither", "diffusion");
        s.gif_dither_amount = json_int(o, "gifDitherAmount", fresh.gif_dither_amount, 0, 100);
        s.gif_animate = json_bool(o, "gifAnimate", fresh.gif_animate);
        s.avif_quality = json_int(o, "avifQuality", fresh.avif_quality, 0, 100);
        s.avif_speed = json_int(o, "avifSpeed", fresh.avif_speed, 0, 10);
        s.avif_lossless = json_bool(o, "avifLossless", fresh.avif_lossless);
        s.jxl_quality = json_int(o, "jxlQuality", fresh.jxl_quality, 1, 100);
        s.jxl_effort = json_int(o, "jxlEffort", fresh.jxl_effort, 1, 9);
        s.jxl_lossless = json_bool(o, "jxlLossless", fresh.jxl_lossless);
        s.jxl_animate = json_bool(o, "jxlAnimate", fresh.jxl_animate);
        s.frame_delay_ms = json_int(o, "frameDelayMs", fresh.frame_delay_ms, 0, 16777215);
        s.keep_earlier_frames = json_bool(o, "keepEarlierFrames", fresh.keep_earlier_frames);
        s.fill_transparent = json_bool(o, "fillTransparent", fresh.fill_transparent);
        const QColor background(o.value(QStringLiteral("jpegBackground")).toString());
        // A missing or unreadable colour becomes white, so the setting always holds a valid
        // colour.
        s.jpeg_background = background.isValid() ? background : QColor(Qt::white);
        // An unknown policy falls back to none, not to the default of fresh settings.
        s.metadata = metadata_policy_from_key(o.value(QStringLiteral("metadata")).toString())
                         .value_or(metadata::MetadataPolicy::none);
        s.pixel_art = json_token(o, "resample", "pixelArt");
        s.trim = json_bool(o, "trim", fresh.trim);
        s.convert_to_srgb = json_bool(o, "convertToSrgb", fresh.convert_to_srgb);
        const QJsonValue scale = o.value(QStringLiteral("scale"));
        // Anything that is not a finite number counts as 100 percent. The clamp then keeps the
        // scale above zero, so a stored 0 or negative value becomes 0.01.
        const double read = scale.isDouble() && std::isfinite(scale.toDouble()) ? scale.toDouble() : 100.0;
        preset.scale_percent = std::clamp(read, 0.01, 10000000.0);
        presets.push_back(std::move(preset));
    }
    return presets;
}

// Replaces the whole stored list, so the caller must pass every user preset it wants to keep.
// Built-in presets in the list are passed over, since they are made anew in code and would
// otherwise come back as user presets.
void save_web_export_user_presets(const std::vector<WebExportPreset>& presets) {
    QJsonArray array;
    for (const WebExportPreset& preset : presets) {
        if (preset.builtin) {
            continue;
        }
        const WebExportSettings& s = preset.settings;
        QJsonObject o;
        o.insert(QStringLiteral("name"), preset.name);
        o.insert(QStringLiteral("format"), web_export_format_key(s.format));
        // Only the fields of the preset's own format are written; settings made for other formats
        // are lost on saving and load as defaults.
        switch (s.format) {
            case WebExportFormat::jpeg:
                o.insert(QStringLiteral("jpegQuality"), s.jpeg_quality);
                o.insert(QStringLiteral("jpegProgressive"), s.jpeg_progressive);
                o.insert(QStringLiteral("jpegOptimize"), s.jpeg_optimize);
                o.insert(QStringLiteral("thumbnail"), s.thumbnail);
                break;
            case WebExportFormat::webp:
                o.insert(QStringLiteral("webpQuality"), s.webp_quality);
                o.insert(QStringLiteral("webpLossless"), s.webp_lossless);
                o.insert(QStringLiteral("webpAnimate"), s.webp_animate);
                break;
            case WebExportFormat::png:
                o.insert(QStringLiteral("pngColors"),
                         s.png_palette ? QStringLiteral("palette") : QStringLiteral("full"));
                o.insert(QStringLiteral("pngPaletteColors"), s.png_palette_colors);
                o.insert(QStringLiteral("pngDither"),
                         s.png_dither ? QStringLiteral("diffusion") : QStringLiteral("none"));
                o.insert(QStringLiteral("pngDitherAmount"), s.png_dither_amount);
                o.insert(QStringLiteral("pngAnimate"), s.png_animate);
                break;
            case WebExportFormat::gif:
                o.insert(QStringLiteral("gifColors"), s.gif_colors);
                o.insert(QStringLiteral("gifDither"),
                         s.gif_dither ? QStringLiteral("diffusion") : QStringLiteral("none"));
                o.insert(QStringLiteral("gifDitherAmount"), s.gif_dither_amount);
                o.insert(QStringLiteral("gifAnimate"), s.gif_animate);
                break;
            case WebExportFormat::avif:
                o.insert(QStringLiteral("avifQuality"), s.avif_quality);
                o.insert(QStringLiteral("avifSpeed"), s.avif_speed);
                o.insert(QStringLiteral("avifLossless"), s.avif_lossless);
                break;
            case WebExportFormat::jxl:
                o.insert(QStringLiteral("jxlQuality"), s.jxl_quality);
                o.insert(QStringLiteral("jxlEffort"), s.jxl_effort);
                o.insert(QStringLiteral("jxlLossless"), s.jxl_lossless);
                o.insert(QStringLiteral("jxlAnimate"), s.jxl_animate);
                break;
        }
        if (has_animation_timing(s.format)) {
            o.insert(QStringLiteral("frameDelayMs"), s.frame_delay_ms);
            o.insert(QStringLiteral("keepEarlierFrames"), s.keep_earlier_frames);
        }
        o.insert(QStringLiteral("fillTransparent"), s.fill_transparent);
        // Stored for every format despite its name. The #rrggbb form drops any alpha, which
        // web_export_preset_matches allows for.
        o.insert(QStringLiteral("jpegBackground"), color_name(s.jpeg_background));
        o.insert(QStringLiteral("metadata"), metadata_policy_key(s.metadata));
        o.insert(QStringLiteral("resample"), s.pixel_art ? QStringLiteral("pixelArt") : QStringLiteral("smooth"));
        o.insert(QStringLiteral("scale"), preset.scale_percent);
        o.insert(QStringLiteral("trim"), s.trim);
        o.insert(QStringLiteral("convertToSrgb"), s.convert_to_srgb);
        array.append(o);
    }
    QSettings settings = app_settings();
    // With no user presets left the key is removed instead of storing an empty array; loading
    // treats both alike.
    if (array.isEmpty()) {
        settings.remove(QLatin1String(kPresetsKey));
        return;
    }
    settings.setValue(QLatin1String(kPresetsKey),
                      QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Turns the current output size into a percentage so that the preset fits documents of other
// sizes. Only the width is used; a height that was set out of proportion is not remembered.
// Without an output width or a document width the scale keeps its initial value.
WebExportPreset make_web_export_preset(const QString& name, const WebExportSettings& settings, QSize document_size) {
    WebExportPreset preset;
    preset.name = name.trimmed();
    preset.settings = settings;
    if (settings.pixel_art) {
        // Pixel art uses whole factors from 1 to 16, so a factor of 3 is stored as 300 percent.
        preset.scale_percent = std::clamp(settings.pixel_scale, 1, 16) * 100.0;
    } else if (settings.output_width > 0 && document_size.width() > 0) {
        // An output 800 pixels wide from a document of 1600 gives 80000 / 1600 = 50 percent.
        preset.scale_percent = settings.output_width * 100.0 / document_size.width();
    }
    return preset;
}

// Works on its own copy of the current settings and returns it. Only the preset's format and the
// common choices are overwritten, so what the user set for the other formats survives switching
// between presets.
WebExportSettings apply_web_export_preset(const WebExportPreset& preset, WebExportSettings current,
                                          QSize document_size) {
    const WebExportSettings& p = preset.settings;
    WebExportSettings& r = current;
    r.format = p.format;
    // Called for the formats that can be animated; a JPEG or AVIF preset leaves the current frame
    // timing alone.
    const auto timing = [&] {
        r.frame_delay_ms = p.frame_delay_ms;
        r.keep_earlier_frames = p.keep_earlier_frames;
    };
    switch (p.format) {
        case WebExportFormat::jpeg:
            r.jpeg_quality = p.jpeg_quality;
            r.jpeg_progressive = p.jpeg_progressive;
            r.jpeg_optimize = p.jpeg_optimize;
            r.thumbnail = p.thumbnail;
            break;
        case WebExportFormat::webp:
            r.webp_quality = p.webp_quality;
            r.webp_lossless = p.webp_lossless;
            r.webp_animate = p.webp_animate;
            timing();
            break;
        case WebExportFormat::png:
            r.png_palette = p.png_palette;
            r.png_palette_colors = p.png_palette_colors;
            r.png_dither = p.png_dither;
            r.png_dither_amount = p.png_dither_amount;
            r.png_animate = p.png_animate;
            timing();
            break;
        case WebExportFormat::gif:
            r.gif_colors = p.gif_colors;
            r.gif_dither = p.gif_dither;
            r.gif_dither_amount = p.gif_dither_amount;
            r.gif_animate = p.gif_animate;
            timing();
            break;
        case WebExportFormat::avif:
            r.avif_quality = p.avif_quality;
            r.avif_speed = p.avif_speed;
            r.avif_lossless = p.avif_lossless;
            break;
        case WebExportFormat::jxl:
            r.jxl_quality = p.jxl_quality;
            r.jxl_effort = p.jxl_effort;
            r.jxl_lossless = p.jxl_lossless;
            r.jxl_animate = p.jxl_animate;
            timing();
            break;
    }
    r.fill_transparent = p.fill_transparent;
    r.jpeg_background = p.jpeg_background;
    r.metadata = p.metadata;
    r.pixel_art = p.pixel_art;
    r.trim = p.trim;
    r.convert_to_srgb = p.convert_to_srgb;
    const double percent = preset.scale_percent;
    // Widened to 64 bits so that multiplying by the pixel scale cannot overflow before the clamp.
    const auto width = static_cast<std::int64_t>(document_size.width());
    const auto height = static_cast<std::int64_t>(document_size.height());
    // Set even when the preset is not pixel art, so the factor is ready if that mode is chosen
    // later. 250 percent rounds to 3, and 40 percent rounds to 0 and is raised to 1.
    r.pixel_scale = static_cast<int>(std::clamp<long>(std::lround(percent / 100.0), 1, 16));
    if (p.pixel_art) {
        // Uses the rounded factor and not the percentage, so a 250 percent pixel art preset
        // enlarges 100 pixels to 300, not 250.
        r.output_width = static_cast<int>(std::clamp<std::int64_t>(width * r.pixel_scale, 0, INT32_MAX));
        r.output_height = static_cast<int>(std::clamp<std::int64_t>(height * r.pixel_scale, 0, INT32_MAX));
    } else {
        // Each side is rounded on its own and kept between 1 and 100000: 1600 by 901 at 50 percent
        // gives 800 by 451, and a tiny scale still leaves one pixel.
        r.output_width = static_cast<int>(std::clamp<long long>(std::llround(width * percent / 100.0), 1, 100000));
        r.output_height = static_cast<int>(std::clamp<long long>(std::llround(height * percent / 100.0), 1, 100000));
    }
    return r;
}

// Applies the preset on top of the settings being tested. Fields the preset does not touch are
// then equal by construction, so a changed GIF option does not unmatch a JPEG preset.
bool web_export_preset_matches(const WebExportPreset& preset, const WebExportSettings& settings,
                               QSize document_size) {
    WebExportSettings applied = apply_web_export_preset(preset, settings, document_size);
    WebExportSettings current = settings;
    // Both colours take the round trip through #rrggbb that saving uses; otherwise the same colour
    // could compare unequal because of its alpha or the way it was specified.
    applied.jpeg_background = QColor(color_name(applied.jpeg_background));
    current.jpeg_background = QColor(color_name(current.jpeg_background));
    return applied == current;
}

QString web_export_extension(WebExportFormat format) {
    switch (format) {
        case WebExportFormat::webp: return QStringLiteral("webp");
        case WebExportFormat::png: return QStringLiteral("png");
        case WebExportFormat::gif: return QStringLiteral("gif");
        case WebExportFormat::avif: return QStringLiteral("avif");
        case WebExportFormat::jxl: return QStringLiteral("jxl");
        case WebExportFormat::jpeg: break;
    }
    // JPEG ends here, as would a value outside the enum, so the extension is never empty.
    return QStringLiteral("jpg");
}

}  // namespace velmor::ui
