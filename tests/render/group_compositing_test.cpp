/*
 * Composites small layer trees into 8-bit RGB targets and checks the resulting colours and
 * coverage, either against hand-worked numbers or against a second route that must give the same
 * bytes. Helpers build the layers from repeatable noise or flat colour. A target writes into a
 * PixelBuffer made beforehand and keeps its own coverage, so the buffer has to outlive it. Tests
 * that need the earlier state of a target take a snapshot before the merge or fade that reads it.
 */
#include "render/group_compositing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "render/compositing_target.h"
#include "render/render_tree.h"

namespace velmor::render_detail {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The counter is shared by the whole test program, so the ids a test gets depend on what ran
// before it; no check here relies on a particular one.
std::uint64_t next_id() {
    static std::uint64_t id = 1;
    return id++;
}

PixelBuffer noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every platform. The
    // top byte is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t s = seed * 2654435761u + 7;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return p;
}

Layer pixel_layer(PixelBuffer p, int x, int y, BlendMode mode) {
    // The size has to be read before the buffer is moved into the layer, since a moved-from buffer
    // need not keep its width and height.
    const Rect bounds{x, y, p.width(), p.height()};
    Layer layer(next_id(), "layer", std::move(p));
    layer.set_bounds(bounds);
    layer.set_blend_mode(mode);
    return layer;
}

Layer solid(Rect bounds, RgbColor c, std::uint8_t alpha = 255) {
    PixelBuffer p(bounds.width, bounds.height, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    // The index runs straight through the buffer, which relies on rows of exactly width × 4 bytes
    // with no padding between them.
    for (int i = 0; i < bounds.width * bounds.height; ++i) {
        d[i * 4] = c.r;
        d[i * 4 + 1] = c.g;
        d[i * 4 + 2] = c.b;
        d[i * 4 + 3] = alpha;
    }
    return pixel_layer(std::move(p), bounds.x, bounds.y, BlendMode::normal);
}

// The children are taken by value and moved in one by one, so their order in the list is the order
// in which they are added.
Layer group(std::vector<Layer> children, BlendMode mode = BlendMode::pass_through) {
    Layer g(next_id(), "group", LayerKind::group);
    g.set_blend_mode(mode);
    for (Layer& child : children) {
        g.add_child(std::move(child));
    }
    return g;
}

void set_uniform_mask(Layer& layer, Rect bounds, std::uint8_t value) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    mask.pixels.clear(value);
    // Outside its bounds the mask reads 0, which hides. Tests make use of this by giving bounds
    // smaller than the content, so that the remaining pixels are cut.
    mask.default_color = 0;
    layer.set_mask(std::move(mask));
}

// A target that counts stores, over a per-pixel target.
struct CountingTarget {
    // Held by reference: the wrapped target must outlive this one, and writes made directly to it
    // change the pixels without being counted.
    Rgb8PerPixelTarget& inner;
    int stores = 0;

    [[nodiscard]] CompositeSample8 sample_color(int x, int y) const { return inner.sample_color(x, y); }
    void store_color(int x, int y, RgbColor c, float a) {
        ++stores;
        inner.store_color(x, y, c, a);
    }
    void composite_color(int x, int y, RgbColor c, float a, BlendMode mode) { inner.composite_color(x, y, c, a, mode); }
    void composite_special_fill_color(int x, int y, RgbColor c, float coverage, float fill, float opacity,
                                      BlendMode mode) {
        inner.composite_special_fill_color(x, y, c, coverage, fill, opacity, mode);
    }
};

TEST(GroupCompositingTest, PlainPassThroughEqualsItsChildrenDrawnDirectly) {
    const int w = 23;
    const int h = 9;
    // Builds fresh layers on each call, because group() consumes the ones it is given. The fixed
    // seeds make both sets equal in pixels, though their ids differ.
    auto children = [&] {
        return std::vector<Layer>{pixel_layer(noise(15, 7, 1), 2, 1, BlendMode::multiply),
                                  pixel_layer(noise(20, 9, 2), 3, 0, BlendMode::overlay),
                                  pixel_layer(noise(9, 9, 3), 10, 0, BlendMode::color_dodge)};
    };
    auto backdrop = [&](PixelBuffer& p) {
        p = PixelBuffer(w, h, PixelFormat::rgb8());
        const PixelBuffer n = noise(w, h, 4);
        for (int i = 0; i < w * h; ++i) {
            for (int k = 0; k < 3; ++k) {
                // The noise has four bytes per pixel and the backdrop three, so the alpha byte is
                // dropped: green of pixel 2 goes from byte 9 to byte 7.
                p.data()[static_cast<std::size_t>(i * 3 + k)] = n.data()[static_cast<std::size_t>(i * 4 + k)];
            }
        }
    };
    PixelBuffer direct_pixels;
    PixelBuffer group_pixels;
    backdrop(direct_pixels);
    backdrop(group_pixels);
    // A starting coverage of 0.7 makes the backdrop partly transparent, so the comparison also
    // covers the alpha arithmetic and not just opaque blending.
    Rgb8PixelBufferTarget direct(direct_pixels, 0.7f, 0, 0);
    Rgb8PixelBufferTarget grouped(group_pixels, 0.7f, 0, 0);
    composite_layers(direct, children(), {0, 0, w, h}, nullptr, true, nullptr, nullptr, nullptr);
    // Multiply, overlay and colour dodge depend on what lies beneath them. Drawing the children
    // into an empty buffer first and merging that would therefore give other bytes than drawing
    // them straight onto the backdrop.
    composite_layers(grouped, {group(children())}, {0, 0, w, h}, nullptr, true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(std::equal(direct_pixels.data().begin(), direct_pixels.data().end(), group_pixels.data().begin()));
    EXPECT_EQ(direct.coverage, grouped.coverage);
}

TEST(GroupCompositingTest, OpacityFadesTowardTheBackdrop) {
    PixelBuffer p(2, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    // Pixel 0 gets an opaque red backdrop while pixel 1 keeps coverage 0, so one composite shows
    // both the mix and the fade over nothing.
    target.store_color(0, 0, {255, 0, 0}, 1.0f);
    Layer g = group({solid({0, 0, 2, 1}, {0, 0, 255})});
    g.set_opacity(0.5f);
    composite_layers(target, {g}, {0, 0, 2, 1}, nullptr, true, nullptr, nullptr, nullptr);
    // The premultiplied mix: 255 × 0.5 = 127.5 for red and blue.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{128, 0, 128}));
    EXPECT_EQ(target.sample_color(0, 0).alpha, 1.0f);
    // Over nothing the colour stays and the alpha halves.
    EXPECT_EQ(target.sample_color(1, 0).color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(target.sample_color(1, 0).alpha, 0.5f);
}

TEST(GroupCompositingTest, NestedMasksMultiply) {
    Layer inner = group({solid({0, 0, 2, 1}, {0, 255, 0})});
    set_uniform_mask(inner, {0, 0, 2, 1}, 128);
    Layer outer = group({std::move(inner)});
    set_uniform_mask(outer, {0, 0, 1, 1}, 128);
    PixelBuffer p(2, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    composite_layers(target, {outer}, {0, 0, 2, 1}, nullptr, true, nullptr, nullptr, nullptr);
    // A mask byte counts as value / 255, so 128 is about 0.502 and two such masks leave about
    // 0.252 of the opaque green.
    const float m = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(target.coverage[0], clamp_unit(1.0f * (m * m)));
    // The outer mask hides everything outside its bounds.
    EXPECT_EQ(target.coverage[1], 0.0f);
}

TEST(GroupCompositingTest, MaskStackIsPushedAndPoppedWithoutNewWrappers) {
    Layer a = group({});
    Layer b = group({});
    set_uniform_mask(a, {0, 0, 1, 1}, 255);
    set_uniform_mask(b, {0, 0, 1, 1}, 255);
    PixelBuffer p(1, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    // The callback receives the target in its wrapper, and the static_asserts check the type at
    // compile time. Nesting must reuse that type: with one wrapper per level each depth would be a
    // new type, and a recursive template over nested groups would never stop instantiating.
    group_detail::with_group_mask(target, a, std::nullopt, {0, 0, 1, 1}, [&](auto& outer) {
        using Outer = std::remove_cvref_t<decltype(outer)>;
        static_assert(std::is_same_v<Outer, GroupMaskedTarget<Rgb8PixelBufferTarget>>);
        group_detail::with_group_mask(outer, b, std::nullopt, {0, 0, 1, 1}, [&](auto& nested) {
            static_assert(std::is_same_v<std::remove_cvref_t<decltype(nested)>, Outer>);
            EXPECT_EQ(nested.masks.size(), 2u);
        });
        // The nested call has to take its mask off again before it returns, or later siblings
        // would be drawn through it.
        EXPECT_EQ(outer.masks.size(), 1u);
    });
    // A restricted target gets the mask inside its restriction.
    ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(target, 2);
    group_detail::with_group_mask(restricted, a, std::nullopt, {0, 0, 1, 1}, [&](auto& t) {
        using T = std::remove_cvref_t<decltype(t)>;
        static_assert(std::is_same_v<T, ChannelRestrictedTarget<GroupMaskedTarget<Rgb8PixelBufferTarget>>>);
        // The restriction stays outermost and keeps its value, while the new mask stack beneath it
        // starts with this one mask.
        EXPECT_EQ(t.restricted, 2);
        EXPECT_EQ(t.inner.masks.size(), 1u);
    });
}

TEST(GroupCompositingTest, MergeLayerIntoAppliesOpacityFillAndMask) {
    IsolatedClipGroupTarget8 isolated({0, 0, 3, 1}, false, DeepDomain::display);
    for (int x = 0; x < 3; ++x) {
        isolated.store_color(x, 0, {0, 0, 255}, 1.0f);
    }
    Layer g = group({}, BlendMode::normal);
    g.set_opacity(0.5f);
    // Opacity and fill opacity multiply for a group: 0.5 × 0.5 leaves a quarter of the blue.
    g.set_fill_opacity(0.5f);
    // The mask covers pixels 0 and 1; pixel 2 falls to the default of 0 and is cut.
    set_uniform_mask(g, {0, 0, 2, 1}, 255);
    PixelBuffer p(3, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    target.store_color(0, 0, {255, 0, 0}, 1.0f);
    isolated.merge_layer_into(target, g, LayerBlendIf{}, nullptr, std::nullopt);
    // A quarter of blue over red: 255 × 0.75 = 191.25, 255 × 0.25 = 63.75.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{191, 0, 64}));
    EXPECT_EQ(target.sample_color(0, 0).alpha, 1.0f);
    // Nothing lies under pixel 1, so it shows the bare quarter, where pixel 0 stays opaque because
    // of its red backdrop.
    EXPECT_EQ(target.sample_color(1, 0).alpha, 0.25f);
    EXPECT_EQ(target.sample_color(2, 0).alpha, 0.0f);
    // A pixel layer ignores its fill opacity here.
    Layer pixel = solid({0, 0, 1, 1}, {0, 0, 0});
    pixel.set_opacity(0.5f);
    pixel.set_fill_opacity(0.5f);
    PixelBuffer q(3, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget plain(q, 0.0f, 0, 0);
    isolated.merge_layer_into(plain, pixel, LayerBlendIf{}, nullptr, std::nullopt);
    // The layer's bounds hold one pixel, yet three are written: the merge takes its extent from
    // the isolated target. The opacity of 0.5 applies alone.
    EXPECT_EQ(plain.coverage, std::vector<float>(3, 0.5f));
}

TEST(GroupCompositingTest, UnderlyingRangesDoNotActOverTransparency) {
    LayerBlendIf blend_if;
    // The underlying gray must be at least 200.
    blend_if.channels[0].underlying_layer = {200, 200, 255, 255};
    IsolatedClipGroupTarget8 isolated({0, 0, 2, 1}, false, DeepDomain::display);
    isolated.store_color(0, 0, {0, 255, 0}, 1.0f);
    isolated.store_color(1, 0, {0, 255, 0}, 1.0f);
    PixelBuffer p(2, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(p, 0.0f, 0, 0);
    target.store_color(1, 0, {0, 0, 0}, 1.0f);
    // Taken after the black pixel is stored and before the merge, because the underlying range is
    // judged by the backdrop as it was and not by pixels already merged.
    const CompositeSnapshotT<RgbColor> under(target, {0, 0, 2, 1});
    const Layer g = group({}, BlendMode::normal);
    isolated.merge_layer_into(target, g, blend_if, &under, std::nullopt);
    // Pixel 0 lies over transparency: fully drawn. Pixel 1 lies over black: cut.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{0, 255, 0}));
    EXPECT_EQ(target.sample_color(0, 0).alpha, 1.0f);
    EXPECT_EQ(target.sample_color(1, 0).color, (RgbColor{0, 0, 0}));
}

// The row path of merge_layer_into gives the bytes of the one-pixel path.
TEST(GroupCompositingTest, MergeLayerIntoRowAndPixelPathsAgree) {
    const int w = 300;
    const int h = 2;
    // Starting at x = 1 in a target two columns wider leaves one untouched column on either side,
    // so a row written at a wrong offset shows up in the comparison.
    IsolatedClipGroupTarget8 isolated({1, 0, w, h}, false, DeepDomain::display);
    const PixelBuffer n = noise(w, h, 9);
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t* q = n.data().data() + i * 4;
        isolated.colors[static_cast<std::size_t>(i)] = {q[0], q[1], q[2]};
        // Each third pixel is opaque and the others have noisy alpha, so both cases occur side by
        // side within a row.
        isolated.alpha[static_cast<std::size_t>(i)] = i % 3 == 0 ? 1.0f : q[3] / 255.0f;
    }
    LayerBlendIf blend_if;
    // Split limits make ramps instead of hard cuts: 35 lies half-way from 10 to 60. The two paths
    // thus have to agree on fractional weights as well.
    blend_if.channels[1].this_layer = {10, 60, 200, 250};
    blend_if.channels[0].underlying_layer = {0, 90, 255, 255};
    for (const BlendMode mode : {BlendMode::normal, BlendMode::soft_light, BlendMode::dissolve, BlendMode::luminosity}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Layer g = group({}, mode);
        g.set_opacity(0.8f);
        g.set_fill_opacity(0.9f);
        LayerMask mask;
        mask.bounds = {40, 0, 100, 2};
        mask.pixels = PixelBuffer(100, 2, PixelFormat::gray8());
        const PixelBuffer mask_noise = noise(100, 2, 5);
        for (int i = 0; i < 200; ++i) {
            mask.pixels.data()[static_cast<std::size_t>(i)] = mask_noise.data()[static_cast<std::size_t>(i * 4)];
        }
        // Unlike set_uniform_mask, the default here is 255, so columns outside 40 to 139 are still
        // drawn and the row path has to cross both edges of the mask.
        mask.default_color = 255;
        g.set_mask(mask);

        PixelBuffer row_pixels(w + 2, h, PixelFormat::rgb8());
        const PixelBuffer back = noise(w + 2, h, 10);
        for (int i = 0; i < (w + 2) * h; ++i) {
            for (int k = 0; k < 3; ++k) {
                row_pixels.data()[static_cast<std::size_t>(i * 3 + k)] = back.data()[static_cast<std::size_t>(i * 4 + k)];
            }
        }
        PixelBuffer pixel_pixels = row_pixels;
        (void)pixel_pixels.data();
        Rgb8PixelBufferTarget by_row(row_pixels, 0.5f, 0, 0);
        Rgb8PerPixelTarget by_pixel(pixel_pixels, 0.5f);
        // One snapshot serves both merges because the two targets start with equal pixels and
        // coverage. It must be taken before the first merge changes by_row.
        const CompositeSnapshotT<RgbColor> under(by_row, {0, 0, w + 2, h});
        isolated.merge_layer_into(by_row, g, blend_if, &under, std::nullopt);
        isolated.merge_layer_into(by_pixel, g, blend_if, &under, std::nullopt);
        EXPECT_TRUE(std::equal(row_pixels.data().begin(), row_pixels.data().end(), pixel_pixels.data().begin()));
        EXPECT_EQ(by_row.coverage, by_pixel.coverage);
        if (mode == BlendMode::dissolve) {
            // Dissolve turns partial alpha into a choice between drawing and skipping, so nothing
            // may lie between the starting 0.5 and full coverage.
            for (const float c : by_row.coverage) {
                EXPECT_TRUE(c == 0.5f || c == 1.0f);
            }
        }
    }
}

TEST(GroupCompositingTest, FadeRewritesOnlyChangedPixels) {
    PixelBuffer p(3, 1, PixelFormat::rgb8());
    Rgb8PerPixelTarget inner(p, 0.0f);
    CountingTarget target{inner};
    inner.store_color(0, 0, {10, 20, 30}, 1.0f);
    inner.store_color(1, 0, {10, 20, 30}, 0.5f);
    const CompositeSnapshotT<RgbColor> snapshot(target, {0, 0, 3, 1});
    // These changes go to the inner target directly and leave the counter at 0, so what is counted
    // later comes from the fade alone. Pixel 0 stays as the snapshot has it.
    inner.store_color(1, 0, {200, 20, 30}, 1.0f);
    inner.store_color(2, 0, {0, 0, 250}, 0.4f);

    fade_toward_snapshot(target, snapshot, {0, 0, 3, 1}, 1.0f);
    EXPECT_EQ(target.stores, 2);  // the unchanged pixel is never rewritten
    EXPECT_EQ(inner.sample_color(1, 0).color, (RgbColor{200, 20, 30}));
    EXPECT_EQ(inner.sample_color(1, 0).alpha, 1.0f);

    // The counter adds up over calls, so it is reset before the next fade is measured.
    target.stores = 0;
    fade_toward_snapshot(target, snapshot, {0, 0, 3, 1}, 0.5f);
    EXPECT_EQ(target.stores, 2);
    // a' = 0.5 + 0.5 × 0.5 = 0.75; red = (10 × 0.5 × 0.5 + 200 × 0.5) / 0.75 = 136.67.
    EXPECT_EQ(inner.sample_color(1, 0).color, (RgbColor{137, 20, 30}));
    EXPECT_EQ(inner.sample_color(1, 0).alpha, 0.75f);
    // Over an empty snapshot pixel only the alpha fades.
    EXPECT_EQ(inner.sample_color(2, 0).color, (RgbColor{0, 0, 250}));
    EXPECT_FLOAT_EQ(inner.sample_color(2, 0).alpha, 0.2f);

    // At weight 0 the snapshot comes back whole, even though the pixel now holds the result of the
    // earlier fade at 0.5.
    fade_toward_snapshot(target, snapshot, {0, 0, 3, 1}, 0.0f);
    EXPECT_EQ(inner.sample_color(1, 0).color, (RgbColor{10, 20, 30}));
    EXPECT_EQ(inner.sample_color(1, 0).alpha, 0.5f);
}

}  // namespace
}  // namespace velmor::render_detail
