/*
 * Builds curves presets byte by byte and checks which channel each curve lands in, or which
 * message a refused file gives. Small writers append big-endian words, point lists and the "Crv "
 * section header to a buffer that then goes to read. Version 4 stores a count and its curves in
 * channel order; version 1 stores a bitmap of channels, optionally followed by an extra section
 * that names its channels by number. Channels that a file does not mention keep the straight line
 * from 0,0 to 255,255.
 */
#include "formats/presets/curves_preset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::acv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<CurveControlPoint>;

// Appends the high byte first and drops everything above 16 bits.
void u16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Built from two u16 calls, high half first, so the result is big-endian too.
void u32(Bytes& out, std::uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
}

// A point list as stored: count, then output and input of each point.
void curve(Bytes& out, std::initializer_list<CurveControlPoint> points) {
    u16(out, static_cast<unsigned>(points.size()));
    for (const CurveControlPoint& p : points) {
        u16(out, static_cast<unsigned>(p.output));
        u16(out, static_cast<unsigned>(p.input));
    }
}

// Starts the optional section that follows the ordinary curves. After it the caller must append
// count entries, each a channel number and then a curve; version 4 is the accepted one, and a test
// below passes 3 to have it refused.
void extra_header(Bytes& out, std::uint32_t count, unsigned version = 4) {
    out.insert(out.end(), {'C', 'r', 'v', ' '});
    u16(out, version);
    u32(out, count);
}

// Gives the message of a refused preset, or "read" when it was accepted, so that one comparison
// covers both outcomes.
std::string failure(const Bytes& bytes) {
    try {
        (void)read(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "read";
}

TEST(CurvesPreset, VersionFourGivesChannelsInOrder) {
    Bytes bytes;
    u16(bytes, 4);
    u16(bytes, 6);
    // Points are given here as input, output but stored the other way round: {0, 10} goes out as
    // the words 10, 0.
    curve(bytes, {{0, 10}, {255, 245}});
    curve(bytes, {{0, 0}, {128, 100}, {255, 255}});
    curve(bytes, {{0, 0}, {255, 255}});
    curve(bytes, {{0, 255}, {255, 0}});
    curve(bytes, {{0, 30}, {255, 255}});
    curve(bytes, {{0, 99}, {255, 99}});  // channel 5 has no place and is dropped
    // Three trailing zero bytes are accepted as padding. Four zeros, or a single nonzero byte, are
    // refused in the failure cases below.
    bytes.insert(bytes.end(), {0, 0, 0});
    const CurvesAdjustment curves = read(bytes);
    EXPECT_EQ(curves.rgb, (Points{{0, 10}, {255, 245}}));
    EXPECT_EQ(curves.red, (Points{{0, 0}, {128, 100}, {255, 255}}));
    EXPECT_EQ(curves.blue, (Points{{0, 255}, {255, 0}}));
    EXPECT_EQ(curves.black, (Points{{0, 30}, {255, 255}}));
}

TEST(CurvesPreset, VersionOneBitmapAndExtraCurves) {
    // The bitmap names composite and blue; the extra section replaces blue
    // and adds black.
    Bytes bytes;
    u16(bytes, 1);
    // Bits 0 and 3 are set, so exactly two curves follow, lowest bit first: composite, then blue.
    u32(bytes, 0b1001);
    curve(bytes, {{0, 5}, {255, 250}});
    curve(bytes, {{0, 0}, {255, 200}});
    extra_header(bytes, 2);
    // Channel numbers match the bitmap's bit positions, so 3 is blue again and this curve wins
    // over the one above.
    u16(bytes, 3);
    curve(bytes, {{0, 0}, {128, 160}, {255, 255}});
    u16(bytes, 4);
    curve(bytes, {{0, 0}, {100, 80}, {255, 255}});
    const CurvesAdjustment curves = read(bytes);
    EXPECT_EQ(curves.rgb, (Points{{0, 5}, {255, 250}}));
    EXPECT_EQ(curves.green, (Points{{0, 0}, {255, 255}}));
    EXPECT_EQ(curves.blue, (Points{{0, 0}, {128, 160}, {255, 255}}));
    EXPECT_EQ(curves.black, (Points{{0, 0}, {100, 80}, {255, 255}}));

    // An empty bitmap is fine when the extra section follows.
    Bytes extra_only;
    u16(extra_only, 1);
    u32(extra_only, 0);
    extra_header(extra_only, 1);
    u16(extra_only, 1);
    curve(extra_only, {{0, 40}, {255, 255}});
    // One zero byte of padding is allowed after an extra section.
    extra_only.push_back(0);
    EXPECT_EQ(read(extra_only).red, (Points{{0, 40}, {255, 255}}));
}

// Read as 32 bits, the bitmap would swallow the curve's point count: 0x0002 and 0x0003 become
// 0x00020003. The next word, the first output of 0, would then serve as a point count and fail.
// The 16-bit reading takes only 0b10, which is red.
TEST(CurvesPreset, ASixteenBitBitmapIsTriedWhenTheWideOneFails) {
    Bytes bytes;
    u16(bytes, 1);
    u16(bytes, 0b10);
    curve(bytes, {{0, 0}, {64, 32}, {255, 255}});
    const CurvesAdjustment curves = read(bytes);
    EXPECT_EQ(curves.red, (Points{{0, 0}, {64, 32}, {255, 255}}));
    EXPECT_EQ(curves.rgb, (Points{{0, 0}, {255, 255}}));
}

// Messages are compared exactly. Each version 1 defect listed here ends in the same message,
// whichever step failed, while version 4 defects name their own cause.
TEST(CurvesPreset, EveryFailureNamesThePreset) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Lets a case fill its buffer inside the table initializer.
    const auto make = [](auto&& fill) {
        Bytes b;
        fill(b);
        return b;
    };
    // The 4097 zero bytes would also fail on their version word of 0, so the expected message
    // shows that size is checked first. The "falling inputs" case uses two equal inputs of 10,
    // because equal is already not strictly increasing.
    const Case cases[] = {
        {"too large", Bytes(4097, 0), "Curves preset is too large"},
        {"empty", {}, "Unexpected end of PSD data"},
        {"version only", {0, 4}, "Unexpected end of PSD data"},
        {"curve cut off", make([](Bytes& b) { u16(b, 4); u16(b, 1); u16(b, 2); u16(b, 0); }),
         "Unexpected end of PSD data"},
        {"version 2", {0, 2, 0, 1}, "Unsupported Curves preset version"},
        {"no curves", make([](Bytes& b) { u16(b, 4); u16(b, 0); }), "Curves preset has an invalid curve count"},
        {"twenty curves", make([](Bytes& b) { u16(b, 4); u16(b, 20); }), "Curves preset has an invalid curve count"},
        {"one point", make([](Bytes& b) { u16(b, 4); u16(b, 1); curve(b, {{0, 0}}); }),
         "Curves preset has an invalid point count"},
        {"value 256", make([](Bytes& b) { u16(b, 4); u16(b, 1); curve(b, {{0, 0}, {256, 255}}); }),
         "Curves preset point values must be between 0 and 255"},
        {"falling inputs", make([](Bytes& b) { u16(b, 4); u16(b, 1); curve(b, {{10, 0}, {10, 255}}); }),
         "Curves preset inputs must be strictly increasing"},
        {"trailing byte", make([](Bytes& b) { u16(b, 4); u16(b, 1); curve(b, {{0, 0}, {255, 255}}); b.push_back(1); }),
         "Curves preset has trailing data"},
        {"four zeros", make([](Bytes& b) { u16(b, 4); u16(b, 1); curve(b, {{0, 0}, {255, 255}}); b.resize(b.size() + 4); }),
         "Curves preset has trailing data"},
        {"empty bitmap", make([](Bytes& b) { u16(b, 1); u32(b, 0); }), "Curves preset has malformed version-1 data"},
        {"bit 19", make([](Bytes& b) { u16(b, 1); u32(b, 1u << 19); }), "Curves preset has malformed version-1 data"},
        {"padding without extra",
         make([](Bytes& b) { u16(b, 1); u32(b, 1); curve(b, {{0, 0}, {255, 255}}); b.push_back(0); }),
         "Curves preset has malformed version-1 data"},
        {"extra version 3",
         make([](Bytes& b) { u16(b, 1); u32(b, 1); curve(b, {{0, 0}, {255, 255}}); extra_header(b, 0, 3); }),
         "Curves preset has malformed version-1 data"},
        {"extra count 20",
         make([](Bytes& b) { u16(b, 1); u32(b, 1); curve(b, {{0, 0}, {255, 255}}); extra_header(b, 20); }),
         "Curves preset has malformed version-1 data"},
        {"channel twice", make([](Bytes& b) {
             // With an empty bitmap both curves come from the extra section. An extra curve may
             // replace a bitmap curve, as tested above, but not another extra curve for the same
             // channel.
             u16(b, 1);
             u32(b, 0);
             extra_header(b, 2);
             u16(b, 2);
             curve(b, {{0, 0}, {255, 255}});
             u16(b, 2);
             curve(b, {{0, 0}, {255, 255}});
         }),
         "Curves preset has malformed version-1 data"},
        {"channel 19", make([](Bytes& b) {
             // The entry is well formed except for its channel number, which is out of range.
             u16(b, 1);
             u32(b, 0);
             extra_header(b, 1);
             u16(b, 19);
             curve(b, {{0, 0}, {255, 255}});
         }),
         "Curves preset has malformed version-1 data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.bytes), c.message) << c.name;
    }
}

}  // namespace
}  // namespace velmor::acv
