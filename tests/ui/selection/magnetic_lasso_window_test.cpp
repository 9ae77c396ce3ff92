// The Magnetic Lasso on the real main window's canvas over an image that
// ImageMagick wrote: clicks and hovers along a white rectangle's edges give a
// selection of the rectangle, automatic anchors drop as the path grows,
// Backspace takes an anchor back, Escape cancels and a click on the start closes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <string>

#include "core/model/document.h"
#include "formats/own_codec_test_support.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A white rectangle from (16, 12) to (47, 35) on black, 64 × 48, written by ImageMagick.
[[nodiscard]] Document rectangle_image(const velmor::test::ScratchFolder& folder) {
    const auto path = folder / "rectangle.png";
    const std::string command = "/usr/bin/convert -size 64x48 xc:black -fill white -draw 'rectangle 16,12 47,35' "
                                "PNG32:" + velmor::test::shell_quoted(path) + " 2>&1";
    EXPECT_EQ(velmor::test::run_command(command).status, 0) << command;
    return std::move(load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false)
                         .document);
}

[[nodiscard]] std::string described(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

struct MagneticLassoWindow : testing::Test {
    MagneticLassoWindow()
        : session(harness.add_document(rectangle_image(folder))), canvas(*session.canvas) {
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        harness.trigger(QStringLiteral("tools.magnetic_lasso"));
        canvas.setFocus();
        canvas.set_selection_antialias(false);
    }

    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    void send(QEvent::Type type, QPoint document_point, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = at(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    void click(QPoint p) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void hover(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    // Hovers from a to b one document pixel at a time, as a pointer would.
    void sweep(QPoint a, QPoint b) {
        const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        for (int i = 1; i <= steps; ++i) {
            hover(a + (b - a) * i / steps);
        }
    }

    velmor::test::ScratchFolder folder{"velmor-magnetic-lasso"};
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(MagneticLassoWindow, TracingTheRectanglesEdgesSelectsTheRectangle) {
    ASSERT_EQ(canvas.tool(), CanvasTool::MagneticLasso);
    ASSERT_EQ(session.document.width(), 64);
    const std::size_t steps = session.history.undo_states.size();
    // The pointer runs a little off the edges; the wire snaps onto them.
    click({17, 13});
    EXPECT_TRUE(canvas.magnetic_lasso_active());
    sweep({17, 13}, {46, 14});
    click({46, 14});
    sweep({46, 14}, {45, 34});
    click({45, 34});
    sweep({45, 34}, {18, 33});
    click({18, 33});
    sweep({18, 33}, {17, 14});
    EXPECT_GE(canvas.magnetic_lasso_anchor_count(), 4);
    click({17, 13});  // on the first anchor: closes
    EXPECT_FALSE(canvas.magnetic_lasso_active());
    EXPECT_EQ(session.history.current_label, QStringLiteral("Magnetic Lasso"));
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    const QRegion& selected = canvas.selected_document_region();
    const QRect rectangle(16, 12, 32, 24);
    // The outline follows the edge within a pixel: the inside is selected, beyond the edge nothing.
    EXPECT_TRUE(selected.contains(QRect(18, 14, 28, 20))) << described(selected.boundingRect());
    EXPECT_TRUE(rectangle.adjusted(-2, -2, 2, 2).contains(selected.boundingRect())) << described(selected.boundingRect());
}

TEST_F(MagneticLassoWindow, BackspaceTakesAnAnchorBackAndEscapeCancels) {
    click({17, 13});
    sweep({17, 13}, {30, 13});
    click({30, 13});
    ASSERT_EQ(canvas.magnetic_lasso_anchor_count(), 2);
    key(Qt::Key_Backspace);
    EXPECT_EQ(canvas.magnetic_lasso_anchor_count(), 1);
    EXPECT_TRUE(canvas.magnetic_lasso_active());
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.magnetic_lasso_active());
    EXPECT_FALSE(canvas.has_selection());
    // Backspace on the single anchor cancels as well.
    click({17, 13});
    key(Qt::Key_Backspace);
    EXPECT_FALSE(canvas.magnetic_lasso_active());
}

TEST_F(MagneticLassoWindow, AnchorsDropEverySpacingOfPathAndTheSettingsAreClamped) {
    canvas.set_magnetic_lasso_frequency(50);
    EXPECT_EQ(canvas.magnetic_anchor_spacing(), 28);
    canvas.set_magnetic_lasso_frequency(100);
    EXPECT_EQ(canvas.magnetic_anchor_spacing(), 8);  // 2 document pixels at zoom 4
    click({16, 12});
    sweep({16, 12}, {47, 12});
    // The 31-pixel top edge, cooled every 2 pixels once the live path exceeds 5 points.
    EXPECT_GE(canvas.magnetic_lasso_anchor_count(), 12);
    key(Qt::Key_Return);  // finishes; a straight top edge selects too thin an outline to matter
    EXPECT_FALSE(canvas.magnetic_lasso_active());

    const struct {
        int in;
        int width;
        int contrast;
        int frequency;
    } cases[] = {{0, 1, 1, 0}, {1000, 256, 100, 100}, {-5, 1, 1, 0}, {40, 40, 40, 40}};
    for (const auto& c : cases) {
        canvas.set_magnetic_lasso_width(c.in);
        canvas.set_magnetic_lasso_edge_contrast(c.in);
        canvas.set_magnetic_lasso_frequency(c.in);
        EXPECT_EQ(canvas.magnetic_lasso_width(), c.width) << c.in;
        EXPECT_EQ(canvas.magnetic_lasso_edge_contrast(), c.contrast) << c.in;
        EXPECT_EQ(canvas.magnetic_lasso_frequency(), c.frequency) << c.in;
    }
}

}  // namespace
}  // namespace velmor::ui
