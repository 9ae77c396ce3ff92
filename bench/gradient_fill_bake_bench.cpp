// A new 4096 × 4096 Gradient Fill layer on a shown window, as a Gradient
// tool drag makes it: rendered on a background worker and landed by the
// event loop (time to land, the GUI thread's share and its longest stall),
// beside the same layer rendered synchronously on the GUI thread. No other
// program makes this layer, so there is no side-by-side figure with another
// library.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bench_window.h"
#include "gui_stall_meter.h"
#include "core/model/document.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/fill_layer_commands.h"
#include "ui/layers/gradient_fill_bakes.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace {

constexpr int kSide = 4096;

// A shown window holding one 4096 × 4096 document.
struct ShownWindow : velmor::bench::BenchWindow {
    ShownWindow() : BenchWindow("gradient_fill_bake_bench") {
        window->show();
        window->add_document_session(velmor::Document(kSide, kSide, velmor::PixelFormat::rgba8()), "Bench", QString(),
                                     QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
    }
    velmor::ui::MainWindow& operator*() { return *window; }
};

velmor::VectorFill radial_fill() {
    velmor::VectorFill fill;
    fill.kind = velmor::VectorFillKind::gradient;
    fill.gradient.type = velmor::LayerStyleGradientType::radial;
    fill.gradient.definition.color_stops = {velmor::GradientColorStop{0.0f, {250, 40, 10}, 0.5f},
                                            velmor::GradientColorStop{0.6f, {20, 200, 90}, 0.5f},
                                            velmor::GradientColorStop{1.0f, {10, 30, 240}, 0.5f}};
    fill.gradient.definition.alpha_stops = {velmor::GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                            velmor::GradientAlphaStop{1.0f, 0.6f, 0.5f}};
    return fill;
}

// Lets the canvas finish redrawing, so that no earlier work is measured.
void settle(velmor::ui::MainWindow& window) {
    velmor::ui::CanvasWidget* canvas = window.active_canvas();
    QApplication::processEvents();
    while (canvas != nullptr && !canvas->render_settled()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void make_layer(velmor::ui::MainWindow& window, bool background) {
    velmor::ui::create_fill_layer(window, radial_fill(), QStringLiteral("Gradient Fill 1"),
                                  QStringLiteral("New Gradient Fill"), 1.0f, background);
}

// Time to land: from the drag's report until the layer is in the document,
// the event loop running meanwhile. GUI time: the report's own call plus the
// landing's; the stall is the longest the event loop went without a turn.
void BM_GradientFillBakeInBackground(benchmark::State& state) {
    ShownWindow window;
    velmor::ui::MainWindow& w = *window;
    double gui_ms = 0.0;
    double stall_ms = 0.0;
    settle(w);
    for (auto _ : state) {
        const std::size_t layers = w.document().layers().size();
        velmor::bench::GuiStallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        make_layer(w, true);
        const qint64 call = clock.nsecsElapsed();
        if (!velmor::ui::gradient_fill_bake_pending(w)) {
            state.SkipWithError("the gradient was not rendered in the background");
            break;
        }
        qint64 landing = 0;
        while (w.document().layers().size() == layers) {
            const qint64 before = clock.nsecsElapsed();
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (w.document().layers().size() != layers) {
                landing = clock.nsecsElapsed() - before;
            }
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1.0e9);
        gui_ms += static_cast<double>(call + landing) / 1.0e6;
        stall_ms = std::max(stall_ms, stalls.longest_ms());
        state.PauseTiming();
        w.undo();
        settle(w);
        state.ResumeTiming();
    }
    state.counters["gui_thread_ms"] = benchmark::Counter(gui_ms, benchmark::Counter::kAvgIterations);
    state.counters["longest_gui_stall_ms"] = stall_ms;
}
BENCHMARK(BM_GradientFillBakeInBackground)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same layer rendered on the GUI thread: all of it is GUI time.
void BM_GradientFillRenderedSynchronously(benchmark::State& state) {
    ShownWindow window;
    velmor::ui::MainWindow& w = *window;
    for (auto _ : state) {
        make_layer(w, false);
        state.PauseTiming();
        w.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GradientFillRenderedSynchronously)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
