/*
 * Builds patterns blocks in memory and checks which records parse_patterns_block decodes.
 * array_bytes wraps raw samples, pattern_record puts such arrays behind a record header, and
 * concat joins the records into one block. The tests cover skipped records, sample scaling, a
 * malformed array and the decode budget.
 */
#include "formats/psd/patterns_block.h"

#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor::psd {
namespace {

using testing::Bytes;
using testing::Out;

struct Plane {
    int width;
    int height;
    Bytes samples;  // raw, at `depth`
    std::uint16_t depth = 8;
};

// One written array of a pattern's channel list.
Bytes array_bytes(const Plane& plane) {
    Out out;
    // The length counts 23 bytes before the samples: depth 4, rectangle 16, depth again 2 and one
    // zero byte.
    out.u32(1).u32(std::uint32_t(23 + plane.samples.size())).u32(plane.depth);
    out.i32(0).i32(0).i32(plane.height).i32(plane.width).u16(plane.depth).u8(0).bytes(plane.samples);
    return out.b;
}

Bytes pattern_record(std::uint32_t version, std::uint32_t mode, int width, int height, std::string id,
                     const std::vector<Bytes>& arrays, std::uint32_t channels = 3) {
    Out list;
    list.i32(0).i32(0).i32(height).i32(width).u32(channels);
    for (const Bytes& array : arrays) list.bytes(array);
    Out body;
    body.u32(version).u32(mode).u16(std::uint16_t(height)).u16(std::uint16_t(width));
    body.u32(1).u16('n');
    body.u8(std::uint8_t(id.size())).key(id);
    body.u32(3).u32(std::uint32_t(list.b.size())).bytes(list.b);
    Out out;
    // The length leaves out the zero padding, so a reader has to round up to 4 to find the next
    // record.
    out.u32(std::uint32_t(body.b.size())).bytes(body.b);
    while (out.b.size() % 4 != 0) out.u8(0);
    return out.b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes gray_pattern(int width, int height, std::string id, std::uint8_t value) {
    return pattern_record(1, 1, width, height, std::move(id),
                          {array_bytes({width, height, Bytes(std::size_t(width) * height, value)})}, 1);
}

// The decodable record comes last, so it is found only if the version 2, NUL id and mode 9 records
// are stepped over by their lengths.
TEST(PsdPatternsBlock, DecodesRecordsAndSkipsTheUndecodable) {
    const Bytes block = concat({
        pattern_record(2, 1, 1, 1, "v2", {array_bytes({1, 1, {9}})}, 1),
        gray_pattern(2, 1, std::string("\0\0", 2), 9),
        pattern_record(1, 9, 1, 1, "lab", {array_bytes({1, 1, {9}})}, 1),
        gray_pattern(2, 1, "gray", 60),
    });
    const std::vector<PatternResource> patterns = parse_patterns_block(block, nullptr, nullptr);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0].id, "gray");
    EXPECT_EQ(patterns[0].name, "n");
    EXPECT_EQ(patterns[0].pixels.format(), PixelFormat::rgba8());
    const std::uint8_t* px = patterns[0].pixels.pixel(1, 0);
    EXPECT_EQ(px[0], 60);
    EXPECT_EQ(px[2], 60);
    EXPECT_EQ(px[3], 255);
}

TEST(PsdPatternsBlock, SixteenBitAndCmykSamples) {
    Out samples;
    // 16-bit samples run to 32768, not 65535: 16384 gives 127.5, rounded to 128, and 65535 is
    // clamped to 255.
    samples.u16(32768).u16(16384).u16(65535);
    const Bytes deep = pattern_record(1, 1, 3, 1, "d", {array_bytes({3, 1, samples.b, 16})}, 1);
    const std::vector<PatternResource> a = parse_patterns_block(deep, nullptr, nullptr);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].pixels.pixel(0, 0)[0], 255);
    EXPECT_EQ(a[0].pixels.pixel(1, 0)[0], 128);
    EXPECT_EQ(a[0].pixels.pixel(2, 0)[0], 255);

    const auto cmyk = [](std::uint8_t v) {
        return pattern_record(1, 4, 1, 1, "c",
                              {array_bytes({1, 1, {v}}), array_bytes({1, 1, {v}}), array_bytes({1, 1, {v}}),
                               array_bytes({1, 1, {v}})},
                              4);
    };
    // CMYK samples are stored inverted, so 255 in all four planes is white and 0 is black.
    EXPECT_EQ(parse_patterns_block(cmyk(255), nullptr, nullptr)[0].pixels.pixel(0, 0)[1], 255);
    EXPECT_EQ(parse_patterns_block(cmyk(0), nullptr, nullptr)[0].pixels.pixel(0, 0)[1], 0);
}

TEST(PsdPatternsBlock, MalformedArrayEndsTheBlock) {
    Out bad;
    // A length of 10 cannot hold the 23 bytes before the samples. Unlike an undecodable record,
    // this also drops the intact "c" after it.
    bad.u32(1).u32(10).bytes(Bytes(10, 0));
    const Bytes block = concat({gray_pattern(1, 1, "a", 1), pattern_record(1, 1, 1, 1, "b", {bad.b}, 1),
                                gray_pattern(1, 1, "c", 1)});
    const std::vector<PatternResource> patterns = parse_patterns_block(block, nullptr, nullptr);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0].id, "a");
}

TEST(PsdPatternsBlock, BudgetBoundsTheWholeFile) {
    // The 10 × 10 gray tile takes all 100 pixels and 100 of the 1000 samples, so even the 1 × 1
    // tile after it no longer fits.
    PatternDecodeBudget budget{100, 1000};
    const Bytes block = concat({gray_pattern(10, 10, "a", 1), gray_pattern(1, 1, "b", 1)});
    const std::vector<PatternResource> patterns = parse_patterns_block(block, nullptr, &budget);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(budget.pixels_left, 0u);
    EXPECT_EQ(budget.samples_left, 900u);

    // The reader's budget: one largest tile plus 16 pixels per section byte.
    const PatternDecodeBudget file = make_pattern_decode_budget(1000);
    // 67108864 is 8192 × 8192, and 1000 section bytes add 16 × 1000.
    EXPECT_EQ(file.pixels_left, 67108864u + 16000u);
    EXPECT_EQ(file.samples_left, 5 * file.pixels_left);
}

}  // namespace
}  // namespace velmor::psd
