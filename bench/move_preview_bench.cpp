// Move tool costs in a hidden window: one repeat of a held arrow-key nudge of
// a 4096 × 4096 layer (the offset, its undo record and the repaint it hands
// on), and aligning 100 layers to their common left edge as one undo step.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>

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
    Document document(4096, 4096, PixelFormat::rgba8());
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 100; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i), solid(64, 64));
        layer.set_bounds(Rect{40 * i, 30 * i, 64, 64});
        ids.push_back(layer.id());
        document.add_layer(std::move(layer));
    }
    ui::CanvasWidget& canvas = workspace.open_fitted(std::move(document));
    for (auto _ : state) {
        const ui::CanvasWidget::AlignmentResult result = canvas.align_layers(AlignEdge::left, false, ids, true);
        benchmark::DoNotOptimize(result.moves);
        state.PauseTiming();
        workspace.window().undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AlignHundredLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
