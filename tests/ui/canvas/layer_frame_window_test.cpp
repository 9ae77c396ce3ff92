// The selected layers' frame for the layer position and size fields on the
// real main window's canvas: a new position moves by whole pixels as one
// "Move layer(s)" step, a new size resizes through a committed transform as
// one "Resize layer(s)" step without floating the selection, and frames that
// cannot change now are refused.

#include <gtest/gtest.h>

#include <QRegion>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// White background 1, a red 100 × 80 layer 2 at (50, 40) and a blue 20 × 20 layer 3 at (10, 10).
Document frame_document() {
    Document document(200, 160, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(200, 160, 255, 255, 255)));
    document.add_layer(test::placed_layer(2, test::solid_rgba8(100, 80, 255, 0, 0), 50, 40));
    document.add_layer(test::placed_layer(3, test::solid_rgba8(20, 20, 0, 0, 255), 10, 10));
    document.set_active_layer(2);
    return document;
}

struct LayerFrame : testing::Test {
    LayerFrame() : session(harness.add_document(frame_document())), canvas(*session.canvas) {
        canvas.set_transform_interpolation(TransformInterpolation::nearest_neighbor);
    }

    [[nodiscard]] Rect bounds(std::uint64_t id) const { return canvas.document()->find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(LayerFrame, ANewPositionMovesByWholePixels) {
    canvas.request_layer_selection({2}, 2);
    const auto state = canvas.layer_frame_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->frame, QRectF(50, 40, 100, 80));
    EXPECT_TRUE(state->editable);
    // The same frame changes nothing.
    EXPECT_FALSE(canvas.set_layer_frame(QRectF(50.3, 40, 100, 80)));
    EXPECT_EQ(undo_count(), 0U);
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(60.4, 40, 100, 80)));
    EXPECT_EQ(bounds(2), (Rect{60, 40, 100, 80}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move layer"));
    // A size change below 0.05 pixels is still a move.
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(60, 45, 100.04, 80)));
    EXPECT_EQ(bounds(2), (Rect{60, 45, 100, 80}));
    EXPECT_EQ(undo_count(), 2U);
    canvas.request_layer_selection({2, 3}, 2);
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(0, 0, 150, 115)));
    EXPECT_EQ(bounds(3), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(bounds(2), (Rect{50, 35, 100, 80}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move layers"));
}

TEST_F(LayerFrame, ANewSizeResizesAboutTheReferencePoint) {
    canvas.request_layer_selection({2}, 2);
    canvas.set_transform_reference_point(0);
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(50, 40, 200, 40)));
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(bounds(2), (Rect{50, 40, 200, 40}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Resize layer"));
    EXPECT_EQ(undo_count(), 1U);
    // Two layers keep their places inside the frame.
    canvas.request_layer_selection({2, 3}, 2);
    const auto state = canvas.layer_frame_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->frame, QRectF(10, 10, 240, 70));
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(10, 10, 120, 70)));
    EXPECT_EQ(bounds(3), (Rect{10, 10, 10, 20}));
    EXPECT_EQ(bounds(2), (Rect{30, 40, 100, 40}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Resize layers"));
    harness.trigger(QStringLiteral("edit.undo"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(bounds(2), (Rect{50, 40, 100, 80}));
    EXPECT_EQ(bounds(3), (Rect{10, 10, 20, 20}));
}

TEST_F(LayerFrame, AResizeNeverFloatsTheSelection) {
    canvas.request_layer_selection({2}, 2);
    canvas.set_selection_from_region(QRegion(QRect(60, 50, 10, 10)));
    ASSERT_TRUE(canvas.set_layer_frame(QRectF(50, 40, 50, 80)));
    // The whole layer is resized, not the selected pixels, and the selection stays.
    EXPECT_EQ(bounds(2), (Rect{50, 40, 50, 80}));
    EXPECT_EQ(canvas.selected_document_rect(), QRect(60, 50, 10, 10));
}

TEST_F(LayerFrame, FramesThatCannotChangeNowAreRefused) {
    canvas.request_layer_selection({2}, 2);
    ASSERT_TRUE(canvas.begin_free_transform());
    auto state = canvas.layer_frame_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->editable);
    EXPECT_FALSE(canvas.set_layer_frame(QRectF(0, 0, 100, 80)));
    canvas.cancel_free_transform();
    canvas.document()->find_layer(2)->set_lock_flags(kLayerLockPosition);
    state = canvas.layer_frame_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->editable);
    canvas.document()->find_layer(2)->set_lock_flags(0);
    for (const QRectF& bad : {QRectF(0, 0, 0.4, 80), QRectF(qQNaN(), 0, 100, 80), QRectF(0, 0, 100, qInf())}) {
        EXPECT_FALSE(canvas.set_layer_frame(bad)) << bad.x() << " " << bad.width() << " " << bad.height();
    }
    EXPECT_EQ(bounds(2), (Rect{50, 40, 100, 80}));
    EXPECT_EQ(undo_count(), 0U);
}

}  // namespace
}  // namespace velmor::ui
