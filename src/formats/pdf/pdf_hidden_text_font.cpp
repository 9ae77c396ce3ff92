/*
 * Assembles a minimal TrueType font in memory. One function builds the bytes of each table, and
 * hidden_text_font lays them out behind a table directory, padded to four bytes. The checksum over
 * the finished file goes into the head table last, since it covers everything else. Several tables
 * repeat facts about the single glyph, so a change to its outline must be carried through the
 * others.
 */
#include "formats/pdf/pdf_hidden_text_font.h"

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace velmor::pdf {

namespace {

struct Table {
    std::vector<std::uint8_t> bytes;

    void u16(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
};

// Big-endian u32 words summed modulo 2^32, a partial last word zero-filled.
[[nodiscard]] std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0U);
        }
        sum += word;
    }
    return sum;
}

[[nodiscard]] Table glyf() {
    Table t;
    t.i16(1);
    for (const std::int16_t bound : {0, 0, 1000, 1000}) {
        t.i16(bound);
    }
    t.u16(3);
    t.u16(0);
    // Flag 1 marks an on-curve point whose coordinates are stored as full 16-bit deltas, so the
    // arrays below hold one word per point.
    for (int i = 0; i < 4; ++i) {
        t.bytes.push_back(1);
    }
    // Deltas, not positions: together with the y values they visit (0, 0), (0, 1000), (1000, 1000)
    // and (1000, 0).
    for (const std::int16_t dx : {0, 0, 1000, 0}) {
        t.i16(dx);
    }
    for (const std::int16_t dy : {0, 1000, 0, -1000}) {
        t.i16(dy);
    }
    return t;
}

[[nodiscard]] Table head() {
    Table t;
    t.u32(0x00010000);
    t.u32(0x00010000);
    t.u32(0);  // checkSumAdjustment, set once the font is whole
    t.u32(0x5F0F3CF5);
    t.u16(3);
    t.u16(1000);
    t.u32(0);
    t.u32(0);
    t.u32(0);
    t.u32(0);
    for (const std::int16_t bound : {0, 0, 1000, 1000}) {
        t.i16(bound);
    }
    t.u16(0);
    t.u16(8);
    t.i16(2);
    t.i16(0);
    t.i16(0);
    return t;
}

[[nodiscard]] Table hhea() {
    Table t;
    t.u32(0x00010000);
    t.i16(1000);
    t.i16(0);
    t.i16(0);
    t.u16(1000);
    t.i16(0);
    t.i16(0);
    t.i16(1000);
    t.i16(1);
    t.i16(0);
    t.i16(0);
    for (int i = 0; i < 4; ++i) {
        t.i16(0);
    }
    t.i16(0);
    t.u16(1);
    return t;
}

[[nodiscard]] Table hmtx() {
    Table t;
    t.u16(1000);
    t.i16(0);
    return t;
}

[[nodiscard]] Table loca(std::size_t glyf_length) {
    Table t;
    t.u16(0);
    // Short offsets count in units of two bytes, so the glyph length must be even: 34 bytes are
    // stored as 17.
    t.u16(static_cast<std::uint16_t>(glyf_length / 2));
    return t;
}

[[nodiscard]] Table maxp() {
    Table t;
    t.u32(0x00010000);
    // One glyph with four points in one contour, in agreement with glyf().
    for (const std::uint16_t value : {1, 4, 1, 0, 0, 1}) {
        t.u16(value);
    }
    for (int i = 0; i < 8; ++i) {
        t.u16(0);
    }
    return t;
}

}  // namespace

std::vector<std::uint8_t> hidden_text_font() {
    const Table glyph = glyf();
    // The directory has to be sorted by tag, so a new table goes in at its alphabetical place.
    const std::array<std::pair<const char*, Table>, 6> tables{{
        {"glyf", glyph},
        {"head", head()},
        {"hhea", hhea()},
        {"hmtx", hmtx()},
        {"loca", loca(glyph.bytes.size())},
        {"maxp", maxp()},
    }};
    Table font;
    font.u32(0x00010000);
    font.u16(6);
    // Search fields derived from the six tables: 4 is the largest power of two not above 6, giving
    // 4 * 16 = 64, log2(4) = 2 and 6 * 16 - 64 = 32.
    font.u16(64);
    font.u16(2);
    font.u16(32);
    std::uint32_t offset = 12 + 16 * tables.size();
    std::size_t head_offset = 0;
    for (const auto& [tag, table] : tables) {
        font.bytes.insert(font.bytes.end(), tag, tag + 4);
        font.u32(checksum(table.bytes));
        font.u32(offset);
        font.u32(static_cast<std::uint32_t>(table.bytes.size()));
        if (std::string_view(tag, 4) == "head") {
            head_offset = offset;
        }
        // Must round exactly as the padding in the next loop does, or later offsets miss their
        // tables: glyf at 108 with 34 bytes puts head at 144.
        offset += static_cast<std::uint32_t>((table.bytes.size() + 3) & ~std::size_t{3});
    }
    for (const auto& [tag, table] : tables) {
        font.bytes.insert(font.bytes.end(), table.bytes.begin(), table.bytes.end());
        font.bytes.resize((font.bytes.size() + 3) & ~std::size_t{3}, 0);
    }
    // Computed while the field is still zero; storing it makes the whole file sum to the constant.
    const std::uint32_t adjustment = 0xB1B0AFBAU - checksum(font.bytes);
    for (std::size_t k = 0; k < 4; ++k) {
        font.bytes[head_offset + 8 + k] = static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    }
    return font.bytes;
}

}  // namespace velmor::pdf
