/*
 * Converts a colour lookup adjustment between the model and its Photoshop block, a versioned
 * descriptor that carries the lookup as an ICC device-link profile. Reading samples the embedded
 * profile onto a grid and registers the resulting table. Writing first parses the block kept from
 * the file and returns its bytes when they still give the same settings; otherwise it builds a new
 * descriptor and, for a table whose size fits one byte, a new profile. Offsets in the profile come
 * from fixed layouts, so the order and width of the writes must agree with them.
 */
#include "formats/psd/adjustment_blocks.h"

#include "core/adjust/color_lookup_profile.h"
#include "core/adjust/color_lookup_registry.h"
#include "core/adjust/color_lookup_table.h"
#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace velmor::psd {

namespace {

// Writes the characters alone, with no length or terminator, so signatures must be passed with
// their padding spaces, as in "mAB ".
void bytes(BigEndianWriter& writer, std::string_view text) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A four-character id as u32 0 and its bytes, any other as its length and bytes.
void id(BigEndianWriter& writer, std::string_view text) {
    writer.write_u32(text.size() == 4 ? 0 : static_cast<std::uint32_t>(text.size()));
    bytes(writer, text);
}

// The count is in UTF-16 units and includes the closing zero: "ab" gives 3, then 0061 0062 0000,
// and an empty text gives 1, then 0000.
void text(BigEndianWriter& writer, std::string_view utf8) {
    std::vector<std::uint16_t> units = utf8_to_utf16(utf8);
    units.push_back(0);
    writer.write_u32(static_cast<std::uint32_t>(units.size()));
    for (const std::uint16_t unit : units) {
        writer.write_u16(unit);
    }
}

void enumerated(BigEndianWriter& writer, std::string_view key, std::string_view type, std::string_view value) {
    id(writer, key);
    bytes(writer, "enum");
    id(writer, type);
    id(writer, value);
}

void raw(BigEndianWriter& writer, std::string_view key, std::span<const std::uint8_t> data) {
    id(writer, key);
    bytes(writer, "tdta");
    writer.write_u32(static_cast<std::uint32_t>(data.size()));
    writer.write_bytes(data);
}

// Padding counts from the start of the writer, not of the last element.
void pad_to(BigEndianWriter& writer, std::size_t multiple) {
    while (writer.bytes().size() % multiple != 0) {
        writer.write_u8(0);
    }
}

// An identity curve ("curv" without entries).
void identity_curve(BigEndianWriter& writer) {
    bytes(writer, "curv");
    writer.write_u32(0);
    writer.write_u32(0);
}

// Both separators count, so "luts\film/a.cube" gives "a.cube"; a name ending in a separator gives
// an empty string.
std::string after_last_separator(const std::string& name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

// Holds one en-US record. The length is in bytes and includes the closing zero (four letters give
// 10), and the string starts at 28, after 16 fixed bytes and the 12-byte record.
std::vector<std::uint8_t> icc_mluc(std::string_view utf8) {
    std::vector<std::uint16_t> units = utf8_to_utf16(utf8);
    units.push_back(0);
    BigEndianWriter writer;
    bytes(writer, "mluc");
    writer.write_u32(0);
    writer.write_u32(1);
    writer.write_u32(12);
    bytes(writer, "enUS");
    writer.write_u32(static_cast<std::uint32_t>(units.size() * 2));
    writer.write_u32(28);
    for (const std::uint16_t unit : units) {
        writer.write_u16(unit);
    }
    return std::move(writer.bytes());
}

// Only the grid changes colours; the curves and the matrix are identities. `table.samples` must
// hold 3 × size³ values, and the size must fit one byte, a limit photoshop_color_lookup_payload
// checks before calling.
std::vector<std::uint8_t> photoshop_color_lookup_profile(const ColorLookupTable& table, std::string_view description) {
    const auto n = static_cast<std::size_t>(table.size);
    const std::size_t grid_bytes = 6 * n * n * n;
    // The grid part starts at 152 with a 20-byte header, and the A curves follow at the next
    // multiple of 4. For size 33 the samples take 215622 bytes and end at 215794, so the curves
    // start at 215796.
    const std::size_t a_curves = 152 + ((grid_bytes + 23) / 4) * 4;

    BigEndianWriter lut;
    bytes(lut, "mAB ");
    lut.write_u32(0);
    lut.write_u8(3);
    lut.write_u8(3);
    lut.write_u16(0);
    // Offsets of the B curves, matrix, M curves, grid and A curves from the start of this element:
    // a 32-byte header, three 12-byte curves, twelve 4-byte matrix numbers and three more curves
    // give 32, 68, 116 and 152. Resizing one part moves those after it.
    lut.write_u32(32);
    lut.write_u32(68);
    lut.write_u32(116);
    lut.write_u32(152);
    lut.write_u32(static_cast<std::uint32_t>(a_curves));
    for (int curve = 0; curve < 3; ++curve) {
        identity_curve(lut);
    }
    // Matrix numbers are 16.16 fixed point, so 0x00010000 is 1.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            lut.write_u32(row == column ? 0x00010000u : 0u);
        }
    }
    for (int offset = 0; offset < 3; ++offset) {
        lut.write_u32(0);
    }
    for (int curve = 0; curve < 3; ++curve) {
        identity_curve(lut);
    }
    // The grid sizes have 16 one-byte slots; three inputs use the first three and the other 13
    // stay 0.
    for (int axis = 0; axis < 3; ++axis) {
        lut.write_u8(static_cast<std::uint8_t>(n & 0xff));
    }
    for (int index = 0; index < 13; ++index) {
        lut.write_u8(0);
    }
    // Two bytes per sample.
    lut.write_u8(2);
    lut.write_u8(0);
    lut.write_u16(0);
    // The profile needs blue, the last input, to vary fastest, while the table has red fastest.
    // With size 2 the second point written is (0, 0, 1), read from entry 4 × 3 = 12.
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t b = 0; b < n; ++b) {
                const std::size_t entry = (r + g * n + b * n * n) * 3;
                lut.write_u16(table.samples[entry]);
                lut.write_u16(table.samples[entry + 1]);
                lut.write_u16(table.samples[entry + 2]);
            }
        }
    }
    while (lut.bytes().size() < a_curves) {
        lut.write_u8(0);
    }
    // Function type 3 with gamma 1, a = 1 and the rest 0 gives y = x for inputs from 0 up.
    for (int curve = 0; curve < 3; ++curve) {
        bytes(lut, "para");
        lut.write_u32(0);
        lut.write_u16(3);
        lut.write_u16(0);
        for (const std::uint32_t parameter : {0x00010000u, 0x00010000u, 0u, 0u, 0u}) {
            lut.write_u32(parameter);
        }
    }

    BigEndianWriter sequence;
    bytes(sequence, "pseq");
    sequence.write_u32(0);
    sequence.write_u32(2);
    for (int entry = 0; entry < 2; ++entry) {
        for (int index = 0; index < 20; ++index) {
            sequence.write_u8(0);
        }
        for (int empty = 0; empty < 2; ++empty) {
            bytes(sequence, "mluc");
            sequence.write_u32(0);
            sequence.write_u32(0);
            sequence.write_u32(12);
        }
    }

    const std::array<std::pair<std::string_view, std::vector<std::uint8_t>>, 4> tags = {{
        {"desc", icc_mluc(description)},
        {"cprt", icc_mluc("No copyright, use freely")},
        {"pseq", std::move(sequence.bytes())},
        {"A2B0", std::move(lut.bytes())},
    }};

    BigEndianWriter profile;
    // Size placeholder, overwritten at the end once the length is known.
    profile.write_u32(0);
    bytes(profile, "vlmr");
    profile.write_u32(0x04000000u);
    bytes(profile, "link");
    bytes(profile, "RGB ");
    bytes(profile, "RGB ");
    for (const std::uint16_t part : {2026, 1, 1, 0, 0, 0}) {
        profile.write_u16(part);
    }
    bytes(profile, "acsp");
    for (int field = 0; field < 4; ++field) {
        profile.write_u32(0);  // platform, flags, manufacturer, model
    }
    profile.write_u64(0);  // attributes
    profile.write_u32(0);  // perceptual
    // The D50 white point (about 0.9642, 1, 0.8249) in 16.16 fixed point.
    profile.write_u32(0x0000F6D6u);
    profile.write_u32(0x00010000u);
    profile.write_u32(0x0000D32Du);
    bytes(profile, "vlmr");
    // These zeros complete the 128-byte header that the first tag offset counts on.
    for (int index = 0; index < 44; ++index) {
        profile.write_u8(0);
    }
    profile.write_u32(static_cast<std::uint32_t>(tags.size()));
    // Data begins after the header, the tag count and a 12-byte row per tag: 128 + 4 + 48 = 180.
    // The offset rounds up exactly as pad_to does below, so both loops must take the tags in the
    // same order; the recorded sizes leave the padding out.
    std::size_t offset = 128 + 4 + 12 * tags.size();
    for (const auto& [signature, element] : tags) {
        bytes(profile, signature);
        profile.write_u32(static_cast<std::uint32_t>(offset));
        profile.write_u32(static_cast<std::uint32_t>(element.size()));
        offset = (offset + element.size() + 3) / 4 * 4;
    }
    for (const auto& [signature, element] : tags) {
        profile.write_bytes(element);
        pad_to(profile, 4);
    }
    std::vector<std::uint8_t> result = std::move(profile.bytes());
    const auto size = static_cast<std::uint32_t>(result.size());
    result[0] = static_cast<std::uint8_t>(size >> 24);
    result[1] = static_cast<std::uint8_t>(size >> 16);
    result[2] = static_cast<std::uint8_t>(size >> 8);
    result[3] = static_cast<std::uint8_t>(size);
    return result;
}

// Gives nothing when the version numbers differ or the descriptor cannot be read. A missing or
// unusable profile is no failure: the settings come back without a table from it.
std::optional<AdjustmentSettings> parse_photoshop_color_lookup_adjustment(AdjustmentPayload payload) {
    DescriptorObject descriptor;
    try {
        BigEndianReader reader(payload);
        if (reader.read_u16() != 1 || reader.read_u32() != 16) {
            return std::nullopt;
        }
        descriptor = read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::color_lookup;
    ColorLookupAdjustment& lookup = settings.color_lookup;
    if (const DescriptorValue* name = descriptor_value(descriptor, "Nm  ");
        name != nullptr && name->kind == DescriptorValue::Kind::text) {
        lookup.name = after_last_separator(name->text);
    }
    const DescriptorValue* profile = descriptor_value(descriptor, "profile");
    if (profile != nullptr && profile->kind == DescriptorValue::Kind::raw_data && !profile->data.empty()) {
        int grid = color_lookup_profile_grid(profile->data);
        // A profile that reports no grid is sampled at 33 points per axis and finer grids are cut
        // to 65: 17 stays 17, 129 becomes 65.
        grid = grid == 0 ? 33 : std::min(grid, 65);
        if (std::optional<std::vector<std::uint16_t>> samples = sample_color_lookup_profile(profile->data, grid)) {
            if (std::shared_ptr<const ColorLookupTable> table = make_color_lookup_table(grid, std::move(*samples))) {
                // Must come before the move below, which empties `table`.
                register_color_lookup_table(table);
                lookup.table = std::move(table);
            }
        }
    }
    return settings;
}

std::vector<std::uint8_t> photoshop_color_lookup_payload(const ColorLookupAdjustment& lookup,
                                                         const UnknownPsdBlock* kept) {
    if (kept != nullptr) {
        // Comparing parsed settings lets an unedited block go back byte for byte, with any items
        // this writer does not produce. An unreadable block falls through to a rebuild.
        const std::optional<AdjustmentSettings> read = parse_photoshop_color_lookup_adjustment(kept->payload);
        if (read && read->color_lookup == lookup) {
            return kept->payload;
        }
    }
    const ColorLookupTable* table = lookup.table != nullptr && lookup.table->valid() ? lookup.table.get() : nullptr;
    // The grid-point fields of the profile are one byte, so a 256-point table is written without one.
    const bool profile = table != nullptr && table->size <= 255;
    const bool source = profile && !table->source.empty() && (table->format == "cube" || table->format == "3dl");
    BigEndianWriter writer;
    writer.write_u16(1);
    writer.write_u32(16);
    // An empty class name: one UTF-16 unit, the terminator.
    writer.write_u32(1);
    writer.write_u16(0);
    id(writer, "null");
    // Must equal the number of items written below: lookupType, Nm and Dthr make 3, the profile 4,
    // and the five source items 9.
    writer.write_u32(source ? 9 : profile ? 4 : 3);
    enumerated(writer, "lookupType", "colorLookupType", "3DLUT");
    id(writer, "Nm  ");
    bytes(writer, "TEXT");
    text(writer, lookup.name);
    id(writer, "Dthr");
    bytes(writer, "bool");
    writer.write_u8(0);
    if (profile) {
        raw(writer, "profile", photoshop_color_lookup_profile(*table, lookup.name));
    }
    if (source) {
        enumerated(writer, "LUTFormat", "LUTFormatType", table->format == "cube" ? "LUTFormatCUBE" : "LUTFormat3DL");
        enumerated(writer, "dataOrder", "colorLookupOrder", "rgbOrder");
        enumerated(writer, "tableOrder", "colorLookupOrder", "bgrOrder");
        raw(writer, "LUT3DFileData", table->source);
        id(writer, "LUT3DFileName");
        bytes(writer, "TEXT");
        text(writer, lookup.name);
    }
    pad_to(writer, 4);
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
