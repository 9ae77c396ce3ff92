// The crop overlay: the guide geometry of each composition overlay, and the
// shield, guides and handles the real window's canvas draws around and in
// the crop box, read back from grabs of the canvas.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cmath>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/crop_overlay_guides.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Overlay = CanvasWidget::CropOverlay;

// A line counts as vertical only when its dx is exactly 0, so a slanted line would be counted with
// the horizontal ones. The sum runs over all groups, so the result does not depend on how the
// guides are grouped.
[[nodiscard]] int count_lines(const CropGuides& guides, bool vertical) {
    int count = 0;
    for (const std::vector<QLineF>& group : guides.groups) {
        for (const QLineF& line : group) {
            count += (line.dx() == 0.0) == vertical ? 1 : 0;
        }
    }
    return count;
}

// A grid of N columns has N - 1 inner lines, since the box's own edges are not guides. The Grid
// rows expect six cells on the short side and square cells along the long one: 600 by 100 gives
// cells of 100 / 6, so 36 columns, and 100 by 250 gives 15 rows. At 3000 by 100 that would be 180
// columns, and 48 is expected instead.
TEST(CropOverlayGuides, GridsCountTheirCells) {
    const struct {
        Overlay kind;
        QRectF box;
        int columns;
        int rows;
    } cases[] = {
        {Overlay::Thirds, QRectF(0, 0, 90, 30), 3, 3},   {Overlay::Grid, QRectF(0, 0, 600, 100), 36, 6},
        {Overlay::Grid, QRectF(0, 0, 3000, 100), 48, 6}, {Overlay::Grid, QRectF(0, 0, 100, 100), 6, 6},
        {Overlay::Grid, QRectF(0, 0, 100, 250), 6, 15},  {Overlay::GoldenRatio, QRectF(0, 0, 100, 50), 3, 3},
    };
    for (const auto& c : cases) {
        const CropGuides guides = crop_overlay_guides(static_cast<int>(c.kind), 0, c.box);
        EXPECT_EQ(count_lines(guides, true), c.columns - 1) << static_cast<int>(c.kind) << " " << c.box.width();
        EXPECT_EQ(count_lines(guides, false), c.rows - 1) << static_cast<int>(c.kind) << " " << c.box.width();
    }
    const CropGuides golden = crop_overlay_guides(static_cast<int>(Overlay::GoldenRatio), 0, QRectF(0, 0, 100, 50));
    // The first group holds the vertical lines and the second the horizontal ones. The first
    // vertical lies at 100 * 0.381966 = 38.1966 and the second horizontal at 50 * 0.618034 =
    // 30.9017.
    EXPECT_NEAR(golden.groups[0][0].x1(), 38.196601125, 1e-6);
    EXPECT_NEAR(golden.groups[1][1].y1(), 30.901699437, 1e-6);
    EXPECT_TRUE(crop_overlay_guides(static_cast<int>(Overlay::None), 0, QRectF(0, 0, 100, 50)).groups.empty());
}

TEST(CropOverlayGuides, TheTriangleMirrorsWithItsOrientation) {
    const QRectF box(0, 0, 200, 100);
    const CropGuides upright = crop_overlay_guides(static_cast<int>(Overlay::Triangle), 0, box);
    const CropGuides mirrored = crop_overlay_guides(static_cast<int>(Overlay::Triangle), 1, box);
    ASSERT_EQ(upright.lines.size(), 3u);
    ASSERT_EQ(mirrored.lines.size(), 3u);
    EXPECT_EQ(upright.lines[0], QLineF(0, 0, 200, 100));
    // The top-right corner's perpendicular lands where (200, 0) projects onto the diagonal.
    EXPECT_EQ(upright.lines[1].p1(), QPointF(200, 0));
    // The projection factor is (200 * 200 + 0 * 100) / (200² + 100²) = 40000 / 50000 = 0.8, and
    // 0.8 * (200, 100) is (160, 80).
    EXPECT_NEAR(upright.lines[1].x2(), 160.0, 1e-9);
    EXPECT_NEAR(upright.lines[1].y2(), 80.0, 1e-9);
    // Mirroring replaces x by 200 - x and leaves y alone. The lines must also keep their order and
    // direction, because they are compared index by index and end by end.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(mirrored.lines[i].x1(), 200.0 - upright.lines[i].x1(), 1e-9);
        EXPECT_NEAR(mirrored.lines[i].x2(), 200.0 - upright.lines[i].x2(), 1e-9);
        EXPECT_NEAR(mirrored.lines[i].y2(), upright.lines[i].y2(), 1e-9);
    }
    // Orientation 3 has to give the same diagonal as 1, so a value above 1 is accepted here and
    // still mirrors.
    const CropGuides again = crop_overlay_guides(static_cast<int>(Overlay::Triangle), 3, box);
    EXPECT_EQ(again.lines[0], mirrored.lines[0]);
}

// Orientation 1 mirrors the spiral left to right, 2 top to bottom, and 3 both ways. For example,
// the first arc of orientation 0 ends at x = 300 * 0.618 = 185.4, and that of orientation 1 at 300
// - 185.4 = 114.6.
TEST(CropOverlayGuides, TheGoldenSpiralStartsInTheCornerOfItsOrientation) {
    const QRectF landscape(0, 0, 300, 100);
    const struct {
        int orientation;
        QPointF start;
        QPointF first_arc_end;
    } cases[] = {
        {0, {0, 100}, {300 * 0.6180339887, 0}},
        {1, {300, 100}, {300 * 0.3819660113, 0}},
        {2, {0, 0}, {300 * 0.6180339887, 100}},
        {3, {300, 0}, {300 * 0.3819660113, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const CropGuides guides =
            crop_overlay_guides(static_cast<int>(Overlay::GoldenSpiral), c.orientation, landscape);
        // Ten arcs of 25 points, each after the first starting where the last ended.
        ASSERT_EQ(guides.path.elementCount(), 241);
        // Neighbouring arcs share a point, so ten arcs of 25 points make 10 * 25 - 9 = 241
        // elements. Counting from 0, element 24 is the end of the first arc.
        const QPointF start = guides.path.elementAt(0);
        const QPointF end = guides.path.elementAt(24);
        EXPECT_NEAR(start.x(), c.start.x(), 1e-9);
        EXPECT_NEAR(start.y(), c.start.y(), 1e-9);
        // The tolerance is wider than for the corners because the golden constants are written to
        // ten decimals: times 300, that alone is an error of about 1.5e-8.
        EXPECT_NEAR(end.x(), c.first_arc_end.x(), 1e-6);
        EXPECT_NEAR(end.y(), c.first_arc_end.y(), 1e-9);
        EXPECT_EQ(guides.groups.size(), 1u);
        EXPECT_EQ(guides.groups[0].size(), 10u);
    }
    // A portrait box lays the long side down the box.
    const CropGuides portrait = crop_overlay_guides(static_cast<int>(Overlay::GoldenSpiral), 0, QRectF(0, 0, 100, 300));
    // Compared with the landscape box the axes trade places: the first arc ends on the left edge,
    // 185.4 down, instead of on the top edge 185.4 across.
    const QPointF end = portrait.path.elementAt(24);
    EXPECT_NEAR(end.x(), 0.0, 1e-9);
    EXPECT_NEAR(end.y(), 300 * 0.6180339887, 1e-6);
}

// Each test starts with an untouched default crop box on a 300 by 200 document. Zoom 1 makes one
// document pixel one widget pixel, so colours can be read at single document pixels, and snapping
// is off so that drags end where they are sent.
struct CropOverlayWindow : testing::Test {
    CropOverlayWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Crop);
        canvas.set_snap_enabled(false);
    }
    // The widget pixel over a document pixel.
    [[nodiscard]] QPoint at(int x, int y) const {
        // Aiming at the pixel's middle keeps the floor below away from pixel borders, where a tiny
        // rounding error would pick the neighbour.
        const QPointF p = canvas.widget_position_f(QPointF(x + 0.5, y + 0.5));
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }
    // Grabs are compared pixel by pixel, so they are all brought to one opaque format first.
    [[nodiscard]] QImage grab() { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The size goes first because setting it may move the box; the nudge is then worked out from
    // where the box really is. The rectangle is dereferenced unchecked, so a crop session must be
    // active.
    void place_box(QRect target) {
        canvas.set_crop_session_size(target.size());
        canvas.nudge_crop_rect(target.topLeft() - canvas.crop_session_rect()->topLeft());
    }
    // `buttons` is the state after the event, so a release passes NoButton. A move has no causing
    // button, while press and release both name the left one.
    void send(QEvent::Type type, QPointF document, Qt::MouseButtons buttons) {
        const QPointF position = canvas.widget_position_f(document);
        QMouseEvent event(type, position, canvas.mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    // The harness must stay declared before the two references: members are initialised in
    // declaration order, and both references come out of it.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(CropOverlayWindow, TheShieldDarkensOutsideTheBoxAndTheBackdropHidesIt) {
    place_box(QRect(100, 50, 100, 100));
    CropOverlayOptions options;
    options.shield_opacity = 0;
    canvas.set_crop_overlay_options(options);
    // The reference picture has the same box with a fully clear shield, so whatever else is drawn
    // is the same in both grabs.
    const QImage plain = grab();
    options.shield_opacity = 47;
    canvas.set_crop_overlay_options(options);
    QImage image = grab();
    // Black at alpha 120 over whatever lies outside; the inside is untouched.
    for (const QPoint p : {at(40, 100), at(41, 100), at(250, 10)}) {
        // An opacity of 47 percent is 0.47 * 255 = 119.85, so alpha 120, which leaves 135 / 255 of
        // the colour below. A red of 200 becomes about 106; the tolerance of 1 allows for
        // rounding.
        EXPECT_NEAR(qRed(image.pixel(p)), qRed(plain.pixel(p)) * 135 / 255.0, 1.0);
    }
    EXPECT_EQ(image.pixel(at(150, 120)), plain.pixel(at(150, 120)));
    // The shield is switched off as well, so the hidden area must show the backdrop colour
    // exactly, with no darkening mixed in.
    options.show_cropped_area = false;
    options.shield_enabled = false;
    canvas.set_crop_overlay_options(options);
    image = grab();
    EXPECT_EQ(image.pixel(at(40, 100)), canvas.backdrop_color().rgb());
    EXPECT_EQ(image.pixel(at(150, 120)), plain.pixel(at(150, 120)));
}

TEST_F(CropOverlayWindow, GuidesNeedABoxOfTwentyFourPixels) {
    CropOverlayOptions options;
    options.shield_enabled = false;
    canvas.set_crop_overlay_options(options);
    // Whether the first third's guide (or its shadow, a pixel right) changes the picture.
    const auto third_shows = [this](QRect box, bool only_while_dragging) {
        place_box(box);
        canvas.set_crop_overlay(Overlay::None, 0, false);
        const QImage plain = grab();
        canvas.set_crop_overlay(Overlay::Thirds, 0, only_while_dragging);
        const QImage image = grab();
        // For a 24 pixel box at (100, 50) this is column 108, read on row 62. The horizontal
        // thirds lie near rows 58 and 66, so only the vertical guide can change the pixels
        // compared.
        const int x = box.left() + box.width() / 3;
        for (int dx = -1; dx <= 2; ++dx) {
            const QPoint p = at(x + dx, box.top() + box.height() / 2);
            if (image.pixel(p) != plain.pixel(p)) {
                return true;
            }
        }
        return false;
    };
    // Both sides must reach 24: one pixel less in either the width or the height hides the guides.
    EXPECT_TRUE(third_shows(QRect(100, 50, 24, 24), false));
    EXPECT_FALSE(third_shows(QRect(100, 50, 23, 24), false));
    EXPECT_FALSE(third_shows(QRect(100, 50, 24, 23), false));
    // Only while dragging: none until a handle drag runs, and none after it.
    EXPECT_FALSE(third_shows(QRect(100, 50, 60, 60), true));
    // The last call left Thirds set to show only while dragging, so this picture of the resting 60
    // by 60 box has no guides and serves as the baseline.
    const QImage before = grab();
    const auto differs = [this, &before] {
        const QImage image = grab();
        // The first third is at 100 + 60 / 3 = 120, and row 80 is half way down, clear of the
        // horizontal thirds at 70 and 90.
        for (int x = 119; x <= 122; ++x) {
            if (image.pixel(at(x, 80)) != before.pixel(at(x, 80))) {
                return true;
            }
        }
        return false;
    };
    // (160, 80) is the right handle. The move of 0.2 pixels is enough to make the drag active, yet
    // leaves the guide within the scanned columns.
    send(QEvent::MouseButtonPress, QPointF(160, 80), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(160.2, 80), Qt::LeftButton);
    ASSERT_TRUE(canvas.crop_drag_active());
    EXPECT_TRUE(differs());
    send(QEvent::MouseButtonRelease, QPointF(160.2, 80), Qt::NoButton);
    EXPECT_FALSE(differs());
}

TEST_F(CropOverlayWindow, HandlesAreLeftOutWhileANewBoxIsDraggedOut) {
    CropOverlayOptions options;
    // A full shield paints black outside the box, so any red there can only come from a handle.
    options.shield_opacity = 100;
    canvas.set_crop_overlay_options(options);
    canvas.set_crop_overlay(Overlay::None, 0, false);
    send(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(200, 150), Qt::LeftButton);
    // Just outside the top-left corner, where its handle square would be: the black shield.
    EXPECT_EQ(qRed(grab().pixel(at(97, 47))), 0);
    send(QEvent::MouseButtonRelease, QPointF(200, 150), Qt::NoButton);
    // A QRect built from two points includes both, so this box is 101 by 101 pixels.
    ASSERT_EQ(canvas.crop_session_rect(), QRect(QPoint(100, 50), QPoint(200, 150)));
    // The same pixel, three up and left of the corner, now shows the light handle square, which
    // proves the earlier black reading was taken where a handle belongs.
    EXPECT_EQ(qRed(grab().pixel(at(97, 47))), 245);
}

}  // namespace
}  // namespace velmor::ui
