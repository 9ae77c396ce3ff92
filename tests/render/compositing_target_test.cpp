/*
 * Exercises the targets that blend colours into 8-bit pixel buffers while keeping a float coverage
 * plane beside them. A target maps document coordinates to buffer pixels through its origin, and
 * calls outside its area must do nothing. The tests pin down the one-pixel rules first, then use
 * them as the reference for the row member, which must match them exactly in bytes and coverage.
 * The RGBA8 target also mirrors its plane into the fourth byte, and a target may be limited to a
 * band of rows.
 */
#include "render/compositing_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmor {
namespace {

using render_detail::CompositeSample8;

// Fills the buffer with one colour; coverage is not stored here but comes from the target's start
// value.
PixelBuffer rgb_buffer(int w, int h, RgbColor c) {
    PixelBuffer p(w, h, PixelFormat::rgb8());
    std::uint8_t* d = p.data().data();
    for (int i = 0; i < w * h; ++i) {
        d[i * 3] = c.r;
        d[i * 3 + 1] = c.g;
        d[i * 3 + 2] = c.b;
    }
    return p;
}

// Deterministic bytes.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    // The state is 32-bit unsigned, so overflow wraps in a defined way and a seed gives the same
    // bytes on every platform.
    std::uint32_t s = seed * 747796405u + 2891336453u;
    for (std::uint8_t& b : v) {
        s = s * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of a generator that wraps at a power of two
        // repeat after short periods.
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return v;
}

TEST(CompositingTargetTest, RgbTargetsRejectOtherFormats) {
    PixelBuffer rgba(2, 2, PixelFormat::rgba8());
    try {
        Rgb8PixelBufferTarget target(rgba, 0.0f, 0, 0);
        // Reached only when the constructor accepts the buffer. Another exception type would not
        // be caught below and would fail the test as well.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        // The whole message is compared, so rewording it in the target means changing it here too.
        EXPECT_STREQ(error.what(), "The starter compositor currently supports RGB8 destinations only");
    }
    try {
        Rgb8PerPixelTarget target(rgba, 0.0f);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "BMP RGB render target requires RGB8 pixels");
    }
}

TEST(CompositingTargetTest, CoveragePlaneStartsClampedAndSized) {
    PixelBuffer p(3, 2, PixelFormat::rgb8());
    // The start value is clamped to 0 to 1, so 1.7 becomes 1 and −2 becomes 0, with one entry for
    // each of the 3 × 2 pixels. Both targets share the pixel buffer but own separate planes.
    Rgb8PixelBufferTarget over(p, 1.7f, 0, 0);
    EXPECT_EQ(over.coverage, std::vector<float>(6, 1.0f));
    Rgb8PixelBufferTarget under(p, -2.0f, 0, 0);
    EXPECT_EQ(under.coverage, std::vector<float>(6, 0.0f));
    // A default-constructed buffer is accepted, not rejected like RGBA8, and yields an empty
    // plane. Compositing and sampling must then fall outside and touch nothing.
    PixelBuffer empty;
    Rgb8PixelBufferTarget none(empty, 0.5f, 0, 0);
    EXPECT_TRUE(none.coverage.empty());
    none.composite_color(0, 0, {1, 2, 3}, 1.0f, BlendMode::normal);
    EXPECT_EQ(none.sample_color(0, 0).alpha, 0.0f);
}

TEST(CompositingTargetTest, OnePixelMembersFollowTheAlphaRules) {
    PixelBuffer p = rgb_buffer(2, 2, {100, 150, 200});
    // With origin (10, 20) and a 2 × 2 buffer, the valid document columns are 10 and 11 and the
    // valid rows 20 and 21.
    Rgb8PixelBufferTarget target(p, 1.0f, 10, 20);

    // Document coordinates: (10, 20) is the buffer's first pixel.
    EXPECT_EQ(target.sample_color(10, 20).color, (RgbColor{100, 150, 200}));
    // One column left of the origin. Reading outside gives black at alpha 0 instead of failing.
    const CompositeSample8 outside = target.sample_color(9, 20);
    EXPECT_EQ(outside.color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(outside.alpha, 0.0f);

    // An alpha of zero or less leaves the pixel as it is; a negative value must not subtract from
    // it.
    target.composite_color(10, 20, {0, 0, 0}, 0.0f, BlendMode::normal);
    target.composite_color(10, 20, {0, 0, 0}, -0.5f, BlendMode::normal);
    EXPECT_EQ(target.sample_color(10, 20).color, (RgbColor{100, 150, 200}));

    // Alpha above 1 counts as 1, so the source replaces the old colour completely.
    target.composite_color(11, 20, {1, 2, 3}, 1.7f, BlendMode::normal);
    EXPECT_EQ(target.sample_color(11, 20).color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(target.sample_color(11, 20).alpha, 1.0f);

    // Storing replaces colour and coverage without blending, and keeps the colour even at coverage
    // 0.
    target.store_color(10, 21, {7, 8, 9}, 0.0f);
    EXPECT_EQ(target.sample_color(10, 21).color, (RgbColor{7, 8, 9}));
    EXPECT_EQ(target.sample_color(10, 21).alpha, 0.0f);
    // Over coverage 0 the source colour lands as it is, at its own alpha.
    target.composite_color(10, 21, {40, 50, 60}, 0.25f, BlendMode::multiply);
    EXPECT_EQ(target.sample_color(10, 21).color, (RgbColor{40, 50, 60}));
    EXPECT_FLOAT_EQ(target.sample_color(10, 21).alpha, 0.25f);

    target.store_color(50, 50, {1, 1, 1}, 1.0f);
    target.composite_color(-1, 0, {1, 1, 1}, 1.0f, BlendMode::normal);
    // The plane runs row by row: (10, 20), (11, 20), (10, 21), (11, 21). The last entry still has
    // its start value, which shows that the two calls outside the buffer changed nothing.
    EXPECT_EQ(target.coverage, (std::vector<float>{1.0f, 1.0f, 0.25f, 1.0f}));
}

TEST(CompositingTargetTest, SpecialFillNeedsCoverageFillAndOpacity) {
    PixelBuffer p = rgb_buffer(1, 1, {100, 100, 100});
    Rgb8PixelBufferTarget target(p, 1.0f, 0, 0);
    // Each call takes a different one of the three weights to zero or below, and any one of them
    // is enough to leave the pixel alone. With full weights, dodging by white would turn the grey
    // of 100 into 255.
    target.composite_special_fill_color(0, 0, {255, 255, 255}, 1.0f, 0.0f, 1.0f, BlendMode::color_dodge);
    target.composite_special_fill_color(0, 0, {255, 255, 255}, 0.0f, 1.0f, 1.0f, BlendMode::color_dodge);
    target.composite_special_fill_color(0, 0, {255, 255, 255}, 1.0f, 1.0f, -1.0f, BlendMode::color_dodge);
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{100, 100, 100}));
    // Linear dodge at full weights adds: 100 + 100.
    target.composite_special_fill_color(0, 0, {100, 100, 100}, 1.0f, 1.0f, 1.0f, BlendMode::linear_dodge);
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{200, 200, 200}));
    EXPECT_EQ(target.sample_color(0, 0).alpha, 1.0f);
}

TEST(CompositingTargetTest, BlendedRowIsClippedToTheBuffer) {
    // Five grey pixels of three bytes, valued 10 to 50, so the colour found in a column tells
    // which source pixel landed there.
    const std::vector<std::uint8_t> source{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50};
    PixelBuffer p(4, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);

    // These six calls must do nothing: a row wholly to the left, a row below the buffer, a start
    // past the right edge, a null source, a count of zero, and two channels where at least three
    // are needed. Coverage started at 0, so a single composited pixel would show.
    target.composite_blended_row(-5, 0, source.data(), nullptr, 3, 3, 1.0f, BlendMode::normal);
    target.composite_blended_row(0, 1, source.data(), nullptr, 5, 3, 1.0f, BlendMode::normal);
    target.composite_blended_row(4, 0, source.data(), nullptr, 5, 3, 1.0f, BlendMode::normal);
    target.composite_blended_row(0, 0, nullptr, nullptr, 5, 3, 1.0f, BlendMode::normal);
    target.composite_blended_row(0, 0, source.data(), nullptr, 0, 3, 1.0f, BlendMode::normal);
    target.composite_blended_row(0, 0, source.data(), nullptr, 1, 2, 1.0f, BlendMode::normal);
    EXPECT_EQ(target.coverage, std::vector<float>(4, 0.0f));

    // From x = −2 the third source pixel lands on column 0.
    target.composite_blended_row(-2, 0, source.data(), nullptr, 5, 3, 1.0f, BlendMode::normal);
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{30, 30, 30}));
    EXPECT_EQ(target.sample_color(2, 0).color, (RgbColor{50, 50, 50}));
    // Source pixels 2, 3 and 4 fill columns 0 to 2. The row ends there, so column 3 keeps coverage
    // 0.
    EXPECT_EQ(target.coverage, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));

    // A longer row is cut at the right edge.
    const std::vector<float> half(5, 0.5f);
    target.composite_blended_row(2, 0, source.data(), half.data(), 5, 3, 1.0f, BlendMode::normal);
    // Source pixels 0 and 1 land on columns 2 and 3, and the rest is cut. Column 3 had no
    // coverage, so it takes the colour 20 as it is at alpha 0.5.
    EXPECT_EQ(target.sample_color(3, 0).color, (RgbColor{20, 20, 20}));
    EXPECT_FLOAT_EQ(target.sample_color(3, 0).alpha, 0.5f);
    // Column 2 was already opaque, and half coverage over it stays at 0.5 + 1 × (1 − 0.5) = 1.
    EXPECT_FLOAT_EQ(target.sample_color(2, 0).alpha, 1.0f);
}

// The row members must give exactly the bytes and coverages of the one-pixel
// rule, for every mode, alpha, coverage, opacity and row length, over RGB8
// and RGBA8 buffers.
TEST(CompositingTargetTest, BlendedRowEqualsOnePixelComposites) {
    // Lengths just below, at and above 16, together with very short and long rows, would exercise
    // full blocks as well as leftovers in a row loop that works in blocks.
    const int lengths[] = {1, 7, 15, 16, 17, 301};
    const float opacities[] = {1.0f, 0.61f, 0.0f};
    std::uint32_t seed = 1;
    // Casting each number below kBlendModeCount relies on the mode values running from 0 without
    // gaps; a mode added inside that range is tested without further work here.
    for (int mode_value = 0; mode_value < kBlendModeCount; ++mode_value) {
        const auto mode = static_cast<BlendMode>(mode_value);
        for (const int n : lengths) {
            for (const std::uint16_t channels : {std::uint16_t{3}, std::uint16_t{4}}) {
                for (const float opacity : opacities) {
                    for (const bool with_coverage : {false, true}) {
                        SCOPED_TRACE(testing::Message() << "mode " << mode_value << " n " << n << " ch " << channels
                                                        << " op " << opacity << " cov " << with_coverage);
                        // Every combination gets its own seed, so the bytes differ between them
                        // but repeat from run to run.
                        ++seed;
                        std::vector<std::uint8_t> source = noise_bytes(static_cast<std::size_t>(n) * channels, seed);
                        if (channels == 4) {
                            // Opaque and empty pixels among the partial ones.
                            source[3] = 255;
                            // A one-pixel source has just four bytes, so the second pixel's alpha
                            // can be written only for longer rows.
                            if (n > 2) {
                                source[7] = 0;
                            }
                        }
                        std::vector<float> cov(static_cast<std::size_t>(n));
                        const std::vector<std::uint8_t> cov_bytes = noise_bytes(cov.size(), seed + 7);
                        for (std::size_t i = 0; i < cov.size(); ++i) {
                            // Every fifth entry is exactly 1, so full coverage occurs between the
                            // partial values.
                            cov[i] = i % 5 == 0 ? 1.0f : cov_bytes[i] / 255.0f;
                        }
                        // Backdrop, backdrop alpha and coverage use different seed offsets, so
                        // within a combination they do not repeat the source bytes.
                        const std::vector<std::uint8_t> backdrop = noise_bytes(static_cast<std::size_t>(n) * 3,
                                                                               seed + 13);
                        const std::vector<std::uint8_t> backdrop_alpha = noise_bytes(cov.size(), seed + 17);

                        PixelBuffer row_pixels(n, 1, PixelFormat::rgb8());
                        std::copy(backdrop.begin(), backdrop.end(), row_pixels.data().begin());
                        PixelBuffer pixel_pixels = row_pixels;
                        (void)pixel_pixels.data();  // a private copy
                        // The row target has a shifted origin and the per-pixel target has none,
                        // so the row call starts at (3, 9) while the reference counts from (0, 0).
                        Rgb8PixelBufferTarget by_row(row_pixels, 0.0f, 3, 9);
                        Rgb8PerPixelTarget by_pixel(pixel_pixels, 0.0f);
                        for (int i = 0; i < n; ++i) {
                            // Backdrop coverage is exactly 0 at pixels 0, 8, 16, exactly 1 at 4,
                            // 12, 20, and a byte divided by 255 elsewhere, so the empty and opaque
                            // cases sit among partial ones.
                            const float a = i % 4 == 0 ? (i % 8 == 0 ? 0.0f : 1.0f) : backdrop_alpha[i] / 255.0f;
                            by_row.coverage[static_cast<std::size_t>(i)] = a;
                            by_pixel.coverage[static_cast<std::size_t>(i)] = a;
                        }
                        // Copied before the row call changes the plane; the RGBA8 target further
                        // down must start from these same values.
                        const std::vector<float> by_row_start = by_row.coverage;

                        by_row.composite_blended_row(3, 9, source.data(), with_coverage ? cov.data() : nullptr, n,
                                                     channels, opacity, mode);
                        for (int i = 0; i < n; ++i) {
                            const std::uint8_t* s = source.data() + static_cast<std::size_t>(i) * channels;
                            // The reference alpha is source alpha, times coverage if given, times
                            // opacity last. For byte 128, coverage 0.5 and opacity 0.61 that is
                            // about 0.153. The results are compared exactly, so the order of these
                            // products matters: another order can round differently.
                            float p = channels >= 4 ? s[3] / 255.0f : 1.0f;
                            if (with_coverage) {
                                p *= cov[static_cast<std::size_t>(i)];
                            }
                            by_pixel.composite_color(i, 0, {s[0], s[1], s[2]}, p * opacity, mode);
                        }
                        ASSERT_TRUE(std::equal(row_pixels.data().begin(), row_pixels.data().end(),
                                               pixel_pixels.data().begin()));
                        // Coverage is compared as exact floats, which catches differences too
                        // small to change a colour byte.
                        ASSERT_EQ(by_row.coverage, by_pixel.coverage);

                        // The RGBA8 target: the same colours, its coverage as
                        // the fourth byte, by row as by pixel.
                        PixelBuffer rgba_row(n, 1, PixelFormat::rgba8());
                        for (int i = 0; i < n; ++i) {
                            std::uint8_t* q = rgba_row.pixel(i, 0);
                            std::copy_n(backdrop.begin() + i * 3, 3, q);
                            // Uses the same pattern as the float plane above: bytes 0, 255 or the
                            // noise byte, which become 0, 1 or byte / 255 when the target reads
                            // them.
                            q[3] = i % 4 == 0 ? (i % 8 == 0 ? 0 : 255) : backdrop_alpha[static_cast<std::size_t>(i)];
                        }
                        PixelBuffer rgba_pixel = rgba_row;
                        (void)rgba_pixel.data();
                        Rgba8PixelBufferTarget rgba_by_row{rgba_row, 3, 9};
                        Rgba8PixelBufferTarget rgba_by_pixel{rgba_pixel, 0, 0};
                        // Confirms that both formats start from identical coverage. Without that,
                        // comparing their results below would prove nothing.
                        ASSERT_EQ(rgba_by_row.coverage, by_row_start);
                        rgba_by_row.composite_blended_row(3, 9, source.data(), with_coverage ? cov.data() : nullptr,
                                                          n, channels, opacity, mode);
                        for (int i = 0; i < n; ++i) {
                            const std::uint8_t* sp = source.data() + static_cast<std::size_t>(i) * channels;
                            float p = channels >= 4 ? sp[3] / 255.0f : 1.0f;
                            if (with_coverage) {
                                p *= cov[static_cast<std::size_t>(i)];
                            }
                            rgba_by_pixel.composite_color(i, 0, {sp[0], sp[1], sp[2]}, p * opacity, mode);
                        }
                        ASSERT_TRUE(std::equal(rgba_row.data().begin(), rgba_row.data().end(),
                                               rgba_pixel.data().begin()));
                        ASSERT_EQ(rgba_by_row.coverage, by_row.coverage);
                        for (int i = 0; i < n; ++i) {
                            const std::uint8_t* q = rgba_row.pixel(i, 0);
                            // Colours must not depend on the buffer format, so the RGBA8 row has
                            // to agree with the RGB8 row composited from the same input.
                            ASSERT_TRUE(std::equal(q, q + 3, row_pixels.pixel(i, 0))) << i;
                            // The fourth byte is the rounded form of the float coverage; the plane
                            // itself stays the exact record.
                            ASSERT_EQ(q[3], clamp_byte(by_row.coverage[static_cast<std::size_t>(i)] * 255.0f)) << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(CompositingTargetTest, RgbaTargetKeepsItsAlphaAtFullPrecision) {
    // Three pixels with alpha bytes 0, 128 and 255; the first relies on the new buffer starting at
    // zero. Origin 5 places them at document columns 5 to 7.
    PixelBuffer p(3, 1, PixelFormat::rgba8());
    p.pixel(1, 0)[3] = 128;
    p.pixel(2, 0)[3] = 255;
    Rgba8PixelBufferTarget target{p, 5, 0};
    // The plane starts from the fourth bytes.
    EXPECT_EQ(target.coverage, (std::vector<float>{0.0f, 128.0f / 255.0f, 1.0f}));
    EXPECT_EQ(target.sample_color(5, 0).alpha, 0.0f);
    target.composite_color(5, 0, {10, 20, 30}, 0.5f, BlendMode::normal);
    const std::uint8_t* q = p.pixel(0, 0);
    // Half coverage is 127.5 as a byte and is stored as 128. The sample must still return exactly
    // 0.5 and not 128 / 255, so it has to come from the plane.
    EXPECT_EQ((std::array<std::uint8_t, 4>{q[0], q[1], q[2], q[3]}), (std::array<std::uint8_t, 4>{10, 20, 30, 128}));
    EXPECT_EQ(target.sample_color(5, 0).alpha, 0.5f);

    // Faint layers add up in the plane, not in rounded bytes: 0.0015 over
    // 0.0015 is 0.0029978, byte 1, where rounding each step would stay at 0.
    target.store_color(6, 0, {50, 50, 50}, 0.0015f);
    target.composite_color(6, 0, {50, 50, 50}, 0.0015f, BlendMode::normal);
    EXPECT_FLOAT_EQ(target.sample_color(6, 0).alpha, (1.0f - 0.0015f) * 0.0015f + 0.0015f);
    EXPECT_EQ(p.pixel(1, 0)[3], 1);

    // An alpha above 1 must end as byte 255 and not wrap or overflow.
    target.store_color(7, 0, {1, 2, 3}, 1.5f);
    EXPECT_EQ(p.pixel(2, 0)[3], 255);
    // Columns 8 and 4 lie just after and just before the three pixels, so the first pixel's red
    // must still be 10.
    target.store_color(8, 0, {1, 2, 3}, 1.0f);
    target.composite_color(4, 0, {1, 2, 3}, 1.0f, BlendMode::normal);
    EXPECT_EQ(p.pixel(0, 0)[0], 10);

    // Opaque blue over the half-covered pixel.
    target.composite_color(5, 0, {0, 0, 255}, 1.0f, BlendMode::normal);
    EXPECT_EQ(p.pixel(0, 0)[2], 255);
    EXPECT_EQ(p.pixel(0, 0)[3], 255);

    // The middle weight is zero, so the burn is skipped and the pixel keeps the red of 1 stored
    // earlier.
    target.composite_special_fill_color(7, 0, {255, 255, 255}, 1.0f, 0.0f, 1.0f, BlendMode::color_burn);
    EXPECT_EQ(p.pixel(2, 0)[0], 1);

    PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    try {
        Rgba8PixelBufferTarget wrong{rgb, 0, 0};
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "The RGBA compositing target requires RGBA8 pixels");
    }
}

// A target over a band of rows touches those rows only, with buffer pixel
// (0, 0) still at the origin.
TEST(CompositingTargetTest, BandTargetsCoverTheirRowsOnly) {
    const std::vector<std::uint8_t> source = noise_bytes(4 * 4, 3);
    PixelBuffer rgba(4, 5, PixelFormat::rgba8());
    PixelBuffer rgb(4, 5, PixelFormat::rgb8());
    // The last two arguments are the first buffer row and the row count, so the band holds buffer
    // rows 2 and 3, which are document rows 22 and 23. Its plane has 4 × 2 = 8 entries and does
    // not span the whole buffer.
    Rgba8PixelBufferTarget rgba_band(rgba, 10, 20, 2, 2);
    Rgb8PixelBufferTarget rgb_band(rgb, 0.0f, 10, 20, 2, 2);
    EXPECT_EQ(rgba_band.coverage.size(), 8u);
    EXPECT_EQ(rgb_band.coverage.size(), 8u);
    // Both members are offered all five document rows, and the target itself must drop those
    // outside the band. Screen never darkens, so the 9 written first stays above zero and marks
    // the touched rows.
    for (int y = 20; y < 25; ++y) {
        rgba_band.composite_color(11, y, {9, 9, 9}, 1.0f, BlendMode::normal);
        rgb_band.composite_color(11, y, {9, 9, 9}, 1.0f, BlendMode::normal);
        rgba_band.composite_blended_row(10, y, source.data(), nullptr, 4, 4, 1.0f, BlendMode::screen);
        rgb_band.composite_blended_row(10, y, source.data(), nullptr, 4, 4, 1.0f, BlendMode::screen);
    }
    for (int row = 0; row < 5; ++row) {
        const bool inside = row == 2 || row == 3;
        EXPECT_EQ(rgba.pixel(1, row)[3] != 0, inside) << row;
        EXPECT_EQ(rgb.pixel(1, row)[0] != 0, inside) << row;
        // Sampling obeys the band too: rows outside it report alpha 0.
        EXPECT_EQ(rgba_band.sample_color(11, 20 + row).alpha > 0.0f, inside) << row;
    }
    // Rows past the buffer's end are cut off.
    Rgba8PixelBufferTarget tail(rgba, 0, 0, 4, 10);
    EXPECT_EQ(tail.coverage.size(), 4u);
    // A band that starts past the last row is empty rather than an error, and compositing into it
    // must not touch the plane or the buffer.
    Rgba8PixelBufferTarget none(rgba, 0, 0, 7, 3);
    EXPECT_TRUE(none.coverage.empty());
    none.composite_color(0, 7, {1, 1, 1}, 1.0f, BlendMode::normal);
}

TEST(CompositingTargetTest, PerPixelTargetHasNoOrigin) {
    PixelBuffer p(2, 2, PixelFormat::rgb8());
    Rgb8PerPixelTarget target(p, 0.0f);
    // Coordinates are buffer positions here, so (1, 1) is the last pixel of the 2 × 2 buffer and
    // entry 3 of the plane.
    target.composite_color(1, 1, {9, 8, 7}, 1.0f, BlendMode::normal);
    EXPECT_EQ(p.pixel(1, 1)[0], 9);
    EXPECT_EQ(target.coverage, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    // Of these three targets the per-pixel one must not report a row member. Giving it one would
    // flip this check, and removing the member from either of the others would flip theirs.
    EXPECT_FALSE(render_detail::TargetHasCompositeBlendedRow<Rgb8PerPixelTarget>);
    EXPECT_TRUE(render_detail::TargetHasCompositeBlendedRow<Rgb8PixelBufferTarget>);
    EXPECT_TRUE(render_detail::TargetHasCompositeBlendedRow<Rgba8PixelBufferTarget>);
}

}  // namespace
}  // namespace velmor
