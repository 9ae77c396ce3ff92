/*
 * Checks the functions that turn a document, or part of one, into QImages, mainly by reaching the
 * same picture in two ways. One side passes a change as an argument (hidden layers, moved bounds,
 * swapped pixels); the other makes that change on a copy of the document and renders the copy
 * plainly, and same_pixels then demands equal bytes. Fixtures come from seeded noise and solid
 * fills, so no stored reference images are needed. Isolated layers, pasteboard patches and group
 * bounds are held mostly against known colours, alpha values and rectangles instead.
 */
#include "ui/render/document_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"

namespace velmor::ui {
namespace {

// Fills the buffer, alpha included, from a linear congruential generator that wraps modulo 2^32.
// The top 8 bits are taken because the low bits of such a generator repeat after short periods.
// The same seed and size give the same bytes on each run, and the varied alpha lets lower layers
// show through.
PixelBuffer noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return p;
}

PixelBuffer solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.pixel(x, y);
            q[0] = r;
            q[1] = g;
            q[2] = b;
            q[3] = a;
        }
    }
    return p;
}

Layer pixel_layer(std::uint64_t id, PixelBuffer pixels, int x, int y) {
    // The size is read before the move below, since a moved-from buffer cannot be relied on to
    // keep it.
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(id, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

LayerMask stripe_mask(Rect bounds) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            // Stripes are three columns wide, counted from the mask's own left edge: x 0 to 2 give
            // 255, 3 to 5 give 40, 6 to 8 give 255 again. The pattern repeats every six columns,
            // so the shift by 10 used in the move test puts different stripes over a pixel.
            mask.pixels.pixel(x, y)[0] = (x / 3) % 2 == 0 ? 255 : 40;
        }
    }
    mask.default_color = 0;
    return mask;
}

// Sizes and formats must match before bytes are looked at, so neither image is read past its end.
// Two null images count as the same.
bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    // Only the bytes that hold pixels are compared: QImage pads scan lines to a multiple of 4
    // bytes, and the padding may differ between equal pictures. Formats other than RGBA8888 are
    // taken as 3 bytes a pixel.
    const std::size_t row = static_cast<std::size_t>(a.width()) * (a.format() == QImage::Format_RGBA8888 ? 4 : 3);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0) {
            return false;
        }
    }
    return true;
}

// Three layers: a background, a masked layer (id 2) and a top layer (id 3).
Document sample_document() {
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, noise(40, 30, 1), 0, 0));
    Layer masked = pixel_layer(2, noise(16, 12, 2), 5, 6);
    // The mask rectangle is in document coordinates and equals the layer's own, so a linked move
    // must give both the same new rectangle.
    masked.set_mask(stripe_mask({5, 6, 16, 12}));
    document.add_layer(std::move(masked));
    document.add_layer(pixel_layer(3, noise(10, 10, 3), 25, 15));
    return document;
}

// Must keep the canvas size of sample_document: renders of this rectangle are compared with
// renders of the whole document, and same_pixels rejects unequal sizes.
const QRect kWhole(0, 0, 40, 30);

TEST(DocumentImage, EmptyDocumentsGiveNullImages) {
    EXPECT_TRUE(qimage_from_document(Document(0, 0, PixelFormat::rgba8()), true).isNull());
    // The rectangle starts at (50, 50), beyond the 40 x 30 canvas, so clipping leaves nothing to
    // draw.
    EXPECT_TRUE(qimage_from_document_rect_with_hidden_layers_banded(sample_document(), QRect(50, 50, 5, 5), true, {})
                    .isNull());
    // Columns -9 to -5 end left of the canvas. The patch functions report this as an empty list,
    // not as a list holding a null image.
    EXPECT_TRUE(qimage_patch_from_document_rect_with_layer_pixels_banded(sample_document(), QRect(-9, 0, 5, 5), true,
                                                                         3, noise(2, 2, 9), {0, 0, 2, 2})
                    .empty());
}

TEST(DocumentImage, HiddenLayersAreLeftOut) {
    const Document document = sample_document();
    Document without = document;
    without.find_layer(2)->set_visible(false);
    const QImage expected = qimage_from_document(without, true);
    // Id 99 belongs to no layer and must be ignored without disturbing the hiding of layer 2.
    EXPECT_TRUE(same_pixels(qimage_from_document_rect_with_hidden_layers(document, kWhole, true, {2, 99}), expected));
    // The rectangle overhangs the canvas on all sides. The result must be clipped to 40 x 30, or
    // the size check in same_pixels fails.
    EXPECT_TRUE(
        same_pixels(qimage_from_document_rect_with_hidden_layers_banded(document, QRect(-5, -5, 60, 60), true, {2}),
                    expected));
    // Hidden first: a layer that is also moved stays hidden.
    EXPECT_TRUE(same_pixels(qimage_from_document_rect_with_hidden_layers_and_layer_bounds_banded(
                                document, kWhole, true, {2}, {{2, Rect{0, 0, 16, 12}}}),
                            expected));

    // The result follows the order of the request, drops the unknown id 42 and keeps each layer's
    // present bounds, so hiding does not also move a layer.
    const render_detail::LayerBoundsOverrides overrides = hidden_layer_overrides(document, {3, 42, 2});
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].layer_id, 3u);
    EXPECT_EQ(overrides[0].bounds, (Rect{25, 15, 10, 10}));
    EXPECT_EQ(overrides[0].visible, std::optional<bool>(false));
}

TEST(DocumentImage, MovedLayersCarryLinkedMasks) {
    const Document document = sample_document();
    EXPECT_EQ(linked_mask_bounds_for_layer_bounds_override(document, 2, {15, 1, 16, 12}),
              std::optional<Rect>(Rect{15, 1, 16, 12}));
    // Layer 3 has no mask and layer 77 does not exist; both give nullopt, so a caller cannot tell
    // the two cases apart by the result.
    EXPECT_EQ(linked_mask_bounds_for_layer_bounds_override(document, 3, {0, 0, 10, 10}), std::nullopt);
    EXPECT_EQ(linked_mask_bounds_for_layer_bounds_override(document, 77, {0, 0, 10, 10}), std::nullopt);

    // Moved by (+10, −5): the linked mask moves along.
    Document moved = document;
    Layer& layer = *moved.find_layer(2);
    layer.set_bounds({15, 1, 16, 12});
    // The mask is copied, changed and set again, so the expected document states the new mask
    // position outright.
    LayerMask mask = *layer.mask();
    mask.bounds = {15, 1, 16, 12};
    layer.set_mask(mask);
    EXPECT_TRUE(same_pixels(qimage_from_document_rect_with_layer_bounds(document, kWhole, false, 2, {15, 1, 16, 12}),
                            qimage_from_document(moved, false)));

    // An unlinked mask stays where it is.
    Document unlinked = document;
    set_layer_mask_linked(*unlinked.find_layer(2), false);
    Document unlinked_moved = unlinked;
    // Only the layer moves here. It now spans x 15 to 30 and y 1 to 12, while the mask still spans
    // x 5 to 20 and y 6 to 17, so they overlap only in x 15 to 20 and y 6 to 12.
    unlinked_moved.find_layer(2)->set_bounds({15, 1, 16, 12});
    EXPECT_TRUE(same_pixels(qimage_from_document_rect_with_layer_bounds(unlinked, kWhole, false, 2, {15, 1, 16, 12}),
                            qimage_from_document(unlinked_moved, false)));

    const std::vector<RenderedDocumentPatch> patches = qimage_patches_from_document_region_with_layer_bounds(
        document, QRegion(kWhole), false, {{2, Rect{15, 1, 16, 12}}});
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_TRUE(same_pixels(patches[0].image, qimage_from_document(moved, false)));
}

TEST(DocumentImage, LayerPixelsReplaceTheLayersOwn) {
    const Document document = sample_document();
    // The size differs from the layer's own 10 x 10, so the new bounds have to be used together
    // with the new pixels.
    const PixelBuffer replacement = noise(12, 8, 77);
    Document swapped = document;
    Layer& layer = *swapped.find_layer(3);
    layer.set_pixels(replacement);
    layer.set_bounds({20, 18, 12, 8});
    const QImage expected = qimage_from_document(swapped, true);
    EXPECT_TRUE(same_pixels(
        qimage_from_document_rect_with_layer_pixels(document, kWhole, true, 3, replacement, {20, 18, 12, 8}),
        expected));
    const auto banded = qimage_patch_from_document_rect_with_layer_pixels_banded(document, QRect(-3, -3, 50, 50), true,
                                                                                 3, replacement, {20, 18, 12, 8});
    ASSERT_EQ(banded.size(), 1u);
    // The request ran from -3 to 46 on both axes; the patch must report the clipped rectangle,
    // which tells where its image belongs.
    EXPECT_EQ(banded[0].rect, kWhole);
    EXPECT_TRUE(same_pixels(banded[0].image, expected));
    const auto region =
        qimage_patches_from_document_region_with_layer_pixels(document, QRegion(kWhole), true, 3, replacement,
                                                              {20, 18, 12, 8});
    ASSERT_EQ(region.size(), 1u);
    EXPECT_TRUE(same_pixels(region[0].image, expected));
    // The override carries the address of the replacement buffer, so that buffer has to stay alive
    // until the call returns.
    const auto patches = qimage_patches_from_document_region_with_layer_pixel_overrides(
        document, QRegion(kWhole), true, {LayerPixelsOverride{3, {20, 18, 12, 8}, &replacement}});
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_TRUE(same_pixels(patches[0].image, expected));
}

TEST(DocumentImage, IsolatedLayersRenderAlone) {
    Document document = sample_document();
    document.print_settings().horizontal_resolution = 72.0;
    Layer hidden = pixel_layer(10, solid(4, 3, 10, 20, 30, 255), 2, 2);
    hidden.set_visible(false);
    // The layer is not part of the document, which supplies the canvas size, and its own hidden
    // flag does not stop it from being drawn.
    const QImage alone = render_layer_isolated(document, hidden);
    ASSERT_EQ(alone.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(alone.size(), QSize(40, 30));
    EXPECT_EQ(alone.pixelColor(3, 3), QColor(10, 20, 30, 255));
    EXPECT_EQ(alone.pixelColor(0, 0).alpha(), 0);
    // 11811 dots per metre is 300 per inch (300 / 0.0254), not the 72 set on the document above.
    EXPECT_EQ(alone.dotsPerMeterX(), 11811);

    Layer group(11, "group", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    Layer shown = pixel_layer(12, solid(2, 2, 200, 0, 0, 255), 0, 0);
    Layer child_hidden = pixel_layer(13, solid(2, 2, 0, 200, 0, 255), 10, 10);
    child_hidden.set_visible(false);
    group.add_child(shown);
    group.add_child(child_hidden);
    // Hiding is overlooked only for the layer asked for: the hidden group still draws its visible
    // child, while the hidden child at (10, 10) stays out.
    group.set_visible(false);
    const QImage grouped = render_layer_isolated(document, group);
    EXPECT_EQ(grouped.pixelColor(1, 1), QColor(200, 0, 0, 255));
    EXPECT_EQ(grouped.pixelColor(10, 10).alpha(), 0);

    // The same layer twice still renders, one over the other.
    const QImage twice = render_layers_isolated(document, {document.layers()[2], document.layers()[2]});
    EXPECT_FALSE(twice.isNull());
}

TEST(DocumentImage, PasteboardPatchesReachBeyondTheCanvas) {
    Document document(20, 20, PixelFormat::rgba8());
    // Covers x -15 to 14 and y 5 to 14, so half of it lies left of the canvas.
    document.add_layer(pixel_layer(1, solid(30, 10, 9, 99, 199, 255), -15, 5));
    document.add_layer(pixel_layer(2, noise(20, 20, 2), 0, 0));
    const QImage left = render_pasteboard_patch(document, QRect(-15, 0, 10, 20), {});
    ASSERT_EQ(left.format(), QImage::Format_RGBA8888);
    // Image pixel (0, 5) is document pixel (-15, 5), the layer's first corner. Row 4 lies just
    // above the layer and row 15 just below its last row, 14, so both must be transparent.
    EXPECT_EQ(left.pixelColor(0, 5), QColor(9, 99, 199, 255));
    EXPECT_EQ(left.pixelColor(0, 4).alpha(), 0);
    EXPECT_EQ(left.pixelColor(9, 15).alpha(), 0);
    EXPECT_EQ(render_pasteboard_patch(document, QRect(-15, 0, 10, 20), {1}).pixelColor(0, 5).alpha(), 0);
    // Inside the canvas a pasteboard patch must equal the ordinary render, or a seam would show
    // where the two meet.
    EXPECT_TRUE(same_pixels(render_pasteboard_patch(document, QRect(2, 3, 12, 9), {}),
                            qimage_from_document_rect(document, QRect(2, 3, 12, 9), true)));
    // With its corners reversed this QRect has width and height 2 - 5 + 1 = -2, so it is invalid
    // and gives a null image.
    EXPECT_TRUE(render_pasteboard_patch(document, QRect(QPoint(5, 5), QPoint(2, 2)), {}).isNull());
}

TEST(DocumentImage, GroupVisibleBoundsFindWhatShows) {
    Layer group(1, "group", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    group.add_child(pixel_layer(2, solid(6, 4, 1, 2, 3, 0), 0, 0));
    const PatternStore patterns;
    // The only child has alpha 0, so nothing shows and the clip rectangle comes back unchanged
    // instead of an empty one.
    EXPECT_EQ(group_visible_alpha_bounds(group, {0, 0, 20, 20}, patterns), (Rect{0, 0, 20, 20}));
    group.add_child(pixel_layer(3, solid(3, 2, 1, 2, 3, 255), 7, 9));
    EXPECT_EQ(group_visible_alpha_bounds(group, {0, 0, 20, 20}, patterns), (Rect{7, 9, 3, 2}));
    // The child covers x 7 to 9; a clip starting at x 8 cuts off one column and leaves a width of
    // 2.
    EXPECT_EQ(group_visible_alpha_bounds(group, {8, 0, 20, 20}, patterns), (Rect{8, 9, 2, 2}));
    EXPECT_EQ(group_visible_alpha_bounds(group, {0, 0, 0, 5}, patterns), (Rect{0, 0, 0, 5}));
    // The shared context pointer must be null once the calls are done, so that later renders do
    // not pick up a leftover context.
    EXPECT_EQ(render_detail::raster_view_context, nullptr);
}

}  // namespace
}  // namespace velmor::ui
