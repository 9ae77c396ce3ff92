// The overlay that edits rotated, scaled, area and path text in place, on
// the real canvas of the shown window: its mapping between editor and
// canvas pixels, the handles and rotate zones it offers and in which order,
// hover cursors, box resize and path handle drags with real mouse events,
// its caret, the triple-click line range, and when the window shows it for
// an open edit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"

namespace velmor::ui {
namespace {

using Overlay = TransformedTextEditOverlay;

// A shown window with one document, and a plain editor on its canvas that an
// overlay of the test's own tracks.
class Framed {
public:
    // The document comes first because canvas() dereferences the window's active canvas. At zoom 1
    // text units, document pixels and canvas pixels have the same length, which keeps the expected
    // distances in the tests simple.
    Framed() {
        harness_.add_blank_document(800, 600);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        canvas().set_zoom(1.0);
        editor_ = new QTextEdit(&canvas());
        editor_->setFrameShape(QFrame::NoFrame);
        editor_->setGeometry(0, 0, 200, 100);
        editor_->show();
        overlay_ = new Overlay(canvas());
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] QTextEdit& editor() { return *editor_; }
    [[nodiscard]] Overlay& overlay() { return *overlay_; }

    // A box of w × h units placed by the transform.
    void frame_box(const QTransform& transform, double w, double h) {
        // The overlay takes the box from these editor properties, so they have to be set before
        // configure is called. The document width and height are whole numbers, and a fraction
        // would be cut off.
        editor_->setProperty("velmor.textVisibleLocalRect", QRectF(0, 0, w, h));
        editor_->setProperty("velmor.documentTextWidth", static_cast<int>(w));
        editor_->setProperty("velmor.documentTextHeight", static_cast<int>(h));
        overlay_->configure(editor_, transform, [this](QTextEdit*) { ++callbacks; });
    }
    // The open path (0, 0) to (length, 0) in text-local units.
    void frame_path(const QTransform& transform, double length, int text_size) {
        VectorPath path;
        PathSubpath sub;
        sub.closed = false;
        // The point pairs of each anchor coincide, so the segment is straight and a distance along
        // the path equals the x coordinate.
        sub.anchors = {PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{length, 0, length, 0, length, 0}};
        path.subpaths.push_back(sub);
        set_text_editor_path_properties(*editor_, TextPathFrame{path, full_text_path_range(path)});
        editor_->setProperty("velmor.documentTextSize", text_size);
        overlay_->configure(editor_, transform, [this](QTextEdit*) { ++callbacks; });
    }
    // The overlay point of a document point at zoom 1 in an upright view.
    [[nodiscard]] QPointF at_document(QPointF document_point) {
        // Overlay points are relative to the widget's top-left corner, and configure moves the
        // widget. Points therefore have to be computed after framing and go stale when the frame
        // changes.
        return canvas().widget_position_f(document_point) - QPointF(overlay_->pos());
    }
    // Mouse events carry whole pixels, so both ends are rounded. Tests on turned boxes allow for
    // that in their tolerances.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint a = from.toPoint();
        const QPoint b = to.toPoint();
        QTest::mousePress(overlay_, Qt::LeftButton, modifiers, a);
        QTest::mouseMove(overlay_, b);
        QTest::mouseRelease(overlay_, Qt::LeftButton, modifiers, b);
        // The overlay calls back to its owner later and not from within the release. Without this
        // the callback count would still be zero.
        QCoreApplication::processEvents();
    }

    // Raised by the callback that frame_box and frame_path install. Calling configure with an
    // empty callback, as some tests do, replaces it and stops the counting.
    int callbacks = 0;

private:
    test::WindowHarness harness_;
    // The canvas is the editor's Qt parent and deletes it, so the pointer owns nothing.
    QTextEdit* editor_ = nullptr;
    Overlay* overlay_ = nullptr;
};

TEST(TransformedTextOverlay, MapsEditorPixelsToTheCanvasAndBack) {
    Framed f;
    struct Case {
        const char* name;
        double zoom;
        double view_rotation;
        QTransform transform;
    };
    const std::vector<Case> cases{
        {"identity at zoom 2", 2.0, 0.0, QTransform()},
        {"rotated text", 1.0, 0.0, QTransform().translate(30, 40).rotate(30)},
        {"scaled text at zoom 0.5", 0.5, 0.0, QTransform::fromScale(2, 3)},
        {"turned view", 1.5, 20.0, QTransform().translate(10, 5).rotate(-15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.canvas().set_zoom(c.zoom);
        f.canvas().set_view_rotation(c.view_rotation);
        f.overlay().configure(&f.editor(), c.transform, {});
        const QPointF editor_point(10, 20);
        // An editor point is in zoomed pixels, so it is divided by the zoom before the text's
        // transform applies. At zoom 0.5 with scale (2, 3), (10, 20) becomes (20, 40) and then
        // (40, 120) in the document, which is (20, 60) canvas pixels from the document origin.
        const QPointF document = c.transform.map(editor_point / c.zoom);
        const QPointF canvas_point = f.overlay().map_editor_point_to_canvas(editor_point);
        // An upright view starts from the document origin rounded to a whole canvas pixel, while a
        // turned view uses the unrounded mapping. Using one formula for both could be off by a
        // fraction of a pixel, far above the tolerance.
        const QPointF expected =
            c.view_rotation == 0.0 ? document * c.zoom + QPointF(f.canvas().widget_position_for_document_point({0, 0}))
                                   : f.canvas().widget_position_f(document);
        EXPECT_NEAR(canvas_point.x(), expected.x(), 1e-6);
        EXPECT_NEAR(canvas_point.y(), expected.y(), 1e-6);
        // The transform is passed in again, so the way back does not depend on the one given to
        // configure.
        const std::optional<QPointF> back = f.overlay().map_canvas_point_to_editor(canvas_point, c.transform);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->x(), 10, 1e-6);
        EXPECT_NEAR(back->y(), 20, 1e-6);
    }
    // Identity at zoom 2: editor (10, 20) sits 10, 20 pixels from the document
    // origin.
    f.canvas().set_view_rotation(0.0);
    f.canvas().set_zoom(2.0);
    f.overlay().configure(&f.editor(), QTransform(), {});
    EXPECT_EQ(f.overlay().map_editor_point_to_canvas({10, 20}),
              QPointF(f.canvas().widget_position_for_document_point({0, 0})) + QPointF(10, 20));
    // A transform that cannot be inverted maps nothing back.
    EXPECT_FALSE(f.overlay().map_canvas_point_to_editor({5, 5}, QTransform(0, 0, 0, 0, 1, 1)).has_value());
}

TEST(TransformedTextOverlay, FramesTheTextAndPublishesItsHandles) {
    Framed f;
    f.frame_box(QTransform::fromTranslate(100, 80), 200, 100);
    const Overlay& o = f.overlay();
    ASSERT_TRUE(o.isVisible());
    // The framed polygon is the visual rectangle grown by 4; the widget 32 more.
    const QVariantList polygon = o.property("velmor.transformedTextEditorPolygon").toList();
    ASSERT_EQ(polygon.size(), 4);
    const QPointF origin = f.canvas().widget_position_f({100, 80});
    EXPECT_EQ(polygon[0].toPointF(), origin + QPointF(-4, -4));
    EXPECT_EQ(polygon[2].toPointF(), origin + QPointF(204, 104));
    // The widget reaches 4 + 32 = 36 pixels beyond the box on each side, and toAlignedRect rounds
    // outwards so that no part of a handle is cut off.
    EXPECT_EQ(o.geometry(), QRectF(origin + QPointF(-36, -36), origin + QPointF(236, 136)).toAlignedRect());
    const QVariantList corners = o.property("velmor.transformedTextResizeHandleCenters").toList();
    ASSERT_EQ(corners.size(), 4);
    // The corner list ends with the bottom-right one, an order that other tests here rely on when
    // they index it.
    EXPECT_EQ(corners[3].toPointF(), origin + QPointF(200, 100));
    EXPECT_EQ(o.property("velmor.transformedTextPathHandleCenters").toList().size(), 0);

    // A narrow box keeps only its corners.
    f.frame_box(QTransform::fromTranslate(100, 80), 31, 100);
    const QVariantList sides = o.property("velmor.transformedTextSideHandleCenters").toList();
    ASSERT_EQ(sides.size(), 4);
    for (const QVariant& side : sides) {
        EXPECT_FALSE(side.isValid());
    }
}

TEST(TransformedTextOverlay, HitTestsCornersBeforeBandsAndRotateZonesOutsideTheCorners) {
    Framed f;
    f.frame_box(QTransform::fromTranslate(100, 80), 200, 100);
    f.editor().setProperty("velmor.textBoxRotateZones", true);
    // Replaces the callback with an empty one, since this test only asks questions and drags
    // nothing.
    f.overlay().configure(&f.editor(), QTransform::fromTranslate(100, 80), {});
    const Overlay& o = f.overlay();
    const auto at = [&f](double x, double y) { return f.at_document({100 + x, 80 + y}); };
    struct Case {
        const char* name;
        QPointF point;
        Overlay::ResizeHandle handle;
    };
    // The point (7, -2) lies both in the corner's square and on the top edge's band, and the
    // corner must win or a corner could hardly be caught. An edge can be taken a few pixels
    // outside, as at 5 below the bottom, but not 10 pixels left of the box.
    const std::vector<Case> cases{
        {"top-left corner", at(0, 0), Overlay::TopLeft},
        {"corner square over the top band", at(7, -2), Overlay::TopLeft},
        {"top band", at(60, 2), Overlay::Top},
        {"right handle", at(200, 50), Overlay::Right},
        {"bottom band outside", at(120, 105), Overlay::Bottom},
        {"inside the box", at(60, 40), Overlay::None},
        {"beyond the near-box margin", at(-10, 50), Overlay::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(o.resize_handle_at(c.point), c.handle) << c.name;
    }
    // Rotate zones: 20 pixels out of a corner, not 30, only when allowed.
    const QPointF out20 = at(-14.14, -14.14);
    const std::optional<double> angle = o.rotate_corner_direction_at(out20);
    ASSERT_TRUE(angle.has_value());
    // The direction runs from the box's centre (100, 50) to its corner (0, 0), about -153.4
    // degrees with y pointing down. It does not depend on where in the zone the pointer is.
    EXPECT_NEAR(*angle, std::atan2(-50.0, -100.0) * 180 / 3.141592653589793, 1e-6);
    // 21.3 in both directions is about 30 pixels from the corner, beyond the zone.
    EXPECT_FALSE(o.rotate_corner_direction_at(at(-21.3, -21.3)).has_value());
    // The property is read at each query, so switching it off works without another configure.
    f.editor().setProperty("velmor.textBoxRotateZones", false);
    EXPECT_FALSE(o.rotate_corner_direction_at(out20).has_value());
}

TEST(TransformedTextOverlay, HoverCursorsFollowTheHandlesOnScreenDirection) {
    Framed f;
    struct Case {
        const char* name;
        double rotation;
        double x;
        double y;
        Qt::CursorShape shape;
    };
    // The shape follows the handle's direction after the rotation: the right side of a box turned
    // by 90 degrees faces down and needs the vertical cursor.
    const std::vector<Case> cases{
        {"bottom-right", 0, 200, 100, Qt::SizeFDiagCursor},
        {"right", 0, 200, 50, Qt::SizeHorCursor},
        {"right turned 90 degrees", 90, 200, 50, Qt::SizeVerCursor},
        {"text", 0, 60, 40, Qt::IBeamCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTransform t = QTransform().translate(300, 150).rotate(c.rotation);
        f.frame_box(t, 200, 100);
        f.overlay().update_hover_cursor(f.at_document(t.map(QPointF(c.x, c.y))), Qt::NoModifier);
        EXPECT_EQ(f.overlay().cursor().shape(), c.shape);
    }
    // The last case left the box unturned at (300, 150), so (360, 190) is the same inner point
    // that just gave the text cursor. With Control held it offers moving instead.
    f.overlay().update_hover_cursor(f.at_document(QPointF(360, 190)), Qt::ControlModifier);
    EXPECT_EQ(f.overlay().cursor().shape(), Qt::SizeAllCursor);
}

TEST(TransformedTextOverlay, ResizeDragsKeepTheOppositeEdgeAndStopAtSixteenUnits) {
    struct Case {
        const char* name;
        double rotation;
        QPointF handle;  // text-local
        QPointF delta;   // text-local
        QSize size;
        QPointF fixed;  // a text-local point of the start box that must stay on the
                        // canvas
        QPointF fixed_after;
    };
    // Dragging the top-left corner by 200 would turn a 100 by 50 box inside out. It stops at 16 by
    // 16, and the old bottom-right (100, 50) is the new (16, 16). Pulling the right side by 40
    // gives 140 by 50 and keeps the local origin in place although the box is turned.
    const std::vector<Case> cases{
        {"top-left far past the corner", 0, {0, 0}, {200, 200}, {16, 16}, {100, 50}, {16, 16}},
        {"right of a turned box", 30, {100, 25}, {40, 0}, {140, 50}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framed f;
        const QTransform t = QTransform().translate(300, 200).rotate(c.rotation);
        f.frame_box(t, 100, 50);
        f.drag(f.at_document(t.map(c.handle)), f.at_document(t.map(c.handle + c.delta)));
        QTextEdit& e = f.editor();
        EXPECT_EQ(text_editor_int(e, "velmor.documentTextWidth"), c.size.width());
        EXPECT_EQ(text_editor_int(e, "velmor.documentTextHeight"), c.size.height());
        EXPECT_EQ(text_editor_string(e, "velmor.documentTextFlow"), QStringLiteral("box"));
        // The visible rectangle described the old size, so the resize clears it instead of leaving
        // a stale frame behind.
        EXPECT_FALSE(e.property("velmor.textVisibleLocalRect").isValid());
        const std::optional<LayerAffineTransform> m = text_editor_transform_override(e);
        ASSERT_TRUE(m.has_value());
        // The six values are in QTransform's own order, m11, m12, m21, m22, dx, dy.
        const QTransform after((*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]);
        const QPointF before_point = t.map(c.fixed);
        const QPointF after_point = after.map(c.fixed_after);
        // One pixel of tolerance covers the pointer's rounding and the whole-number box size.
        EXPECT_NEAR(before_point.x(), after_point.x(), 1.0);
        EXPECT_NEAR(before_point.y(), after_point.y(), 1.0);
        // One deferred call back to the window for the whole drag.
        EXPECT_EQ(f.callbacks, 1);
    }
}

TEST(TransformedTextOverlay, PathHandleDragsKeepAMinimumSpanAndTheMiddleFlipsTheText) {
    struct Case {
        const char* name;
        double handle_x;     // along the path
        QPointF to;          // text-local pointer at the release
        TextPathRange span;  // arc lengths
        bool flipped;
        int callbacks;
    };
    // The start handle stops at 96, leaving 4 units before the end at 100. A pointer beside the
    // path counts by its nearest point, so (60, 3) sets the end to 60. With y pointing down, the
    // right of travel is positive y: 10 units across flips the text, while 5 are too few and
    // change nothing.
    const std::vector<Case> cases{
        {"start dragged past the end", 0, {120, 0}, {96, 100}, false, 1},
        {"end dragged back", 100, {60, 3}, {0, 60}, false, 1},
        {"middle 10 units to the right of travel", 50, {50, 10}, {0, 100}, true, 1},
        {"middle 5 units beside the path", 50, {50, 5}, {0, 100}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts the callback count at zero and undoes the previous
        // drag.
        Framed f;
        const QTransform t = QTransform::fromTranslate(200, 150);
        f.frame_path(t, 100, 8);
        const QVariantList centres = f.overlay().property("velmor.transformedTextPathHandleCenters").toList();
        ASSERT_EQ(centres.size(), 3);
        f.drag(f.at_document(t.map(QPointF(c.handle_x, 0))), f.at_document(t.map(c.to)));
        const std::optional<TextPathFrame> frame = text_editor_path(f.editor());
        ASSERT_TRUE(frame.has_value());
        // The range is stored as path parameters, so the curve converts them to distances before
        // they are compared with the cases.
        const TextPathCurve curve(frame->path, 1.0);
        EXPECT_NEAR(curve.distance_at_parameter(frame->range.start), c.span.start, 0.1);
        EXPECT_NEAR(curve.distance_at_parameter(frame->range.end), c.span.end, 0.1);
        // Flipping reverses the path itself, so its first anchor is then the one at x 100. The
        // full range stays 0 to 100 along the new direction.
        EXPECT_EQ(frame->path.subpaths.front().anchors.front().x == 100.0, c.flipped);
        EXPECT_EQ(f.callbacks, c.callbacks);
    }
}

TEST(TransformedTextOverlay, PathTextShowsNoBoxHandlesAndTakesTextOnlyNearThePath) {
    Framed f;
    f.editor().setPlainText(QStringLiteral("Along"));
    f.frame_path(QTransform::fromTranslate(200, 150), 100, 20);
    // Reach at zoom 1 with size 20: 8 + 32 units.
    EXPECT_DOUBLE_EQ(f.overlay().path_text_reach(), 40.0);
    for (const QVariant& corner : f.overlay().property("velmor.transformedTextResizeHandleCenters").toList()) {
        EXPECT_FALSE(corner.isValid());
    }
    // The path runs along y 150. The first point is 10 units from it and within the reach of 40,
    // the second is 45 away and maps to no text position.
    EXPECT_TRUE(f.overlay().cursor_position_for_overlay_point(f.at_document({230, 160})).has_value());
    EXPECT_FALSE(f.overlay().cursor_position_for_overlay_point(f.at_document({230, 195})).has_value());
    f.editor().setProperty("velmor.documentTextSize", 5);
    // A quarter of the text size does not bring the reach down to a quarter: 20 units remain, so
    // small text can still be hit.
    EXPECT_DOUBLE_EQ(f.overlay().path_text_reach(), 20.0);
}

TEST(TransformedTextOverlay, TheCaretIsAtLeastThreePixelsWideAndLiesFlatForVerticalText) {
    Framed f;
    f.editor().setPlainText(QStringLiteral("Caret"));
    struct Case {
        const char* name;
        int cursor_width;
        bool vertical;
        double across;  // the caret's extent across its line
    };
    for (const Case& c : {Case{"width 1", 1, false, 3}, Case{"width 5", 5, false, 5}, Case{"vertical", 1, true, 3}}) {
        SCOPED_TRACE(c.name);
        f.editor().setCursorWidth(c.cursor_width);
        f.editor().setProperty("velmor.documentTextOrientation", c.vertical ? "vertical" : "horizontal");
        f.frame_box(QTransform::fromTranslate(100, 100), 200, 100);
        // The caret polygon is published while painting, and repaint paints at once, so the
        // property below is current.
        f.overlay().repaint();
        const QVariantList caret = f.overlay().property("velmor.transformedTextCaretPolygon").toList();
        ASSERT_EQ(caret.size(), 4);
        const QPointF a = caret[0].toPointF();
        // A vertical line's caret lies flat, so its thickness runs from corner 0 to corner 3 and
        // not from 0 to 1.
        const QPointF b = caret[c.vertical ? 3 : 1].toPointF();
        EXPECT_NEAR(std::hypot(b.x() - a.x(), b.y() - a.y()), c.across, 1e-6);
    }
}

TEST(TransformedTextOverlay, TripleClickLineRangesDropTrailingSpaces) {
    Framed f;
    f.editor().setPlainText(QStringLiteral("one two  \n    \nlast"));
    struct Case {
        int position;
        std::pair<int, int> range;
    };
    // The first line ends at 7 without its two spaces. The second starts at 10 and holds only
    // spaces, so its range is empty at its start. "last" covers 15 to 19, and a position past the
    // end, 99, counts as being in the last line.
    for (const Case& c : {Case{2, {0, 7}}, Case{12, {10, 10}}, Case{17, {15, 19}}, Case{99, {15, 19}}}) {
        EXPECT_EQ(text_editor_line_range_at(f.editor(), c.position), c.range) << c.position;
    }
    // Armed by a double-click, used (and disarmed) by the next press nearby.
    arm_text_editor_triple_click(f.editor(), {50, 50});
    // One pixel of movement is allowed. The successful press uses up the armed state, so the same
    // press fails when asked again.
    EXPECT_TRUE(text_editor_press_completes_triple_click(f.editor(), {51, 49}));
    EXPECT_FALSE(text_editor_press_completes_triple_click(f.editor(), {51, 49}));
    arm_text_editor_triple_click(f.editor(), {50, 50});
    EXPECT_FALSE(text_editor_press_completes_triple_click(f.editor(), {50 + 40, 50}));
}

// The Type tool on the window's canvas, with the editor it opens.
class Typing {
public:
    // A document has to exist before the canvas is used. The Type tool is then active, so a drag
    // or click on the canvas opens an editor through the window's own handling.
    Typing() {
        harness_.add_blank_document(800, 600);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
        canvas().set_zoom(1.0);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }
    // Looked up anew on each call, and null while no edit is open. A test that must prove an edit
    // survived keeps the first pointer and compares.
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    [[nodiscard]] Overlay* overlay() { return transformed_text_edit_overlay_for_canvas(&canvas()); }
    [[nodiscard]] QWidget* child(const char* name) {
        return canvas().findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
    // Waits until the text preview has caught up, then deletes the objects queued with
    // deleteLater. Only after that do null checks on the overlay or the handle widgets show the
    // final state. It returns false when no edit is open, so it cannot be used after a commit.
    [[nodiscard]] bool settled() {
        QTextEdit* e = editor();
        return e != nullptr && test::wait_until([e] { return !text_editor_bool(*e, "velmor.textPreviewPending"); }) &&
               test::wait_until([] {
                   QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                   return true;
               });
    }
    // A visible overlay is not enough: it must track the open editor, and that editor must be
    // marked as shown through the overlay.
    [[nodiscard]] bool overlay_shows_edit() {
        Overlay* o = overlay();
        return o != nullptr && o->isVisible() && o->tracked_editor() == editor() &&
               text_editor_bool(*editor(), "velmor.transformedPreviewOverlayActive");
    }
    // Drags in overlay pixels with real mouse events.
    void drag_overlay(QPointF from, QPointF to) {
        Overlay* o = overlay();
        // The real cursor is put at the press as well, so code that asks for the global position
        // sees the same place as the event.
        QCursor::setPos(o->mapToGlobal(from.toPoint()));
        QTest::mousePress(o, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        QTest::mouseMove(o, to.toPoint());
        QTest::mouseRelease(o, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        QCoreApplication::processEvents();
    }
    // Control+Return ends the edit and keeps the text, while plain Return would start a new
    // paragraph.
    void commit() { test::press_key(editor(), Qt::Key_Return, Qt::ControlModifier); }

private:
    test::WindowHarness harness_;
};

TEST(TransformedTextEditing, ATurnedViewHandsBoxTextToTheOverlayAndAnUprightOneTakesItBack) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {299, 199});
    ASSERT_NE(t.editor(), nullptr);
    test::type_characters(t.editor(), QStringLiteral("Turned view"));
    ASSERT_TRUE(t.settled());
    // In an upright view the plain editor handles box text by itself, with its handles as separate
    // child widgets of the canvas.
    EXPECT_FALSE(t.overlay_shows_edit());
    ASSERT_NE(t.child("textBoxResizeHandleTopLeft"), nullptr);
    EXPECT_TRUE(t.child("textBoxResizeHandleTopLeft")->isVisible());

    t.canvas().set_view_rotation(15.0);
    ASSERT_TRUE(t.settled());
    EXPECT_TRUE(text_editor_bool(*t.editor(), "velmor.previewPaintsText"));
    ASSERT_TRUE(t.overlay_shows_edit());
    // The overlay draws its own handles; the widgets went.
    EXPECT_EQ(t.child("textBoxResizeHandleTopLeft"), nullptr);
    // Its frame follows the turned box: the top edge climbs 15 degrees on screen.
    const QVariantList polygon = t.overlay()->property("velmor.transformedTextEditorPolygon").toList();
    ASSERT_EQ(polygon.size(), 4);
    // The first two polygon points are the ends of the top edge, so their direction on screen is
    // the box's turn.
    const QPointF edge = polygon[1].toPointF() - polygon[0].toPointF();
    EXPECT_NEAR(std::atan2(edge.y(), edge.x()) * 180 / M_PI, 15.0, 0.5);
    // The input method is told where the turned caret stands.
    t.overlay()->repaint();
    const QVariantList caret = t.overlay()->property("velmor.transformedTextCaretPolygon").toList();
    ASSERT_EQ(caret.size(), 4);
    QPolygonF caret_polygon;
    for (const QVariant& corner : caret) {
        caret_polygon << corner.toPointF();
    }
    // The input method rectangle is given in the editor's own coordinates, so it is mapped to the
    // canvas before it is compared. The turned caret has no upright rectangle of its own, so its
    // bounding box is used.
    const QRect ime = t.editor()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint ime_on_canvas = t.editor()->viewport()->mapTo(&t.canvas(), ime.topLeft());
    EXPECT_LE((QPointF(ime_on_canvas) - caret_polygon.boundingRect().topLeft()).manhattanLength(), 2.0);

    t.canvas().set_view_rotation(0.0);
    ASSERT_TRUE(t.settled());
    EXPECT_FALSE(text_editor_bool(*t.editor(), "velmor.transformedPreviewOverlayActive"));
    // The overlay must really be gone and not just hidden, and the handle widgets must be made
    // again.
    EXPECT_EQ(t.overlay(), nullptr);
    ASSERT_NE(t.child("textBoxResizeHandleTopLeft"), nullptr);
    EXPECT_TRUE(t.child("textBoxResizeHandleTopLeft")->isVisible());
}

TEST(TransformedTextEditing, AResizeOnTheOverlayOfATurnedBoxIsCommittedWithTheLayer) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {299, 199});
    QTextEdit* editor = t.editor();
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Wide"));
    t.canvas().set_view_rotation(20.0);
    ASSERT_TRUE(t.settled());
    ASSERT_TRUE(t.overlay_shows_edit());
    // Read before the drag, so the expected width is relative to what the first drag really
    // created.
    const int width = text_editor_box_width(*editor);
    const QVariantList sides = t.overlay()->property("velmor.transformedTextSideHandleCenters").toList();
    ASSERT_EQ(sides.size(), 4);
    ASSERT_TRUE(sides[3].isValid());  // the right handle
    // Handle centres are published in canvas pixels, while the drag takes overlay pixels.
    const QPointF right = sides[3].toPointF() - QPointF(t.overlay()->pos());
    // 40 pixels along the box's own x axis, turned with the view.
    const double a = 20.0 * M_PI / 180.0;
    t.drag_overlay(right, right + QPointF(40 * std::cos(a), 40 * std::sin(a)));
    ASSERT_TRUE(t.settled());
    // The resize must go on in the same editor, because a replacement would lose the caret and
    // undo state.
    ASSERT_EQ(t.editor(), editor);
    EXPECT_NEAR(text_editor_box_width(*editor), width + 40, 1);
    // Pulling the right side leaves the left edge fixed, and the turn belongs to the view, so the
    // box's document position stays at 100, 100.
    EXPECT_EQ(text_editor_document_x(*editor), 100);
    EXPECT_EQ(text_editor_document_y(*editor), 100);
    t.commit();
    // The temporary preview layer is skipped, so these values come from the layer the commit left
    // behind.
    const Layer& layer = test::top_layer_without_text_preview(t.document());
    EXPECT_NEAR(std::stoi(layer.metadata().at("velmor.text.box_width")), width + 40, 1);
    EXPECT_EQ(layer.metadata().at("velmor.text.flow"), "box");
}

TEST(TransformedTextEditing, AreaAndPathTextAlwaysUseTheOverlay) {
    struct Case {
        const char* name;
        bool path;
    };
    for (const Case& c : {Case{"area", false}, Case{"path", true}}) {
        SCOPED_TRACE(c.name);
        Typing t;
        VectorPath shape;
        PathSubpath sub;
        // The outline decides the kind of text: a closed one is filled as an area, an open one
        // carries text along it.
        sub.closed = !c.path;
        const auto anchor = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
        sub.anchors =
            c.path ? std::vector<PathAnchor>{anchor(100, 200), anchor(500, 200)}
                   : std::vector<PathAnchor>{anchor(100, 100), anchor(400, 100), anchor(400, 300), anchor(100, 300)};
        shape.subpaths.push_back(sub);
        // Both go through the same entry point. The area is passed as a plain shape, the path as a
        // frame with the range its text may use.
        if (c.path) {
            t.window().add_text_at({100, 200}, QRect(), true, std::nullopt, std::nullopt,
                                   TextPathFrame{shape, full_text_path_range(shape)});
        } else {
            t.window().add_text_at({100, 100}, QRect(), true, shape);
        }
        ASSERT_NE(t.editor(), nullptr);
        test::type_characters(t.editor(), QStringLiteral("Contour"));
        ASSERT_TRUE(t.settled());
        ASSERT_TRUE(t.overlay_shows_edit());
        EXPECT_EQ(t.overlay()->property("velmor.transformedTextPathHandleCenters").toList().size(), c.path ? 3 : 0);
        if (c.path) {
            // The end handle dragged back to the middle of the path.
            const QVariantList centres = t.overlay()->property("velmor.transformedTextPathHandleCenters").toList();
            // The handles are listed as start, end and middle, so index 1 is the end.
            const QPointF end = centres[1].toPointF() - QPointF(t.overlay()->pos());
            const QPointF middle = t.canvas().widget_position_f({300, 200}) - QPointF(t.overlay()->pos());
            t.drag_overlay(end, middle);
            ASSERT_TRUE(t.settled());
        }
        t.commit();
        // settled() needs an open editor, so the queued deletions are run directly here before the
        // overlay is expected to be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(t.overlay(), nullptr);
        const Layer& layer = test::top_layer_without_text_preview(t.document());
        if (c.path) {
            const std::optional<VectorPath> path = text_path_for_layer(layer);
            ASSERT_TRUE(path.has_value());
            const TextPathRange range = text_path_range_for_layer(layer, *path);
            const TextPathCurve curve(*path, 1.0);
            // The path is 400 long, and its end was pulled back from x 500 to 300, so 200 remain.
            // The tolerance of 2 covers the rounded pointer.
            EXPECT_NEAR(curve.distance_at_parameter(range.end) - curve.distance_at_parameter(range.start), 200, 2);
        }
    }
}

TEST(TransformedTextEditing, ClicksOnTheOverlayPlaceTheCaretAndATripleClickSelectsTheLine) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {399, 199});
    QTextEdit* editor = t.editor();
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("first words  "));
    test::press_key(editor, Qt::Key_Return);
    test::type_characters(editor, QStringLiteral("second"));
    t.canvas().set_view_rotation(10.0);
    ASSERT_TRUE(t.settled());
    ASSERT_TRUE(t.overlay_shows_edit());
    Overlay& o = *t.overlay();
    // Near the start of the first line, in the text's own frame.
    QTextCursor start_cursor = editor->textCursor();
    // The caret is put at position 1 and painted only to learn where that position lies on the
    // turned canvas. The middle of two opposite corners gives a point well inside it.
    start_cursor.setPosition(1);
    editor->setTextCursor(start_cursor);
    o.repaint();
    const QVariantList caret = o.property("velmor.transformedTextCaretPolygon").toList();
    ASSERT_EQ(caret.size(), 4);
    const QPointF at = (caret[0].toPointF() + caret[2].toPointF()) / 2 - QPointF(o.pos());
    // Moves the caret away first, so the click has to bring it back to 1 and cannot pass by doing
    // nothing.
    test::press_key(editor, Qt::Key_End);
    QTest::mouseClick(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_EQ(editor->textCursor().position(), 1);
    EXPECT_FALSE(editor->textCursor().hasSelection());
    QTest::mouseDClick(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("first"));
    // The third press close to the double-click widens the word to the whole line, without its two
    // trailing spaces.
    QTest::mousePress(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseRelease(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("first words"));
    // The next press only places the caret again.
    QTest::mouseClick(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_FALSE(editor->textCursor().hasSelection());
    // A drag from there selects along the turned line.
    QTextCursor later = editor->textCursor();
    later.setPosition(5);
    editor->setTextCursor(later);
    o.repaint();
    const QVariantList later_caret = o.property("velmor.transformedTextCaretPolygon").toList();
    ASSERT_EQ(later_caret.size(), 4);
    const QPointF to = (later_caret[0].toPointF() + later_caret[2].toPointF()) / 2 - QPointF(o.pos());
    QTest::mousePress(&o, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseMove(&o, to.toPoint());
    QTest::mouseRelease(&o, Qt::LeftButton, Qt::NoModifier, to.toPoint());
    QCoreApplication::processEvents();
    // The drag runs from position 1 to 5 of "first words", so the leading "f" stays out. The
    // selecting state must end with the release, or later moves would keep extending the
    // selection.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("irst"));
    EXPECT_FALSE(o.selecting());
}

TEST(TransformedTextEditing, TheOverlaysRotateZoneTurnsTheTurnedBoxFurther) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {299, 199});
    QTextEdit* editor = t.editor();
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Turn more"));
    const double a = 10.0 * M_PI / 180.0;
    // A box already turned 10 degrees about its corner.
    set_text_editor_transform_override(*editor, {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 100, 100});
    // The override was set directly on the editor, so the layout and the preview have to be
    // brought up to date before the overlay takes the edit.
    t.window().relayout_text_editor(editor, false);
    t.window().update_text_editor_preview(editor);
    ASSERT_TRUE(t.settled());
    ASSERT_TRUE(t.overlay_shows_edit());
    Overlay& o = *t.overlay();
    const QVariantList corners = o.property("velmor.transformedTextResizeHandleCenters").toList();
    ASSERT_EQ(corners.size(), 4);
    // 20 pixels out of the bottom-right corner, away from the box.
    const QPointF corner = corners[3].toPointF();
    // The middle between two opposite corners is the box's centre whatever its turn, and the
    // rotation is measured round it.
    const QPointF centre = (corners[0].toPointF() + corner) / 2;
    const QPointF out = (corner - centre) / std::hypot(corner.x() - centre.x(), corner.y() - centre.y());
    const QPointF press = corner + 20 * out;
    ASSERT_TRUE(t.window().text_box_rotate_zone_at(*editor, press).has_value());
    // The window's query takes canvas coordinates, the overlay's takes its own, hence the
    // subtraction.
    o.update_hover_cursor(press - QPointF(o.pos()), Qt::NoModifier);
    EXPECT_EQ(o.cursor().shape(), Qt::BitmapCursor);
    // About 30 degrees further round the centre with Shift: snapped to an absolute 45.
    const double turn = 32.0 * M_PI / 180.0;
    // The box stands at 10 degrees and the pointer goes 32 further, to 42, which Shift snaps to
    // 45. The resulting angle is snapped, not the turn.
    const QPointF r = press - centre;
    const QPointF to = centre + QPointF(r.x() * std::cos(turn) - r.y() * std::sin(turn),
                                        r.x() * std::sin(turn) + r.y() * std::cos(turn));
    QCursor::setPos(t.canvas().mapToGlobal(press.toPoint()));
    QTest::mousePress(&o, Qt::LeftButton, Qt::NoModifier, (press - QPointF(o.pos())).toPoint());
    // QTest::mouseMove cannot carry modifiers, so the move is sent as a general mouse event with
    // Shift. Move and release go to the canvas, although the press was on the overlay.
    QTest::mouseEvent(QTest::MouseMove, &t.canvas(), Qt::NoButton, Qt::ShiftModifier, to.toPoint());
    QTest::mouseRelease(&t.canvas(), Qt::LeftButton, Qt::ShiftModifier, to.toPoint());
    QCoreApplication::processEvents();
    ASSERT_EQ(t.editor(), editor);
    const std::optional<LayerAffineTransform> m = text_editor_transform_override(*editor);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(std::atan2((*m)[1], (*m)[0]) * 180.0 / M_PI, 45.0, 1e-6);
    ASSERT_TRUE(t.settled());
    EXPECT_TRUE(t.overlay_shows_edit());
}

TEST(TransformedTextOverlay, TheOverflowTooltipShowsOnlyOverTheBottomRightHandleOfABoxWithHiddenLines) {
    Framed f;
    f.frame_box(QTransform::fromTranslate(100, 80), 200, 100);
    const auto tooltip_at = [&f](QPointF document_point) {
        // Hides the tooltip of an earlier call and waits until it is gone, or that one could be
        // taken for the answer to this request. An empty string means that none appeared.
        QToolTip::hideText();
        EXPECT_TRUE(test::wait_until([] { return !QToolTip::isVisible(); }));
        const QPoint at = f.at_document(document_point).toPoint();
        QHelpEvent help(QEvent::ToolTip, at, f.overlay().mapToGlobal(at));
        QCoreApplication::sendEvent(&f.overlay(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // (300, 180) is the bottom-right corner of the box at (100, 80). Without the hidden-lines mark
    // even this handle shows nothing.
    EXPECT_EQ(tooltip_at({300, 180}), QString());
    f.editor().setProperty("velmor.textHiddenLines", true);
    EXPECT_EQ(tooltip_at({300, 180}), QStringLiteral("Some text does not fit. Drag to enlarge the box."));
    EXPECT_EQ(tooltip_at({100, 80}), QString());
    QToolTip::hideText();
}

TEST(TransformedTextEditing, TextInItsPsdFrameStaysInThePlainEditorUnderATurnedView) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {299, 199});
    ASSERT_NE(t.editor(), nullptr);
    test::type_characters(t.editor(), QStringLiteral("Framed"));
    t.canvas().set_view_rotation(15.0);
    ASSERT_TRUE(t.settled());
    ASSERT_TRUE(t.overlay_shows_edit());
    t.editor()->setProperty("velmor.usesPsdTextFrame", true);
    // The choice between the overlay and the plain editor is made again during relayout, so the
    // property has an effect only after this call. The view is still turned when the overlay goes.
    t.window().relayout_text_editor(t.editor(), false);
    ASSERT_TRUE(t.settled());
    EXPECT_FALSE(text_editor_bool(*t.editor(), "velmor.transformedPreviewOverlayActive"));
    EXPECT_EQ(t.overlay(), nullptr);
}

TEST(TransformedTextEditing, ThePlainEditorSelectsWordsAndLinesByTheRenderersLayout) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {399, 199});
    QTextEdit* editor = t.editor();
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("alpha beta   "));
    test::press_key(editor, Qt::Key_Return);
    test::type_characters(editor, QStringLiteral("gamma"));
    ASSERT_TRUE(t.settled());
    ASSERT_FALSE(t.overlay_shows_edit());
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(2);
    editor->setTextCursor(cursor);
    // The point of position 2 is taken from the caret itself, and the caret is then sent to the
    // line's end so that the click has to move it.
    const QPoint at = text_editor_viewport_caret_rect(*editor).center();
    test::press_key(editor, Qt::Key_End);
    QWidget* viewport = editor->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(editor->textCursor().position(), 2);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("alpha"));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    // The line is selected without its three trailing spaces, as on the overlay.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("alpha beta"));
    // Shift extends from the caret instead.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    test::press_key(editor, Qt::Key_End);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at);
    // End left the caret at 13, after the trailing spaces, and it becomes the fixed end. The
    // selection runs back to 2 and keeps the spaces, unlike the triple-click.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("pha beta   "));
}

TEST(TransformedTextEditing, APressBesideTheHandlesEndsTheEditAndStartsNoNewText) {
    struct Case {
        const char* name;
        double view_rotation;
    };
    for (const Case& c : {Case{"upright", 0.0}, Case{"turned view", 15.0}}) {
        SCOPED_TRACE(c.name);
        Typing t;
        test::drag_on_canvas(t.canvas(), {100, 100}, {299, 199});
        ASSERT_NE(t.editor(), nullptr);
        test::type_characters(t.editor(), QStringLiteral("Ends here"));
        t.canvas().set_view_rotation(c.view_rotation);
        ASSERT_TRUE(t.settled());
        // Counted without the preview layer, which comes and goes with the edit and would upset
        // the comparison.
        const std::size_t layers = test::layers_without_text_preview(t.document());
        // A drag that ends where it began is a click, here well outside the box and its handles.
        // It is used up by ending the edit, so it must not add a layer or open an editor.
        test::drag_on_canvas(t.canvas(), {500, 400}, {500, 400});
        EXPECT_EQ(t.editor(), nullptr);
        EXPECT_EQ(test::layers_without_text_preview(t.document()), layers);
        EXPECT_EQ(test::top_layer_without_text_preview(t.document()).metadata().at("velmor.text"), "Ends here");
        // The next press starts new text again.
        test::drag_on_canvas(t.canvas(), {500, 400}, {500, 400});
        EXPECT_NE(t.editor(), nullptr);
    }
}

TEST(TransformedTextEditing, ATypeDragOnATextLayerOpensItAndSelectsFromThePress) {
    Typing t;
    // A click instead of a drag starts point text, which has no frame.
    test::drag_on_canvas(t.canvas(), {100, 100}, {100, 100});
    ASSERT_NE(t.editor(), nullptr);
    test::type_characters(t.editor(), QStringLiteral("alpha beta gamma"));
    t.commit();
    ASSERT_EQ(t.editor(), nullptr);
    const Layer& layer = test::top_layer_without_text_preview(t.document());
    const Rect b = layer.bounds();
    // From just left of the first letter to far past the last one.
    const QPoint from = t.canvas().widget_position_for_document_point({b.x + 1, b.y + b.height / 2});
    const QPoint to = t.canvas().widget_position_for_document_point({b.x + b.width + 60, b.y + b.height / 2});
    QTest::mousePress(&t.canvas(), Qt::LeftButton, Qt::NoModifier, from);
    // The press alone must open the layer's text, with a caret and no selection yet. The rest of
    // the drag goes on in that same editor.
    QTextEdit* editor = t.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->textCursor().hasSelection());
    QTest::mouseMove(&t.canvas(), to);
    QTest::mouseRelease(&t.canvas(), Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.editor(), editor);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("alpha beta gamma"));
    // The anchor stays at the press and only the position follows the pointer, which ends past the
    // last letter and selects to the end of the text.
    EXPECT_EQ(editor->textCursor().anchor(), 0);
}

TEST(TransformedTextEditing, ASelectionDragLeavesAnEditorThatReplacedItsOwnAlone) {
    Typing t;
    test::drag_on_canvas(t.canvas(), {100, 100}, {100, 100});
    ASSERT_NE(t.editor(), nullptr);
    test::type_characters(t.editor(), QStringLiteral("first"));
    const QPointF far = t.canvas().widget_position_for_document_point({700, 100});
    // Passing true begins a selection drag in the editor that is open now, and false continues it.
    EXPECT_TRUE(t.window().extend_text_entry_selection(far, true));
    t.commit();
    test::drag_on_canvas(t.canvas(), {100, 400}, {100, 400});
    QTextEdit* second = t.editor();
    ASSERT_NE(second, nullptr);
    test::type_characters(second, QStringLiteral("second"));
    // The drag belonged to the first editor, which the commit closed. Continuing it must fail and
    // leave the new editor's selection alone.
    EXPECT_FALSE(t.window().extend_text_entry_selection(far, false));
    EXPECT_FALSE(second->textCursor().hasSelection());
    // A drag begun in this editor extends from its caret, clamped to the text.
    QTextCursor cursor = second->textCursor();
    cursor.setPosition(3);
    second->setTextCursor(cursor);
    ASSERT_TRUE(t.window().extend_text_entry_selection(far, true));
    EXPECT_TRUE(
        t.window().extend_text_entry_selection(t.canvas().widget_position_for_document_point({700, 400}), false));
    // The selection starts at the caret's position 3 and not at the pointer. The pointer is far
    // right of the text and is held to its end, which leaves "ond" of "second".
    EXPECT_EQ(second->textCursor().selectedText(), QStringLiteral("ond"));
}

}  // namespace
}  // namespace velmor::ui
