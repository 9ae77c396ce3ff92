// Shape appearance runs in a shown window: a stroke width drag of 50 steps
// over 20 selected shape layers of 1 Mpx each (1000 × 1000 squares on a
// 1024 × 1024 canvas), run as the floating panel runs it: one live edit per
// slider move, a move every 16 ms, the run ended as its idle time ends it.
// Reports the whole drag, the window thread's time in each step, its longest
// step (a run's first step records the undo step, after the Undo that ended
// the run before), and its longest stall during the drag and up to the run's
// end. No other program runs this edit model, so there is no
// side-by-side figure.
//
// A new 4096 × 4096 Gradient Fill layer on a shown window, as a Gradient
// tool drag makes it: rendered on a background worker and landed by the
// event loop (time to land, the GUI thread's share and its longest stall),
// beside the same layer rendered synchronously on the GUI thread. No other
// program makes this layer, so there is no side-by-side figure with another
// library.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "gui_stall_meter.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

namespace {

namespace stroke_width_run {

using namespace velmor;

constexpr int kSide = 1024;
constexpr int kLayers = 20;
constexpr int kSteps = 50;
constexpr qint64 kStepIntervalMs = 16;

PathSubpath square(double x, double y, double side) {
    const auto corner = [](double px, double py) { return PathAnchor{px, py, px, py, px, py, false}; };
    PathSubpath subpath;
    subpath.anchors = {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
    return subpath;
}

struct Window : bench::BenchWindow {
    std::vector<std::uint64_t> ids;

    Window() : BenchWindow("shape_appearance_run_bench") {
        window->show();
        window->add_document_session(Document(kSide, kSide, PixelFormat::rgba8()), "Bench", QString(), QString(),
                                     ui::MainWindow::SessionActivation::activate, {});
        for (int i = 0; i < kLayers; ++i) {
            Layer layer = ui::shape_layer_from_subpaths(*window, {square(4.0 + i, 4.0 + i, 1000.0)});
            VectorShapeContent content = *layer.vector_shape();
            content.fill.kind = VectorFillKind::solid;
            content.fill.color = RgbColor{static_cast<std::uint8_t>(10 * i), 80, 200};
            content.stroke.enabled = true;
            content.stroke.width = 2.0;
            content.stroke.alignment = VectorStrokeAlignment::center;
            layer.set_vector_shape(std::move(content));
            update_vector_shape_raster(layer, Rect::from_size(kSide, kSide), nullptr);
            ids.push_back(window->document().add_layer(std::move(layer))->id());
        }
        window->refresh_layer_list();
        window->select_layers_in_layer_list(ids, ids.front(), false);
        QApplication::processEvents();
    }
};

[[nodiscard]] ui::ShapeAppearanceSettings stroke_width(double width) {
    ui::ShapeAppearanceSettings values;
    values.stroke.enabled = true;
    values.stroke.width = width;
    ui::ShapeAppearanceSettings settings = values;
    auto edits = std::make_shared<ui::AppearanceEdits<ui::ShapeAppearanceSettings>>();
    for (const auto& property : ui::shape_appearance_properties()) {
        if (property.key == "stroke.width") {
            edits->append(property.capture(values));
        }
    }
    settings.edits = std::move(edits);
    return settings;
}

// Processes events for `ms` milliseconds, as the window does between two moves of a drag.
void run_events_for(qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(ms - clock.elapsed()));
    }
}

void stroke_width_drag_50_steps_20_layers_1mpx(benchmark::State& state) {
    Window bench;
    ui::MainWindow& window = *bench.window;
    double longest_stall = 0.0;
    double longest_drag_stall = 0.0;
    double step_ms = 0.0;
    double longest_step_ms = 0.0;
    for (auto _ : state) {
        bench::GuiStallMeter stall;
        for (int step = 1; step <= kSteps; ++step) {
            QElapsedTimer clock;
            clock.start();
            ui::apply_live_shape_appearance_edit(window, stroke_width(2.0 + 0.5 * step));
            const double this_step_ms = static_cast<double>(clock.nsecsElapsed()) / 1.0e6;
            step_ms += this_step_ms;
            longest_step_ms = std::max(longest_step_ms, this_step_ms);
            // A slider moves about once a frame.
            run_events_for(kStepIntervalMs);
        }
        longest_drag_stall = std::max(longest_drag_stall, stall.longest_ms());
        // The run ends as the panel's idle time ends it, once its last render has landed.
        QElapsedTimer idle;
        idle.start();
        while (ui::shape_appearance_live_run_active(window) && idle.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (ui::shape_appearance_live_run_active(window)) {
            state.SkipWithError("the live run did not end");
            break;
        }
        longest_stall = std::max(longest_stall, stall.longest_ms());
        state.PauseTiming();
        window.undo();
        // Undo leaves only the active layer selected; every run edits all twenty.
        window.select_layers_in_layer_list(bench.ids, bench.ids.front(), false);
        run_events_for(300);
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = step_ms / (static_cast<double>(kSteps) * static_cast<double>(state.iterations()));
    state.counters["longest_step_ms"] = longest_step_ms;
    state.counters["gui_stall_ms"] = longest_stall;
    state.counters["drag_stall_ms"] = longest_drag_stall;
}
BENCHMARK(stroke_width_drag_50_steps_20_layers_1mpx)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace stroke_width_run

namespace gradient_fill_bake {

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

}  // namespace gradient_fill_bake

}  // namespace
