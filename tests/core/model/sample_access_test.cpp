/*
 * Checks how samples of 8-bit, 16-bit and float buffers are read, written and converted through a
 * common float scale of 0 to 255. The transfer curves and tables come first, because later tests
 * use them to compute expected values; rows, coverage, single pixels, depth conversion, 8-bit
 * edits of deep buffers and HDR colours follow. Colour goes through the sRGB curve where the two
 * sides differ in encoding, while alpha, gray and coverage do not. Many cases also pin down NaN,
 * infinities, clamping and copy on write.
 */
#include "core/model/sample_access.h"

#include "core/model/sample_access_p.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// NaN compares unequal to itself, so the tables use it as input only and list the number it turns
// into, which is 0 for most readers and writers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both the type and the exact text must match. An exception of another type is not caught here and
// reaches GoogleTest, which fails the whole test, whereas a missing exception or a wrong message
// is recorded and the remaining cases still run.
template <typename Exception, typename Fn>
void expect_throw_message(Fn&& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "expected an exception with \"" << message << "\"";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// A buffer whose samples (of the format's own type) are given in order.
template <typename T>
PixelBuffer make_buffer(int width, int height, PixelFormat format, const std::vector<T>& samples) {
    // The caller must supply exactly width times height times channels samples, in the type that
    // the depth stands for. They are copied bytewise, so NaN patterns and values out of range
    // arrive unaltered.
    PixelBuffer buffer(width, height, format);
    EXPECT_EQ(samples.size() * sizeof(T), buffer.byte_size());
    std::memcpy(buffer.mutable_bytes().data(), samples.data(), buffer.byte_size());
    return buffer;
}

template <typename T>
std::vector<T> samples_of(const PixelBuffer& buffer) {
    std::vector<T> out(buffer.byte_size() / sizeof(T));
    std::memcpy(out.data(), buffer.const_bytes().data(), buffer.byte_size());
    return out;
}

// The index counts samples, not pixels: channel 2 of pixel 1 in an RGBA buffer is index 6.
template <typename T>
T sample_at(const PixelBuffer& buffer, std::size_t index) {
    T v;
    std::memcpy(&v, buffer.const_bytes().data() + index * sizeof(T), sizeof(T));
    return v;
}

// Takes linear light with white at 1 and gives the display value with white at 255; 0.5 becomes
// about 187.5. The helper below goes the other way but keeps 255 as white on both sides.
float encoded(double unit) {
    return static_cast<float>(255.0 * srgb_encode(unit));
}

float decoded(double v255) {
    return static_cast<float>(255.0 * srgb_decode(v255 / 255.0));
}

// Two buffers with the same address share one storage. The const reference matters, since asking
// for writable bytes could separate them and spoil the comparison.
const void* identity(const PixelBuffer& buffer) {
    return buffer.data().data();
}

constexpr PixelFormat kGrayAlpha8{ColorMode::gray, BitDepth::u8, 2};
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgbaF32{ColorMode::rgb, BitDepth::f32, 4};
constexpr PixelFormat kGray16{ColorMode::gray, BitDepth::u16, 1};
constexpr PixelFormat kGrayF32{ColorMode::gray, BitDepth::f32, 1};

// ---- Transfer functions -------------------------------------------------

TEST(SampleAccessTest, SrgbCurves) {
    struct Case {
        double x, decoded, encoded;
    };
    // Inputs are clamped to 0..1 before the curve. Both switch points, 0.04045 for decoding and
    // 0.0031308 for encoding, belong to the straight segment, and the neighbouring cases just
    // above them must already follow the power curve.
    const Case cases[] = {
        {0.0, 0.0, 0.0},
        {1.0, 1.0, 1.0},
        {-1.0, 0.0, 0.0},
        {2.0, 1.0, 1.0},
        {0.04045, 0.04045 / 12.92, 1.055 * std::pow(0.04045, 1 / 2.4) - 0.055},
        {0.0031308, 0.0031308 / 12.92, 12.92 * 0.0031308},
        {0.0031309, 0.0031309 / 12.92, 1.055 * std::pow(0.0031309, 1 / 2.4) - 0.055},
        {0.04046, std::pow((0.04046 + 0.055) / 1.055, 2.4), 1.055 * std::pow(0.04046, 1 / 2.4) - 0.055},
        {0.5, 0.21404114048223255, 0.7353569830524495},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(srgb_decode(c.x), c.decoded, 1e-15) << c.x;
        EXPECT_NEAR(srgb_encode(c.x), c.encoded, 1e-15) << c.x;
    }
    // NaN gets its own check because it has no place in an ordered clamp; both curves must turn it
    // into 0.
    EXPECT_EQ(srgb_decode(std::nan("")), 0.0);
    EXPECT_EQ(srgb_encode(std::nan("")), 0.0);
}

TEST(SampleAccessTest, LinearTables) {
    const auto& t8 = linear_from_u8_table();
    const auto& t16 = linear_from_u16_table();
    EXPECT_EQ(t8[0], 0.0f);
    EXPECT_EQ(t8[255], 255.0f);
    EXPECT_NEAR(t8[128], 55.04, 0.01);
    EXPECT_EQ(t16[0], 0.0f);
    EXPECT_EQ(t16[65535], 255.0f);
    // A byte v corresponds to the 16-bit sample v * 257, as 255 * 257 is 65535. The two tables
    // must agree exactly at those places, so that 128 and 32896 mean the same light.
    for (int i : {1, 10, 11, 128, 200}) {
        EXPECT_EQ(t8[static_cast<std::size_t>(i)], static_cast<float>(srgb_decode(i / 255.0) * 255.0));
        EXPECT_EQ(t16[static_cast<std::size_t>(i * 257)], t8[static_cast<std::size_t>(i)]);
    }
    // The table is one shared object, so a caller may keep the reference instead of asking again
    // for each sample.
    EXPECT_EQ(&linear_from_u8_table(), &t8);
}

TEST(SampleAccessTest, DeepDomainForDepth) {
    // Integer depths are worked on in display values and float in linear light. Later tests rely
    // on this to choose the domain that needs no transfer.
    EXPECT_EQ(deep_domain_for(BitDepth::u8), DeepDomain::display);
    EXPECT_EQ(deep_domain_for(BitDepth::u16), DeepDomain::display);
    EXPECT_EQ(deep_domain_for(BitDepth::f32), DeepDomain::linear);
}

// ---- Deep-editing switch ------------------------------------------------

TEST(DeepEditingTest, ValueOfTheEnvironmentVariable) {
    // Only the exact text 0 switches the feature off. No text or an empty one means no setting,
    // and everything else, even false or 00, switches it on.
    EXPECT_EQ(detail::deep_editing_from_text(std::nullopt), std::nullopt);
    EXPECT_EQ(detail::deep_editing_from_text(std::string()), std::nullopt);
    EXPECT_EQ(detail::deep_editing_from_text(std::string("0")), false);
    EXPECT_EQ(detail::deep_editing_from_text(std::string("false")), true);
    EXPECT_EQ(detail::deep_editing_from_text(std::string("1")), true);
    EXPECT_EQ(detail::deep_editing_from_text(std::string("00")), true);
}

TEST(DeepEditingTest, OverrideWinsOverDefault) {
    // The override and the default are state of the whole process, so an override left by earlier
    // code has to be cleared first. The environment ranks above the default and would hide the
    // changes made below, hence the skip.
    set_deep_editing_override(std::nullopt);
    if (deep_editing_from_environment().has_value()) {
        GTEST_SKIP() << "VELMOR_DEEP_EDITING is set in this environment";
    }
    EXPECT_TRUE(deep_editing_enabled());
    set_deep_editing_default(false);
    EXPECT_FALSE(deep_editing_enabled());
    set_deep_editing_override(true);
    EXPECT_TRUE(deep_editing_enabled());
    set_deep_editing_default(true);
    set_deep_editing_override(false);
    EXPECT_FALSE(deep_editing_enabled());
    // Clearing the override brings the default back, which was set to true again above. This also
    // leaves the switch as later tests expect it.
    set_deep_editing_override(std::nullopt);
    EXPECT_TRUE(deep_editing_enabled());
}

// The variable is read once per process, so each setting runs in a fresh one.
TEST(DeepEditingTest, EnvironmentVariableInAFreshProcess) {
    // The threadsafe style starts the test program anew for each case. A plain fork would inherit
    // a value of the variable that this process may already have read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        bool override_on;
        int expected;  // exit code: 1 enabled, 0 disabled
    };
    const Case cases[] = {{"0", false, 0}, {"false", false, 1}, {"", false, 1}, {"0", true, 1}};
    for (const auto& c : cases) {
        // The child sets the variable before anything asks for it, and then reports through its
        // exit code, the one result the parent can see. With 0 in the variable, a default of true
        // loses but an override of true wins, which gives the ranking override, environment,
        // default.
        EXPECT_EXIT(
            {
                setenv("VELMOR_DEEP_EDITING", c.value, 1);
                set_deep_editing_default(true);
                set_deep_editing_override(c.override_on ? std::optional<bool>(true) : std::nullopt);
                std::exit(deep_editing_enabled() ? 1 : 0);
            },
            testing::ExitedWithCode(c.expected), "")
            << "value \"" << c.value << "\"";
    }
}

// ---- RGBA rows ----------------------------------------------------------

struct LoadCase {
    const char* name;
    PixelBuffer buffer;  // one pixel
    DeepDomain domain;
    // Red, green, blue and alpha on the 0..255 scale, whatever the depth of the buffer.
    std::array<float, 4> expected;
};

TEST(SampleAccessTest, LoadRgbaRowPerFormat) {
    // The linear value of byte 128, about 55.04. Colour channels take it in the linear domain,
    // while an alpha of 128 in the same pixel stays 128.
    const float half_linear = linear_from_u8_table()[128];
    // One gray channel fills all four positions, alpha included, and gray with alpha fills three
    // and one. Gray is not put through the curve in either domain. Float colour keeps values above
    // white and below zero in the linear domain, so 2.0 loads as 510, but is clamped and encoded
    // for display. Alpha is clamped in both, and channels after the fourth are ignored.
    const LoadCase cases[] = {
        {"gray8", make_buffer<std::uint8_t>(1, 1, PixelFormat::gray8(), {128}), DeepDomain::linear,
         {128, 128, 128, 128}},
        {"gray+alpha8", make_buffer<std::uint8_t>(1, 1, kGrayAlpha8, {128, 64}), DeepDomain::linear,
         {128, 128, 128, 64}},
        {"rgb8 display", make_buffer<std::uint8_t>(1, 1, PixelFormat::rgb8(), {1, 2, 3}), DeepDomain::display,
         {1, 2, 3, 255}},
        {"rgba8 linear", make_buffer<std::uint8_t>(1, 1, PixelFormat::rgba8(), {128, 255, 0, 128}),
         DeepDomain::linear, {half_linear, 255, 0, 128}},
        {"rgba16 display", make_buffer<std::uint16_t>(1, 1, kRgba16, {65535, 257, 32896, 514}),
         DeepDomain::display, {255, 1, 32896 / 257.0f, 2}},
        {"rgba16 linear", make_buffer<std::uint16_t>(1, 1, kRgba16, {32896, 0, 65535, 32896}), DeepDomain::linear,
         {linear_from_u16_table()[32896], 0, 255, 32896 / 257.0f}},
        {"gray16", make_buffer<std::uint16_t>(1, 1, kGray16, {514}), DeepDomain::linear, {2, 2, 2, 2}},
        {"rgbf32 linear", make_buffer<float>(1, 1, PixelFormat::rgbf32(), {2.0f, 0.5f, kNaN}), DeepDomain::linear,
         {510, 127.5f, 0, 255}},
        {"rgbf32 display", make_buffer<float>(1, 1, PixelFormat::rgbf32(), {2.0f, 0.5f, kNaN}),
         DeepDomain::display, {255, encoded(0.5), 0, 255}},
        {"rgbaf32 alpha clamps", make_buffer<float>(1, 1, kRgbaF32, {-0.5f, 0, 0, 1.5f}), DeepDomain::linear,
         {-127.5f, 0, 0, 255}},
        {"rgbaf32 alpha NaN", make_buffer<float>(1, 1, kRgbaF32, {0, 0, 0, kNaN}), DeepDomain::display,
         {0, 0, 0, 0}},
        // Infinities stay finite on the 0..255 scale.
        {"rgbf32 infinities", make_buffer<float>(1, 1, PixelFormat::rgbf32(), {kInf, -kInf, FLT_MAX}),
         DeepDomain::linear, {FLT_MAX, -FLT_MAX, FLT_MAX, 255}},
        {"grayf32 no transfer", make_buffer<float>(1, 1, kGrayF32, {0.5f}), DeepDomain::display,
         {127.5f, 127.5f, 127.5f, 127.5f}},
        {"grayf32 clamps", make_buffer<float>(1, 1, kGrayF32, {2.0f}), DeepDomain::linear, {255, 255, 255, 255}},
        {"five channels", make_buffer<std::uint8_t>(1, 1, {ColorMode::cmyk, BitDepth::u8, 5}, {1, 2, 3, 4, 5}),
         DeepDomain::display, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // None of the cases expects -1, so a position that the loader leaves unwritten shows up as
        // a failure.
        std::array<float, 4> out{-1, -1, -1, -1};
        load_rgba_row(c.buffer, 0, 0, 1, c.domain, out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)])
                << c.name << " position " << i;
        }
    }
    EXPECT_NEAR(half_linear, 55.04f, 0.01f);
}

TEST(SampleAccessTest, RowLoadsMatchPixelLoadsAcrossLengths) {
    // Row kernels against the per-pixel reference, at lengths around vector widths.
    const PixelFormat formats[] = {PixelFormat::rgb8(), PixelFormat::rgba8(), PixelFormat::rgb16(), kRgba16,
                                   PixelFormat::rgbf32(), kRgbaF32, {ColorMode::cmyk, BitDepth::u16, 6}};
    // Gray formats are left out on purpose: load_pixel puts 0 in the missing colour channels,
    // whereas the row loader repeats the gray value. The fixed seed gives the same samples on
    // every run.
    std::mt19937 random(7);
    for (const PixelFormat format : formats) {
        for (int count : {1, 7, 15, 16, 17, 301}) {
            // The buffer is wider and higher than the part that is read, and reading starts at row
            // 1, column 2. A kernel that mixes up its offsets then picks different samples.
            PixelBuffer buffer(count + 3, 2, format);
            for (auto& b : buffer.mutable_bytes()) {
                b = static_cast<std::uint8_t>(random());
            }
            // Random bytes read as floats would be mostly huge, tiny or NaN. They are replaced by
            // values from -0.5 to 2.499, which cover negative colour, the normal range and colour
            // above white.
            if (format.depth == BitDepth::f32) {
                auto& bytes = buffer.mutable_bytes();
                for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
                    const float f = static_cast<float>(random() % 3000) / 1000.0f - 0.5f;
                    std::memcpy(bytes.data() + 4 * i, &f, 4);
                }
            }
            std::vector<float> row(4 * static_cast<std::size_t>(count));
            // load_pixel takes no domain and works in the native one of the depth, so the row must
            // be loaded in that same domain to be comparable. The comparison is exact, with no
            // tolerance for a faster kernel.
            const DeepDomain domain = deep_domain_for(format.depth);
            load_rgba_row(buffer, 1, 2, count, domain, row);
            for (int i = 0; i < count; ++i) {
                const auto expected = load_pixel(format, std::as_const(buffer).pixel(2 + i, 1));
                for (std::size_t c = 0; c < 4; ++c) {
                    ASSERT_EQ(row[4 * static_cast<std::size_t>(i) + c], expected[c])
                        << "depth " << static_cast<int>(format.depth) << " count " << count << " pixel " << i;
                }
            }
        }
    }
}

TEST(SampleAccessTest, RowChecks) {
    PixelBuffer rgb(4, 3, PixelFormat::rgba8());
    // Shares storage with rgb. The identity check further down then shows that a refused store
    // neither wrote nor separated the two, so the checks have to run before the buffer is made
    // writable.
    const PixelBuffer copy = rgb;
    const std::string message = "Pixel row access is outside the buffer";
    struct Range {
        int y, x, count;
    };
    // The last range would overflow if x and count were added as int. Its count also exceeds the
    // 64 floats supplied, yet out_of_range is expected, so the position is checked before the
    // length of the span.
    const Range outside[] = {{-1, 0, 1}, {0, -1, 1}, {0, 0, -1}, {3, 0, 1}, {0, 1, 4}, {0, 4, 1}, {0, 1, INT_MAX}};
    std::vector<float> floats(64);
    for (const auto& r : outside) {
        expect_throw_message<std::out_of_range>(
            [&] { load_rgba_row(rgb, r.y, r.x, r.count, DeepDomain::display, floats); }, message);
        expect_throw_message<std::out_of_range>(
            [&] { store_rgba_row(rgb, r.y, r.x, r.count, DeepDomain::display, floats); }, message);
        expect_throw_message<std::out_of_range>([&] { load_coverage_row(rgb, r.y, r.x, r.count, floats); },
                                                message);
        expect_throw_message<std::out_of_range>([&] { store_coverage_row(rgb, r.y, r.x, r.count, floats); },
                                                message);
    }
    // Two RGBA pixels need eight floats and two coverage values need two, so each span is one
    // short. The message is the same as for a bad position, and only the exception type tells them
    // apart.
    std::vector<float> seven(7);
    std::vector<float> one(1);
    expect_throw_message<std::invalid_argument>(
        [&] { store_rgba_row(rgb, 0, 0, 2, DeepDomain::display, seven); }, message);
    expect_throw_message<std::invalid_argument>([&] { load_rgba_row(rgb, 0, 0, 2, DeepDomain::linear, seven); },
                                                message);
    expect_throw_message<std::invalid_argument>([&] { load_coverage_row(rgb, 0, 0, 2, one); }, message);
    expect_throw_message<std::invalid_argument>([&] { store_coverage_row(rgb, 0, 0, 2, one); }, message);
    EXPECT_EQ(identity(rgb), identity(copy));

    // A buffer with two channels has no place for three colours, so the store is refused even
    // though the range and the span are fine.
    PixelBuffer gray(4, 1, kGrayAlpha8);
    expect_throw_message<std::invalid_argument>(
        [&] { store_rgba_row(gray, 0, 0, 1, DeepDomain::display, floats); }, "RGBA rows need a color buffer");

    // A zero-length access at the right edge is inside.
    EXPECT_NO_THROW(load_rgba_row(rgb, 2, 4, 0, DeepDomain::display, std::span<float>()));
    EXPECT_NO_THROW(store_rgba_row(rgb, 2, 4, 0, DeepDomain::display, std::span<const float>()));
}

// Each case writes one value to all four channels and expects colour and alpha separately, because
// the transfer curve applies to colour alone.
TEST(SampleAccessTest, StoreRgbaRowSamples) {
    struct Case {
        const char* name;
        PixelFormat format;
        DeepDomain domain;
        float value;
        double expected_color;
        double expected_alpha;
    };
    // Linear values that correspond exactly to byte 128 and to sample 32896. Storing them must
    // give those integers back for colour, while alpha takes the number as it is: 55.04 becomes
    // 55.
    const float lin8 = linear_from_u8_table()[128];
    const float lin16 = linear_from_u16_table()[32896];
    // Integers round half up and clamp: 127.5 gives 128 in 8 bits, and 127.5 * 257 = 32767.5 gives
    // 32768 in 16. Float from the linear domain keeps 510 as 2.0 and -51 as -0.2, but its alpha is
    // held to 0..1. From the display domain even float colour stops at 1.0, because the curve is
    // defined up to white. NaN is stored as 0 at every depth.
    const Case cases[] = {
        {"8 half up", PixelFormat::rgba8(), DeepDomain::display, 127.5f, 128, 128},
        {"8 just below half", PixelFormat::rgba8(), DeepDomain::display, std::nextafter(127.5f, 0.0f), 127, 127},
        {"8 negative", PixelFormat::rgba8(), DeepDomain::display, -3, 0, 0},
        {"8 above", PixelFormat::rgba8(), DeepDomain::display, 300, 255, 255},
        {"8 NaN", PixelFormat::rgba8(), DeepDomain::display, kNaN, 0, 0},
        {"8 infinity", PixelFormat::rgba8(), DeepDomain::display, kInf, 255, 255},
        {"8 linear", PixelFormat::rgba8(), DeepDomain::linear, lin8, 128, std::floor(lin8 + 0.5)},
        {"8 linear above white", PixelFormat::rgba8(), DeepDomain::linear, 510, 255, 255},
        {"16 white", kRgba16, DeepDomain::display, 255, 65535, 65535},
        {"16 half", kRgba16, DeepDomain::display, 127.5f, 32768, 32768},
        {"16 one", kRgba16, DeepDomain::display, 1, 257, 257},
        {"16 linear", kRgba16, DeepDomain::linear, lin16, 32896, std::floor(lin16 * 257.0 + 0.5)},
        {"32 linear", kRgbaF32, DeepDomain::linear, 510, 2.0, 1.0},
        {"32 linear negative", kRgbaF32, DeepDomain::linear, -51, -0.2, 0.0},
        {"32 linear infinity", kRgbaF32, DeepDomain::linear, kInf, FLT_MAX / 255.0f, 1.0},
        {"32 linear NaN", kRgbaF32, DeepDomain::linear, kNaN, 0, 0},
        {"32 display", kRgbaF32, DeepDomain::display, 127.5f, srgb_decode(0.5), 0.5},
        {"32 display above white", kRgbaF32, DeepDomain::display, 300, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        // Two pixels wide, with the store aimed at the second one. Pixel 0 must stay zero, which
        // catches a store that ignores its x.
        PixelBuffer buffer(2, 1, c.format);
        const std::array<float, 8> in{c.value, c.value, c.value, c.value, 0, 0, 0, 0};
        store_rgba_row(buffer, 0, 1, 1, c.domain, in);
        const std::size_t base = 4;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const double expected = ch < 3 ? c.expected_color : c.expected_alpha;
            // A double holds each 8-bit, 16-bit and float sample exactly, so one variable serves
            // all depths. Integers are then compared exactly and floats with a small tolerance.
            double actual = 0;
            switch (c.format.depth) {
            case BitDepth::u8: actual = sample_at<std::uint8_t>(buffer, base + ch); break;
            case BitDepth::u16: actual = sample_at<std::uint16_t>(buffer, base + ch); break;
            case BitDepth::f32: actual = sample_at<float>(buffer, base + ch); break;
            }
            if (c.format.depth == BitDepth::f32) {
                EXPECT_FLOAT_EQ(static_cast<float>(actual), static_cast<float>(expected)) << c.name << " " << ch;
            } else {
                EXPECT_EQ(actual, expected) << c.name << " channel " << ch;
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(buffer.const_bytes()[i], 0) << c.name << ": pixel 0 untouched";
        }
    }
}

TEST(SampleAccessTest, StoreRgbaRowLeavesChannelsAfterTheFourth) {
    // The fifth channel of each pixel, 5 and 10 here, must survive, so the store has to step by
    // the channel count of the buffer and not by four.
    PixelBuffer buffer = make_buffer<std::uint16_t>(2, 1, {ColorMode::cmyk, BitDepth::u16, 5},
                                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::vector<float> in(8, 255.0f);
    store_rgba_row(buffer, 0, 0, 2, DeepDomain::display, in);
    EXPECT_EQ(samples_of<std::uint16_t>(buffer),
              (std::vector<std::uint16_t>{65535, 65535, 65535, 65535, 5, 65535, 65535, 65535, 65535, 10}));

    // With three channels the fourth input, the alpha of 4, has nowhere to go and is dropped.
    PixelBuffer rgb = make_buffer<std::uint8_t>(1, 1, PixelFormat::rgb8(), {9, 9, 9});
    const std::array<float, 4> v{1, 2, 3, 4};
    store_rgba_row(rgb, 0, 0, 1, DeepDomain::display, v);
    EXPECT_EQ(samples_of<std::uint8_t>(rgb), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(SampleAccessTest, RgbaRowsRoundTripEveryIntegerSample) {
    // Loading then storing in either domain gives back every 8- and 16-bit value.
    for (const DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
        // Pixel n holds n in all four channels, so 256 pixels run every byte value through colour
        // and alpha alike.
        std::vector<std::uint8_t> bytes(256 * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i / 4);
        }
        PixelBuffer b8 = make_buffer<std::uint8_t>(256, 1, PixelFormat::rgba8(), bytes);
        const PixelBuffer original8 = b8;
        std::vector<float> row(256 * 4);
        load_rgba_row(b8, 0, 0, 256, domain, row);
        store_rgba_row(b8, 0, 0, 256, domain, row);
        EXPECT_EQ(samples_of<std::uint8_t>(b8), bytes);
        EXPECT_EQ(samples_of<std::uint8_t>(original8), bytes);

        std::vector<std::uint16_t> samples(65536 * 3);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<std::uint16_t>(i / 3);
        }
        PixelBuffer b16 = make_buffer<std::uint16_t>(65536, 1, PixelFormat::rgb16(), samples);
        // Rows always take four floats per pixel, so this is longer than the three-channel sample
        // list; the loader fills the missing alpha with 255 and the store ignores it.
        std::vector<float> row16(65536 * 4);
        load_rgba_row(b16, 0, 0, 65536, domain, row16);
        store_rgba_row(b16, 0, 0, 65536, domain, row16);
        // In the linear domain the darkest 16-bit steps lie very close together, so this also
        // checks that the encoding on the way back is precise enough to separate them.
        EXPECT_EQ(samples_of<std::uint16_t>(b16), samples) << static_cast<int>(domain);
    }
}

// ---- Coverage rows ------------------------------------------------------

TEST(SampleAccessTest, CoverageRows) {
    // Coverage lives in the first channel alone. Loading ignores the second channel and storing
    // must leave it as it was, which the expected buffers show by repeating 20 and 30, 5 and 6,
    // 0.25 and 0.75.
    struct Case {
        const char* name;
        PixelBuffer buffer;  // two pixels, gray and alpha
        std::array<float, 2> loaded;
        std::array<float, 2> stored_values;
        PixelBuffer after_store;
    };
    constexpr PixelFormat gray_alpha16{ColorMode::gray, BitDepth::u16, 2};
    constexpr PixelFormat gray_alpha32{ColorMode::gray, BitDepth::f32, 2};
    // Loading scales to 0..255 and clamps, so a float of 2.0 reads as 255 and NaN as 0. Storing
    // clamps as well: 300 becomes 65535, -1 becomes 0, and 51 becomes 0.2 in float.
    const Case cases[] = {
        {"8", make_buffer<std::uint8_t>(2, 1, kGrayAlpha8, {10, 20, 255, 30}), {10, 255}, {127.5f, kNaN},
         make_buffer<std::uint8_t>(2, 1, kGrayAlpha8, {128, 20, 0, 30})},
        {"16", make_buffer<std::uint16_t>(2, 1, gray_alpha16, {257, 5, 65535, 6}), {1, 255}, {255, 300},
         make_buffer<std::uint16_t>(2, 1, gray_alpha16, {65535, 5, 65535, 6})},
        {"32", make_buffer<float>(2, 1, gray_alpha32, {2.0f, 0.25f, kNaN, 0.75f}), {255, 0}, {51, -1},
         make_buffer<float>(2, 1, gray_alpha32, {0.2f, 0.25f, 0.0f, 0.75f})},
    };
    for (const auto& c : cases) {
        std::array<float, 2> out{};
        load_coverage_row(c.buffer, 0, 0, 2, out);
        EXPECT_FLOAT_EQ(out[0], c.loaded[0]) << c.name;
        EXPECT_FLOAT_EQ(out[1], c.loaded[1]) << c.name;
        PixelBuffer target = c.buffer;
        store_coverage_row(target, 0, 0, 2, c.stored_values);
        // Comparing bytes demands the exact float for 0.2 and covers the untouched second channel
        // at the same time.
        EXPECT_EQ(target.const_bytes(), c.after_store.const_bytes()) << c.name;
    }
}

TEST(SampleAccessTest, CoverageRowsRoundTripAcrossLengths) {
    for (const PixelFormat format : {PixelFormat::gray8(), kGray16, kGrayF32}) {
        for (int count : {1, 7, 15, 16, 17, 301}) {
            PixelBuffer buffer(count, 1, format);
            std::vector<float> in(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                // 37 shares no factor with 256, so the values run through all of 0..255 in
                // scattered order before they repeat, and the longest row contains each of them.
                in[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 256);
            }
            store_coverage_row(buffer, 0, 0, count, in);
            std::vector<float> out(static_cast<std::size_t>(count));
            load_coverage_row(buffer, 0, 0, count, out);
            for (int i = 0; i < count; ++i) {
                // The integer depths return these whole numbers exactly. The tolerance is for
                // float, where dividing by 255 and multiplying again may be off in the last
                // digits.
                ASSERT_NEAR(out[static_cast<std::size_t>(i)], in[static_cast<std::size_t>(i)], 1e-4)
                    << "depth " << static_cast<int>(format.depth) << " count " << count;
            }
        }
    }
}

// Unlike the coverage rows, inversion touches each channel, so the second channel goes from 10 to
// 245 and from 128 to 127.
TEST(SampleAccessTest, InvertCoverageInvertsEverySample) {
    PixelBuffer b8 = make_buffer<std::uint8_t>(2, 1, kGrayAlpha8, {0, 10, 255, 128});
    // A second owner of the storage, which must keep its old values: the inversion has to separate
    // the buffers before it writes.
    const PixelBuffer shared = b8;
    invert_coverage(b8);
    EXPECT_EQ(samples_of<std::uint8_t>(b8), (std::vector<std::uint8_t>{255, 245, 0, 127}));
    EXPECT_EQ(samples_of<std::uint8_t>(shared), (std::vector<std::uint8_t>{0, 10, 255, 128}));

    PixelBuffer b16 = make_buffer<std::uint16_t>(3, 1, kGray16, {0, 1000, 65535});
    invert_coverage(b16);
    EXPECT_EQ(samples_of<std::uint16_t>(b16), (std::vector<std::uint16_t>{65535, 64535, 0}));

    // Float samples are clamped to 0..1 before they are subtracted from 1, so 2.0 gives 0 and -1.0
    // gives 1. NaN counts as 0 and ends up as 1.
    PixelBuffer b32 = make_buffer<float>(5, 1, kGrayF32, {0.25f, kNaN, 2.0f, -1.0f, 1.0f});
    invert_coverage(b32);
    EXPECT_EQ(samples_of<float>(b32), (std::vector<float>{0.75f, 1.0f, 0.0f, 1.0f, 0.0f}));
}

// ---- Single pixels ------------------------------------------------------

TEST(SampleAccessTest, CoverageAndAlphaAt) {
    // These functions answer on a scale of 0 to 1, not 0 to 255. Coverage is the first channel
    // whatever the format, so the red of 51 reads as 0.2.
    struct Case {
        PixelBuffer buffer;
        float coverage;
        float alpha;
    };
    // In the last case the second channel of a gray buffer is 0 and the alpha is still 1. Here
    // alpha means the fourth channel, and buffers without one count as opaque.
    const Case cases[] = {
        {make_buffer<std::uint8_t>(1, 1, PixelFormat::rgba8(), {51, 0, 0, 255}), 0.2f, 1.0f},
        {make_buffer<std::uint16_t>(1, 1, kRgba16, {65535, 0, 0, 13107}), 1.0f, 0.2f},
        {make_buffer<float>(1, 1, kRgbaF32, {1.5f, 0, 0, kNaN}), 1.0f, 0.0f},
        {make_buffer<float>(1, 1, kRgbaF32, {-1.0f, 0, 0, 0.5f}), 0.0f, 0.5f},
        {make_buffer<std::uint8_t>(1, 1, kGrayAlpha8, {255, 0}), 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(coverage_at(c.buffer, 0, 0), c.coverage);
        EXPECT_FLOAT_EQ(pixel_alpha_at(c.buffer, 0, 0), c.alpha);
    }
    // Without an alpha channel the answer is 1 before the coordinates are looked at. With one, or
    // when coverage is asked for, a position outside the buffer throws.
    const PixelBuffer rgb(2, 2, PixelFormat::rgb8());
    EXPECT_EQ(pixel_alpha_at(rgb, -5, 100), 1.0f);
    const PixelBuffer rgba(2, 2, PixelFormat::rgba8());
    expect_throw_message<std::out_of_range>([&] { (void)pixel_alpha_at(rgba, 2, 0); },
                                            "PixelBuffer coordinate is out of range");
    expect_throw_message<std::out_of_range>([&] { (void)coverage_at(rgb, 0, -1); },
                                            "PixelBuffer coordinate is out of range");
}

TEST(SampleAccessTest, LoadAndStorePixel) {
    {
        // Single pixels are loaded in the native domain, so float colour is just multiplied by
        // 255. Negative infinity stays infinite here, while the row loader limits it to the finite
        // range; alpha is clamped and NaN becomes 0 as elsewhere.
        const std::array<float, 4> f{2.0f, kNaN, -kInf, 1.5f};
        const auto v = load_pixel(kRgbaF32, reinterpret_cast<const std::uint8_t*>(f.data()));
        EXPECT_EQ(v[0], 510.0f);
        EXPECT_EQ(v[1], 0.0f);
        EXPECT_EQ(v[2], -kInf);
        EXPECT_EQ(v[3], 255.0f);
    }
    {
        // Missing colour channels load as 0 and missing alpha as 255. A gray pixel therefore gives
        // 77, 0, 0, 255, and not the repeated value that the row loader produces.
        const std::uint8_t gray[] = {77};
        EXPECT_EQ(load_pixel(PixelFormat::gray8(), gray), (std::array<float, 4>{77, 0, 0, 255}));
        const std::uint16_t rgb[] = {257, 514, 65535};
        EXPECT_EQ(load_pixel(PixelFormat::rgb16(), reinterpret_cast<const std::uint8_t*>(rgb)),
                  (std::array<float, 4>{1, 2, 255, 255}));
    }
    {
        std::array<std::uint8_t, 5> bytes{9, 9, 9, 9, 9};
        // At most four channels are written, so the fifth byte keeps its 9. A format with zero
        // channels writes nothing, and the 128 stored by the first call is still there after the
        // second.
        store_pixel({ColorMode::cmyk, BitDepth::u8, 5}, bytes.data(), {127.5f, -1, 300, kNaN});
        EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{128, 0, 255, 0, 9}));
        store_pixel({ColorMode::rgb, BitDepth::u8, 0}, bytes.data(), {1, 1, 1, 1});
        EXPECT_EQ(bytes[0], 128);
    }
    {
        std::array<float, 4> f{};
        store_pixel(kRgbaF32, reinterpret_cast<std::uint8_t*>(f.data()), {510, kNaN, -255, 510});
        EXPECT_EQ(f, (std::array<float, 4>{2.0f, 0.0f, -1.0f, 1.0f}));
        std::array<std::uint16_t, 4> s{};
        // Rounding happens after scaling: 0.5 * 257 = 128.5 becomes 129.
        store_pixel(kRgba16, reinterpret_cast<std::uint8_t*>(s.data()), {255, 1, 0.5f, 127.5f});
        EXPECT_EQ(s, (std::array<std::uint16_t, 4>{65535, 257, 129, 32768}));
    }
}

TEST(SampleAccessTest, DisplayRgba8At) {
    // The first pixel is encoded for display, so linear 0.5 gives 188 while an alpha of 0.5 gives
    // 128. In the second one 4.0 clamps to 255, and NaN and -1 become 0.
    const PixelBuffer deep = make_buffer<float>(2, 1, kRgbaF32, {1.0f, 0.5f, 0.0f, 0.5f, 4.0f, kNaN, -1, 1});
    EXPECT_EQ(display_rgba8_at(deep, 0, 0),
              (std::array<std::uint8_t, 4>{255, static_cast<std::uint8_t>(std::lround(encoded(0.5))), 0, 128}));
    EXPECT_EQ(display_rgba8_at(deep, 1, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    const PixelBuffer gray = make_buffer<std::uint8_t>(1, 1, PixelFormat::gray8(), {40});
    EXPECT_EQ(display_rgba8_at(gray, 0, 0), (std::array<std::uint8_t, 4>{40, 40, 40, 40}));
    // The text is that of the row functions, not of PixelBuffer, which differs from coverage_at
    // and pixel_alpha_at.
    expect_throw_message<std::out_of_range>([&] { (void)display_rgba8_at(gray, 1, 0); },
                                            "Pixel row access is outside the buffer");
}

// ---- Depth conversion ---------------------------------------------------

TEST(DepthConversionTest, SampleRules) {
    const PixelFormat gray_f32_1{ColorMode::gray, BitDepth::f32, 1};
    // Float colour is expected to reach 8 bits through a curve computed in single precision, so
    // the reference is computed the same way. The 16-bit target is compared with the double
    // precision srgb_encode instead.
    const float enc_half_single = 1.055f * std::pow(0.5f, 0.41666666f) - 0.055f;
    struct Case {
        const char* name;
        PixelBuffer source;  // one RGBA pixel unless stated
        BitDepth target;
        SampleKind kind;
        std::vector<double> expected;
    };
    // The kind decides whether colour goes through the curve between integer and float: byte 128
    // becomes about 0.216 as colour and 0.502 as coverage. Alpha and gray are scaled directly even
    // when the kind is color. Between the integer depths both sides are display values, so
    // widening is a multiplication by 257.
    const Case cases[] = {
        {"16 to 8", make_buffer<std::uint16_t>(1, 1, kRgba16, {32896, 32767, 65535, 128}), BitDepth::u8,
         SampleKind::color, {128, 127, 255, 0}},
        {"8 to 16", make_buffer<std::uint8_t>(1, 1, PixelFormat::rgba8(), {255, 1, 0, 128}), BitDepth::u16,
         SampleKind::color, {65535, 257, 0, 32896}},
        {"8 to 32 colour", make_buffer<std::uint8_t>(1, 1, PixelFormat::rgba8(), {255, 128, 0, 128}),
         BitDepth::f32, SampleKind::color, {1.0, linear_from_u8_table()[128] / 255.0f, 0, 128 / 255.0f}},
        {"8 to 32 coverage", make_buffer<std::uint8_t>(1, 1, PixelFormat::rgba8(), {255, 128, 0, 128}),
         BitDepth::f32, SampleKind::coverage, {1.0, 128 / 255.0f, 0, 128 / 255.0f}},
        {"16 to 32 colour", make_buffer<std::uint16_t>(1, 1, kRgba16, {65535, 32896, 0, 32896}), BitDepth::f32,
         SampleKind::color, {1.0, linear_from_u16_table()[32896] / 255.0f, 0, 32896 / 65535.0f}},
        {"32 to 8 colour", make_buffer<float>(1, 1, kRgbaF32, {1.0f, 0.5f, kNaN, 0.5f}), BitDepth::u8,
         SampleKind::color, {255, std::round(enc_half_single * 255.0f), 0, 128}},
        {"32 to 8 clamps", make_buffer<float>(1, 1, kRgbaF32, {2.0f, -1.0f, kInf, 7.0f}), BitDepth::u8,
         SampleKind::color, {255, 0, 255, 255}},
        {"32 to 8 coverage", make_buffer<float>(1, 1, kRgbaF32, {0.5f, 0.2f, 1.0f, 0.0f}), BitDepth::u8,
         SampleKind::coverage, {128, 51, 255, 0}},
        {"32 gray to 8", make_buffer<float>(1, 1, gray_f32_1, {0.5f}), BitDepth::u8, SampleKind::color, {128}},
        {"32 to 16 colour", make_buffer<float>(1, 1, kRgbaF32, {0.5f, 1.0f, 0.0f, 0.5f}), BitDepth::u16,
         SampleKind::color, {std::round(srgb_encode(0.5) * 65535), 65535, 0, 32768}},
        {"32 to 16 coverage", make_buffer<float>(1, 1, kRgbaF32, {0.5f, 1.0f, kNaN, 0.25f}), BitDepth::u16,
         SampleKind::coverage, {32768, 65535, 0, 16384}},
    };
    for (const auto& c : cases) {
        const PixelBuffer result = convert_pixel_buffer_depth(c.source, c.target, c.kind);
        // Conversion may change the depth only; colour mode and channel count carry over.
        ASSERT_EQ(result.format(), with_bit_depth(c.source.format(), c.target)) << c.name;
        ASSERT_EQ(result.width(), c.source.width());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            switch (c.target) {
            case BitDepth::u8: EXPECT_EQ(sample_at<std::uint8_t>(result, i), c.expected[i]) << c.name << i; break;
            case BitDepth::u16:
                EXPECT_EQ(sample_at<std::uint16_t>(result, i), c.expected[i]) << c.name << i;
                break;
            case BitDepth::f32:
                EXPECT_EQ(sample_at<float>(result, i), static_cast<float>(c.expected[i])) << c.name << i;
                break;
            }
        }
    }
}

TEST(DepthConversionTest, EverySixteenBitSampleNarrowsByTheIntegerRule) {
    std::vector<std::uint16_t> samples(65536);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(i);
    }
    const PixelBuffer b16 = make_buffer<std::uint16_t>(256, 256, kGray16, samples);
    const PixelBuffer b8 = convert_pixel_buffer_depth(b16, BitDepth::u8, SampleKind::coverage);
    for (std::size_t s = 0; s < samples.size(); ++s) {
        // Integer division makes this round to nearest: 128 gives 256 / 257 = 0 and 129 gives 257
        // / 257 = 1. Going through every sample leaves no room for a float shortcut that is off at
        // a single boundary.
        ASSERT_EQ(b8.const_bytes()[s], (s + 128) / 257) << s;
    }
}

TEST(DepthConversionTest, EmptyAndSameDepth) {
    // A buffer without pixels still has a shape, so the height of 4 and the new format must both
    // survive.
    const PixelBuffer empty(0, 4, PixelFormat::rgba8());
    const PixelBuffer converted = convert_pixel_buffer_depth(empty, BitDepth::f32, SampleKind::color);
    EXPECT_EQ(converted.height(), 4);
    EXPECT_EQ(converted.format(), kRgbaF32);

    const PixelBuffer source = make_buffer<std::uint8_t>(1, 1, PixelFormat::rgb8(), {1, 2, 3});
    const PixelBuffer same = convert_pixel_buffer_depth(source, BitDepth::u8, SampleKind::color);
    // Converting to the present depth returns the same storage, so callers can convert without
    // testing the depth first. An unknown depth value is refused instead.
    EXPECT_EQ(identity(same), identity(source));
    EXPECT_THROW((void)convert_pixel_buffer_depth(source, static_cast<BitDepth>(12), SampleKind::color),
                 std::invalid_argument);
}

TEST(DepthConversionTest, RoundTripsKeepEveryIntegerSample) {
    std::vector<std::uint8_t> bytes(256 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i / 4);
    }
    const PixelBuffer b8 = make_buffer<std::uint8_t>(256, 1, PixelFormat::rgba8(), bytes);
    // Each of the 65536 values appears in all four channels, so colour and alpha are both covered
    // in full.
    std::vector<std::uint16_t> samples(65536 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(i / 4);
    }
    const PixelBuffer b16 = make_buffer<std::uint16_t>(256, 256, kRgba16, samples);
    for (const SampleKind kind : {SampleKind::color, SampleKind::coverage}) {
        // A detour through a deeper format must not change any byte. By way of 16 bits, v * 257
        // narrows to (v * 257 + 128) / 257 = v; by way of float, the colour curve has to be undone
        // to within half a step.
        for (const BitDepth via : {BitDepth::u16, BitDepth::f32}) {
            const PixelBuffer back =
                convert_pixel_buffer_depth(convert_pixel_buffer_depth(b8, via, kind), BitDepth::u8, kind);
            EXPECT_EQ(back.const_bytes(), b8.const_bytes()) << static_cast<int>(via);
        }
        const PixelBuffer back16 =
            convert_pixel_buffer_depth(convert_pixel_buffer_depth(b16, BitDepth::f32, kind), BitDepth::u16, kind);
        EXPECT_EQ(back16.const_bytes(), b16.const_bytes()) << static_cast<int>(kind);
    }
}

TEST(DepthConversionTest, BandedBufferMatchesRowKernel) {
    // Large enough to be split into bands; every row must equal the row kernel.
    const PixelFormat format{ColorMode::rgb, BitDepth::f32, 5};
    // The odd width and the fifth channel keep a row from dividing evenly into groups of four
    // samples.
    PixelBuffer source(301, 700, format);
    std::mt19937 random(3);
    auto& bytes = source.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
        // Values from -0.1 to 1.099 reach past both ends of the range, so clamping is exercised in
        // each row.
        const float f = static_cast<float>(random() % 1200) / 1000.0f - 0.1f;
        std::memcpy(bytes.data() + 4 * i, &f, 4);
    }
    for (const BitDepth target : {BitDepth::u8, BitDepth::u16}) {
        const PixelBuffer result = convert_pixel_buffer_depth(source, target, SampleKind::color);
        std::vector<std::uint8_t> expected(result.stride_bytes());
        for (int y = 0; y < source.height(); ++y) {
            // The reference converts one row at a time with the same kernel, which leaves the
            // division into bands as the thing under test: a gap or an overlap shows up as a wrong
            // row.
            detail::convert_depth_samples(source.row(y).data(), BitDepth::f32, expected.data(), target, 301, 5,
                                          SampleKind::color);
            const auto row = result.row(y);
            ASSERT_TRUE(std::equal(row.begin(), row.end(), expected.begin())) << "row " << y;
        }
    }
}

// ---- Eight-bit edits at depth -------------------------------------------

PixelBuffer random_deep_buffer(PixelFormat format, int width, int height, unsigned seed) {
    // Integer depths take any byte pattern. Float samples are generated as numbers instead, since
    // random bits would include NaN and infinities.
    PixelBuffer buffer(width, height, format);
    std::mt19937 random(seed);
    auto& bytes = buffer.mutable_bytes();
    if (format.depth == BitDepth::f32) {
        for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
            const float f = static_cast<float>(random() % 2000) / 1000.0f;  // up to 2.0: HDR colour
            std::memcpy(bytes.data() + 4 * i, &f, 4);
        }
    } else {
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
    }
    return buffer;
}

TEST(EightBitEditTest, EightBitBuffersAreEditedDirectly) {
    PixelBuffer buffer(3, 3, PixelFormat::rgba8());
    const void* bytes = identity(buffer);
    // At 8 bits the callback gets the caller's own buffer and not a temporary one, so the storage
    // stays the same and no conversion takes place.
    apply_eight_bit_edit_at_depth(buffer, [&](PixelBuffer& b) {
        EXPECT_EQ(&b, &buffer);
        b.clear(5);
    });
    EXPECT_EQ(identity(buffer), bytes);
    EXPECT_EQ(buffer.const_bytes()[0], 5);
}

// The callback works on an 8-bit version of the deep buffer, which cannot hold the original
// precision. Writing that version back as a whole would round every sample, so only samples that
// the edit changed may be written.
TEST(EightBitEditTest, EditsThatChangeNothingKeepEveryDeepSample) {
    for (const PixelFormat format : {kRgba16, kRgbaF32, PixelFormat::rgb16(), PixelFormat::rgbf32()}) {
        PixelBuffer buffer = random_deep_buffer(format, 17, 5, 11);
        // Copies the vector itself and not the buffer, so it stays independent of whatever the
        // edits do to the storage.
        const std::vector<std::uint8_t> original = buffer.const_bytes();
        apply_eight_bit_edit_at_depth(buffer, [](PixelBuffer&) {});
        EXPECT_EQ(buffer.const_bytes(), original);
        // Writing the same bytes back counts as no change too.
        apply_eight_bit_edit_at_depth(buffer, [](PixelBuffer& b) {
            auto& bytes = b.mutable_bytes();
            bytes[0] = bytes[0];
        });
        EXPECT_EQ(buffer.const_bytes(), original);
    }
}

TEST(EightBitEditTest, ChangesArriveAsDeltasAndExtremesExactly) {
    // Pixel 0: red +10; pixel 1 to black; pixel 2 to white; pixel 3 untouched.
    const auto edit = [](PixelBuffer& b) {
        // The callback sees rounded bytes: the 16-bit red of 1000 appears as 4 and leaves as 14.
        std::uint8_t* p0 = b.pixel(0, 0);
        p0[0] = static_cast<std::uint8_t>(p0[0] + 10);
        std::uint8_t* p1 = b.pixel(1, 0);
        p1[0] = p1[1] = p1[2] = 0;
        std::uint8_t* p2 = b.pixel(2, 0);
        p2[0] = p2[1] = p2[2] = p2[3] = 255;
    };
    {
        PixelBuffer buffer = make_buffer<std::uint16_t>(
            4, 1, kRgba16, {1000, 2000, 3000, 40000, 500, 600, 700, 800, 100, 200, 300, 400, 9, 9, 9, 9});
        apply_eight_bit_edit_at_depth(buffer, edit);
        // The change of 10 is added to the deep value 1000 / 257 = 3.89, which gives 1000 + 2570 =
        // 3570. Scaling the edited byte 14 would give 3598 and throw away the original precision.
        const auto expected_red = static_cast<std::uint16_t>(std::floor((1000.0f / 257.0f + 10.0f) * 257.0 + 0.5));
        // A channel changed to 0 or 255 is set to the exact end of the range. By difference alone
        // the green 600, seen as byte 2, would keep a remainder of 600 - 514 = 86 and the pixel
        // would not be quite black. The alpha of 800 was not edited and stays.
        EXPECT_EQ(samples_of<std::uint16_t>(buffer),
                  (std::vector<std::uint16_t>{expected_red, 2000, 3000, 40000, 0, 0, 0, 800, 65535, 65535, 65535,
                                              65535, 9, 9, 9, 9}));
        EXPECT_EQ(expected_red, 3570);
    }
    {
        // The green of 2.0 in the first pixel appears as 255 to the callback. It is not edited, so
        // it must not be mistaken for a channel set to white and cut down to 1.0.
        PixelBuffer buffer = make_buffer<float>(
            4, 1, kRgbaF32,
            {0.2f, 2.0f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.7f, 0.1f, 0.1f, 0.1f, 0.1f, 3.0f, 0.01f, 0.02f, 0.03f});
        const std::vector<float> before = samples_of<float>(buffer);
        apply_eight_bit_edit_at_depth(buffer, edit);
        const std::vector<float> after = samples_of<float>(buffer);
        // For float colour the difference is added in display values: 0.2 is encoded to about
        // 123.5, raised by 10 and decoded again. Adding it in linear light would change dark
        // colours far more than the edit asked for.
        const float w = encoded(0.2f * 255.0f / 255.0);
        const float expected_red = decoded(w + 10.0f) / 255.0f;
        EXPECT_FLOAT_EQ(after[0], expected_red);
        // Unchanged channels of a changed pixel keep their bits, HDR green included.
        EXPECT_EQ(after[1], 2.0f);
        EXPECT_EQ(after[2], before[2]);
        EXPECT_EQ(after[3], before[3]);
        EXPECT_EQ(std::vector<float>(after.begin() + 4, after.begin() + 8),
                  (std::vector<float>{0.0f, 0.0f, 0.0f, 0.7f}));
        EXPECT_EQ(std::vector<float>(after.begin() + 8, after.begin() + 12),
                  (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
        // The whole pixel is compared exactly, so even the red of 3.0, far above white, has to
        // come through unchanged.
        EXPECT_EQ(std::vector<float>(after.begin() + 12, after.end()),
                  std::vector<float>(before.begin() + 12, before.end()));
    }
}

TEST(EightBitEditTest, GrayDeepBuffersTakeDeltasWithoutTransfer) {
    PixelBuffer buffer = make_buffer<float>(2, 1, kGrayF32, {0.5f, 0.25f});
    apply_eight_bit_edit_at_depth(buffer, [](PixelBuffer& b) {
        // Gray is scaled without a curve, so 0.5 appears as 127.5 rounded to 128. The const view
        // reads it without asking for writable bytes.
        EXPECT_EQ(*std::as_const(b).pixel(0, 0), 128);
        *b.pixel(0, 0) = 138;
    });
    // The difference of 10 is added to the unrounded 127.5, which gives 137.5 and not the 138 that
    // the callback wrote.
    EXPECT_FLOAT_EQ(sample_at<float>(buffer, 0), (127.5f + 10.0f) / 255.0f);
    EXPECT_EQ(sample_at<float>(buffer, 1), 0.25f);
}

TEST(EightBitEditTest, EditsThatChangeTheLayoutReplaceTheBuffer) {
    PixelBuffer buffer = random_deep_buffer(kRgba16, 4, 4, 5);
    apply_eight_bit_edit_at_depth(buffer, [](PixelBuffer& b) {
        // With a new size there are no old samples to match the new ones, so differences have no
        // meaning. The result of the callback is taken as a whole and converted back to the
        // original depth, which turns 255 into 65535.
        PixelBuffer smaller(2, 3, PixelFormat::rgba8());
        smaller.clear(255);
        b = smaller;
    });
    EXPECT_EQ(buffer.width(), 2);
    EXPECT_EQ(buffer.height(), 3);
    EXPECT_EQ(buffer.format(), kRgba16);
    for (std::uint16_t s : samples_of<std::uint16_t>(buffer)) {
        ASSERT_EQ(s, 65535);
    }
}

// ---- HDR colours --------------------------------------------------------

TEST(HdrColorTest, IntensityStops) {
    struct Case {
        double stops, clamped;
        float gain;
    };
    // The gain is 2 to the power of the stops, limited to -10..10, so 11 stops give 1024.
    // Infinities do not go to the nearest limit but count as 0, like NaN.
    const Case cases[] = {
        {0, 0, 1}, {1, 1, 2}, {-1, -1, 0.5f}, {3.5, 3.5, std::exp2(3.5f)}, {11, 10, 1024}, {-12, -10, 1 / 1024.0f},
        {std::nan(""), 0, 1}, {INFINITY, 0, 1}, {-INFINITY, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_color_intensity_stops(c.stops), c.clamped) << c.stops;
        EXPECT_FLOAT_EQ(color_intensity_gain(c.stops), c.gain) << c.stops;
    }
}

TEST(HdrColorTest, LinearColour) {
    // The bytes are decoded to linear light first and then multiplied by the gain. One stop
    // doubles them, so white reaches 2.0, and 30 stops are limited to 10, which gives 1024.
    const auto l = hdr_linear_color({RgbColor{255, 128, 0}, 1.0});
    EXPECT_DOUBLE_EQ(l[0], 2.0);
    EXPECT_DOUBLE_EQ(l[1], 2.0 * srgb_decode(128 / 255.0));
    EXPECT_EQ(l[2], 0.0);
    EXPECT_DOUBLE_EQ(hdr_linear_color({RgbColor{255, 255, 255}, 30.0})[0], 1024.0);
}

TEST(HdrColorTest, ColourFromLinear) {
    const auto byte = [](double unit) { return static_cast<std::uint8_t>(std::lround(255.0 * srgb_encode(unit))); };
    struct Case {
        std::array<double, 3> linear;
        RgbColor color;
        double stops;
    };
    // Where the largest channel exceeds 1, it sets the stops and the others are divided by it: 4,
    // 2, 1 becomes 1, 0.5, 0.25 with 2 stops. Darker colours keep their bytes at 0 stops, and an
    // excess as tiny as 0.0000005 counts as none. Negative and non-finite channels become 0. Where
    // the stops hit the limit of 10, the rest is lost by clamping to 255.
    const Case cases[] = {
        {{4, 2, 1}, {255, byte(0.5), byte(0.25)}, 2.0},
        {{0.5, 0.5, 0.5}, {byte(0.5), byte(0.5), byte(0.5)}, 0.0},
        {{1.0000005, 0, 0}, {255, 0, 0}, 0.0},
        {{-1, std::nan(""), INFINITY}, {0, 0, 0}, 0.0},
        {{1e9, 0, 0}, {255, 0, 0}, 10.0},
        {{3, 0, 0}, {255, 0, 0}, std::log2(3.0)},
    };
    for (const auto& c : cases) {
        const HdrColor h = hdr_color_from_linear(c.linear);
        EXPECT_EQ(h.color, c.color) << c.linear[0];
        EXPECT_DOUBLE_EQ(h.intensity_stops, c.stops) << c.linear[0];
    }
    // Back and forth keeps the bytes of an ordinary colour.
    const HdrColor original{RgbColor{255, 128, 0}, 1.5};
    // The round trip recovers the same split into bytes and stops because the red is 255. A colour
    // whose brightest byte is lower would come back with fewer stops and brighter bytes.
    const HdrColor again = hdr_color_from_linear(hdr_linear_color(original));
    EXPECT_EQ(again.color, original.color);
    EXPECT_NEAR(again.intensity_stops, 1.5, 1e-12);
}

TEST(HdrColorTest, PreviewColour) {
    const HdrColor base{RgbColor{200, 100, 0}, 0.0};
    // Extra stops that are not finite count as 0. With a large gain each channel that is not zero
    // saturates, but a zero stays zero, so the blue remains 0 even at 40 stops.
    EXPECT_EQ(hdr_preview_color(base, 0.0), base.color);
    EXPECT_EQ(hdr_preview_color(base, std::nan("")), hdr_preview_color(base, 0.0));
    EXPECT_EQ(hdr_preview_color(base, INFINITY), base.color);
    EXPECT_EQ(hdr_preview_color(base, 40.0), (RgbColor{255, 255, 0}));
    EXPECT_EQ(hdr_preview_color(base, -100.0), (RgbColor{0, 0, 0}));
    const auto byte = [](double unit) { return static_cast<std::uint8_t>(std::lround(255.0 * srgb_encode(unit))); };
    // Three stops down divide the linear light by 8, not the bytes, so the colour is decoded,
    // scaled and encoded again.
    EXPECT_EQ(hdr_preview_color(base, -3.0),
              (RgbColor{byte(srgb_decode(200 / 255.0) / 8), byte(srgb_decode(100 / 255.0) / 8), 0}));
    // The stops of the colour add up with the extra ones, beyond ±10 too.
    EXPECT_EQ(hdr_preview_color({base.color, -20.0}, 5.0), hdr_preview_color(base, -15.0));
}

}  // namespace
}  // namespace velmor
