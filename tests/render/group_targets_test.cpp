/*
 * Exercises the targets that group compositing draws into: isolated buffers with optional clipping
 * to a base, snapshots, and wrappers that apply group masks or keep chosen channels. Each test
 * fills the planes directly or through writes, then reads back colours, alpha and coverage.
 * Wrappers pass their writes on to the target they were built over, so checks often look at that
 * inner target. Two tests run the same input through a row path and a one-pixel path and expect
 * identical results.
 */
#include "render/group_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/compositing_target.h"

namespace velmor::render_detail {
namespace {

// The same count and seed give the same bytes. Callers use different seeds for masks, alpha and
// colours, so that the planes do not simply repeat one another.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t s = seed * 747796405u + 2891336453u;
    for (std::uint8_t& b : v) {
        s = s * 1664525u + 1013904223u;
        // The top byte is the best mixed part of the state; the lowest bit of this generator
        // merely alternates.
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return v;
}

// A layer whose raster mask is `value` over the whole of `bounds`.
Layer masked_layer(std::uint64_t id, Rect bounds, std::uint8_t value) {
    // The layer has no pixels of its own, since the tests using it need nothing but its mask.
    Layer layer(id, "masked", LayerKind::group);
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    mask.pixels.clear(value);
    mask.default_color = 0;
    layer.set_mask(std::move(mask));
    return layer;
}

TEST(GroupTargetsTest, EmptyIsolatedTargetHasEmptyPlanes) {
    // A width of 0 makes the rectangle empty although its height is 5, so the planes must get no
    // elements.
    IsolatedClipGroupTarget8 target({3, 4, 0, 5}, true, DeepDomain::display);
    EXPECT_TRUE(target.colors.empty());
    EXPECT_TRUE(target.alpha.empty());
    EXPECT_TRUE(target.base_coverage.empty());
    // Even the rectangle's own origin lies outside an empty target. Without a bounds test this
    // write and the next would index into empty vectors.
    target.composite_color(3, 4, {1, 2, 3}, 1.0f, BlendMode::normal);
    target.store_color(3, 4, {1, 2, 3}, 1.0f);
    EXPECT_EQ(target.sample_color(3, 4).alpha, 0.0f);
    const PixelBuffer flat = target.to_pixel_buffer();
    EXPECT_EQ(flat.width(), 0);
    EXPECT_EQ(flat.format(), PixelFormat::rgba8());
}

TEST(GroupTargetsTest, ClippedWritesStayInsideTheBaseCoverage) {
    IsolatedClipGroupTarget8 target({0, 0, 4, 1}, true, DeepDomain::display);
    // Four cases in one row: no base, half a base with nothing on it, half a base with more alpha
    // than the limit, and a full base.
    target.base_coverage = {0.0f, 0.5f, 0.5f, 1.0f};
    target.alpha = {0.0f, 0.0f, 0.8f, 0.0f};
    target.colors[3] = {255, 0, 0};
    // From here on the base coverage acts as a limit for later writes; while this is false, the
    // row member raises it instead.
    target.base_drawn = true;

    for (int x = 0; x < 4; ++x) {
        target.composite_color(x, 0, {0, 0, 255}, 1.0f, BlendMode::normal);
    }
    // Pixel 1 is held at its limit of 0.5. Pixel 2 already had 0.8, and the limit must stop it
    // from rising without pulling it down.
    EXPECT_EQ(target.alpha, (std::vector<float>{0.0f, 0.5f, 0.8f, 1.0f}));
    EXPECT_EQ(target.colors[0], (RgbColor{0, 0, 0}));
    // A second full write adds nothing, because the alpha has already reached the base coverage.
    target.composite_color(1, 0, {0, 0, 255}, 1.0f, BlendMode::normal);
    EXPECT_EQ(target.alpha[1], 0.5f);

    // With the base drawn the backdrop counts as opaque: half blue over red.
    target.alpha[3] = 0.0f;
    target.colors[3] = {255, 0, 0};
    // The alpha here is 0, yet the stored red takes part in the mix: 255 × 0.5 = 127.5 for red and
    // blue, rounded to 128. Weighting by alpha would have given pure blue.
    target.composite_color(3, 0, {0, 0, 255}, 0.5f, BlendMode::normal);
    EXPECT_EQ(target.colors[3], (RgbColor{128, 0, 128}));
    EXPECT_EQ(target.alpha[3], 0.5f);

    // Special fill follows the same rule.
    target.composite_special_fill_color(0, 0, {255, 255, 255}, 1.0f, 0.5f, 1.0f, BlendMode::linear_dodge);
    EXPECT_EQ(target.alpha[0], 0.0f);
}

TEST(GroupTargetsTest, RowMemberRecordsBaseCoverageAndMatchesOnePixelWrites) {
    // 37 is not a multiple of 4, 8 or 16, so row code that works in blocks would also have to
    // handle a tail.
    const int n = 37;
    const std::vector<std::uint8_t> source = noise_bytes(static_cast<std::size_t>(n) * 4, 3);
    for (const BlendMode mode : {BlendMode::normal, BlendMode::multiply, BlendMode::hard_mix, BlendMode::hue}) {
        for (const bool base_drawn : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " " << base_drawn);
            // The negative left edge checks that positions are taken relative to the bounds: x =
            // -3 is index 0 of the planes.
            IsolatedClipGroupTarget8 by_row({-3, 2, n, 1}, true, DeepDomain::display);
            const std::vector<std::uint8_t> m = noise_bytes(static_cast<std::size_t>(n), 5);
            const std::vector<std::uint8_t> a = noise_bytes(static_cast<std::size_t>(n), 6);
            const std::vector<std::uint8_t> c = noise_bytes(static_cast<std::size_t>(n) * 3, 7);
            for (int i = 0; i < n; ++i) {
                // Each sixth pixel has no base at all, which tests the hard stop when the base is
                // drawn and the recording of a new base when it is not.
                by_row.base_coverage[static_cast<std::size_t>(i)] = i % 6 == 0 ? 0.0f : m[i] / 255.0f;
                by_row.alpha[static_cast<std::size_t>(i)] = a[i] / 255.0f;
                by_row.colors[static_cast<std::size_t>(i)] = {c[i * 3], c[i * 3 + 1], c[i * 3 + 2]};
            }
            by_row.base_drawn = base_drawn;
            // Copied once the planes and the flag are set and before the row call, so both targets
            // start from the same state.
            IsolatedClipGroupTarget8 by_pixel = by_row;
            by_row.composite_blended_row(-3, 2, source.data(), nullptr, n, 4, 0.9f, mode);
            for (int i = 0; i < n; ++i) {
                const std::uint8_t* s = source.data() + i * 4;
                const float e = s[3] / 255.0f * 0.9f;
                // The row member records the base coverage itself and one-pixel writes do not, so
                // the test does it by hand. The larger value wins: source alpha 204 gives 0.8 ×
                // 0.9 = 0.72, which replaces a base of 0.5 but not one of 0.8.
                if (!base_drawn && e > 0.0f) {
                    float& base = by_pixel.base_coverage[static_cast<std::size_t>(i)];
                    base = std::max(base, clamp_unit(e));
                }
                by_pixel.composite_color(i - 3, 2, {s[0], s[1], s[2]}, e, mode);
            }
            EXPECT_EQ(by_row.alpha, by_pixel.alpha);
            EXPECT_EQ(by_row.base_coverage, by_pixel.base_coverage);
            for (int i = 0; i < n; ++i) {
                // ASSERT ends the test at the first differing pixel, which avoids a flood of
                // failures from a single cause.
                ASSERT_EQ(by_row.colors[static_cast<std::size_t>(i)], by_pixel.colors[static_cast<std::size_t>(i)]);
            }
        }
    }
}

TEST(GroupTargetsTest, ToPixelBufferByDepth) {
    IsolatedClipGroupTarget8 eight({0, 0, 1, 1}, false, DeepDomain::display);
    // Alpha is stored as a float and becomes a byte on the way out: 0.5 × 255 = 127.5, rounded to
    // 128.
    eight.store_color(0, 0, {10, 20, 30}, 0.5f);
    const PixelBuffer rgba = eight.to_pixel_buffer();
    EXPECT_EQ(rgba.format(), PixelFormat::rgba8());
    EXPECT_EQ((std::array<std::uint8_t, 4>{rgba.pixel(0, 0)[0], rgba.pixel(0, 0)[1], rgba.pixel(0, 0)[2],
                                           rgba.pixel(0, 0)[3]}),
              (std::array<std::uint8_t, 4>{10, 20, 30, 128}));

    IsolatedClipGroupTargetDeep display({0, 0, 1, 1}, false, DeepDomain::display);
    // Deep colours use the 0 to 255 scale. In the display domain they are multiplied by 257, which
    // takes 255 exactly to 65535.
    display.store_color(0, 0, {255.0f, 0.0f, 127.5f}, 1.0f);
    const PixelBuffer u16 = display.to_pixel_buffer();
    EXPECT_EQ(u16.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    const auto* s = reinterpret_cast<const std::uint16_t*>(u16.pixel(0, 0));
    EXPECT_EQ(s[0], 65535);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 32768);  // 127.5 × 257 = 32767.5
    EXPECT_EQ(s[3], 65535);

    IsolatedClipGroupTargetDeep linear({0, 0, 1, 1}, false, DeepDomain::linear);
    // The linear domain goes out as float divided by 255. Nothing is clamped, so 510 becomes 2.0
    // and light brighter than white survives.
    linear.store_color(0, 0, {510.0f, 0.0f, 51.0f}, 0.25f);
    const PixelBuffer f32 = linear.to_pixel_buffer();
    EXPECT_EQ(f32.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    const auto* f = reinterpret_cast<const float*>(f32.pixel(0, 0));
    EXPECT_FLOAT_EQ(f[0], 2.0f);
    EXPECT_FLOAT_EQ(f[2], 0.2f);
    EXPECT_FLOAT_EQ(f[3], 0.25f);
}

TEST(GroupTargetsTest, DeepDomainsClampOrKeepColours) {
    IsolatedClipGroupTargetDeep linear({0, 0, 2, 1}, false, DeepDomain::linear);
    IsolatedClipGroupTargetDeep display({0, 0, 2, 1}, false, DeepDomain::display);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* target : {&linear, &display}) {
        // NaN has to be replaced in both domains, since it would spread through later mixes. The
        // values 300 and -4 are out of range in the display domain but legal in the linear one.
        target->store_color(0, 0, {300.0f, -4.0f, nan}, 1.0f);
        target->composite_color(1, 0, DeepRgb{300.0f, 10.0f, 20.0f}, 1.0f, BlendMode::normal);
    }
    EXPECT_EQ(linear.colors[0], (DeepRgb{300.0f, -4.0f, 0.0f}));
    EXPECT_EQ(display.colors[0], (DeepRgb{255.0f, 0.0f, 0.0f}));
    EXPECT_EQ(linear.colors[1][0], 300.0f);
    EXPECT_EQ(display.colors[1][0], 255.0f);

    const DeepRgb decoded = deep_from_byte({255, 0, 128}, DeepDomain::linear);
    EXPECT_FLOAT_EQ(decoded[0], 255.0f);
    EXPECT_FLOAT_EQ(decoded[1], 0.0f);
    // The byte is decoded with the sRGB curve: 128 / 255 = 0.502 becomes about 0.2159, and back on
    // the 255 scale that is 55.04.
    EXPECT_NEAR(decoded[2], 55.04f, 0.01f);
    EXPECT_EQ(deep_from_byte({255, 0, 128}, DeepDomain::display), (DeepRgb{255.0f, 0.0f, 128.0f}));

    // Byte colours reach deep targets through the same table.
    linear.store_color(0, 0, {0.0f, 0.0f, 0.0f}, 0.0f);
    linear.composite_color(0, 0, RgbColor{0, 0, 128}, 1.0f, BlendMode::normal);
    // The comparison is exact, so the byte overload has to decode 128 to the very same float as
    // deep_from_byte.
    EXPECT_EQ(linear.colors[0], (DeepRgb{0.0f, 0.0f, decoded[2]}));
}

TEST(GroupTargetsTest, SnapshotCopiesAndIsEmptyOutside) {
    PixelBuffer p(2, 2, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    target.store_color(1, 1, {9, 8, 7}, 0.75f);
    // The rectangle reaches past the 2 × 2 buffer, so (1, 1) is its one position with a real
    // pixel. Position (2, 2) is inside the snapshot but outside the target, and (0, 0) is outside
    // the snapshot.
    const CompositeSnapshotT<RgbColor> snapshot(target, {1, 1, 2, 2});
    EXPECT_EQ(snapshot.sample_color(1, 1).color, (RgbColor{9, 8, 7}));
    EXPECT_EQ(snapshot.sample_color(1, 1).alpha, 0.75f);
    EXPECT_EQ(snapshot.sample_color(2, 2).alpha, 0.0f);
    EXPECT_EQ(snapshot.sample_color(0, 0).alpha, 0.0f);
    // A snapshot holds its own values, so changing the target afterwards must not show in it.
    target.store_color(1, 1, {1, 1, 1}, 1.0f);
    EXPECT_EQ(snapshot.sample_color(1, 1).color, (RgbColor{9, 8, 7}));

    // Isolated targets copy by rows; the part outside stays empty.
    IsolatedClipGroupTarget8 isolated({5, 5, 2, 2}, false, DeepDomain::display);
    isolated.store_color(6, 5, {3, 4, 5}, 1.0f);
    const CompositeSnapshotT<RgbColor> part(isolated, {6, 4, 3, 3});
    EXPECT_EQ(part.sample_color(6, 5).color, (RgbColor{3, 4, 5}));
    // The 3 × 3 plane starts at (6, 4), so the pixel at (6, 5) is row 1, column 0, which is index
    // 3. Row 0 and the two right columns lie outside the source.
    EXPECT_EQ(part.alpha, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(GroupTargetsTest, GroupMaskScalesWritesButNotSamplesOrStores) {
    // The masks are pushed as pointers to these layers, so the layers must stay alive while the
    // masks are on the stack.
    const Layer outer = masked_layer(1, {0, 0, 4, 3}, 128);
    const Layer inner = masked_layer(2, {0, 0, 4, 3}, 128);
    PixelBuffer masked_pixels(4, 4, PixelFormat::rgb8());
    PixelBuffer plain_pixels(4, 4, PixelFormat::rgb8());
    Rgb8PixelBufferTarget base(masked_pixels, 0.0f, 0, 0);
    Rgb8PixelBufferTarget plain(plain_pixels, 0.0f, 0, 0);
    GroupMaskedTarget<Rgb8PixelBufferTarget> masked(base);
    // The second rectangle limits the precomputed planes to columns 0 and 1, while the masks
    // themselves reach over four columns and three rows.
    masked.push_mask({&outer, std::nullopt}, {0, 0, 2, 4});
    masked.push_mask({&inner, std::nullopt}, {0, 0, 2, 4});
    const float m = 128.0f / 255.0f;
    // Columns 0 and 1 use the planes, 2 and 3 ask the layers; both agree.
    for (int x = 0; x < 4; ++x) {
        masked.composite_color(x, 0, RgbColor{200, 100, 0}, 1.0f, BlendMode::normal);
        plain.composite_color(x, 0, {200, 100, 0}, 1.0f * (m * m), BlendMode::normal);
        EXPECT_EQ(base.coverage[static_cast<std::size_t>(x)], plain.coverage[static_cast<std::size_t>(x)]);
    }
    EXPECT_NEAR(base.coverage[0], 0.252f, 0.001f);
    // Outside the masks' bounds the default colour 0 hides everything.
    masked.composite_color(1, 3, RgbColor{1, 1, 1}, 1.0f, BlendMode::normal);
    // Index 13 is row 3, column 1 of a buffer four pixels wide: 3 × 4 + 1.
    EXPECT_EQ(base.coverage[13], 0.0f);
    // A store replaces a finished value, as a fade does, so scaling it by the masks would apply
    // them twice.
    masked.store_color(0, 1, RgbColor{5, 5, 5}, 1.0f);
    EXPECT_EQ(masked.sample_color(0, 1).alpha, 1.0f);
    // A snapshot of the wrapper reads the wrapped target without masks.
    const CompositeSnapshotT<RgbColor> snapshot(masked, {0, 1, 1, 1});
    EXPECT_EQ(snapshot.alpha[0], 1.0f);
    masked.pop_mask();
    EXPECT_EQ(masked.masks.size(), 1u);
    // With the inner mask gone the factor goes back from about 0.252 to about 0.502.
    EXPECT_NEAR(masked.mask_factor(0, 0), m, 1e-6f);
}

TEST(GroupTargetsTest, ChannelRestrictionKeepsPremultipliedChannels) {
    PixelBuffer p(1, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    target.store_color(0, 0, {200, 10, 10}, 0.5f);
    // The restriction is a set of bits, 1 for red, 2 for green and 4 for blue, and a set bit keeps
    // that channel as it was.
    ChannelRestrictedTarget<Rgb8PixelBufferTarget> red_kept(target, 1);
    red_kept.composite_color(0, 0, RgbColor{0, 255, 0}, 1.0f, BlendMode::normal);
    // What is kept is red times alpha: 200 × 0.5 = 100. The write makes the pixel opaque, so
    // dividing by the new alpha of 1 leaves 100 and not 200.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{100, 255, 0}));
    EXPECT_EQ(target.sample_color(0, 0).alpha, 1.0f);

    IsolatedClipGroupTargetDeep deep({0, 0, 1, 1}, false, DeepDomain::linear);
    deep.store_color(0, 0, {300.0f, 10.0f, 10.0f}, 0.5f);
    ChannelRestrictedTarget<IsolatedClipGroupTargetDeep> blue_kept(deep, 4);
    blue_kept.composite_color(0, 0, DeepRgb{0.0f, 255.0f, 0.0f}, 1.0f, BlendMode::normal);
    // The kept blue follows the same rule, 10 × 0.5 = 5, while the red of 300 is overwritten.
    EXPECT_EQ(deep.colors[0], (DeepRgb{0.0f, 255.0f, 5.0f}));
}

TEST(GroupTargetsTest, NestedRestrictionsShareOneWrapper) {
    PixelBuffer p(1, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    target.store_color(0, 0, {50, 60, 70}, 1.0f);
    bool plain_called = false;
    with_channel_restriction(target, 0, [&](auto& t) {
        // The restriction is a run-time value, so this generic callback may be compiled for the
        // wrapper type too, where comparing the two addresses would not compile. With 0 the target
        // itself must arrive, not a copy.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t)>, Rgb8PixelBufferTarget>) {
            plain_called = &t == &target;
        }
    });
    EXPECT_TRUE(plain_called);
    with_channel_restriction(target, 1, [&](auto& outer) {
        using Outer = std::remove_cvref_t<decltype(outer)>;
        if constexpr (is_channel_restricted_target_v<Outer>) {
            with_channel_restriction(outer, 2, [&](auto& inner) {
                EXPECT_TRUE((std::is_same_v<std::remove_cvref_t<decltype(inner)>, Outer>));
                if constexpr (is_channel_restricted_target_v<decltype(inner)>) {
                    // The nested restriction joins the outer one: 1 | 2 = 3 keeps red and green.
                    EXPECT_EQ(inner.restricted, 3);
                }
                // White reaches blue alone here, taking (50, 60, 70) to (50, 60, 255).
                inner.composite_color(0, 0, RgbColor{255, 255, 255}, 1.0f, BlendMode::normal);
            });
            // The added bit must be gone after the nested call, or the black write below would
            // leave green at 60.
            EXPECT_EQ(outer.restricted, 1);
        } else {
            ADD_FAILURE() << "not wrapped";
        }
        outer.composite_color(0, 0, RgbColor{0, 0, 0}, 1.0f, BlendMode::normal);
    });
    // Red and green kept by the nested pair; green then blackened by the outer one.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{50, 0, 0}));
}

// merge_into through the row member and through one-pixel writes agree.
TEST(GroupTargetsTest, MergeIntoRowAndPixelPathsAgree) {
    const int w = 19;
    const int h = 3;
    IsolatedClipGroupTarget8 source({2, 1, w, h}, false, DeepDomain::display);
    const std::vector<std::uint8_t> c = noise_bytes(static_cast<std::size_t>(w * h) * 3, 11);
    const std::vector<std::uint8_t> a = noise_bytes(static_cast<std::size_t>(w * h), 12);
    for (int i = 0; i < w * h; ++i) {
        source.colors[static_cast<std::size_t>(i)] = {c[i * 3], c[i * 3 + 1], c[i * 3 + 2]};
        // Each fifth pixel is opaque and the rest have noisy alpha, so full and partial writes
        // alternate within a row.
        source.alpha[static_cast<std::size_t>(i)] = i % 5 == 0 ? 1.0f : a[i] / 255.0f;
    }
    for (const BlendMode mode :
         {BlendMode::normal, BlendMode::pass_through, BlendMode::screen, BlendMode::linear_light, BlendMode::color,
          BlendMode::dissolve}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The source sits at (2, 1), which leaves two spare columns on both sides and a row above
        // and below. A write outside the source's bounds would show up there.
        PixelBuffer row_pixels(w + 4, h + 2, PixelFormat::rgb8());
        row_pixels.clear(90);
        PixelBuffer pixel_pixels = row_pixels;
        (void)pixel_pixels.data();
        Rgb8PixelBufferTarget by_row(row_pixels, 0.6f, 0, 0);
        Rgb8PerPixelTarget by_pixel(pixel_pixels, 0.6f);
        source.merge_into(by_row, mode);
        source.merge_into(by_pixel, mode);
        EXPECT_TRUE(std::equal(row_pixels.data().begin(), row_pixels.data().end(), pixel_pixels.data().begin()));
        EXPECT_EQ(by_row.coverage, by_pixel.coverage);
        if (mode == BlendMode::dissolve) {
            // Each pixel is either laid down whole or left alone.
            for (int i = 0; i < w * h; ++i) {
                // Turns the plane index into target coordinates: with a width of 19, index 20 is
                // column 1 of row 1, which lies at (3, 2).
                const int x = 2 + i % w;
                const int y = 1 + i / w;
                const auto s = by_row.sample_color(x, y);
                // 0.6 is the starting coverage of a skipped pixel and 1 that of a drawn one, even
                // if its own alpha was partial.
                EXPECT_TRUE(s.alpha == 0.6f || s.alpha == 1.0f);
                if (s.alpha == 1.0f) {
                    EXPECT_EQ(s.color, source.colors[static_cast<std::size_t>(i)]);
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor::render_detail
