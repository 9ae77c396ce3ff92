/*
 * Tests the box blur, radial, emboss and mosaic kernels, which write into a destination the caller
 * provides with the source's size and format. Inputs are either generated noise, repeatable by
 * seed, or small images whose results can be worked out by hand. The box blur is also compared
 * with a slow direct sum over the whole neighbourhood, so its faster ways of summing have an
 * independent reference. The last tests hold for the kernels as a group: the source stays
 * unchanged, progress is counted in rows, a refused report stops the work and mismatched buffers
 * throw.
 */
#include "filters/kernels/shared_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmor {
namespace {

// A linear congruential generator: unsigned overflow wraps by definition, so a seed gives the same
// bytes on each platform. The state advances for alpha bytes too, even when `opaque` replaces
// them, so the colours do not depend on that flag.
PixelBuffer noise(int width, int height, PixelFormat format, std::uint32_t seed, bool opaque = false) {
    PixelBuffer b(width, height, format);
    std::uint32_t state = seed;
    std::vector<std::uint8_t>& bytes = b.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const bool alpha = format.channel_count == 4 && i % 4 == 3;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = alpha && opaque ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

// The buffer is RGBA, so `pixel` should hold four values; more would run into the next pixel.
PixelBuffer filled(int width, int height, std::vector<std::uint8_t> pixel) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(pixel.begin(), pixel.end(), b.pixel(x, y));
        }
    }
    return b;
}

std::vector<std::uint8_t> pixel_of(const PixelBuffer& b, int x, int y) {
    const int n = b.format().channel_count;
    return {b.pixel(x, y), b.pixel(x, y) + n};
}

bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
    // The sizes are compared first because std::equal gets no end for the second range and would
    // read past a shorter one.
    return a.width() == b.width() && a.height() == b.height() && a.data().size() == b.data().size() &&
           std::equal(a.data().begin(), a.data().end(), b.data().begin());
}

// Accepts the rounding of `exact` unless it lies within a hair of a tie.
void expect_rounds_to(int actual, double exact) {
    // At a tie such as 74.5, tiny floating-point differences decide between 74 and 75, so both are
    // accepted there. Elsewhere only the nearest integer passes.
    const double frac = exact - std::floor(exact);
    if (std::abs(frac - 0.5) < 1e-9) {
        EXPECT_NEAR(actual, exact, 0.5 + 1e-9);
    } else {
        EXPECT_EQ(actual, std::clamp(std::lround(exact), 0L, 255L)) << exact;
    }
}

// The direct two-dimensional weighted mean of the clamped neighbourhood.
void expect_box_blur_matches_direct_sum(const PixelBuffer& source, const PixelBuffer& result, int r, bool triangular) {
    const int w = source.width();
    const int h = source.height();
    const int channels = source.format().channel_count;
    // The sum of the weights along one axis. For a triangle it is 1 + 2 + … + (r + 1) + … + 2 + 1
    // = (r + 1)², so 4 at radius 1; for a box it is the window width 2r + 1, so 3.
    const double side = triangular ? (r + 1.0) * (r + 1.0) : 2.0 * r + 1.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sums[3] = {0, 0, 0};
            double alpha = 0;
            for (int j = -r; j <= r; ++j) {
                for (int i = -r; i <= r; ++i) {
                    const double weight =
                        triangular ? static_cast<double>((r + 1 - std::abs(i)) * (r + 1 - std::abs(j))) : 1.0;
                    // Positions outside the image repeat the edge pixel, so the window keeps its
                    // full weight at the borders too.
                    const std::uint8_t* p = source.pixel(std::clamp(x + i, 0, w - 1), std::clamp(y + j, 0, h - 1));
                    // Colour is weighted by alpha, which keeps the hidden colour of transparent
                    // pixels out of the mean. Formats without alpha count as opaque.
                    const double a = channels == 4 ? p[3] / 255.0 : 1.0;
                    for (int c = 0; c < std::min(channels, 3); ++c) {
                        sums[c] += p[c] * a * weight;
                    }
                    alpha += a * weight;
                }
            }
            const std::uint8_t* out = result.pixel(x, y);
            for (int c = 0; c < std::min(channels, 3); ++c) {
                // A wholly transparent neighbourhood leaves no alpha to divide by; its colour has
                // to be 0.
                if (alpha > 1e-6) {
                    expect_rounds_to(out[c], sums[c] / alpha);
                } else {
                    EXPECT_EQ(out[c], 0);
                }
            }
            if (channels == 4) {
                // Alpha is divided by the full weight of both axes, not by the alpha sum as the
                // colours are.
                expect_rounds_to(out[3], alpha / (side * side) * 255.0);
            }
        }
    }
}

TEST(BoxBlurKernel, BlackSquareWithWhiteCentre) {
    PixelBuffer source = filled(3, 3, {0, 0, 0, 255});
    std::fill(source.pixel(1, 1), source.pixel(1, 1) + 3, 255);
    PixelBuffer box(3, 3, PixelFormat::rgba8());
    // With the edges repeated, each of the nine windows contains the white centre once, so each
    // pixel gets 255 / 9 = 28.33, rounded to 28.
    box_blur_kernel(box, source, 1, false, nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixel_of(box, x, y), (std::vector<std::uint8_t>{28, 28, 28, 255})) << x << "," << y;
        }
    }
    // Weights 1, 2, 1 each way: the centre holds 4/16, an edge 2/16, a corner 1/16 of the white.
    PixelBuffer triangle(3, 3, PixelFormat::rgba8());
    box_blur_kernel(triangle, source, 1, true, nullptr);
    // 255 · 4/16 = 63.75, 255 · 2/16 = 31.88 and 255 · 1/16 = 15.94, each rounded up.
    EXPECT_EQ(pixel_of(triangle, 1, 1), (std::vector<std::uint8_t>{64, 64, 64, 255}));
    EXPECT_EQ(pixel_of(triangle, 1, 0), (std::vector<std::uint8_t>{32, 32, 32, 255}));
    EXPECT_EQ(pixel_of(triangle, 0, 0), (std::vector<std::uint8_t>{16, 16, 16, 255}));
}

TEST(BoxBlurKernel, MatchesTheDirectWeightedMeanOnBothPaths) {
    struct Case {
        int width, height, radius;
        bool triangular;
        PixelFormat format;
    };
    // The radii lie on both sides of the step from 12 to 13. Radius 12 on 7 columns and radius 20
    // on a single pixel make the window much wider than the image, so nearly all its samples are
    // repeated edge pixels.
    for (const Case& c : {Case{17, 9, 1, false, PixelFormat::rgba8()}, Case{16, 15, 3, true, PixelFormat::rgba8()},
                          Case{7, 20, 12, false, PixelFormat::rgb8()}, Case{30, 8, 13, false, PixelFormat::rgba8()},
                          Case{5, 31, 14, false, PixelFormat::rgba8()}, Case{1, 1, 20, false, PixelFormat::rgba8()}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        const PixelBuffer source = noise(c.width, c.height, c.format, 7u + c.radius);
        PixelBuffer out(c.width, c.height, c.format);
        box_blur_kernel(out, source, c.radius, c.triangular, nullptr);
        expect_box_blur_matches_direct_sum(source, out, c.radius, c.triangular);
    }
}

TEST(BoxBlurKernel, ClampsItsRadius) {
    const PixelBuffer source = noise(23, 19, PixelFormat::rgba8(), 3);
    const auto blurred = [&](int radius, bool triangular) {
        PixelBuffer out(23, 19, PixelFormat::rgba8());
        box_blur_kernel(out, source, radius, triangular, nullptr);
        return out;
    };
    // The smallest radius is 1 for both shapes, so 0 still blurs.
    EXPECT_TRUE(same_bytes(blurred(0, false), blurred(1, false)));
    EXPECT_TRUE(same_bytes(blurred(-4, true), blurred(1, true)));
    // The upper limit depends on the shape: 12 for the triangle, 2000 for the box.
    EXPECT_TRUE(same_bytes(blurred(50, true), blurred(12, true)));
    EXPECT_TRUE(same_bytes(blurred(5000, false), blurred(2000, false)));
    // An opaque constant image stays the same on both paths.
    const PixelBuffer flat = filled(9, 6, {12, 200, 77, 255});
    for (const int radius : {12, 13, 2000}) {
        PixelBuffer out(9, 6, PixelFormat::rgba8());
        box_blur_kernel(out, flat, radius, false, nullptr);
        EXPECT_TRUE(same_bytes(out, flat)) << radius;
    }
}

TEST(BoxBlurKernel, TransparentPixelTakesItsNeighboursColour) {
    PixelBuffer source = filled(3, 1, {90, 30, 200, 255});
    // Clears colour and alpha together. Averaging without alpha weights would pull the neighbour's
    // 90, 30, 200 towards this black.
    std::fill(source.pixel(0, 0), source.pixel(0, 0) + 4, 0);
    PixelBuffer out(3, 1, PixelFormat::rgba8());
    box_blur_kernel(out, source, 1, false, nullptr);
    // Row (0, 0, 255): columns 0, 0, 1 around x = 0 hold one opaque pixel of three, over three rows.
    EXPECT_EQ(pixel_of(out, 0, 0), (std::vector<std::uint8_t>{90, 30, 200, 85}));
}

TEST(RadialKernels, AmountZeroKeepsPixelsAndClearsTransparentColour) {
    // With amount 0 the samples all fall on the pixel itself, so visible pixels must come back
    // byte for byte.
    PixelBuffer source = noise(9, 7, PixelFormat::rgba8(), 11);
    std::fill(source.pixel(4, 3), source.pixel(4, 3) + 4, 0);
    // Unlike its neighbour, this pixel loses only its alpha and keeps its noise colour, which the
    // kernel has to replace with zeros.
    source.pixel(5, 3)[3] = 0;
    for (const bool zoom : {false, true}) {
        PixelBuffer out(9, 7, PixelFormat::rgba8());
        (zoom ? radial_zoom_kernel : radial_blur_kernel)(out, source, 0, 8, 3.3, 2.7, nullptr);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                std::vector<std::uint8_t> expected = pixel_of(source, x, y);
                if (expected[3] == 0) {
                    expected = {0, 0, 0, 0};
                }
                EXPECT_EQ(pixel_of(out, x, y), expected) << zoom << " " << x << "," << y;
            }
        }
    }
}

TEST(RadialKernels, SampleCountsAreClampedAndOnePixelStays) {
    const PixelBuffer source = noise(11, 8, PixelFormat::rgba8(), 5);
    const auto spin = [&](int samples) {
        PixelBuffer out(11, 8, PixelFormat::rgba8());
        radial_blur_kernel(out, source, 40, samples, 5.0, 4.0, nullptr);
        return out;
    };
    // Counts below 4 are raised to 4, and the check after the loop shows that counts above 32 are
    // lowered to 32.
    for (const int samples : {1, 2, 3}) {
        EXPECT_TRUE(same_bytes(spin(samples), spin(4))) << samples;
    }
    EXPECT_TRUE(same_bytes(spin(100), spin(32)));
    // Guards the comparisons above: they would also hold if the kernel ignored its sample count.
    EXPECT_FALSE(same_bytes(spin(4), spin(32)));

    // The centre passed below lies outside the image, yet each sample clamps to the only pixel
    // there is.
    const PixelBuffer one = filled(1, 1, {10, 20, 30, 255});
    for (const bool zoom : {false, true}) {
        PixelBuffer out(1, 1, PixelFormat::rgba8());
        (zoom ? radial_zoom_kernel : radial_blur_kernel)(out, one, 100, 32, 40.0, -3.0, nullptr);
        EXPECT_EQ(pixel_of(out, 0, 0), (std::vector<std::uint8_t>{10, 20, 30, 255}));
    }
}

TEST(RadialKernels, ZoomAveragesAlongTheRay) {
    // A ramp in x; with the centre at (0, 0) a zoom samples x·f for f from 0.75 to 1.25 (amount 100).
    PixelBuffer source(9, 1, PixelFormat::rgba8());
    for (int x = 0; x < 9; ++x) {
        const std::uint8_t v = static_cast<std::uint8_t>(x * 20);
        const std::uint8_t p[4] = {v, v, v, 255};
        std::copy(p, p + 4, source.pixel(x, 0));
    }
    PixelBuffer out(9, 1, PixelFormat::rgba8());
    radial_zoom_kernel(out, source, 100, 5, 0.0, 0.0, nullptr);
    // Samples at 8·{0.75, 0.875, 1, 1.125, 1.25} → 6, 7, 8, 8 (clamped), 8: mean 7.4 → 148.
    EXPECT_EQ(pixel_of(out, 8, 0), (std::vector<std::uint8_t>{148, 148, 148, 255}));
    // At x = 4 no sample leaves the image: 3, 3.5, 4, 4.5 and 5 average to 4, which is 80 on the
    // ramp.
    EXPECT_EQ(pixel_of(out, 4, 0), (std::vector<std::uint8_t>{80, 80, 80, 255}));
}

TEST(EmbossKernel, FlatImagesGiveMiddleGrayAndAlphaStays) {
    const PixelBuffer flat = filled(6, 5, {40, 180, 90, 77});
    // Without a luminance difference there is nothing for the amount to scale, so even 500 stays
    // at 128.
    for (const int amount : {0, 100, 500}) {
        PixelBuffer out = flat;
        emboss_kernel(out, flat, 135, 3.0, amount, nullptr);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(pixel_of(out, x, y), (std::vector<std::uint8_t>{128, 128, 128, 77}));
            }
        }
    }
}

TEST(EmbossKernel, StepEdgeAlongTheAngle) {
    // Luminance 0 left of column 3, 255 from it on.
    PixelBuffer source = filled(6, 2, {0, 0, 0, 255});
    for (int y = 0; y < 2; ++y) {
        for (int x = 3; x < 6; ++x) {
            std::fill(source.pixel(x, y), source.pixel(x, y) + 3, 255);
        }
    }
    struct Case {
        int angle, amount, x;
        std::uint8_t expected;
    };
    // Angle 0 looks 1 px back (A) and ahead (B) along x: at x = 2, A = 0, B = 255.
    for (const Case& c : {Case{0, 100, 2, 0}, Case{0, 100, 3, 0}, Case{0, 100, 1, 128}, Case{180, 100, 2, 255},
                          Case{0, 20, 2, 77}, Case{90, 100, 2, 128}}) {
        PixelBuffer out = source;
        // The grey is 128 plus amount percent of A − B, held to 0 to 255. At x = 2, angle 0 gives
        // 128 − 255, so 0; angle 180 swaps the two samples and gives 383, so 255; amount 20 gives
        // 128 − 51 = 77. Angle 90 compares the two equal rows and stays at 128.
        emboss_kernel(out, source, c.angle, 1.0, c.amount, nullptr);
        EXPECT_EQ(out.pixel(c.x, 0)[0], c.expected) << c.angle << " " << c.amount << " " << c.x;
        EXPECT_EQ(out.pixel(c.x, 0)[3], 255);
    }
}

TEST(MosaicKernel, FillsClippedCellsWithTheirMean) {
    PixelBuffer source = noise(10, 10, PixelFormat::rgba8(), 9);
    // The bottom-right 2 × 2 cell fully transparent.
    for (int y = 8; y < 10; ++y) {
        for (int x = 8; x < 10; ++x) {
            source.pixel(x, y)[3] = 0;
        }
    }
    PixelBuffer out(10, 10, PixelFormat::rgba8());
    // Ten pixels in cells of 4 leave a last row and column of cells only 2 wide, starting at 8.
    mosaic_kernel(out, source, 4, nullptr);
    for (const int x0 : {0, 4, 8}) {
        for (const int y0 : {0, 4, 8}) {
            const int x1 = std::min(x0 + 4, 10);
            const int y1 = std::min(y0 + 4, 10);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    // Comparing with the cell's first pixel shows that the fill is even right up
                    // to the clipped border.
                    EXPECT_EQ(pixel_of(out, x, y), pixel_of(out, x0, y0));
                }
            }
        }
    }
    // The noise colours under alpha 0 must not leak into the mean.
    EXPECT_EQ(pixel_of(out, 9, 9), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // In place gives the same bytes, and cell sizes below 1 count as 1.
    PixelBuffer in_place = source;
    // Works only if a cell's mean is complete before its first pixel is overwritten.
    mosaic_kernel(in_place, in_place, 4, nullptr);
    EXPECT_TRUE(same_bytes(in_place, out));
    PixelBuffer single(10, 10, PixelFormat::rgba8());
    PixelBuffer zero(10, 10, PixelFormat::rgba8());
    mosaic_kernel(single, source, 1, nullptr);
    mosaic_kernel(zero, source, 0, nullptr);
    EXPECT_TRUE(same_bytes(single, zero));
}

TEST(SharedKernels, SourceIsNeverChanged) {
    const PixelBuffer source = noise(12, 9, PixelFormat::rgba8(), 21);
    // A separate copy of the bytes, since `out` below shares its storage with `source` and could
    // not serve as a reference.
    const std::vector<std::uint8_t> before(source.data().begin(), source.data().end());
    PixelBuffer out = source;  // shares the bytes until written
    box_blur_kernel(out, source, 2, false, nullptr);
    // Assigning again restores the sharing before each kernel, so each one has to detach the
    // destination before its first write.
    out = source;
    radial_blur_kernel(out, source, 30, 8, 6, 4, nullptr);
    out = source;
    emboss_kernel(out, source, 45, 2.0, 100, nullptr);
    out = source;
    mosaic_kernel(out, source, 3, nullptr);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), source.data().begin()));
    // The destination may even be the source object itself.
    PixelBuffer self = source;
    PixelBuffer expected(12, 9, PixelFormat::rgba8());
    box_blur_kernel(expected, source, 2, false, nullptr);
    // The blur needs old pixel values after it has begun to write, so the result is compared with
    // a run into a separate buffer.
    box_blur_kernel(self, self, 2, false, nullptr);
    EXPECT_TRUE(same_bytes(self, expected));
}

TEST(SharedKernels, ReportRowsAndStopWhenRefused) {
    const PixelBuffer source = noise(4, 3, PixelFormat::rgba8(), 1);
    std::vector<std::vector<int>> calls;
    FilterProgress listener{[&](int done, int total, FilterProgressStage stage) {
        calls.push_back({done, total, static_cast<int>(stage)});
        return true;
    }};
    PixelBuffer out(4, 3, PixelFormat::rgba8());
    box_blur_kernel(out, source, 1, false, &listener);
    // One report before the first row and one after each row. The third number is the stage: 1 for
    // blurring, 8 for pixelating.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}}));
    calls.clear();
    mosaic_kernel(out, source, 2, &listener);
    // The mosaic advances by rows of cells: the first covers two pixel rows and the clipped second
    // one ends at 3, so there is no report for row 1.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 3, 8}, {2, 3, 8}, {3, 3, 8}}));

    // Empty sources: the box blur reports nothing, the others only the final call.
    calls.clear();
    PixelBuffer empty(0, 0, PixelFormat::rgba8());
    box_blur_kernel(empty, empty, 1, false, &listener);
    EXPECT_TRUE(calls.empty());
    radial_blur_kernel(empty, empty, 10, 4, 0, 0, &listener);
    // A source with no rows is reported with a total of 1, not 0.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 1, 1}}));

    int reports = 0;
    // Accepts the first report and refuses the second. The count of 2 checked afterwards proves
    // that the kernel sends nothing more once it is refused.
    FilterProgress refuse_second{[&](int, int, FilterProgressStage) { return ++reports < 2; }};
    EXPECT_THROW(emboss_kernel(out, source, 0, 1.0, 100, &refuse_second), FilterCancelled);
    EXPECT_EQ(reports, 2);
}

TEST(SharedKernels, RefuseMismatchedBuffers) {
    const PixelBuffer source = noise(4, 3, PixelFormat::rgba8(), 1);
    PixelBuffer small(3, 3, PixelFormat::rgba8());
    PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    // The first call differs in size and the second in format.
    EXPECT_THROW(box_blur_kernel(small, source, 1, false, nullptr), std::invalid_argument);
    EXPECT_THROW(mosaic_kernel(rgb, source, 2, nullptr), std::invalid_argument);
    PixelBuffer gray(4, 3, PixelFormat::gray8());
    PixelBuffer gray_out(4, 3, PixelFormat::gray8());
    // Size and format match here, but one channel is not enough for the emboss kernel.
    EXPECT_THROW(emboss_kernel(gray_out, gray, 0, 1.0, 100, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace velmor
