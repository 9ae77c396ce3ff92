// The shape clipboard in a shown window: copying 1,000 shapes selected with
// Path Select from a shape layer, and pasting them into another shape layer
// of a 2048 × 2048 document (each paste undone outside the timing).

#include <benchmark/benchmark.h>

#include <QAction>
#include <QStatusBar>

#include <string>
#include <utility>
#include <vector>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/path_component_clipboard.h"
#include "ui/window/paths/path_component_commands.h"

namespace {

using namespace velmor;

// Times copying and pasting whole shapes through the commands of a shown window. The window gets a
// document with two shape layers, one square on the target and kShapes on the source. The commands
// are given the window and no layer, so target_layer has to choose the active layer and its
// selection before they run. Paste also depends on an earlier copy, done once before its loop. The
// status bar message shows whether a command handled the full number of shapes.
constexpr int kSide = 2048;
constexpr int kShapes = 1000;

// A shape layer of `count` 40-pixel squares on a grid, each a shape of its own.
Layer grid_shape_layer(std::uint64_t id, std::string name, int count) {
    Layer layer(id, std::move(name), LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    for (int i = 0; i < count; ++i) {
        const double x = 20.0 + (i % 40) * 50.0;
        // Integer division starts a new row after 40 squares. Square 999 falls in column 39, row
        // 24, at (1970, 1220), and ends at x = 2010, inside the canvas. The 50-pixel pitch leaves
        // 10 pixels between squares, so none overlap.
        const double y = 20.0 + (i / 40) * 50.0;
        PathSubpath subpath;
        for (const auto& [px, py] : {std::pair{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}}) {
            subpath.anchors.push_back(PathAnchor{px, py, px, py, px, py, false});
        }
        // A different group for each square keeps them separate shapes, which the expected count
        // relies on.
        subpath.shape_group = i + 1;
        content.path.subpaths.push_back(std::move(subpath));
    }
    content.fill.color = RgbColor{200, 60, 40};
    layer.set_vector_shape(std::move(content));
    return layer;
}

struct Window : bench::BenchWindow {
    Window() : BenchWindow("path_component_clipboard_bench") {
        Document document(kSide, kSide, PixelFormat::rgba8());
        // The ids are kept in members because the document is moved into the window below.
        target = document.allocate_layer_id();
        document.layers().push_back(grid_shape_layer(target, "Target", 1));
        source = document.allocate_layer_id();
        document.layers().push_back(grid_shape_layer(source, "Source", kShapes));
        window->set_unattended_automation(false);
        window->show();
        window->add_document_session(std::move(document), "Bench", QString(), QString(),
                                     ui::MainWindow::SessionActivation::activate, {});
        window->active_canvas()->set_tool(ui::CanvasTool::PathSelect);
    }

    // Makes the layer the path tools' target with every shape selected.
    void target_layer(std::uint64_t id) {
        window->document().set_active_layer(id);
        window->refresh_layer_controls();
        ui::CanvasWidget& canvas = *window->active_canvas();
        canvas.document_changed();
        // The path is dereferenced unchecked, so the id must name a layer whose path the canvas
        // can edit.
        canvas.select_path_groups(ui::all_groups(*canvas.path_edit_target_path()));
    }

    void expect_status(benchmark::State& state, const QString& text) const {
        if (window->statusBar()->currentMessage() != text) {
            state.SkipWithError("the command was refused");
        }
    }

    std::uint64_t target = 0;
    std::uint64_t source = 0;
};

void copy_1000_shapes(benchmark::State& state) {
    Window bench;
    bench.target_layer(bench.source);
    for (auto _ : state) {
        ui::copy_path_components(*bench.window, false);
    }
    // Checked once, outside the timing, against the message the last copy left.
    bench.expect_status(state, QStringLiteral("Copied %1 shape(s)").arg(kShapes));
}
BENCHMARK(copy_1000_shapes)->Unit(benchmark::kMillisecond);

void paste_1000_shapes_into_a_shape_layer(benchmark::State& state) {
    Window bench;
    bench.target_layer(bench.source);
    ui::copy_path_components(*bench.window, false);
    bench.target_layer(bench.target);
    QAction* undo = bench.window->registered_action(QStringLiteral("edit.undo"));
    for (auto _ : state) {
        (void)ui::paste_path_components(*bench.window);
        state.PauseTiming();
        bench.expect_status(state, QStringLiteral("Pasted %1 shape(s)").arg(kShapes));
        // Takes the pasted shapes out again, so that the next round also pastes into a layer of
        // one square.
        undo->trigger();
        state.ResumeTiming();
    }
}
BENCHMARK(paste_1000_shapes_into_a_shape_layer)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
