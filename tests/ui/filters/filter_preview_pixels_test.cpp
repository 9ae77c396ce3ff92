// The pixels a filter gives a layer under a selection: coverage mixing, the
// crop to the filter's support, unfiltered answers, and the small helpers.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <memory>
#include <vector>

#include "filters/filter_test_support.h"
#include "ui/filters/filter_preview_pixels.h"

namespace velmor::ui {
namespace {

using test::catalogued_filter;
using test::filled_buffer;
using test::invocation_of;

constexpr PixelFormat rgba8{ColorMode::rgb, BitDepth::u8, 4};
constexpr PixelFormat rgb8{ColorMode::rgb, BitDepth::u8, 3};

// Inverts at most three bytes of each pixel, so the alpha in byte 3 stays as it was and pixels
// with fewer bytes are not overrun. Bytes are taken as whole samples, which holds for 8-bit
// formats only.
void invert(PixelBuffer& pixels) {
    const std::size_t size = bytes_per_pixel(pixels.format());
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            for (std::size_t c = 0; c < std::min<std::size_t>(size, 3); ++c) {
                p[c] = static_cast<std::uint8_t>(255 - p[c]);
            }
        }
    }
}

// An invert that records the sizes it was given; `support` is its reach.
struct Recorded {
    // One entry for each run of the filter, so the length also tells whether and how often it ran.
    std::vector<std::pair<int, int>> sizes;
};

// Without a support value the filter is registered with an empty support function, and with a
// margin of 0 with an empty margin function. The filter shares ownership of the record, so it may
// outlive the caller's pointer.
FilterRegistry invert_registry(const std::shared_ptr<Recorded>& seen, std::optional<int> support = std::nullopt,
                               int margin = 0) {
    FilterRegistry registry;
    FilterTranslationInvariantSupport reach;
    if (support.has_value()) {
        reach = [support](const FilterInvocation&) { return support; };
    }
    FilterOutputMargin grow;
    if (margin > 0) {
        grow = [margin](const FilterInvocation&, int, int) { return margin; };
    }
    registry.register_filter(catalogued_filter(
        "test.invert", {},
        [seen](const FilterRegistry&, const FilterInvocation&, PixelBuffer& pixels, const FilterProgress*) {
            seen->sizes.emplace_back(pixels.width(), pixels.height());
            invert(pixels);
        },
        grow, reach));
    return registry;
}

FilterPreviewSettings invert_settings() {
    FilterPreviewSettings settings;
    settings.invocation = invocation_of("test.invert");
    return settings;
}

// The region and the mask cover the same rectangle, and the mask has one coverage value
// throughout, so each selected pixel is mixed in the same proportion.
FilterSelection soft_selection(QRect rect, std::uint8_t coverage) {
    FilterSelection selection;
    selection.region = QRegion(rect);
    selection.mask_bounds = {rect.x(), rect.y(), rect.width(), rect.height()};
    selection.mask = PixelBuffer(rect.width(), rect.height(), PixelFormat::gray8());
    selection.mask.clear(coverage);
    return selection;
}

// Copies all bytes of the pixel, so comparing with a literal list checks the number of channels as
// well as their values.
std::vector<std::uint8_t> pixel_at(const PixelBuffer& pixels, int x, int y) {
    const std::uint8_t* p = pixels.pixel(x, y);
    return {p, p + bytes_per_pixel(pixels.format())};
}

TEST(FilterPreviewPixels, SoftCoverageMixesAlphaWeighted) {
    struct Case {
        std::vector<std::uint8_t> before;
        std::uint8_t coverage;
        std::vector<std::uint8_t> after;
    };
    // Coverage 128 mixes 127/255 of the source with 128/255 of the filtered pixel: 200 and 55 give
    // 99.6 + 27.6, so 127; 100 and 155 give 49.8 + 77.8, so 128. The fully transparent pixel has
    // no alpha to weight its colours by, and comes out as all zeros.
    const Case cases[] = {
        {{200, 100, 50, 255}, 128, {127, 128, 128, 255}},
        {{200, 100, 50, 255}, 255, {55, 155, 205, 255}},
        {{200, 100, 50, 255}, 0, {200, 100, 50, 255}},
        {{10, 20, 30, 0}, 128, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto seen = std::make_shared<Recorded>();
        const FilterRegistry registry = invert_registry(seen);
        const PixelBuffer source = filled_buffer(4, 3, rgba8, c.before);
        // The area and the selection share document coordinates, while pixels are read from the
        // buffer's own origin: buffer pixel (2, 1) is document pixel (12, 21).
        const Rect area{10, 20, 4, 3};
        Rect out{};
        const PixelBuffer result = build_filter_preview_pixels(
            source, soft_selection(QRect(10, 20, 4, 3), c.coverage), area, registry, invert_settings(), nullptr, &out);
        EXPECT_EQ(out, area);
        EXPECT_EQ(pixel_at(result, 2, 1), c.after) << int(c.coverage);
        EXPECT_EQ(pixel_at(source, 2, 1), c.before);  // the source is never written
    }
}

TEST(FilterPreviewPixels, HardSelectionKeepsUnselectedPixels) {
    const auto seen = std::make_shared<Recorded>();
    const FilterRegistry registry = invert_registry(seen);
    const PixelBuffer source = filled_buffer(6, 4, rgb8, {200, 100, 50});
    // Only a region and no mask: pixels inside are replaced in full, without mixing.
    FilterSelection selection;
    selection.region = QRegion(QRect(2, 1, 2, 2));
    const PixelBuffer result =
        build_filter_preview_pixels(source, selection, {0, 0, 6, 4}, registry, invert_settings(), nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The rectangle covers x 2 to 3 and y 1 to 2, so the upper bounds are exclusive.
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            const std::vector<std::uint8_t> expected =
                inside ? std::vector<std::uint8_t>{55, 155, 205} : std::vector<std::uint8_t>{200, 100, 50};
            EXPECT_EQ(pixel_at(result, x, y), expected) << x << "," << y;
        }
    }
}

TEST(FilterPreviewPixels, SupportCropsTheFilteredPart) {
    struct Case {
        std::optional<int> support;
        QRect selected;
        // The buffer size the filter should be given, not the size of the result, which keeps the
        // area's 40 x 30.
        std::pair<int, int> filtered;
    };
    // In the first case 3 + 2 + 2 = 7 and 2 + 2 + 2 = 6. In the second the box would start at (98,
    // 198) but is cut to (100, 200), so it grows on the right and bottom only: 2 + 2 = 4. Without
    // a known support any pixel could matter, so the whole area is filtered.
    const Case cases[] = {
        {2, QRect(110, 210, 3, 2), {7, 6}},     // the box grown by 2 on each side
        {2, QRect(100, 200, 2, 2), {4, 4}},     // clipped at the area's corner
        {50, QRect(110, 210, 3, 2), {40, 30}},  // reaches past the area: all of it
        {std::nullopt, QRect(110, 210, 3, 2), {40, 30}},
    };
    for (const Case& c : cases) {
        const auto seen = std::make_shared<Recorded>();
        const FilterRegistry registry = invert_registry(seen, c.support);
        const PixelBuffer source = filled_buffer(40, 30, rgba8, {200, 100, 50, 255});
        FilterSelection selection;
        selection.region = QRegion(c.selected);
        const PixelBuffer result =
            build_filter_preview_pixels(source, selection, {100, 200, 40, 30}, registry, invert_settings(), nullptr);
        ASSERT_EQ(seen->sizes.size(), 1u);
        EXPECT_EQ(seen->sizes.front(), c.filtered);
        // Subtracting the area's origin turns the document position into a buffer position.
        EXPECT_EQ(pixel_at(result, c.selected.x() - 100, c.selected.y() - 200),
                  (std::vector<std::uint8_t>{55, 155, 205, 255}));
        // The far corner is unselected. In the last two cases the filter did invert it with the
        // rest of the area, so this checks that the source pixel is put back.
        EXPECT_EQ(pixel_at(result, 39, 29), (std::vector<std::uint8_t>{200, 100, 50, 255}));
    }
}

TEST(FilterPreviewPixels, UnfilteredAnswers) {
    const auto seen = std::make_shared<Recorded>();
    // The margin of 3 matters here: if an unfiltered answer were grown anyway, the bounds would no
    // longer equal the area.
    const FilterRegistry registry = invert_registry(seen, std::nullopt, 3);
    const PixelBuffer source = filled_buffer(5, 5, rgba8, {200, 100, 50, 255});
    const Rect area{0, 0, 5, 5};
    Rect out{};

    FilterSelection outside;
    // A region that misses the area is still a selection: nothing is filtered. This differs from
    // an empty FilterSelection, which filters the whole layer, as further down.
    outside.region = QRegion(QRect(50, 50, 4, 4));
    EXPECT_TRUE(pixel_buffers_equal(
        build_filter_preview_pixels(source, outside, area, registry, invert_settings(), nullptr, &out), source));
    EXPECT_EQ(out, area);

    FilterPreviewSettings off = invert_settings();
    off.preview_enabled = false;
    // Emptied so that the check below proves this call wrote the bounds, instead of reading what
    // the previous one left.
    out = {};
    EXPECT_TRUE(pixel_buffers_equal(
        build_filter_preview_pixels(source, soft_selection(QRect(0, 0, 5, 5), 255), area, registry, off, nullptr, &out),
        source));
    EXPECT_EQ(out, area);
    // Neither answer may come from running the filter and then throwing its result away.
    EXPECT_TRUE(seen->sizes.empty());

    // Without a selection a filter that paints everywhere grows by its margin.
    FilterRegistry spreading = invert_registry(seen, std::nullopt, 3);
    spreading.register_filter(catalogued_filter(
        "test.spread", {},
        [](const FilterRegistry&, const FilterInvocation&, PixelBuffer& pixels, const FilterProgress*) {
            for (int y = 0; y < pixels.height(); ++y) {
                for (int x = 0; x < pixels.width(); ++x) {
                    // Makes the whole buffer opaque, including the added border, so the filter has
                    // an effect outside the layer.
                    pixels.pixel(x, y)[3] = 255;
                }
            }
        },
        [](const FilterInvocation&, int, int) { return 3; }));
    FilterPreviewSettings spread;
    spread.invocation = invocation_of("test.spread");
    const PixelBuffer grown = build_filter_preview_pixels(source, {}, area, spreading, spread, nullptr, &out);
    // The margin is added on each side: the origin moves to -3 and the size becomes 5 + 3 + 3 =
    // 11.
    EXPECT_EQ(out, (Rect{-3, -3, 11, 11}));
    EXPECT_EQ(grown.width(), 11);
    FilterSelection all;
    // Covers the whole layer, yet it counts as a selection, so the margin is not applied.
    all.region = QRegion(QRect(0, 0, 5, 5));
    EXPECT_EQ(build_filter_preview_pixels(source, all, area, spreading, spread, nullptr, &out).width(), 5);
    EXPECT_EQ(out, area);  // with a selection the area is kept
}

TEST(FilterPreviewPixels, RecipeFormAndCanvasFillingSteps) {
    const auto seen = std::make_shared<Recorded>();
    FilterRegistry registry = invert_registry(seen, 1);
    // The filter body does nothing, because the check below only looks at the catalogue flag and
    // never at pixels.
    FilterDefinition fill = catalogued_filter(
        "test.fill", {}, [](const FilterRegistry&, const FilterInvocation&, PixelBuffer&, const FilterProgress*) {});
    fill.catalog.fills_canvas = true;
    registry.register_filter(std::move(fill));

    FilterRecipe recipe;
    recipe.entries.push_back({invocation_of("test.invert")});
    const PixelBuffer source = filled_buffer(20, 20, rgb8, {200, 100, 50});
    FilterSelection selection;
    selection.region = QRegion(QRect(5, 5, 2, 2));
    // The overload that takes a recipe must crop just as the one for a single filter does.
    const PixelBuffer result =
        build_filter_preview_pixels(source, selection, {0, 0, 20, 20}, registry, recipe, nullptr);
    ASSERT_EQ(seen->sizes.size(), 1u);
    // With a support of 1 the 2 x 2 selection grows to 2 + 1 + 1 = 4 on each axis.
    EXPECT_EQ(seen->sizes.front(), (std::pair{4, 4}));
    EXPECT_EQ(pixel_at(result, 5, 5), (std::vector<std::uint8_t>{55, 155, 205}));
    // Pixel (4, 4) lies inside the filtered box but outside the selection, so its source value
    // must return.
    EXPECT_EQ(pixel_at(result, 4, 4), (std::vector<std::uint8_t>{200, 100, 50}));

    EXPECT_FALSE(filter_recipe_fills_entire_canvas(registry, recipe));
    EXPECT_FALSE(filter_recipe_fills_entire_canvas(registry, {}));
    FilterRecipe filling;
    // The second value is the enabled flag. From here one condition changes at a time: a step
    // counts only when it is enabled, has an opacity above zero and names a registered filter that
    // has the flag.
    filling.entries.push_back({invocation_of("test.fill"), false});
    EXPECT_FALSE(filter_recipe_fills_entire_canvas(registry, filling));
    filling.entries.front().enabled = true;
    filling.entries.front().opacity = 0.0;
    EXPECT_FALSE(filter_recipe_fills_entire_canvas(registry, filling));
    filling.entries.front().opacity = 0.5;
    EXPECT_TRUE(filter_recipe_fills_entire_canvas(registry, filling));
    // An id the registry does not know gives false instead of an error, even though the step is
    // enabled and visible.
    filling.entries.front().invocation.filter_id = "test.unknown";
    EXPECT_FALSE(filter_recipe_fills_entire_canvas(registry, filling));
}

TEST(FilterPreviewPixels, CanvasFillingSource) {
    const PixelBuffer layer = filled_buffer(2, 2, rgba8, {1, 2, 3, 4});
    // No result in three cases: a layer without alpha, empty layer bounds, and a layer that
    // already covers the canvas and so has nothing to gain.
    EXPECT_FALSE(make_canvas_filling_filter_source(filled_buffer(2, 2, rgb8, {1, 2, 3}), {0, 0, 2, 2}, {0, 0, 5, 5}));
    EXPECT_FALSE(make_canvas_filling_filter_source(layer, {0, 0, 0, 0}, {0, 0, 5, 5}));
    EXPECT_FALSE(make_canvas_filling_filter_source(layer, {0, 0, 2, 2}, {0, 0, 2, 2}));
    const auto grown = make_canvas_filling_filter_source(layer, {3, 1, 2, 2}, {0, 0, 4, 4});
    ASSERT_TRUE(grown.has_value());
    // The bounds are the union of layer and canvas: the layer spans x 3 to 5 and the canvas 0 to
    // 4, giving a width of 5. The part of the layer past the canvas edge is kept.
    EXPECT_EQ(grown->bounds, (Rect{0, 0, 5, 4}));
    EXPECT_EQ(pixel_at(grown->pixels, 3, 1), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // This is the layer's last pixel, in the column beyond the canvas.
    EXPECT_EQ(pixel_at(grown->pixels, 4, 2), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(pixel_at(grown->pixels, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(FilterPreviewPixels, CopyRectClipsAndBuffersCompare) {
    PixelBuffer source = filled_buffer(4, 4, rgb8, {9, 9, 9});
    source.pixel(3, 3)[0] = 7;
    // Only columns and rows 2 and 3 exist, so the 5 x 5 request shrinks to 2 x 2, and its pixel
    // (1, 1) is the marked source pixel (3, 3).
    const PixelBuffer corner = copy_buffer_rect(source, {2, 2, 5, 5});
    EXPECT_EQ(corner.width(), 2);
    EXPECT_EQ(corner.height(), 2);
    EXPECT_EQ(corner.pixel(1, 1)[0], 7);
    EXPECT_TRUE(copy_buffer_rect(source, {10, 10, 2, 2}).empty());
    // The rectangle ends at x = -1, left of the buffer. Clipping leaves nothing, so the answer is
    // empty.
    EXPECT_TRUE(copy_buffer_rect(source, {-3, 0, 2, 2}).empty());

    EXPECT_TRUE(pixel_buffers_equal(PixelBuffer(0, 0, rgb8), PixelBuffer(0, 0, rgb8)));
    EXPECT_TRUE(pixel_buffers_equal(source, PixelBuffer(source)));
    EXPECT_FALSE(pixel_buffers_equal(source, filled_buffer(4, 4, rgb8, {9, 9, 9})));
    EXPECT_FALSE(pixel_buffers_equal(filled_buffer(4, 4, rgb8, {9, 9, 9}), filled_buffer(4, 4, rgba8, {9, 9, 9})));
    // Both buffers hold 16 equal pixels; only the width and height tell them apart.
    EXPECT_FALSE(pixel_buffers_equal(filled_buffer(4, 4, rgb8, {9, 9, 9}), filled_buffer(2, 8, rgb8, {9, 9, 9})));
}

TEST(FilterPreviewPixels, EditableLayers) {
    // Both checks accept a null layer and answer false, so a caller need not test for one first.
    EXPECT_FALSE(editable_rgb8_layer(nullptr));
    EXPECT_FALSE(editable_rgb_layer_any_depth(nullptr));
    const Layer rgb(1, "rgb", filled_buffer(2, 2, rgb8, {1, 2, 3}));
    // 16-bit RGB is what separates the two checks: it fails the 8-bit one and passes the other.
    const Layer deep(2, "deep", PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    const Layer gray(3, "gray", PixelBuffer(2, 2, PixelFormat{ColorMode::gray, BitDepth::u8, 1}));
    // Built from a kind instead of pixels. Like the gray layer, it is refused even by the check
    // that takes any depth.
    const Layer text(4, "text", LayerKind::text);
    EXPECT_TRUE(editable_rgb8_layer(&rgb));
    EXPECT_TRUE(editable_rgb_layer_any_depth(&rgb));
    EXPECT_FALSE(editable_rgb8_layer(&deep));
    EXPECT_TRUE(editable_rgb_layer_any_depth(&deep));
    EXPECT_FALSE(editable_rgb_layer_any_depth(&gray));
    EXPECT_FALSE(editable_rgb_layer_any_depth(&text));
}

}  // namespace
}  // namespace velmor::ui
