// Tool presses on the real main window: a Brush or Eraser press paints its
// first dab under one undo step named for the tool, the release ends the
// stroke, and undo gives the pixels back.

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

Document grey_document() {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Grey", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

std::array<std::uint8_t, 4> pixel_at(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().back().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(CanvasToolInputWindow, BrushAndEraserPressesPaintUnderOneUndoStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::array<std::uint8_t, 4> grey{200, 200, 200, 200};
    const struct {
        CanvasTool tool;
        int size;
        QString label;
        std::array<std::uint8_t, 4> painted;
    } cases[] = {
        {CanvasTool::Brush, 1, QStringLiteral("Brush stroke"), {255, 0, 0, 255}},
        {CanvasTool::Brush, 5, QStringLiteral("Brush stroke"), {255, 0, 0, 255}},
        {CanvasTool::Eraser, 1, QStringLiteral("Erase"), {200, 200, 200, 0}},
        {CanvasTool::Eraser, 5, QStringLiteral("Erase"), {200, 200, 200, 0}},
    };
    for (const auto& c : cases) {
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = *session.canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(c.tool);
        canvas.set_brush_size(c.size);
        canvas.set_primary_color(QColor(255, 0, 0));
        window.statusBar()->clearMessage();
        const std::size_t steps = session.history.undo_states.size();
        // The widget point lands inside document pixel (10, 10).
        const QPoint at = canvas.widget_position(QPoint(10, 10)) + QPoint(2, 2);

        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(canvas.pointer_interaction_active()) << c.label.toStdString();
        EXPECT_EQ(session.history.undo_states.size(), steps + 1) << c.label.toStdString();
        EXPECT_EQ(session.history.current_label, c.label);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_EQ(session.history.undo_states.size(), steps + 1) << c.label.toStdString();
        // The window names the new step; no refusal replaced it.
        EXPECT_EQ(window.statusBar()->currentMessage(), c.label);

        EXPECT_EQ(pixel_at(session.document, 10, 10), c.painted) << c.label.toStdString();
        // A one-pixel brush paints its pixel only; a larger one reaches the neighbours.
        const bool neighbour_painted = pixel_at(session.document, 11, 10) != grey;
        EXPECT_EQ(neighbour_painted, c.size > 1) << c.label.toStdString();
        EXPECT_EQ(pixel_at(session.document, 20, 20), grey) << c.label.toStdString();

        window.undo();
        EXPECT_EQ(pixel_at(session.document, 10, 10), grey) << c.label.toStdString();
        EXPECT_EQ(session.history.undo_states.size(), steps) << c.label.toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
