/*
 * Turns a script's options object into changes to an ImageSaveOptions record, and describes the
 * same options as a table. One rule list drives both: a rule names the formats it serves, how its
 * value is checked, how it is applied and how it is shown. The record is copied into a
 * SaveChoices, the given keys are applied to it one by one, and the result is copied back before
 * combinations are checked. Options that are not given therefore keep the record's values, apart
 * from two dependent ones that are adjusted after the loop.
 */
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

// The context string must match the one in the translation catalogue; without a match, translate
// returns the English text.
QString tr_save(const char* text) {
    return QCoreApplication::translate("velmor::ui::ScriptSaveOptions", text);
}

// Every choice a script may make, in the form the key readers fill.
struct SaveChoices {
    // The initial values in this struct are overwritten as soon as choices_from copies a record
    // in. The defaults shown in the option table come from ImageSaveOptions, so a default has to
    // be changed there.
    std::uint8_t metadata_policy = 0;  // all 0, copyright 1, none 2, basic 3
    bool cmyk = false;
    // Set whenever a script gives colorMode, even "rgb", so that an explicit RGB can be told from
    // no choice.
    bool color_mode_chosen = false;
    bool black_ink_only = false;
    bool bake_unsupported_blend_modes = false;
    // Empty means that nobody has chosen, which is different from false; the option table then
    // shows "(the document's)".
    std::optional<bool> tiff_keep_layers;
    int jpeg_quality = 95;
    bool jpeg_thumbnail = true;
    // Written together with jpeg_thumbnail by the thumbnail key. It separates a thumbnail that was
    // asked for from one that is merely on by default.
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
    // In hundredths of a second, where animation_frame_delay_ms is in milliseconds. The GIF rule
    // sets both.
    int gif_frame_delay_cs = 10;
    int dds_compression = 0;
    int dds_mipmaps = 0;
    int ico_resample = 0;
    // The sizes key replaces the whole list and does not add to it.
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
    // Holds the script token itself and not an index, unlike the DDS, BMP and VNTEX enumerations.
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
    // One lambda serves both directions, so a pair is listed once and cannot be loaded without
    // also being stored. The casts let an enumeration in the record match an int here. A new
    // choice needs its line below, or it is lost between script and record.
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
    // The strings, the size list and the optional flag are assigned directly, once for each
    // direction; a change to one branch needs the same change in the other.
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

SaveChoices choices_from(const ImageSaveOptions& record) {
    SaveChoices choices;
    // transfer_choices takes both sides by non-const reference because it can write either, so a
    // const record has to be copied first.
    ImageSaveOptions source = record;
    transfer_choices(source, choices, true);
    return choices;
}

// Overwrites every record field that transfer_choices lists, given by the script or not. Record
// fields it does not list stay as they are.
void store_choices(SaveChoices& choices, ImageSaveOptions& record) {
    transfer_choices(record, choices, false);
}

// The values serve as bit positions in OptionRule::families, so they must stay below the width of
// an unsigned int. The highest is now 17.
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

// The extension is lower case and has no dot, the form family_of compares with.
struct FamilyExtension {
    const char* extension;
    Family family;
};

// Several extensions can share one family and thereby its rules. The order here is also the order
// of the extensions in the option table.
constexpr FamilyExtension kFamilyExtensions[] = {
    {"jpg", Family::jpeg},     {"jpeg", Family::jpeg},         {"webp", Family::webp}, {"jxr", Family::jxr},
    {"wdp", Family::jxr},      {"hdp", Family::jxr},           {"avif", Family::avif}, {"avifs", Family::avif},
    {"jxl", Family::jxl},      {"jp2", Family::jp2},           {"j2k", Family::jp2},   {"j2c", Family::jp2},
    {"jpc", Family::jp2},      {"jpx", Family::jp2},           {"jpf", Family::jp2},   {"dds", Family::dds},
    {"ico", Family::ico},      {"cur", Family::cur},           {"bmp", Family::bmp},   {"vntex", Family::vntex},
    {"pdf", Family::pdf},      {"gif", Family::gif},           {"png", Family::png},   {"tif", Family::tiff},
    {"tiff", Family::tiff},    {"psd", Family::psd},           {"psb", Family::psd},   {"psdt", Family::psd},
    {"ase", Family::aseprite}, {"aseprite", Family::aseprite},
};

// Compares exactly, so the caller lowers the case and removes the dot first. An unknown extension
// gives none, for which rule_for finds no rule.
Family family_of(const QString& extension) {
    for (const FamilyExtension& entry : kFamilyExtensions) {
        if (extension == QLatin1String(entry.extension)) {
            return entry.family;
        }
    }
    return Family::none;
}

// jpeg has the value 1 and webp 2, so their bits are 2 and 4, and a rule for both carries 6. none
// takes bit 0, which no rule sets.
constexpr unsigned bit(Family family) {
    return 1U << static_cast<unsigned>(family);
}

// The position of a token here is not its stored value: "basic" is third but stored as 3, and
// "none" is last but stored as 2. The metadata rule therefore converts by key and never by index.
const QStringList& metadata_tokens() {
    static const QStringList tokens{"all", "copyright", "basic", "none"};
    return tokens;
}
const QStringList& color_mode_tokens() {
    static const QStringList tokens{"rgb", "cmyk"};
    return tokens;
}
// Indexed by a bool when shown, so the token for false must come first. The same holds for the
// dither and PNG colour lists below.
const QStringList& blend_fallback_tokens() {
    static const QStringList tokens{"normal", "bake"};
    return tokens;
}
const QStringList& dither_tokens() {
    static const QStringList tokens{"none", "diffusion"};
    return tokens;
}
const QStringList& png_color_tokens() {
    static const QStringList tokens{"full", "palette"};
    return tokens;
}
// From this list to the power-of-two one, the position of a token is the number stored in the
// record. Reordering or inserting tokens would change the meaning of the values, so each list must
// follow its enumeration.
const QStringList& dds_compression_tokens() {
    static const QStringList tokens{"auto", "uncompressed", "bc1", "bc3", "bc4", "bc5", "bc7"};
    return tokens;
}
const QStringList& dds_mipmap_tokens() {
    static const QStringList tokens{"auto", "on", "off"};
    return tokens;
}
const QStringList& ico_resample_tokens() {
    static const QStringList tokens{"auto", "nearest", "smooth"};
    return tokens;
}
const QStringList& bmp_encoding_tokens() {
    static const QStringList tokens{"rgba32", "rgb24", "indexed8", "indexed4", "indexed2"};
    return tokens;
}
const QStringList& bmp_palette_mode_tokens() {
    static const QStringList tokens{"exact", "quantize", "paletteFile"};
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
// These tokens are stored as text, so their order matters only for messages and the option table.
const QStringList& pdf_page_tokens() {
    static const QStringList tokens{"artboards", "groups", "canvas"};
    return tokens;
}
// Built once from the preset table, so a preset added there becomes an accepted token here without
// further change.
const QStringList& pdf_image_quality_tokens() {
    static const QStringList tokens = [] {
        QStringList list;
        for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
            list << QString::fromLatin1(preset.id);
        }
        return list;
    }();
    return tokens;
}

// The value of one key once it passed its kind's check.
struct AcceptedValue {
    bool flag = false;
    // Only the members that belong to the rule's kind are filled; the others keep their defaults,
    // and an apply function must not read them.
    int number = 0;
    QString text;  // the token or the string
    std::vector<int> sizes;
    int x = 0;
    int y = 0;
};

// Selects the check in read_value and the type text in the option table. A new kind needs a case
// in both switches.
enum class ValueKind { boolean, integer, token, text, sizes, hotspot };

// One option key of the formats in `families`: how its value is checked, what
// it changes and what it holds in a fresh record. The reader of scripts' options
// and the option table of the control kit both come from these rules.
struct OptionRule {
    const char* key;
    unsigned families;
    ValueKind kind;
    // Both limits are inclusive. They are read for integer and hotspot rules; the other kinds pass
    // 0, 0 to reach the members after them.
    int minimum = 0;
    int maximum = 0;
    // Must be set for token rules, because the function is called without a null test.
    const QStringList& (*tokens)() = nullptr;
    // Called only with a value that read_value accepted, so it does no checking of its own. Every
    // rule needs both this and `current`, which are called without a null test.
    void (*apply)(SaveChoices&, const AcceptedValue&) = nullptr;
    QString (*current)(const SaveChoices&) = nullptr;
    const char* note = nullptr;  // shown beside the key in the option table
};

QString yes_no(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// Also called with a bool, which converts to index 0 or 1. An index outside the list gives an
// empty string.
QString token_at(const QStringList& tokens, int index) {
    return index >= 0 && index < tokens.size() ? tokens[index] : QString();
}

// Expands to two lambdas separated by a comma, which fill `apply` and `current` in that order.
// They capture nothing, as the conversion to function pointers requires.
#define VELMOR_BOOL_FIELD(field)                                                          \
    [](SaveChoices& c, const AcceptedValue& v) { c.field = v.flag; },                     \
        [](const SaveChoices& c) { return yes_no(c.field); }
#define VELMOR_INT_FIELD(field)                                                           \
    [](SaveChoices& c, const AcceptedValue& v) { c.field = v.number; },                   \
        [](const SaveChoices& c) { return QString::number(c.field); }
// indexOf cannot give -1 here, because read_value has already found the text in the same token
// list.
#define VELMOR_INDEX_FIELD(field, tokens)                                                 \
    [](SaveChoices& c, const AcceptedValue& v) { c.field = static_cast<int>(tokens().indexOf(v.text)); }, \
        [](const SaveChoices& c) { return token_at(tokens(), c.field); }

using F = Family;

// Entries are positional, in the member order of OptionRule. A key may occur several times, as
// "quality" does, provided that no two of its entries share a family: rule_for takes the first
// match, and a later one would never be reached.
const std::vector<OptionRule>& option_rules() {
    static const std::vector<OptionRule> rules{
        // Shared by several formats.
        {"metadata", bit(F::jpeg) | bit(F::webp) | bit(F::tiff) | bit(F::png) | bit(F::gif) | bit(F::jxl) |
                         bit(F::avif),
         ValueKind::token, 0, 0, metadata_tokens,
         [](SaveChoices& c, const AcceptedValue& v) {
             // If the key does not convert, the policy in force is kept.
             c.metadata_policy = static_cast<std::uint8_t>(metadata_policy_from_key(v.text).value_or(
                 static_cast<metadata::MetadataPolicy>(c.metadata_policy)));
         },
         [](const SaveChoices& c) {
             return metadata_policy_key(static_cast<metadata::MetadataPolicy>(c.metadata_policy));
         }},
        {"colorMode", bit(F::jpeg) | bit(F::tiff) | bit(F::pdf), ValueKind::token, 0, 0, color_mode_tokens,
         [](SaveChoices& c, const AcceptedValue& v) {
             c.cmyk = v.text == QLatin1String("cmyk");
             // Marked for "rgb" as well as "cmyk", since either one is a choice.
             c.color_mode_chosen = true;
         },
         [](const SaveChoices& c) { return c.cmyk ? QStringLiteral("cmyk") : QStringLiteral("rgb"); },
         "\"cmyk\" converts through the working CMYK profile"},
        {"blackInkOnly", bit(F::jpeg) | bit(F::tiff) | bit(F::pdf), ValueKind::boolean, 0, 0, nullptr,
         VELMOR_BOOL_FIELD(black_ink_only), "needs colorMode \"cmyk\""},
        {"unsupportedBlendModes", bit(F::psd) | bit(F::tiff) | bit(F::aseprite), ValueKind::token, 0, 0,
         blend_fallback_tokens,
         [](SaveChoices& c, const AcceptedValue& v) { c.bake_unsupported_blend_modes = v.text == "bake"; },
         [](const SaveChoices& c) { return token_at(blend_fallback_tokens(), c.bake_unsupported_blend_modes); },
         "layers in blend modes the file cannot store: saved as Normal, or baked into Normal layers that keep the look"},
        {"layers", bit(F::tiff), ValueKind::boolean, 0, 0, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) { c.tiff_keep_layers = v.flag; },
         [](const SaveChoices& c) {
             // An optional without a value has no yes or no to show, so the table gets a
             // description in its place.
             return c.tiff_keep_layers.has_value() ? yes_no(*c.tiff_keep_layers) : QStringLiteral("(the document's)");
         },
         "needs colorMode \"rgb\""},
        // JPEG.
        {"quality", bit(F::jpeg), ValueKind::integer, 0, 100, nullptr, VELMOR_INT_FIELD(jpeg_quality)},
        {"thumbnail", bit(F::jpeg), ValueKind::boolean, 0, 0, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) {
             // One key drives both flags, so false clears an earlier request as well.
             c.jpeg_thumbnail = v.flag;
             c.jpeg_thumbnail_requested = v.flag;
         },
         [](const SaveChoices& c) { return yes_no(c.jpeg_thumbnail); }, "an EXIF thumbnail; never for CMYK"},
        {"progressive", bit(F::jpeg), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jpeg_progressive)},
        {"optimizeCoding", bit(F::jpeg), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jpeg_optimize_coding)},
        // WebP, JPEG XR, AVIF, JPEG 2000, JPEG XL.
        {"quality", bit(F::webp), ValueKind::integer, 0, 100, nullptr, VELMOR_INT_FIELD(webp_quality)},
        {"lossless", bit(F::webp), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(webp_lossless)},
        {"quality", bit(F::jxr), ValueKind::integer, 1, 100, nullptr, VELMOR_INT_FIELD(jxr_quality)},
        {"lossless", bit(F::jxr), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jxr_lossless)},
        {"quality", bit(F::avif), ValueKind::integer, 0, 100, nullptr, VELMOR_INT_FIELD(avif_quality)},
        {"lossless", bit(F::avif), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(avif_lossless)},
        {"speed", bit(F::avif), ValueKind::integer, 0, 10, nullptr, VELMOR_INT_FIELD(avif_speed)},
        {"quality", bit(F::jp2), ValueKind::integer, 1, 100, nullptr, VELMOR_INT_FIELD(jp2_quality)},
        {"lossless", bit(F::jp2), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jp2_lossless)},
        {"quality", bit(F::jxl), ValueKind::integer, 1, 100, nullptr, VELMOR_INT_FIELD(jxl_quality)},
        {"lossless", bit(F::jxl), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jxl_lossless)},
        {"effort", bit(F::jxl), ValueKind::integer, 1, 9, nullptr, VELMOR_INT_FIELD(jxl_effort)},
        // Animation.
        {"animate", bit(F::jxl), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(jxl_animate),
         "the visible top-level layers as frames"},
        {"loopCount", bit(F::jxl), ValueKind::integer, 0, 65535, nullptr, VELMOR_INT_FIELD(jxl_loop_count),
         "0 loops forever"},
        {"animate", bit(F::png), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(png_animate),
         "the visible top-level layers as frames; not with pngColors \"palette\""},
        {"loopCount", bit(F::png), ValueKind::integer, 0, 65535, nullptr, VELMOR_INT_FIELD(png_loop_count),
         "0 loops forever"},
        {"animate", bit(F::gif), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(gif_animate),
         "the visible top-level layers as frames"},
        {"frameDelayMs", bit(F::jxl) | bit(F::png), ValueKind::integer, 0, 16777215, nullptr,
         VELMOR_INT_FIELD(animation_frame_delay_ms)},
        {"frameDelayMs", bit(F::gif), ValueKind::integer, 0, 16777215, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) {
             c.animation_frame_delay_ms = v.number;
             // Integer division drops the remainder: 105 ms becomes 10 hundredths and 9 ms becomes
             // 0. From 655350 ms on, the result is held at 65535. The milliseconds are kept too,
             // because `current` shows them.
             c.gif_frame_delay_cs = std::min(v.number / 10, 65535);
         },
         [](const SaveChoices& c) { return QString::number(c.animation_frame_delay_ms); },
         "stored in hundredths of a second"},
        {"keepEarlierFrames", bit(F::jxl) | bit(F::png) | bit(F::gif), ValueKind::boolean, 0, 0, nullptr,
         VELMOR_BOOL_FIELD(animation_keep_earlier_frames), "each frame is drawn over the ones before"},
        // Palette colours of PNG and GIF.
        {"pngColors", bit(F::png), ValueKind::token, 0, 0, png_color_tokens,
         [](SaveChoices& c, const AcceptedValue& v) { c.png_palette = v.text == "palette"; },
         [](const SaveChoices& c) { return token_at(png_color_tokens(), c.png_palette); }},
        {"colors", bit(F::png) | bit(F::gif), ValueKind::integer, 2, 256, nullptr, VELMOR_INT_FIELD(palette_colors),
         "PNG: needs pngColors \"palette\""},
        {"dither", bit(F::png) | bit(F::gif), ValueKind::token, 0, 0, dither_tokens,
         [](SaveChoices& c, const AcceptedValue& v) { c.dither_diffusion = v.text == "diffusion"; },
         [](const SaveChoices& c) { return token_at(dither_tokens(), c.dither_diffusion); },
         "PNG: needs pngColors \"palette\""},
        {"ditherAmount", bit(F::png) | bit(F::gif), ValueKind::integer, 0, 100, nullptr,
         VELMOR_INT_FIELD(dither_amount), "PNG: needs pngColors \"palette\""},
        // Textures and icons.
        {"compression", bit(F::dds), ValueKind::token, 0, 0, dds_compression_tokens,
         VELMOR_INDEX_FIELD(dds_compression, dds_compression_tokens)},
        {"mipmaps", bit(F::dds), ValueKind::token, 0, 0, dds_mipmap_tokens,
         VELMOR_INDEX_FIELD(dds_mipmaps, dds_mipmap_tokens)},
        {"resample", bit(F::ico) | bit(F::cur), ValueKind::token, 0, 0, ico_resample_tokens,
         VELMOR_INDEX_FIELD(ico_resample, ico_resample_tokens)},
        {"sizes", bit(F::ico) | bit(F::cur), ValueKind::sizes, 0, 0, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) { c.ico_sizes = v.sizes; },
         [](const SaveChoices& c) {
             // Shows the list as a script would write it, for example [16, 24, 32].
             QStringList sizes;
             for (const int size : c.ico_sizes) {
                 sizes << QString::number(size);
             }
             return QStringLiteral("[%1]").arg(sizes.join(QStringLiteral(", ")));
         }},
        {"hotspot", bit(F::cur), ValueKind::hotspot, 0, 255, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) {
             c.cur_hotspot_x = v.x;
             c.cur_hotspot_y = v.y;
             // A hotspot given by the script takes the place of one derived from the document, so
             // that source is switched off.
             c.cur_hotspot_from_document = false;
         },
         [](const SaveChoices& c) { return QStringLiteral("{x: %1, y: %2}").arg(c.cur_hotspot_x).arg(c.cur_hotspot_y); }},
        {"encoding", bit(F::bmp), ValueKind::token, 0, 0, bmp_encoding_tokens,
         VELMOR_INDEX_FIELD(bmp_encoding, bmp_encoding_tokens)},
        {"paletteMode", bit(F::bmp), ValueKind::token, 0, 0, bmp_palette_mode_tokens,
         VELMOR_INDEX_FIELD(bmp_palette_mode, bmp_palette_mode_tokens), "for the indexed encodings"},
        {"palettePath", bit(F::bmp), ValueKind::text, 0, 0, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) { c.bmp_palette_path = v.text; },
         [](const SaveChoices& c) { return QStringLiteral("\"%1\"").arg(c.bmp_palette_path); },
         "a palette file, for paletteMode \"paletteFile\""},
        {"quality", bit(F::vntex), ValueKind::integer, 1, 100, nullptr, VELMOR_INT_FIELD(vntex_jpeg_quality),
         "for encoding \"jpeg\""},
        {"encoding", bit(F::vntex), ValueKind::token, 0, 0, vntex_encoding_tokens,
         VELMOR_INDEX_FIELD(vntex_encoding, vntex_encoding_tokens)},
        {"compress", bit(F::vntex), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(vntex_compress)},
        {"powerOfTwo", bit(F::vntex), ValueKind::token, 0, 0, vntex_power_of_two_tokens,
         VELMOR_INDEX_FIELD(vntex_power_of_two, vntex_power_of_two_tokens)},
        {"forceAlpha", bit(F::vntex), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(vntex_force_alpha)},
        {"forceSquare", bit(F::vntex), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(vntex_force_square)},
        // PDF.
        {"pages", bit(F::pdf), ValueKind::token, 0, 0, pdf_page_tokens,
         [](SaveChoices& c, const AcceptedValue& v) { c.pdf_page_source = v.text; },
         [](const SaveChoices& c) { return c.pdf_page_source; }, "what becomes a page"},
        {"artboardPages", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr,
         [](SaveChoices& c, const AcceptedValue& v) {
             // Writes the same choice as "pages", so when both keys are given the later one wins.
             // When shown, "groups" reads as false, because only "artboards" counts as true.
             c.pdf_page_source = v.flag ? QStringLiteral("artboards") : QStringLiteral("canvas");
         },
         [](const SaveChoices& c) { return yes_no(c.pdf_page_source == QLatin1String("artboards")); },
         "true is pages \"artboards\", false pages \"canvas\""},
        {"lossless", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(pdf_lossless_images),
         "images kept lossless, else JPEG"},
        {"imageQuality", bit(F::pdf), ValueKind::token, 0, 0, pdf_image_quality_tokens,
         [](SaveChoices& c, const AcceptedValue& v) {
             // A preset sets two choices at once, and so overrides a separate "lossless" applied
             // before it.
             for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
                 if (v.text == QLatin1String(preset.id)) {
                     c.pdf_lossless_images = preset.lossless;
                     c.pdf_jpeg_quality = preset.jpeg_quality;
                 }
             }
         },
         [](const SaveChoices& c) {
             // Finds the preset by its two values, as its name is not stored. Both must match, and
             // a combination that fits no preset gives an empty string.
             for (const PdfImageQualityPreset& preset : kPdfImageQualityPresets) {
                 if (preset.lossless == c.pdf_lossless_images && preset.jpeg_quality == c.pdf_jpeg_quality) {
                     return QString::fromLatin1(preset.id);
                 }
             }
             return QString();
         },
         "sets lossless and the JPEG quality together"},
        {"editableLayers", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(pdf_editable_layers)},
        {"searchableText", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr, VELMOR_BOOL_FIELD(pdf_searchable_text)},
        {"missingFontsAsImages", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr,
         VELMOR_BOOL_FIELD(pdf_missing_fonts_as_images)},
        {"keepOriginalImageData", bit(F::pdf), ValueKind::boolean, 0, 0, nullptr,
         VELMOR_BOOL_FIELD(pdf_keep_original_images)},
    };
    return rules;
}

#undef VELMOR_BOOL_FIELD
#undef VELMOR_INT_FIELD
#undef VELMOR_INDEX_FIELD

// A null answer means that the key does not apply to this format. The pointer refers into the
// static rule list, so it stays valid after the call.
const OptionRule* rule_for(Family family, const QString& key) {
    if (family == Family::none) {
        return nullptr;
    }
    for (const OptionRule& rule : option_rules()) {
        if ((rule.families & bit(family)) != 0 && key == QLatin1String(rule.key)) {
            return &rule;
        }
    }
    return nullptr;
}

// Accepts 85 and 85.0 but not 85.5, NaN or the string "85". Both bounds are inclusive, and callers
// pass bounds that fit an int, so they can cast the number afterwards.
bool whole_number(const QJSValue& value, double min, double max) {
    if (!value.isNumber()) {
        return false;
    }
    const double number = value.toNumber();
    return std::isfinite(number) && number == std::floor(number) && number >= min && number <= max;
}

QString quoted_tokens(const QStringList& tokens) {
    QStringList quoted;
    for (const QString& token : tokens) {
        quoted << QLatin1Char('"') + token + QLatin1Char('"');
    }
    return quoted.join(QStringLiteral(", "));
}

// Built from the table that the sizes check searches, so the message and the option table name the
// sizes that are accepted.
QString ico_size_list() {
    QStringList choices;
    for (const int size : kIcoSizeChoices) {
        choices << QString::number(size);
    }
    return choices.join(QStringLiteral(", "));
}

// The value checked by the rule's kind; empty and a message on a refusal.
std::optional<AcceptedValue> read_value(const QString& context, const OptionRule& rule, const QJSValue& value,
                                        QString& message) {
    const QString key = QString::fromLatin1(rule.key);
    AcceptedValue accepted;
    switch (rule.kind) {
        case ValueKind::boolean:
            // Only real booleans pass; 1, 0 and "true" are refused and not converted.
            if (value.isBool()) {
                accepted.flag = value.toBool();
                return accepted;
            }
            message = tr_save("%1: option \"%2\" must be true or false.").arg(context, key);
            return std::nullopt;
        case ValueKind::integer:
            if (whole_number(value, rule.minimum, rule.maximum)) {
                accepted.number = static_cast<int>(value.toNumber());
                return accepted;
            }
            message = tr_save("%1: option \"%2\" must be an integer from %3 to %4.")
                          .arg(context, key, QString::number(rule.minimum), QString::number(rule.maximum));
            return std::nullopt;
        case ValueKind::token:
            // The comparison is exact, so "CMYK" is refused where "cmyk" is accepted.
            if (value.isString() && rule.tokens().contains(value.toString())) {
                accepted.text = value.toString();
                return accepted;
            }
            message = tr_save("%1: option \"%2\" must be one of %3.").arg(context, key, quoted_tokens(rule.tokens()));
            return std::nullopt;
        case ValueKind::text:
            if (value.isString()) {
                accepted.text = value.toString();
                return accepted;
            }
            message = tr_save("%1: option \"%2\" must be a string.").arg(context, key);
            return std::nullopt;
        case ValueKind::sizes: {
            bool fine = value.isArray();
            // The length is read only from a real array. An empty array is refused by the next
            // line, as it would leave no size to write.
            const quint32 length = fine ? value.property(QStringLiteral("length")).toUInt() : 0;
            fine = fine && length != 0;
            for (quint32 index = 0; fine && index < length; ++index) {
                const QJSValue element = value.property(index);
                // 0 marks an element that is not a whole number from 1 to 256. The search below
                // refuses it, which requires that 0 is never among the size choices.
                const int size = whole_number(element, 1, 256) ? static_cast<int>(element.toNumber()) : 0;
                fine = std::find(kIcoSizeChoices.begin(), kIcoSizeChoices.end(), size) != kIcoSizeChoices.end();
                // Repeated sizes are dropped and the first order is kept: [32, 16, 32] gives 32,
                // 16. The first bad element ends the loop and refuses the whole array.
                if (fine && std::find(accepted.sizes.begin(), accepted.sizes.end(), size) == accepted.sizes.end()) {
                    accepted.sizes.push_back(size);
                }
            }
            if (fine) {
                return accepted;
            }
            message = tr_save("%1: option \"%2\" must be a non-empty array of sizes from %3.")
                          .arg(context, key, ico_size_list());
            return std::nullopt;
        }
        case ValueKind::hotspot:
            if (value.isObject() && !value.isArray() && !value.isNull()) {
                const QJSValue x = value.property(QStringLiteral("x"));
                const QJSValue y = value.property(QStringLiteral("y"));
                // Both coordinates are required, since a missing one is undefined and fails the
                // number test. Other keys of the object are ignored.
                if (whole_number(x, rule.minimum, rule.maximum) && whole_number(y, rule.minimum, rule.maximum)) {
                    accepted.x = static_cast<int>(x.toNumber());
                    accepted.y = static_cast<int>(y.toNumber());
                    return accepted;
                }
            }
            // The range is written out in this text, while the check uses the rule's limits, so
            // both have to change together.
            message = tr_save("%1: option \"%2\" must be an object {x, y} of integers from 0 to 255.").arg(context, key);
            return std::nullopt;
    }
    return std::nullopt;
}

// Checks combinations that no single rule can see, after all keys have been applied. It looks at
// the final choices, so a setting carried over in the record can conflict with one the script
// gave. An empty string means no conflict.
QString final_check(const QString& context, const QString& extension, bool palette_keys_given,
                    bool black_ink_given, const SaveChoices& record) {
    if (record.tiff_keep_layers.value_or(false) && record.cmyk) {
        return tr_save("%1: layers needs colorMode: \"rgb\"; a TIFF with layers is saved in RGB.").arg(context);
    }
    if (extension == QLatin1String("png")) {
        // Both flags count wherever they came from: animate given now conflicts with a palette
        // setting already in the record.
        if (record.png_palette && record.png_animate) {
            return tr_save(
                       "%1: an animated PNG is full color, so animate cannot be combined with pngColors: "
                       "\"palette\".")
                .arg(context);
        }
        // Applies only if the script gave one of these keys in this call; palette settings carried
        // over in the record raise nothing. GIF takes the same keys without this condition.
        if (palette_keys_given && !record.png_palette) {
            return tr_save("%1: colors, dither and ditherAmount need pngColors: \"palette\" for PNG.").arg(context);
        }
    }
    // blackInkOnly: false passes in any colour mode. Only a true value given in this call needs
    // CMYK.
    if (black_ink_given && record.black_ink_only && !record.cmyk) {
        return tr_save("%1: blackInkOnly needs colorMode: \"cmyk\".").arg(context);
    }
    return {};
}

}  // namespace

// Returns an empty string on success and a message otherwise. The record is written on both paths
// once keys are being read: when a key is refused, those applied before it are stored, and a
// message from the final check comes after everything has been stored.
QString apply_script_image_save_options(const QString& context, const QString& format, const QJSValue& options,
                                        ImageSaveOptions& record) {
    // Brings the format to the form used in the extension table, so ".JPG" becomes "jpg". Only one
    // leading dot is removed.
    QString extension = format.toLower();
    if (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    // Without options the record is left untouched, and the format is not checked either. null is
    // not treated this way and is refused below.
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
    // Moves "lossless" to the front and keeps the order of the other keys. For PDF, imageQuality
    // also sets lossless, so it is always applied second and wins, however the script ordered the
    // two.
    std::stable_partition(keys.begin(), keys.end(), [](const QString& key) { return key == "lossless"; });

    // Starts from the record and not from defaults, so repeated calls on one record add up.
    SaveChoices choices = choices_from(record);
    bool palette_keys_given = false;
    // Remembers that the key was given, whatever its value, because carried-over and requested
    // black ink are treated differently below.
    const bool black_ink_given = keys.contains(QStringLiteral("blackInkOnly"));
    const Family family = family_of(extension);
    for (const QString& key : keys) {
        // Noted before the rule is looked up; final_check uses it for PNG only.
        if (key == QLatin1String("colors") || key == QLatin1String("dither") || key == QLatin1String("ditherAmount")) {
            palette_keys_given = true;
        }
        const OptionRule* rule = rule_for(family, key);
        if (rule == nullptr) {
            // Keeps the keys applied so far; this key and the ones after it have no effect.
            store_choices(choices, record);
            return tr_save("%1: option \"%2\" does not apply to a .%3 file.").arg(context, key, extension);
        }
        QString message;
        const std::optional<AcceptedValue> accepted = read_value(context, *rule, options.property(key), message);
        if (!accepted) {
            store_choices(choices, record);
            return message;
        }
        // Later keys are applied over earlier ones, so for keys that write the same choice the
        // order in the options object decides.
        rule->apply(choices, *accepted);
    }
    // A JPEG 2000 quality asks for lossy coding unless lossless is given with it.
    if (family_of(extension) == Family::jp2 && keys.contains(QStringLiteral("quality")) &&
        !keys.contains(QStringLiteral("lossless"))) {
        // {quality: 60} is saved lossy, while {quality: 60, lossless: true} stays lossless.
        // Without this line the quality would leave a lossless setting from the record in force.
        choices.jp2_lossless = false;
    }
    // Black ink only carried over from the stored choices lapses with the RGB form.
    if (!black_ink_given && !choices.cmyk) {
        // When the key was given, the flag is left alone even in RGB, so that final_check can
        // still report the conflict.
        choices.black_ink_only = false;
    }
    // Must follow the two adjustments above, or the record would miss them.
    store_choices(choices, record);
    return final_check(context, extension, palette_keys_given, black_ink_given, choices);
}

// Gives one description for each rule, in rule order, so a key such as "quality" appears once for
// each group of formats with its own limits.
std::vector<ScriptSaveOptionDescription> script_save_option_descriptions() {
    // A newly made record supplies the defaults, so the table shows what a script gets when it
    // leaves an option out of a fresh save.
    ImageSaveOptions fresh_record;
    const SaveChoices fresh = choices_from(fresh_record);
    std::vector<ScriptSaveOptionDescription> descriptions;
    for (const OptionRule& rule : option_rules()) {
        ScriptSaveOptionDescription description;
        for (const FamilyExtension& entry : kFamilyExtensions) {
            // Collects every extension whose family the rule serves; a JPEG rule lists both "jpg"
            // and "jpeg".
            if ((rule.families & bit(entry.family)) != 0) {
                description.extensions << QString::fromLatin1(entry.extension);
            }
        }
        description.key = QString::fromLatin1(rule.key);
        switch (rule.kind) {
            case ValueKind::boolean:
                description.type = QStringLiteral("boolean");
                break;
            case ValueKind::integer:
                description.type = QStringLiteral("number");
                // Written as a range such as 0..100, with both ends accepted.
                description.accepted = QStringLiteral("%1..%2").arg(rule.minimum).arg(rule.maximum);
                break;
            case ValueKind::token: {
                QStringList quoted;
                // Joined with bars to form a union type, such as "auto" | "on" | "off", where the
                // error messages use commas.
                for (const QString& token : rule.tokens()) {
                    quoted << QLatin1Char('"') + token + QLatin1Char('"');
                }
                description.type = quoted.join(QStringLiteral(" | "));
                break;
            }
            case ValueKind::text:
                description.type = QStringLiteral("string");
                break;
            case ValueKind::sizes:
                description.type = QStringLiteral("number[]");
                description.accepted = QStringLiteral("sizes from %1").arg(ico_size_list());
                break;
            case ValueKind::hotspot:
                description.type = QStringLiteral("{ x: number; y: number }");
                description.accepted = QStringLiteral("%1..%2").arg(rule.minimum).arg(rule.maximum);
                break;
        }
        // Uses the rule's own display function, so the default has the form a script would write.
        // It can be empty, for instance when the fresh PDF settings match no preset.
        description.default_value = rule.current(fresh);
        description.note = rule.note != nullptr ? QString::fromUtf8(rule.note) : QString();
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

}  // namespace velmor::ui
