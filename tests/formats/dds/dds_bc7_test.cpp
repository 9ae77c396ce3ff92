// BC7 and BC6H blocks: hand-decoded blocks of every mode, random blocks of
// every mode against Pillow's decoder, and our BC7 encoder's output.
#include "formats/dds/dds_blocks.h"
#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_encode.h"
#include "formats/dds/dds_writer.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velmor::dds {
namespace {

using test::Bytes;

// A block from fields written least significant bit first.
struct BlockBits {
    // Each pair is a value and its width in bits, in the order in which the block stores them.
    std::vector<std::pair<std::uint32_t, int>> fields;
    // Bit i of a value goes to the next free bit, counted from the low end of each byte. The
    // fields {2, 2}, {0, 6} thus give a first byte of 2. Bits of a value above its width are
    // dropped. The widths must add up to 128, because a longer list would write past the 16 bytes
    // before the sum is compared.
    [[nodiscard]] Bytes bytes() const {
        Bytes out(16, 0);
        int at = 0;
        for (const auto& [value, count] : fields) {
            for (int i = 0; i < count; ++i, ++at) {
                out[static_cast<std::size_t>(at / 8)] |= static_cast<std::uint8_t>(((value >> i) & 1) << (at % 8));
            }
        }
        EXPECT_EQ(at, 128);
        return out;
    }
};

// Indices of the 16 texels; texels listed in `anchors` store one bit less.
void add_indices(BlockBits& block, const std::vector<int>& indices, int bits, const std::vector<int>& anchors) {
    // Indices follow each other in texel order. An anchor's top bit is not stored and the decoder
    // takes it as 0, so an anchor's index has to stay in the lower half: at 3 bits it can be 3 at
    // most. A larger one would lose its top bit here.
    for (int t = 0; t < 16; ++t) {
        const bool anchor = std::find(anchors.begin(), anchors.end(), t) != anchors.end();
        block.fields.emplace_back(static_cast<std::uint32_t>(indices[static_cast<std::size_t>(t)]),
                                  bits - (anchor ? 1 : 0));
    }
}

// One call usually writes a whole channel for all endpoints, because BC7 stores all the reds, then
// the greens, then the blues. The BC6H mode 11 blocks pass whole endpoints instead, red, green and
// blue in turn.
void add_values(BlockBits& block, std::initializer_list<std::uint32_t> values, int bits) {
    for (const std::uint32_t v : values) {
        block.fields.emplace_back(v, bits);
    }
}

// Texels that are not listed get index 0, which selects the first endpoint of their subset.
std::vector<int> indices_with(std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> indices(16, 0);
    for (const auto& [texel, index] : set) {
        indices[static_cast<std::size_t>(texel)] = index;
    }
    return indices;
}

// One expected pixel, with the index counted 0 to 15 row by row. The channels are ints so that a
// failed comparison prints numbers instead of characters.
struct Texel {
    int index;
    std::array<int, 4> rgba;
};

// Blocks worked out by hand from the format's tables, one per mode.
TEST(DdsBc7, HandDecodedBlocksOfEveryMode) {
    struct Case {
        const char* label;
        BlockBits block;
        std::vector<Texel> texels;
    };
    std::vector<Case> cases;
    {
        // Mode 0, partition 0: three subsets, 4-bit colour and a p-bit per endpoint.
        BlockBits b{{{1, 1}, {0, 4}}};
        // Endpoints come in pairs, one pair per subset, so subset 0 runs from red 0 to red 15.
        // With their p-bits these become 0 and 31 in 5 bits, then 0 and 255. Texel 0 has index 3,
        // whose weight is 27 of 64, and (255 × 27 + 32) >> 6 = 108.
        add_values(b, {0, 15, 15, 0, 8, 8}, 4);
        add_values(b, {0, 0, 0, 0, 0, 0}, 4);
        add_values(b, {0, 0, 0, 0, 0, 0}, 4);
        // A p-bit is appended below the stored bits, so it shows even where the colour is 0. Green
        // 0 with p-bit 1 widens to 8, and texel 0 gets (8 × 27 + 32) >> 6 = 3.
        add_values(b, {0, 1, 1, 0, 0, 1}, 1);
        add_indices(b, indices_with({{0, 3}, {1, 5}, {3, 1}, {9, 7}, {15, 2}}), 3, {0, 3, 15});
        cases.push_back({"mode 0", b,
                         {{0, {108, 3, 3, 255}},
                          {1, {183, 6, 6, 255}},
                          {3, {219, 7, 7, 255}},
                          {9, {140, 8, 8, 255}},
                          {15, {134, 2, 2, 255}}}});
    }
    {
        // Mode 1, partition 0: two subsets, 6-bit colour and a shared p-bit.
        BlockBits b{{{2, 2}, {0, 6}}};
        add_values(b, {0, 63, 32, 32}, 6);
        add_values(b, {10, 20, 0, 63}, 6);
        add_values(b, {63, 63, 1, 2}, 6);
        // One p-bit serves both endpoints of a subset. In subset 0 it is 1, so red 0 becomes 1 in
        // 7 bits and 2 in 8, which is the red of texel 0. Subset 1 has 0, where red 32 becomes 64
        // and then 129.
        add_values(b, {1, 0}, 1);
        add_indices(b, indices_with({{1, 7}, {2, 4}, {4, 2}, {15, 3}}), 3, {0, 15});
        cases.push_back({"mode 1", b,
                         {{0, {2, 42, 255, 255}},
                          {1, {255, 82, 255, 255}},
                          {2, {129, 146, 6, 255}},
                          {4, {73, 53, 255, 255}},
                          {15, {129, 107, 6, 255}}}});
    }
    {
        // Mode 2, partition 0: three subsets, 5-bit colour, 2-bit indices.
        BlockBits b{{{4, 3}, {0, 6}}};
        // This mode has no p-bits, so 5 bits widen straight to 8 and 31 is 255. Index 1 weighs 21
        // of 64, which gives texel 0 a red of (255 × 43 + 32) >> 6 = 171.
        add_values(b, {31, 0, 16, 16, 0, 0}, 5);
        add_values(b, {0, 31, 1, 2, 0, 0}, 5);
        add_values(b, {0, 0, 0, 0, 31, 31}, 5);
        add_indices(b, indices_with({{0, 1}, {1, 3}, {3, 1}, {9, 3}}), 2, {0, 3, 15});
        cases.push_back({"mode 2", b,
                         {{0, {171, 84, 0, 255}}, {1, {0, 255, 0, 255}}, {3, {132, 11, 0, 255}},
                          {9, {0, 0, 255, 255}}}});
    }
    {
        // Mode 3, partition 13: 7-bit colour and a p-bit per endpoint.
        BlockBits b{{{8, 4}, {13, 6}}};
        // Partition 13 splits the block into an upper and a lower half, so texels 0 to 7 use the
        // first pair and texels 8 to 15 the second. Texel 7 has index 3 and shows its second
        // endpoint unmixed: red 127 with p-bit 0 is 254.
        add_values(b, {0, 127, 64, 10}, 7);
        add_values(b, {127, 0, 0, 0}, 7);
        add_values(b, {5, 5, 127, 127}, 7);
        add_values(b, {1, 0, 1, 1}, 1);
        add_indices(b, indices_with({{0, 1}, {7, 3}, {8, 2}, {15, 1}}), 2, {0, 15});
        cases.push_back({"mode 3", b,
                         {{0, {84, 171, 11, 255}},
                          {7, {254, 0, 10, 255}},
                          {8, {56, 1, 255, 255}},
                          {15, {94, 1, 255, 255}}}});
    }
    {
        // Mode 4: red rotated into alpha, colour on the 3-bit indices.
        BlockBits b{{{16, 5}, {1, 2}, {1, 1}}};
        // After the mode come the rotation, 1, and the index selector, also 1. The selector hands
        // the 3-bit indices to the colour and leaves the 2-bit ones to alpha. At texel 0 the
        // colour's red is 108 and alpha is 84, and the rotation then exchanges them, giving red 84
        // and alpha 108.
        add_values(b, {0, 31, 10, 10, 31, 0}, 5);
        add_values(b, {0, 63}, 6);
        add_indices(b, indices_with({{0, 1}, {5, 3}}), 2, {0});
        add_indices(b, indices_with({{0, 3}, {5, 7}}), 3, {0});
        cases.push_back(
            {"mode 4", b, {{0, {84, 82, 147, 108}}, {5, {255, 82, 0, 255}}, {10, {0, 82, 255, 0}}}});
    }
    {
        // Mode 5: blue rotated into alpha.
        BlockBits b{{{32, 6}, {3, 2}}};
        // Colour and alpha each have their own 2-bit indices, colour first. At texel 0 blue comes
        // to 84 and alpha to (200 × 43 + 100 × 21 + 32) >> 6 = 167. Rotation 3 then swaps the two.
        add_values(b, {127, 0, 64, 64, 0, 127}, 7);
        add_values(b, {200, 100}, 8);
        add_indices(b, indices_with({{0, 1}, {1, 3}}), 2, {0});
        add_indices(b, indices_with({{0, 1}, {1, 2}}), 2, {0});
        cases.push_back({"mode 5", b, {{0, {171, 129, 167, 84}}, {1, {0, 129, 133, 255}}}});
    }
    {
        // Mode 6: 7-bit RGBA and a p-bit per endpoint, 4-bit indices.
        BlockBits b{{{64, 7}}};
        // Seven bits and a p-bit make full 8-bit endpoints, with no widening. Red runs from 0 × 2
        // + 1 = 1 to 127 × 2 + 0 = 254. Texel 15 has the highest index and returns the second
        // endpoint as it is.
        add_values(b, {0, 127, 50, 50, 127, 0, 127, 63}, 7);
        add_values(b, {1, 0}, 1);
        add_indices(b, indices_with({{0, 5}, {8, 8}, {15, 15}}), 4, {0});
        cases.push_back(
            {"mode 6", b, {{0, {84, 101, 171, 213}}, {8, {135, 100, 120, 186}}, {15, {254, 100, 0, 126}}}});
    }
    {
        // Mode 7, partition 1: two subsets of 5-bit RGBA with p-bits.
        BlockBits b{{{128, 8}, {1, 6}}};
        // Partition 1 gives the right-hand column, texels 3, 7, 11 and 15, to subset 1. Texel 1
        // lands on the second endpoint of subset 0, which is 0 in all channels including alpha, so
        // transparency from interpolated endpoints is covered too.
        add_values(b, {31, 0, 16, 16}, 5);
        add_values(b, {0, 0, 31, 0}, 5);
        add_values(b, {0, 0, 0, 0}, 5);
        add_values(b, {31, 0, 15, 15}, 5);
        add_values(b, {1, 0, 0, 1}, 1);
        add_indices(b, indices_with({{0, 1}, {1, 3}, {3, 2}, {15, 1}}), 2, {0, 15});
        cases.push_back({"mode 7", b,
                         {{0, {171, 3, 3, 171}},
                          {1, {0, 0, 0, 0}},
                          {3, {133, 85, 3, 124}},
                          {15, {131, 170, 1, 122}}}});
    }
    // The expected pixels are a selection, so just the listed texels are compared. The label and
    // texel index name the case that failed.
    for (const Case& c : cases) {
        const Bytes block = c.block.bytes();
        std::uint8_t rgba[64];
        decode_bc7_block(block.data(), rgba);
        for (const Texel& t : c.texels) {
            const std::uint8_t* p = rgba + t.index * 4;
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), t.rgba) << c.label << " texel " << t.index;
        }
    }
    // A first byte of zeros is a reserved mode: transparent black.
    Bytes reserved(16, 0xFF);
    reserved[0] = 0;
    std::uint8_t rgba[64];
    // The buffer starts with a value other than 0, so a decoder that returned without writing
    // would be noticed.
    std::memset(rgba, 7, sizeof rgba);
    decode_bc7_block(reserved.data(), rgba);
    EXPECT_TRUE(std::all_of(rgba, rgba + 64, [](std::uint8_t v) { return v == 0; }));
}

TEST(DdsBc6h, HandDecodedBlocks) {
    struct Case {
        const char* label;
        BlockBits block;
        bool is_signed;
        // A texel's index with its red, green and blue as half-float bit patterns. Negative values
        // are written as 0x8000 | magnitude, since halves store a sign bit.
        std::vector<std::pair<int, std::array<std::uint16_t, 3>>> texels;  // expected halves
    };
    std::vector<Case> cases;
    {
        // Mode 11: one region of plain 10-bit endpoints.
        BlockBits b{{{3, 5}}};
        // An endpoint of 512 in 10 bits widens to 32800, and the final scaling by 31/64 gives
        // 15887. The top value 1023 widens to 65535 and ends at 31743, the largest finite half, so
        // no stored endpoint can decode to infinity.
        add_values(b, {512, 0, 512, 1023, 1023, 1023}, 10);
        add_indices(b, indices_with({{1, 8}, {5, 15}}), 4, {0});
        cases.push_back({"unsigned mode 11", b, false,
                         {{0, {15887, 0, 15887}}, {1, {24310, 16863, 24310}}, {5, {31743, 31743, 31743}}}});
    }
    {
        // The same mode signed: -100 and 100 in 10 bits, then the largest value.
        BlockBits b{{{3, 5}}};
        // Negative endpoints are stored in two's complement, hence 1024 - 100. Signed values scale
        // by 31/32: 100 widens to 6432 and ends at 6231. Sign and magnitude are handled apart, so
        // -100 gives the same number with the sign bit set.
        add_values(b, {1024 - 100, 100, 0, 511, 511, 511}, 10);
        add_indices(b, indices_with({{1, 4}}), 4, {0});
        cases.push_back({"signed mode 11", b, true,
                         {{0, {0x8000 | 6231, 6231, 0}}, {1, {3855, 13007, 8432}}, {2, {0x8000 | 6231, 6231, 0}}}});
    }
    {
        // Mode 1, partition 0: 10-bit base and 5-bit deltas; blue wraps to 0 in region 1.
        BlockBits b{{{0, 2}}};
        // Endpoint 0 is the base and the other three are stored as 5-bit signed differences from
        // it. Red 29 means -3, so region 1 starts at 97. Blue 31 means -1, and blue 1 on top of
        // 1023 overflows the 10 bits to 0, which is the zero blue of texel 2.
        const std::uint32_t g2 = 0, b2 = 1, b3 = 0, g3 = 0, r1 = 5, g1 = 0, b1 = 31, r2 = 29, r3 = 0;
        // The format scatters these differences: their fifth bits sit right after the mode, and
        // the last blue is spread bit by bit among the other fields. The order of this list is the
        // layout itself, so moving an entry changes the meaning of what follows.
        b.fields.insert(b.fields.end(), {{g2 >> 4, 1}, {b2 >> 4, 1}, {b3 >> 4, 1}, {100, 10}, {0, 10}, {1023, 10},
                                         {r1, 5}, {g3 >> 4, 1}, {g2 & 15, 4}, {g1, 5}, {b3 & 1, 1}, {g3 & 15, 4},
                                         {b1, 5}, {(b3 >> 1) & 1, 1}, {b2 & 15, 4}, {r2, 5}, {(b3 >> 2) & 1, 1},
                                         {r3, 5}, {(b3 >> 3) & 1, 1}, {0, 5}});
        add_indices(b, indices_with({{1, 7}, {15, 3}}), 3, {0, 15});
        cases.push_back({"unsigned mode 1", b, false,
                         {{0, {3115, 0, 31743}}, {1, {3270, 0, 31697}}, {2, {3022, 0, 0}}, {15, {3061, 0, 13392}}}});
    }
    {
        // Mode 14: 16-bit base whose top bits come reversed after the 4-bit deltas.
        BlockBits b{{{15, 5}, {1, 10}, {0, 10}, {0, 10}, {8, 4}}};
        // The first bit appended is bit 15, so red is 0x8000 plus the low part 1, or 32769. It
        // ends at 32769 × 31 / 64 = 15872. The difference of 8 in 4 bits means -8, which takes
        // texel 1 to 15868.
        for (const std::uint32_t bit : {1, 0, 0, 0, 0, 0}) {  // r0 bits 15 down to 10
            b.fields.emplace_back(bit, 1);
        }
        b.fields.emplace_back(0, 4);
        // The single 1 comes last and is therefore bit 10, making green 1024 and the result 1024 ×
        // 31 / 64 = 496. Read in the usual order it would have landed in bit 15.
        for (const std::uint32_t bit : {0, 0, 0, 0, 0, 1}) {  // g0 bits 15 down to 10
            b.fields.emplace_back(bit, 1);
        }
        b.fields.emplace_back(7, 4);
        b.fields.emplace_back(0, 6);
        add_indices(b, indices_with({{1, 15}}), 4, {0});
        cases.push_back({"unsigned mode 14", b, false, {{0, {15872, 496, 0}}, {1, {15868, 496, 3}}}});
    }
    {
        // Mode 1 signed: deltas sign-extended, green wraps from 511 to -512.
        BlockBits b{{{0, 2}}};
        // The base red 1021 is -3, which ends at -217. Green 511 plus 1 leaves the signed range
        // and becomes -512, which decodes to the most negative value, -31743, at texel 1. Red 16
        // is a difference of -16, so region 1 starts at -19.
        b.fields.insert(b.fields.end(), {{0, 1}, {0, 1}, {0, 1}, {1021, 10}, {511, 10}, {0, 10}, {2, 5}, {0, 1},
                                         {0, 4}, {1, 5}, {0, 1}, {0, 4}, {0, 5}, {0, 1}, {0, 4}, {16, 5}, {0, 1},
                                         {15, 5}, {0, 1}, {0, 5}});
        add_indices(b, indices_with({{1, 7}, {15, 3}}), 3, {0, 15});
        cases.push_back({"signed mode 1", b, true,
                         {{0, {0x8000 | 217, 31743, 0}},
                          {1, {0x8000 | 93, 0x8000 | 31743, 0}},
                          {2, {0x8000 | 1209, 31743, 0}},
                          {15, {0x8000 | 372, 31743, 0}}}});
    }
    for (const Case& c : cases) {
        const Bytes block = c.block.bytes();
        float rgb[48];
        decode_bc6h_block(block.data(), rgb, c.is_signed);
        for (const auto& [texel, halves] : c.texels) {
            for (int ch = 0; ch < 3; ++ch) {
                // Exact equality is right here, because the decoder's results are halves and each
                // half has an exact float.
                EXPECT_EQ(rgb[texel * 3 + ch], half_to_float(halves[static_cast<std::size_t>(ch)]))
                    << c.label << " texel " << texel << " channel " << ch;
            }
        }
    }
    // Reserved mode bits 10011 decode as black.
    BlockBits reserved{{{19, 5}, {0xFFFFFFFF, 32}, {0xFFFFFFFF, 32}, {0xFFFFFFFF, 32}, {0x7FFFFFF, 27}}};
    float rgb[48];
    decode_bc6h_block(reserved.bytes().data(), rgb, false);
    EXPECT_TRUE(std::all_of(rgb, rgb + 48, [](float v) { return v == 0.0f; }));
}

// A DX10 DDS file of `width` × 4·rows pixels holding `blocks`.
Bytes dx10_file(std::uint32_t dxgi, std::uint32_t width, std::uint32_t height, const Bytes& blocks) {
    // The 148 bytes are 4 of signature, a header of 124 and the DX10 extension of 20. Fields not
    // set below stay 0.
    Bytes file(148, 0);
    // Writes a 32-bit value low byte first at an offset counted from the start of the file,
    // whatever the byte order of the machine.
    const auto put = [&file](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x81007);
    put(12, height);
    put(16, width);
    put(20, static_cast<std::uint32_t>(blocks.size()));
    put(76, 32);
    put(80, 4);
    std::memcpy(file.data() + 84, "DX10", 4);
    put(108, 0x1000);
    put(128, dxgi);
    put(132, 3);
    put(140, 1);
    // Blocks are stored in rows from the top left, so their number has to match width / 4 × height
    // / 4.
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

using test::pillow_pixels;

// Random blocks whose first bits name `mode` (BC7: the mode's one bit; BC6H:
// its 2- or 5-bit value).
Bytes random_blocks(std::mt19937& random, int count, std::uint32_t mode_bits, int mode_bit_count) {
    Bytes blocks(static_cast<std::size_t>(count) * 16);
    for (auto& b : blocks) {
        b = static_cast<std::uint8_t>(random());
    }
    // The low bits of each block's first byte are replaced and the rest stays random. For BC7 mode
    // 3 the mask is 15 and the mode bits are 8, so 0xB7 becomes 0xB8. The mode bits must fit
    // within the mask, or they would alter bits above it.
    for (int i = 0; i < count; ++i) {
        std::uint8_t& first = blocks[static_cast<std::size_t>(i) * 16];
        const unsigned mask = (1u << mode_bit_count) - 1;
        first = static_cast<std::uint8_t>((first & ~mask) | mode_bits);
    }
    return blocks;
}

TEST(DdsBc7, RandomBlocksOfEveryModeDecodeAsPillowDecodesThem) {
    const test::ScratchFolder folder("velmor-bc7-pillow");
    // The fixed seed yields the same blocks on every run, so a block number in a failure message
    // can be looked up again.
    std::mt19937 random(53);
    // 64 blocks across, 8 rows of blocks per mode: every partition appears.
    Bytes blocks;
    for (int mode = 0; mode < 8; ++mode) {
        // Mode m is m zero bits followed by a one, which is the value 1 << m in m + 1 bits. Eight
        // modes of 512 blocks make 4096 blocks, exactly the 64 by 64 that a picture of 256 by 256
        // holds.
        const Bytes some = random_blocks(random, 512, 1u << mode, mode + 1);
        blocks.insert(blocks.end(), some.begin(), some.end());
    }
    const std::uint32_t width = 256;
    const std::uint32_t height = 256;
    const auto path = folder / "modes.dds";
    test::write_bytes(path, dx10_file(98, width, height, blocks));
    const Bytes pillow = pillow_pixels(path, "RGBA");
    // The loop below indexes Pillow's bytes directly, so a wrong size has to stop the test here.
    ASSERT_EQ(pillow.size(), std::size_t{width} * height * 4);
    int mismatches = 0;
    for (std::size_t b = 0; b < blocks.size() / 16; ++b) {
        std::uint8_t rgba[64];
        decode_bc7_block(blocks.data() + b * 16, rgba);
        const std::size_t bx = b % 64;
        const std::size_t by = b / 64;
        for (std::size_t i = 0; i < 16; ++i) {
            // Turns block and texel into a byte offset in the whole picture. Block 65 is the
            // second block of the second row, so its texel 5 lies at x 5, y 5 and byte (5 × 256 +
            // 5) × 4 = 5140.
            const std::size_t at = ((by * 4 + i / 4) * width + bx * 4 + i % 4) * 4;
            // The count rises just when the pixels differ, and the first four differences are
            // printed. A broken mode would otherwise flood the log, and the total is checked after
            // the loop.
            if (std::memcmp(rgba + i * 4, pillow.data() + at, 4) != 0 && ++mismatches < 5) {
                ADD_FAILURE() << "mode " << b / 512 << " block " << b << " texel " << i;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Our reader gives the same pixels.
    const FormatReadResult ours = read_dds_file(path);
    EXPECT_EQ(test::rgba_of(ours.document.layers().front().pixels()).pixels, pillow);
    EXPECT_EQ(ours.document.metadata().text_entries.at("velmor.dds.compression"), "bc7");
    EXPECT_EQ(ours.document.metadata().text_entries.at("velmor.dds.sourceFormat"), "BC7_UNORM");
}

TEST(DdsBc6h, RandomUnsignedBlocksOfEveryModeDecodeAsPillowDecodesThem) {
    // Pillow clamps each float to 0..1 and truncates it times 255; its
    // interpolation sometimes lands one half-precision step lower, which
    // moves a value on a boundary down by one. (Its signed decoding gives
    // negative values as bright ones, so signed blocks are checked by hand.)
    const test::ScratchFolder folder("velmor-bc6h-pillow");
    // The first two entries are 2-bit values and the rest 5-bit ones. The low two bits of each
    // longer value are 10 or 11, so none can be mistaken for mode 0 or 1.
    constexpr std::uint32_t kModes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    std::mt19937 random(95);
    Bytes blocks;
    for (int m = 0; m < 14; ++m) {
        const Bytes some = random_blocks(random, 256, kModes[m], m < 2 ? 2 : 5);
        blocks.insert(blocks.end(), some.begin(), some.end());
    }
    const std::uint32_t width = 256;
    // Fourteen modes of 256 blocks are 3584 blocks, or 56 rows of 64, which makes the picture 224
    // pixels high.
    const std::uint32_t height = static_cast<std::uint32_t>(blocks.size() / 16 / 64 * 4);
    const auto path = folder / "unsigned.dds";
    test::write_bytes(path, dx10_file(95, width, height, blocks));
    const Bytes pillow = pillow_pixels(path, "RGB");
    ASSERT_EQ(pillow.size(), std::size_t{width} * height * 3);
    int off_by_one = 0;
    int informative = 0;  // values strictly inside 0..255
    for (std::size_t b = 0; b < blocks.size() / 16; ++b) {
        float rgb[48];
        decode_bc6h_block(blocks.data() + b * 16, rgb, false);
        const std::size_t bx = b % 64;
        const std::size_t by = b / 64;
        for (std::size_t i = 0; i < 48; ++i) {
            const std::size_t texel = i / 3;
            const std::size_t at = ((by * 4 + texel / 4) * width + bx * 4 + texel % 4) * 3 + i % 3;
            // Repeats Pillow's conversion so that both sides are compared as the same kind of
            // byte. Truncating instead of rounding matters, as rounding would move about half of
            // the values up by one.
            const int expected = static_cast<int>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f);
            // Many random values fall outside 0..1 and clamp to 0 or 255, where a wrong decoder
            // could agree by chance. Values in between are counted to show that the comparison had
            // substance.
            informative += expected > 0 && expected < 255 ? 1 : 0;
            const int difference = expected - int{pillow[at]};
            off_by_one += difference == 1 ? 1 : 0;
            // The tolerance goes one way: our value may be one above Pillow's, but not below it.
            ASSERT_TRUE(difference == 0 || difference == 1)
                << "mode index " << b / 256 << " block " << b << " value " << i << ": " << rgb[i] << " vs "
                << int{pillow[at]};
        }
    }
    EXPECT_GT(informative, 10000);
    // The tolerated differences must stay under 2 percent of the informative values, so that a
    // general drift downwards cannot hide behind the allowance.
    EXPECT_LT(off_by_one * 50, informative);
}

// Mean squared RGBA error of a picture's whole blocks through an encoder and
// a decoder.
template <typename Encode, typename Decode>
double block_error(const test::Rgba& picture, Encode encode, Decode decode) {
    double total = 0.0;
    std::uint8_t block[64];
    std::uint8_t encoded[16];
    std::uint8_t decoded[64];
    // Pixels right of or below the last whole block are skipped but still counted in the divisor.
    // The effect is the same for both encoders on one picture, so comparing their results remains
    // fair.
    for (int by = 0; by < picture.height / 4; ++by) {
        for (int bx = 0; bx < picture.width / 4; ++bx) {
            for (int i = 0; i < 16; ++i) {
                std::memcpy(block + i * 4,
                            picture.pixels.data() + ((by * 4 + i / 4) * picture.width + bx * 4 + i % 4) * 4, 4);
            }
            encode(block, encoded);
            decode(encoded, decoded);
            for (int i = 0; i < 64; ++i) {
                // The bytes are converted before subtracting so that the difference can be
                // negative and its square is exact.
                const double d = static_cast<double>(block[i]) - static_cast<double>(decoded[i]);
                total += d * d;
            }
        }
    }
    return total / static_cast<double>(picture.pixels.size());
}

// Pictures a texture meets: smooth gradients, few colours, noise, sharp edges.
std::vector<std::pair<std::string, test::Rgba>> error_pictures() {
    std::vector<std::pair<std::string, test::Rgba>> pictures;
    // The generated pictures are opaque so that BC1, which has no graded alpha, is measured on
    // colour alone.
    pictures.emplace_back("noise", test::opaque(test::test_picture(64, 64, false)));
    pictures.emplace_back("few colours", test::opaque(test::few_color_picture(64, 64, 6)));
    test::Rgba gradient{64, 64, {}};
    test::Rgba edges{64, 64, {}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The factors keep each channel in range without wrapping: red and green reach 252,
            // and blue falls from 255 to 129.
            gradient.pixels.insert(gradient.pixels.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                                           static_cast<std::uint8_t>(255 - x * 2), 255});
            // The fields are 3 by 5 pixels, which do not line up with the 4 by 4 blocks, so edges
            // cut through the blocks at changing places. Blue follows x × y and varies
            // independently of the two colours.
            const bool on = ((x / 3) + (y / 5)) % 2 == 0;
            edges.pixels.insert(edges.pixels.end(), {static_cast<std::uint8_t>(on ? 230 : 20),
                                                     static_cast<std::uint8_t>(on ? 40 : 200),
                                                     static_cast<std::uint8_t>((x * y) & 255), 255});
        }
    }
    pictures.emplace_back("gradient", gradient);
    pictures.emplace_back("edges", edges);
    // ImageMagick's built-in photograph and its logo drawing.
    for (const char* builtin : {"rose:", "logo:"}) {
        test::Rgba image = test::magick_rgba(builtin);
        EXPECT_GT(image.width, 0) << builtin;
        pictures.emplace_back(builtin, std::move(image));
    }
    return pictures;
}

TEST(DdsBc7, EncoderErrorStaysBelowBc1OnEveryPicture) {
    // The lambdas give the encoders and decoders one shape, input then output, as block_error
    // expects. BC1 uses just the first 8 of the 16 encoded bytes.
    const auto bc7 = [](const std::uint8_t* block, std::uint8_t* out) { encode_bc7_block(block, out); };
    const auto bc7_decode = [](const std::uint8_t* in, std::uint8_t* out) { decode_bc7_block(in, out); };
    // stb_dxt's BC1 in its high-quality mode.
    const auto bc1 = [](const std::uint8_t* block, std::uint8_t* out) { encode_bc1_block(block, false, out); };
    const auto bc1_decode = [](const std::uint8_t* in, std::uint8_t* out) { decode_bc1_block(in, out); };
    for (const auto& [name, picture] : error_pictures()) {
        const double ours = block_error(picture, bc7, bc7_decode);
        const double theirs = block_error(picture, bc1, bc1_decode);
        // Both figures come from the same blocks, so the comparison needs no fixed limit. They are
        // also recorded in the test report, where a slow loss of quality can be seen while the
        // test still passes.
        EXPECT_LT(ours, theirs) << name;
        RecordProperty(name + " bc7 / bc1 mean squared error",
                       std::to_string(ours) + " / " + std::to_string(theirs));
    }
    // Alpha: noise with alpha against BC3, which keeps alpha in its own block.
    const test::Rgba alpha = test::test_picture(64, 64, true);
    const auto bc3 = [](const std::uint8_t* block, std::uint8_t* out) { encode_bc3_block(block, out); };
    const auto bc3_decode = [](const std::uint8_t* in, std::uint8_t* out) { decode_bc3_block(in, out); };
    EXPECT_LT(block_error(alpha, bc7, bc7_decode), block_error(alpha, bc3, bc3_decode));
}

TEST(DdsBc7, EncoderPicksItsModesAndKeepsFlatBlocksExact) {
    // The mode is the number of zero bits below the first one in the first byte: 0x40 is mode 6. A
    // byte of 0, the reserved form, gives 8.
    const auto mode_of = [](const std::uint8_t* block) {
        int mode = 0;
        while (mode < 8 && ((block[0] >> mode) & 1) == 0) {
            ++mode;
        }
        return mode;
    };
    struct Case {
        const char* label;
        std::array<std::uint8_t, 4> pixel;
    };
    // Flat blocks decode to their colour (mode 6 interpolates between p-bits).
    for (const Case& c : {Case{"white", {255, 255, 255, 255}}, Case{"black", {0, 0, 0, 255}},
                          Case{"odd", {13, 200, 77, 255}}, Case{"transparent", {0, 0, 0, 0}},
                          Case{"half", {90, 91, 92, 128}}}) {
        std::uint8_t block[64];
        for (int i = 0; i < 16; ++i) {
            std::memcpy(block + i * 4, c.pixel.data(), 4);
        }
        std::uint8_t encoded[16];
        std::uint8_t decoded[64];
        encode_bc7_block(block, encoded);
        decode_bc7_block(encoded, decoded);
        for (int i = 0; i < 64; ++i) {
            // An endpoint's p-bit is the lowest bit of all four channels at once. A colour such as
            // 13, 200, 77, 255 mixes odd and even values, so no single endpoint can hold it, and a
            // difference of 1 is allowed.
            EXPECT_NEAR(decoded[i], block[i], 1) << c.label << " byte " << i;
        }
    }
    // Over many blocks, opaque ones use modes 1 and 6 only and decode opaque;
    // blocks with alpha also use modes 5 and 7.
    std::mt19937 random(7);
    int used[8] = {};
    // Even rounds are opaque and odd ones carry alpha, 200 blocks of each.
    for (int n = 0; n < 400; ++n) {
        const bool alpha = n % 2 == 1;
        std::uint8_t block[64];
        // Two colour clusters, so that partitions matter.
        std::uint8_t a[4];
        std::uint8_t b[4];
        for (int c = 0; c < 4; ++c) {
            a[c] = static_cast<std::uint8_t>(random());
            b[c] = static_cast<std::uint8_t>(random());
        }
        // Each of the 16 bits assigns one texel to a cluster, so the shapes are arbitrary and
        // rarely match a partition of the format exactly.
        const std::uint16_t split = static_cast<std::uint16_t>(random());
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 4; ++c) {
                const int base = ((split >> i) & 1) ? b[c] : a[c];
                // Adds noise from -4 to +4 around the cluster's colour. The sum is clamped as an
                // int, because wrapping from 255 to 0 would create an outlier far from both
                // clusters.
                block[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(random() % 9) - 4, 0, 255));
            }
            if (!alpha) {
                block[i * 4 + 3] = 255;
            }
        }
        std::uint8_t encoded[16];
        std::uint8_t decoded[64];
        encode_bc7_block(block, encoded);
        decode_bc7_block(encoded, decoded);
        const int mode = mode_of(encoded);
        ++used[mode];
        if (!alpha) {
            // Mode 1 stores no alpha and decodes as 255, but mode 6 does store it. The alpha of
            // all 16 texels is therefore checked as well.
            EXPECT_TRUE(mode == 1 || mode == 6) << mode;
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(decoded[i * 4 + 3], 255);
            }
        }
        double error = 0.0;
        for (int i = 0; i < 64; ++i) {
            error += (static_cast<double>(block[i]) - decoded[i]) * (static_cast<double>(block[i]) - decoded[i]);
        }
        // A mean squared error of 200 is about 14 levels per channel. It is a loose bound that
        // catches a badly chosen mode or partition rather than a small loss of quality.
        EXPECT_LT(error / 64.0, 200.0) << n;
    }
    EXPECT_GT(used[1], 0);
    EXPECT_GT(used[6], 0);
    // Either of the two modes is enough here, while modes 1 and 6 must each appear. Modes 0, 2, 3
    // and 4 must not be produced at all.
    EXPECT_GT(used[5] + used[7], 0);
    EXPECT_EQ(used[0] + used[2] + used[3] + used[4], 0);
}

TEST(DdsBc7, OurFilesReadBackInPillowAsOurDecoderReadsThem) {
    const test::ScratchFolder folder("velmor-bc7-write");
    for (const bool with_alpha : {false, true}) {
        // Neither 37 nor 21 is a multiple of 4, so the blocks at the right and bottom edges are
        // partly outside the picture and the padding is tested too.
        const test::Rgba picture = test::flattened(test::test_picture(37, 21, with_alpha));
        const auto path = folder / (with_alpha ? "alpha.dds" : "opaque.dds");
        write_dds_file(test::document_of(picture), path, WriteOptions{Compression::bc7, true}, nullptr);
        const Bytes file = test::read_bytes(path);
        // These are the offsets that dx10_file writes: the DX10 mark at 84 and the format number
        // at 128, where 98 is BC7.
        EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), "DX10");
        EXPECT_EQ(file[128], 98);
        const FormatReadResult ours = read_dds(file);
        EXPECT_EQ(ours.document.metadata().text_entries.at("velmor.dds.compression"), "bc7");
        EXPECT_EQ(ours.document.metadata().text_entries.at("velmor.dds.mipmaps"), "1");
        const test::Rgba decoded = test::rgba_of(ours.document.layers().front().pixels());
        // The match with Pillow must be exact, because BC7 decoding is fully defined. The
        // comparison with the source picture below can ask just for the smaller error.
        EXPECT_EQ(decoded.pixels, pillow_pixels(path, "RGBA")) << with_alpha;
        // Closer to the picture than BC3 (BC1 when opaque) in the same file.
        const Bytes blocks = write_dds(test::document_of(picture),
                                       WriteOptions{with_alpha ? Compression::bc3 : Compression::bc1, false}, nullptr);
        const test::Rgba other = test::rgba_of(read_dds(blocks).document.layers().front().pixels());
        double error = 0.0;
        double other_error = 0.0;
        for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
            // Absolute differences are summed over all bytes. Both pictures have the same size, so
            // the sums compare without being divided.
            error += std::abs(static_cast<double>(decoded.pixels[i]) - static_cast<double>(picture.pixels[i]));
            other_error += std::abs(static_cast<double>(other.pixels[i]) - static_cast<double>(picture.pixels[i]));
        }
        EXPECT_LT(error, other_error) << with_alpha;
    }
}

}  // namespace
}  // namespace velmor::dds
