// The Perspective Crop tool on the real main window: corners placed by
// clicks (either way round, a concave fourth refused) or a rectangle drag,
// corner, side, move and turning drags, the top turned, Escape, and Return
// cropping as one "Perspective Crop" step, whose pixels are compared with
// ImageMagick's -distort Perspective of the same picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/document_flatten.h"
#include "support/qt_print.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Quad = CanvasWidget::PerspectiveCropQuad;

// A width of 256 lets the red channel hold x itself, 0 to 255, without wrapping.
constexpr int kWidth = 256;
constexpr int kHeight = 192;

// Smooth ramps, so that two resamplers agree closely.
[[nodiscard]] Document ramp_document() {
    // Red rises with x, green with y scaled so that the last row reaches 255, and blue with both,
    // up to (255 + 191) / 2 = 223. A pixel taken from the wrong place therefore shows up as a
    // colour difference. Alpha is opaque throughout.
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < kWidth; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y * 255 / (kHeight - 1));
            row[x * 4 + 2] = static_cast<std::uint8_t>((x + y) / 2);
            row[x * 4 + 3] = 255;
        }
    }
    Layer layer(document.allocate_layer_id(), "Ramp", std::move(pixels));
    layer.set_bounds(Rect{0, 0, kWidth, kHeight});
    document.add_layer(std::move(layer));
    return document;
}

// Opens the ramp document in a real window with the Perspective Crop tool active. The harness must
// stay declared before session and canvas: members are initialised in declaration order, and both
// references are taken from what the harness creates.
struct PerspectiveCropWindow : testing::Test {
    PerspectiveCropWindow() : session(harness.add_document(ramp_document())), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::PerspectiveCrop);
    }

    // Takes document coordinates and maps them to the widget at the moment of sending, so tests
    // can state positions in picture pixels. A move reports no button of its own, as Qt does, and
    // only the held buttons in the buttons argument. sendEvent delivers synchronously, so the
    // effect can be checked on the next line.
    void send(QEvent::Type type, QPointF document, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF position = canvas.widget_position_f(document);
        QMouseEvent event(type, position, canvas.mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void click(QPointF document) {
        send(QEvent::MouseButtonPress, document, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, document, Qt::NoButton);
    }
    // Sends a move at the halfway point before the one at the end, so the tool sees an
    // intermediate position too. A test that expects a drag to be refused has to consider both
    // positions.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
    }
    // Without a quad this gives a default one, so a comparison fails as an ordinary expectation
    // instead of reading an empty optional.
    [[nodiscard]] Quad quad() const { return canvas.perspective_crop_quad().value_or(Quad{}); }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// The same four corners are clicked clockwise from the top left, anticlockwise from the top left,
// and anticlockwise from the bottom right. The stored order must not depend on where or in which
// direction the clicks began.
TEST_F(PerspectiveCropWindow, ClicksComeOutClockwiseFromTheTopLeft) {
    const Quad expected{QPointF(10, 10), QPointF(90, 12), QPointF(88, 70), QPointF(12, 68)};
    for (const Quad& order : {expected, Quad{QPointF(10, 10), QPointF(12, 68), QPointF(88, 70), QPointF(90, 12)},
                              Quad{QPointF(88, 70), QPointF(90, 12), QPointF(10, 10), QPointF(12, 68)}}) {
        // Drops the quad of the previous round, so that the next four clicks place new corners
        // instead of acting on a finished quad.
        canvas.cancel_perspective_crop_session();
        for (const QPointF& p : order) {
            click(p);
        }
        EXPECT_EQ(quad(), expected);
    }
}

TEST_F(PerspectiveCropWindow, AConcaveFourthCornerIsRefusedAndFewCornersCropNothing) {
    click({10, 10});
    click({90, 10});
    click({90, 70});
    // Return with three corners only reports. The corners stay, so the click that follows is still
    // taken as the fourth.
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("Nothing to crop: place four corners first"));
    // (80, 20) lies inside the triangle of the first three corners: at x = 80 that triangle spans
    // y = 10 to 62.5. No ordering of the four points is convex.
    click({80, 20});
    EXPECT_EQ(status(), QStringLiteral("The corners must form a convex shape"));
    // Active means a complete quad, while pending also covers corners still being placed. The
    // refused click leaves the first three in place.
    EXPECT_FALSE(canvas.perspective_crop_session_active());
    EXPECT_TRUE(canvas.perspective_crop_session_pending());
    // Escape clears the three corners without a word.
    harness.window().statusBar()->clearMessage();
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.perspective_crop_session_pending());
    EXPECT_TRUE(status().isEmpty());
}

// The drags build on one another: each expected position starts from the quad the previous drag
// left, so their order matters.
TEST_F(PerspectiveCropWindow, DragsMoveCornersAndSidesTurnTheQuadAndNeverFoldIt) {
    drag({20, 20}, {120, 100});
    ASSERT_EQ(quad(), (Quad{QPointF(20, 20), QPointF(120, 20), QPointF(120, 100), QPointF(20, 100)}));
    // A corner, then the bottom side.
    drag({120, 100}, {130, 110});
    EXPECT_EQ(quad()[2], QPointF(130, 110));
    // (75, 105) is the middle of the bottom side, between (130, 110) and (20, 100). Dragging it
    // down by 10 moves both of its corners by 10 and leaves the top alone.
    drag({75, 105}, {75, 115});
    EXPECT_EQ(quad()[2], QPointF(130, 120));
    EXPECT_EQ(quad()[3], QPointF(20, 110));
    // Past the opposite corner the quad would fold: the drag is refused.
    drag({20, 20}, {140, 130});
    EXPECT_EQ(quad()[0], QPointF(20, 20));
    // Inside moves it all.
    drag({70, 60}, {75, 62});
    EXPECT_EQ(quad()[0], QPointF(25, 22));
    // Outside near a corner turns it, with Shift in 15° steps from the press.
    const Quad before = quad();
    const QPointF centre = (before[0] + before[1] + before[2] + before[3]) / 4;
    // 12 pixels beyond the bottom right corner on both axes: outside the quad, yet near enough to
    // start a turn.
    const QPointF press = before[2] + QPointF(12, 12);
    const double start = std::atan2(press.y() - centre.y(), press.x() - centre.x());
    const double r = std::hypot(press.x() - centre.x(), press.y() - centre.y());
    const double turned = start + 20 * 3.14159265358979323846 / 180;
    // The pointer travels 20° around the centre at its starting distance. Shift snaps that to the
    // nearest step, 15°, which the direction of the top side then shows.
    drag(press, centre + r * QPointF(std::cos(turned), std::sin(turned)), Qt::ShiftModifier);
    const QPointF d0 = before[1] - before[0];
    const QPointF d1 = quad()[1] - quad()[0];
    EXPECT_NEAR((std::atan2(d1.y(), d1.x()) - std::atan2(d0.y(), d0.x())) * 180 / 3.14159265358979323846, 15.0, 1e-6);
    // A press far from the quad changes nothing.
    const Quad kept = quad();
    click({250, 185});
    EXPECT_EQ(quad(), kept);
}

TEST_F(PerspectiveCropWindow, TurningMovesTheTopAndTheBarsButtonsFollowTheSession) {
    auto* turn = harness.window().findChild<QToolButton*>(QStringLiteral("perspectiveCropTurnButton"));
    auto* apply = harness.window().findChild<QPushButton*>(QStringLiteral("perspectiveCropApplyButton"));
    auto* cancel = harness.window().findChild<QPushButton*>(QStringLiteral("perspectiveCropCancelButton"));
    ASSERT_NE(turn, nullptr);
    // Lets pending events run before the button states are read; the later calls do the same after
    // the clicks.
    QApplication::processEvents();
    EXPECT_FALSE(turn->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    click({10, 10});
    QApplication::processEvents();
    // One corner is enough to have something to cancel, but not to apply.
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    click({90, 10});
    click({90, 70});
    click({10, 70});
    QApplication::processEvents();
    ASSERT_TRUE(turn->isEnabled());
    const Quad first = quad();
    turn->click();
    // Each turn shifts the corners by one place, so corner 0 is in turn the old corner 3, 2, 1
    // and, after the fourth turn, 0 again.
    EXPECT_EQ(quad()[0], first[3]);
    turn->click();
    turn->click();
    EXPECT_EQ(quad()[0], first[1]);
    turn->click();
    EXPECT_EQ(quad(), first);
    cancel->click();
    EXPECT_EQ(status(), QStringLiteral("Perspective crop cancelled"));
    EXPECT_FALSE(canvas.perspective_crop_session_pending());
}

TEST_F(PerspectiveCropWindow, ReturnCropsAsOneStepLikeImageMagick) {
    const Quad corners{QPointF(30, 20), QPointF(220, 35), QPointF(200, 170), QPointF(45, 150)};
    for (const QPointF& p : corners) {
        click(p);
    }
    ASSERT_TRUE(canvas.perspective_crop_session_active());
    // Flattened before Return, because the crop replaces the document's content and ImageMagick
    // needs the uncropped picture.
    const QImage source = test::flatten_rgba64(session.document).convertToFormat(QImage::Format_RGBA8888);
    const std::size_t steps = session.history.undo_states.size();
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Perspective Crop"));
    EXPECT_EQ(status(), QStringLiteral("Cropped and straightened"));
    EXPECT_FALSE(canvas.perspective_crop_session_pending());
    // The size is the mean of opposite sides.
    const int width = static_cast<int>(std::lround((std::hypot(190.0, 15.0) + std::hypot(155.0, 20.0)) / 2));
    // The sides are about 130.86 and 136.47 long, with a mean of 133.67, so the height is 134. The
    // width comes out the same way: 190.59 and 156.28 give 173.
    const int height = static_cast<int>(std::lround((std::hypot(15.0, 130.0) + std::hypot(20.0, 135.0)) / 2));
    ASSERT_EQ(session.document.width(), width);
    ASSERT_EQ(session.document.height(), height);
    const QImage ours = test::flatten_rgba64(session.document).convertToFormat(QImage::Format_RGBA8888);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.filePath(QStringLiteral("source.png"));
    const QString out = folder.filePath(QStringLiteral("distorted.png"));
    ASSERT_TRUE(source.save(in));
    // Pairs of source and destination points, one for each corner: 30,20 goes to 0,0, then 220,35
    // to 173,0, 200,170 to 173,134 and 45,150 to 0,134. Each arg call fills the lowest marker
    // left, so the calls must follow the numbering, with width and height last.
    const QString points = QStringLiteral("%1,%2 0,0 %3,%4 %9,0 %5,%6 %9,%10 %7,%8 0,%10")
                               .arg(corners[0].x())
                               .arg(corners[0].y())
                               .arg(corners[1].x())
                               .arg(corners[1].y())
                               .arg(corners[2].x())
                               .arg(corners[2].y())
                               .arg(corners[3].x())
                               .arg(corners[3].y())
                               .arg(width)
                               .arg(height);
    (void)test::tool_output(
        QStringLiteral("convert"),
        {in, QStringLiteral("-virtual-pixel"), QStringLiteral("Edge"), QStringLiteral("-define"),
         QStringLiteral("distort:viewport=%1x%2+0+0").arg(width).arg(height), QStringLiteral("-distort"),
         QStringLiteral("Perspective"), points, QStringLiteral("+repage"), out});
    const QImage theirs = QImage(out).convertToFormat(QImage::Format_RGBA8888);
    // Also stops the test if the output could not be loaded, since a null image has no size,
    // before pixels are read by position.
    ASSERT_EQ(theirs.size(), ours.size());
    double total = 0.0;
    int largest = 0;
    // The outermost ring of pixels is left out here and in the divisor of the mean below, so edge
    // handling does not enter the comparison.
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = theirs.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                total += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    // The mean limit catches a slight shift across the whole picture, the limit on the largest
    // difference a local error that the mean would hide. Both are in 8-bit channel levels.
    EXPECT_LT(total / (3.0 * (width - 2) * (height - 2)), 1.5);
    EXPECT_LE(largest, 12);
    // One undo must bring back the old size along with the pixels, as the crop is a single step.
    harness.window().undo();
    EXPECT_EQ(session.document.width(), kWidth);
}

}  // namespace
}  // namespace velmor::ui
