// Move drag costs on a document of 500 visible layers in a painted window:
// one pointer step of a Move drag with snapping on (the candidates of every
// layer gathered, the delta snapped, the readout and alignment lines updated)
// beside the same step with snapping off, and one repaint of the readout box
// and the alignment line while the drag holds still.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>

#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "mcp_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

constexpr int kLayers = 500;

PixelBuffer solid(int side) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* p = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = 90;
            p[3] = 255;
        }
    }
    return pixels;
}

// 500 squares of 40 pixels on a 25 × 20 lattice of a 2000 × 1600 canvas, 80 pixels apart.
Document lattice() {
    Document document(2000, 1600, PixelFormat::rgba8());
    for (int i = 0; i < kLayers; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i), solid(40));
        layer.set_bounds(Rect{20 + (i % 25) * 80, 20 + (i / 25) * 80, 40, 40});
        document.add_layer(std::move(layer));
    }
    document.set_active_layer(1);
    return document;
}

void send_mouse(ui::CanvasWidget& canvas, QEvent::Type type, QPointF document_point) {
    const QPointF local = canvas.widget_position_f(document_point);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

// Layer 1 pressed and dragged past the drag distance, snapping as asked.
ui::CanvasWidget& start_drag(bench::Workspace& workspace, bool snapping) {
    ui::CanvasWidget& canvas = workspace.open_fitted(lattice());
    workspace.window().activate_tool(ui::CanvasTool::Move);
    canvas.set_auto_select_layer(false);
    canvas.set_selected_layer_ids({1});
    canvas.set_snap_enabled(snapping);
    canvas.set_snap_to_layers(true);
    canvas.set_extras_visible(true);
    send_mouse(canvas, QEvent::MouseButtonPress, QPointF(40, 40));
    send_mouse(canvas, QEvent::MouseMove, QPointF(70, 40));
    QCoreApplication::processEvents();
    return canvas;
}

// One pointer step and the paint it asks for. The steps alternate between two
// places 3 pixels from the next column's left edge, which the snapped drag lands on.
void BM_MoveDragStep(benchmark::State& state) {
    bench::Workspace workspace("canvas_readout_bench");
    ui::CanvasWidget& canvas = start_drag(workspace, state.range(0) != 0);
    int step = 0;
    for (auto _ : state) {
        const double x = (step++ % 2 == 0) ? 117.0 : 197.0;
        send_mouse(canvas, QEvent::MouseMove, QPointF(x, 40));
        QCoreApplication::processEvents();
    }
    if (state.range(0) != 0 && !canvas.vertical_snap_guide().valid) {
        state.SkipWithError("the drag did not snap");
    }
    send_mouse(canvas, QEvent::MouseButtonRelease, QPointF(40, 40));
}
BENCHMARK(BM_MoveDragStep)->ArgName("snapping")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The readout box and alignment line refreshed and repainted over a still drag.
void BM_ReadoutAndGuideRepaint(benchmark::State& state) {
    bench::Workspace workspace("canvas_readout_bench");
    ui::CanvasWidget& canvas = start_drag(workspace, true);
    send_mouse(canvas, QEvent::MouseMove, QPointF(117, 40));
    QCoreApplication::processEvents();
    const QRect area = canvas.drag_readout_widget_rect().united(canvas.move_snap_guides_widget_rect());
    if (!canvas.vertical_snap_guide().valid || !area.isValid()) {
        state.SkipWithError("no readout or line to repaint");
        return;
    }
    for (auto _ : state) {
        canvas.update_drag_readout_region();
        canvas.update_move_snap_guides_region();
        canvas.repaint(area);
    }
    send_mouse(canvas, QEvent::MouseButtonRelease, QPointF(40, 40));
}
BENCHMARK(BM_ReadoutAndGuideRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
