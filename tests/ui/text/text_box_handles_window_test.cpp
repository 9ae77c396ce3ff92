// The handles of a text box opened with the Type tool on the real canvas
// of the shown window: where handles, bands and rotate zones sit, which one
// a press takes, resize drags on handles and bands, rotate drags with Shift
// snapping, which edits may turn, and the cursor Control shows; then the
// editor's box, flow and transform and the committed layer's metadata.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/vector_path.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_box_handles.h"

namespace velmor::ui {
namespace {

// Each instance owns its own window with one 800 x 600 document, so no test sees another's layers
// or open edit. The accessors look the canvas, editor and child widgets up again on each call
// instead of caching them, because a commit takes the editor and its handles away. Both editor()
// and child() can answer null, so tests assert on the pointer before using it.
class Boxes {
public:
    Boxes() {
        harness_.add_blank_document(800, 600);
        // The shown window has to be active before its widgets can hold the keyboard focus. The
        // wait's result is dropped, so a timeout does not by itself fail the test.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
        // At zoom 1.0 one document pixel covers one canvas pixel, so the drag lengths below can be
        // compared directly with box sizes and handle distances.
        canvas().set_zoom(1.0);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    // The search goes by object name and stays among the canvas's direct children, so a widget of
    // the same name nested deeper is not found. The answer is null when there is no such child.
    [[nodiscard]] QWidget* child(const char* name) {
        return canvas().findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
    void drag(QPoint from, QPoint to) { test::drag_on_canvas(canvas(), from, to); }
    // Control+Return ends the edit; a plain Return would go into the text. An edit must be open,
    // since editor() is passed on unchecked.
    void commit() { test::press_key(editor(), Qt::Key_Return, Qt::ControlModifier); }

    // Drags a handle widget by (dx, dy) canvas pixels, as the pointer does.
    void drag_widget(QWidget* widget, QPoint delta) {
        // Positions handed to QTest are local to the widget, while QCursor wants global ones. The
        // real cursor is set to the press point first, so that code asking QCursor::pos() gets the
        // same place as the press event.
        const QPoint at = widget->rect().center();
        QCursor::setPos(widget->mapToGlobal(at));
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(widget, at + delta);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at + delta);
        QCoreApplication::processEvents();
    }

private:
    test::WindowHarness harness_;
};

TEST(TextBoxHandleGeometry, HandlesBandsAndCornersSitAroundTheWidgetRectangle) {
    const TextBoxHandleLayout big = text_box_handle_layout(QRect(100, 50, 200, 100));
    EXPECT_FALSE(big.small);
    // QRect's two-point constructor includes both corners, so this band is 9 pixels thick: rows 44
    // to 49 lie outside the box and rows 50 to 52 inside. The other three bands keep the same six
    // outside and three inside, for example columns 297 to 299 inside and 300 to 305 outside on
    // the right. Lengthwise a band stops 13 pixels short of the corners, here 100 + 13 and 300 -
    // 13.
    EXPECT_EQ(big.bands[0], QRect(QPoint(113, 44), QPoint(287, 52)));    // top
    EXPECT_EQ(big.bands[1], QRect(QPoint(113, 147), QPoint(287, 155)));  // bottom
    EXPECT_EQ(big.bands[2], QRect(QPoint(94, 63), QPoint(102, 137)));    // left
    EXPECT_EQ(big.bands[3], QRect(QPoint(297, 63), QPoint(305, 137)));   // right
    const std::vector<QPoint> centres(big.handle_centres.begin(), big.handle_centres.end());
    // The order is part of the result: four corners first, then top, bottom, left and right. Right
    // and bottom centres sit at x + width and y + height, here 300 and 150, one more than
    // QRect::right() and QRect::bottom() would give.
    EXPECT_EQ(centres,
              (std::vector<QPoint>{
                  {100, 50}, {300, 50}, {100, 150}, {300, 150}, {200, 50}, {200, 150}, {100, 100}, {300, 100}}));
    struct Case {
        QRect rect;
        bool small;
    };
    // One side under 50 pixels is enough to make the box small, and exactly 50 on both sides is
    // not.
    for (const Case& c : {Case{{0, 0, 49, 80}, true}, Case{{0, 0, 50, 50}, false}, Case{{0, 0, 80, 49}, true}}) {
        EXPECT_EQ(text_box_handle_layout(c.rect).small, c.small) << c.rect.width() << "x" << c.rect.height();
    }
}

TEST(TextBoxHandleGeometry, ResizingStopsSixteenPixelsFromTheFixedEdges) {
    struct Case {
        const char* corner;
        int dx;
        int dy;
        QRect expected;
    };
    const QRect start(100, 50, 200, 100);
    // Only the edges in the handle's name move, and the name is matched without regard to case.
    // Dragging "left" by 500 would take that edge to 600, but the right edge stays at 300 and the
    // width stops at 16, so x becomes 284. For "TOPLEFT" the bottom edge at 150 is the fixed one,
    // hence y = 150 - 16 = 134. A "left" drag ignores dy, and a "top" drag moves no side edge.
    const std::vector<Case> cases{
        {"left", 500, 0, {284, 50, 16, 100}},      {"left", -30, 40, {70, 50, 230, 100}},
        {"right", -500, 0, {100, 50, 16, 100}},    {"bottomRight", 25, 35, {100, 50, 225, 135}},
        {"TOPLEFT", -10, 500, {90, 134, 210, 16}}, {"top", 0, -20, {100, 30, 200, 120}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_box_resized(QString::fromLatin1(c.corner), start, c.dx, c.dy), c.expected) << c.corner;
    }
    // A start below the minimum counts as 16.
    EXPECT_EQ(text_box_resized(QStringLiteral("right"), QRect(0, 0, 4, 4), 0, 0), QRect(0, 0, 16, 16));
}

TEST(TextBoxHandleGeometry, ShiftSnapsTheAbsoluteAngleToFifteenDegrees) {
    struct Case {
        double pointer;
        double base;
        bool snap;
        double expected;
    };
    // Snapping rounds the box's resulting angle, base plus pointer, and not the turn itself; the
    // returned value is the turn that leads there from the base. With base 10 and pointer 3 the
    // sum 13 goes to 15, so the answer is 5, while 10 - 3 = 7 lies under 7.5 and goes to 0, so the
    // answer is -10. Without snapping the turn is only wrapped, which makes 360 into 0 and 190
    // into -170.
    const std::vector<Case> cases{
        {3, 10, true, 5},                           // 13 -> 15
        {-3, 10, true, -10},                        // 7 -> 0
        {12, 10, true, 5},                          // 22 -> 15
        {13, 10, true, 20},                         // 23 -> 30
        {13, 10, false, 13},   {360, 0, false, 0},  // one whole turn
        {190, 0, false, -170},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(text_box_rotate_delta(c.pointer, 0, c.base, c.snap), c.expected, 1e-9) << c.pointer;
    }
}

TEST(TextBoxHandles, ABoxShowsItsHandlesAndANarrowOneOnlyItsCorners) {
    struct Case {
        const char* name;
        QPoint to;
        bool sides;
    };
    // Both end pixels of the drag count, so 100 to 299 is 200 wide and 100 to 148 is 49, one less
    // than a box needs for its side handles.
    for (const Case& c : {Case{"wide", {299, 199}, true}, Case{"49 wide", {148, 199}, false}}) {
        SCOPED_TRACE(c.name);
        Boxes b;
        b.drag({100, 100}, c.to);
        ASSERT_NE(b.editor(), nullptr);
        for (const char* corner : {"textBoxResizeHandleTopLeft", "textBoxResizeHandleTopRight",
                                   "textBoxResizeHandleBottomLeft", "textBoxResizeHandleBottomRight"}) {
            ASSERT_NE(b.child(corner), nullptr) << corner;
            EXPECT_TRUE(b.child(corner)->isVisible()) << corner;
            EXPECT_EQ(b.child(corner)->size(), QSize(9, 9)) << corner;
        }
        for (const char* side :
             {"textBoxResizeHandleTop", "textBoxResizeHandleRight", "textBoxResizeBandTop", "textBoxResizeBandLeft"}) {
            QWidget* widget = b.child(side);
            ASSERT_NE(widget, nullptr) << side;
            // In a narrow box the side handles and bands still exist and are merely hidden, so
            // code looking for them must test visibility and not just the pointer.
            EXPECT_EQ(widget->isVisible(), c.sides) << side;
        }
        // Corner handles centre on the editor's corners.
        const QRect box = b.editor()->geometry();
        EXPECT_EQ(b.child("textBoxResizeHandleTopLeft")->geometry().center(), box.topLeft());
        // QRect::bottomRight() is the last pixel inside the box, so one pixel is added each way to
        // reach the corner at x + width, y + height.
        EXPECT_EQ(b.child("textBoxResizeHandleBottomRight")->geometry().center(), box.bottomRight() + QPoint(1, 1));
        b.commit();
        // After the commit the handle is no longer a child of the canvas at all, not just hidden.
        EXPECT_EQ(b.child("textBoxResizeHandleTopLeft"), nullptr);
    }
}

TEST(TextBoxHandles, APressEightPixelsOutsideAHandleStillTakesItAndOverlapsTakeTheNearer) {
    Boxes b;
    b.drag({100, 100}, {299, 199});
    QWidget* corner = b.child("textBoxResizeHandleBottomRight");
    ASSERT_NE(corner, nullptr);
    const QRect square = corner->geometry();
    // The 9-pixel square reaches 4 pixels from its centre, so 4 + 8 is the last distance that
    // still takes the handle. One pixel further, nothing answers.
    EXPECT_EQ(b.window().text_editor_resize_handle_at(square.center() + QPoint(4 + 8, 0)), corner);
    EXPECT_EQ(b.window().text_editor_resize_handle_at(square.center() + QPoint(4 + 9, 0)), nullptr);
    // On a band away from the handles the band answers.
    QWidget* band = b.child("textBoxResizeBandTop");
    // The band starts 13 pixels from the corner, so this point is 33 pixels from the corner
    // handle's centre. That is beyond its reach of 12 and far from the handle in the middle of the
    // top edge.
    const QPoint on_band(band->geometry().left() + 20, band->geometry().center().y());
    EXPECT_EQ(b.window().text_editor_resize_handle_at(on_band), band);

    // In a 16-pixel box the corner handles' areas overlap: the nearer centre wins.
    b.commit();
    // Pixels 20 to 35 make a box 16 wide, so the two upper centres are 16 apart while each handle
    // reaches 12. Two pixels left of the midpoint the distances are 6 and 10, and both handles
    // could claim the press.
    b.drag({20, 230}, {35, 245});
    ASSERT_NE(b.editor(), nullptr);
    QWidget* left = b.child("textBoxResizeHandleTopLeft");
    QWidget* right = b.child("textBoxResizeHandleTopRight");
    const QPoint between = (left->geometry().center() + right->geometry().center()) / 2;
    EXPECT_EQ(b.window().text_editor_resize_handle_at(between - QPoint(2, 0)), left);
    EXPECT_EQ(b.window().text_editor_resize_handle_at(between + QPoint(2, 0)), right);
}

TEST(TextBoxHandles, DraggingHandlesResizesTheBoxAndPointTextBecomesBoxText) {
    {
        Boxes b;
        b.drag({100, 100}, {299, 199});
        QTextEdit* editor = b.editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(text_editor_box_width(*editor), 200);
        // The pointer goes 300 pixels past the right edge, so the limit has to hold against a drag
        // that would turn the box inside out.
        b.drag_widget(b.child("textBoxResizeHandleLeft"), {600, 0});
        ASSERT_EQ(b.editor(), editor);  // the press kept the edit open
        EXPECT_EQ(text_editor_box_width(*editor), 16);
        // 284 + 16 = 300. Clamping the width without also correcting x would shift the right edge.
        EXPECT_EQ(text_editor_document_x(*editor) + text_editor_box_width(*editor), 300);  // right edge fixed
        // An invalid QVariant means the dynamic property is unset: after the release no handle
        // counts as being dragged.
        EXPECT_FALSE(editor->property("velmor.activeTextResizeHandleName").isValid());
        // Now 16 pixels wide, the box has only its corner handles.
        EXPECT_FALSE(b.child("textBoxResizeBandBottom")->isVisible());
        // With dx = 0 the width stays at 16 and only the height grows, from 100 to 140.
        b.drag_widget(b.child("textBoxResizeHandleBottomRight"), {0, 40});
        EXPECT_EQ(text_editor_box_height(*editor), 140);
        test::type_characters(editor, QStringLiteral("Narrow"));
        b.commit();
        const Layer& layer = test::top_layer_without_text_preview(b.document());
        EXPECT_EQ(layer.metadata().at("velmor.text.box_width"), "16");
        EXPECT_EQ(layer.metadata().at("velmor.text.box_height"), "140");
    }
    {
        Boxes b;
        // A drag without any distance is a click, which opens point text instead of a box.
        b.drag({100, 100}, {100, 100});
        QTextEdit* editor = b.editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(text_editor_string(*editor, "velmor.documentTextFlow"), QStringLiteral("point"));
        // The width of point text is read from the editor and not written as a number here, so the
        // later check is relative: the drag adds its 50 pixels to whatever width was shown.
        const int width = text_editor_box_width(*editor);
        b.drag_widget(b.child("textBoxResizeHandleBottomRight"), {50, 30});
        EXPECT_EQ(text_editor_string(*editor, "velmor.documentTextFlow"), QStringLiteral("box"));
        EXPECT_EQ(text_editor_box_width(*editor), width + 50);
        EXPECT_EQ(text_editor_document_x(*editor), 100);
        test::type_characters(editor, QStringLiteral("Boxed"));
        b.commit();
        EXPECT_EQ(test::top_layer_without_text_preview(b.document()).metadata().at("velmor.text.flow"), "box");
    }
}

TEST(TextBoxHandles, TurningTheBoxWithShiftSnapsAndCommitsTheRotation) {
    Boxes b;
    // Pixels 60 to 259 and 60 to 159 make a 200 x 100 box, whose centre (160, 110) is used below.
    b.drag({60, 60}, {259, 159});
    QTextEdit* editor = b.editor();
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Turn"));
    // The press and the path of the turn lie outside the box, so there must be visible canvas
    // beyond its corner.
    ASSERT_TRUE(b.canvas().view_content_rect().contains(QPointF(editor->geometry().bottomRight() + QPoint(40, 40))));
    ASSERT_TRUE(text_editor_bool(*editor, "velmor.textBoxRotateZones"));
    QWidget* zone = b.child("textBoxRotateZoneBottomRight");
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->isVisible());
    // Outside the corner, clear of the handle square.
    const QPoint corner = editor->geometry().bottomRight() + QPoint(1, 1);
    // 18 pixels to the right is more than the 12 the corner handle reaches from its centre, so
    // this press turns the box and does not resize it.
    const QPoint press = corner + QPoint(18, 6);
    ASSERT_TRUE(b.window().text_box_rotate_zone_at(*editor, QPointF(press)).has_value());
    QCursor::setPos(b.canvas().mapToGlobal(press));
    // The press point is in canvas coordinates; subtracting the zone's position makes it local to
    // the zone widget.
    QTest::mousePress(zone, Qt::LeftButton, Qt::NoModifier, press - zone->pos());
    ASSERT_EQ(b.editor(), editor);
    // From the press on, the canvas holds the mouse grab. That is why the move and the release
    // below are sent to the canvas and not to the zone.
    EXPECT_EQ(QWidget::mouseGrabber(), &b.canvas());
    // Around the box centre (160, 110) by about 40 degrees, snapped to 45.
    const QPointF centre = b.canvas().widget_position_f(QPointF(160, 110));
    // With y growing downwards, a larger atan2 angle is clockwise on screen, so adding the turn
    // moves the pointer clockwise around the centre.
    const double start = std::atan2(press.y() - centre.y(), press.x() - centre.x());
    const double turn = 40.0 * M_PI / 180.0;
    const double radius = std::hypot(press.x() - centre.x(), press.y() - centre.y());
    // Rounding to whole pixels shifts the angle by less than half a degree at this radius of about
    // 130. Every angle from 37.5 to 52.5 snaps to 45, so the result does not depend on it.
    const QPoint to(static_cast<int>(std::lround(centre.x() + radius * std::cos(start + turn))),
                    static_cast<int>(std::lround(centre.y() + radius * std::sin(start + turn))));
    // QTest::mouseMove takes no modifiers, so the move goes through mouseEvent to carry Shift. The
    // release carries it too, so the turn ends snapped.
    QTest::mouseEvent(QTest::MouseMove, &b.canvas(), Qt::NoButton, Qt::ShiftModifier, to);
    QTest::mouseRelease(&b.canvas(), Qt::LeftButton, Qt::ShiftModifier, to);
    QCoreApplication::processEvents();
    const std::optional<LayerAffineTransform> m = text_editor_transform_override(*editor);
    ASSERT_TRUE(m.has_value());
    // Elements 0 and 1 are where the transform sends the x axis, so their atan2 is the box's
    // angle. The tight tolerance tells a snapped 45 from the pointer's 40.
    EXPECT_NEAR(std::atan2((*m)[1], (*m)[0]) * 180.0 / M_PI, 45.0, 1e-6);
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.forceBakedPreview"));
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.previewPaintsText"));
    EXPECT_TRUE(editor->property("velmor.textPreviewLayerId").isValid());
    // The centre stays where it was.
    const double w = text_editor_box_width(*editor);
    const double h = text_editor_box_height(*editor);
    // The box's own centre (w / 2, h / 2) is sent through the matrix and must land on the old
    // centre. For 200 x 100 at 45 degrees, 0.7071 * 100 - 0.7071 * 50 is about 35.4, so the x
    // offset must be about 124.6. A turn about the corner would leave the offsets unchanged and
    // fail here.
    EXPECT_NEAR((*m)[0] * w / 2 + (*m)[2] * h / 2 + (*m)[4], 160.0, 1e-6);
    EXPECT_NEAR((*m)[1] * w / 2 + (*m)[3] * h / 2 + (*m)[5], 110.0, 1e-6);
    b.commit();
    const Layer& layer = test::top_layer_without_text_preview(b.document());
    const std::optional<LayerAffineTransform> stored =
        parse_layer_affine_transform(layer.metadata().at("velmor.text.transform"));
    ASSERT_TRUE(stored.has_value());
    // The committed transform is stored as text, so the angle must also survive being written and
    // parsed again.
    EXPECT_NEAR(std::atan2((*stored)[1], (*stored)[0]) * 180.0 / M_PI, 45.0, 1e-6);
}

TEST(TextBoxHandles, OnlyPlainBoxTextMayTurn) {
    VectorPath area;
    PathSubpath square;
    square.closed = true;
    // The outline runs from (100, 100) to (250, 180) and so lies within the box dragged below.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{100, 100}, {250, 100}, {250, 180}, {100, 180}}) {
        square.anchors.push_back({x, y, x, y, x, y, false});
    }
    area.subpaths.push_back(square);
    struct Case {
        const char* name;
        std::function<void(MainWindow&, QTextEdit&)> change;  // null: plain box
    };
    // Each row after the first changes one thing on a freshly opened box, so a failure names the
    // condition that was missed. The last lambda holds a reference to area, which outlives the
    // list.
    const std::vector<Case> cases{
        {"plain box", nullptr},
        {"point text", [](MainWindow&, QTextEdit& e) { e.setProperty("velmor.documentTextFlow", "point"); }},
        {"vertical", [](MainWindow&, QTextEdit& e) { e.setProperty("velmor.documentTextOrientation", "vertical"); }},
        {"type mask", [](MainWindow&, QTextEdit& e) { e.setProperty("velmor.typeMask", true); }},
        {"area", [&area](MainWindow& w, QTextEdit& e) { w.set_text_editor_area(e, area); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes b;
        b.drag({100, 100}, {299, 199});
        QTextEdit* editor = b.editor();
        ASSERT_NE(editor, nullptr);
        if (c.change) {
            c.change(b.window(), *editor);
        }
        // An empty std::function converts to false, so only the first row counts as plain.
        const bool plain = !c.change;
        EXPECT_EQ(b.window().text_editor_box_rotatable(*editor), plain);
        // The rows change the editor directly, so the handles are updated before their visibility
        // is read.
        b.window().update_text_editor_handles(editor);
        // A missing zone and a hidden one both count as not turnable; the null check also keeps
        // isVisible() from being called on nothing.
        EXPECT_EQ(b.child("textBoxRotateZoneTopLeft") != nullptr && b.child("textBoxRotateZoneTopLeft")->isVisible(),
                  plain);
    }
}

TEST(TextBoxHandles, ControlOverTheEditorShowsTheMoveCursor) {
    Boxes b;
    b.drag({100, 100}, {299, 199});
    QTextEdit* editor = b.editor();
    ASSERT_NE(editor, nullptr);
    // The cursor is read from the viewport, the child widget of a QTextEdit that lies under the
    // pointer. No mouse event is sent, so the key alone must switch the shape, and its release
    // must bring the text cursor back.
    QTest::keyPress(editor, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(editor->viewport()->cursor().shape(), Qt::SizeAllCursor);
    QTest::keyRelease(editor, Qt::Key_Control);
    EXPECT_EQ(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
}

}  // namespace
}  // namespace velmor::ui
