#include "formats/psd/text_engine_data.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/psd_string.h"
#include "formats/psd/text_engine_scan_p.h"
#include "formats/psd/text_run_metadata.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>
#include <initializer_list>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <new>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

// One entry of the older record's font list. Styles refer to it by the value of mark, not by its
// position in the list.
struct LegacyFace {
    std::int16_t mark = 0;
    std::string font_name;
    std::string family_name;
    std::string style_name;
};

// Characters name a style by mark, and the style names its face by face_mark, so finding the font
// of a character takes two lookups.
struct LegacyStyle {
    std::int16_t mark = 0;
    std::int16_t face_mark = 0;
    double size = 0.0;
    double tracking = 0.0;  // em
    // 0 stands for automatic leading when the runs are built.
    double leading = 0.0;
};

// One stored line, which becomes one paragraph. A nonzero orientation on a single line makes the
// whole text vertical.
struct LegacyLine {
    std::int16_t orientation = 0;
    std::int16_t alignment = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> characters;  // code unit, style mark
};

// The older record as stored, before marks are resolved. The transform starts as the identity; the
// styles, lines, colour and anti-alias value stay at their defaults until one attempt at reading
// those sections succeeds.
struct LegacyRecord {
    std::array<double, 6> transform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::vector<LegacyFace> faces;
    std::vector<LegacyStyle> styles;
    std::vector<LegacyLine> lines;
    RgbColor color{};
    std::uint8_t anti_alias = 0;
};

// Signed 16.16 fixed point: the cast to a signed integer comes before the division so that
// negative values survive. 0x00018000 is 98304 / 65536 = 1.5, and 0xFFFF8000 is -32768 / 65536 =
// -0.5.
double read_fixed_16_16(BigEndianReader& reader) {
    return static_cast<double>(static_cast<std::int32_t>(reader.read_u32())) / 65536.0;
}

// The style, text and colour sections, read from a copy of the reader; the
// record takes them only when all three read.
bool read_styles_text_and_color(BigEndianReader reader, const CmykColorConverter& converter, bool check_face_marks,
                                LegacyRecord& record) {
    // Each style takes 26 bytes: two marks of 2, five 4-byte values and two single bytes. Checking
    // the whole list first keeps a wrong count from reserving memory for styles that cannot be
    // there.
    const std::uint16_t style_count = reader.read_u16();
    if (style_count == 0 || reader.remaining() < std::size_t{style_count} * 26) {
        return false;
    }
    std::vector<LegacyStyle> styles;
    styles.reserve(style_count);
    for (std::uint16_t i = 0; i < style_count; ++i) {
        LegacyStyle style;
        style.mark = static_cast<std::int16_t>(reader.read_u16());
        style.face_mark = static_cast<std::int16_t>(reader.read_u16());
        style.size = read_fixed_16_16(reader);
        style.tracking = read_fixed_16_16(reader);
        reader.skip(4);  // kerning
        style.leading = read_fixed_16_16(reader);
        reader.skip(4 + 1 + 1);  // baseline shift, automatic kerning, rotation
        // These limits also serve to recognise a wrong starting position: bytes read two places
        // off seldom give a size above 0 and up to 8192, tracking within 10 em and leading from 0
        // to 32768 for every style.
        if (!(style.size > 0.0 && style.size <= 8192.0) || std::abs(style.tracking) > 10.0 || style.leading < 0.0 ||
            style.leading > 32768.0) {
            return false;
        }
        // A style that names an unknown face is the other sign of a wrong start. The caller turns
        // this check off for its last attempt.
        if (check_face_marks && std::none_of(record.faces.begin(), record.faces.end(), [&](const LegacyFace& face) {
                return face.mark == style.face_mark;
            })) {
            return false;
        }
        styles.push_back(style);
    }
    reader.skip(2 + 4);  // type, scaling factor
    // The total for all lines, used as a ceiling for the line lengths below. Each character needs
    // 4 bytes, a code unit and a style mark.
    const std::uint32_t characters = reader.read_u32();
    if (reader.remaining() < std::size_t{characters} * 4) {
        return false;
    }
    reader.skip(4 * 4);  // placement and selection
    const std::uint16_t line_count = reader.read_u16();
    std::vector<LegacyLine> lines;
    // Held in 64 bits because up to 65535 lengths of 32 bits each are added, which could wrap a
    // 32-bit sum back under the ceiling.
    std::uint64_t total = 0;
    for (std::uint16_t i = 0; i < line_count; ++i) {
        const std::uint32_t length = reader.read_u32();
        total += length;
        // Tested before the reserve below, so that a corrupt length is refused rather than
        // allocated. The lengths may add up to less than the announced total but not to more.
        if (reader.remaining() < std::size_t{length} * 4 || total > characters) {
            return false;
        }
        LegacyLine line;
        line.orientation = static_cast<std::int16_t>(reader.read_u16());
        line.alignment = static_cast<std::int16_t>(reader.read_u16());
        line.characters.reserve(length);
        for (std::uint32_t c = 0; c < length; ++c) {
            const std::uint16_t unit = reader.read_u16();
            const std::uint16_t mark = reader.read_u16();
            line.characters.emplace_back(unit, mark);
        }
        lines.push_back(std::move(line));
    }
    // At least 11 bytes must be left for the colour and the anti-alias byte that follows it.
    if (reader.remaining() <= 10) {
        return false;
    }
    const RgbColor color = read_legacy_effect_color(reader, converter);
    const std::uint8_t anti_alias = reader.read_u8();
    // The record is changed only here, after the last read. An attempt that returns false
    // therefore leaves nothing behind for the next attempt to trip over.
    record.styles = std::move(styles);
    record.lines = std::move(lines);
    record.color = color;
    record.anti_alias = anti_alias;
    return true;
}

// Reads the header and the faces once, then tries up to three readings of the rest. No value comes
// back for a version other than 1, a transform that is not finite, an empty face list or when no
// attempt fits.
std::optional<LegacyRecord> read_legacy_record(std::span<const std::uint8_t> payload,
                                               const CmykColorConverter& converter) {
    BigEndianReader reader(payload);
    if (reader.read_u16() != 1) {
        return std::nullopt;
    }
    LegacyRecord record;
    for (double& value : record.transform) {
        value = read_f64(reader);
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    reader.skip(2);  // font information version
    const std::uint16_t face_count = reader.read_u16();
    // 15 bytes is the least a face can take: mark 2, type 4, three empty Pascal strings of one
    // length byte each, script 2 and axis count 4.
    if (face_count == 0 || reader.remaining() < std::size_t{face_count} * 15) {
        return std::nullopt;
    }
    record.faces.reserve(face_count);
    for (std::uint16_t i = 0; i < face_count; ++i) {
        LegacyFace face;
        face.mark = static_cast<std::int16_t>(reader.read_u16());
        reader.skip(4);  // font type
        face.font_name = read_pascal_string(reader, 1);
        face.family_name = read_pascal_string(reader, 1);
        face.style_name = read_pascal_string(reader, 1);
        reader.skip(2);  // script
        // The number of 4-byte axis values that follow. They are not used, but must be stepped
        // over exactly to reach the next face.
        const std::uint32_t axes = reader.read_u32();
        if (reader.remaining() < std::size_t{axes} * 4) {
            return std::nullopt;
        }
        reader.skip(std::size_t{axes} * 4);
        record.faces.push_back(std::move(face));
    }
    // Files do not agree on where the styles start.
    if (read_styles_text_and_color(reader, converter, true, record)) {
        return record;
    }
    // The second attempt starts two bytes later. The reader itself still stands just after the
    // faces, since each attempt works on a copy.
    if (reader.remaining() >= 2) {
        BigEndianReader later = reader;
        later.skip(2);
        if (read_styles_text_and_color(later, converter, true, record)) {
            return record;
        }
    }
    // The last attempt goes back to the first position and accepts styles whose face mark matches
    // no face; the run builder then uses the first face for them.
    if (read_styles_text_and_color(reader, converter, false, record)) {
        return record;
    }
    return std::nullopt;
}

// Looks for substrings and respects case, so the caller lowers the text first. With the word
// "bold", a style named "semibold" matches too.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// Changes only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale and multi-byte characters stay whole.
std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

// The face's font as the installed fonts know it; the face's own names when
// no resolver knows the font better than the name itself says.
ResolvedPhotoshopFont legacy_face_font(const LegacyFace& face) {
    const ResolvedPhotoshopFont resolved = resolve_photoshop_font_name(face.font_name);
    // When the resolver answers just what the heuristic reads out of the name, nothing more was
    // learned about the font, and the family and style names stored in the face are preferred.
    const bool no_better = face.font_name.empty() || resolved == heuristic_resolved_photoshop_font(face.font_name);
    if (no_better && !face.family_name.empty()) {
        const std::string style = ascii_lowered(face.style_name);
        ResolvedPhotoshopFont font;
        font.family = face.family_name;
        font.bold = contains_any(style, {"bold", "black", "heavy"});
        font.italic = contains_any(style, {"italic", "oblique"});
        // The plain style names are left out, so the style stays empty for a regular face. Other
        // names keep their original spelling: "Bold Italic" sets both flags and is also stored as
        // the style.
        if (!(style.empty() || style == "roman" || style == "regular" || style == "plain")) {
            font.style = face.style_name;
        }
        return font;
    }
    ResolvedPhotoshopFont font = resolved;
    // Makes sure that a run never gets an empty family: the face's own family name comes first,
    // then Arial.
    if (font.family.empty()) {
        font.family = face.family_name.empty() ? std::string("Arial") : face.family_name;
    }
    return font;
}

}  // namespace

// Reads the older record, joins its lines into one text and derives style runs from the character
// marks and paragraph runs from the lines. Run starts and lengths count UTF-16 units, not bytes of
// the UTF-8 text.
std::optional<LegacyTypeToolInfo> extract_legacy_type_tool(std::span<const std::uint8_t> payload,
                                                           const CmykColorConverter& converter) {
    std::optional<LegacyRecord> record;
    try {
        record = read_legacy_record(payload, converter);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The lookups below fall back to the first face and the first style, so both lists must hold
    // at least one entry from here on.
    if (!record || record->faces.empty() || record->styles.empty()) {
        return std::nullopt;
    }
    constexpr std::uint16_t kReturn = 13;
    LegacyTypeToolInfo info;
    info.transform = record->transform;
    // All characters of all lines with their style marks. Text and runs are both derived from this
    // one list, which is what keeps their offsets in step.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> units;
    std::vector<std::pair<std::size_t, std::size_t>> line_ranges;
    for (std::size_t i = 0; i < record->lines.size(); ++i) {
        const LegacyLine& line = record->lines[i];
        info.vertical = info.vertical || line.orientation != 0;
        const std::size_t start = units.size();
        units.insert(units.end(), line.characters.begin(), line.characters.end());
        // Each line but the last must end in a return. For the lines "AB", "" and "C" plus a
        // return, the units become A, B, return, return, C, with the line ranges 0-3, 3-4 and 4-5.
        if (i + 1 < record->lines.size()) {
            if (line.characters.empty()) {
                // An empty line has no character to copy a mark from, so its return takes the
                // first style's mark.
                units.emplace_back(kReturn, static_cast<std::uint16_t>(record->styles.front().mark));
            } else if (line.characters.back().first != kReturn) {
                // The added return takes the mark of the line's last character and so joins that
                // character's style run instead of starting a new one.
                units.emplace_back(kReturn, line.characters.back().second);
            }
        } else if (!units.empty() && units.back().first == kReturn) {
            // A return at the very end would show as an extra empty line, so one is removed.
            units.pop_back();
        }
        // When the last line is empty, the return just removed belonged to the line before, and
        // the list is now shorter than start. The maximum turns that into an empty range, which
        // the paragraph loop skips.
        line_ranges.emplace_back(start, std::max(units.size(), start));
    }
    if (units.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint16_t> code_units;
    code_units.reserve(units.size());
    for (const auto& [unit, mark] : units) {
        // Returns become line feeds one for one. The number of units does not change, so the
        // offsets taken from the list above remain right.
        code_units.push_back(unit == kReturn ? std::uint16_t{10} : unit);
    }
    info.text = utf16_units_to_utf8(code_units);
    if (info.text.empty()) {
        return std::nullopt;
    }

    // Filled on first use, so that each face's font is resolved at most once however many runs use
    // it.
    std::vector<std::optional<ResolvedPhotoshopFont>> face_fonts(record->faces.size());
    // Each pass takes the longest stretch of units with the same style mark. Because end begins at
    // start + 1, every run holds at least one unit and the runs cover the text without gaps.
    for (std::size_t start = 0; start < units.size();) {
        std::size_t end = start + 1;
        while (end < units.size() && units[end].second == units[start].second) {
            ++end;
        }
        // Marks are signed in the styles but were read as unsigned with the characters. Without
        // the cast, a negative mark such as -1 would be compared as 65535 and never match.
        const auto mark = static_cast<std::int16_t>(units[start].second);
        const auto style_it = std::find_if(record->styles.begin(), record->styles.end(),
                                           [&](const LegacyStyle& style) { return style.mark == mark; });
        // A mark that no style carries falls back to the first style, and below, an unknown face
        // mark falls back to the first face.
        const LegacyStyle& style = style_it != record->styles.end() ? *style_it : record->styles.front();
        const auto face_it = std::find_if(record->faces.begin(), record->faces.end(),
                                          [&](const LegacyFace& face) { return face.mark == style.face_mark; });
        const std::size_t face_index =
            face_it != record->faces.end() ? static_cast<std::size_t>(face_it - record->faces.begin()) : 0;
        if (!face_fonts[face_index]) {
            face_fonts[face_index] = legacy_face_font(record->faces[face_index]);
        }
        const ResolvedPhotoshopFont& font = *face_fonts[face_index];
        PsdTextStyleRun run;
        run.start = static_cast<std::int32_t>(start);
        run.length = static_cast<std::int32_t>(end - start);
        run.font_family = font.family;
        run.font_style = font.style;
        run.bold = font.bold;
        run.italic = font.italic;
        // Sizes were already limited to 8192 on reading, so in practice this lifts fractions below
        // 1 up to 1.
        run.font_size = std::clamp(style.size, 1.0, 8192.0);
        run.color = record->color;
        // From em to thousandths of an em: 0.05 becomes 50.
        run.tracking = std::round(style.tracking * 1000.0);
        if (style.leading > 0.0) {
            run.leading = style.leading;
        } else {
            run.auto_leading = true;
        }
        info.style_runs.push_back(std::move(run));
        start = end;
    }
    // Lines and ranges were added in step, so index i names the same line in both lists.
    for (std::size_t i = 0; i < line_ranges.size(); ++i) {
        const auto [start, end] = line_ranges[i];
        if (end <= start) {
            continue;
        }
        PsdTextParagraphRun paragraph;
        paragraph.start = static_cast<std::int32_t>(start);
        paragraph.length = static_cast<std::int32_t>(end - start);
        const std::int16_t alignment = record->lines[i].alignment;
        // The two formats number alignment differently: 1 is stored as 2, -1 as 1, and every other
        // value as 0.
        paragraph.justification = alignment == 1 ? 2 : alignment == -1 ? 1 : 0;
        info.paragraph_runs.push_back(paragraph);
    }
    info.color = record->color;
    info.anti_alias = record->anti_alias;
    return info;
}

namespace {

using Kind = DescriptorValue::Kind;

// The payload of a TySh block is never read below this size: version,
// transform, text version and descriptor version come first.
constexpr std::size_t kTypeToolHeaderSize = 55;

// The transform and the text descriptor at the start of a TySh payload; the
// reader is left just after the descriptor. Throws on a short or malformed payload.
DescriptorObject read_type_tool_text_descriptor(BigEndianReader& reader, std::array<double, 6>* transform) {
    (void)reader.read_u16();
    // Read into a local array first, so the caller's transform is written only once all six
    // numbers have been read.
    std::array<double, 6> values{};
    for (double& value : values) {
        value = read_f64(reader);
    }
    if (transform != nullptr) {
        *transform = values;
    }
    (void)reader.read_u16();
    (void)reader.read_u32();
    return read_descriptor(reader);
}

// The text descriptor alone, or none when the payload does not hold one.
std::optional<DescriptorObject> type_tool_text_descriptor(std::span<const std::uint8_t> payload) {
    // The fields before the descriptor take 2 + 48 + 2 + 4 = 56 bytes, so a payload of 55 bytes or
    // fewer cannot hold one.
    if (payload.size() <= kTypeToolHeaderSize) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        return read_type_tool_text_descriptor(reader, nullptr);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller instead of being reported as a payload
        // without a descriptor. The other TySh readers here keep the same rule.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads four numbers from the object under the key. A missing right or bottom edge takes the value
// of the left or top one, which gives a box of no size rather than a reversed one. No value when
// the object is missing or an edge is not finite.
std::optional<PsdTextBoundsD> descriptor_bounds(const DescriptorObject& descriptor, std::string_view key) {
    const DescriptorObject* object = descriptor_object(descriptor, key);
    if (object == nullptr) {
        return std::nullopt;
    }
    PsdTextBoundsD bounds;
    bounds.left = descriptor_number(*object, "Left", 0.0);
    // Keys are four characters long, so the trailing space is part of the name and the lookup
    // depends on it.
    bounds.top = descriptor_number(*object, "Top ", 0.0);
    bounds.right = descriptor_number(*object, "Rght", bounds.left);
    bounds.bottom = descriptor_number(*object, "Btom", bounds.top);
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
        !std::isfinite(bounds.bottom)) {
        return std::nullopt;
    }
    return bounds;
}

// Half away from zero, held inside the 32-bit range.
std::int32_t rounded_int(double value) {
    // The limit is used with both signs, so the smallest result is -2147483647. Halves move away
    // from zero: 2.5 gives 3 and -2.5 gives -3.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::clamp(std::round(value), -kLimit, kLimit));
}

// The size is rounded from the difference of the edges, not from the rounded edges: left 0.4 and
// right 10.6 give x 0 and width 10, where rounding each edge first would give 11. A box that is
// reversed or rounds to nothing in either direction answers no value.
std::optional<Rect> bounds_rect(const PsdTextBoundsD& bounds) {
    const std::int32_t width = std::max(0, rounded_int(bounds.right - bounds.left));
    const std::int32_t height = std::max(0, rounded_int(bounds.bottom - bounds.top));
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    return Rect{rounded_int(bounds.left), rounded_int(bounds.top), width, height};
}

// A missing box and one without area both answer no value, so a caller can simply go on to its
// next source.
std::optional<Rect> descriptor_bounds_rect(const DescriptorObject& descriptor, std::string_view key) {
    const std::optional<PsdTextBoundsD> bounds = descriptor_bounds(descriptor, key);
    return bounds ? bounds_rect(*bounds) : std::nullopt;
}

// Takes the first four numbers of the array as left, top, right and bottom and ignores further
// ones. With fewer than four there is no value, and the caller supplies its own fallback.
std::optional<PsdTextBoundsD> extract_engine_box_bounds(std::span<const std::uint8_t> payload) {
    const std::string_view text = engine_text_view(payload);
    const std::optional<EngineTextRange> range = balanced_range_after(text, "/BoxBounds");
    if (!range) {
        return std::nullopt;
    }
    const std::vector<double> numbers = parse_engine_number_array(range->of(text));
    if (numbers.size() < 4) {
        return std::nullopt;
    }
    return PsdTextBoundsD{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// The fallback covers a missing key as well as a value of another kind.
std::string enumerated_or(const DescriptorObject& object, std::string_view key, std::string fallback) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value != nullptr && value->kind == Kind::enumerated) {
        return value->enum_value;
    }
    return fallback;
}

// The warp after the text descriptor; none when it cannot be read or bends nothing.
std::optional<TextWarp> read_type_tool_warp(BigEndianReader& reader, const PsdTextBoundsD& bounds) {
    // The two version fields before the warp descriptor take 2 + 4 bytes. A payload that ends
    // sooner simply has no warp.
    if (reader.remaining() < 6) {
        return std::nullopt;
    }
    try {
        (void)reader.read_u16();
        (void)reader.read_u32();
        const DescriptorObject descriptor = read_descriptor(reader);
        TextWarp warp;
        warp.style = enumerated_or(descriptor, "warpStyle", "warpNone");
        warp.orientation = enumerated_or(descriptor, "warpRotate", "Hrzn");
        warp.bend = descriptor_number(descriptor, "warpValue", 0.0);
        warp.horizontal_distortion = descriptor_number(descriptor, "warpPerspective", 0.0);
        warp.vertical_distortion = descriptor_number(descriptor, "warpPerspectiveOther", 0.0);
        // The box that the warp bends comes from the text descriptor, not from the warp
        // descriptor.
        warp.left = bounds.left;
        warp.top = bounds.top;
        warp.right = bounds.right;
        warp.bottom = bounds.bottom;
        // A warp without effect is dropped, so callers may take the mere presence of a warp to
        // mean that the text is bent.
        if (text_warp_is_identity(warp)) {
            return std::nullopt;
        }
        return warp;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A malformed warp is treated as absent, so the transform and bounds already read are
        // still returned.
        return std::nullopt;
    }
}

// Reads four bytes with the highest first; the bytes FF FF FF FE give -2. The caller must make
// sure that offset + 4 does not go past the end, as no check is made here.
std::int32_t big_endian_i32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Combines three parts of a TySh payload: the descriptors at its start, the box in the engine data
// and the rectangle in its last 16 bytes. Only a failure in the text descriptor or the fields
// before it loses the whole result; the box and the warp have fallbacks.
std::optional<PsdTextGeometry> extract_type_tool_geometry(std::span<const std::uint8_t> payload) {
    if (payload.size() <= kTypeToolHeaderSize) {
        return std::nullopt;
    }
    PsdTextGeometry geometry;
    try {
        BigEndianReader reader(payload);
        const DescriptorObject descriptor = read_type_tool_text_descriptor(reader, &geometry.transform);
        // Missing bounds become a box of zeros, and a missing bounding box takes over the bounds,
        // so the order of these two lines matters.
        geometry.bounds = descriptor_bounds(descriptor, "bounds").value_or(PsdTextBoundsD{});
        geometry.bounding_box = descriptor_bounds(descriptor, "boundingBox").value_or(geometry.bounds);
        if (const DescriptorValue* index = descriptor_value(descriptor, "TextIndex");
            index != nullptr && index->kind == Kind::integer) {
            geometry.text_index = index->integer;
        }
        if (const DescriptorValue* orientation = descriptor_value(descriptor, "Ornt");
            orientation != nullptr && orientation->kind == Kind::enumerated) {
            geometry.vertical = orientation->enum_value == "Vrtc";
        }
        // Must follow the text descriptor directly, since the warp is read from where that
        // descriptor left the reader.
        geometry.warp = read_type_tool_warp(reader, geometry.bounds);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Without a box in the engine data, one is made at the origin from the descriptor bounds. Both
    // sides are at least 1, so the box always has an area.
    geometry.box_bounds = extract_engine_box_bounds(payload).value_or(
        PsdTextBoundsD{0.0, 0.0, std::max(1.0, geometry.bounds.right - geometry.bounds.left),
                       std::max(1.0, geometry.bounds.bottom)});
    // The size check at the top guarantees at least 56 bytes, so the subtraction cannot wrap and
    // the four reads stay inside the payload.
    const std::size_t tail = payload.size() - 16;
    geometry.text_rect = {big_endian_i32_at(payload, tail), big_endian_i32_at(payload, tail + 4),
                          big_endian_i32_at(payload, tail + 8), big_endian_i32_at(payload, tail + 12)};
    return geometry;
}

namespace {

// The text item of a type tool block's text descriptor.
std::optional<std::string> type_tool_descriptor_text(std::span<const std::uint8_t> payload) {
    if (payload.size() <= 55) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        // Stricter than the geometry reader, which skips over the version fields: here the three
        // versions must be 1, 50 and 16, or there is no text.
        if (reader.read_u16() != 1) {
            return std::nullopt;
        }
        // Steps over the transform, six numbers of 8 bytes.
        reader.skip(48);
        if (reader.read_u16() != 50 || reader.read_u32() != 16) {
            return std::nullopt;
        }
        const DescriptorObject descriptor = read_descriptor(reader);
        const auto item = descriptor.values.find("Txt ");
        if (item == descriptor.values.end() || item->second.kind != DescriptorValue::Kind::text) {
            return std::nullopt;
        }
        return normalize_photoshop_text(item->second.text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Walks through the places where the key occurs and returns the first string that still has text
// after decoding and normalising. The descriptor is asked only in frame mode, and only after the
// engine data gave nothing.
std::optional<std::string> extract_engine_data_text(std::span<const std::uint8_t> payload, bool frame_mode) {
    constexpr std::string_view kKey = "/Text";
    const std::string_view text = engine_text_view(payload);
    for (std::size_t match = text.find(kKey); match != std::string_view::npos;
         match = text.find(kKey, match + 1)) {
        std::size_t open = match + kKey.size();
        // A longer key that merely begins with the same letters is passed over here, because the
        // next character after any spaces is then not an opening parenthesis.
        while (open < text.size() && is_engine_space(text[open])) {
            ++open;
        }
        if (open >= text.size() || text[open] != '(') {
            continue;
        }
        const EngineTextRange contents = engine_string_range(text, open);
        // An empty string does not end the search; a later occurrence may hold the text.
        if (contents.end == contents.begin) {
            continue;
        }
        std::string decoded = normalize_photoshop_text(decode_engine_string(contents.of(text)));
        if (!decoded.empty()) {
            return decoded;
        }
    }
    if (frame_mode) {
        return type_tool_descriptor_text(payload);
    }
    return std::nullopt;
}

// Answers the first size above 0, rounded to a whole number between 1 and 8192. Occurrences with
// no number, 0 or a negative number are passed over.
std::optional<std::int32_t> extract_engine_data_font_size(std::span<const std::uint8_t> payload) {
    constexpr std::string_view kKey = "/FontSize";
    const std::string_view text = engine_text_view(payload);
    for (std::size_t match = text.find(kKey); match != std::string_view::npos;
         match = text.find(kKey, match + 1)) {
        std::size_t position = match + kKey.size();
        // Opening brackets are skipped along with spaces, so that a size given as the first item
        // of a list is found too.
        while (position < text.size() &&
               (is_engine_space(text[position]) || text[position] == '[' || text[position] == '(')) {
            ++position;
        }
        const std::optional<double> size = read_engine_number(text, position);
        if (size && *size > 0.0) {
            return rounded_engine_int(*size, 1, 8192);
        }
    }
    return std::nullopt;
}

std::optional<RgbColor> extract_engine_data_fill_color(std::span<const std::uint8_t> payload,
                                                       const CmykColorConverter& converter) {
    return engine_fill_color(engine_text_view(payload), converter, false);
}

// Translates the anti-alias name in the text descriptor to its number. A missing item, another
// kind of value or a name not in the table answers no value rather than a default.
std::optional<std::int32_t> extract_type_tool_anti_alias(std::span<const std::uint8_t> payload) {
    const std::optional<DescriptorObject> descriptor = type_tool_text_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    const DescriptorValue* value = descriptor_value(*descriptor, "AntA");
    if (value == nullptr || value->kind != Kind::enumerated) {
        return std::nullopt;
    }
    struct Mode {
        std::string_view id;
        std::int32_t code;
    };
    // The numbers have a gap: no name here leads to 5.
    constexpr Mode kModes[] = {
        {"Anno", 0},           {"AnCr", 1}, {"AnSt", 2}, {"AnSm", 3}, {"antiAliasSharp", 4}, {"antiAliasPlatformLCD", 6},
        {"antiAliasPlatformGray", 7},
    };
    for (const Mode& mode : kModes) {
        if (value->enum_value == mode.id) {
            return mode.code;
        }
    }
    return std::nullopt;
}

// Unlike the function above, this takes the number straight from the engine data and needs no
// readable descriptor. The result is rounded and kept between 0 and 16.
std::optional<std::int32_t> extract_engine_data_anti_alias(std::span<const std::uint8_t> payload) {
    const std::optional<double> value = first_engine_number_after(engine_text_view(payload), "/AntiAlias");
    if (!value) {
        return std::nullopt;
    }
    return rounded_engine_int(*value, 0, 16);
}

// Box text only. The sources are tried in order: the box in the engine data, the descriptor's
// bounds, then its bounding box. A source whose box has no area counts as missing, and the next
// one is tried.
std::optional<Rect> extract_type_tool_text_box(std::span<const std::uint8_t> payload) {
    const std::string_view text = engine_text_view(payload);
    if (text.find("/BoxBounds") == std::string_view::npos || text.find("/ShapeType 1") == std::string_view::npos) {
        return std::nullopt;  // point text
    }
    if (const std::optional<PsdTextBoundsD> box = extract_engine_box_bounds(payload)) {
        if (std::optional<Rect> rect = bounds_rect(*box)) {
            return rect;
        }
    }
    const std::optional<DescriptorObject> descriptor = type_tool_text_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    if (std::optional<Rect> rect = descriptor_bounds_rect(*descriptor, "bounds")) {
        return rect;
    }
    return descriptor_bounds_rect(*descriptor, "boundingBox");
}

// The older record is read here as on or off only. Every nonzero value becomes 4, the number that
// antiAliasSharp has in the table for TySh payloads.
std::int32_t legacy_type_tool_anti_alias(std::uint8_t value) noexcept {
    return value != 0 ? 4 : 0;
}

std::string html_from_text_runs(std::string_view, std::span<const PsdTextStyleRun>,
                                std::span<const PsdTextParagraphRun>) {
    return {};
}

namespace {

// Both ends belong to the range, so a single code point is written with first equal to last.
struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Code points with strong right-to-left direction. No range here overlaps one in the left-to-right
// table, so the order in which the two are searched does not affect the result; a new range must
// keep it so.
constexpr CodePointRange kRightToLeft[] = {
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},   {0x05D0, 0x05FF},
    {0x0608, 0x0608},   {0x060B, 0x060B},   {0x060D, 0x060D},   {0x061B, 0x064A},   {0x066D, 0x066F},
    {0x0671, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06EF},   {0x06FA, 0x0710},   {0x0712, 0x072F},
    {0x074D, 0x07A5},   {0x07B1, 0x07B1},   {0x07C0, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x0815},
    {0x0830, 0x0858},   {0x0860, 0x08C9},   {0x200F, 0x200F},   {0xFB1D, 0xFB1D},   {0xFB1F, 0xFB28},
    {0xFB2A, 0xFD3D},   {0xFD40, 0xFDFF},   {0xFE70, 0xFEFE},   {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

// Code points in neither table, such as ASCII digits, spaces and punctuation, count as neutral and
// do not decide a direction.
constexpr CodePointRange kLeftToRight[] = {
    {0x0041, 0x005A},   {0x0061, 0x007A},   {0x00AA, 0x00AA},   {0x00B5, 0x00B5},   {0x00BA, 0x00BA},
    {0x00C0, 0x00D6},   {0x00D8, 0x00F6},   {0x00F8, 0x02B8},   {0x0370, 0x0373},   {0x0376, 0x037D},
    {0x037F, 0x0383},   {0x0386, 0x0386},   {0x0388, 0x03F5},   {0x03F7, 0x0482},   {0x048A, 0x058F},
    {0x0900, 0x1FFF},   {0x200E, 0x200E},   {0x2C00, 0x2DFF},   {0x3041, 0xD7FF},   {0xF900, 0xFB1C},
    {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFDC},   {0x10000, 0x107FF}, {0x11000, 0x1E7FF},
    {0x20000, 0x3FFFF},
};

// Takes the table as an array reference so that its length comes from the type and need not be
// passed along.
template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], std::uint32_t code_point) noexcept {
    return std::any_of(std::begin(ranges), std::end(ranges), [code_point](const CodePointRange& range) {
        return code_point >= range.first && code_point <= range.last;
    });
}

}  // namespace

// The first strong character decides: digits followed by a Hebrew letter give "rtl", whatever
// comes later. Text without a strong character gives an empty string, leaving the choice to the
// caller.
std::string first_strong_text_direction(std::span<const std::uint16_t> text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code_point = text[i];
        const bool high = code_point >= 0xD800 && code_point <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83A DD00 gives 0x10000 + 0xE800 + 0x100 = 0x1E900, which
            // lies in the right-to-left table. The index then steps over the second half.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;  // an unpaired surrogate is neutral
        }
        if (in_ranges(kRightToLeft, code_point)) {
            return "rtl";
        }
        if (in_ranges(kLeftToRight, code_point)) {
            return "ltr";
        }
    }
    return {};
}

// Swapping twice restores the old values, so this must run once per conversion, and only after
// each run's direction has been set. Runs with another or an empty direction are left alone.
void swap_right_to_left_paragraph_indents(std::span<PsdTextParagraphRun> runs) noexcept {
    for (PsdTextParagraphRun& run : runs) {
        if (run.direction == "rtl") {
            std::swap(run.start_indent, run.end_indent);
        }
    }
}

// With four or more channels only the fourth is looked at. With fewer there is no alpha channel,
// and any nonzero byte counts as visible. Other bit depths and empty buffers answer false.
bool has_visible_alpha(const PixelBuffer& pixels) noexcept {
    if (pixels.empty() || pixels.format().depth != BitDepth::u8) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = pixels.data();
    const std::size_t channels = pixels.format().channel_count;
    if (channels >= 4) {
        // The walk goes over the whole buffer in steps of one pixel and so relies on rows that
        // follow each other without padding.
        for (std::size_t i = 3; i < bytes.size(); i += channels) {
            if (bytes[i] != 0) {
                return true;
            }
        }
        return false;
    }
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != 0; });
}

// Guesses a font size from the heights of the inked bands, taken as lines of text. A typical band
// 20 rows high gives 20 * 1.35 = 27. Without usable alpha or any ink the answer is 48.
std::int32_t estimate_text_size_from_alpha(const PixelBuffer& pixels) {
    constexpr std::int32_t kDefault = 48;
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8 || format.channel_count < 4) {
        return kDefault;
    }
    const std::size_t channels = format.channel_count;
    // Heights of the finished bands. While a band is open, band_start holds its first row and
    // last_inked its latest row with ink; -1 in band_start means that none is open.
    std::vector<int> heights;
    int band_start = -1;
    int last_inked = -1;
    int blank_run = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        bool inked = false;
        for (std::size_t i = 3; i < row.size(); i += channels) {
            // Alpha below 8 is treated as blank, so a faint haze does not join two lines into one
            // band.
            if (row[i] >= 8) {
                inked = true;
                break;
            }
        }
        if (inked) {
            if (band_start < 0) {
                band_start = y;
            }
            last_inked = y;
            blank_run = 0;
        } else if (band_start >= 0 && ++blank_run >= 3) {
            // A band closes only after three blank rows in succession, so a gap of one or two
            // rows, as below the dot of an i, does not split a line. The height runs to the last
            // inked row and leaves the blank ones out.
            heights.push_back(std::max(1, last_inked - band_start + 1));
            band_start = -1;
            blank_run = 0;
        }
    }
    // Text that reaches down to the bottom has no blank rows after it to close its band.
    if (band_start >= 0) {
        heights.push_back(std::max(1, last_inked - band_start + 1));
    }
    if (heights.empty()) {
        return kDefault;
    }
    std::sort(heights.begin(), heights.end());
    // The median keeps a few odd bands from shifting the result. With an even count the upper of
    // the two middle heights is taken: 10 and 20 give 20. The result is held between 8 and 220.
    const double estimate = std::round(heights[heights.size() / 2] * 1.35);
    return static_cast<std::int32_t>(std::clamp(estimate, 8.0, 220.0));
}

namespace {

// Seven rows of five dots each; bit 4 is the leftmost dot.
struct BlockGlyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};

// Searched from the front by character, so the order is free. The array length must equal the
// number of entries, because unfilled entries would carry the character 0 and answer for that
// byte.
constexpr std::array<BlockGlyph, 43> kBlockGlyphs{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x10, 0x1E, 0x01, 0x01, 0x1E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
}};

// Lower-case ASCII letters use the shapes of the capitals. Null means that there is no shape; the
// caller then leaves the cell blank but still moves on.
[[nodiscard]] const std::array<std::uint8_t, 7>* glyph_for(unsigned char byte) noexcept {
    const char c = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte);
    for (const BlockGlyph& glyph : kBlockGlyphs) {
        if (glyph.c == c) {
            return &glyph.rows;
        }
    }
    return nullptr;
}

// Paints each dot as a square of 2 by 2 pixels, so a glyph covers 10 by 14 pixels from (x, y).
// Pixels outside the canvas are clipped one by one. The canvas must have four 8-bit channels,
// since the pixel offset is fixed at 4.
void paint_block_glyph(PixelBuffer& canvas, const std::array<std::uint8_t, 7>& rows, int x, int y) {
    const int width = canvas.width();
    const int height = canvas.height();
    for (int j = 0; j < 7; ++j) {
        for (int i = 0; i < 5; ++i) {
            // Moves the mask from bit 4 to bit 0 as i goes from left to right.
            if ((rows[static_cast<std::size_t>(j)] & (0x10 >> i)) == 0) {
                continue;
            }
            for (int dy = 0; dy < 2; ++dy) {
                const int py = y + 2 * j + dy;
                if (py < 0 || py >= height) {
                    continue;
                }
                std::span<std::uint8_t> row = canvas.row(py);
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = x + 2 * i + dx;
                    if (px < 0 || px >= width) {
                        continue;
                    }
                    std::uint8_t* pixel = row.data() + static_cast<std::size_t>(px) * 4;
                    pixel[0] = 0;
                    pixel[1] = 0;
                    pixel[2] = 0;
                    pixel[3] = 255;
                }
            }
        }
    }
}

// Picks out shadows wide enough to dominate the layer's pixels: any continuous one, any of size 64
// or more, or size 32 or more if the distance is at least 16. Size 40 counts at distance 20 but
// not at distance 10. Disabled or fully transparent shadows are ignored.
[[nodiscard]] bool strong_drop_shadow(const LayerStyle& style) noexcept {
    for (const LayerDropShadow& shadow : style.drop_shadows) {
        if (shadow.enabled && shadow.opacity > 0.0f &&
            (shadow.continuous || shadow.size >= 64.0f || (shadow.size >= 32.0f && shadow.distance >= 16.0f))) {
            return true;
        }
    }
    return false;
}

// A glow has no distance to weigh in, so only the size limit of 64 applies.
[[nodiscard]] bool strong_outer_glow(const LayerStyle& style) noexcept {
    for (const LayerOuterGlow& glow : style.outer_glows) {
        if (glow.enabled && glow.opacity > 0.0f && glow.size >= 64.0f) {
            return true;
        }
    }
    return false;
}

// Builds one run from the layer's single-value text fields, with Arial at 36 where they are
// missing. It also supplies the defaults when the run metadata is parsed.
[[nodiscard]] PsdTextStyleRun imported_text_fallback_run(const LayerRecord& record) {
    PsdTextStyleRun run;
    run.font_family = "Arial";
    run.font_size = 36.0;
    if (record.text_font && !record.text_font->empty()) {
        std::string lower = *record.text_font;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        // This name is a placeholder and not a font, in whatever case it is written, so Arial
        // stays in place.
        if (lower != "psd text") {
            run.font_family = *record.text_font;
        }
    }
    run.font_size = std::clamp(record.text_size.value_or(36), 1, 8192);
    if (record.text_color) {
        run.color = *record.text_color;
    }
    run.bold = record.text_bold.value_or(false);
    run.italic = record.text_italic.value_or(false);
    return run;
}

// The first run of the stored metadata decides when it can be parsed; otherwise the fallback run
// does. The text must be present too, as the parser needs it along with the runs.
[[nodiscard]] PsdTextStyleRun imported_text_primary_run(const LayerRecord& record) {
    const PsdTextStyleRun fallback = imported_text_fallback_run(record);
    if (record.text_runs && record.text) {
        const std::vector<PsdTextStyleRun> runs = parse_velmor_text_runs_metadata(*record.text_runs, *record.text,
                                                                                  fallback);
        if (!runs.empty()) {
            return runs.front();
        }
    }
    return fallback;
}

// Allows for rounding and slight colour shifts: no channel may differ by more than 18, and the
// three differences must add up to less than 45. Differences of 18, 18 and 8 match; 18, 18 and 9
// do not.
[[nodiscard]] bool matches_text_color(const std::uint8_t* pixel, RgbColor color) noexcept {
    const int dr = std::abs(pixel[0] - color.r);
    const int dg = std::abs(pixel[1] - color.g);
    const int db = std::abs(pixel[2] - color.b);
    return std::max({dr, dg, db}) <= 18 && dr + dg + db < 45;
}

}  // namespace

// Draws the text in black block letters, one cell of 12 pixels per byte and 18 pixels per line.
// The canvas may come out larger than asked for: three bytes need at least 14 * 3 + 8 = 50 pixels
// of width, and the height is at least 28.
PixelBuffer render_placeholder_text(std::string_view text, std::int32_t width, std::int32_t height) {
    // Capped at 64 before the cast, so long text cannot overflow the width; it asks for at most
    // 904 pixels and wraps or is cut off beyond that.
    const std::int32_t glyphs = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 64));
    PixelBuffer canvas(std::max(width, 14 * glyphs + 8), std::max(height, 28), PixelFormat::rgba8());
    const int w = canvas.width();
    const int h = canvas.height();
    int x = 2;
    int y = 4;
    for (const char raw : text) {
        const auto byte = static_cast<unsigned char>(raw);
        if (byte == ' ') {
            x += 12;
            continue;
        }
        if (byte == '\r') {
            continue;
        }
        if (byte == '\n') {
            x = 2;
            y += 18;
            continue;
        }
        // Wraps before a glyph of 10 pixels would reach the right edge. Spaces only move x
        // forward, so the wrap after them happens at the next byte that is not a space or line
        // break.
        if (x >= w - 10) {
            x = 2;
            y += 18;
        }
        // Stops once a line of 14 pixels would reach the bottom. At the least height of 28 the
        // first line at y 4 is drawn and the second, at y 22, is not.
        if (y >= h - 14) {
            break;
        }
        if (const std::array<std::uint8_t, 7>* rows = glyph_for(byte)) {
            paint_block_glyph(canvas, *rows, x, y);
        }
        // Bytes without a shape move on as well, so a multi-byte character leaves one blank cell
        // for each of its bytes.
        x += 12;
    }
    return canvas;
}

// Decides whether the stored pixels show mostly a heavy effect instead of the text. Warped text,
// layers without visible pixels or active effects, and effects below the strength limits keep
// their pixels.
bool should_regenerate_imported_text_preview(const LayerRecord& record, const PixelBuffer& pixels) {
    const bool warped = record.text_geometry && record.text_geometry->warp;
    if (!record.text || !record.text_block_key || !has_visible_alpha(pixels) || warped ||
        !record.style.effects_visible || record.style.empty()) {
        return false;
    }
    if (!strong_drop_shadow(record.style) && !strong_outer_glow(record.style)) {
        return false;
    }
    // With both geometry and default sheets at hand, a strong effect is reason enough, and the
    // colours are not counted.
    if (record.text_geometry && record.engine_default_sheets) {
        return true;
    }
    // The colours that the text may have, starting with the primary run's and adding each further
    // run colour once.
    std::vector<RgbColor> colors{imported_text_primary_run(record).color};
    if (record.text_runs) {
        for (const PsdTextStyleRun& run :
             parse_velmor_text_runs_metadata(*record.text_runs, *record.text, imported_text_fallback_run(record))) {
            if (std::find(colors.begin(), colors.end(), run.color) == colors.end()) {
                colors.push_back(run.color);
            }
        }
    }
    const PixelFormat format = pixels.format();
    const std::span<const std::uint8_t> bytes = pixels.data();
    // The visibility test above also accepts buffers with fewer than four channels, so the format
    // must be checked again before the fourth byte is read as alpha.
    if (pixels.empty() || format.depth != BitDepth::u8 || format.channel_count < 4 || bytes.size() < 4) {
        return false;
    }
    const std::size_t step = static_cast<std::size_t>(format.channel_count);
    std::size_t visible = 0;
    std::size_t matching = 0;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += step) {
        const std::uint8_t* pixel = bytes.data() + i;
        // Nearly transparent pixels are left out of both counts, since their colour says little
        // about the text.
        if (pixel[3] < 17) {
            continue;
        }
        ++visible;
        for (const RgbColor color : colors) {
            if (matches_text_color(pixel, color)) {
                ++matching;
                // A pixel close to several text colours still counts once, so matching never
                // exceeds visible.
                break;
            }
        }
    }
    // Fewer than an eighth of the visible pixels have a text colour, with at least 256 pixels to
    // judge by. Of 256 visible pixels, 31 matches give 248 < 256 and ask for a redraw; 32 matches
    // do not.
    return visible >= 256 && matching * 8 < visible;
}

// Draws the placeholder letters and tints them with the primary run's colour, so text in several
// colours comes out in one. The result can be larger than the given size, because the placeholder
// canvas grows with the text; read the size from the buffer.
std::optional<PixelBuffer> render_regenerated_imported_text_pixels(const LayerRecord& record, std::int32_t width,
                                                                  std::int32_t height) {
    if (!record.text || record.text->empty() || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    PixelBuffer pixels = render_placeholder_text(*record.text, width, height);
    const RgbColor color = imported_text_primary_run(record).color;
    std::span<std::uint8_t> bytes = pixels.data();
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // Only the colour changes; alpha stays as drawn, and empty pixels are not touched.
        if (bytes[i + 3] != 0) {
            bytes[i] = color.r;
            bytes[i + 1] = color.g;
            bytes[i + 2] = color.b;
        }
    }
    return pixels;
}

std::string rgb_hex_color(RgbColor color) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (const std::uint8_t component : {color.r, color.g, color.b}) {
        // The high four bits come first, so 255, 128, 0 gives "#ff8000", a form that
        // rgb_color_from_hex reads back to the same colour.
        out.push_back(kDigits[component >> 4]);
        out.push_back(kDigits[component & 15]);
    }
    return out;
}

namespace {

// Answers -1 for anything else, which callers must test for before they combine two digits.
[[nodiscard]] int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Accepts exactly seven characters, a # and six digits in either case. Short forms, names and a
// missing # answer no value.
std::optional<RgbColor> rgb_color_from_hex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Channel i has its digits at 1 + 2i and 2 + 2i. In "#ff8000" channel 1 reads '8' and '0',
        // which gives 8 * 16 + 0 = 128.
        const int high = hex_digit(text[1 + 2 * i]);
        const int low = hex_digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return RgbColor{channels[0], channels[1], channels[2]};
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex
// digits after it is kept as it stands, and a plus sign is not turned into a space.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

// 17 significant digits are enough to read the same double back, at the price of forms such as
// 0.10000000000000001 for 0.1. The output does not depend on the locale, and 40 characters hold
// any result, so the error code is not looked at.
void append_general(std::string& out, double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

}  // namespace

// Writes left, top, right and bottom in that order, separated by single spaces. A reader has only
// the position to tell them apart, so the order must not change.
std::string serialize_text_bounds(const PsdTextBoundsD& bounds) {
    std::string out;
    for (const double value : {bounds.left, bounds.top, bounds.right, bounds.bottom}) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        append_general(out, value);
    }
    return out;
}

std::string serialize_int_array(const std::array<std::int32_t, 4>& values) {
    std::string out;
    for (const std::int32_t value : values) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += std::to_string(value);
    }
    return out;
}

// Values closer to zero than 0.000001 and values that are not finite are written as a plain "0",
// which keeps forms such as "-0", "1e-07" and "nan" out of the result.
std::string serialize_paragraph_metric(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 1e-6) {
        return "0";
    }
    std::string out;
    append_general(out, value);
    return out;
}

}  // namespace velmor::psd

namespace velmor::psd {

// Finds the smallest rectangle, relative to the buffer, that holds every pixel with nonzero alpha.
// Three channels have no alpha and count as fully visible; one or two channels, other depths and
// blank buffers answer no value.
std::optional<Rect> visible_pixel_local_bounds(const PixelBuffer& pixels) {
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8) {
        return std::nullopt;
    }
    if (format.channel_count == 3) {
        return Rect{0, 0, pixels.width(), pixels.height()};
    }
    if (format.channel_count < 4) {
        return std::nullopt;
    }
    const std::size_t channels = format.channel_count;
    // The start values lie outside the buffer, so the first row with a visible pixel replaces them
    // all. Top still being negative after the loop means that nothing was visible.
    int left = pixels.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        int first = -1;
        int last = -1;
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[static_cast<std::size_t>(x) * channels + 3] != 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
        }
        if (first < 0) {
            continue;
        }
        if (top < 0) {
            top = y;
        }
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        return std::nullopt;
    }
    // The edges are the first and last visible pixels themselves, hence the + 1: columns 2 to 5
    // give a width of 4.
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Carries a rectangle of layer pixels back through the text transform and returns the upright box
// around it in the text's own coordinates. With a scale of 2 and tx 10, a document x of 30 becomes
// (30 - 10) / 2 = 10.
std::optional<PsdTextBoundsD> visible_text_local_bounds_from_layer_pixels(const Layer& layer, Rect local,
                                                                          const std::array<double, 6>& transform) {
    const auto [xx, xy, yx, yy, tx, ty] = transform;
    const double determinant = xx * yy - xy * yx;
    // A transform that flattens the text to a line or a point has no inverse, and dividing by a
    // determinant near zero would give huge coordinates.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 0.000001) {
        return std::nullopt;
    }
    // The rectangle is relative to the layer, while the transform maps to document coordinates, so
    // the layer's position is added first.
    const double x0 = static_cast<double>(layer.bounds().x) + local.x;
    const double y0 = static_cast<double>(layer.bounds().y) + local.y;
    const double xs[] = {x0, x0 + local.width};
    const double ys[] = {y0, y0 + local.height};
    PsdTextBoundsD box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // All four corners are needed: under rotation, skew or mirroring any of them can end up as an
    // outer edge.
    for (const double x : xs) {
        for (const double y : ys) {
            // The inverse of x = xx * u + yx * v + tx and y = xy * u + yy * v + ty, so tx and ty
            // are subtracted before the inverse matrix is applied.
            const double u = (yy * (x - tx) - yx * (y - ty)) / determinant;
            const double v = (-xy * (x - tx) + xx * (y - ty)) / determinant;
            if (!std::isfinite(u) || !std::isfinite(v)) {
                return std::nullopt;
            }
            box.left = std::min(box.left, u);
            box.right = std::max(box.right, u);
            box.top = std::min(box.top, v);
            box.bottom = std::max(box.bottom, v);
        }
    }
    // An empty input rectangle gives equal edges and is answered with no value, so a returned box
    // always has an area.
    if (!(box.right > box.left) || !(box.bottom > box.top)) {
        return std::nullopt;
    }
    return box;
}

}  // namespace velmor::psd
