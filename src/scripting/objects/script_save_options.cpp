#include "scripting/objects/script_save_options.h"

#include <QCoreApplication>
#include <QJSValueIterator>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

#include "ui/pdf/pdf_export_options.h"

namespace velmor::ui {

namespace {

QString tr_save(const char* text) {
    return QCoreApplication::translate("velmor::ui::ScriptSaveOptions", text);
}

// Every choice a script may make, in the form the key readers fill.
struct SaveChoices {
    std::uint8_t metadata_policy = 0;  // all 0, copyright 1, none 2, basic 3
    bool cmyk = false;
    bool color_mode_chosen = false;
    bool black_ink_only = false;
    bool bake_unsupported_blend_modes = false;
    std::optional<bool> tiff_keep_layers;
    int jpeg_quality = 95;
    bool jpeg_thumbnail = true;
    bool jpeg_thumbnail_requested = false;
    bool jpeg_progressive = false;
    bool jpeg_optimize_coding = false;
    int webp_quality = 75;
    bool webp_lossless = false;
    int jxr_quality = 90;
    bool jxr_lossless = false;
    int avif_quality = 80;
    bool avif_lossless = false;
    int avif_speed = 6;
    int jp2_quality = 80;
    bool jp2_lossless = true;
    int jxl_quality = 90;
    bool jxl_lossless = false;
    int jxl_effort = 7;
    bool jxl_animate = false;
    int jxl_loop_count = 0;
    int animation_frame_delay_ms = 100;
    bool animation_keep_earlier_frames = false;
    int palette_colors = 256;
    bool dither_diffusion = false;
    int dither_amount = 100;
    bool png_palette = false;
    bool png_animate = false;
    int png_loop_count = 0;
    bool gif_animate = false;
    int gif_frame_delay_cs = 10;
    int dds_compression = 0;
    int dds_mipmaps = 0;
    int ico_resample = 0;
    std::vector<int> ico_sizes{16, 24, 32, 48, 64, 128, 256};
    int cur_hotspot_x = 0;
    int cur_hotspot_y = 0;
    bool cur_hotspot_from_document = false;
    int bmp_encoding = 0;
    int bmp_palette_mode = 0;
    QString bmp_palette_path;
    int vntex_jpeg_quality = 90;
    int vntex_encoding = 0;
    bool vntex_compress = true;
    int vntex_power_of_two = 0;
    bool vntex_force_alpha = false;
    bool vntex_force_square = false;
    QString pdf_page_source = QStringLiteral("artboards");
    bool pdf_lossless_images = true;
    int pdf_jpeg_quality = 90;
    bool pdf_editable_layers = false;
    bool pdf_searchable_text = true;
    bool pdf_missing_fonts_as_images = false;
    bool pdf_keep_original_images = true;
};

// Each choice and the record field that carries it; enumerations travel as
// their values, which are the indices of their script tokens.
void transfer_choices(ImageSaveOptions& record, SaveChoices& choices, bool into_choices) {
    const auto move = [into_choices](auto& field, auto& choice) {
        using Choice = std::decay_t<decltype(choice)>;
        using Field = std::decay_t<decltype(field)>;
        if (into_choices) {
            choice = static_cast<Choice>(field);
        } else {
            field = static_cast<Field>(choice);
        }
    };
    move(record.export_metadata, choices.metadata_policy);
    move(record.export_cmyk, choices.cmyk);
    move(record.export_color_chosen, choices.color_mode_chosen);
    move(record.export_black_ink_only, choices.black_ink_only);
    move(record.bake_unsupported_blend_modes, choices.bake_unsupported_blend_modes);
    move(record.jpeg_quality, choices.jpeg_quality);
    move(record.jpeg_thumbnail, choices.jpeg_thumbnail);
    move(record.jpeg_thumbnail_without_exif, choices.jpeg_thumbnail_requested);
    move(record.jpeg_progressive, choices.jpeg_progressive);
    move(record.jpeg_optimize, choices.jpeg_optimize_coding);
    move(record.webp_quality, choices.webp_quality);
    move(record.webp_lossless, choices.webp_lossless);
    move(record.jxr_quality, choices.jxr_quality);
    move(record.jxr_lossless, choices.jxr_lossless);
    move(record.avif_quality, choices.avif_quality);
    move(record.avif_lossless, choices.avif_lossless);
    move(record.avif_speed, choices.avif_speed);
    move(record.jp2_quality, choices.jp2_quality);
    move(record.jp2_lossless, choices.jp2_lossless);
    move(record.jxl_quality, choices.jxl_quality);
    move(record.jxl_lossless, choices.jxl_lossless);
    move(record.jxl_effort, choices.jxl_effort);
    move(record.jxl_animate, choices.jxl_animate);
    move(record.jxl_loop_count, choices.jxl_loop_count);
    move(record.animation_frame_delay_ms, choices.animation_frame_delay_ms);
    move(record.animation_keep_earlier_frames, choices.animation_keep_earlier_frames);
    move(record.palette_colors, choices.palette_colors);
    move(record.palette_dither, choices.dither_diffusion);
    move(record.palette_dither_amount, choices.dither_amount);
    move(record.png_palette, choices.png_palette);
    move(record.png_animate, choices.png_animate);
    move(record.png_loop_count, choices.png_loop_count);
    move(record.gif_animate, choices.gif_animate);
    move(record.gif_frame_delay_cs, choices.gif_frame_delay_cs);
    move(record.dds_compression, choices.dds_compression);
    move(record.dds_mipmap_mode, choices.dds_mipmaps);
    move(record.ico_resample, choices.ico_resample);
    move(record.cur_hotspot_x, choices.cur_hotspot_x);
    move(record.cur_hotspot_y, choices.cur_hotspot_y);
    move(record.cur_hotspot_from_layers, choices.cur_hotspot_from_document);
    move(record.bmp_encoding, choices.bmp_encoding);
    move(record.bmp_palette_mode, choices.bmp_palette_mode);
    move(record.vntex_jpeg_quality, choices.vntex_jpeg_quality);
    move(record.vntex_encoding, choices.vntex_encoding);
    move(record.vntex_compress, choices.vntex_compress);
    move(record.vntex_power_of_two, choices.vntex_power_of_two);
    move(record.vntex_force_alpha, choices.vntex_force_alpha);
    move(record.vntex_force_square, choices.vntex_force_square);
    move(record.pdf_lossless, choices.pdf_lossless_images);
    move(record.pdf_image_quality, choices.pdf_jpeg_quality);
    move(record.pdf_editable_layers, choices.pdf_editable_layers);
    move(record.pdf_searchable_text, choices.pdf_searchable_text);
    move(record.pdf_missing_fonts_as_images, choices.pdf_missing_fonts_as_images);
    move(record.pdf_keep_original_images, choices.pdf_keep_original_images);
    if (into_choices) {
        choices.bmp_palette_path = record.bmp_palette_path;
        choices.pdf_page_source = record.pdf_pages;
        choices.ico_sizes = record.ico_sizes;
        choices.tiff_keep_layers = record.tiff_keep_layers;
    } else {
        record.bmp_palette_path = choices.bmp_palette_path;
        record.pdf_pages = choices.pdf_page_source;
        record.ico_sizes = choices.ico_sizes;
        record.tiff_keep_layers = choices.tiff_keep_layers;
    }
}

SaveChoices choices_from(ImageSaveOptions& record) {
    SaveChoices choices;
    transfer_choices(record, choices, true);
    return choices;
}

void store_choices(SaveChoices& choices, ImageSaveOptions& record) {
    transfer_choices(record, choices, false);
}

enum class Family {
    none,
    jpeg,
    webp,
    jxr,
    avif,
    jxl,
    jp2,
    dds,
    ico,
    cur,
    bmp,
    vntex,
    pdf,
    gif,
    png,
    tiff,
    psd,
    aseprite
};

Family family_of(const QString& extension) {
    struct Entry {
        const char* extension;
        Family family;
    };
    static constexpr Entry kEntries[] = {
        {"jpg", Family::jpeg},     {"jpeg", Family::jpeg},         {"webp", Family::webp}, {"jxr", Family::jxr},
        {"wdp", Family::jxr},      {"hdp", Family::jxr},           {"avif", Family::avif}, {"avifs", Family::avif},
        {"jxl", Family::jxl},      {"jp2", Family::jp2},           {"j2k", Family::jp2},   {"j2c", Family::jp2},
        {"jpc", Family::jp2},      {"jpx", Family::jp2},           {"jpf", Family::jp2},   {"dds", Family::dds},
        {"ico", Family::ico},      {"cur", Family::cur},           {"bmp", Family::bmp},   {"vntex", Family::vntex},
        {"pdf", Family::pdf},      {"gif", Family::gif},           {"png", Family::png},   {"tif", Family::tiff},
        {"tiff", Family::tiff},    {"psd", Family::psd},           {"psb", Family::psd},   {"psdt", Family::psd},
        {"ase", Family::aseprite}, {"aseprite", Family::aseprite},
    };
    for (const Entry& entry : kEntries) {
        if (extension == QLatin1String(entry.extension)) {
            return entry.family;
        }
    }
    return Family::none;
}

bool family_in(Family family, std::initializer_list<Family> list) {
    return std::find(list.begin(), list.end(), family) != list.end();
}

const QStringList& metadata_tokens() {
    static const QStringList tokens{"all", "copyright", "basic", "none"};
    return tokens;
}
const QStringList& dds_compression_tokens() {
    static const QStringList tokens{"auto", "uncompressed", "bc1", "bc3", "bc4", "bc5", "bc7"};
    return tokens;
}
const QStringList& dds_mipmap_tokens() {
    static const QStringList tokens{"auto", "on", "off"};
    return tokens;
}
const QStringList& vntex_encoding_tokens() {
    static const QStringList tokens{"rgba8", "rgba4444", "jpeg"};
    return tokens;
}
const QStringList& vntex_power_of_two_tokens() {
    static const QStringList tokens{"pad", "stretch", "none"};
    return tokens;
}

QStringList pdf_image_quality_tokens() {
    QStringList tokens;
    for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
        tokens << QString::fromLatin1(preset.id);
    }
    return tokens;
}

int index_of(const QStringList& tokens, const QString& token, int fallback) {
    const auto index = tokens.indexOf(token);
    return index < 0 ? fallback : static_cast<int>(index);
}

// Reads single values, keeping only the first problem.
class KeyReader {
public:
    explicit KeyReader(QString context) : context_(std::move(context)) {}

    [[nodiscard]] const QString& context() const noexcept { return context_; }
    [[nodiscard]] const QString& message() const noexcept { return message_; }
    [[nodiscard]] bool failed() const noexcept { return !message_.isEmpty(); }

    void record(const QString& message) {
        if (message_.isEmpty()) {
            message_ = message;
        }
    }

    void read_token(const QString& key, const QJSValue& value, const QStringList& tokens,
                    const std::function<void(const QString&)>& apply) {
        if (value.isString() && tokens.contains(value.toString())) {
            apply(value.toString());
            return;
        }
        QStringList quoted;
        for (const QString& token : tokens) {
            quoted << QLatin1Char('"') + token + QLatin1Char('"');
        }
        record(tr_save("%1: option \"%2\" must be one of %3.").arg(context_, key, quoted.join(QStringLiteral(", "))));
    }

    void read_bool(const QString& key, const QJSValue& value, bool& out) {
        if (value.isBool()) {
            out = value.toBool();
            return;
        }
        record(tr_save("%1: option \"%2\" must be true or false.").arg(context_, key));
    }

    void read_int(const QString& key, const QJSValue& value, int min, int max, int& out) {
        if (value.isNumber()) {
            const double number = value.toNumber();
            if (std::isfinite(number) && number == std::floor(number) && number >= min && number <= max) {
                out = static_cast<int>(number);
                return;
            }
        }
        record(tr_save("%1: option \"%2\" must be an integer from %3 to %4.")
                   .arg(context_, key, QString::number(min), QString::number(max)));
    }

    void read_string(const QString& key, const QJSValue& value, QString& out) {
        if (value.isString()) {
            out = value.toString();
            return;
        }
        record(tr_save("%1: option \"%2\" must be a string.").arg(context_, key));
    }

private:
    QString context_;
    QString message_;
};

bool whole_number(const QJSValue& value, double min, double max) {
    if (!value.isNumber()) {
        return false;
    }
    const double number = value.toNumber();
    return std::isfinite(number) && number == std::floor(number) && number >= min && number <= max;
}

void read_ico_sizes(KeyReader& reader, const QString& key, const QJSValue& value, std::vector<int>& out) {
    std::vector<int> sizes;
    bool accepted = value.isArray();
    const quint32 length = accepted ? value.property(QStringLiteral("length")).toUInt() : 0;
    accepted = accepted && length != 0;
    for (quint32 index = 0; accepted && index < length; ++index) {
        const QJSValue element = value.property(index);
        if (!whole_number(element, 1, 256)) {
            accepted = false;
            break;
        }
        const int size = static_cast<int>(element.toNumber());
        if (std::find(kIcoSizeChoices.begin(), kIcoSizeChoices.end(), size) == kIcoSizeChoices.end()) {
            accepted = false;
            break;
        }
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            sizes.push_back(size);
        }
    }
    if (!accepted) {
        QStringList choices;
        for (const int size : kIcoSizeChoices) {
            choices << QString::number(size);
        }
        reader.record(tr_save("%1: option \"%2\" must be a non-empty array of sizes from %3.")
                          .arg(reader.context(), key, choices.join(QStringLiteral(", "))));
        return;
    }
    out = std::move(sizes);
}

void read_hotspot(KeyReader& reader, const QString& key, const QJSValue& value, SaveChoices& record) {
    if (value.isObject() && !value.isArray() && !value.isNull()) {
        const QJSValue x = value.property(QStringLiteral("x"));
        const QJSValue y = value.property(QStringLiteral("y"));
        if (whole_number(x, 0, 255) && whole_number(y, 0, 255)) {
            record.cur_hotspot_x = static_cast<int>(x.toNumber());
            record.cur_hotspot_y = static_cast<int>(y.toNumber());
            record.cur_hotspot_from_document = false;
            return;
        }
    }
    reader.record(
        tr_save("%1: option \"%2\" must be an object {x, y} of integers from 0 to 255.").arg(reader.context(), key));
}

bool apply_shared_key(KeyReader& reader, Family family, const QString& key, const QJSValue& value,
                      SaveChoices& record) {
    using F = Family;
    if (key == QLatin1String("metadata") &&
        family_in(family, {F::jpeg, F::webp, F::tiff, F::png, F::gif, F::jxl, F::avif})) {
        reader.read_token(key, value, metadata_tokens(), [&](const QString& token) {
            record.metadata_policy = static_cast<std::uint8_t>(
                metadata_policy_from_key(token).value_or(static_cast<metadata::MetadataPolicy>(record.metadata_policy)));
        });
        return true;
    }
    if (key == QLatin1String("colorMode") && family_in(family, {F::jpeg, F::tiff, F::pdf})) {
        reader.read_token(key, value, {QStringLiteral("rgb"), QStringLiteral("cmyk")}, [&](const QString& token) {
            record.cmyk = token == QLatin1String("cmyk");
            record.color_mode_chosen = true;
        });
        return true;
    }
    if (key == QLatin1String("blackInkOnly") && family_in(family, {F::jpeg, F::tiff, F::pdf})) {
        reader.read_bool(key, value, record.black_ink_only);
        return true;
    }
    if (key == QLatin1String("unsupportedBlendModes") && family_in(family, {F::psd, F::tiff, F::aseprite})) {
        reader.read_token(key, value, {QStringLiteral("normal"), QStringLiteral("bake")},
                          [&](const QString& token) { record.bake_unsupported_blend_modes = token == "bake"; });
        return true;
    }
    if (key == QLatin1String("layers") && family == F::tiff) {
        bool keep = false;
        const bool was_failed = reader.failed();
        reader.read_bool(key, value, keep);
        if (!was_failed && !reader.failed()) {
            record.tiff_keep_layers = keep;
        }
        return true;
    }
    return false;
}

bool apply_palette_key(KeyReader& reader, Family family, const QString& key, const QJSValue& value,
                       SaveChoices& record) {
    if (key == QLatin1String("colors")) {
        reader.read_int(key, value, 2, 256, record.palette_colors);
    } else if (key == QLatin1String("dither")) {
        reader.read_token(key, value, {QStringLiteral("none"), QStringLiteral("diffusion")},
                          [&](const QString& token) { record.dither_diffusion = token == "diffusion"; });
    } else if (key == QLatin1String("ditherAmount")) {
        reader.read_int(key, value, 0, 100, record.dither_amount);
    } else if (key == QLatin1String("keepEarlierFrames")) {
        reader.read_bool(key, value, record.animation_keep_earlier_frames);
    } else if (family == Family::png && key == QLatin1String("pngColors")) {
        reader.read_token(key, value, {QStringLiteral("full"), QStringLiteral("palette")},
                          [&](const QString& token) { record.png_palette = token == "palette"; });
    } else if (family == Family::png && key == QLatin1String("animate")) {
        reader.read_bool(key, value, record.png_animate);
    } else if (family == Family::png && key == QLatin1String("loopCount")) {
        reader.read_int(key, value, 0, 65535, record.png_loop_count);
    } else if (family == Family::png && key == QLatin1String("frameDelayMs")) {
        reader.read_int(key, value, 0, 16777215, record.animation_frame_delay_ms);
    } else if (family == Family::gif && key == QLatin1String("animate")) {
        reader.read_bool(key, value, record.gif_animate);
    } else if (family == Family::gif && key == QLatin1String("frameDelayMs")) {
        int delay = record.animation_frame_delay_ms;
        const bool was_failed = reader.failed();
        reader.read_int(key, value, 0, 16777215, delay);
        if (!was_failed && !reader.failed()) {
            record.animation_frame_delay_ms = delay;
            record.gif_frame_delay_cs = std::min(delay / 10, 65535);
        }
    } else {
        return false;
    }
    return true;
}

bool apply_pdf_key(KeyReader& reader, const QString& key, const QJSValue& value, SaveChoices& record) {
    if (key == QLatin1String("pages")) {
        reader.read_token(key, value, {QStringLiteral("artboards"), QStringLiteral("groups"), QStringLiteral("canvas")},
                          [&](const QString& token) { record.pdf_page_source = token; });
    } else if (key == QLatin1String("artboardPages")) {
        bool artboards = false;
        const bool was_failed = reader.failed();
        reader.read_bool(key, value, artboards);
        if (!was_failed && !reader.failed()) {
            record.pdf_page_source = artboards ? QStringLiteral("artboards") : QStringLiteral("canvas");
        }
    } else if (key == QLatin1String("lossless")) {
        reader.read_bool(key, value, record.pdf_lossless_images);
    } else if (key == QLatin1String("imageQuality")) {
        reader.read_token(key, value, pdf_image_quality_tokens(), [&](const QString& token) {
            for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
                if (token == QLatin1String(preset.id)) {
                    record.pdf_lossless_images = preset.lossless;
                    record.pdf_jpeg_quality = preset.jpeg_quality;
                }
            }
        });
    } else if (key == QLatin1String("editableLayers")) {
        reader.read_bool(key, value, record.pdf_editable_layers);
    } else if (key == QLatin1String("searchableText")) {
        reader.read_bool(key, value, record.pdf_searchable_text);
    } else if (key == QLatin1String("missingFontsAsImages")) {
        reader.read_bool(key, value, record.pdf_missing_fonts_as_images);
    } else if (key == QLatin1String("keepOriginalImageData")) {
        reader.read_bool(key, value, record.pdf_keep_original_images);
    } else {
        return false;
    }
    return true;
}

// False when the key does not apply to the extension; a rejected value still
// answers true and leaves its message in the reader.
bool apply_key(KeyReader& reader, const QString& extension, const QString& key, const QJSValue& value,
               SaveChoices& record) {
    const Family family = family_of(extension);
    if (apply_shared_key(reader, family, key, value, record)) {
        return true;
    }
    const auto is = [&](const char* name) { return key == QLatin1String(name); };
    switch (family) {
        case Family::jpeg:
            if (is("quality")) {
                reader.read_int(key, value, 0, 100, record.jpeg_quality);
            } else if (is("thumbnail")) {
                bool thumbnail = record.jpeg_thumbnail;
                const bool was_failed = reader.failed();
                reader.read_bool(key, value, thumbnail);
                if (!was_failed && !reader.failed()) {
                    record.jpeg_thumbnail = thumbnail;
                    record.jpeg_thumbnail_requested = thumbnail;
                }
            } else if (is("progressive")) {
                reader.read_bool(key, value, record.jpeg_progressive);
            } else if (is("optimizeCoding")) {
                reader.read_bool(key, value, record.jpeg_optimize_coding);
            } else {
                return false;
            }
            return true;
        case Family::webp:
            if (is("quality")) {
                reader.read_int(key, value, 0, 100, record.webp_quality);
            } else if (is("lossless")) {
                reader.read_bool(key, value, record.webp_lossless);
            } else {
                return false;
            }
            return true;
        case Family::jxr:
            if (is("quality")) {
                reader.read_int(key, value, 1, 100, record.jxr_quality);
            } else if (is("lossless")) {
                reader.read_bool(key, value, record.jxr_lossless);
            } else {
                return false;
            }
            return true;
        case Family::avif:
            if (is("quality")) {
                reader.read_int(key, value, 0, 100, record.avif_quality);
            } else if (is("lossless")) {
                reader.read_bool(key, value, record.avif_lossless);
            } else if (is("speed")) {
                reader.read_int(key, value, 0, 10, record.avif_speed);
            } else {
                return false;
            }
            return true;
        case Family::jp2:
            if (is("quality")) {
                reader.read_int(key, value, 1, 100, record.jp2_quality);
            } else if (is("lossless")) {
                reader.read_bool(key, value, record.jp2_lossless);
            } else {
                return false;
            }
            return true;
        case Family::jxl:
            if (is("quality")) {
                reader.read_int(key, value, 1, 100, record.jxl_quality);
            } else if (is("lossless")) {
                reader.read_bool(key, value, record.jxl_lossless);
            } else if (is("effort")) {
                reader.read_int(key, value, 1, 9, record.jxl_effort);
            } else if (is("animate")) {
                reader.read_bool(key, value, record.jxl_animate);
            } else if (is("loopCount")) {
                reader.read_int(key, value, 0, 65535, record.jxl_loop_count);
            } else if (is("frameDelayMs")) {
                reader.read_int(key, value, 0, 16777215, record.animation_frame_delay_ms);
            } else if (is("keepEarlierFrames")) {
                reader.read_bool(key, value, record.animation_keep_earlier_frames);
            } else {
                return false;
            }
            return true;
        case Family::png:
        case Family::gif:
            return apply_palette_key(reader, family, key, value, record);
        case Family::dds:
            if (is("compression")) {
                reader.read_token(key, value, dds_compression_tokens(), [&](const QString& token) {
                    record.dds_compression = index_of(dds_compression_tokens(), token, record.dds_compression);
                });
            } else if (is("mipmaps")) {
                reader.read_token(key, value, dds_mipmap_tokens(), [&](const QString& token) {
                    record.dds_mipmaps = index_of(dds_mipmap_tokens(), token, record.dds_mipmaps);
                });
            } else {
                return false;
            }
            return true;
        case Family::ico:
        case Family::cur: {
            static const QStringList kResample{"auto", "nearest", "smooth"};
            if (is("resample")) {
                reader.read_token(key, value, kResample, [&](const QString& token) {
                    record.ico_resample = index_of(kResample, token, record.ico_resample);
                });
            } else if (is("sizes")) {
                read_ico_sizes(reader, key, value, record.ico_sizes);
            } else if (family == Family::cur && is("hotspot")) {
                read_hotspot(reader, key, value, record);
            } else {
                return false;
            }
            return true;
        }
        case Family::bmp: {
            static const QStringList kEncodings{"rgba32", "rgb24", "indexed8", "indexed4", "indexed2"};
            static const QStringList kPaletteModes{"exact", "quantize", "paletteFile"};
            if (is("encoding")) {
                reader.read_token(key, value, kEncodings, [&](const QString& token) {
                    record.bmp_encoding = index_of(kEncodings, token, record.bmp_encoding);
                });
            } else if (is("paletteMode")) {
                reader.read_token(key, value, kPaletteModes, [&](const QString& token) {
                    record.bmp_palette_mode = index_of(kPaletteModes, token, record.bmp_palette_mode);
                });
            } else if (is("palettePath")) {
                reader.read_string(key, value, record.bmp_palette_path);
            } else {
                return false;
            }
            return true;
        }
        case Family::vntex:
            if (is("quality")) {
                reader.read_int(key, value, 1, 100, record.vntex_jpeg_quality);
            } else if (is("encoding")) {
                reader.read_token(key, value, vntex_encoding_tokens(), [&](const QString& token) {
                    record.vntex_encoding = index_of(vntex_encoding_tokens(), token, record.vntex_encoding);
                });
            } else if (is("compress")) {
                reader.read_bool(key, value, record.vntex_compress);
            } else if (is("powerOfTwo")) {
                reader.read_token(key, value, vntex_power_of_two_tokens(), [&](const QString& token) {
                    record.vntex_power_of_two = index_of(vntex_power_of_two_tokens(), token, record.vntex_power_of_two);
                });
            } else if (is("forceAlpha")) {
                reader.read_bool(key, value, record.vntex_force_alpha);
            } else if (is("forceSquare")) {
                reader.read_bool(key, value, record.vntex_force_square);
            } else {
                return false;
            }
            return true;
        case Family::pdf:
            return apply_pdf_key(reader, key, value, record);
        case Family::tiff:
        case Family::psd:
        case Family::aseprite:
        case Family::none:
            return false;
    }
    return false;
}

QString final_check(const QString& context, const QString& extension, bool palette_keys_given,
                    bool black_ink_given, const SaveChoices& record) {
    if (record.tiff_keep_layers.value_or(false) && record.cmyk) {
        return tr_save("%1: layers needs colorMode: \"rgb\"; a TIFF with layers is saved in RGB.").arg(context);
    }
    if (extension == QLatin1String("png")) {
        if (record.png_palette && record.png_animate) {
            return tr_save(
                       "%1: an animated PNG is full color, so animate cannot be combined with pngColors: "
                       "\"palette\".")
                .arg(context);
        }
        if (palette_keys_given && !record.png_palette) {
            return tr_save("%1: colors, dither and ditherAmount need pngColors: \"palette\" for PNG.").arg(context);
        }
    }
    if (black_ink_given && record.black_ink_only && !record.cmyk) {
        return tr_save("%1: blackInkOnly needs colorMode: \"cmyk\".").arg(context);
    }
    return {};
}

}  // namespace

QString apply_script_image_save_options(const QString& context, const QString& format, const QJSValue& options,
                                        ImageSaveOptions& record) {
    QString extension = format.toLower();
    if (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    if (options.isUndefined()) {
        return {};
    }
    if (!options.isObject() || options.isArray() || options.isNull()) {
        return tr_save("%1: options must be an object such as {quality: 85}.").arg(context);
    }
    QStringList keys;
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        keys << it.name();
    }
    std::stable_partition(keys.begin(), keys.end(), [](const QString& key) { return key == "lossless"; });

    SaveChoices choices = choices_from(record);
    KeyReader reader(context);
    bool palette_keys_given = false;
    const bool black_ink_given = keys.contains(QStringLiteral("blackInkOnly"));
    for (const QString& key : keys) {
        if (key == QLatin1String("colors") || key == QLatin1String("dither") || key == QLatin1String("ditherAmount")) {
            palette_keys_given = true;
        }
        const QJSValue value = options.property(key);
        if (!apply_key(reader, extension, key, value, choices)) {
            reader.record(tr_save("%1: option \"%2\" does not apply to a .%3 file.").arg(context, key, extension));
        }
        if (reader.failed()) {
            store_choices(choices, record);
            return reader.message();
        }
    }
    // A JPEG 2000 quality asks for lossy coding unless lossless is given with it.
    if (family_of(extension) == Family::jp2 && keys.contains(QStringLiteral("quality")) &&
        !keys.contains(QStringLiteral("lossless"))) {
        choices.jp2_lossless = false;
    }
    // Black ink only carried over from the stored choices lapses with the RGB form.
    if (!black_ink_given && !choices.cmyk) {
        choices.black_ink_only = false;
    }
    store_choices(choices, record);
    return final_check(context, extension, palette_keys_given, black_ink_given, choices);
}

}  // namespace velmor::ui
