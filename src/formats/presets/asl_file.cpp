/*
 * Reads and writes style libraries: a short header, a patterns section, then a counted run of
 * style records, each with its own length. read_asl checks the frame and gives each record's bytes
 * to read_style_record, so a damaged record costs only itself, while read_patterns_section does
 * the same work for patterns under one pixel budget. read_asl_styles reaches the same reader
 * without the patterns, by joining the header, with its pattern length set to zero, to the styles
 * part. write_asl builds the same layout from style_record, and its descriptor keys must stay in
 * step with those the reading half looks up.
 */
#include "formats/presets/asl_file.h"

#include "formats/presets/photoshop_zstring.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_values_p.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/patterns_block.h"
#include "formats/psd/vector_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using detail::enum_value;
using detail::long_value;
using detail::object_value;
using detail::text_value;
using detail::unit_value;

// Version (2), signature (4), a 16-bit value that read_asl discards (2) and the patterns length
// (4), which therefore sits in bytes 8 to 11.
constexpr std::size_t kHeaderBytes = 12;

// The size test comes first because it protects the indexing here and in the two functions that
// read the header directly. Version 2 is part of the match.
bool starts_asl(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kHeaderBytes && bytes[0] == 0x00 && bytes[1] == 0x02 && bytes[2] == '8' &&
           bytes[3] == 'B' && bytes[4] == 'S' && bytes[5] == 'L';
}

// Missing and non-text items both give an empty string, which read_style_record treats as no name
// or no id.
std::string text_of(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string();
}

// Rounded half away from zero and clamped; not a number gives the low end.
std::int32_t rounded_clamped(double v, double low, double high) {
    // The infinities end here as well, so positive infinity gives the low end, not the high one.
    if (!std::isfinite(v)) {
        return static_cast<std::int32_t>(low);
    }
    return static_cast<std::int32_t>(std::clamp(std::round(v), low, high));
}

// An empty result means "not given", which a fallback number could not express. Items of the
// integer kinds count as not given.
std::optional<double> percent_number(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr ||
        (value->kind != DescriptorValue::Kind::number && value->kind != DescriptorValue::Kind::unit_number)) {
        return std::nullopt;
    }
    return value->number;
}

// The channel of a "Blnd" element: 0 gray, 1 red, 2 green, 3 blue.
std::optional<std::size_t> blend_if_channel(const DescriptorObject& element) {
    // The channel is the enumerated value in the first item of a reference, so the list is checked
    // for emptiness before front() is used.
    const DescriptorValue* chnl = descriptor_value(element, "Chnl");
    if (chnl == nullptr || chnl->kind != DescriptorValue::Kind::reference || chnl->reference.empty() ||
        chnl->reference.front().form != "Enmr") {
        return std::nullopt;
    }
    // The position in this array is the index into blend_if.channels. It must match the array in
    // blend_options_object, or channels would change places between writing and reading.
    static constexpr std::array<const char*, 4> kIds{"Gry ", "Rd  ", "Grn ", "Bl  "};
    for (std::size_t c = 0; c < kIds.size(); ++c) {
        if (chnl->reference.front().value == kIds[c]) {
            return c;
        }
    }
    return std::nullopt;
}

// The keys come in the order black low, black high, white low, white high. A missing black level
// is 0 and a missing white level 255, so an element without levels covers the full range. Whether
// the levels are in a valid order is left to the caller.
BlendIfThresholds thresholds_of(const DescriptorObject& element, const std::array<const char*, 4>& keys) {
    const auto level = [&](const char* key, double fallback) {
        return static_cast<std::uint8_t>(rounded_clamped(descriptor_number(element, key, fallback), 0.0, 255.0));
    };
    return BlendIfThresholds{level(keys[0], 0.0), level(keys[1], 0.0), level(keys[2], 255.0),
                             level(keys[3], 255.0)};
}

// Empty when nothing usable was found, which read_style_record needs to know in order to reject a
// style that has no effects either. Problems with single items only add notes.
std::optional<AslBlendSettings> read_blend_options(const DescriptorObject& options, const std::string& label,
                                                   std::vector<std::string>& notes) {
    AslBlendSettings settings;
    bool recognised = false;
    if (const std::optional<double> opacity = percent_number(options, "Opct")) {
        settings.opacity = rounded_clamped(*opacity, 0.0, 100.0);
        recognised = true;
    }
    if (const DescriptorValue* mode = descriptor_value(options, "Md  ");
        mode != nullptr && mode->kind == DescriptorValue::Kind::enumerated) {
        settings.blend_mode = blend_mode_from_lfx2_enum(mode->enum_value);
        recognised = true;
    }
    // Channels are judged one by one: an unknown channel or a bad range is noted and skipped, and
    // the rest of the list still counts.
    if (const DescriptorValue* blnd = descriptor_value(options, "Blnd");
        blnd != nullptr && blnd->kind == DescriptorValue::Kind::list) {
        for (const DescriptorValue& item : blnd->items) {
            if (item.kind != DescriptorValue::Kind::object || item.object == nullptr) {
                continue;
            }
            const std::optional<std::size_t> channel = blend_if_channel(*item.object);
            if (!channel) {
                notes.push_back(label + ": Blend If channel is not supported and was ignored");
                continue;
            }
            const BlendIfThresholds source = thresholds_of(*item.object, {"SrcB", "Srcl", "SrcW", "Srcm"});
            const BlendIfThresholds below = thresholds_of(*item.object, {"DstB", "Dstl", "DstW", "Dstt"});
            // Both ranges must be valid for either to be stored, otherwise the channel keeps its
            // default.
            if (!blend_if_thresholds_are_valid(source) || !blend_if_thresholds_are_valid(below)) {
                notes.push_back(label + ": invalid Blend If range was ignored");
                continue;
            }
            settings.blend_if.channels[*channel] = BlendIfChannelRanges{source, below};
            recognised = true;
        }
    }
    if (const std::optional<double> fill = percent_number(options, "fillOpacity")) {
        settings.fill_opacity = rounded_clamped(*fill, 0.0, 100.0);
        recognised = true;
    }
    // Gathers all unhandled keys into one note, separated by commas. A key that gains support
    // above must also join the skip list below, or it would still be reported as ignored.
    std::string others;
    for (const DescriptorObject::KeyEntry& entry : options.entries) {
        if (entry.key == "Opct" || entry.key == "Md  " || entry.key == "Blnd" || entry.key == "fillOpacity") {
            continue;
        }
        others += others.empty() ? entry.key : ", " + entry.key;
    }
    if (!others.empty()) {
        notes.push_back(label + ": unsupported blending options were ignored (" + others + ")");
    }
    return recognised ? std::optional<AslBlendSettings>(settings) : std::nullopt;
}

// One record's data; throws for a damaged record, notes on a passed-over one.
std::optional<AslStyle> read_style_record(std::span<const std::uint8_t> data, const std::string& record_label,
                                          const CmykToRgbTransform* cmyk, std::vector<std::string>& notes) {
    BigEndianReader reader(data);
    if (reader.read_u32() != 16) {
        notes.push_back(record_label + ": unsupported descriptor version");
        return std::nullopt;
    }
    const DescriptorObject info = read_descriptor(reader);
    AslStyle style;
    style.name = photoshop_zstring_display_text(text_of(info, "Nm  "));
    style.id = text_of(info, "Idnt");
    // Notes gathered while the record is read are kept only when it reads whole.
    std::vector<std::string> record_notes;
    if (style.name.empty()) {
        // The record's label stands in for the name, both in the result and in the notes that
        // follow.
        style.name = record_label;
        record_notes.push_back(record_label + ": style has no name");
    }
    // A reference, so style.name must not be moved from or cleared while notes are still being
    // written.
    const std::string& label = style.name;
    // The limit is in bytes of the stored string. A replaced id no longer matches the one in the
    // file, which is why it is noted.
    if (style.id.empty() || style.id.size() > 255) {
        style.id = generate_pattern_uuid();
        record_notes.push_back(label + ": style id was missing or invalid and has been replaced");
    }
    // Returns after this point must call it first, or the gathered notes are lost. An exception
    // bypasses it, and read_asl then writes a single note for the record.
    const auto keep_notes = [&] { notes.insert(notes.end(), record_notes.begin(), record_notes.end()); };
    if (reader.read_u32() != 16) {
        record_notes.push_back(label + ": unsupported style descriptor version");
        keep_notes();
        return std::nullopt;
    }
    const DescriptorObject descriptor = read_descriptor(reader);
    // Effects may be missing as long as blending options are present; the style then keeps its
    // default effects.
    const DescriptorObject* lefx = descriptor_object(descriptor, "Lefx");
    if (lefx != nullptr) {
        style.style = layer_style_from_lefx_descriptor(*lefx, cmyk);
    }
    if (const DescriptorObject* options = descriptor_object(descriptor, "blendOptions")) {
        style.blend_settings = read_blend_options(*options, label, record_notes);
    }
    // Options holding nothing but unsupported keys give no settings, so such a record is turned
    // down here too.
    if (lefx == nullptr && !style.blend_settings) {
        record_notes.push_back(label + ": style contains no supported effects or blending options");
        keep_notes();
        return std::nullopt;
    }
    keep_notes();
    return style;
}

// The patterns section, record by record, so that a pattern over budget is
// left out while the ones after it are still read.
std::vector<PatternResource> read_patterns_section(std::span<const std::uint8_t> section,
                                                   const CmykToRgbTransform* cmyk, const PatternLibraryLimits& limits,
                                                   bool& left_out) {
    std::vector<PatternResource> patterns;
    // One budget serves all the records, so the limits hold for the section as a whole and not for
    // each pattern.
    PatternDecodeBudget budget{limits.max_total_pixels, limits.max_plane_samples};
    std::size_t position = 0;
    // A tail under 16 bytes is ignored. The subtraction cannot wrap, because position never passes
    // the section's end.
    while (section.size() - position >= 16) {
        BigEndianReader length_reader(section.subspan(position, 4));
        const std::uint32_t length = length_reader.read_u32();
        // Written as a subtraction so that a huge length cannot wrap an addition; the loop
        // condition leaves at least 16 bytes to take the 4 from.
        if (length > section.size() - position - 4) {
            break;
        }
        const std::size_t record_bytes = 4 + static_cast<std::size_t>(length);
        // Starts at the length field, not after it, and ends with the record, so parsing cannot
        // run into the next one.
        BigEndianReader record(section.subspan(position, record_bytes));
        try {
            if (std::optional<PatternResource> pattern = parse_single_pattern(record, cmyk, nullptr, &budget)) {
                pattern->origin = 1;
                patterns.push_back(std::move(*pattern));
            }
        } catch (const PatternBudgetExceeded&) {
            // Falls through to the advance below, which relies on the stored length and not on how
            // far the parser got. Other errors end the section but keep the patterns already read.
            left_out = true;
        } catch (const std::exception&) {
            break;
        }
        position += record_bytes;
        // A length of 10 skips 2 more bytes. The minimum keeps position within the section when
        // the last padding is missing.
        position += std::min<std::size_t>((4 - length % 4) % 4, section.size() - position);
    }
    return patterns;
}

}  // namespace

// Succeeds only with at least one style; patterns alone do not count. Problems with the frame fill
// the error, while problems with single patterns or styles become notes.
std::optional<AslReadResult> read_asl(std::span<const std::uint8_t> bytes, std::string& error,
                                      const CmykToRgbTransform* cmyk, const PatternLibraryLimits& limits) {
    error.clear();
    if (bytes.size() > limits.max_file_bytes) {
        error = "ASL file exceeds the " + std::to_string(limits.max_file_bytes / 1048576) + " MiB import limit";
        return std::nullopt;
    }
    // Declared outside the try block so that the handler at the end can still return the styles
    // decoded before the damage.
    AslReadResult result;
    BigEndianReader reader(bytes);
    try {
        const std::uint16_t version = reader.read_u16();
        // Tested before the version, although it follows it in the file, so that a foreign file is
        // not reported as an unsupported version.
        if (key_string(read_signature(reader)) != "8BSL") {
            error = "Not a Photoshop ASL file";
            return std::nullopt;
        }
        if (version != 2) {
            error = "Unsupported ASL version " + std::to_string(version);
            return std::nullopt;
        }
        (void)reader.read_u16();
        const std::uint32_t patterns_length = reader.read_u32();
        if (reader.remaining() < patterns_length) {
            error = "ASL patterns section is truncated";
            return std::nullopt;
        }
        const std::span<const std::uint8_t> section = reader.read_span(patterns_length);
        if (patterns_length > 0) {
            bool left_out = false;
            result.patterns = read_patterns_section(section, cmyk, limits, left_out);
            if (left_out) {
                result.notes.emplace_back(
                    "Some patterns were left out because the file holds more pattern pixels than one import allows");
            }
        }
        const std::uint32_t count = reader.read_u32();
        // Checked before the loop, so an absurd count is refused instead of being worked through.
        if (count > kMaxAslStyles) {
            error = "ASL style count exceeds " + std::to_string(kMaxAslStyles);
            return std::nullopt;
        }
        for (std::uint32_t i = 1; i <= count; ++i) {
            const std::string record_label = "Style " + std::to_string(i);
            // A missing or cut-off record stops the loop but keeps the styles before it; no later
            // record could be located without this one's length.
            if (reader.remaining() < 4) {
                result.notes.push_back(record_label + ": file ends before the record");
                break;
            }
            const std::uint32_t length = reader.read_u32();
            if (reader.remaining() < length) {
                result.notes.push_back(record_label + ": record is truncated");
                break;
            }
            const std::span<const std::uint8_t> data = reader.read_span(length);
            // Moves to the next record before this one is decoded, so a failure below cannot put
            // the reader out of step. A length of 10 skips 2 bytes, and the last record may lack
            // its padding.
            reader.skip(std::min<std::size_t>((4 - length % 4) % 4, reader.remaining()));
            try {
                // Local to the record, so that an exception drops these notes and leaves only the
                // line about the damage.
                std::vector<std::string> notes;
                if (std::optional<AslStyle> style = read_style_record(data, record_label, cmyk, notes)) {
                    result.styles.push_back(std::move(*style));
                }
                result.notes.insert(result.notes.end(), notes.begin(), notes.end());
            } catch (const std::exception&) {
                result.notes.push_back(record_label + ": record is damaged and was skipped");
            }
        }
    } catch (const std::exception&) {
        if (result.styles.empty()) {
            error = "ASL file is damaged";
            return std::nullopt;
        }
        result.notes.emplace_back("The file is damaged past the last decoded style");
        return result;
    }
    if (result.styles.empty()) {
        error = "The file contains no usable styles";
        return std::nullopt;
    }
    return result;
}

// Tells a caller that holds only the header where the styles begin. Bytes 00 00 01 00 give 256, so
// the style count stands at 12 + 256 = 268.
std::optional<std::uint32_t> asl_patterns_section_length(std::span<const std::uint8_t> header) {
    if (!starts_asl(header)) {
        return std::nullopt;
    }
    // Each byte is widened before the shift; a plain byte would become a signed int, and shifting
    // a high one by 24 would reach the sign bit.
    return (std::uint32_t{header[8]} << 24) | (std::uint32_t{header[9]} << 16) | (std::uint32_t{header[10]} << 8) |
           std::uint32_t{header[11]};
}

// The styles part must begin at the style count, directly after the patterns section. The result
// has no patterns.
std::optional<AslReadResult> read_asl_styles(std::span<const std::uint8_t> header,
                                             std::span<const std::uint8_t> styles_part, std::string& error,
                                             const CmykToRgbTransform* cmyk) {
    error.clear();
    if (!starts_asl(header)) {
        error = "Not a Photoshop ASL file";
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(header.begin(), header.begin() + kHeaderBytes);
    // With a length of zero read_asl goes straight on to the count. Keeping the old length would
    // make it take style records for patterns. The file size limit now applies to these 12 bytes
    // plus the styles part.
    std::fill(buffer.begin() + 8, buffer.end(), std::uint8_t{0});
    buffer.insert(buffer.end(), styles_part.begin(), styles_part.end());
    return read_asl(buffer, error, cmyk, kAslImportLimits);
}

namespace {

// The flag is set for ids that are not four characters long: false for "Lefx", true for
// "blendOptions".
DescriptorValue class_object(const std::string& class_id) { return object_value(class_id, class_id.size() != 4); }

// Encodes the effects with the layer style writer and parses the descriptor back out of its
// payload, so that they need no second encoder here. The descriptor starts after the first 8
// bytes.
DescriptorValue lefx_object(const LayerStyle& style) {
    const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(style);
    BigEndianReader reader(payload);
    reader.skip(8);
    DescriptorValue value = class_object("Lefx");
    *value.object = read_descriptor(reader);
    // Set again because the assignment above replaced the whole object, including the class that
    // class_object had given it.
    value.object->class_id = "Lefx";
    value.object->class_id_is_text = false;
    return value;
}

// The counterpart of blend_if_channel and thresholds_of: the reference form and the eight level
// keys must be spelled as they are looked up there.
DescriptorValue blend_if_element(const BlendIfChannelRanges& ranges, const char* channel) {
    DescriptorValue element = class_object("Blnd");
    DescriptorValue chnl;
    chnl.kind = DescriptorValue::Kind::reference;
    DescriptorReferenceItem item;
    item.form = "Enmr";
    item.class_id = "Chnl";
    item.key = "Chnl";
    item.value = channel;
    chnl.reference.push_back(std::move(item));
    DescriptorObject& object = *element.object;
    put_value(object, "Chnl", std::move(chnl));
    const BlendIfThresholds& s = ranges.this_layer;
    const BlendIfThresholds& d = ranges.underlying_layer;
    put_value(object, "SrcB", long_value(s.black_low));
    put_value(object, "Srcl", long_value(s.black_high));
    put_value(object, "SrcW", long_value(s.white_low));
    put_value(object, "Srcm", long_value(s.white_high));
    put_value(object, "DstB", long_value(d.black_low));
    put_value(object, "Dstl", long_value(d.black_high));
    put_value(object, "DstW", long_value(d.white_low));
    put_value(object, "Dstt", long_value(d.white_high));
    return element;
}

// Opacity and mode are written even at ordinary values, so read_blend_options recognises the
// object. A fill opacity of 100 and an identity Blend If are left out.
DescriptorValue blend_options_object(const AslBlendSettings& settings) {
    DescriptorValue value = class_object("blendOptions");
    DescriptorObject& object = *value.object;
    put_value(object, "Opct", unit_value("#Prc", settings.opacity));
    put_value(object, "Md  ", enum_value("BlnM", blend_mode_lfx2_string(settings.blend_mode)));
    if (settings.fill_opacity != 100) {
        put_value(object, "fillOpacity", unit_value("#Prc", settings.fill_opacity));
    }
    if (!blend_if_is_identity(settings.blend_if)) {
        static constexpr std::array<const char*, 4> kIds{"Gry ", "Rd  ", "Grn ", "Bl  "};
        DescriptorValue list;
        list.kind = DescriptorValue::Kind::list;
        // Once the list is needed all four channels go in, including those that change nothing.
        for (std::size_t c = 0; c < kIds.size(); ++c) {
            list.items.push_back(blend_if_element(settings.blend_if.channels[c], kIds[c]));
        }
        put_value(object, "Blnd", std::move(list));
    }
    return value;
}

// Writes the identity descriptor before the style descriptor, each after its own version number of
// 16, which is the order read_style_record expects.
std::vector<std::uint8_t> style_record(const AslStyle& style) {
    BigEndianWriter record;
    record.write_u32(16);
    DescriptorObject info;
    info.class_id = "null";
    put_value(info, "Nm  ", text_value(style.name));
    put_value(info, "Idnt", text_value(style.id));
    write_descriptor(record, info);
    record.write_u32(16);
    DescriptorObject descriptor;
    descriptor.class_id = "Styl";
    put_value(descriptor, "documentMode", class_object("documentMode"));
    put_value(descriptor, "Lefx", lefx_object(style.style));
    if (style.blend_settings) {
        put_value(descriptor, "blendOptions", blend_options_object(*style.blend_settings));
    }
    write_descriptor(record, descriptor);
    // The padding becomes part of the record and of its stored length: 30 bytes grow to 32, and
    // the reader's own padding step then skips nothing.
    while (record.bytes().size() % 4 != 0) {
        record.write_u8(0);
    }
    return std::move(record.bytes());
}

}  // namespace

// Sections are built in memory first because each length stands ahead of its data. checked_u32
// guards the narrowing of the sizes to the 32-bit fields.
std::vector<std::uint8_t> write_asl(std::span<const AslStyle> styles, std::span<const PatternResource> patterns) {
    BigEndianWriter writer;
    writer.write_u16(2);
    writer.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("8BSL"), 4));
    // The 16-bit value that read_asl reads past without checking.
    writer.write_u16(3);
    if (patterns.empty()) {
        // A zero length stands for no patterns; the field itself must still be there, since the
        // style count is found by it.
        writer.write_u32(0);
    } else {
        const std::vector<std::uint8_t> section = detail::serialize_patterns_block(patterns);
        writer.write_u32(checked_u32(section.size(), "ASL patterns section"));
        writer.write_bytes(section);
    }
    writer.write_u32(checked_u32(styles.size(), "ASL style count"));
    for (const AslStyle& style : styles) {
        const std::vector<std::uint8_t> record = style_record(style);
        // Covers the padding added by style_record, so nothing needs to be filled in between
        // records.
        writer.write_u32(checked_u32(record.size(), "ASL style record"));
        writer.write_bytes(record);
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
