// The canvas's zoom, pan, fit, scroll bars, clipping and view aids, on a
// canvas of known size; the content rectangle is taken from the live
// geometry, since the style's scroll bars take their share of the widget.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    static void place_pan(CanvasWidget& canvas, QPointF pan) { canvas.pan_ = pan; }
};

namespace {

using Access = CanvasWidgetTestAccess;

QScrollBar* bar(const CanvasWidget& canvas, const char* name) {
    return canvas.findChild<QScrollBar*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// A canvas bound to a w × h document whose content rectangle is cw × ch.
struct ViewFixture {
    ViewFixture(int w, int h, int cw, int ch) : document(w, h, PixelFormat::rgba8()) {
        canvas.set_document(&document);
        const int bar_width = std::max(bar(canvas, "canvasVerticalScrollBar")->sizeHint().width(), 1);
        const int bar_height = std::max(bar(canvas, "canvasHorizontalScrollBar")->sizeHint().height(), 1);
        canvas.resize(cw + bar_width, ch + bar_height);
        canvas.set_view_changed_callback([this] { ++notices; });
    }
    Document document;
    CanvasWidget canvas;
    int notices = 0;
};

TEST(CanvasViewNavigation, ContentRectangleLeavesRulersAndBarsOut) {
    ViewFixture f(100, 100, 200, 200);
    EXPECT_EQ(f.canvas.view_content_rect(), QRectF(0, 0, 200, 200));
    f.canvas.set_rulers_visible(true);
    EXPECT_EQ(f.canvas.view_content_rect(), QRectF(32, 24, 168, 176));
    // Without a document the bars take nothing.
    CanvasWidget empty;
    empty.resize(300, 100);
    EXPECT_EQ(empty.view_content_rect(), QRectF(0, 0, 300, 100));
}

TEST(CanvasViewNavigation, ZoomLimitsAndTolerance) {
    ViewFixture f(100, 100, 200, 200);
    f.canvas.set_zoom(1000.0);
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 128.0);
    f.canvas.set_zoom(0.0);
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 0.0001);
    f.canvas.set_zoom(2.0);
    const int notices = f.notices;
    const QPointF pan = f.canvas.pan();
    f.canvas.set_zoom(2.00005);  // within the tolerance: nothing, not even a notice
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 2.0);
    EXPECT_EQ(f.notices, notices);
    EXPECT_EQ(f.canvas.pan(), pan);

    for (const double factor : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()}) {
        f.canvas.zoom_at_widget_point(QPointF(50, 50), factor);
        EXPECT_DOUBLE_EQ(f.canvas.zoom(), 2.0) << factor;
    }
    EXPECT_EQ(f.notices, notices);
}

TEST(CanvasViewNavigation, ZoomAboutAPointKeepsThatPointStill) {
    ViewFixture f(400, 300, 400, 300);
    f.canvas.set_zoom(1.0);
    const QPointF at(123, 87);
    const QPointF before = f.canvas.document_position_f(at);
    f.canvas.zoom_at_widget_point(at, 1.5);
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 1.5);
    EXPECT_NEAR(f.canvas.document_position_f(at).x(), before.x(), 1e-9);
    EXPECT_NEAR(f.canvas.document_position_f(at).y(), before.y(), 1e-9);

    // Centred zoom of a box that fits the view centres it.
    f.canvas.set_zoom_centered(0.5);
    const QRectF box = f.canvas.widget_rect_for_document_rect(QRectF(0, 0, 400, 300));
    EXPECT_NEAR(box.center().x(), f.canvas.view_content_rect().center().x(), 1e-9);
    EXPECT_NEAR(box.center().y(), f.canvas.view_content_rect().center().y(), 1e-9);
}

TEST(CanvasViewNavigation, FitFillAndCentre) {
    ViewFixture square(100, 100, 200, 200);
    square.canvas.fit_to_view();
    EXPECT_DOUBLE_EQ(square.canvas.zoom(), 1.8);
    EXPECT_EQ(square.canvas.pan(), QPointF(10, 10));
    EXPECT_DOUBLE_EQ(square.canvas.fit_logical_zoom(), 1.8);

    ViewFixture wide(400, 100, 200, 200);
    wide.canvas.fill_to_view();
    EXPECT_DOUBLE_EQ(wide.canvas.zoom(), 2.0);
    EXPECT_EQ(wide.canvas.pan(), QPointF(-300, 0));  // the pan limit leaves it there

    // Never enlarged past one image pixel per device pixel.
    ViewFixture small(20, 10, 400, 300);
    small.canvas.fit_to_view_without_enlarging();
    EXPECT_DOUBLE_EQ(small.canvas.zoom(), 1.0);
    EXPECT_EQ(small.canvas.pan(), QPointF(190, 145));

    // A quarter turn fits the turned box.
    ViewFixture turned(100, 50, 200, 200);
    turned.canvas.set_view_rotation(90.0);
    turned.canvas.fit_to_view();
    EXPECT_DOUBLE_EQ(turned.canvas.zoom(), 1.8);
    const QRectF box = turned.canvas.widget_rect_for_document_rect(QRectF(0, 0, 100, 50));
    EXPECT_NEAR(box.x(), 55, 1e-9);
    EXPECT_NEAR(box.y(), 10, 1e-9);

    CanvasWidget empty;
    empty.resize(100, 100);
    EXPECT_EQ(empty.fit_logical_zoom(), 0.0);
    empty.fit_to_view();
    EXPECT_DOUBLE_EQ(empty.zoom(), 1.0);
    EXPECT_FALSE(empty.constrain_pan());
}

TEST(CanvasViewNavigation, PanLimitKeepsATenthInView) {
    // A 1000-pixel box in a 1000-pixel widget may leave 100 pixels in view.
    Document document(1000, 100, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.resize(1000, 400);
    canvas.set_zoom(1.0);
    canvas.shift_view_for_document_offset(QPoint(2000, 0));
    EXPECT_DOUBLE_EQ(canvas.pan().x(), -900.0);
    canvas.shift_view_for_document_offset(QPoint(-5000, 0));
    EXPECT_DOUBLE_EQ(canvas.pan().x(), 900.0);

    // A 50-pixel box keeps 5 pixels inside.
    Document narrow(50, 50, PixelFormat::rgba8());
    canvas.set_document(&narrow);
    canvas.shift_view_for_document_offset(QPoint(5000, 5000));
    EXPECT_DOUBLE_EQ(canvas.pan().x(), -45.0);
    EXPECT_DOUBLE_EQ(canvas.pan().y(), -45.0);
}

TEST(CanvasViewNavigation, ZoomToDocumentRectangle) {
    ViewFixture f(400, 400, 200, 200);
    f.canvas.set_zoom(1.0);
    const QPointF pan = f.canvas.pan();
    const int notices = f.notices;
    EXPECT_FALSE(f.canvas.zoom_to_document_rect(QRect(10, 10, 1, 1)));
    EXPECT_FALSE(f.canvas.zoom_to_document_rect(QRect(500, 500, 50, 50)));
    EXPECT_EQ(f.canvas.pan(), pan);
    EXPECT_EQ(f.notices, notices);

    ASSERT_TRUE(f.canvas.zoom_to_document_rect(QRect(100, 100, 90, 45)));
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 2.0);  // (200 − 2 × 10) / 90
    const QRectF shown = f.canvas.widget_rect_for_document_rect(QRectF(100, 100, 90, 45));
    EXPECT_NEAR(shown.center().x(), 100.0, 1e-9);
    EXPECT_NEAR(shown.center().y(), 100.0, 1e-9);
}

TEST(CanvasViewNavigation, ScrollCommandsMoveByPagesAndStopAtTheEdges) {
    ViewFixture f(1000, 150, 200, 200);
    f.canvas.set_zoom(1.0);
    f.canvas.scroll_view(CanvasWidget::ViewScroll::TopLeft);
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), 0.0);
    f.canvas.scroll_view(CanvasWidget::ViewScroll::PageRight);
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), -200.0);
    f.canvas.scroll_view(CanvasWidget::ViewScroll::BottomRight);
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), -800.0);
    f.canvas.scroll_view(CanvasWidget::ViewScroll::PageRight);  // already at the edge
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), -800.0);
    f.canvas.scroll_view(CanvasWidget::ViewScroll::PageLeft);
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), -600.0);
    // The box fits vertically: the vertical commands change nothing.
    const double y = f.canvas.pan().y();
    const int notices = f.notices;
    f.canvas.scroll_view(CanvasWidget::ViewScroll::PageDown);
    EXPECT_DOUBLE_EQ(f.canvas.pan().y(), y);
    EXPECT_EQ(f.notices, notices);
}

TEST(CanvasViewNavigation, ResizeKeepsTheDocumentPlaced) {
    ViewFixture f(100, 100, 300, 300);
    EXPECT_FALSE(f.canvas.keep_view_centered_across_resize(QSize(-1, -1)));
    f.canvas.center_document_in_view();
    const QSize old_size = f.canvas.size();
    f.canvas.resize(old_size + QSize(100, 40));
    ASSERT_TRUE(f.canvas.keep_view_centered_across_resize(old_size));
    const QRectF box = f.canvas.widget_rect_for_document_rect(QRectF(0, 0, 100, 100));
    EXPECT_NEAR(box.center().x(), f.canvas.view_content_rect().center().x(), 1e-9);
    EXPECT_NEAR(box.center().y(), f.canvas.view_content_rect().center().y(), 1e-9);

    // An off-centre box keeps its place relative to the view's centre.
    f.canvas.shift_view_for_document_offset(QPoint(30, 0));
    const double from_centre = f.canvas.pan().x() - f.canvas.view_content_rect().center().x();
    const QSize before = f.canvas.size();
    f.canvas.resize(before + QSize(60, 0));
    ASSERT_TRUE(f.canvas.keep_view_centered_across_resize(before));
    EXPECT_NEAR(f.canvas.pan().x() - f.canvas.view_content_rect().center().x(), from_centre, 1e-9);
}

TEST(CanvasViewNavigation, DocumentPositionsFloorWithThePixelBlockCorrection) {
    Document document(64, 64, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.resize(600, 600);
    canvas.set_zoom(8.0);
    ASSERT_TRUE(canvas.deep_zoom_pixels_active());
    struct Case {
        double pan_x;
        int x;
        int expected;
    };
    // At pan 0.4 widget x 8 is pixel 1 although floor(7.6 / 8) = 0: the
    // block of pixel 1 starts at round(8.4) = 8. Halves round away from
    // zero: at pan −0.5 the block of pixel 1 starts at 8, not 7.
    const Case cases[] = {{0.4, 8, 1}, {0.4, 7, 0}, {0.6, 8, 0}, {0.6, 9, 1}, {-0.5, 7, 0}, {0.4, 512, 64}};
    for (const Case& c : cases) {
        Access::place_pan(canvas, QPointF(c.pan_x, 0.0));
        EXPECT_EQ(canvas.document_position(QPoint(c.x, 10)).x(), c.expected) << c.pan_x << " " << c.x;
    }
    // Below 600 % (and without the pixel grid) the plain floor stands.
    canvas.set_pixel_grid_visible(false);
    canvas.set_zoom(5.0);
    Access::place_pan(canvas, QPointF(0.4, 0.0));
    EXPECT_EQ(canvas.document_position(QPoint(5, 0)).x(), 0);

    // Without a document: the plain floor of (point − pan) / zoom.
    CanvasWidget plain;
    plain.resize(400, 400);
    plain.set_zoom(8.0);
    EXPECT_EQ(plain.view_transform().document_size(), QSizeF(-1, -1));
    EXPECT_EQ(plain.document_position(QPoint(39, 48)), QPoint(-1, 1));
    EXPECT_EQ(plain.widget_position(QPoint(1, 1)), QPoint(48, 48));

    // Widget positions round halves away from zero; stroke mapping is its own inverse.
    canvas.set_zoom(0.5);
    Access::place_pan(canvas, QPointF(0, 0));
    EXPECT_EQ(canvas.widget_position(QPoint(1, 1)), QPoint(1, 1));
    Access::place_pan(canvas, QPointF(-0.5, -0.5));
    EXPECT_EQ(canvas.widget_position(QPoint(1, 1)), QPoint(0, 0));
    const QPointF w(13.25, 7.75);
    EXPECT_NEAR(canvas.widget_position_for_stroke_point(canvas.stroke_position_f(w)).x(), w.x(), 1e-12);
    EXPECT_EQ(canvas.stroke_position_f(canvas.widget_position_for_stroke_point(QPointF(0, 0))), QPointF(0, 0));

    // A turned view floors the unrotated document point; an upright overlay ignores the turn.
    canvas.set_zoom(1.0);
    Access::place_pan(canvas, QPointF(100, 100));
    canvas.set_view_rotation(90.0);
    Access::place_pan(canvas, QPointF(100, 100));
    EXPECT_EQ(canvas.document_position(QPoint(99, 103)), QPoint(3, 1));
    EXPECT_FALSE(canvas.view_axis_aligned());
    canvas.begin_upright_overlay();
    EXPECT_TRUE(canvas.view_axis_aligned());
    EXPECT_EQ(canvas.view_transform().rotation(), 0.0);
    EXPECT_EQ(canvas.document_position(QPoint(99, 103)), QPoint(-1, 3));
    canvas.end_upright_overlay();
    EXPECT_EQ(canvas.view_rotation(), 90.0);
}

TEST(CanvasViewNavigation, ScrollBarsMirrorThePanLimit) {
    ViewFixture f(100, 50, 400, 300);
    QScrollBar* horizontal = bar(f.canvas, "canvasHorizontalScrollBar");
    QScrollBar* vertical = bar(f.canvas, "canvasVerticalScrollBar");
    f.canvas.set_zoom(1.0);
    f.canvas.center_document_in_view();
    ASSERT_FALSE(horizontal->isHidden());
    const int w = f.canvas.width();
    // A box smaller than the view still moves between its two limit places.
    EXPECT_EQ(horizontal->minimum(), 0);
    EXPECT_EQ(horizontal->maximum(), static_cast<int>(std::round(100 - 10 + (w - 10))));
    EXPECT_EQ(horizontal->pageStep(), w);
    EXPECT_EQ(horizontal->singleStep(), 20);
    EXPECT_EQ(horizontal->value(), static_cast<int>(std::round((w - 10) - f.canvas.pan().x())));
    EXPECT_EQ(horizontal->geometry(), QRect(0, f.canvas.height() - horizontal->height(),
                                            w - vertical->width(), horizontal->height()));

    // A bar drag moves the document the other way by exactly the value change.
    const QPointF pan = f.canvas.pan();
    horizontal->setValue(horizontal->value() + 37);
    EXPECT_DOUBLE_EQ(f.canvas.pan().x(), pan.x() - 37);
    vertical->setValue(vertical->value() - 12);
    EXPECT_DOUBLE_EQ(f.canvas.pan().y(), pan.y() + 12);
    // Values the sync sets are not input: a view change resyncs without moving.
    const int notices = f.notices;
    f.canvas.set_zoom(2.0);
    EXPECT_EQ(f.notices, notices + 1);

    f.canvas.set_document(nullptr);
    EXPECT_TRUE(horizontal->isHidden());
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_FALSE(f.canvas.scroll_bar_at(QPoint(5, f.canvas.height() - 2)));
}

TEST(CanvasViewNavigation, ChildrenAreClippedToTheView) {
    ViewFixture f(100, 100, 300, 300);
    f.canvas.set_rulers_visible(true);
    auto* inside = new QLabel(&f.canvas);
    inside->setGeometry(100, 100, 50, 20);
    auto* over_ruler = new QLabel(&f.canvas);
    over_ruler->setGeometry(0, 0, 30, 20);
    auto* across = new QLabel(&f.canvas);
    across->setGeometry(20, 50, 40, 10);
    auto* shaped = new QLabel(&f.canvas);
    shaped->setGeometry(100, 100, 50, 20);
    f.canvas.show();  // a hidden child's moves arrive only when it shows
    f.canvas.clip_child_to_view(inside);
    f.canvas.clip_child_to_view(over_ruler);
    f.canvas.clip_child_to_view(across, QRegion());  // an empty shape counts as none
    f.canvas.clip_child_to_view(shaped, QRegion(0, 0, 10, 10));
    QLabel stranger;
    f.canvas.clip_child_to_view(&stranger);  // not a child: ignored
    EXPECT_FALSE(stranger.property("velmor.viewClippedChild").toBool());

    EXPECT_TRUE(inside->mask().isEmpty());
    EXPECT_EQ(over_ruler->mask(), QRegion(-1, -1, 1, 1));
    EXPECT_EQ(across->mask(), QRegion(12, 0, 28, 10));
    EXPECT_EQ(shaped->mask(), QRegion(0, 0, 10, 10));
    // A registered child that moves is clipped again.
    inside->move(10, 100);
    EXPECT_EQ(inside->mask(), QRegion(22, 0, 28, 20));
    // Hiding the rulers re-clips every registered child.
    f.canvas.set_rulers_visible(false);
    EXPECT_TRUE(over_ruler->mask().isEmpty());
}

TEST(CanvasViewNavigation, ExtrasRulersAndGrids) {
    ViewFixture f(300, 200, 300, 300);
    CanvasWidget& canvas = f.canvas;
    QString status;
    canvas.set_status_callback([&](const QString& text) { status = text; });

    canvas.set_grid_subdivisions(0);
    EXPECT_EQ(canvas.grid_subdivisions(), 1);
    canvas.set_grid_subdivisions(100);
    EXPECT_EQ(canvas.grid_subdivisions(), 64);
    canvas.set_grid_style(7);
    EXPECT_EQ(canvas.grid_style(), 1);
    canvas.set_grid_style(-2);
    EXPECT_EQ(canvas.grid_style(), 0);
    const QColor grid = canvas.grid_color();
    canvas.set_grid_color(QColor());
    EXPECT_EQ(canvas.grid_color(), grid);
    canvas.set_pixel_grid_min_zoom_percent(700);
    EXPECT_EQ(canvas.pixel_grid_min_zoom_percent(), 600);

    // The pixel grid from exactly the threshold; never while its extra is hidden.
    canvas.set_zoom(5.99);
    EXPECT_FALSE(canvas.pixel_grid_drawn());
    canvas.set_zoom(6.0);
    EXPECT_TRUE(canvas.pixel_grid_drawn());
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.pixel_grid_drawn());
    EXPECT_TRUE(canvas.deep_zoom_pixels_active());  // 600 % draws blocks anyway
    canvas.set_extras_visible(true);
    // A turned view never draws deep-zoom pixels.
    canvas.set_zoom(32.0);
    canvas.set_view_rotation(0.5);
    EXPECT_FALSE(canvas.deep_zoom_pixels_active());
    canvas.set_view_rotation(0.0);
    EXPECT_TRUE(canvas.deep_zoom_pixels_active());

    // Toggling Extras with a selection made while they were hidden hides only its edges first.
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.selection_edges_visible());
    canvas.set_selection_edges_visible(true);  // a new selection shows its edges
    canvas.set_selection_from_region(QRegion(10, 10, 20, 20));
    canvas.toggle_extras_visible();
    EXPECT_FALSE(canvas.extras_visible());
    EXPECT_FALSE(canvas.selection_edges_visible());
    EXPECT_EQ(status, QStringLiteral("Hiding extras"));
    canvas.toggle_extras_visible();
    EXPECT_TRUE(canvas.extras_visible());
    EXPECT_TRUE(canvas.selection_edges_drawn());
    EXPECT_EQ(status, QStringLiteral("Showing extras"));
    // Uncovered items show while extras are hidden.
    canvas.set_extras_covered(0x3FF & ~static_cast<std::uint32_t>(ViewExtra::Grid));
    canvas.toggle_extras_visible();
    EXPECT_TRUE(canvas.extra_shown(ViewExtra::Grid));
    EXPECT_FALSE(canvas.extra_shown(ViewExtra::Guides));

    // Ruler bars: the corner is over the bars but in neither ruler.
    EXPECT_FALSE(canvas.over_ruler_bars(QPoint(5, 5)));
    canvas.set_rulers_visible(true);
    const struct {
        QPoint p;
        bool over;
        bool in_ruler;
    } points[] = {{{5, 5}, true, false}, {{40, 10}, true, true}, {{10, 40}, true, true},
                  {{31, 23}, true, false},              {{32, 24}, false, false}, {{200, 23}, true, true}};
    for (const auto& c : points) {
        EXPECT_EQ(canvas.over_ruler_bars(c.p), c.over) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(canvas.widget_position_in_ruler(c.p), c.in_ruler) << c.p.x() << "," << c.p.y();
    }

    // Ruler units in document pixels.
    f.document.print_settings().horizontal_resolution = 254.0;
    f.document.print_settings().vertical_resolution = -3.0;  // unusable: the fallback
    const struct {
        MeasurementUnit unit;
        double horizontal;
        double vertical;
    } units[] = {{MeasurementUnit::Pixels, 1.0, 1.0},
                 {MeasurementUnit::Inches, 254.0, 300.0},
                 {MeasurementUnit::Centimeters, 100.0, 300.0 / 2.54},
                 {MeasurementUnit::Millimeters, 10.0, 300.0 / 25.4},
                 {MeasurementUnit::Points, 254.0 / 72.0, 300.0 / 72.0},
                 {MeasurementUnit::Percent, 3.0, 2.0}};
    for (const auto& c : units) {
        canvas.set_ruler_unit(c.unit);
        EXPECT_NEAR(canvas.ruler_pixels_per_unit(true), c.horizontal, 1e-12) << static_cast<int>(c.unit);
        EXPECT_NEAR(canvas.ruler_pixels_per_unit(false), c.vertical, 1e-12) << static_cast<int>(c.unit);
    }

    // The backdrop override is stored opaque; an invalid colour is no override.
    canvas.set_backdrop_color_override(QColor(10, 20, 30, 0));
    EXPECT_EQ(canvas.backdrop_color_override(), std::optional<QColor>(QColor(10, 20, 30)));
    EXPECT_EQ(canvas.backdrop_color(), QColor(10, 20, 30));
    QImage pasteboard(4, 4, QImage::Format_RGB32);
    {
        QPainter painter(&pasteboard);
        canvas.fill_pasteboard(painter, QRectF(0, 0, 4, 4));
    }
    EXPECT_EQ(pasteboard.pixelColor(2, 2), QColor(10, 20, 30));
    canvas.set_backdrop_color_override(QColor());
    EXPECT_FALSE(canvas.backdrop_color_override().has_value());
    EXPECT_EQ(canvas.backdrop_color(), theme().canvas_backdrop);
}

}  // namespace
}  // namespace velmor::ui
