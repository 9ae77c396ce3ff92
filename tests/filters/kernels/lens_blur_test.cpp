/*
 * Tests the lens, iris and tilt-shift blurs, which change a pixel buffer in place and report
 * progress through an optional listener. Lens blur is checked from its aperture weights up to
 * whole images, and the iris result is then compared with the lens result. Tilt-shift is compared
 * with a slow tent blur written out here tap by tap. Other tests pin down the number of progress
 * phases, the calls that change nothing, the refused settings, and equal bytes for any thread
 * budget tried.
 */
#include "filters/kernels/lens_blur.h"

#include "core/process/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

PixelBuffer patterned(int width, int height, PixelFormat format = PixelFormat::rgba8(), bool opaque = false) {
    PixelBuffer buffer(width, height, format);
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The multiplier scatters neighbouring indices over the byte range, and there is no seed,
        // so buffers of equal size and format start out identical.
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 11);
        if (opaque && format.channel_count == 4 && i % 4 == 3) {
            bytes[i] = 255;
        }
    }
    return buffer;
}

// The listener keeps a pointer to its own object, so a Reports must stay where it was made; a copy
// would go on recording into the original. Returning true tells the filter to continue.
struct Reports {
    std::vector<std::tuple<int, int, FilterProgressStage>> seen;
    FilterProgress progress{[this](int done, int total, FilterProgressStage stage) {
        seen.emplace_back(done, total, stage);
        return true;
    }};
};

// Keying the weights by offset makes the comparisons independent of the order of the samples.
std::map<std::pair<int, int>, std::uint32_t> taps(const ApertureKernel& kernel) {
    std::map<std::pair<int, int>, std::uint32_t> out;
    for (const ApertureKernelSample& s : kernel.samples) {
        out[{s.dx, s.dy}] = s.weight;
    }
    return out;
}

TEST(ApertureKernel, BlendsPolygonAndDiscCoverage) {
    const ApertureKernel half = build_aperture_kernel(1.0, 6, 50, 0);
    EXPECT_EQ(half.samples.size(), 9U);
    // The weights are 1600 in the centre, twice 700, twice 600 and four diagonals of 100, together
    // 4600.
    EXPECT_EQ(half.total_weight, 4600U);
    const auto h = taps(half);
    EXPECT_EQ(h.at({0, 0}), 1600U);
    EXPECT_EQ(h.at({-1, 0}), 700U);
    EXPECT_EQ(h.at({1, 0}), 700U);
    EXPECT_EQ(h.at({0, -1}), 600U);
    EXPECT_EQ(h.at({0, 1}), 600U);
    EXPECT_EQ(h.at({1, 1}), 100U);
    EXPECT_EQ(h.at({-1, -1}), 100U);
    const auto polygon = taps(build_aperture_kernel(1.0, 6, 0, 0));
    // Going from setting 0 to 50 raises 600 to 700 and 400 to 600. Both fit an even blend with a
    // disc weight of 800, since (600 + 800) / 2 = 700 and (400 + 800) / 2 = 600.
    EXPECT_EQ(polygon.at({1, 0}), 600U);
    EXPECT_EQ(polygon.at({0, 1}), 400U);
    // Below 3/16 of a pixel only the centre remains; radii clamp to 6.
    const ApertureKernel tiny = build_aperture_kernel(0.1, 6, 50, 0);
    ASSERT_EQ(tiny.samples.size(), 1U);
    EXPECT_EQ(std::tie(tiny.samples[0].dx, tiny.samples[0].dy), std::make_tuple(0, 0));
    EXPECT_EQ(taps(build_aperture_kernel(60.0, 5, 30, 40)), taps(build_aperture_kernel(6.0, 5, 30, 40)));
    // The sample count is bounded because the radius is: 6 is the widest aperture that is ever
    // built.
    EXPECT_LE(build_aperture_kernel(6.0, 8, 100, 0).samples.size(), 137U);
}

TEST(LensBlur, NothingToDoReportsOnceAndKeepsThePixels) {
    // The grey case with a NaN radius shows that an unsupported channel layout is passed over
    // before the settings are checked.
    const struct {
        PixelBuffer pixels;
        double radius;
    } cases[] = {
        {patterned(5, 4), 0.0},
        {patterned(5, 4), -3.0},
        {patterned(5, 4, PixelFormat::gray8()), 10.0},
        {patterned(5, 4, PixelFormat::gray8()), std::numeric_limits<double>::quiet_NaN()},
        {PixelBuffer(0, 4, PixelFormat::rgba8()), 10.0},
    };
    for (const auto& c : cases) {
        Reports reports;
        PixelBuffer pixels = c.pixels;
        apply_lens_blur_filter(pixels, c.radius, 6, 50, 0, &reports.progress);
        EXPECT_EQ(pixels.const_bytes(), c.pixels.const_bytes()) << c.radius;
        // Even a call with nothing to do reports completion once, so a progress display can
        // finish.
        ASSERT_EQ(reports.seen.size(), 1U);
        EXPECT_EQ(reports.seen[0], std::make_tuple(1, 1, FilterProgressStage::Blurring));
    }
    // Sixteen-bit colour is refused with an exception, unlike the grey image, which is left alone
    // in silence.
    PixelBuffer deep(3, 3, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    EXPECT_THROW(apply_lens_blur_filter(deep, 5.0, 6, 50, 0, nullptr), std::invalid_argument);
    PixelBuffer pixels = patterned(5, 4);
    try {
        apply_lens_blur_filter(pixels, std::numeric_limits<double>::infinity(), 6, 50, 0, nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid Lens Blur settings");
    }
}

TEST(LensBlur, TinyRadiusKeepsPixelsButClearsTransparentColour) {
    PixelBuffer rgb = patterned(6, 5, PixelFormat::rgb8());
    const PixelBuffer rgb_before = rgb;
    apply_lens_blur_filter(rgb, 0.1, 6, 50, 0, nullptr);
    EXPECT_EQ(rgb.const_bytes(), rgb_before.const_bytes());

    PixelBuffer rgba = patterned(6, 5);
    // Forces at least one fully transparent pixel with a visible colour, whatever the pattern
    // holds.
    rgba.mutable_bytes()[3] = 0;
    rgba.mutable_bytes()[0] = 99;
    PixelBuffer expected = rgba;
    expected.mutable_bytes()[0] = expected.mutable_bytes()[1] = expected.mutable_bytes()[2] = 0;
    // The pattern may contain more pixels with alpha 0, and the filter clears the colour of those
    // as well.
    for (std::size_t i = 3; i < expected.const_bytes().size(); i += 4) {
        if (expected.const_bytes()[i] == 0) {
            std::fill_n(expected.mutable_bytes().begin() + static_cast<std::ptrdiff_t>(i - 3), 3, 0);
        }
    }
    apply_lens_blur_filter(rgba, 0.1, 6, 50, 0, nullptr);
    EXPECT_EQ(rgba.const_bytes(), expected.const_bytes());
}

TEST(LensBlur, FlatRgbStaysFlatAndRgbaFadesAtTheBorder) {
    // The radii lie on both sides of 6, where the filter changes from the direct aperture to the
    // reduced form.
    for (const double radius : {3.0, 6.0, 6.01, 15.0}) {
        PixelBuffer rgb(20, 16, PixelFormat::rgb8());
        std::fill(rgb.mutable_bytes().begin(), rgb.mutable_bytes().end(), std::uint8_t{77});
        const PixelBuffer flat = rgb;
        apply_lens_blur_filter(rgb, radius, 6, 50, 0, nullptr);
        EXPECT_EQ(rgb.const_bytes(), flat.const_bytes()) << radius;

        PixelBuffer rgba(20, 16, PixelFormat::rgba8());
        std::fill(rgba.mutable_bytes().begin(), rgba.mutable_bytes().end(), std::uint8_t{255});
        apply_lens_blur_filter(rgba, radius, 6, 50, 0, nullptr);
        const std::uint8_t* corner = rgba.data().data();
        // RGB treats the outside as a repeat of its edge, but RGBA treats it as transparent. The
        // corner therefore loses alpha without losing all of it.
        EXPECT_LT(corner[3], 255) << radius;
        EXPECT_GT(corner[3], 0) << radius;
    }
}

TEST(LensBlur, LargeRadiiClampAndReduceInThreePhases) {
    PixelBuffer a = patterned(30, 20);
    PixelBuffer b = a;
    // Each setting is beyond its limit, and the bytes must match those of the limits 500, 8, 100
    // and 180.
    apply_lens_blur_filter(a, 1000.0, 9, 140, 400, nullptr);
    apply_lens_blur_filter(b, 500.0, 8, 100, 180, nullptr);
    EXPECT_EQ(a.const_bytes(), b.const_bytes());

    Reports direct;
    PixelBuffer six = patterned(12, 10);
    apply_lens_blur_filter(six, 6.0, 6, 50, 0, &direct.progress);
    EXPECT_EQ(direct.seen.back(), std::make_tuple(26, 26, FilterProgressStage::Blurring));  // 10 + 2 · 8
    Reports reduced;
    PixelBuffer more = patterned(12, 10);
    apply_lens_blur_filter(more, 6.01, 6, 50, 0, &reduced.progress);
    // Above radius 6 the work is reported as three phases of 1000 steps, whatever the image size.
    EXPECT_EQ(reduced.seen.back(), std::make_tuple(3000, 3000, FilterProgressStage::Blurring));

    int answers = 0;
    // Accepts 19 reports and refuses the 20th, which stops the filter in the middle of its work.
    const FilterProgress refusing{[&](int, int, FilterProgressStage) { return ++answers < 20; }};
    PixelBuffer stopped = patterned(12, 10);
    const PixelBuffer before = stopped;
    EXPECT_THROW(apply_lens_blur_filter(stopped, 15.0, 6, 50, 0, &refusing), FilterCancelled);
    // The blur may write to the caller's buffer only after the last point where it can be
    // cancelled.
    EXPECT_EQ(stopped.const_bytes(), before.const_bytes());
}

TEST(IrisBlur, FocusKeepsTheEllipseSharpAndTheRestBlurred) {
    PixelBuffer start = patterned(40, 30, PixelFormat::rgba8(), true);
    PixelBuffer lens = start;
    // The iris call has no aperture settings of its own; outside the focus it must equal a lens
    // blur with 8, 100 and 0.
    apply_lens_blur_filter(lens, 8.0, 8, 100, 0, nullptr);
    PixelBuffer iris = start;
    apply_iris_blur_filter(iris, 8.0, 50.0, 50.0, 0, 50.0, 40.0, 100.0, nullptr);
    const auto pixel = [](const PixelBuffer& b, int x, int y) {
        const std::uint8_t* p = b.data().data() + (static_cast<std::size_t>(y) * b.width() + x) * 4;
        return std::vector<int>(p, p + 4);
    };
    // Centre (19.5, 14.5), semi-axes 10 and 6 pixels.
    EXPECT_EQ(pixel(iris, 20, 15), pixel(start, 20, 15));
    // Here x is 8.5 from the centre and y 0.5, so (8.5 / 10)² + (0.5 / 6)² is about 0.73 and the
    // pixel lies inside the ellipse. The pixel at (20, 25) is 10.5 below the centre, well past the
    // semi-axis of 6.
    EXPECT_EQ(pixel(iris, 28, 15), pixel(start, 28, 15));
    EXPECT_EQ(pixel(iris, 0, 0), pixel(lens, 0, 0));
    EXPECT_EQ(pixel(iris, 20, 25), pixel(lens, 20, 25));

    Reports reports;
    PixelBuffer none = start;
    apply_iris_blur_filter(none, 0.0, 50.0, 50.0, 0, 50.0, 40.0, 50.0, &reports.progress);
    EXPECT_EQ(none.const_bytes(), start.const_bytes());
    EXPECT_EQ(reports.seen.size(), 1U);
    EXPECT_THROW(apply_iris_blur_filter(none, 5.0, std::nan(""), 50.0, 0, 50.0, 40.0, 50.0, nullptr),
                 std::invalid_argument);
}

// The tent blur of radius rr (16.16) computed tap by tap.
PixelBuffer reference_tent(const PixelBuffer& source, std::int64_t rr) {
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    const bool opaque = channels == 3;
    // The radius rounded up to whole pixels. Radius 2.5 gives n = 3, and the outermost tap still
    // weighs 3.5 − 3 = 0.5.
    const auto n = static_cast<int>((rr + 65535) / 65536);
    std::int64_t k = 0;
    for (int j = -n; j <= n; ++j) {
        // k adds up the taps on both sides, including those that will fall outside the image. For
        // radius 1 the weights are 1, 2, 1 in units of 65536, so k = 262144.
        k += rr + 65536 - std::abs(j) * 65536;
    }
    std::vector<std::int64_t> h(static_cast<std::size_t>(width) * height * 4);
    const std::uint8_t* p = source.data().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int v = 0; v < 4; ++v) {
                std::int64_t s = 0;
                for (int j = -n; j <= n; ++j) {
                    int sx = x + j;
                    if (sx < 0 || sx >= width) {
                        // A transparent outside adds nothing, yet k stays the same, which is what
                        // makes RGBA fade at the border. RGB repeats the edge pixel and keeps its
                        // full weight.
                        if (!opaque) {
                            continue;
                        }
                        sx = std::clamp(sx, 0, width - 1);
                    }
                    const std::uint8_t* q = p + (static_cast<std::size_t>(y) * width + sx) * channels;
                    const std::int64_t a = opaque ? 255 : q[3];
                    // Colours are weighted by their alpha, so that transparent pixels do not bleed
                    // colour into their neighbours.
                    s += (rr + 65536 - std::abs(j) * 65536) * (v == 3 ? a : a * q[v]);
                }
                // The factor 256 keeps eight fractional bits between the two passes, and adding k
                // / 2 rounds to the nearest value.
                h[(static_cast<std::size_t>(y) * width + x) * 4 + v] = (256 * s + k / 2) / k;
            }
        }
    }
    PixelBuffer out(width, height, source.format());
    std::uint8_t* d = out.data().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::int64_t value[4];
            for (int v = 0; v < 4; ++v) {
                std::int64_t s = 0;
                for (int j = -n; j <= n; ++j) {
                    int sy = y + j;
                    if (sy < 0 || sy >= height) {
                        if (!opaque) {
                            continue;
                        }
                        sy = std::clamp(sy, 0, height - 1);
                    }
                    s += (rr + 65536 - std::abs(j) * 65536) * h[(static_cast<std::size_t>(sy) * width + x) * 4 + v];
                }
                value[v] = (s + k / 2) / k;
            }
            std::uint8_t* o = d + (static_cast<std::size_t>(y) * width + x) * channels;
            const std::int64_t a = value[3];
            // Alpha carries the eight fractional bits here, so up to 127 it rounds to 0: (127 +
            // 128) >> 8 = 0, while 128 gives 1. This test also keeps a zero alpha out of the
            // division below.
            const bool clear = opaque ? a == 0 : a <= 127;
            for (int c = 0; c < 3; ++c) {
                // Both values carry the same factor 256 and the same alpha weighting, so their
                // quotient is the plain colour again.
                o[c] = clear ? 0 : static_cast<std::uint8_t>(std::min<std::int64_t>(255, (value[c] + a / 2) / a));
            }
            if (!opaque) {
                o[3] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (a + 128) >> 8));
                if (o[3] == 0) {
                    o[0] = o[1] = o[2] = 0;
                }
            }
        }
    }
    return out;
}

TEST(TiltShiftBlur, OutsideAHardBandEachPixelIsTheFullTentBlur) {
    for (const PixelFormat format : {PixelFormat::rgb8(), PixelFormat::rgba8()}) {
        for (const double radius : {0.5, 1.0, 2.0, 2.5, 7.0}) {
            const PixelBuffer start = patterned(17, 13, format);
            PixelBuffer pixels = start;
            // No band and no transition: every pixel off the centre row wants the full radius.
            apply_tilt_shift_blur_filter(pixels, radius, 50.0, 50.0, 0, 0.0, 0.0, nullptr);
            // The reference takes the radius in 16.16 fixed point, so 2.5 becomes 163840.
            const PixelBuffer expected = reference_tent(start, std::llround(radius * 65536));
            const int channels = format.channel_count;
            // The centre row keeps its pixels, colour cleared under alpha 0.
            PixelBuffer kept = start;
            for (std::size_t i = 3; channels == 4 && i < kept.const_bytes().size(); i += 4) {
                if (kept.const_bytes()[i] == 0) {
                    std::fill_n(kept.mutable_bytes().begin() + static_cast<std::ptrdiff_t>(i - 3), 3, 0);
                }
            }
            for (int y = 0; y < 13; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * 17 * channels;
                const auto begin = pixels.const_bytes().begin() + static_cast<std::ptrdiff_t>(row);
                // Row 6 is the centre, 50 percent of the 12 steps between the first and the last
                // row. It lies on the focus line and is the only row that stays sharp.
                const PixelBuffer& want = y == 6 ? kept : expected;
                EXPECT_TRUE(std::equal(begin, begin + 17 * channels,
                                       want.const_bytes().begin() + static_cast<std::ptrdiff_t>(row)))
                    << "row " << y << " radius " << radius << " channels " << channels;
            }
        }
    }
}

TEST(LensBlurs, TheBytesDoNotDependOnTheThreadCount) {
    const auto run = [] {
        // Over a million pixels per image, so that there is enough work to divide among threads.
        PixelBuffer lens = patterned(1100, 1000);
        apply_lens_blur_filter(lens, 4.0, 6, 50, 10, nullptr);
        PixelBuffer tilt = patterned(1100, 1000, PixelFormat::rgb8());
        apply_tilt_shift_blur_filter(tilt, 3.0, 40.0, 50.0, 20, 10.0, 20.0, nullptr);
        return std::pair{lens, tilt};
    };
    const auto all = run();
    // The scope object must outlive the second run, and the first run has to come before it to use
    // the normal budget.
    const BlockingFanoutBudgetScope one(1);
    const auto single = run();
    EXPECT_EQ(single.first.const_bytes(), all.first.const_bytes());
    EXPECT_EQ(single.second.const_bytes(), all.second.const_bytes());
}

TEST(TiltShiftBlur, BandsPhasesAndAngles) {
    const PixelBuffer start = patterned(16, 16);
    Reports whole;
    PixelBuffer covered = start;
    // A band of 100 percent covers the whole image, so the filter stops after a single report even
    // at radius 15.
    apply_tilt_shift_blur_filter(covered, 15.0, 50.0, 50.0, 0, 100.0, 20.0, &whole.progress);
    EXPECT_EQ(covered.const_bytes(), start.const_bytes());
    EXPECT_EQ(whole.seen.back(), std::make_tuple(1, 1, FilterProgressStage::Blurring));

    // A 15-pixel blur climbs 0, 1, 2, 4, 8, 15: eleven phases; one pixel: three.
    for (const auto& [blur, phases] : {std::pair{15.0, 11}, std::pair{1.0, 3}}) {
        // The phase count is one plus two for each blur level above 0: five levels give 11, one
        // level gives 3. Each phase counts 1000 steps.
        Reports reports;
        PixelBuffer pixels = start;
        apply_tilt_shift_blur_filter(pixels, blur, 50.0, 50.0, 0, 10.0, 20.0, &reports.progress);
        EXPECT_EQ(reports.seen.back(), std::make_tuple(phases * 1000, phases * 1000, FilterProgressStage::Blurring));
        EXPECT_NE(pixels.const_bytes(), start.const_bytes());
    }
    PixelBuffer zero = start;
    PixelBuffer half_turn = start;
    PixelBuffer back = start;
    apply_tilt_shift_blur_filter(zero, 6.0, 40.0, 30.0, 0, 10.0, 20.0, nullptr);
    apply_tilt_shift_blur_filter(half_turn, 6.0, 40.0, 30.0, 180, 10.0, 20.0, nullptr);
    apply_tilt_shift_blur_filter(back, 6.0, 40.0, 30.0, -180, 10.0, 20.0, nullptr);
    // The band looks the same after half a turn in either direction, so the bytes must match
    // exactly and not just closely.
    EXPECT_EQ(zero.const_bytes(), half_turn.const_bytes());
    EXPECT_EQ(zero.const_bytes(), back.const_bytes());
    PixelBuffer none = start;
    // A negative radius counts as nothing to do, while an infinite band width is refused with an
    // exception.
    apply_tilt_shift_blur_filter(none, -4.0, 50.0, 50.0, 0, 10.0, 20.0, nullptr);
    EXPECT_EQ(none.const_bytes(), start.const_bytes());
    EXPECT_THROW(apply_tilt_shift_blur_filter(none, 4.0, 50.0, 50.0, 0, HUGE_VAL, 20.0, nullptr),
                 std::invalid_argument);
}

}  // namespace
}  // namespace velmor
