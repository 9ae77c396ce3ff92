// Drag readouts and alignment lines on the real main window's canvas: Move
// drags that snap a layer's edges and centre to another layer (or keep their
// delta with Control, snapping off and the layers that give no lines), the
// line and the readout box grabbed from the canvas mid-drag, the status echo,
// the size pill of Rect, marquee, artboard and crop drags read back from the
// picture, the guide drag's readout, the text box outline, the marquee's Space
// move onto a guide, and where readout boxes go near the widget's edges.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

using Kind = CanvasWidget::SnapMatch::Kind;

// A translucent pill painted over itself moves its inside by under 20 levels
// (its antialiased outer edge by more: the comparisons keep inside it).
constexpr int kRepaintTolerance = 24;

Layer square(std::uint64_t id, QRect rect) {
    return test::placed_layer(id, test::solid_rgba8(rect.width(), rect.height(), 200, 40, 40), rect.x(), rect.y());
}

// The canvas's own picture, without its scroll bars.
QImage picture(CanvasWidget& canvas) {
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image.convertToFormat(QImage::Format_RGB32);
}

std::string text_of(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Pixels of `area` that differ by more than `tolerance` levels.
int mismatches(const QImage& a, const QImage& b, const QRect& area, int tolerance = 6) {
    int count = 0;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// The pixels of `area` that are dark (a heads-up box on a white document).
QRect dark_box(const QImage& image, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 110) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

struct DragReadoutsWindow : testing::Test {
    DragReadoutsWindow() : session(harness.add_blank_document(200, 100)), canvas(*session.canvas) {
        canvas.set_rulers_visible(false);
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.set_snap_enabled(true);
        for (const auto setter : {&CanvasWidget::set_snap_to_guides, &CanvasWidget::set_snap_to_document,
                                  &CanvasWidget::set_snap_to_layers, &CanvasWidget::set_snap_to_selection}) {
            (canvas.*setter)(true);
        }
        canvas.set_extras_visible(true);
    }

    // The widget point at the centre of a document pixel.
    [[nodiscard]] QPoint at(QPointF d) const { return canvas.widget_position_f(d + QPointF(0.5, 0.5)).toPoint(); }

    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(p), canvas.mapToGlobal(QPointF(p)), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    void move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
        QCoreApplication::processEvents();
    }
    void release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
        QCoreApplication::processEvents();
    }
    void key(QEvent::Type type, Qt::Key k) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    // Two layers to align: A (10, 10) 10 x 10, B (60, 40) 20 x 20.
    void add_two_squares() {
        session.document.add_layer(square(2, QRect(10, 10, 10, 10)));
        session.document.add_layer(square(3, QRect(60, 40, 20, 20)));
        session.document.set_active_layer(2);
        canvas.document_changed();
        harness.window().activate_tool(CanvasTool::Move);
        canvas.set_auto_select_layer(false);
        canvas.request_layer_selection({2}, 2);
    }

    // `picture` with the pill for `text` painted again at `box`: where the
    // canvas painted that very pill, the picture hardly changes.
    [[nodiscard]] QImage with_pill(const QImage& picture, const QRect& box, const QString& text) const {
        QImage expected = picture.copy();
        QPainter painter(&expected);
        painter.setFont(canvas.font());
        paint_canvas_hud_pill(painter, box, text);
        return expected;
    }
    [[nodiscard]] QSize pill_size(const QString& text) const {
        return canvas_hud_pill_size(QFontMetrics(canvas.font()), text);
    }

    [[nodiscard]] Rect bounds(std::uint64_t id) { return session.document.find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(DragReadoutsWindow, MoveDragsSnapToTheNearestLineWithinEightWidgetPixels) {
    struct Case {
        const char* name;
        QPoint travel;  // document pixels, from the press
        Qt::KeyboardModifiers modifiers;
        std::function<void(DragReadoutsWindow&)> setup;
        QPoint moved;             // the layer's final offset
        bool vertical_line;       // a Layer match for the vertical line mid-drag
        bool horizontal_line;
    };
    const auto none = [](DragReadoutsWindow&) {};
    const Case cases[] = {
        {"the right edge 3 pixels from the other's left edge", {37, 0}, {}, none, {40, 0}, true, false},
        {"a line exactly 8 widget pixels away still counts", {36, 0}, {}, none, {40, 0}, true, false},
        {"a line 10 widget pixels away does not", {35, 0}, {}, none, {35, 0}, false, false},
        {"the top edge onto the other's top", {0, 28}, {}, none, {0, 30}, false, true},
        {"the centre onto the other's centre", {53, 0}, {}, none, {55, 0}, true, false},
        {"Control snaps nothing", {37, 0}, Qt::ControlModifier, none, {37, 0}, false, false},
        {"Control still reports an exact alignment", {40, 0}, Qt::ControlModifier, none, {40, 0}, true, false},
        {"snapping off", {37, 0}, {},
         [](DragReadoutsWindow& t) { t.canvas.set_snap_enabled(false); }, {37, 0}, false, false},
        {"a hidden layer gives no lines", {37, 0}, {},
         [](DragReadoutsWindow& t) { t.session.document.find_layer(3)->set_visible(false); }, {37, 0}, false, false},
        {"a layer at opacity 0 gives no lines", {37, 0}, {},
         [](DragReadoutsWindow& t) { t.session.document.find_layer(3)->set_opacity(0.0f); }, {37, 0}, false, false},
        {"a group's own bounds give no lines", {97, 0}, {},
         [](DragReadoutsWindow& t) {
             // Children at 60..80 and 140..160: the group's centre 110 is no child's line.
             t.session.document.find_layer(3)->set_visible(false);
             Layer group(20, "group", LayerKind::group);
             group.add_child(square(21, QRect(60, 60, 20, 20)));
             group.add_child(square(22, QRect(140, 70, 20, 20)));
             t.session.document.add_layer(std::move(group));
         },
         {97, 0}, false, false},
        {"Shift keeps the first axis and drops the other axis's match", {37, 3}, Qt::ShiftModifier,
         [](DragReadoutsWindow& t) { t.canvas.add_guide(GuideOrientation::horizontal, 12 * 32); }, {40, 0}, true,
         false},
    };
    add_two_squares();
    const Document original = session.document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.document = original;
        canvas.document_changed();
        canvas.set_snap_enabled(true);
        canvas.request_layer_selection({2}, 2);
        c.setup(*this);
        canvas.document_changed();
        const std::size_t steps = undo_count();
        // Control at the press would start a layer box; it is held from the first move on.
        press(at({15, 15}));
        // Past the drag distance first, then to the end.
        move(at({25, 15}), c.modifiers);
        move(at(QPointF(15, 15) + QPointF(c.travel)), c.modifiers);
        EXPECT_EQ(canvas.vertical_snap_guide().valid && canvas.vertical_snap_guide().kind == Kind::Layer,
                  c.vertical_line);
        EXPECT_EQ(canvas.horizontal_snap_guide().valid && canvas.horizontal_snap_guide().kind == Kind::Layer,
                  c.horizontal_line);
        release(at(QPointF(15, 15) + QPointF(c.travel)), c.modifiers);
        EXPECT_EQ(bounds(2), (Rect{10 + c.moved.x(), 10 + c.moved.y(), 10, 10}));
        EXPECT_EQ(bounds(3), (Rect{60, 40, 20, 20}));
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Move layer"));
        // The lines end with the drag.
        EXPECT_FALSE(canvas.vertical_snap_guide().valid);
        EXPECT_FALSE(canvas.horizontal_snap_guide().valid);
        harness.window().undo();
        EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
    }
}

TEST_F(DragReadoutsWindow, AMovingLayerNeverSnapsToItself) {
    add_two_squares();
    // Two pixels off its own left edge: only its own lines would be near.
    press(at({15, 15}));
    move(at({25, 15}));
    move(at({17, 15}));
    release(at({17, 15}));
    EXPECT_EQ(bounds(2), (Rect{12, 10, 10, 10}));
}

TEST_F(DragReadoutsWindow, TheAlignmentLineAndReadoutShowMidDragAndGoAtTheRelease) {
    add_two_squares();
    test::StatusMessages status(harness.window().statusBar());
    const QImage before = picture(canvas);
    press(at({14, 14}));
    move(at({24, 14}));
    (void)status.taken();
    move(at({51, 14}));  // 37 to the right snaps to 40: the right edge on B's left edge at x 60
    const QImage during = picture(canvas);
    const QStringList first = status.taken();
    move(at({52, 14}));  // snaps to the same place: the same readout
    const QStringList second = status.taken();

    // The vertical line at x 60 runs from above A's top (10) to below B's bottom (60); the
    // readout box lies right of the pointer, past the line.
    const QColor line = theme().canvas_snap_guide;
    const int x = static_cast<int>(std::lround(canvas.widget_position_f(QPointF(60, 0)).x()));
    for (const double y : {12.0, 23.0, 58.0}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(during.pixelColor(x, canvas.widget_position_f(QPointF(60, y)).toPoint().y()), line);
    }
    // Nothing of that colour between the layers before the drag, nor 3 pixels to the side.
    const int mid = canvas.widget_position_f(QPointF(60, 23)).toPoint().y();
    EXPECT_NE(before.pixelColor(x, mid), line);
    EXPECT_NE(during.pixelColor(x - 3, mid), line);
    // Not past the ends: 4 widget pixels beyond the rectangles' extent.
    const int beyond = canvas.widget_position_f(QPointF(60, 60)).toPoint().y() + 8;
    EXPECT_NE(during.pixelColor(x, beyond), line);

    // The readout box: right 16 and down 24 from the pointer, one row per line.
    const auto readout = canvas.transform_drag_readout();
    ASSERT_TRUE(readout.has_value());
    const QFontMetrics metrics(canvas.font());
    int widest = 0;
    for (const QString& text : readout->second) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    const QRect expected(at({52, 14}) + QPoint(16, 24),
                         QSize(widest + 16, static_cast<int>(readout->second.size()) * (metrics.height() + 2) + 8));
    EXPECT_EQ(canvas.drag_readout_widget_rect(), expected);
    // Just around the box: the moved layer's frame runs 2 pixels left of it.
    const QRect found = dark_box(during, expected.adjusted(-1, -1, 3, 3));
    EXPECT_LE(std::abs(found.left() - expected.left()), 1) << text_of(found);
    EXPECT_LE(std::abs(found.top() - expected.top()), 1) << text_of(found);
    EXPECT_LE(std::abs(found.width() - expected.width()), 2) << text_of(found);
    EXPECT_LE(std::abs(found.height() - expected.height()), 2) << text_of(found);
    // The status bar echoes the detail lines once; the same lines again send nothing.
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.front(), readout->first.join(QStringLiteral("    ")));
    EXPECT_TRUE(second.isEmpty()) << second.join(u'|').toStdString();

    release(at({52, 14}));
    const QImage after = picture(canvas);
    EXPECT_NE(after.pixelColor(x, mid), line);
    EXPECT_FALSE(canvas.drag_readout_widget_rect().isValid());
    EXPECT_FALSE(dark_box(after, expected).isValid());
    // A new drag to the same numbers echoes them again.
    harness.window().undo();
    press(at({14, 14}));
    move(at({24, 14}));
    (void)status.taken();
    move(at({51, 14}));
    EXPECT_EQ(status.taken(), first);
    release(at({51, 14}));
}

TEST_F(DragReadoutsWindow, ControlShowsAnExactAlignmentWithoutSnapping) {
    add_two_squares();
    press(at({15, 15}));
    move(at({25, 15}), Qt::ControlModifier);
    move(at({55, 15}), Qt::ControlModifier);  // exactly on B's left edge
    const QImage during = picture(canvas);
    const int x = static_cast<int>(std::lround(canvas.widget_position_f(QPointF(60, 0)).x()));
    EXPECT_EQ(during.pixelColor(x, canvas.widget_position_f(QPointF(60, 30)).toPoint().y()),
              theme().canvas_snap_guide);
    // Hidden alignment lines draw nothing though the match stands.
    canvas.set_extras_covered(static_cast<std::uint32_t>(ViewExtra::SmartGuides));
    canvas.set_extras_visible(false);
    EXPECT_TRUE(canvas.vertical_snap_guide().valid);
    EXPECT_FALSE(canvas.move_snap_guides_widget_rect().isValid());
    EXPECT_NE(picture(canvas).pixelColor(x, canvas.widget_position_f(QPointF(60, 30)).toPoint().y()),
              theme().canvas_snap_guide);
    release(at({55, 15}), Qt::ControlModifier);
    EXPECT_EQ(bounds(2), (Rect{50, 10, 10, 10}));
}

TEST_F(DragReadoutsWindow, OnlyLayerSelectionAndCanvasMatchesDrawLines) {
    add_two_squares();
    session.document.find_layer(3)->set_visible(false);
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    canvas.document_changed();
    // The right edge onto the ruler guide at 60: snapped, but no line.
    press(at({15, 15}));
    move(at({25, 15}));
    move(at({52, 15}));
    ASSERT_TRUE(canvas.vertical_snap_guide().valid);
    EXPECT_EQ(canvas.vertical_snap_guide().kind, Kind::Guide);
    EXPECT_FALSE(canvas.move_snap_guides_widget_rect().isValid());
    // Onto the canvas's centre line at 100: a line.
    move(at({92, 15}));
    ASSERT_TRUE(canvas.vertical_snap_guide().valid);
    EXPECT_EQ(canvas.vertical_snap_guide().kind, Kind::Document);
    EXPECT_TRUE(canvas.move_snap_guides_widget_rect().isValid());
    // Losing the keyboard focus cancels the drag and its lines.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&canvas, &out);
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.vertical_snap_guide().valid);
    EXPECT_FALSE(canvas.move_snap_guides_widget_rect().isValid());
    release(at({92, 15}));
}

TEST_F(DragReadoutsWindow, ARotatedViewRepaintsTheWholeWidgetForTheLines) {
    add_two_squares();
    canvas.set_view_rotation(30.0);
    QCoreApplication::processEvents();
    const QPoint from = canvas.widget_position_f(QPointF(15.5, 15.5)).toPoint();
    const QPoint to = canvas.widget_position_f(QPointF(52.5, 15.5)).toPoint();
    press(from);
    move(canvas.widget_position_f(QPointF(25.5, 15.5)).toPoint());
    move(to);
    ASSERT_TRUE(canvas.vertical_snap_guide().valid);
    EXPECT_EQ(canvas.move_snap_guides_widget_rect(), canvas.rect());
    release(to);
}

TEST_F(DragReadoutsWindow, SizePillsOfRectMarqueeArtboardAndCropDrags) {
    struct Case {
        const char* name;
        CanvasTool tool;
        QPointF from;
        QPointF via;
        QPointF to;
        QString text;
        // Where the pill's anchor lies, in document pixels.
        QPoint anchor;
    };
    const Case cases[] = {
        // Out and back to the pressed pixel: a box of that one pixel.
        {"a one-pixel Rect drag", CanvasTool::Rect, {50, 50}, {56, 56}, {50, 50}, "1 x 1 px", {50, 50}},
        {"a marquee drag", CanvasTool::Marquee, {40, 30}, {48, 38}, {57, 47}, "18 x 18 px", {57, 47}},
        {"a crop box dragged out", CanvasTool::Crop, {20, 20}, {45, 35}, {70, 50}, "51 x 31 px", {70, 50}},
        // Anchored one pixel below and right of the new artboard's last pixel.
        {"an artboard dragged out", CanvasTool::Artboard, {20, 20}, {45, 35}, {70, 50}, "50 x 30 px", {70, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.window().activate_tool(c.tool);
        canvas.set_snap_enabled(false);
        press(at(c.from));
        move(at(c.via));
        move(at(c.to));
        const QImage during = picture(canvas);
        const QRect box(canvas.widget_position(c.anchor) + QPoint(12, 14), pill_size(c.text));
        const QRect area = box.adjusted(1, 1, -1, -1);
        EXPECT_EQ(mismatches(during, with_pill(during, box, c.text), area, kRepaintTolerance), 0);
        // The comparison tells other numbers and places apart.
        EXPECT_GT(mismatches(during, with_pill(during, box, QStringLiteral("9 x 9 px")), area, kRepaintTolerance), 8);
        EXPECT_GT(mismatches(during, with_pill(during, box.translated(1, 0), c.text), area, kRepaintTolerance), 8);
        key(QEvent::KeyPress, Qt::Key_Escape);
        release(at(c.to));
        key(QEvent::KeyPress, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

TEST_F(DragReadoutsWindow, ThePillStaysFiveWidgetPixelsInsideTheBottomRightCorner) {
    // The document covers the whole widget.
    canvas.set_zoom(8.0);
    canvas.center_document_in_view();
    harness.window().activate_tool(CanvasTool::Marquee);
    canvas.set_snap_enabled(false);
    const int w = canvas.width();
    const int h = canvas.height();
    const QPointF start = canvas.document_position_f(QPointF(w / 2.0, h / 2.0));
    const QPointF corner = canvas.document_position_f(QPointF(w - 9.0, h - 9.0));
    const QPointF from(std::floor(start.x()), std::floor(start.y()));
    const QPointF to(std::floor(corner.x()), std::floor(corner.y()));
    press(at(from));
    move(at((from + to) / 2));
    move(at(to));
    const QImage during = picture(canvas);
    const QRect selection = canvas.selected_document_region().boundingRect();
    const QString text = QStringLiteral("%1 x %2 px").arg(selection.width()).arg(selection.height());
    const QSize size = pill_size(text);
    const QRect box(QPoint(w - 5 - size.width() + 1, h - 5 - size.height() + 1), size);
    EXPECT_EQ(box.right(), w - 5);
    EXPECT_EQ(box.bottom(), h - 5);
    // The scroll bars' corner square is painted over the pill's last pixels.
    const QRect area(box.left() + 1, box.top() + 1, box.width() * 2 / 3, box.height() - 2);
    EXPECT_EQ(mismatches(during, with_pill(during, box, text), area, kRepaintTolerance), 0);
    EXPECT_GT(mismatches(during, with_pill(during, box.translated(1, 1), text), area, kRepaintTolerance), 8);
    release(at(to));
}

TEST_F(DragReadoutsWindow, ReadoutBoxesStayInsideTheViewportAndOffTheRulers) {
    const int w = canvas.width();
    const int h = canvas.height();
    struct Case {
        const char* name;
        bool rulers;
        QRect box;
        QRect placed;
    };
    const Case cases[] = {
        {"inside stays", false, {100, 100, 60, 20}, {100, 100, 60, 20}},
        {"past the right edge moves left", false, {w - 30, 100, 60, 20}, {w - 64, 100, 60, 20}},
        {"past the bottom moves up", false, {100, h - 10, 60, 20}, {100, h - 24, 60, 20}},
        {"past both", false, {w, h, 60, 20}, {w - 64, h - 24, 60, 20}},
        {"above and left move to 4", false, {-20, -20, 60, 20}, {4, 4, 60, 20}},
        {"with rulers, to 36 and 28", true, {10, 10, 60, 20}, {36, 28, 60, 20}},
        {"with rulers, inside stays", true, {40, 30, 60, 20}, {40, 30, 60, 20}},
        // Wider than the widget: the left limit wins and the size stays.
        {"wider than the widget", false, {0, 100, w + 100, 20}, {4, 100, w + 100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_rulers_visible(c.rulers);
        EXPECT_EQ(canvas.readout_box_in_viewport(c.box), c.placed);
    }
}

TEST_F(DragReadoutsWindow, AGuideDragShowsItsPositionAndClearsIt) {
    canvas.set_rulers_visible(true);
    harness.window().activate_tool(CanvasTool::Move);
    test::StatusMessages status(harness.window().statusBar());
    const QPoint ruler(at({60, 0}).x(), 10);
    press(ruler);
    move(at({60, 20}));
    (void)status.taken();
    const QPoint landing = canvas.widget_position_f(QPointF(60, 30.2)).toPoint();
    move(landing);
    const QRect box = canvas.drag_readout_widget_rect();
    ASSERT_TRUE(box.isValid());
    EXPECT_TRUE(dark_box(picture(canvas), box.adjusted(-2, -2, 2, 2)).isValid());
    const QStringList shown = status.taken();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(QStringLiteral("30"))) << shown.front().toStdString();
    release(landing);
    EXPECT_FALSE(canvas.drag_readout_widget_rect().isValid());
    EXPECT_FALSE(dark_box(picture(canvas), box).isValid());
    ASSERT_EQ(session.document.guides().size(), 1u);
    EXPECT_EQ(session.document.guides()[0].position, 30 * 32);
}

TEST_F(DragReadoutsWindow, ATextBoxDragDrawsItsOutlineButNotForOnePixel) {
    harness.window().activate_tool(CanvasTool::Type);
    canvas.set_zoom(1.0);
    canvas.center_document_in_view();
    const QColor outline = theme().canvas_layer_selection_border;
    const auto outline_pixels = [&](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += image.pixelColor(x, y) == outline ? 1 : 0;
            }
        }
        return count;
    };
    const QPoint a = canvas.widget_position(QPoint(20, 20));
    press(a);
    move(a + QPoint(1, 1));
    EXPECT_EQ(outline_pixels(picture(canvas), QRect(a - QPoint(3, 3), QSize(8, 8))), 0);
    move(a + QPoint(40, 30));
    const QImage during = picture(canvas);
    // The dashed outline lies inside the box: on its top row, not one above.
    EXPECT_GT(outline_pixels(during, QRect(a.x(), a.y(), 40, 1)), 10);
    EXPECT_EQ(outline_pixels(during, QRect(a.x(), a.y() - 1, 40, 1)), 0);
    EXPECT_GT(outline_pixels(during, QRect(a.x() + 39, a.y(), 1, 30)), 5);
    EXPECT_EQ(outline_pixels(during, QRect(a.x() + 40, a.y(), 1, 30)), 0);
    key(QEvent::KeyPress, Qt::Key_Escape);
    release(a + QPoint(40, 30));
    key(QEvent::KeyPress, Qt::Key_Escape);
}

TEST_F(DragReadoutsWindow, TheMarqueesSpaceMoveSnapsToAGuide) {
    harness.window().activate_tool(CanvasTool::Marquee);
    canvas.set_snap_to_document(false);
    canvas.add_guide(GuideOrientation::vertical, 100 * 32);
    press(at({20, 20}));
    move(at({30, 30}));
    move(at({40, 40}));
    const QRect drawn = canvas.selected_document_region().boundingRect();
    key(QEvent::KeyPress, Qt::Key_Space);
    // 57 pixels to the right: the right edge lands 2 pixels from the guide.
    move(at({97, 40}));
    key(QEvent::KeyRelease, Qt::Key_Space);
    release(at({97, 40}));
    const QRect moved = canvas.selected_document_region().boundingRect();
    EXPECT_EQ(moved.size(), drawn.size());
    EXPECT_EQ(moved.right() + 1, 100) << text_of(moved);
    EXPECT_EQ(moved.top(), drawn.top());
}

}  // namespace
}  // namespace velmor::ui
