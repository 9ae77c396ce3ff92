// Intel-order Photoshop layer data turned big-endian: block layouts by key,
// descriptors, the layer records and what makes a block or a file fail.

#include "formats/psd/little_endian_blocks.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace velmor::psd::testing;

// The flag is large_document. When it is true, le_layer_info below writes channel lengths in 8
// bytes instead of 4 and PackBits row counts in 4 bytes instead of 2. The tests of single blocks
// use only the false form.
const LittleEndianSource kNormal{false};
const LittleEndianSource kLarge{true};

Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
Bytes le64(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) {
        // Shifting by 8 * i puts the lowest byte first, so 4 becomes a 4 followed by seven zero
        // bytes.
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return b;
}
Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A four-letter code is stored as one 32-bit number, so Intel order turns its letters around:
// "luni" lies in the data as "inul".
Bytes reversed(const std::string& s) { return Bytes(s.rbegin(), s.rend()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
Bytes repeat(const Bytes& part, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// An empty optional means the block cannot be converted, while an empty Bytes is the successful
// conversion of an empty payload. The tables below keep the two apart.
std::optional<Bytes> layer_block(const std::string& key, const Bytes& payload) {
    return layer_block_to_big_endian(key, payload, kNormal);
}

// A descriptor written big-endian, then every field reversed by hand: the
// class id "null", one "long" 7 under "Vrsn", one "UntF" under "Rds ".
Bytes le_descriptor() {
    // A length of 0 before a code says that a four-letter id follows. The name counts one UTF-16
    // unit, its closing zero. In the last number the exponent field 0x401 stands for 2 to the
    // power 2 and the fraction for 1.125, which gives 4.5.
    return cat({le32(16), le32(1), le16(0), le32(0), reversed("null"), le32(2),  // version, name, class, count
                le32(0), reversed("Vrsn"), reversed("long"), le32(7),            // Vrsn: long 7
                le32(0), reversed("Rds "), reversed("UntF"), reversed("#Pxl"), le64(0x4012000000000000)});  // 4.5
}

// The expected bytes come from the real descriptor writer, so a row also fails when the converter
// and the writer disagree on the layout. The version 16 is written separately because
// write_descriptor does not write it.
Bytes be_descriptor() {
    BigEndianWriter writer;
    writer.write_u32(16);
    DescriptorObject object = d_object_of("null", {{"Vrsn", d_long(7)}, {"Rds ", d_unit("#Pxl", 4.5)}});
    object.class_name = "";
    write_descriptor(writer, object);
    return writer.bytes();
}

TEST(PsdLittleEndianBlocks, LayerBlocksByKey) {
    struct Case {
        const char* key;
        Bytes payload;
        std::optional<Bytes> converted;
    };
    // 2 + 2 + 96 = 100 bytes. The 7 and 8 are single bytes that must keep their order while the
    // 16-bit values around them swap. The halves of 0x0102 differ, so a missed swap shows.
    Bytes hue = cat({le16(2), Bytes{7, 8}, repeat(le16(0x0102), 48)});
    Bytes hue_big = cat({be16(2), Bytes{7, 8}, repeat(be16(0x0102), 48)});
    // 2 + 290 = 292 bytes. Two rows below add a "Lvls" tail to it, and they differ only in the
    // tail's last number: 29 converts, 28 does not.
    Bytes levels = cat({le16(2), repeat(le16(0x0a0b), 145)});
    Bytes levels_big = cat({be16(2), repeat(be16(0x0a0b), 145)});
    // Most keys have a row that converts and a row that differs from it in one respect. Zero bytes
    // after the known fields pass as padding and are copied, but a nonzero one fails the block, as
    // the two six-byte "lyid" rows show. "grdm" converts only when empty. Keys without a layout of
    // their own, such as "xyz" and "abcd", are searched for a descriptor at the start or behind a
    // 4-byte or 2-byte number.
    const std::vector<Case> cases = {
        {"lyid", {1, 0, 0, 0}, Bytes{0, 0, 0, 1}},
        {"lyid", {1, 0, 0, 0, 0, 1}, std::nullopt},
        {"lyid", {1, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 1, 0, 0}},
        {"iOpa", {200, 1, 2, 3}, Bytes{200, 1, 2, 3}},
        {"luni", cat({le32(2), le16('A'), le16(0x263a)}), cat({be32(2), be16('A'), be16(0x263a)})},
        {"luni", cat({le32(3), le16('A')}), std::nullopt},
        {"blnc", cat({repeat(le16(0x0102), 9), Bytes{1, 0}}), cat({repeat(be16(0x0102), 9), Bytes{1, 0}})},
        {"blnc", repeat(le16(1), 8), std::nullopt},
        {"blnc", cat({repeat(le16(1), 9), Bytes{0, 0, 5}}), std::nullopt},
        {"hue2", hue, hue_big},
        {"hue2", cat({hue, Bytes{0}}), std::nullopt},
        {"levl", levels, levels_big},
        {"levl", cat({levels, reversed("Lvls"), le16(3), le16(29)}), cat({levels_big, text("Lvls"), be16(3), be16(29)})},
        {"levl", cat({levels, reversed("Lvls"), le16(3), le16(28)}), std::nullopt},
        {"curv", cat({Bytes{0}, le16(1), le32(1), le16(1), le16(5), le16(6)}),
         cat({Bytes{0}, be16(1), be32(1), be16(1), be16(5), be16(6)})},
        {"curv", cat({Bytes{1}, le16(1), le32(0)}), std::nullopt},
        {"nvrt", {0, 0, 0, 0}, Bytes{0, 0, 0, 0}},
        {"nvrt", {0, 1}, std::nullopt},
        {"lsct", cat({le32(1), reversed("8BIM"), reversed("norm"), le32(1)}),
         cat({be32(1), text("8BIM"), text("norm"), be32(1)})},
        {"lsct", cat({le32(1), text("8BIM"), reversed("norm")}), std::nullopt},
        {"SoLd", cat({reversed("soLD"), le32(4), le_descriptor()}), cat({text("soLD"), be32(4), be_descriptor()})},
        {"vmsk", cat({le32(3), le32(0), le16(9), Bytes(24, 0)}), std::nullopt},
        {"vmsk", cat({le32(3), le32(0), le16(6), Bytes(24, 0)}), cat({be32(3), be32(0), be16(6), Bytes(24, 0)})},
        {"grdm", {1, 2, 3, 4}, std::nullopt},
        {"grdm", {}, Bytes{}},
        {"FEid", {}, Bytes{}},
        {"xyz", le_descriptor(), be_descriptor()},
        {"abcd", cat({le32(5), le_descriptor()}), cat({be32(5), be_descriptor()})},
        {"abcd", cat({le16(5), le_descriptor()}), cat({be16(5), be_descriptor()})},
        {"abcd", cat({le_descriptor(), Bytes{0, 0, 1}}), std::nullopt},
    };
    for (const Case& c : cases) {
        // Several rows share a key, so the payload size is printed too, to tell which of them
        // failed.
        EXPECT_EQ(layer_block(c.key, c.payload), c.converted) << c.key << " of " << c.payload.size();
    }
}

TEST(PsdLittleEndianBlocks, DocumentBlocksByKey) {
    struct Case {
        const char* key;
        Bytes payload;
        std::optional<Bytes> converted;
    };
    // "LMsk" is six 16-bit values and one byte, 13 bytes in all, and a 14th byte that is not zero
    // fails it. "Txt2" must come back unchanged, because its text has no numbers to swap. "Mt16"
    // and "Alph" show the refusal of content and the acceptance of an empty payload.
    const std::vector<Case> cases = {
        {"LMsk", cat({repeat(le16(0x0102), 6), Bytes{9}}), cat({repeat(be16(0x0102), 6), Bytes{9}})},
        {"LMsk", cat({repeat(le16(1), 6), Bytes{9, 1}}), std::nullopt},
        {"Txt2", text("(engine data)"), text("(engine data)")},
        {"Mt16", {1}, std::nullopt},
        {"Alph", {}, Bytes{}},
        {"FEid", cat({le32(3)}), be32(3)},
        {"Patt", cat({le32(8), Bytes(12, 0)}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document_block_to_big_endian(c.key, c.payload, kNormal), c.converted) << c.key;
    }
    // The span points into a temporary vector that lives until the end of this statement. Keeping
    // the span in a variable would leave it dangling.
    EXPECT_EQ(little_endian_ostype(std::span<const std::uint8_t, 4>(text("ryaL").data(), 4)), "Layr");
}

// One record of a 1 × 2 layer: channel -1 raw, channel 0 PackBits with
// two row counts, a -2 mask channel with one row, a -3 channel, and a
// "grdm" block that cannot be converted between a "luni" name and an
// "lyid" id.
Bytes le_layer_info(const LittleEndianSource& source, const std::string& signature = "8BIM") {
    const auto length = [&](std::uint64_t v) { return source.large_document ? le64(v) : le32(v); };
    const auto rows = [&](std::uint16_t v) { return source.large_document ? le32(v) : le16(v); };
    // One row count for each of the two rows, both 2, because each row is a header byte 0, meaning
    // one literal byte, and then the sample. The channel takes 10 bytes, or 14 in a large
    // document.
    const Bytes packbits = cat({le16(1), rows(2), rows(2), Bytes{0, 5, 0, 6}});
    const Bytes mask_channel = cat({le16(1), rows(2), Bytes{0, 255}});
    const Bytes real_channel = cat({le16(1), Bytes{1, 2, 3, 4}});
    const Bytes mask = cat({le32(0), le32(0), le32(1), le32(1), Bytes{0, 0}, Bytes{0, 0}});  // 20 bytes, no real rectangle
    const Bytes name = Bytes{3, 'a', 'b', 'c'};
    // Each block is signature, key, length and payload. The 8 of "luni" is a 4-byte count and two
    // UTF-16 units.
    const Bytes blocks = cat({reversed("8BIM"), reversed("luni"), le32(8), le32(2), le16('a'), le16('b'),
                              reversed("8BIM"), reversed("grdm"), le32(4), Bytes{1, 2, 3, 4},
                              reversed("8BIM"), reversed("lyid"), le32(4), le32(9)});
    // 4 + 20 + 4 + 4 + 52 = 84 bytes. The name is a length byte and three letters, already a
    // multiple of four, so it needs no padding.
    const Bytes extra = cat({le32(20), mask, le32(0), name, blocks});
    // The rectangle runs top, left, bottom, right. The ids 0xffff, 0xfffe and 0xfffd are -1, -2
    // and -3 as signed 16-bit numbers. The first length, 4, covers the compression word and two
    // raw samples.
    const Bytes record = cat({le32(0), le32(0), le32(2), le32(1), le16(4),
                              le16(0xffff), length(4), le16(0), length(packbits.size()),
                              le16(0xfffe), length(mask_channel.size()), le16(0xfffd), length(real_channel.size()),
                              reversed(signature), reversed("norm"), Bytes{255, 0, 8, 0}, le32(extra.size()), extra});
    // Channel data follows the records in the order in which the record lists its channels.
    return cat({le16(1), record, le16(0), Bytes{1, 2}, packbits, mask_channel, real_channel});
}

TEST(PsdLittleEndianBlocks, LayerRecordsConvertAndLoseOnlyWhatCannot) {
    for (const LittleEndianSource& source : {kNormal, kLarge}) {
        std::vector<std::string> left_out;
        const Bytes big = layer_info_to_big_endian(le_layer_info(source), source, left_out);
        EXPECT_EQ(left_out, std::vector<std::string>{"grdm"});
        const auto length = [&](std::uint64_t v) {
            return source.large_document ? cat({be32(0), be32(static_cast<std::uint32_t>(v))}) : be32(v);
        };
        const auto rows = [&](std::uint16_t v) { return source.large_document ? be32(v) : be16(v); };
        const Bytes packbits = cat({be16(1), rows(2), rows(2), Bytes{0, 5, 0, 6}});
        const Bytes mask_channel = cat({be16(1), rows(2), Bytes{0, 255}});
        // Without a real rectangle the -3 channel stays exactly as stored.
        const Bytes real_channel = cat({le16(1), Bytes{1, 2, 3, 4}});
        const Bytes mask = cat({be32(0), be32(0), be32(1), be32(1), Bytes{0, 0}, Bytes{0, 0}});
        const Bytes blocks = cat({text("8BIMluni"), be32(8), be32(2), be16('a'), be16('b'),
                                  text("8BIMlyid"), be32(4), be32(9)});
        // Dropping "grdm" removes its 16 bytes, so the length written for this part must fall from
        // 84 to 68. A length copied from the input would fail the comparison.
        const Bytes extra = cat({be32(20), mask, be32(0), Bytes{3, 'a', 'b', 'c'}, blocks});
        const Bytes record = cat({be32(0), be32(0), be32(2), be32(1), be16(4),
                                  be16(0xffff), length(4), be16(0), length(packbits.size()),
                                  be16(0xfffe), length(mask_channel.size()), be16(0xfffd), length(real_channel.size()),
                                  text("8BIMnorm"), Bytes{255, 0, 8, 0}, be32(extra.size()), extra});
        EXPECT_EQ(big, cat({be16(1), record, be16(0), Bytes{1, 2}, packbits, mask_channel, real_channel}))
            << source.large_document;
    }
}

TEST(PsdLittleEndianBlocks, DamagedRecordsFailTheFile) {
    std::vector<std::string> left_out;
    const Bytes whole = le_layer_info(kNormal);
    // A wrong record signature, a payload too short for the 16-bit layer count, and a last channel
    // that is cut short.
    std::vector<Bytes> damaged = {le_layer_info(kNormal, "8BXM"), Bytes{1}, Bytes(whole.begin(), whole.end() - 3)};
    Bytes one_byte_channel = whole;
    // The -1 channel's length 4 becomes 1.
    const std::size_t length_at = 2 + 16 + 2 + 2;
    // Offset 22 skips the layer count, the rectangle, the channel count and the channel id. In
    // Intel order this is the low byte of the length. A length of 1 cannot hold the 2-byte
    // compression word.
    one_byte_channel[length_at] = 1;
    damaged.push_back(one_byte_channel);
    for (const Bytes& payload : damaged) {
        // The message is compared too, so an exception of the same type from another cause does
        // not pass.
        try {
            (void)layer_info_to_big_endian(payload, kNormal, left_out);
            ADD_FAILURE() << payload.size();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "The TIFF's Photoshop layer records are damaged");
        }
    }
    // A count of 0 keeps everything after it.
    EXPECT_EQ(layer_info_to_big_endian(cat({le16(0), Bytes{5, 6}}), kNormal, left_out), (Bytes{0, 0, 5, 6}));
}

}  // namespace
}  // namespace velmor::psd
