/*
 * Holds the row blenders to the single-pixel functions: a row call must give bit for bit what
 * blend_rgb, blend_rgb_deep or composite_blended_rgb gives for the same pixel, with no tolerance.
 * The three matching helpers make the row call, work out the expected pixels from untouched inputs
 * and return an AssertionResult that names the first mismatch. The tests choose the data, row
 * lengths, layouts and modes. The row path is shared state outside the fixture and the helpers use
 * whichever path is set, so a test that covers several paths has to set one before it calls a
 * helper.
 */
#include "core/color/blend_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/color/deep_blend.h"

namespace velmor {
namespace {

using detail::RowPath;
using Bytes = std::vector<std::uint8_t>;
using Floats = std::vector<float>;

BlendMode mode_of(int value) { return static_cast<BlendMode>(value); }

// The modes from 0 to kBlendModeCount - 1 come first, then 58, 200 and -1. The expected pixels
// come from the pixel functions, so the rows must agree with them on odd values too, whatever
// those functions return there.
std::vector<BlendMode> every_mode_and_strays() {
    std::vector<BlendMode> modes;
    for (int v = 0; v < kBlendModeCount; ++v) {
        modes.push_back(mode_of(v));
    }
    modes.push_back(mode_of(58));
    modes.push_back(mode_of(200));
    modes.push_back(mode_of(-1));
    return modes;
}

const char* path_name(RowPath path) { return path == RowPath::avx2 ? "avx2" : "portable"; }

// Each test runs its body once on every path the processor offers and puts
// the chosen path back afterwards.
class BlendRowsTest : public testing::Test {
protected:
    // gtest also runs this after a failed ASSERT has left the test body early, so a pinned path
    // does not leak into the next test.
    void TearDown() override { detail::set_row_path(original_); }

    // Finds the usable paths by setting each in turn, so a call leaves the last accepted path in
    // force. Loops over the result therefore set their path again before doing any work.
    static std::vector<RowPath> paths() {
        std::vector<RowPath> out;
        for (RowPath path : {RowPath::portable, RowPath::avx2}) {
            if (detail::set_row_path(path)) {
                out.push_back(path);
            }
        }
        return out;
    }

private:
    // Read while the fixture is being built, which is before the test body can call paths() or
    // set_row_path. gtest makes a new fixture object for each test.
    RowPath original_ = detail::row_path();
};

// Longer than a 32-byte AVX2 register, so a whole-register store that begins at the end of the row
// still lands inside the buffer, where the guard check can see it.
constexpr std::size_t kGuard = 37;
constexpr std::uint8_t kGuardByte = 0xA5;

// The row passed in must be exactly pixels * channels bytes long, because the caller looks for the
// guard from that offset on.
Bytes with_guard(const Bytes& row) {
    Bytes out = row;
    out.resize(row.size() + kGuard, kGuardByte);
    return out;
}

// With none, a helper makes a single call into a separate output row. With in_place, it also makes
// calls whose output is one of the inputs.
enum class Overlap { none, in_place };

// Blends the rows into a third row (and, in place, over each of them) and
// compares every pixel with blend_rgb; the fourth bytes and the bytes past
// the row must stay as they were.
testing::AssertionResult row_matches_pixels(const Bytes& source, const Bytes& backdrop,
                                            std::size_t pixels, int channels, BlendMode mode,
                                            Overlap overlap = Overlap::in_place) {
    const std::size_t bytes = pixels * static_cast<std::size_t>(channels);
    // The whole output starts as kGuardByte, not just its tail, so a fourth byte that the row call
    // leaves alone still holds that value afterwards.
    Bytes out(bytes + kGuard, kGuardByte);
    blend_rgb_row(source.data(), backdrop.data(), out.data(), pixels, channels, mode);
    Bytes over_backdrop = with_guard(backdrop);
    Bytes over_source = with_guard(source);
    // In place, the output overwrites the input being read, so the row code has to load a group of
    // pixels before it stores any of them. A late read would pick up blended bytes and differ from
    // the expected pixel.
    if (overlap == Overlap::in_place) {
        blend_rgb_row(source.data(), over_backdrop.data(), over_backdrop.data(), pixels, channels,
                      mode);
        blend_rgb_row(over_source.data(), backdrop.data(), over_source.data(), pixels, channels,
                      mode);
    } else {
        // Without the in-place calls, copies of out take their place so that the comparison below
        // needs no second form. Their fourth bytes hold the guard value and must be put back from
        // the inputs to pass the fourth-byte check. With three channels the loop condition is
        // false at once.
        over_backdrop = out;
        over_source = out;
        for (std::size_t i = 3; channels == 4 && i < bytes; i += 4) {
            over_backdrop[i] = backdrop[i];
            over_source[i] = source[i];
        }
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t i = p * static_cast<std::size_t>(channels);
        const ByteRgb s = {source[i], source[i + 1], source[i + 2]};
        const ByteRgb b = {backdrop[i], backdrop[i + 1], backdrop[i + 2]};
        // Worked out from the caller's rows, which none of the calls above write to.
        const ByteRgb expected = blend_rgb(s, b, mode);
        for (const Bytes* row : {&out, &over_backdrop, &over_source}) {
            const ByteRgb got = {(*row)[i], (*row)[i + 1], (*row)[i + 2]};
            if (got != expected) {
                // The unary plus turns each byte into an int, so the message shows numbers and not
                // characters.
                return testing::AssertionFailure()
                       << "pixel " << p << " source " << +s[0] << "," << +s[1] << "," << +s[2]
                       << " backdrop " << +b[0] << "," << +b[1] << "," << +b[2] << ": got "
                       << +got[0] << "," << +got[1] << "," << +got[2] << ", expected "
                       << +expected[0] << "," << +expected[1] << "," << +expected[2];
            }
        }
        // A separate output keeps its guard value here, while a row blended in place keeps the
        // fourth byte of its own input.
        if (channels == 4 && (out[i + 3] != kGuardByte || over_backdrop[i + 3] != backdrop[i + 3] ||
                              over_source[i + 3] != source[i + 3])) {
            return testing::AssertionFailure() << "fourth byte of pixel " << p << " changed";
        }
    }
    for (std::size_t i = bytes; i < bytes + kGuard; ++i) {
        if (out[i] != kGuardByte || over_backdrop[i] != kGuardByte || over_source[i] != kGuardByte) {
            return testing::AssertionFailure() << "byte " << i << " past the row written";
        }
    }
    return testing::AssertionSuccess();
}

// Takes the top eight bits of each 32-bit draw. The standard fixes the mt19937 sequence for a
// given seed, so a failing pixel can be reproduced on another machine.
Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& v : out) {
        v = static_cast<std::uint8_t>(random() >> 24);
    }
    return out;
}

TEST_F(BlendRowsTest, EveryModeMatchesThePixelMathsOnEveryBytePair) {
    // Channel 0 runs through every (source, backdrop) pair; channels 1 and 2
    // pair the bytes otherwise, so whole-colour modes see varied colours.
    const std::size_t pixels = 65536 + 17;
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        for (int channels : {3, 4}) {
            Bytes source(pixels * channels);
            Bytes backdrop(pixels * channels);
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::size_t i = p * channels;
                // The low byte of p is the source and the next byte the backdrop: p = 0x1234 pairs
                // source 0x34 with backdrop 0x12. After 65536 pixels each pair has occurred once.
                source[i] = static_cast<std::uint8_t>(p & 255);
                backdrop[i] = static_cast<std::uint8_t>((p >> 8) & 255);
                source[i + 1] = static_cast<std::uint8_t>((p >> 8) & 255);
                // Multiplication binds tighter than the mask, so this is (p * 7) & 255.
                backdrop[i + 1] = static_cast<std::uint8_t>(p * 7 & 255);
                source[i + 2] = static_cast<std::uint8_t>(p * 13 & 255);
                backdrop[i + 2] = static_cast<std::uint8_t>(p & 255);
                if (channels == 4) {
                    // The fourth bytes vary from pixel to pixel, while the expected colour is
                    // computed without them. A row that let them into the colour would fail.
                    source[i + 3] = static_cast<std::uint8_t>(p * 3);
                    backdrop[i + 3] = static_cast<std::uint8_t>(p * 5);
                }
            }
            for (BlendMode mode : every_mode_and_strays()) {
                // Overlap::none keeps this long row to one blend per mode. The length and
                // whole-colour tests use the default and cover blending in place.
                EXPECT_TRUE(
                    row_matches_pixels(source, backdrop, pixels, channels, mode, Overlap::none))
                    << path_name(path) << ", mode " << blend_mode_value(mode) << ", channels "
                    << channels;
            }
        }
    }
}

TEST_F(BlendRowsTest, WholeColourModesOnRandomAndEdgeColours) {
    // Grays, ties between two channels and the ends of the range steer the
    // saturation and clipping steps down every branch.
    const std::uint8_t edges[] = {0, 1, 127, 128, 254, 255};
    std::vector<std::array<std::uint8_t, 6>> pairs;
    // 46656 is 6 to the power 6, one round for each way to fill six channels from six edge values.
    // The digits of k in base 6 pick the values, lowest first: k = 8 has digits 2, 1, 0, 0, 0, 0
    // and gives source 127, 1, 0 over backdrop 0, 0, 0.
    for (int k = 0; k < 46656; ++k) {
        std::array<std::uint8_t, 6> pair{};
        int rest = k;
        for (auto& v : pair) {
            v = edges[rest % 6];
            rest /= 6;
        }
        pairs.push_back(pair);
    }
    std::mt19937 random(7);
    for (int k = 0; k < 80000; ++k) {
        std::array<std::uint8_t, 6> pair{};
        for (auto& v : pair) {
            v = static_cast<std::uint8_t>(random() >> 24);
        }
        // Copy a channel within a colour now and then, making ties.
        for (int colour = 0; colour < 2; ++colour) {
            // Picks 0 to 2 copy that channel onto the next one, and pick 2 wraps round to channel
            // 0. Pick 3 makes the colour gray, and 4 to 7 leave it as drawn, so about half the
            // colours get a tie.
            const unsigned pick = random() % 8;
            if (pick < 3) {
                // The first three entries of a pair are the source and the last three the
                // backdrop, hence colour * 3.
                pair[colour * 3 + (pick + 1) % 3] = pair[colour * 3 + pick];
            } else if (pick == 3) {
                pair[colour * 3 + 1] = pair[colour * 3 + 2] = pair[colour * 3];
            }
        }
        pairs.push_back(pair);
    }
    const std::size_t pixels = pairs.size();
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        for (int channels : {3, 4}) {
            // The fill values 9 and 200 survive in the fourth bytes alone, since the loop below
            // overwrites three channels of each pixel.
            Bytes source(pixels * channels, 9);
            Bytes backdrop(pixels * channels, 200);
            for (std::size_t p = 0; p < pixels; ++p) {
                for (int c = 0; c < 3; ++c) {
                    source[p * channels + c] = pairs[p][c];
                    backdrop[p * channels + c] = pairs[p][3 + c];
                }
            }
            for (BlendMode mode : {BlendMode::hue, BlendMode::saturation, BlendMode::color,
                                   BlendMode::luminosity, BlendMode::darker_color,
                                   BlendMode::lighter_color, BlendMode::hsv_hue,
                                   BlendMode::hsv_saturation, BlendMode::hsl_color,
                                   BlendMode::hsv_value, BlendMode::luma_darken_only,
                                   BlendMode::luma_lighten_only}) {
                EXPECT_TRUE(row_matches_pixels(source, backdrop, pixels, channels, mode))
                    << path_name(path) << ", mode " << blend_mode_value(mode) << ", channels "
                    << channels;
            }
        }
    }
}

// Lengths on and beside 8, 16 and 32 pixels make a vector loop run zero, one or more times with
// differing remainders. At 0 pixels the input vectors are empty, and the guard check is what
// proves that nothing was written.
TEST_F(BlendRowsTest, RowLengthsStraddlingVectorWidths) {
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        for (std::size_t pixels : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 301u}) {
            for (int channels : {3, 4}) {
                // Fixed seeds give each path and mode the same rows, and two different seeds keep
                // the source from equalling the backdrop.
                const Bytes source = random_bytes(pixels * channels, 11);
                const Bytes backdrop = random_bytes(pixels * channels, 12);
                for (BlendMode mode : every_mode_and_strays()) {
                    EXPECT_TRUE(row_matches_pixels(source, backdrop, pixels, channels, mode))
                        << path_name(path) << ", mode " << blend_mode_value(mode) << ", "
                        << pixels << " pixels of " << channels;
                }
            }
        }
        // Other layouts blend nothing.
        std::uint8_t one[5] = {1, 2, 3, 4, 5};
        // Multiplying 1 by itself on a 0 to 255 scale would give nearly 0, so a 1 that is still
        // there shows the row was not blended. Five byte channels and two float channels are the
        // refused layouts.
        blend_rgb_row(one, one, one, 1, 5, BlendMode::multiply);
        float deep[5] = {1, 2, 3, 4, 5};
        blend_rgb_deep_row(deep, deep, deep, 1, 2, BlendMode::multiply, DeepDomain::display);
        EXPECT_EQ(one[0], 1);
        EXPECT_EQ(deep[0], 1.0f);
    }
}

// Eight threads start on the same mode together, and each result must equal the pixel maths. No
// path is set here, so the test uses the one that was in force when the fixture was built.
TEST_F(BlendRowsTest, ByteTablesBuiltFromManyThreadsAtOnce) {
    const std::size_t pixels = 4096;
    const Bytes source = random_bytes(pixels * 4, 21);
    const Bytes backdrop = random_bytes(pixels * 4, 22);
    for (BlendMode mode : {BlendMode::arc_tangent, BlendMode::easy_dodge, BlendMode::linear_divide}) {
        // All eight outputs exist before the first thread starts, so the vector does not grow and
        // move them. Each thread writes to its own output and shares the two input rows for
        // reading alone.
        std::vector<Bytes> outs(8, Bytes(pixels * 4, 0));
        std::vector<std::thread> threads;
        for (auto& out : outs) {
            // Capturing out by reference binds to the vector element, not to the loop variable, so
            // it stays valid when the loop moves on.
            threads.emplace_back([&, mode] {
                blend_rgb_row(source.data(), backdrop.data(), out.data(), pixels, 4, mode);
            });
        }
        // The joins have to come before the outputs are read. They also have to come before the
        // vector goes away, because destroying a thread that is still joinable ends the program.
        for (auto& t : threads) {
            t.join();
        }
        for (const Bytes& out : outs) {
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::size_t i = p * 4;
                const ByteRgb expected = blend_rgb({source[i], source[i + 1], source[i + 2]},
                                                   {backdrop[i], backdrop[i + 1], backdrop[i + 2]},
                                                   mode);
                // The extra parentheses keep the commas in the braces from being taken as
                // separators between macro arguments.
                ASSERT_EQ((ByteRgb{out[i], out[i + 1], out[i + 2]}), expected)
                    << "mode " << blend_mode_value(mode) << " pixel " << p;
            }
        }
    }
}

// The portable path must be accepted on any processor. It is pinned first so that the last branch
// has a known state: a refused request has to leave the path as it was.
TEST_F(BlendRowsTest, PathsCanBePinned) {
    ASSERT_TRUE(detail::set_row_path(RowPath::portable));
    EXPECT_EQ(detail::row_path(), RowPath::portable);
    if (detail::set_row_path(RowPath::avx2)) {
        EXPECT_EQ(detail::row_path(), RowPath::avx2);
    } else {
        EXPECT_EQ(detail::row_path(), RowPath::portable);
    }
}

// ---- deep rows ----

bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The float counterpart of row_matches_pixels. In place, it blends over the backdrop but not over
// the source.
testing::AssertionResult deep_row_matches_pixels(const Floats& source, const Floats& backdrop,
                                                 std::size_t pixels, int channels, BlendMode mode,
                                                 DeepDomain domain,
                                                 Overlap overlap = Overlap::in_place) {
    const std::size_t floats = pixels * static_cast<std::size_t>(channels);
    // Both the output and the tail start with this value. A float holds -7.25 exactly, so a plain
    // != is enough to see whether it was touched.
    constexpr float kMark = -7.25f;
    Floats out(floats + 9, kMark);
    blend_rgb_deep_row(source.data(), backdrop.data(), out.data(), pixels, channels, mode, domain);
    Floats over_backdrop = backdrop;
    // Nine floats are one more than an AVX2 register holds, so a full-register store that begins
    // at the end of the row stays inside the buffer.
    over_backdrop.resize(floats + 9, kMark);
    if (overlap == Overlap::in_place) {
        blend_rgb_deep_row(source.data(), over_backdrop.data(), over_backdrop.data(), pixels,
                           channels, mode, domain);
    } else {
        // As in the byte helper, the output takes the place of the in-place row, with the fourth
        // floats put back from the backdrop.
        over_backdrop = out;
        for (std::size_t i = 3; channels == 4 && i < floats; i += 4) {
            over_backdrop[i] = backdrop[i];
        }
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t i = p * static_cast<std::size_t>(channels);
        const DeepRgb s = {source[i], source[i + 1], source[i + 2]};
        const DeepRgb b = {backdrop[i], backdrop[i + 1], backdrop[i + 2]};
        const DeepRgb expected = blend_rgb_deep(s, b, mode, domain);
        for (const Floats* row : {&out, &over_backdrop}) {
            for (int c = 0; c < 3; ++c) {
                if (!same_float((*row)[i + c], expected[c])) {
                    return testing::AssertionFailure()
                           << "pixel " << p << " channel " << c << " source " << s[c]
                           << " backdrop " << b[c] << ": got " << (*row)[i + c] << ", expected "
                           << expected[c];
                }
            }
        }
        // The backdrop's own fourth float goes through same_float, because a caller may put any
        // value there, NaN included.
        if (channels == 4 && (out[i + 3] != kMark || !same_float(over_backdrop[i + 3], backdrop[i + 3]))) {
            return testing::AssertionFailure() << "fourth float of pixel " << p << " changed";
        }
    }
    for (std::size_t i = floats; i < floats + 9; ++i) {
        if (out[i] != kMark || over_backdrop[i] != kMark) {
            return testing::AssertionFailure() << "float " << i << " past the row written";
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(BlendRowsTest, DeepRowsMatchThePixelMathsAtSixteenAndThirtyTwoBits) {
    // Channel 0: every pair of 8-bit levels; channel 1: 16-bit levels on the
    // 8-bit scale; channel 2: linear values from below black to far above white.
    const std::size_t pixels = 65536 + 13;
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        // Three channels and overlapping rows are the next test's.
        for (int channels : {4}) {
            Floats source(pixels * channels, 0.5f);
            Floats backdrop(pixels * channels, 0.25f);
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::size_t i = p * channels;
                source[i] = static_cast<float>(p & 255);
                backdrop[i] = static_cast<float>((p >> 8) & 255);
                // Dividing by 257 puts 16-bit levels on the 8-bit scale: 257 becomes 1 and 65535
                // becomes 255. Most of the values in between are fractions that a byte row cannot
                // hold.
                source[i + 1] = static_cast<float>(p * 7 & 65535) / 257.0f;
                backdrop[i + 1] = static_cast<float>(p * 13 & 65535) / 257.0f;
                // The source runs from -20 to about 358.5 and the backdrop from -30 to about
                // 389.4. The backdrop moves on once every 32 pixels, so neighbouring pixels often
                // share it.
                source[i + 2] = static_cast<float>(p & 1023) * 0.37f - 20.0f;
                backdrop[i + 2] = static_cast<float>((p >> 5) & 1023) * 0.41f - 30.0f;
            }
            for (BlendMode mode : every_mode_and_strays()) {
                for (DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
                    EXPECT_TRUE(deep_row_matches_pixels(source, backdrop, pixels, channels, mode,
                                                        domain, Overlap::none))
                        << path_name(path) << ", mode " << blend_mode_value(mode) << ", channels "
                        << channels << ", domain " << static_cast<int>(domain);
                }
            }
        }
    }
}

TEST_F(BlendRowsTest, DeepRowsOnEdgeValuesAndLengths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both zeros are listed since same_float tells them apart. The square of 1e30f is beyond the
    // float range, and the infinities and NaN must come out as the pixel maths has them, on each
    // path.
    const float values[] = {-40.0f, -0.0f, 0.0f, 0.5f, 1.0f,   37.25f, 63.75f, 127.5f, 128.0f,
                            191.25f, 254.0f, 255.0f, 256.5f, 400.0f, 3000.0f, 1e30f, inf, -inf, nan};
    const std::size_t n = std::size(values);
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        // There are 19 values, so n * n + 5 is 366 pixels: all 361 pairs and a short tail. The
        // explicit size_t braces give the list one element type, which the loop needs.
        for (std::size_t pixels : {n * n + 5, std::size_t{1}, std::size_t{7}, std::size_t{17}}) {
            for (int channels : {3, 4}) {
                Floats source(pixels * channels);
                Floats backdrop(pixels * channels);
                for (std::size_t p = 0; p < pixels; ++p) {
                    const std::size_t i = p * channels;
                    // Channel 0 goes through the pairs like an odometer: at p = 39 the source is
                    // values[1], which is -0.0f, and the backdrop values[2], which is 0.0f.
                    // Channel 1 also meets each pair, because 5 and 19 share no factor. Channel 2
                    // depends on p % 19 alone and repeats 19 pairs.
                    source[i] = values[p % n];
                    backdrop[i] = values[(p / n) % n];
                    source[i + 1] = values[(p / n) % n];
                    backdrop[i + 1] = values[(p * 5) % n];
                    source[i + 2] = values[(p * 3) % n];
                    backdrop[i + 2] = values[p % n];
                    if (channels == 4) {
                        source[i + 3] = 0.25f;
                        backdrop[i + 3] = 0.75f;
                    }
                }
                for (BlendMode mode : every_mode_and_strays()) {
                    for (DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
                        EXPECT_TRUE(deep_row_matches_pixels(source, backdrop, pixels, channels,
                                                            mode, domain))
                            << path_name(path) << ", mode " << blend_mode_value(mode) << ", "
                            << pixels << " pixels of " << channels << ", domain "
                            << static_cast<int>(domain);
                    }
                }
            }
        }
    }
}

// ---- row compositing ----

struct CompositeLayout {
    int source_channels;
    int backdrop_channels;
    // The backdrop's alpha is a separate row of floats, one per pixel. It takes precedence over a
    // fourth backdrop byte.
    bool alpha_plane;
    // A float per pixel scales the source. Without it the row call gets a null pointer, and the
    // expected weight leaves that factor out.
    bool coverage;
    float opacity;
};

// Composites one row on the pinned path and each pixel through
// composite_blended_rgb, and compares colours and alphas.
testing::AssertionResult composite_matches_pixels(const CompositeLayout& layout,
                                                  std::size_t pixels, BlendMode mode,
                                                  std::uint32_t seed) {
    const auto sc = static_cast<std::size_t>(layout.source_channels);
    const auto dc = static_cast<std::size_t>(layout.backdrop_channels);
    Bytes source = random_bytes(pixels * sc, seed);
    // The guard is random here, so the final check compares it with a copy taken before the call
    // and not with kGuardByte.
    Bytes backdrop = random_bytes(pixels * dc + kGuard, seed + 1);
    std::mt19937 random(seed + 2);
    Floats coverage(pixels);
    Floats alpha(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        // One draw steers coverage, alpha and source alpha, so a pixel gets at most one of the
        // forced values: picks 0 to 2 force the coverage, 3 to 5 the alpha, 6 and 7 the source's
        // fourth byte.
        const unsigned pick = random() % 16;
        // Transparent, opaque and out-of-range values besides the ordinary ones.
        coverage[p] = pick == 0 ? 0.0f : (pick == 1 ? -0.5f : (pick == 2 ? 1.75f : static_cast<float>(random() % 1001) / 1000.0f));
        alpha[p] = pick == 3 ? 0.0f : (pick == 4 ? 1.0f : (pick == 5 ? 1.5f : static_cast<float>(random() % 1001) / 1000.0f));
        // With three channels, offset 3 would be the first byte of the next pixel, or past the end
        // of the row at the last one.
        if (sc >= 4 && pick == 6) {
            source[p * sc + 3] = 0;
        }
        if (sc >= 4 && pick == 7) {
            source[p * sc + 3] = 255;
        }
    }
    if (layout.alpha_plane && pixels > 2) {
        // The expected alpha of this pixel is NaN, drawn or not, since even 0 * NaN is NaN. Rows
        // of one or two pixels have no such element.
        alpha[2] = std::numeric_limits<float>::quiet_NaN();
    }
    // Compositing writes into the backdrop and the alpha plane, so the expected values need copies
    // taken beforehand.
    const Bytes backdrop_before = backdrop;
    const Floats alpha_before = alpha;
    BlendRowSource row_source{source.data(), layout.source_channels,
                              layout.coverage ? coverage.data() : nullptr, layout.opacity};
    BlendRowBackdrop row_backdrop{backdrop.data(), layout.backdrop_channels,
                                  layout.alpha_plane ? alpha.data() : nullptr};
    composite_blended_rgb_row(row_source, row_backdrop, pixels, mode);

    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* s = source.data() + p * sc;
        const std::uint8_t* before = backdrop_before.data() + p * dc;
        const std::uint8_t* after = backdrop.data() + p * dc;
        // The weight is source alpha times coverage times opacity: byte 255, coverage 0.5 and
        // opacity 0.6 give 0.3. The results are compared exactly and float products round at each
        // step, so the order of the factors matters.
        float w = sc >= 4 ? static_cast<float>(s[3]) / 255.0f : 1.0f;
        if (layout.coverage) {
            w *= coverage[p];
        }
        w *= layout.opacity;
        const float a_old = layout.alpha_plane ? alpha_before[p]
                                               : (dc == 4 ? static_cast<float>(before[3]) / 255.0f : 1.0f);
        ByteRgb colour = {before[0], before[1], before[2]};
        float a_new = a_old;
        // A weight of zero or less, such as one from coverage -0.5, must leave both the colour and
        // the alpha as they were.
        if (w > 0.0f) {
            colour = composite_blended_rgb({s[0], s[1], s[2]}, {before[0], before[1], before[2]}, mode, w,
                                           a_old);
            // The colour call gets the raw weight, while the alpha sum uses the clamped one. With
            // a weight of 0.25 over an old alpha of 0.5 the new alpha is 0.75 * 0.5 + 0.25 =
            // 0.625.
            const float a = clamp_unit(w);
            a_new = (1.0f - a) * a_old + a;
        }
        if ((ByteRgb{after[0], after[1], after[2]}) != colour) {
            return testing::AssertionFailure() << "colour of pixel " << p << ": got " << +after[0] << ","
                                               << +after[1] << "," << +after[2] << ", expected "
                                               << +colour[0] << "," << +colour[1] << "," << +colour[2];
        }
        if (layout.alpha_plane && !same_float(alpha[p], a_new)) {
            return testing::AssertionFailure()
                   << "alpha of pixel " << p << ": got " << alpha[p] << ", expected " << a_new;
        }
        if (dc == 4) {
            // An undrawn pixel keeps its old byte. When there is also an alpha plane, the byte of
            // a drawn pixel comes from the plane's new alpha, not from the byte's earlier value.
            const auto expected = static_cast<std::uint8_t>(w > 0.0f ? clamp_byte(a_new * 255.0f) : before[3]);
            if (after[3] != expected) {
                return testing::AssertionFailure() << "alpha byte of pixel " << p << ": got " << +after[3]
                                                   << ", expected " << +expected;
            }
        }
    }
    for (std::size_t i = pixels * dc; i < backdrop.size(); ++i) {
        if (backdrop[i] != backdrop_before[i]) {
            return testing::AssertionFailure() << "byte " << i << " past the row written";
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(BlendRowsTest, CompositeRowMatchesCompositeBlendedRgb) {
    const CompositeLayout layouts[] = {
        {4, 4, false, false, 1.0f},  // a flat RGBA render
        {4, 4, false, true, 0.6f},
        {3, 4, false, true, 1.0f},
        {4, 3, true, true, 0.8f},  // an RGB buffer with its coverage plane
        {3, 3, true, false, 1.0f},
        {5, 4, true, true, 1.0f},  // extra source channels are skipped
        {4, 3, false, true, 1.0f},  // an opaque RGB backdrop
        {4, 4, false, true, 0.0f},  // nothing to draw
    };
    for (RowPath path : paths()) {
        detail::set_row_path(path);
        for (const CompositeLayout& layout : layouts) {
            for (std::size_t pixels : {1u, 7u, 17u, 64u, 65u, 301u}) {
                for (BlendMode mode : every_mode_and_strays()) {
                    // The seed depends on the length alone, so at one length the paths, layouts
                    // and modes draw from the same random sequence.
                    EXPECT_TRUE(composite_matches_pixels(layout, pixels, mode,
                                                         static_cast<std::uint32_t>(pixels * 131 + 7)))
                        << path_name(path) << ", mode " << blend_mode_value(mode) << ", " << pixels
                        << " pixels, source " << layout.source_channels << " backdrop "
                        << layout.backdrop_channels << (layout.alpha_plane ? " with plane" : "")
                        << " opacity " << layout.opacity;
                }
            }
        }
    }
}

// Each of the first six calls has one fault: a null source, a null backdrop, two source channels,
// two backdrop channels, five backdrop channels or no pixels. A single comparison after them
// covers them all, as none may change a byte.
TEST_F(BlendRowsTest, CompositeRowIgnoresRowsItCannotRead) {
    std::uint8_t source[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    std::uint8_t backdrop[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    composite_blended_rgb_row({nullptr, 4, nullptr, 1.0f}, {backdrop, 4, nullptr}, 2, BlendMode::normal);
    composite_blended_rgb_row({source, 4, nullptr, 1.0f}, {nullptr, 4, nullptr}, 2, BlendMode::normal);
    composite_blended_rgb_row({source, 2, nullptr, 1.0f}, {backdrop, 4, nullptr}, 2, BlendMode::normal);
    composite_blended_rgb_row({source, 4, nullptr, 1.0f}, {backdrop, 2, nullptr}, 2, BlendMode::normal);
    // One pixel here, because the eight bytes hold just one pixel of five channels.
    composite_blended_rgb_row({source, 4, nullptr, 1.0f}, {backdrop, 5, nullptr}, 1, BlendMode::normal);
    composite_blended_rgb_row({source, 4, nullptr, 1.0f}, {backdrop, 4, nullptr}, 0, BlendMode::normal);
    EXPECT_EQ(std::memcmp(backdrop, before, sizeof before), 0);
    // And an opaque source in normal mode simply replaces the backdrop.
    composite_blended_rgb_row({source, 4, nullptr, 1.0f}, {backdrop, 4, nullptr}, 2, BlendMode::normal);
    // The alpha bytes match too: both source pixels have alpha 255, so the new alpha is 0 * old +
    // 1, which is stored as 255.
    EXPECT_EQ(std::memcmp(backdrop, source, sizeof source), 0);
}

}  // namespace
}  // namespace velmor
