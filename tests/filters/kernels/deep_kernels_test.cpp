/*
 * Tests the filter kernels that work on float images, in two ways. One test runs them on the same
 * noise as their 8-bit counterparts, through load, filter and store, and bounds the largest
 * difference by the rounding each counterpart does. The others use small images with results
 * worked out by hand, settings that should change nothing, a single-threaded run against a
 * threaded one, and listeners that record or refuse progress. The noise comes from fixed seeds, so
 * a failure repeats.
 */
#include "filters/kernels/deep_kernels.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/gaussian_blur.h"
#include "filters/kernels/high_pass_unsharp_mask.h"
#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/shared_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace velmor {
namespace {

// Runs while globals are initialised, before any test asks for worker threads. The last argument,
// 0, leaves a count already in the environment alone; setenv returns 0 in that case too, so the
// constant only tells that the call did not fail.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

const PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
const PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// Takes the top byte of a multiplicative generator that wraps at 32 bits. The state also advances
// for alpha bytes that are then set to 255, so one seed gives the same colours whether opaque is
// set or not.
PixelBuffer noise(int width, int height, std::uint32_t seed, bool opaque) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    std::uint32_t state = seed;
    std::vector<std::uint8_t>& bytes = b.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = opaque && i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

// The same values in a 16- or 32-bit buffer: v · 257, or v / 255 in linear light.
PixelBuffer deepened(const PixelBuffer& eight, BitDepth depth) {
    // Both target formats have four channels, so eight must have four as well: sample i goes to
    // sample i, at byte offset 2i or 4i.
    PixelBuffer deep(eight.width(), eight.height(), depth == BitDepth::u16 ? kRgba16 : kRgba32);
    const std::vector<std::uint8_t>& from = eight.const_bytes();
    std::uint8_t* to = deep.data().data();
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (depth == BitDepth::u16) {
            // 255 · 257 = 65535, so the full 8-bit range fills the 16-bit one, and loading, which
            // divides by 257, gives back the 8-bit number.
            const std::uint16_t v = static_cast<std::uint16_t>(from[i] * 257);
            std::memcpy(to + i * 2, &v, 2);
        } else {
            const float v = from[i] / 255.0f;
            std::memcpy(to + i * 4, &v, 4);
        }
    }
    return deep;
}

// Runs a deep kernel the way the deep path does (load, filter, store) and
// returns the stored samples read back on the 0 … 255 scale.
std::vector<float> run_deep(const PixelBuffer& eight, BitDepth depth, const std::function<void(DeepImage&)>& kernel) {
    PixelBuffer buffer = deepened(eight, depth);
    DeepImage image = load_deep_image(buffer);
    kernel(image);
    // The result goes through the buffer once more, so what is compared includes the rounding and
    // limits of the store as well as the kernel.
    store_deep_image(buffer, image);
    return load_deep_image(buffer).samples;
}

// Fails at most once, with the largest difference over all samples, alpha included. The ASSERT
// leaves only this helper, not the calling test; the traces set there tell which depth and radius
// failed.
void expect_within(const std::vector<float>& deep, const PixelBuffer& eight, double tolerance) {
    const std::vector<std::uint8_t>& bytes = eight.const_bytes();
    ASSERT_EQ(deep.size(), bytes.size());
    double worst = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<double>(deep[i]) - bytes[i]));
    }
    EXPECT_LE(worst, tolerance);
}

// The kernel reads the untouched source and writes to a copy, so pixels already written cannot
// feed later ones.
PixelBuffer run_eight(const PixelBuffer& source, const std::function<void(PixelBuffer&, const PixelBuffer&)>& kernel) {
    PixelBuffer out = source;
    kernel(out, source);
    return out;
}

// Deep results stay unrounded; the 8-bit kernels round once (plain averages:
// 0.5), round the blurred copy between passes (Gaussian family: 1.0) or
// floor their luminance (emboss: amount / 100 more). Stores add 0.5 / 257 at
// 16 bits.
TEST(DeepKernels, AgreeWithTheEightBitKernels) {
    ASSERT_TRUE(kThreadsChosen);
    // The odd sizes 37 and 29 are not multiples of the cell size 5 used below, so incomplete cells
    // are compared too. The Gaussian family further down runs on the opaque image, the others on
    // the one with varying alpha.
    const PixelBuffer mixed = noise(37, 29, 3, false);
    const PixelBuffer opaque = noise(37, 29, 4, true);
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        for (const int radius : {1, 2, 13}) {
            // The limit is the sum of both roundings: 0.5 for the 8-bit result and 0.5 / 257,
            // about 0.002, for the 16-bit store, a little over 0.502.
            expect_within(run_deep(mixed, depth, [&](DeepImage& i) { deep_box_blur(i, radius, nullptr); }),
                          run_eight(mixed, [&](PixelBuffer& d, const PixelBuffer& s) { box_blur_kernel(d, s, radius, false, nullptr); }),
                          0.51);
        }
        expect_within(run_deep(mixed, depth, [](DeepImage& i) { deep_radial_blur(i, 30, 12, 10.5, 20.0, nullptr); }),
                      run_eight(mixed, [](PixelBuffer& d, const PixelBuffer& s) { radial_blur_kernel(d, s, 30, 12, 10.5, 20.0, nullptr); }),
                      0.51);
        expect_within(run_deep(mixed, depth, [](DeepImage& i) { deep_pixelate(i, 5, nullptr); }),
                      run_eight(mixed, [](PixelBuffer& d, const PixelBuffer& s) { mosaic_kernel(d, s, 5, nullptr); }), 0.51);
        expect_within(run_deep(mixed, depth,
                               [](DeepImage& i) {
                                   deep_emboss(i, 30, 2, 100, nullptr);
                                   // The deep kernel may leave values outside 0 … 255, and a
                                   // 32-bit store keeps colour above white, while a byte cannot
                                   // hold it. Limiting both to the same range keeps the comparison
                                   // about the filter itself.
                                   for (float& v : i.samples) {
                                       v = std::clamp(v, 0.0f, 255.0f);
                                   }
                               }),
                      run_eight(mixed, [](PixelBuffer& d, const PixelBuffer& s) { emboss_kernel(d, s, 30, 2.0, 100, nullptr); }),
                      1.51);
        // Covers the whole image, so the rendered pixels have as many bytes as the deep result has
        // samples, which expect_within requires.
        const Rect bounds{0, 0, 37, 29};
        for (const double radius : {1.5, 8.0, 20.0}) {
            SCOPED_TRACE(radius);
            expect_within(run_deep(opaque, depth, [&](DeepImage& i) { deep_gaussian_blur(i, radius, nullptr); }),
                          render_photoshop_gaussian_blur(opaque, bounds, radius, nullptr).pixels, 1.01);
            expect_within(run_deep(opaque, depth,
                                   [&](DeepImage& i) {
                                       deep_high_pass(i, radius, nullptr);
                                   }),
                          render_photoshop_high_pass(opaque, bounds, radius, nullptr).pixels, 1.01);
            expect_within(run_deep(opaque, depth,
                                   [&](DeepImage& i) {
                                       deep_unsharp_mask(i, 100, radius, 0, nullptr);
                                       // Sharpening overshoots at edges, so the values are limited
                                       // here for the same reason as after emboss.
                                       for (float& v : i.samples) {
                                           v = std::clamp(v, 0.0f, 255.0f);
                                       }
                                   }),
                          render_photoshop_unsharp_mask(opaque, bounds, 100, radius, 0, nullptr).pixels, 1.01);
        }
    }
}

// Repeats one pixel over the image. It needs exactly four values, or the sample count no longer
// fits width · height · 4.
DeepImage flat_image(int width, int height, std::vector<float> pixel) {
    DeepImage image{width, height, DeepDomain::display, {}};
    for (int i = 0; i < width * height; ++i) {
        image.samples.insert(image.samples.end(), pixel.begin(), pixel.end());
    }
    return image;
}

DeepImage noise_image(int width, int height, std::uint32_t seed) {
    DeepImage image{width, height, DeepDomain::linear, std::vector<float>(static_cast<std::size_t>(width) * height * 4)};
    std::uint32_t state = seed;
    for (float& v : image.samples) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state fit a float exactly, so no rounding happens here and the
        // values have fractions that 8-bit data lacks. Alpha is as random as the colours.
        v = static_cast<float>(state >> 8) / 65536.0f;  // 0 … 256
    }
    return image;
}

TEST(DeepKernels, EmbossOfAFlatSixteenBitImageStoresMiddleGray) {
    PixelBuffer buffer(5, 4, kRgba16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint16_t p[4] = {1000, 50000, 7, 40000};
            std::memcpy(buffer.pixel(x, y), p, sizeof p);
        }
    }
    DeepImage image = load_deep_image(buffer);
    // A flat image has no slopes to light, so each colour becomes 128 whatever its level was,
    // stored as 128 · 257 = 32896. Alpha is carried over and comes back as 40000.
    deep_emboss(image, 135, 3, 250, nullptr);
    store_deep_image(buffer, image);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            std::uint16_t p[4];
            std::memcpy(p, buffer.pixel(x, y), sizeof p);
            EXPECT_EQ(p[0], 32896);
            EXPECT_EQ(p[1], 32896);
            EXPECT_EQ(p[2], 32896);
            EXPECT_EQ(p[3], 40000);
        }
    }
}

TEST(DeepKernels, IdentitySettingsKeepPixels) {
    DeepImage source = noise_image(11, 9, 6);
    source.samples[3] = 0.0f;  // pixel (0, 0) transparent
    // Kernels that weight colour by alpha cannot recover the colour of a fully transparent pixel
    // and leave 0 there. With transparent_cleared, the first three samples, the colour of pixel
    // (0, 0), are therefore expected as 0. The tolerance covers the rounding of multiplying by
    // alpha and dividing again.
    const auto near_source = [&](const DeepImage& out, bool transparent_cleared) {
        for (std::size_t i = 0; i < out.samples.size(); ++i) {
            const bool cleared = transparent_cleared && i < 3;
            EXPECT_NEAR(out.samples[i], cleared ? 0.0f : source.samples[i], 1e-3) << i;
        }
    };
    DeepImage radial = source;
    deep_radial_blur(radial, 0, 9, 3.3, 4.1, nullptr);
    near_source(radial, true);
    DeepImage wave = source;
    deep_wave(wave, 0, 50, 90, nullptr);
    near_source(wave, true);
    DeepImage pinch = source;
    deep_pinch_bloat(pinch, 0, 100, 5.0, 4.0, nullptr);
    near_source(pinch, false);  // (0, 0) lies outside the radius and keeps its colour
    DeepImage twirl = source;
    deep_twirl(twirl, 0, 100, 5.0, 4.0, nullptr);
    // Held to exact equality, unlike the others: at angle 0 the twirl may not even round, and the
    // transparent pixel keeps its colour.
    EXPECT_EQ(twirl.samples, source.samples);
    DeepImage cells = source;
    // Cells of one pixel average nothing, but still weight by alpha, so the transparent pixel
    // loses its colour.
    deep_pixelate(cells, 1, nullptr);
    near_source(cells, true);
}

TEST(DeepKernels, DistortionsLeaveTheOutsideAndTheCentre) {
    const DeepImage source = noise_image(21, 21, 9);
    for (const int amount : {-100, 60}) {
        DeepImage pinch = source;
        // Size 50 is a percentage of half the side: 21 / 2 · 0.5 = 5.25.
        deep_pinch_bloat(pinch, amount, 50, 10.0, 10.0, nullptr);  // R = 5.25
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) {
                const double d = std::hypot(x - 10.0, y - 10.0);
                const std::size_t i = (static_cast<std::size_t>(y) * 21 + x) * 4;
                // Compared exactly: pixels beyond the radius and the centre itself must be copied,
                // not resampled to nearly the same value.
                if (d > 5.25 || d <= 0.0001) {
                    EXPECT_EQ(std::vector<float>(pinch.samples.begin() + i, pinch.samples.begin() + i + 4),
                              std::vector<float>(source.samples.begin() + i, source.samples.begin() + i + 4))
                        << x << "," << y;
                }
            }
        }
        // Without this, a kernel that did nothing would pass the loop above.
        EXPECT_NE(pinch.samples, source.samples);
    }
    DeepImage twirl = source;
    deep_twirl(twirl, 720, 10, 10.0, 10.0, nullptr);  // R = 1.05: only the centre and its four neighbours turn
    std::size_t changed = 0;
    for (std::size_t i = 0; i < twirl.samples.size(); ++i) {
        changed += twirl.samples[i] != source.samples[i] ? 1u : 0u;
    }
    // Diagonal neighbours lie 1.41 away, outside the radius of 1.05. The centre turns about itself
    // and keeps its value, which leaves at most four pixels of four samples to change.
    EXPECT_LE(changed, 16u);
}

TEST(DeepKernels, MotionBlurTaps) {
    // One row 0, 40, 80, 120; angle 0 runs along the row.
    DeepImage row{4, 1, DeepDomain::display, {0, 0, 0, 255, 40, 40, 40, 255, 80, 80, 80, 255, 120, 120, 120, 255}};
    struct Case {
        int angle, distance;
        std::vector<float> reds;
    };
    // Distance d averages d + 1 taps, and taps beyond the row repeat its end pixel. At angle 0 and
    // distance 2 the first pixel is (0 + 0 + 40) / 3 = 13.3 and the last (80 + 120 + 120) / 3 =
    // 106.7. An odd distance puts the extra tap ahead in the direction of the angle, so 180
    // mirrors 0: the second pixel becomes (40 + 0) / 2 = 20.
    for (const Case& c : {Case{0, 1, {20, 60, 100, 120}},   // taps 0 and +1 (clamped at the end)
                          Case{0, 2, {40.0f / 3, 40, 80, 320.0f / 3}},  // taps −1, 0, +1
                          Case{180, 1, {0, 20, 60, 100}}}) {
        DeepImage image = row;
        deep_motion_blur(image, c.angle, c.distance, nullptr);
        for (std::size_t x = 0; x < 4; ++x) {
            EXPECT_NEAR(image.samples[x * 4], c.reds[x], 1e-3) << c.angle << " " << c.distance << " " << x;
            EXPECT_NEAR(image.samples[x * 4 + 3], 255.0f, 1e-3);
        }
    }
    // Angle 90 runs along the columns: taps 0 and one row up.
    DeepImage column{1, 3, DeepDomain::display, {0, 0, 0, 255, 30, 30, 30, 255, 90, 90, 90, 255}};
    deep_motion_blur(column, 90, 1, nullptr);
    // The top row has no row above and meets itself, giving 0; the next two give (30 + 0) / 2 = 15
    // and (90 + 30) / 2 = 60.
    EXPECT_NEAR(column.samples[0], 0.0f, 1e-4);
    EXPECT_NEAR(column.samples[4], 15.0f, 1e-4);
    EXPECT_NEAR(column.samples[8], 60.0f, 1e-4);
    // Distance 0 changes nothing and reports nothing.
    int reports = 0;
    // Counts the reports and accepts each one, as the count is above 0 once raised.
    FilterProgress count{[&](int, int, FilterProgressStage) { return ++reports > 0; }};
    DeepImage still = row;
    deep_motion_blur(still, 45, 0, &count);
    EXPECT_EQ(still.samples, row.samples);
    EXPECT_EQ(reports, 0);
}

TEST(DeepKernels, MotionBlurBandsGiveTheSameBits) {
    ASSERT_TRUE(kThreadsChosen);
    const DeepImage source = noise_image(200, 300, 12);
    DeepImage one = source;
    DeepImage many = source;
    {
        // The budget of one thread holds while this object lives. The inner braces end it before
        // the second run, which may then use several threads.
        const BlockingFanoutBudgetScope single(1);
        deep_motion_blur(one, 33, 17, nullptr);
    }
    deep_motion_blur(many, 33, 17, nullptr);
    // Each pixel has to come out the same whichever band it falls in, down to the last bit.
    EXPECT_EQ(std::memcmp(one.samples.data(), many.samples.data(), one.samples.size() * sizeof(float)), 0);
}

TEST(DeepKernels, SharpenAndBoxBlurFixtures) {
    // A 3 × 3 image of 50 with 100 in the middle.
    DeepImage image = flat_image(3, 3, {50, 50, 50, 200});
    for (int c = 0; c < 3; ++c) {
        // Pixel 4 is the centre of the 3 × 3 image, and its samples start at 4 · 4 = 16. Alpha
        // stays 200 like the rest.
        image.samples[4 * 4 + static_cast<std::size_t>(c)] = 100;
    }
    DeepImage sharp = image;
    deep_sharpen(sharp, 100, nullptr);
    EXPECT_FLOAT_EQ(sharp.samples[16], 300.0f);  // (500 − 200 − 100) · 1 + 100, unclamped
    // Corner (0, 0): its left and up are itself, right and down 50: (250 − 200 − 50) · 1 + 50.
    EXPECT_FLOAT_EQ(sharp.samples[0], 50.0f);
    // Edge (1, 0): up is itself, down is the centre: (250 − 50 − 50 − 50 − 100 − 50) + 50.
    EXPECT_FLOAT_EQ(sharp.samples[4], 0.0f);
    EXPECT_FLOAT_EQ(sharp.samples[3], 200.0f);
    DeepImage capped = image;
    // Amounts stop at 300: (500 − 200 − 100) · 3 + 100 = 700, where 900 would give 1900.
    deep_sharpen(capped, 900, nullptr);
    EXPECT_FLOAT_EQ(capped.samples[16], 700.0f);  // amount 300

    // A transparent pixel beside opaque ones takes their colour and part of their alpha.
    DeepImage strip{3, 1, DeepDomain::display, {0, 0, 0, 0, 90, 30, 200, 255, 90, 30, 200, 255}};
    // Radius 0 counts as 1. The first pixel averages itself, its own repeat beyond the edge and
    // its right neighbour, so alpha is (0 + 0 + 255) / 3 = 85. Colour is weighted by alpha, so the
    // black of the transparent pixel has no say and 90, 30, 200 come through undimmed.
    deep_box_blur(strip, 0, nullptr);  // radius 1
    EXPECT_NEAR(strip.samples[0], 90.0f, 1e-3);
    EXPECT_NEAR(strip.samples[2], 200.0f, 1e-3);
    EXPECT_NEAR(strip.samples[3], 85.0f, 1e-3);
    // 300 and -4 lie outside the display range and must survive the blur, as the float image is
    // not limited between filters.
    DeepImage flat = flat_image(7, 5, {12.5f, 300.0f, -4.0f, 255.0f});
    deep_box_blur(flat, 3, nullptr);
    for (std::size_t i = 0; i < flat.samples.size(); i += 4) {
        EXPECT_NEAR(flat.samples[i], 12.5f, 1e-3);
        EXPECT_NEAR(flat.samples[i + 1], 300.0f, 1e-3);
        EXPECT_NEAR(flat.samples[i + 2], -4.0f, 1e-3);
        EXPECT_NEAR(flat.samples[i + 3], 255.0f, 1e-3);
    }
}

TEST(DeepKernels, SharpeningKernelsOnFlatImages) {
    const DeepImage flat = flat_image(9, 8, {30, 60, 90, 77});
    DeepImage hp = flat;
    // A flat image equals its own blur, so the difference is 0 and the result is the middle value
    // 128. Alpha is not filtered and must match exactly.
    deep_high_pass(hp, 4.0, nullptr);
    for (std::size_t i = 0; i < hp.samples.size(); i += 4) {
        EXPECT_NEAR(hp.samples[i], 128.0f, 1e-3);
        EXPECT_EQ(hp.samples[i + 3], 77.0f);
    }
    const DeepImage busy = noise_image(9, 8, 4);
    DeepImage usm = busy;
    // No difference can reach a threshold of 100000 when samples stay below 256, so even amount
    // 500 leaves each sample exactly as it was.
    deep_unsharp_mask(usm, 500, 2.0, 100000, nullptr);
    EXPECT_EQ(usm.samples, busy.samples);
    DeepImage moved = busy;
    deep_unsharp_mask(moved, 100, 2.0, -5, nullptr);  // threshold below 0 counts as 0
    EXPECT_NE(moved.samples, busy.samples);
    // NaN passes ordinary range comparisons unnoticed, so the radius has to be refused explicitly.
    EXPECT_THROW(deep_gaussian_blur(moved, std::nan(""), nullptr), std::invalid_argument);
}

TEST(DeepKernels, ProgressAndCancellation) {
    std::vector<std::pair<int, int>> calls;
    FilterProgress listener{[&](int done, int total, FilterProgressStage) {
        calls.emplace_back(done, total);
        return true;
    }};
    DeepImage image = noise_image(4, 3, 1);
    // Gaussian blur reports two steps whatever the height, high pass a single one, and twirl one
    // for each of the three rows. Each starts with a report of 0, which gives a listener the
    // chance to refuse before any work.
    deep_gaussian_blur(image, 2.0, &listener);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    calls.clear();
    deep_high_pass(image, 2.0, &listener);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    calls.clear();
    deep_twirl(image, 10, 50, 1, 1, &listener);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    calls.clear();
    DeepImage empty{0, 0, DeepDomain::display, {}};
    // An image without pixels makes these two return before their first report, while wave still
    // reports 0 of 1.
    deep_box_blur(empty, 2, &listener);
    deep_gaussian_blur(empty, 2, &listener);
    EXPECT_TRUE(calls.empty());
    deep_wave(empty, 3, 20, 0, &listener);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 1}}));

    // Accepts the opening report and refuses as soon as a step is done, so each kernel is stopped
    // after its work began. The FilterCancelled has to leave the kernel instead of being
    // swallowed.
    FilterProgress refuse{[](int done, int, FilterProgressStage) { return done < 1; }};
    const std::vector<std::function<void(DeepImage&)>> kernels = {
        [&](DeepImage& i) { deep_box_blur(i, 1, &refuse); },        [&](DeepImage& i) { deep_sharpen(i, 50, &refuse); },
        [&](DeepImage& i) { deep_emboss(i, 0, 1, 100, &refuse); },  [&](DeepImage& i) { deep_pixelate(i, 1, &refuse); },
        [&](DeepImage& i) { deep_gaussian_blur(i, 1, &refuse); },   [&](DeepImage& i) { deep_radial_blur(i, 5, 4, 0, 0, &refuse); },
    };
    for (const auto& kernel : kernels) {
        DeepImage target = noise_image(4, 3, 2);
        EXPECT_THROW(kernel(target), FilterCancelled);
    }
}

TEST(DeepKernels, AddNoiseDelta) {
    // Dividing by 2³¹ and subtracting 1 maps a 32-bit hash to -1 up to, but not including, 1.
    const auto unit = [](int x, int y, std::uint32_t key) { return position_noise_hash(x, y, key) / 2147483648.0 - 1.0; };
    // The key is seed · 16 + channel · 4, here 7 · 16 + 2 · 4 = 120. The amount is a percentage of
    // 255, hence the factor 2.55.
    EXPECT_DOUBLE_EQ(add_noise_delta(3, 4, 7, 2, 50, false), unit(3, 4, 7 * 16 + 8) * 50 * 2.55);
    // The other distribution adds four hashes with keys 121 to 124, one to four above the plain
    // key, and halves the sum.
    EXPECT_DOUBLE_EQ(add_noise_delta(3, 4, 7, 2, 50, true),
                     (((unit(3, 4, 121) + unit(3, 4, 122)) + unit(3, 4, 123)) + unit(3, 4, 124)) * 0.5 * 50 * 2.55);
    // Seeds are limited to 0 … 999999999, so larger ones act as the upper end and negative ones as
    // 0.
    EXPECT_DOUBLE_EQ(add_noise_delta(-8, 1, 2000000000, 1, 10, false), add_noise_delta(-8, 1, 999999999, 1, 10, false));
    EXPECT_DOUBLE_EQ(add_noise_delta(-8, 1, -5, 1, 10, false), add_noise_delta(-8, 1, 0, 1, 10, false));
    // Amounts are limited to 0.1 … 400: 0.1 · 2.55 = 0.255 and 400 · 2.55 = 1020. NaN acts like 0
    // and so ends at the lower limit.
    EXPECT_DOUBLE_EQ(add_noise_delta(5, 5, 1, 0, 0, false), unit(5, 5, 16) * 0.255);
    EXPECT_DOUBLE_EQ(add_noise_delta(5, 5, 1, 0, 1000, false), unit(5, 5, 16) * 1020);
    EXPECT_DOUBLE_EQ(add_noise_delta(5, 5, 1, 0, std::nan(""), true), add_noise_delta(5, 5, 1, 0, 0, true));
    double low = 1;
    double high = -1;
    for (int x = 0; x < 2000; ++x) {
        const double e = add_noise_delta(x, 7, 3, 0, 100, false) / 255.0;
        low = std::min(low, e);
        high = std::max(high, e);
    }
    // The hash is uniform enough that 2000 neighbouring positions come within 0.01 of both ends.
    // The small slack at the lower end allows for rounding in · 2.55 and / 255.
    EXPECT_GE(low, -1.0 - 1e-12);
    EXPECT_LT(high, 1.0);
    EXPECT_LT(low, -0.99);
    EXPECT_GT(high, 0.99);
}

}  // namespace
}  // namespace velmor
