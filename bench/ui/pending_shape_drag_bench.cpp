// A box drag on a pending 4096 × 4096 ellipse in a shown main window: each
// step moves the box and repaints the canvas, as the resize box does on every
// pointer move. The step time and the GUI thread's longest stall over 20
// steps, then the time until the exact preview of the last box has landed.
// The preview of the old road is BM_PendingPixelShapeBoxStep4096 (path edit
// benchmarks): one paint there drew it in place. No other program has this
// edit model, so there is no side-by-side figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "gui_stall_meter.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

constexpr int kSide = 4200;
constexpr int kSteps = 20;

void BM_PendingShapeBoxDragInWindow4096(benchmark::State& state) {
    bench::BenchWindow bench("pending_shape_drag_bench");
    ui::MainWindow& window = *bench.window;
    window.resize(1280, 900);
    window.show();
    Document document(kSide, kSide, PixelFormat::rgba8());
    document.add_pixel_layer("Pixels", PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
    document.set_active_layer(document.layers().back().id());
    window.add_document_session(std::move(document), "Bench", QString(), QString(),
                                ui::MainWindow::SessionActivation::activate, {});
    QApplication::processEvents();
    ui::CanvasWidget& canvas = *window.active_canvas();
    canvas.set_fill_shapes(true);
    canvas.begin_pending_pixel_shape(ui::CanvasTool::Ellipse, QRectF(50, 50, 4096, 4096), 0.0);
    const auto land = [&] {
        // A landing repaints, and that paint may send the newest box off again.
        do {
            while (ui::tracked_background_worker_count() > 0) {
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            QApplication::processEvents();
            canvas.repaint();
        } while (ui::tracked_background_worker_count() > 0);
    };
    canvas.repaint();
    land();
    double step_ms = 0.0;
    double landed_ms = 0.0;
    double longest_stall = 0.0;
    int offset = 0;
    for (auto _ : state) {
        bench::GuiStallMeter stall;
        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < kSteps; ++step) {
            ++offset;
            canvas.set_pending_pixel_shape_box(QRectF(50 + offset % 40, 50, 4096 - offset % 40, 4096));
            canvas.repaint();
            QApplication::processEvents();
        }
        step_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6 / kSteps;
        QElapsedTimer release;
        release.start();
        land();
        landed_ms += static_cast<double>(release.nsecsElapsed()) / 1.0e6;
        longest_stall = std::max(longest_stall, stall.longest_ms());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ms_per_step"] = step_ms / iterations;
    state.counters["landed_after_release_ms"] = landed_ms / iterations;
    state.counters["gui_stall_ms"] = longest_stall;
    canvas.cancel_pending_pixel_shape();
}
BENCHMARK(BM_PendingShapeBoxDragInWindow4096)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
