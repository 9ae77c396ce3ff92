// TrustMark payload coding: schemas, text and hex forms, and BCH packets
// encoded and decoded with corrected errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ai/trustmark.h"

namespace velmor::trustmark {
namespace {

// The four valid schemas, for loops that must hold for each of them. Values outside the
// enumeration are tested separately.
constexpr Schema kSchemas[] = {Schema::BCH_SUPER, Schema::BCH_5, Schema::BCH_4, Schema::BCH_3};

TEST(TrustMarkSchema, TableOfNamesSizesAndCapacities) {
    struct Row {
        Schema schema;
        const char* name;
        int data;
        int t;
        int capacity;
    };
    // Capacity is the number of whole 7-bit characters in the data: 61 / 7 gives 8 with five bits
    // spare. The last row shows an unknown value taking the BCH_5 entries throughout.
    const Row rows[] = {{Schema::BCH_SUPER, "BCH_SUPER", 40, 8, 5},
                        {Schema::BCH_5, "BCH_5", 61, 5, 8},
                        {Schema::BCH_4, "BCH_4", 68, 4, 9},
                        {Schema::BCH_3, "BCH_3", 75, 3, 10},
                        {static_cast<Schema>(7), "BCH_5", 61, 5, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(schema_name(row.schema), row.name);
        EXPECT_EQ(schema_data_bits(row.schema), row.data);
        EXPECT_EQ(schema_correctable_bits(row.schema), row.t);
        EXPECT_EQ(schema_text_capacity(row.schema), row.capacity);
        // Each correctable error costs 7 parity bits, and data and parity together fill 96 bits:
        // 61 + 7 × 5 = 96. A new table row must keep this sum.
        EXPECT_EQ(schema_data_bits(row.schema) + 7 * schema_correctable_bits(row.schema), 96);
    }
    for (const Schema schema : kSchemas) {
        EXPECT_EQ(schema_from_name(schema_name(schema)), schema);
    }
    // Names must match exactly, with no case folding or trimming.
    EXPECT_FALSE(schema_from_name("bch_5"));
    EXPECT_FALSE(schema_from_name(""));
    EXPECT_FALSE(schema_from_name("BCH_5 "));
}

TEST(TrustMarkText, SevenBitsACharacterAndBack) {
    const Bits abc = text_to_bits("abc");
    ASSERT_EQ(abc.size(), 21U);
    EXPECT_EQ(Bits(abc.begin(), abc.begin() + 7), (Bits{1, 1, 0, 0, 0, 0, 1}));  // 'a' = 0x61
    EXPECT_TRUE(text_to_bits("").empty());
    // Bit 7 is dropped.
    EXPECT_EQ(text_to_bits("\xE1"), text_to_bits("a"));

    // "abc" as BCH_5 data: 40 zero bits follow, five NULs and 5 spare bits.
    const Packet packet = encode_packet(abc, Schema::BCH_5);
    const Bits data(packet.begin(), packet.begin() + 61);
    EXPECT_EQ(bits_to_text(data), "abc");

    struct Case {
        std::string text;
        std::string read;
    };
    // Outer spaces and trailing NULs are dropped and inner spaces stay. A NUL between letters or a
    // control character such as 0x7F makes the whole text empty, not just shorter. The explicit
    // lengths keep the NULs, which a plain literal would cut off.
    const Case cases[] = {
        {"  ab ", "ab"},        {"Velmor42", "Velmor42"}, {std::string("a\0b", 3), ""},
        {"    ", ""},           {"", ""},                 {"a\x7F", ""},
        {std::string("ab\0\0", 4), "ab"}, {"~ !", "~ !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bits_to_text(text_to_bits(c.text)), c.read);
    }
    // Only the lowest bit of an element counts, and a short last group is ignored.
    Bits odd = text_to_bits("hi");
    // Setting bit 1 turns 0 and 1 into 2 and 3, so a reader that tests for non-zero would see only
    // ones.
    std::transform(odd.begin(), odd.end(), odd.begin(), [](std::uint8_t b) { return b | 2; });
    odd.insert(odd.end(), {1, 1, 1});
    EXPECT_EQ(bits_to_text(odd), "hi");
}

TEST(TrustMarkHex, FourBitsADigitWithTheLastGroupFilled) {
    EXPECT_EQ(bits_to_hex({}), "0x");
    // 1010 is A; the remaining 11 is filled on the right to 1100, which is C, not 3.
    EXPECT_EQ(bits_to_hex({1, 0, 1, 0, 1, 1}), "0xAC");
    // Only the lowest bit counts: 3, 2, 1, 1 reads as 1011, the digit B.
    EXPECT_EQ(bits_to_hex({0, 0, 0, 1, 3, 2, 1, 1}), "0x1B");
    const std::string forty = bits_to_hex(Bits(40, 1));
    EXPECT_EQ(forty, "0xFFFFFFFFFF");
    const std::string sixty_one = bits_to_hex(Bits(61, 1));
    // 61 bits are 15 full groups and one single bit, so 16 digits follow the prefix.
    ASSERT_EQ(sixty_one.size(), 2U + 16U);
    EXPECT_EQ(sixty_one.back(), '8');  // the low three bits filled with 0
}

TEST(TrustMarkPacket, LayoutOfDataParityAndSchemaBits) {
    for (const Schema schema : kSchemas) {
        SCOPED_TRACE(std::string(schema_name(schema)));
        const int d = schema_data_bits(schema);
        // Data takes the first D places, parity the rest up to 95; 96 and 97 stay 0, and 98 and 99
        // hold the schema number, high bit first.
        Bits data(static_cast<std::size_t>(d) + 9, 1);  // longer than D: the first D are used
        const Packet packet = encode_packet(data, schema);
        EXPECT_TRUE(std::all_of(packet.begin(), packet.begin() + d, [](std::uint8_t b) { return b == 1; }));
        EXPECT_TRUE(std::all_of(packet.begin(), packet.end(), [](std::uint8_t b) { return b <= 1; }));
        EXPECT_EQ(packet[96], 0);
        EXPECT_EQ(packet[97], 0);
        EXPECT_EQ(packet[98], (static_cast<int>(schema) >> 1) & 1);
        EXPECT_EQ(packet[99], static_cast<int>(schema) & 1);
        // Parity is not all zero for non-zero data.
        EXPECT_TRUE(std::any_of(packet.begin() + d, packet.begin() + 96, [](std::uint8_t b) { return b == 1; }));
    }
    // Fewer bits pad with 0s; an element 2 counts as 1.
    EXPECT_EQ(encode_packet({1, 0, 1}, Schema::BCH_4), encode_packet(Bits{1, 0, 1, 0, 0}, Schema::BCH_4));
    // Encoding takes any non-zero element as 1, so 2 becomes 1 here, whereas the text and hex
    // readers look at the lowest bit and see 0.
    EXPECT_EQ(encode_packet({2, 0, 5}, Schema::BCH_3), encode_packet({1, 0, 1}, Schema::BCH_3));
    // An unknown schema value encodes as BCH_5.
    EXPECT_EQ(encode_packet({1, 1}, static_cast<Schema>(9)), encode_packet({1, 1}, Schema::BCH_5));
}

TEST(TrustMarkPacket, AnyErrorsUpToTheCodesLimitAreCorrected) {
    std::mt19937 random(257);
    for (const Schema schema : kSchemas) {
        const int d = schema_data_bits(schema);
        const int t = schema_correctable_bits(schema);
        for (int trial = 0; trial < 40; ++trial) {
            Bits data(static_cast<std::size_t>(d));
            for (std::uint8_t& bit : data) {
                bit = static_cast<std::uint8_t>(random() & 1U);
            }
            const Packet clean = encode_packet(data, schema);
            for (int k = 0; k <= t; ++k) {
                SCOPED_TRACE(std::string(schema_name(schema)) + " trial " + std::to_string(trial) + " errors " +
                             std::to_string(k));
                std::vector<int> positions(96);
                for (int i = 0; i < 96; ++i) {
                    positions[static_cast<std::size_t>(i)] = i;
                }
                // Taking the first k of a shuffled list gives k different places, so no flip
                // undoes another. The list stops at 95: an error in bits 98 or 99 would change the
                // schema, which the code doesn't protect.
                std::shuffle(positions.begin(), positions.end(), random);
                Packet noisy = clean;
                for (int i = 0; i < k; ++i) {
                    noisy[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])] ^= 1;
                }
                noisy[96] = static_cast<std::uint8_t>(random() & 1U);  // ignored when read
                noisy[97] = 1;
                const std::optional<DecodedPacket> decoded = decode_packet(noisy);
                ASSERT_TRUE(decoded);
                EXPECT_EQ(decoded->schema, schema);
                EXPECT_EQ(decoded->data, data);
                // Errors in parity count as well as those in data, while the altered bits 96 and
                // 97 don't.
                EXPECT_EQ(decoded->corrected_bits, k);
            }
            // One error more never reads back as the data with a correction.
            Packet noisy = clean;
            for (int i = 0; i <= t; ++i) {
                // Steps of 11 stay below 96 for up to nine flips (8 × 11 = 88), so the places
                // differ and exactly t + 1 bits are wrong. The decoder may refuse the word or
                // settle on other data, but the original is out of its reach.
                noisy[static_cast<std::size_t>(i * 11 % 96)] ^= 1;
            }
            const std::optional<DecodedPacket> decoded = decode_packet(noisy);
            EXPECT_TRUE(!decoded || decoded->data != data);
        }
    }
}

TEST(TrustMarkPacket, ZeroWordAndTheSchemaBits) {
    // All zeros is a valid codeword and its schema bits read as BCH_SUPER, so an empty packet
    // decodes without any correction. Callers need another check to reject it.
    const std::optional<DecodedPacket> zero = decode_packet(Packet{});
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->schema, Schema::BCH_SUPER);
    EXPECT_EQ(zero->data, Bits(40, 0));
    EXPECT_EQ(zero->corrected_bits, 0);

    // Bits 98 and 99 choose the split of the 96 bits; no other schema is tried.
    const Packet bch4 = encode_packet(text_to_bits("Velmor"), Schema::BCH_4);
    Packet relabelled = bch4;
    relabelled[99] = 1;  // now BCH_3
    const std::optional<DecodedPacket> other = decode_packet(relabelled);
    // The 68 data and 28 parity bits are now read as 75 and 21. Whether that decodes is left open;
    // the result just may not come back as BCH_4.
    EXPECT_TRUE(!other || other->schema == Schema::BCH_3);
    const std::optional<DecodedPacket> right = decode_packet(bch4);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->schema, Schema::BCH_4);
    EXPECT_EQ(bits_to_text(right->data), "Velmor");
}

TEST(TrustMarkPacket, TextOfEachSchemasCapacityRoundTrips) {
    for (const Schema schema : kSchemas) {
        // Ten letters cover the largest capacity. In each schema a full text leaves five data bits
        // spare, too few for another character, so they don't show up in the text read back.
        const std::string text = std::string("ABCDEFGHIJ").substr(0, static_cast<std::size_t>(schema_text_capacity(schema)));
        Packet packet = encode_packet(text_to_bits(text), schema);
        // Bit 3 lies in the data of every schema, so the text is only right if the correction is
        // really applied.
        packet[3] ^= 1;
        const std::optional<DecodedPacket> decoded = decode_packet(packet);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(bits_to_text(decoded->data), text);
        EXPECT_EQ(decoded->corrected_bits, 1);
    }
}

}  // namespace
}  // namespace velmor::trustmark
