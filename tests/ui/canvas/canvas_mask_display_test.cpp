// The mask display of the real window's canvas: a layer mask, a document
// channel and the quick mask shown over the document.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Kept in velmor::ui itself, since a type in the unnamed namespace would be distinct from any
// CanvasWidgetTestAccess that a header names.
struct CanvasWidgetTestAccess {
    // Fills in the quick mask's state directly and tells the canvas nothing, so the overlay is
    // first seen when a test asks for it. The opacity is a percentage: 50 shows up as an alpha of
    // 128 in the test below.
    static void start_quick_mask_overlay(CanvasWidget& canvas, PixelBuffer pixels) {
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels = std::move(pixels);
        canvas.quick_mask_.overlay_color = QColor(255, 0, 0);
        canvas.quick_mask_.overlay_opacity = 50;
    }
    // Returns a reference into the canvas, so a write changes the live mask. The caller has to
    // report the change itself.
    static PixelBuffer& quick_mask_pixels(CanvasWidget& canvas) { return canvas.quick_mask_.pixels; }
};

namespace {

using Access = CanvasWidgetTestAccess;

PixelBuffer gray(int width, int height, std::uint8_t value) {
    PixelBuffer pixels(width, height, PixelFormat::gray8());
    std::fill(pixels.data().begin(), pixels.data().end(), value);
    return pixels;
}

// An opaque white 32 × 32 layer whose mask covers only pixels 8 to 15 each way. Inside that square
// the mask is 0 and hides the layer; everywhere else default_color, 255, applies and lets it show.
Document masked_document() {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 255);
    Layer layer(1, "Masked", std::move(pixels));
    LayerMask mask;
    mask.bounds = {8, 8, 8, 8};
    mask.pixels = gray(8, 8, 0);  // hides its square
    mask.default_color = 255;
    layer.set_mask(std::move(mask));
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

struct MaskDisplayTest : ::testing::Test {
    // The harness provides the document's session, and the two pointers only refer to it and its
    // canvas.
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
    void SetUp() override {
        session = &harness.add_document(masked_document());
        canvas = session->canvas;
        canvas->ensure_render_cache();
    }
};

// The overlay needs both a mask as the edit target and a display mode, so each is checked on its
// own to give null. (10, 10) lies inside the hidden square and (2, 2) outside the mask's bounds.
// In the gray view the same two points show the mask's own values, 0 and 255, with full alpha.
TEST_F(MaskDisplayTest, LayerMaskShowsRedWhereItHidesAndGrayInMaskView) {
    EXPECT_EQ(canvas->mask_display_overlay_image(), nullptr);  // content target, nothing shown
    canvas->set_layer_edit_target(LayerEditTarget::LayerMask);
    EXPECT_EQ(canvas->mask_display_overlay_image(), nullptr);  // mode hidden
    canvas->set_mask_display_mode(MaskDisplayMode::MaskOverlay);
    const QImage* overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->size(), QSize(32, 32));
    EXPECT_EQ(overlay->pixel(10, 10), qRgba(127, 0, 0, 127));  // hidden: about half red
    EXPECT_EQ(overlay->pixel(2, 2), qRgba(0, 0, 0, 0));  // outside the mask's bounds it shows
    canvas->set_mask_display_mode(MaskDisplayMode::MaskGrayscale);
    // Asked for again after the mode change, because the pointer obtained earlier need not
    // describe the new display.
    overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(overlay->pixel(2, 2), qRgb(255, 255, 255));
}

// A channel whose colour marks selected areas tints where it is white; an
// empty change redraws it whole.
TEST_F(MaskDisplayTest, DocumentChannelTintsAndRedrawsOnChange) {
    DocumentChannel channel(5, "Alpha 1", DocumentChannelKind::alpha, gray(32, 32, 0));
    DocumentChannelDisplayInfo info;
    info.color = {0, 0, 255};
    info.opacity = 1.0f;
    // With this setting white is what gets the colour, so the channel, still all 0, gives a fully
    // transparent overlay.
    info.indicates = 1;
    channel.set_display_info(info);
    session->document.add_channel(std::move(channel));
    canvas->set_document_channel_edit_target(5, MaskDisplayMode::MaskOverlay);
    const QImage* overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(qAlpha(overlay->pixel(20, 20)), 0);

    // This writes straight into the document, which the canvas cannot notice. The call after it
    // reports the change, and its null rectangle stands for the whole channel. At opacity 1 a
    // value of 255 gives pure blue.
    session->document.find_channel(5)->pixels().row(20)[20] = 255;
    canvas->grayscale_target_changed(QRect(), DocumentChangeReason::Edit);
    overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->pixel(20, 20), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(overlay->pixel(21, 20)), 0);
}

// Quick mask edits redraw their region and keep the image's revision current.
TEST_F(MaskDisplayTest, QuickMaskTintsTheMaskedAreaAndFollowsEdits) {
    Access::start_quick_mask_overlay(*canvas, gray(32, 32, 255));
    const QImage* overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(qAlpha(overlay->pixel(4, 4)), 0);  // selected: no tint
    // QImage shares its pixels until one side writes, so this copy keeps the old picture when the
    // canvas redraws its own.
    const QImage before = *overlay;
    Access::quick_mask_pixels(*canvas).row(4)[4] = 0;
    // The reported region is the one changed pixel, so its neighbour at (5, 4) must stay as it
    // was.
    canvas->active_edit_target_changed_impl(QRegion(4, 4, 1, 1), DocumentChangeReason::StrokeInProgress);
    overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    // Half of 255 rounds to 128. The expected colour is premultiplied because the overlay stores
    // its pixels that way.
    EXPECT_EQ(overlay->pixel(4, 4), qPremultiply(qRgba(255, 0, 0, 128)));
    EXPECT_EQ(overlay->pixel(5, 4), before.pixel(5, 4));
}

TEST_F(MaskDisplayTest, ComponentsShowInGrayOnlyAlone) {
    canvas->set_layer_edit_target(LayerEditTarget::RedComponent);
    EXPECT_EQ(canvas->mask_display_overlay_image(), nullptr);  // the composite view still shows all three
    // Only one component bit is set, so the red values appear as gray; the layer is white, hence
    // 255. Setting all three bits brings back the composite view and the overlay goes away.
    canvas->set_channel_view({0, 0x01, 0});
    const QImage* overlay = canvas->mask_display_overlay_image();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->pixel(2, 2), qRgb(255, 255, 255));
    canvas->set_channel_view({0, 0x07, 0});
    EXPECT_EQ(canvas->mask_display_overlay_image(), nullptr);  // three components visible
}

// A stroke on a layer mask sends its dirty rectangle with the stroke-end event.
TEST_F(MaskDisplayTest, MaskStrokeEventCarriesTheDirtyRectangle) {
    std::vector<PaintStrokeHistoryEvent> events;
    canvas->set_paint_stroke_history_callback([&](const PaintStrokeHistoryEvent& e) { events.push_back(e); });
    canvas->set_layer_edit_target(LayerEditTarget::LayerMask);
    // The order matters: the history is armed first, the change arrives while the stroke is in
    // progress, and finishing sends the rectangle gathered in between.
    canvas->arm_paint_stroke_history();
    canvas->active_edit_target_changed_impl(QRegion(3, 4, 5, 6), DocumentChangeReason::StrokeInProgress);
    canvas->finish_paint_stroke_history();
    // Stops the test if an event is missing, so events[1] is never read past the end.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].edit_target_kind, 1u);
    EXPECT_EQ(events[1].dirty_rect, QRect(3, 4, 5, 6));
}

}  // namespace
}  // namespace velmor::ui
