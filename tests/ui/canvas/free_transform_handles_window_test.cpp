// Free Transform on the real main window's canvas: the box's hit zones, QTest
// drags of its corners, edges and rotate handle (Shift, Alt), Return and a
// double click that commit one "Free Transform" step, Escape that cancels,
// and the composited preview, which must show what the commit writes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/document_flatten.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using Handle = CanvasWidget::TransformHandle;
using Zones = CanvasWidget::TransformHitZones;

// White background 1, a red 20 × 20 layer 2 at (40, 40) and, above it, a
// half-transparent blue layer 3 over the right part of the canvas.
Document handles_document() {
    Document document(160, 120, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(160, 120, 255, 255, 255)));
    // The layer covers 40 to 60 on both axes, with its centre at (50, 50). The boxes expected in
    // the tests are worked out from these numbers.
    document.add_layer(test::placed_layer(2, test::solid_rgba8(20, 20, 255, 0, 0), 40, 40));
    document.add_layer(test::placed_layer(3, test::solid_rgba8(40, 120, 0, 0, 255), 120, 0, BlendMode::normal, 0.5f));
    document.set_active_layer(2);
    return document;
}

struct FreeTransformHandles : testing::Test {
    FreeTransformHandles() : session(harness.add_document(handles_document())), canvas(*session.canvas) {
        // Zoom 1.0 makes widget and document distances equal. Snapping is not switched off here,
        // so a drag should end where no layer edge can pull it.
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        canvas.setFocus();
    }

    void open() {
        canvas.request_layer_selection({2}, 2);
        ASSERT_TRUE(canvas.begin_free_transform());
    }
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // The modifiers are the same from press to release, so Shift or Alt counts as held for the
    // whole gesture.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, (from + to) / 2.0, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &up);
    }
    [[nodiscard]] QPointF handle(Handle h) const {
        const CanvasWidget::FreeTransformSession& s = canvas.free_transform_session();
        // The position comes from the session's current box and angle, so the same handle gives
        // another point after a drag. Take it again after reopening a session.
        return canvas.transform_handle_position(h, s.rect, s.angle);
    }
    [[nodiscard]] Rect bounds(std::uint64_t id) const { return canvas.document()->find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // session and canvas are references into harness, so harness has to stay the first member.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(FreeTransformHandles, HitZonesOfABox) {
    const QRectF rect(10.0, 10.0, 300.0, 200.0);
    // The hit points below are widget positions while the boxes are document rects, so the
    // distances are laid off from this mapped rect.
    const QRectF w = canvas.widget_rect_for_document_rect(rect);
    const double mid = w.center().y();
    const struct {
        const char* name;
        QRectF rect;
        double angle;
        QPointF point;
        Handle expected;
    } cases[] = {
        {"5 inside the left edge", rect, 0.0, {w.left() + 5.0, mid}, Handle::Left},
        {"5 outside the left edge", rect, 0.0, {w.left() - 5.0, mid}, Handle::Left},
        {"8 outside the left edge", rect, 0.0, {w.left() - 8.0, mid}, Handle::None},
        {"20 outside the top-left corner", rect, 0.0, {w.left() - 20.0, w.top() - 20.0}, Handle::Rotate},
        {"the centre", rect, 0.0, w.center(), Handle::Inside},
        {"the bottom-right corner", rect, 0.0, w.bottomRight(), Handle::BottomRight},
        {"the rotate handle", rect, 0.0, {w.center().x(), w.top() - 32.0}, Handle::Rotate},
        {"6 inside the top and the left edge", rect, 0.0, {w.left() + 6.0, w.top() + 6.0}, Handle::TopLeft},
        // 45°: 6 px inside both edges along the box's axes lies outside the corner's square.
        {"6 inside both edges, rotated", rect, 45.0,
         w.center() + [] {
             // The point is built in the box's own axes, from its centre: the half sizes are 150
             // and 100, so (-144, -94) is 6 inside the left and top edges. Turning it by 45
             // degrees and adding the centre gives the widget point.
             const double a = M_PI / 4.0;
             const QPointF l(-150.0 + 6.0, -100.0 + 6.0);
             return QPointF(l.x() * std::cos(a) - l.y() * std::sin(a), l.x() * std::sin(a) + l.y() * std::cos(a));
         }(),
         Handle::TopLeft},
        {"the centre of a 12 × 12 box", QRectF(10.0, 10.0, 12.0, 12.0), 0.0,
         canvas.widget_rect_for_document_rect(QRectF(10.0, 10.0, 12.0, 12.0)).center(), Handle::Inside},
    };
    // The last case guards small boxes. The centre of a 12 × 12 box is 6 from its edges, the
    // distance that hits a corner on the big box, yet it must be Inside or the box could not be
    // moved.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(canvas.transform_handle_at(c.point, c.rect, c.angle, Zones::Full)),
                  static_cast<int>(c.expected));
    }
}

TEST_F(FreeTransformHandles, ACornerDragScalesAndReturnCommitsOneStep) {
    open();
    // The box is square and the drag equal on both axes, so 20 grows to 40 whether or not the
    // aspect is kept.
    drag(handle(Handle::BottomRight), handle(Handle::BottomRight) + QPointF(20.0, 20.0));
    EXPECT_TRUE(canvas.free_transform_active());
    EXPECT_EQ(canvas.document()->find_layer(2)->bounds(), (Rect{40, 40, 20, 20}));  // nothing written yet
    EXPECT_EQ(canvas.free_transform_session().rect, QRectF(40.0, 40.0, 40.0, 40.0));
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(bounds(2), (Rect{40, 40, 40, 40}));
    EXPECT_EQ(undo_count(), 1U);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Free Transform"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(bounds(2), (Rect{40, 40, 20, 20}));
}

TEST_F(FreeTransformHandles, ShiftRotatesInFifteenDegreeSteps) {
    const struct {
        double pointer;
        double expected;
    } cases[] = {{44.0, 45.0}, {-7.5, -15.0}, {20.0, 15.0}};
    // The angle goes to the nearest multiple of 15: 44 is closest to 45 and 20 to 15. -7.5 lies
    // halfway between 0 and -15 and is expected at -15. Escape ends a round, so the next one
    // starts from an unturned box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        open();
        const QPointF centre = canvas.widget_rect_for_document_rect(canvas.free_transform_session().rect).center();
        const QPointF press = handle(Handle::Rotate);
        const QPointF v = press - centre;
        const double a = c.pointer * M_PI / 180.0;
        const QPointF to = centre + QPointF(v.x() * std::cos(a) - v.y() * std::sin(a),
                                            v.x() * std::sin(a) + v.y() * std::cos(a));
        drag(press, to, Qt::ShiftModifier);
        EXPECT_NEAR(canvas.free_transform_session().angle, c.expected, 1e-9);
        key(Qt::Key_Escape);
        EXPECT_EQ(undo_count(), 0U);
    }
}

TEST_F(FreeTransformHandles, EdgesFlipPastTheOppositeSideAndAltMirrors) {
    open();
    // The right edge dragged 30 px left passes the left edge by 10: a 10 px box, flipped.
    drag(handle(Handle::Right), handle(Handle::Right) - QPointF(30.0, 0.0));
    EXPECT_EQ(canvas.free_transform_session().flip.x(), -1.0);
    EXPECT_EQ(canvas.free_transform_session().rect, QRectF(30.0, 40.0, 10.0, 20.0));
    key(Qt::Key_Escape);
    open();
    // Alt: about the centre, the left edge mirrors the right one.
    drag(handle(Handle::Right), handle(Handle::Right) + QPointF(10.0, 0.0), Qt::AltModifier);
    // The centre is x 50. The right edge goes from 60 to 70 and the left one from 40 to 30, so a
    // 10 pixel drag widens the box by 20.
    EXPECT_EQ(canvas.free_transform_session().rect, QRectF(30.0, 40.0, 40.0, 20.0));
    EXPECT_EQ(canvas.free_transform_session().flip.x(), 1.0);
    key(Qt::Key_Escape);
    EXPECT_EQ(bounds(2), (Rect{40, 40, 20, 20}));
    EXPECT_EQ(undo_count(), 0U);
}

TEST_F(FreeTransformHandles, AGrabbedEdgeDoesNotJumpToThePointer) {
    open();
    // The press is 3 pixels inside the edge and the pointer ends at x 67. The edge must move by
    // the drag's 10 to 70, a width of 30; jumping to the pointer would give 27.
    const QPointF press = handle(Handle::Right) - QPointF(3.0, 0.0);
    drag(press, press + QPointF(10.0, 0.0));
    EXPECT_EQ(canvas.free_transform_session().rect, QRectF(40.0, 40.0, 30.0, 20.0));
}

TEST_F(FreeTransformHandles, EscapeCancelsAndADoubleClickCommits) {
    open();
    const QPointF inside = canvas.widget_position_f(QPointF(50.0, 50.0));
    drag(inside, inside + QPointF(5.0, 0.0));
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(bounds(2), (Rect{40, 40, 20, 20}));
    EXPECT_EQ(undo_count(), 0U);

    // After Escape the new session starts from the layer's own bounds, so the point inside is
    // still in the box and the first drag's 5 pixels do not count.
    open();
    // Far from every layer edge, so that the point does not snap.
    drag(inside, inside + QPointF(20.0, 0.0));
    const QPointF at = inside + QPointF(20.0, 0.0);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&canvas, &twice);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(bounds(2), (Rect{60, 40, 20, 20}));
    EXPECT_EQ(undo_count(), 1U);
}

// The red layer moved under the blue one composites: the preview's patches
// must show what the committed document flattens to.
TEST_F(FreeTransformHandles, TheCompositedPreviewMatchesTheCommit) {
    canvas.document()->find_layer(2)->set_opacity(0.8f);
    canvas.document_changed();
    open();
    const QPointF inside = canvas.widget_position_f(QPointF(50.0, 50.0));
    // The move is (70, 10), which puts the box at x 110 to 130. The blue layer starts at x 120, so
    // half of the red square lies under it and half over plain white, and both mixes are compared.
    drag(inside, canvas.widget_position_f(QPointF(120.0, 60.0)));
    ASSERT_TRUE(canvas.transform_needs_compositing());
    ASSERT_FALSE(canvas.transform_preview_patches().empty());
    ASSERT_FALSE(canvas.transform_base_image().isNull());
    // Compose what the screen shows: the base with the patches over it.
    QImage shown = canvas.transform_base_image().convertToFormat(QImage::Format_RGBA8888);
    for (const RenderedDocumentPatch& patch : canvas.transform_preview_patches()) {
        const QImage image = patch.image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A patch replaces the base pixels and is not blended over them, so it must
                // already hold the finished composite. Its rect places it in document pixels.
                shown.setPixelColor(patch.rect.x() + x, patch.rect.y() + y, image.pixelColor(x, y));
            }
        }
    }
    key(Qt::Key_Return);
    ASSERT_EQ(bounds(2), (Rect{110, 50, 20, 20}));
    const QImage flat = test::flatten_rgba64(*canvas.document()).convertToFormat(QImage::Format_RGBA8888);
    int largest = 0;
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = flat.pixelColor(x, y);
            // This keeps the largest difference found in red, green or blue at a pixel; alpha is
            // not compared.
            largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
        }
    }
    // One level of 255 is allowed, for rounding to 8 bits along two different paths.
    EXPECT_LE(largest, 1);
}

}  // namespace
}  // namespace velmor::ui
