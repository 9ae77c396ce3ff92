// Move tool costs in a hidden window: the first proxy frame and one later
// frame of a Move drag on an 8192 × 8192 document of 50 layers, one repeat of
// a held arrow-key nudge of a 4096 × 4096 layer (the offset, its undo record
// and the repaint it hands on), aligning 100 layers to their common left edge
// as one undo step, and one drag frame of a Free Transform of 10 layers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>

#include <string>
#include <vector>

#include "core/edit/layer_alignment.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "mcp_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

PixelBuffer solid(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = pixels.pixel(0, y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 128;
            p[3] = 255;
        }
    }
    return pixels;
}

// `count` square layers of `side` pixels on a 4096 × 4096 canvas, the i-th at i × `step`; their ids in `ids`.
Document diagonal_layers(int count, int side, QPoint step, std::vector<std::uint64_t>& ids) {
    Document document(4096, 4096, PixelFormat::rgba8());
    for (int i = 0; i < count; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i), solid(side, side));
        layer.set_bounds(Rect{step.x() * i, step.y() * i, side, side});
        ids.push_back(layer.id());
        document.add_layer(std::move(layer));
    }
    return document;
}

// One auto-repeat of a held Right key: the layer moves by a pixel inside the
// same undo step and the change is handed to the canvas.
void BM_HeldNudgeRepeat(benchmark::State& state) {
    bench::Workspace workspace("move_preview_bench");
    Document document(4096, 4096, PixelFormat::rgba8());
    document.add_pixel_layer("Layer 1", solid(4096, 4096));
    document.set_active_layer(document.layers().back().id());
    ui::CanvasWidget& canvas = workspace.open_fitted(std::move(document));
    canvas.set_selected_layer_ids({canvas.document()->layers().back().id()});
    canvas.setFocus();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &first);
    for (auto _ : state) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&canvas, &repeat);
        QCoreApplication::processEvents();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &release);
}
BENCHMARK(BM_HeldNudgeRepeat)->Unit(benchmark::kMillisecond)->UseRealTime();

// Aligning 100 layers of 64 × 64 spread over a 4096 × 4096 canvas, undone
// between runs so that every run moves 99 of them.
void BM_AlignHundredLayers(benchmark::State& state) {
    bench::Workspace workspace("move_preview_bench");
    std::vector<std::uint64_t> ids;
    ui::CanvasWidget& canvas = workspace.open_fitted(diagonal_layers(100, 64, QPoint(40, 30), ids));
    for (auto _ : state) {
        const ui::CanvasWidget::AlignmentResult result = canvas.align_layers(AlignEdge::left, false, ids, true);
        benchmark::DoNotOptimize(result.moves);
        state.PauseTiming();
        workspace.window().undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AlignHundredLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 layers of 1024 × 1024 spread over an 8192 × 8192 canvas, the active one in the middle.
Document large_document() {
    Document document(8192, 8192, PixelFormat::rgba8());
    for (int i = 0; i < 50; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i), solid(1024, 1024));
        layer.set_bounds(Rect{(i % 8) * 1000, (i / 8) * 1150, 1024, 1024});
        document.add_layer(std::move(layer));
    }
    document.set_active_layer(28);
    return document;
}

// The large document fitted in the window, the Move tool moving layer 28 without auto-select.
ui::CanvasWidget& open_large_document(bench::Workspace& workspace) {
    ui::CanvasWidget& canvas = workspace.open_fitted(large_document());
    workspace.window().activate_tool(ui::CanvasTool::Move);
    canvas.set_auto_select_layer(false);
    canvas.set_selected_layer_ids({28});
    return canvas;
}

void send_mouse(ui::CanvasWidget& canvas, QEvent::Type type, QPoint document_point) {
    const QPointF local = canvas.widget_position(document_point);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

// A drag of the layer under `press` by 400 pixels, waiting until its proxy shows.
void start_proxy_drag(ui::CanvasWidget& canvas, QPoint press) {
    send_mouse(canvas, QEvent::MouseButtonPress, press);
    send_mouse(canvas, QEvent::MouseMove, press + QPoint(200, 0));
    send_mouse(canvas, QEvent::MouseMove, press + QPoint(400, 0));
    QElapsedTimer clock;
    clock.start();
    while (!canvas.move_proxy_mode() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// From the first pointer move of a drag until the proxy of the moving layer
// is on screen: the worker's render of the document without it and of the
// layer alone. The drag is released where it started, so nothing is committed.
void BM_MoveDragFirstProxyFrame(benchmark::State& state) {
    bench::Workspace workspace("move_preview_bench");
    ui::CanvasWidget& canvas = open_large_document(workspace);
    const QPoint press(4500, 4000);
    for (auto _ : state) {
        start_proxy_drag(canvas, press);
        canvas.repaint();
        state.PauseTiming();
        const bool shown = canvas.move_proxy_mode();
        send_mouse(canvas, QEvent::MouseButtonRelease, press);
        if (!shown) {
            state.SkipWithError("no proxy came");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveDragFirstProxyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pointer move of a drag that shows the proxy, with the repaint it asks for.
void BM_MoveDragProxyFrame(benchmark::State& state) {
    bench::Workspace workspace("move_preview_bench");
    ui::CanvasWidget& canvas = open_large_document(workspace);
    const QPoint press(4500, 4000);
    start_proxy_drag(canvas, press);
    if (!canvas.move_proxy_mode()) {
        state.SkipWithError("no proxy came");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        send_mouse(canvas, QEvent::MouseMove, press + QPoint(400 + 40 * (step++ % 10), 30));
        canvas.repaint();
    }
    send_mouse(canvas, QEvent::MouseButtonRelease, press);
}
BENCHMARK(BM_MoveDragProxyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One corner-drag step of a Free Transform over 10 layers of a 4096 × 4096
// document: the box update, the snapshot drawn through it, and a paint.
void BM_TenLayerTransformDragFrame(benchmark::State& state) {
    bench::Workspace workspace("move_preview_bench");
    std::vector<std::uint64_t> ids;
    ui::CanvasWidget& canvas = workspace.open_fitted(diagonal_layers(10, 1024, QPoint(300, 280), ids));
    canvas.set_selected_layer_ids(ids);
    using Handle = ui::CanvasWidget::TransformHandle;
    const QPointF corner(300 * 9 + 1024, 280 * 9 + 1024);
    if (!canvas.begin_free_transform() || !canvas.begin_free_transform_handle_drag(Handle::BottomRight, corner)) {
        state.SkipWithError("the session did not open");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const double d = 40.0 * (1 + (step++ % 8));
        canvas.update_free_transform_preview(corner - QPointF(d, d), Qt::NoModifier);
        benchmark::DoNotOptimize(canvas.grab());
    }
    canvas.cancel_free_transform();
}
BENCHMARK(BM_TenLayerTransformDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
