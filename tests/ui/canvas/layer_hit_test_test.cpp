/*
 * Builds small in-memory layers with known alpha, masks, clipping, visibility and locks, and
 * checks which of them a document point hits. The first tests call the free hit functions on
 * single layers or on a plain list of layers. The later ones put layers and groups into a Document
 * and question a CanvasWidget bound to it, so that group state, stacking order and the selection
 * take part as well. Points are document coordinates throughout, while buffer positions are
 * relative to the layer's own origin.
 */
#include "ui/canvas/layer_hit_test.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

// A pixel layer of one colour and alpha at (x, y).
Layer solid_layer(std::uint64_t id, int x, int y, int w, int h, std::uint8_t alpha) {
    PixelBuffer pixels(w, h, PixelFormat::rgba8());
    // Steps one RGBA pixel, four bytes, at a time and writes red and alpha only; the tests below
    // depend on the alpha, not on the colour.
    for (std::size_t i = 0; i < pixels.data().size(); i += 4) {
        pixels.data()[i] = 200;
        pixels.data()[i + 3] = alpha;
    }
    Layer layer(id, "layer " + std::to_string(id), std::move(pixels));
    // The bounds have the size of the buffer, so one buffer pixel covers one document pixel and
    // (x, y) is buffer pixel (0, 0).
    layer.set_bounds({x, y, w, h});
    return layer;
}

// Takes the children by value so that each can be moved into the group; their order in the list
// becomes the order of the add_child calls.
Layer group_of(std::uint64_t id, std::vector<Layer> children) {
    Layer group(id, "group", LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

TEST(LayerHitTest, AlphaAndMaskBothReachEight) {
    struct Case {
        std::uint8_t alpha;
        std::optional<std::uint8_t> mask;
        bool hit;
    };
    // Each limit is tried from both sides: alpha 7 misses and 8 hits, then under full alpha a mask
    // of 7 misses and 8 hits. The last case shows that a full mask cannot make a transparent pixel
    // hit.
    const Case cases[] = {{7, {}, false}, {8, {}, true}, {255, 7, false}, {255, 8, true}, {0, 255, false}};
    for (const Case& c : cases) {
        Layer layer = solid_layer(1, 2, 3, 4, 4, c.alpha);
        if (c.mask) {
            LayerMask mask;
            // The mask has the same bounds as the layer, so the tested point has a mask value of
            // its own and does not fall outside the mask.
            mask.bounds = {2, 3, 4, 4};
            mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
            std::fill(mask.pixels.data().begin(), mask.pixels.data().end(), *c.mask);
            layer.set_mask(std::move(mask));
        }
        // With the layer's origin at (2, 3), the point (3, 4) is buffer pixel (1, 1). Passing true
        // applies the limit of eight; passing false accepts the point wherever the buffer covers
        // it, even at alpha 0.
        EXPECT_EQ(pixel_layer_contains_document_point(layer, {3, 4}, true), c.hit)
            << int(c.alpha) << " mask " << int(c.mask.value_or(255));
        EXPECT_TRUE(pixel_layer_contains_document_point(layer, {3, 4}, false));
        // The layer is 4 wide from x = 2, so its last column is 5 and 6 is the first one outside.
        EXPECT_FALSE(pixel_layer_contains_document_point(layer, {6, 4}, false));  // right of the buffer
    }
}

TEST(LayerHitTest, GrayHiddenAndTransparentLayersNeverHit) {
    Layer gray(1, "gray", PixelBuffer(4, 4, PixelFormat::gray8()));
    // Every byte is at its maximum, so the refusals below come from the gray format and not from a
    // low value.
    std::fill(gray.pixels().data().begin(), gray.pixels().data().end(), 255);
    EXPECT_FALSE(pixel_layer_contains_document_point(gray, {1, 1}, false));
    EXPECT_FALSE(layer_has_movable_pixels(gray));

    Layer hidden = solid_layer(2, 0, 0, 4, 4, 255);
    hidden.set_visible(false);
    EXPECT_FALSE(pixel_layer_contains_document_point(hidden, {1, 1}, true));
    Layer faded = solid_layer(3, 0, 0, 4, 4, 255);
    faded.set_opacity(0.0f);
    EXPECT_FALSE(move_layer_contains_document_point(faded, {1, 1}));
}

TEST(LayerHitTest, OutlineBoundsAreTheVisibleAlphaBounds) {
    // Starts fully transparent, so the two pixels set below alone decide the visible bounds.
    Layer layer = solid_layer(1, 10, 20, 8, 8, 0);
    PixelBuffer& pixels = layer.pixels();
    // The byte index is (row * width + column) * 4 + 3, here (2 * 8 + 3) * 4 + 3 = 79, the alpha
    // of that pixel.
    pixels.data()[(2 * 8 + 3) * 4 + 3] = 255;  // (3, 2)
    pixels.data()[(5 * 8 + 6) * 4 + 3] = 255;  // (6, 5)
    ASSERT_TRUE(opaque_pixel_local_rect(layer));
    // A QRect made from two points includes both corners, so (3, 2) to (6, 5) is 4 by 4. Adding
    // the layer's origin (10, 20) gives the document rectangle at (13, 22) below.
    EXPECT_EQ(*opaque_pixel_local_rect(layer), QRect(QPoint(3, 2), QPoint(6, 5)));
    ASSERT_TRUE(move_layer_outline_bounds(layer));
    EXPECT_EQ(*move_layer_outline_bounds(layer), (Rect{13, 22, 4, 4}));
    // (14, 23) is buffer pixel (4, 3): inside the rectangle spanned by the two opaque pixels, but
    // not one of them.
    EXPECT_TRUE(move_layer_rect_contains_document_point(layer, {14, 23}));
    EXPECT_FALSE(move_layer_contains_document_point(layer, {14, 23}));  // transparent there
    EXPECT_FALSE(opaque_pixel_local_rect(solid_layer(2, 0, 0, 3, 3, 0)));
}

// Clipped layers hit only where their base covers the point; a run at the
// bottom of its list has no base and shows.
TEST(LayerHitTest, ClippingRunsFollowTheirBase) {
    std::vector<Layer> layers;
    layers.push_back(solid_layer(1, 0, 0, 4, 4, 255));  // base covers x < 4
    Layer clipped = solid_layer(2, 0, 0, 8, 8, 255);
    clipped.set_clipped(true);
    layers.push_back(clipped);
    Layer clipped_too = solid_layer(3, 0, 0, 8, 8, 255);
    clipped_too.set_clipped(true);
    layers.push_back(clipped_too);
    layers.push_back(solid_layer(4, 20, 20, 2, 2, 255));
    struct Case {
        QPoint point;
        std::size_t index;
        bool shows;
    };
    // Indexes 1 and 2 are the run clipped to index 0. At (6, 6) both have opaque pixels of their
    // own, yet neither shows because the 4 by 4 base ends at 3. Indexes 0 and 3 are not clipped,
    // and 9 is past the end of the list; these answer true without regard to coverage.
    const Case cases[] = {{{1, 1}, 2, true}, {{1, 1}, 1, true}, {{6, 6}, 2, false}, {{6, 6}, 1, false},
                          {{6, 6}, 3, true}, {{6, 6}, 0, true}, {{6, 6}, 9, true}};
    for (const Case& c : cases) {
        MoveClipRunCoverage coverage(layers, c.point, true);
        EXPECT_EQ(coverage.layer_shows(c.index), c.shows) << c.point.x() << " index " << c.index;
    }
    std::vector<Layer> baseless;
    baseless.push_back(clipped);
    MoveClipRunCoverage coverage(baseless, {6, 6}, true);
    EXPECT_TRUE(coverage.layer_shows(0));
}

// The document is declared before the canvas, so it is destroyed after it and the pointer passed
// in bind() stays valid for as long as the canvas lives.
class CanvasHits : public ::testing::Test {
protected:
    CanvasHits() : document(32, 32, PixelFormat::rgba8()) {}
    void bind() {
        canvas.set_document(&document);
        canvas.set_error_status_callback([this](const QString& text) { errors.push_back(text); });
    }
    Document document;
    CanvasWidget canvas;
    std::vector<QString> errors;
};

TEST_F(CanvasHits, HiddenGroupHidesItsChildren) {
    document.add_layer(solid_layer(1, 0, 0, 16, 16, 255));
    Layer group = group_of(10, {solid_layer(2, 0, 0, 16, 16, 255)});
    document.add_layer(group);
    bind();
    ASSERT_NE(canvas.topmost_pixel_layer_at({3, 3}, true, false), nullptr);
    EXPECT_EQ(canvas.topmost_pixel_layer_at({3, 3}, true, false)->id(), 2u);
    // Only the group is hidden; child 2 keeps its own visible flag, so the three queries must take
    // the parent into account to fall through to layer 1.
    document.find_layer(10)->set_visible(false);
    EXPECT_EQ(canvas.topmost_pixel_layer_at({3, 3}, true, false)->id(), 1u);
    EXPECT_EQ(canvas.topmost_move_layer_at({3, 3}, false)->id(), 1u);
    EXPECT_EQ(canvas.topmost_visible_move_layer_at({3, 3})->id(), 1u);
    EXPECT_EQ(canvas.topmost_pixel_layer_at({20, 20}, true, false), nullptr);
}

TEST_F(CanvasHits, PixelLocksAreSkippedWhenAsked) {
    document.add_layer(solid_layer(1, 0, 0, 16, 16, 255));
    Layer group = group_of(10, {solid_layer(2, 0, 0, 16, 16, 255)});
    // The lock sits on the group alone. With the last argument true, child 2 is passed over
    // because of it and the search goes on to layer 1 below.
    group.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(group);
    bind();
    EXPECT_EQ(canvas.topmost_pixel_layer_at({3, 3}, true, false)->id(), 2u);
    EXPECT_EQ(canvas.topmost_pixel_layer_at({3, 3}, true, true)->id(), 1u);
}

// A clipped layer over a base transparent at the point is missed by the first
// move pass and found by the outline pass; position locks of a group skip
// its children, selected or not.
TEST_F(CanvasHits, MovePassesAndPositionLocks) {
    document.add_layer(solid_layer(1, 0, 0, 4, 4, 255));
    Layer clipped = solid_layer(2, 0, 0, 12, 12, 255);
    clipped.set_clipped(true);
    document.add_layer(clipped);
    bind();
    EXPECT_EQ(canvas.topmost_visible_move_layer_at({8, 8}), nullptr);
    ASSERT_NE(canvas.topmost_move_layer_at({8, 8}, false), nullptr);
    EXPECT_EQ(canvas.topmost_move_layer_at({8, 8}, false)->id(), 2u);

    Document locked(32, 32, PixelFormat::rgba8());
    Layer group = group_of(10, {solid_layer(3, 0, 0, 8, 8, 255)});
    group.set_lock_flags(kLayerLockPosition);
    locked.add_layer(group);
    canvas.set_document(&locked);
    EXPECT_EQ(canvas.topmost_move_layer_at({2, 2}, true), nullptr);
    // Selected, the child is still locked by its group: a Move drag would not carry it.
    canvas.set_selected_layer_ids({3});
    EXPECT_EQ(canvas.topmost_move_layer_at({2, 2}, true), nullptr);
    // Cleared before the group is added to the second document, so the lock is the one difference
    // from the case above and the child can now be found.
    group.set_lock_flags(0);
    Document unlocked(32, 32, PixelFormat::rgba8());
    unlocked.add_layer(group);
    canvas.set_document(&unlocked);
    canvas.set_selected_layer_ids({3});
    ASSERT_NE(canvas.topmost_move_layer_at({2, 2}, true), nullptr);
    EXPECT_EQ(canvas.topmost_move_layer_at({2, 2}, true)->id(), 3u);
}

TEST_F(CanvasHits, LockQueriesAndTheirMessages) {
    Layer text(5, "text", LayerKind::text);
    text.set_lock_flags(kLayerLockTransparentPixels);
    document.add_layer(text);
    Layer group = group_of(10, {solid_layer(2, 0, 0, 8, 8, 255)});
    // The child has no flags of its own, so the true answers below come from the group. The
    // transparency query differs: it does not take the group's flag into account.
    group.set_lock_flags(kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition);
    document.add_layer(group);
    bind();
    document.set_active_layer(5);
    EXPECT_FALSE(canvas.active_layer_locks_transparent_pixels());  // not a pixel layer
    document.set_active_layer(2);
    EXPECT_FALSE(canvas.active_layer_locks_transparent_pixels());  // only the group locks it
    EXPECT_TRUE(canvas.active_layer_locks_image_pixels());
    EXPECT_TRUE(canvas.active_layer_locks_position());
    EXPECT_TRUE(canvas.layer_effectively_locks_position(*document.find_layer(2)));

    canvas.show_layer_pixels_locked_message();
    canvas.show_layer_position_locked_message();
    canvas.show_edit_locked_message();
    // The whole list is compared, so a missing, repeated or reordered message fails the test too.
    const std::vector<QString> expected{QStringLiteral("Layer pixels are locked."),
                                        QStringLiteral("Layer position is locked."),
                                        QStringLiteral("Finish the open dialog before editing the document")};
    EXPECT_EQ(errors, expected);
}

TEST_F(CanvasHits, DocumentRectanglesInWidgetPixels) {
    bind();
    EXPECT_TRUE(canvas.document_contains({31, 0}));
    EXPECT_FALSE(canvas.document_contains({32, 0}));
    EXPECT_FALSE(canvas.document_contains({-1, 4}));
    // No zoom is set here, so the 6 by 6 result holds for the canvas's starting view.
    const QRect one = canvas.widget_rect_for_document_rect(QRect(3, 4, 1, 1));
    EXPECT_EQ(one.size(), QSize(6, 6));
    // The position is the point minus the layer's origin: (7 - 5, 9 - 6) = (2, 3).
    EXPECT_EQ(CanvasWidget::layer_position(solid_layer(1, 5, 6, 2, 2, 255), {7, 9}), QPoint(2, 3));
}

}  // namespace
}  // namespace velmor::ui
