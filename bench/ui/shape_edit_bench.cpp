// The shape options bar on selected shapes in a shown main window:
// - a 30-step scrub of the stroke width field over 20 shape layers totalling
//   1.2 and 20 megapixels: GUI thread time per step, the GUI thread's longest
//   stall and the time until the last value has landed;
// - one sync of the bar from 200 selected shape layers (the layer controls
//   refresh copies their fill, stroke, dashes and radius and marks mixes).
// The pending pixel shape box step on a 4096 px shape is measured by
// BM_PendingPixelShapeBoxStep4096 (path_edit_bench: the full preview rendered
// in place, the old road) and BM_PendingShapeBoxDragInWindow4096
// (pending_shape_drag_bench: the step in the window with the cached preview
// mapped onto the new box). No other program has this edit model, so there
// is no side-by-side figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "gui_stall_meter.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_layers.h"

namespace {

using namespace velmor;

constexpr int kScrubSteps = 30;

PathSubpath square(double x, double y, double side) {
    const auto corner = [](double px, double py) { return PathAnchor{px, py, px, py, px, py, false}; };
    PathSubpath subpath;
    subpath.anchors = {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
    return subpath;
}

// `count` square shape layers of `side` pixels in a document that holds them side by side.
std::vector<std::uint64_t> open_shapes(ui::MainWindow& window, int count, int side) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    const int extent = columns * side + 8;
    Document document(extent, extent, PixelFormat::rgba8());
    window.add_document_session(std::move(document), "Bench", QString(), QString(),
                                ui::MainWindow::SessionActivation::activate, {});
    QApplication::processEvents();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < count; ++i) {
        Layer layer = ui::shape_layer_from_subpaths(
            window, {square(4.0 + (i % columns) * side, 4.0 + (i / columns) * side, side - 2.0)});
        VectorShapeContent content = *layer.vector_shape();
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = {static_cast<std::uint8_t>(i * 37), 80, 160};
        content.stroke.enabled = true;
        content.stroke.width = 2.0;
        layer.set_vector_shape(content);
        update_vector_shape_raster(layer, Rect::from_size(extent, extent), nullptr);
        ids.push_back(window.document().add_layer(std::move(layer))->id());
    }
    window.refresh_layer_list();
    window.activate_tool(ui::CanvasTool::PathSelect);
    window.select_layers_in_layer_list(ids, ids.front(), false);
    QApplication::processEvents();
    return ids;
}

// Until every value sent has been rendered and has landed on the layers.
void land_renders() {
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (ui::tracked_background_worker_count() > 0);
    QApplication::processEvents();
}

// Until the continuing edit has ended, between runs.
void end_edit(ui::MainWindow& window) {
    while (ui::options_bar_shape_edit(window) != nullptr || ui::tracked_background_worker_count() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
}

// 20 layers; the range argument is their total area in megapixels × 10.
void BM_StrokeWidthScrubOverSelectedShapes(benchmark::State& state) {
    bench::BenchWindow bench("shape_edit_bench");
    ui::MainWindow& window = *bench.window;
    window.resize(1600, 900);
    window.show();
    constexpr int kLayers = 20;
    const double total = static_cast<double>(state.range(0)) * 1.0e5;
    const int side = static_cast<int>(std::lround(std::sqrt(total / kLayers)));
    (void)open_shapes(window, kLayers, side);
    auto* field = window.findChild<QDoubleSpinBox*>(QStringLiteral("vectorStrokeWidthSpin"));
    double step_ms = 0.0;
    double landed_ms = 0.0;
    double longest_stall = 0.0;
    double width = 2.0;
    for (auto _ : state) {
        bench::GuiStallMeter stall;
        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < kScrubSteps; ++step) {
            width = width >= 40.0 ? 2.0 : width + 1.0;
            field->setValue(width);
            QApplication::processEvents();
        }
        step_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6 / kScrubSteps;
        QElapsedTimer release;
        release.start();
        land_renders();
        landed_ms += static_cast<double>(release.nsecsElapsed()) / 1.0e6;
        longest_stall = std::max(longest_stall, stall.longest_ms());
        state.PauseTiming();
        end_edit(window);
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ms_per_step"] = step_ms / iterations;
    state.counters["landed_after_last_step_ms"] = landed_ms / iterations;
    state.counters["gui_stall_ms"] = longest_stall;
    state.counters["megapixels"] = static_cast<double>(kLayers) * side * side / 1.0e6;
}
BENCHMARK(BM_StrokeWidthScrubOverSelectedShapes)->Arg(12)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SyncTheBarFrom200SelectedShapes(benchmark::State& state) {
    bench::BenchWindow bench("shape_edit_bench");
    ui::MainWindow& window = *bench.window;
    window.resize(1600, 900);
    window.show();
    (void)open_shapes(window, 200, 40);
    for (auto _ : state) {
        ui::sync_shape_appearance_options_from_active_layer(window);
    }
}
BENCHMARK(BM_SyncTheBarFrom200SelectedShapes)->Unit(benchmark::kMillisecond);

}  // namespace
