// Shape appearance runs in a shown window: a stroke width drag of 50 steps
// over 20 selected shape layers of 1 Mpx each (1000 × 1000 squares on a
// 1024 × 1024 canvas), run as the floating panel runs it: one live edit per
// slider move, the run ended as its idle time ends it. Reports the whole drag,
// the mean step and the GUI thread's longest stall. No other program runs
// this edit model, so there is no side-by-side figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "gui_stall_meter.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

namespace {

using namespace velmor;

constexpr int kSide = 1024;
constexpr int kLayers = 20;
constexpr int kSteps = 50;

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

void stroke_width_drag_50_steps_20_layers_1mpx(benchmark::State& state) {
    Window bench;
    ui::MainWindow& window = *bench.window;
    double longest_stall = 0.0;
    double step_ms = 0.0;
    for (auto _ : state) {
        bench::GuiStallMeter stall;
        QElapsedTimer clock;
        clock.start();
        for (int step = 1; step <= kSteps; ++step) {
            ui::apply_live_shape_appearance_edit(window, stroke_width(2.0 + 0.5 * step));
            QApplication::processEvents();
        }
        step_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6;
        ui::end_live_shape_appearance_run(window);
        QApplication::processEvents();
        longest_stall = std::max(longest_stall, stall.longest_ms());
        state.PauseTiming();
        window.undo();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = step_ms / (static_cast<double>(kSteps) * static_cast<double>(state.iterations()));
    state.counters["gui_stall_ms"] = longest_stall;
}
BENCHMARK(stroke_width_drag_50_steps_20_layers_1mpx)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
