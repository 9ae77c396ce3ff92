/*
 * Tests a byte-limited cache of rendered layer images on two levels. The first tests use caches of
 * their own with made-up keys and sizes to pin down the limit, replacement and key comparison, and
 * a table settles which styles count as backdrop dependent. The last ones draw a real layer
 * through composite_document_layer and watch the shared cache from layer_style_render_cache(). Its
 * hit counter keeps running from test to test, so they compare it with a value read beforehand,
 * not with a fixed number.
 */
#include "ui/render/layer_style_render_cache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "render/render_bounds.h"
#include "ui/render/document_layer_compositing.h"
#include "ui/render/qimage_composite_target.h"

namespace velmor::ui {
namespace {

// A single row of four-byte pixels has no padding, so the image takes exactly the given bytes,
// provided they are a multiple of 4: 512 gives 128 pixels. The pixels stay unset, as only the size
// matters.
QImage image_of_bytes(int bytes) {
    return QImage(bytes / 4, 1, QImage::Format_RGBA8888);
}

// Only the revision varies, so two keys are equal exactly when n is.
StyleCacheKey key_of(int n) {
    StyleCacheKey key;
    key.content_revision = static_cast<std::uint64_t>(n);
    return key;
}

TEST(LayerStyleRenderCache, ImagesOverTheLimitAreNotStoredAndEmptyNothing) {
    LayerStyleRenderCache cache(1024);
    cache.put(key_of(1), image_of_bytes(512));
    // One pixel more than the limit of 1024. The first image stays, so an image that can't fit
    // does not push others out.
    cache.put(key_of(2), image_of_bytes(1028));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total_bytes(), 512u);
    EXPECT_FALSE(cache.find(key_of(2)).has_value());
    // A null image adds no entry.
    cache.put(key_of(3), QImage());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(LayerStyleRenderCache, AnImagePastTheLimitEmptiesTheCacheFirst) {
    // 700 and 100 of a limit of 768, as the full-size cache sees MiB.
    LayerStyleRenderCache cache(768 * 4);
    cache.put(key_of(1), image_of_bytes(700 * 4));
    // 2800 + 400 bytes pass the limit of 3072, so the first image goes, and the second is then
    // stored alone with its 400 bytes.
    cache.put(key_of(2), image_of_bytes(100 * 4));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find(key_of(1)).has_value());
    EXPECT_TRUE(cache.find(key_of(2)).has_value());
    EXPECT_EQ(cache.total_bytes(), 400u);
}

TEST(LayerStyleRenderCache, ReplacingAKeyCountsOnlyTheNewImage) {
    LayerStyleRenderCache cache(4096);
    cache.put(key_of(1), image_of_bytes(400));
    cache.put(key_of(1), image_of_bytes(800));
    EXPECT_EQ(cache.size(), 1u);
    // The sum of both images would be 1200.
    EXPECT_EQ(cache.total_bytes(), 800u);
}

TEST(LayerStyleRenderCache, KeysDifferInEveryField) {
    const StyleCacheKeyHash hash;
    StyleCacheKey base;
    base.pixel_width = 3;
    std::vector<std::function<void(StyleCacheKey&)>> changes{
        [](StyleCacheKey& k) { k.layer = reinterpret_cast<const Layer*>(16); },
        [](StyleCacheKey& k) { k.pixels = reinterpret_cast<const std::uint8_t*>(32); },
        [](StyleCacheKey& k) { k.content_revision = 9; },
        [](StyleCacheKey& k) { k.pixel_width = 4; },
        [](StyleCacheKey& k) { k.pixel_height = -1; },
        [](StyleCacheKey& k) { k.bounds_width = 2; },
        [](StyleCacheKey& k) { k.bounds_height = 2; },
    };
    // Each change starts from a fresh copy of base, so exactly one field differs. Unequal keys may
    // share a hash in general; with these fixed values the check shows that the field takes part
    // in it.
    for (const auto& change : changes) {
        StyleCacheKey other = base;
        change(other);
        EXPECT_FALSE(other == base);
        EXPECT_NE(hash(other), hash(base));
    }
}

TEST(HasEnabledBackdropDependentStyle, FollowsEachEffectsOwnRule) {
    struct Case {
        // Printed when a case fails.
        const char* name;
        std::function<void(LayerStyle&)> make;
        bool expected;
    };
    const std::vector<Case> cases{
        {"empty", [](LayerStyle&) {}, false},
        {"shadow", [](LayerStyle& s) { s.drop_shadows.push_back({.enabled = true}); }, true},
        {"disabled shadow", [](LayerStyle& s) { s.drop_shadows.push_back({}); }, false},
        {"clear shadow", [](LayerStyle& s) { s.drop_shadows.push_back({.enabled = true, .opacity = 0.0f}); }, false},
        {"inner shadow of size 0",
         [](LayerStyle& s) {
             LayerInnerShadow e;
             e.enabled = true;
             e.size = 0.0f;
             s.inner_shadows.push_back(e);
         },
         false},
        {"inner glow from the centre",
         [](LayerStyle& s) {
             // With the centre as its source, a glow of size 0 still counts, unlike the inner
             // shadow of size 0 above.
             LayerInnerGlow e;
             e.enabled = true;
             e.size = 0.0f;
             e.source = LayerInnerGlowSource::center;
             s.inner_glows.push_back(e);
         },
         true},
        {"pattern", [](LayerStyle& s) { s.pattern_overlays.push_back({.enabled = true}); }, true},
        {"gradient", [](LayerStyle& s) { s.gradient_fills.push_back({.enabled = true}); }, true},
        {"bevel without opacity",
         [](LayerStyle& s) {
             // Both opacities are cleared, so neither the highlight nor the shadow is left to
             // draw.
             LayerBevelEmboss e;
             e.enabled = true;
             e.highlight_opacity = 0.0f;
             e.shadow_opacity = 0.0f;
             s.bevels.push_back(e);
         },
         false},
        {"satin", [](LayerStyle& s) { s.satins.push_back({.enabled = true}); }, true},
        {"overlay and stroke",
         [](LayerStyle& s) {
             // Enabled, yet neither of these two makes the style backdrop dependent.
             s.color_overlays.push_back({.enabled = true});
             s.strokes.push_back({.enabled = true});
         },
         false},
    };
    for (const Case& c : cases) {
        LayerStyle style;
        c.make(style);
        EXPECT_EQ(has_enabled_backdrop_dependent_style(style), c.expected) << c.name;
    }
}

// An opaque green square of 20 × 20 with a red stroke of size 3, small enough to be moved about on
// the 64 × 64 canvas of render().
Layer stroked_square(std::uint64_t id, int x, int y) {
    PixelBuffer pixels(20, 20, PixelFormat::rgba8());
    auto& bytes = pixels.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i + 1] = 180;
        bytes[i + 3] = 255;
    }
    Layer layer(id, "square", std::move(pixels));
    layer.set_bounds({x, y, 20, 20});
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.size = 3.0f;
    stroke.color = {200, 10, 10};
    layer.layer_style().strokes.push_back(stroke);
    return layer;
}

// Starts from a transparent canvas each time, so that two results can be compared as whole images.
QImage render(const Layer& layer, Rect clip) {
    QImage image(64, 64, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QImageCompositeTarget target(&image, 1, 0, 0);
    composite_document_layer(target, layer, clip, nullptr, nullptr, nullptr, {}, nullptr);
    return image;
}

TEST(LayerStyleRenderCachePath, AMovedLayerStillHitsAndDrawsAtItsNewPlace) {
    LayerStyleRenderCache& cache = layer_style_render_cache();
    Layer layer = stroked_square(41, 10, 10);
    const Rect all{0, 0, 64, 64};
    const QImage first = render(layer, all);
    // Read after the first render, so that only the later ones are counted.
    const std::uint64_t hits = cache.hits();
    const QImage again = render(layer, all);
    EXPECT_EQ(cache.hits(), hits + 1);
    EXPECT_EQ(again, first);

    // The move is 10 right and 5 down, so the pixel at (20, 20) has to turn up at (30, 25).
    layer.set_bounds({20, 15, 20, 20});
    const QImage moved = render(layer, all);
    EXPECT_EQ(cache.hits(), hits + 2);
    EXPECT_EQ(moved.pixel(30, 25), first.pixel(20, 20));  // the green square, moved
    EXPECT_EQ(moved.pixel(18, 25), first.pixel(8, 20));   // the stroke beside it
    // The square now starts at x = 20 and a stroke of 3 reaches no further than x = 17, so the old
    // place is empty.
    EXPECT_EQ(qAlpha(moved.pixel(8, 20)), 0);

    // A change of the pixels misses.
    layer.pixels().mutable_bytes()[1] = 3;
    (void)render(layer, all);
    EXPECT_EQ(cache.hits(), hits + 2);
}

TEST(LayerStyleRenderCachePath, CachedImageMatchesTheDirectDrawing) {
    const Layer layer = stroked_square(42, 10, 10);
    // The first render misses with effect bounds reaching outside its clip
    // and draws directly; the second fills the cache; the third hits.
    const QImage direct = render(layer, {0, 0, 64, 20});
    const QImage filled = render(layer, {0, 0, 64, 64});
    const QImage hit = render(layer, {0, 0, 64, 20});
    EXPECT_EQ(hit, direct);
    // Both are cut to the 20 rows of the small clip, since only the filled image goes on below
    // them.
    EXPECT_EQ(filled.copy(0, 0, 64, 20), direct.copy(0, 0, 64, 20));
}

TEST(LayerStyleRenderCachePath, ViewSpaceRendersNeverUseTheCache) {
    const Layer layer = stroked_square(43, 10, 10);
    render_detail::RasterViewContext context;
    // The context is a local object behind a global pointer. The old pointer has to be back before
    // this test ends, or later renders would use a dead object.
    const render_detail::RasterViewContext* saved = render_detail::raster_view_context;
    render_detail::raster_view_context = &context;
    const std::uint64_t hits = layer_style_render_cache().hits();
    (void)render(layer, {0, 0, 64, 64});
    (void)render(layer, {0, 0, 64, 64});
    render_detail::raster_view_context = saved;
    // Two equal renders would give a hit on the second if the cache took part.
    EXPECT_EQ(layer_style_render_cache().hits(), hits);
}

}  // namespace
}  // namespace velmor::ui
