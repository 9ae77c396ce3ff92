/*
 * Checks the byte layout of tagged blocks, image resource records and PSD strings against literal
 * bytes. Expected values are joined from small pieces and compared with what a fresh writer
 * collected, while the readers run over literal buffers or over bytes just written. The tests
 * share no state, so a failing table row points to a single input. The two string readers report
 * bad input differently: the Pascal reader throws, the Unicode payload reader returns no value.
 */
#include "formats/psd/psd_string.h"
#include "formats/psd/tagged_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(PsdTaggedBlock, KeyLists) {
    for (const char* key : {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid",
                            "FXid", "PxSD", "cinf"}) {
        EXPECT_TRUE(tagged_block_length_is_u64(key)) << key;
    }
    // Near misses: the match is exact, so the wrong case (lr16), an extra character (Lr16x), a
    // missing one (Lr1) and the empty key are refused.
    for (const char* key : {"lnk3", "Lr16x", "luni", "lr16", "", "Lr1"}) {
        EXPECT_FALSE(tagged_block_length_is_u64(key)) << key;
    }
    EXPECT_TRUE(is_layer_block_key("Layr"));
    EXPECT_TRUE(is_layer_block_key("Lr16"));
    EXPECT_TRUE(is_layer_block_key("Lr32"));
    // LMsk is in the 64-bit length list above but is not a layer block, so the two predicates are
    // not interchangeable.
    EXPECT_FALSE(is_layer_block_key("LMsk"));
    EXPECT_FALSE(is_layer_block_key("Lr32 "));

    EXPECT_EQ(block_key_from_string("lyid"), (FourCharKey{'l', 'y', 'i', 'd'}));
    EXPECT_EQ(block_key_from_string("lyi"), std::nullopt);
    EXPECT_EQ(block_key_from_string("lyidx"), std::nullopt);
}

TEST(PsdTaggedBlock, FramingTable) {
    struct Case {
        const char* key;
        Bytes payload;
        bool psb;
        bool force_u64;
        bool pad_even;
        Bytes expected;
    };
    const Bytes three = {1, 2, 3};
    // An 8-byte length goes with the 8B64 signature and needs psb plus either a listed key or
    // force_u64; force_u64 without psb changes nothing. With pad_even the pad byte is counted in
    // the length: three payload bytes are written as length 4 and one zero. Payloads of two and
    // zero bytes are already even and get no pad.
    const std::vector<Case> cases = {
        {"luni", three, true, false, false, concat({text_bytes("8BIMluni"), {0, 0, 0, 3}, three})},
        {"Lr16", three, true, false, false, concat({text_bytes("8B64Lr16"), {0, 0, 0, 0, 0, 0, 0, 3}, three})},
        {"Lr16", three, false, false, false, concat({text_bytes("8BIMLr16"), {0, 0, 0, 3}, three})},
        {"luni", three, false, true, false, concat({text_bytes("8BIMluni"), {0, 0, 0, 3}, three})},
        {"luni", three, true, true, false, concat({text_bytes("8B64luni"), {0, 0, 0, 0, 0, 0, 0, 3}, three})},
        {"luni", three, false, false, true, concat({text_bytes("8BIMluni"), {0, 0, 0, 4}, three, {0}})},
        {"Lr32", three, true, false, true, concat({text_bytes("8B64Lr32"), {0, 0, 0, 0, 0, 0, 0, 4}, three, {0}})},
        {"lyid", {1, 2}, false, false, true, concat({text_bytes("8BIMlyid"), {0, 0, 0, 2}, {1, 2}})},
        {"lyid", {}, false, false, true, concat({text_bytes("8BIMlyid"), {0, 0, 0, 0}})},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        // The optional is dereferenced unchecked, so a key in the table must have exactly four
        // characters.
        write_additional_layer_block(writer, *block_key_from_string(c.key), c.payload, c.psb, c.force_u64,
                                     c.pad_even);
        EXPECT_EQ(writer.bytes(), c.expected) << c.key << " psb " << c.psb;
    }
}

TEST(PsdString, PascalReadTable) {
    struct Case {
        Bytes bytes;
        std::size_t multiple;
        std::string text;
        std::size_t consumed;
    };
    // The length byte and the text together are rounded up to the multiple: 1 + 2 = 3 bytes become
    // 4 for multiple 2. Multiples 1 and 0 both mean no padding. The trailing 9 lies outside the
    // string and shows that the reader stops before it.
    const std::vector<Case> cases = {
        {{3, 'A', 'B', 'C', 9}, 4, "ABC", 4},
        {{0, 0, 0, 0, 9}, 4, "", 4},
        {{0, 0, 9}, 2, "", 2},
        {{1, 'x', 9}, 2, "x", 2},
        {{2, 'x', 'y', 0, 9}, 2, "xy", 4},
        {{2, 'x', 'y', 9}, 1, "xy", 3},
        {{2, 'x', 'y', 9}, 0, "xy", 3},
    };
    for (const Case& c : cases) {
        BigEndianReader reader(c.bytes);
        EXPECT_EQ(read_pascal_string(reader, c.multiple), c.text);
        EXPECT_EQ(reader.position(), c.consumed);
    }
    // Three ways to run out of bytes: the text fits but its padding from 5 to 8 is missing, the
    // text itself is cut short, and there is not even a length byte.
    for (const Bytes& bytes : {Bytes{4, 'A', 'B', 'C', 'D'}, Bytes{3, 'A', 'B'}, Bytes{}}) {
        BigEndianReader reader(bytes);
        EXPECT_THROW((void)read_pascal_string(reader, 4), std::runtime_error);
    }
}

TEST(PsdString, PascalWriteAndRoundTrip) {
    struct Case {
        std::string text;
        std::size_t multiple;
        Bytes expected;
    };
    // Padding is zeros after the text: "abcd" takes 1 + 4 = 5 bytes and gets three more to reach
    // 8, while "abc" fills 4 exactly.
    const std::vector<Case> cases = {
        {"", 2, {0, 0}},
        {"a", 2, {1, 'a'}},
        {"ab", 2, {2, 'a', 'b', 0}},
        {"abc", 4, {3, 'a', 'b', 'c'}},
        {"abcd", 4, {4, 'a', 'b', 'c', 'd', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        write_pascal_string(writer, c.text, c.multiple);
        EXPECT_EQ(writer.bytes(), c.expected) << c.text;
        BigEndianReader reader(writer.bytes());
        EXPECT_EQ(read_pascal_string(reader, c.multiple), c.text);
        EXPECT_EQ(reader.remaining(), 0u);
    }
    // A single length byte holds at most 255, so 300 characters are cut to 255. With the length
    // byte that makes 256, already a multiple of 4, so no padding follows.
    const std::string long_name(300, 'n');
    BigEndianWriter writer;
    write_pascal_string(writer, long_name, 4);
    ASSERT_EQ(writer.bytes().size(), 256u);
    EXPECT_EQ(writer.bytes()[0], 255);
    BigEndianReader reader(writer.bytes());
    EXPECT_EQ(read_pascal_string(reader, 4), std::string(255, 'n'));
}

TEST(PsdString, UnicodePayloadReadTable) {
    struct Case {
        Bytes payload;
        std::optional<std::string> text;
    };
    // The first four bytes count UTF-16 units. One trailing zero unit is dropped, and a string
    // left empty reads as no value. A high surrogate without its partner becomes a single "?" that
    // also swallows the unit after it, whereas a lone low surrogate is kept as three bytes. A
    // count larger than the bytes present gives no value, even at 0xFFFFFFFF.
    const std::vector<Case> cases = {
        {{0, 0, 0, 2, 0, 0x41, 0, 0}, "A"},
        {{0, 0, 0, 3, 0, 0x41, 0, 0x42}, std::nullopt},
        {{0, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
        {{0, 0, 0, 2, 0xD8, 0x3D, 0x00, 0x41}, "?"},
        // A high surrogate as the last unit reads as "?", as it would after a save.
        {{0, 0, 0, 1, 0xD8, 0x3D}, "?"},
        {{0, 0, 0, 1, 0xDE, 0x00}, "\xED\xB8\x80"},
        {{0, 0, 0, 1, 0x20, 0xAC}, "\xE2\x82\xAC"},
        {{0, 0, 0, 1, 0, 0}, std::nullopt},
        {{0, 0, 0, 0}, std::nullopt},
        {{0, 0, 0}, std::nullopt},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0x41}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_unicode_string_payload(c.payload), c.text);
    }
}

TEST(PsdString, UnicodePayloadWrite) {
    // Empty text is written as a bare zero count, which the reader turns into no value; the round
    // trip below therefore uses non-empty texts.
    EXPECT_EQ(unicode_string_payload(""), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(unicode_string_payload("A\xE2\x82\xAC"), (Bytes{0, 0, 0, 2, 0, 0x41, 0x20, 0xAC}));
    for (const std::string text : {"Layer 1", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80 smile"}) {
        EXPECT_EQ(read_unicode_string_payload(unicode_string_payload(text)), text);
    }
}

TEST(PsdTaggedBlock, ImageResourceRecord) {
    Bytes out = {0xAA};
    append_image_resource(out, 1036, Bytes{1, 2, 3, 4, 5});
    // The record is appended after the existing 0xAA byte. Its 18 bytes are 4 signature, 2 id
    // (1036 is 0x040C), 2 empty name, 4 length, 5 data and 1 pad; the length stays 5, without the
    // pad, unlike the tagged blocks above.
    ASSERT_EQ(out.size(), 1u + 18u);
    EXPECT_EQ(out, concat({{0xAA}, text_bytes("8BIM"), {0x04, 0x0C, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0}}));
    Bytes even;
    append_image_resource(even, 1, Bytes{1, 2});
    // Two data bytes are even, so there is no pad: 12 + 2 = 14.
    EXPECT_EQ(even.size(), 14u);
}

}  // namespace
}  // namespace velmor::psd
