// The commands on shapes selected with the path tools, run in a shown window
// as the entries run them: Merge Shapes on 1,000 selected overlapping
// squares of one shape layer, and 100 refreshes of the entries' states on a
// 10,000-anchor path, once with the split answer kept and once with the
// selection changing every time, so that each refresh computes the split
// again. Copying and pasting shapes is measured beside the shape clipboard.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/path_component_commands.h"

namespace {

using namespace velmor;

// One shape group: a closed polygon of `anchors` corners round (cx, cy).
PathSubpath polygon(double cx, double cy, double radius, int anchors, int group) {
    PathSubpath subpath;
    subpath.shape_group = group;
    for (int i = 0; i < anchors; ++i) {
        const double t = 2.0 * std::numbers::pi * (i + 0.5) / anchors;
        const double x = cx + radius * std::cos(t);
        const double y = cy + radius * std::sin(t);
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return subpath;
}

// `count` shapes of `anchors` corners in rows of 40 at `pitch` pixels; a pitch below twice the radius overlaps them.
std::vector<PathSubpath> grid_of_shapes(int count, int anchors, double pitch, double radius) {
    std::vector<PathSubpath> subpaths;
    for (int i = 0; i < count; ++i) {
        subpaths.push_back(polygon(20.0 + pitch * (i % 40), 20.0 + pitch * (i / 40), radius, anchors, i));
    }
    return subpaths;
}

// A window whose document holds one active shape layer of the subpaths, Path Select chosen.
struct ShapeWindow {
    bench::Workspace workspace;
    ui::CanvasWidget* canvas = nullptr;

    ShapeWindow(int side, std::vector<PathSubpath> subpaths)
        : workspace(Document(side, side, PixelFormat::rgba8())), canvas(&workspace.canvas()) {
        add_shape_layer(std::move(subpaths));
        canvas->set_tool(ui::CanvasTool::PathSelect);
    }
    ui::MainWindow& window() { return workspace.window(); }
    // Added on top and made active.
    std::uint64_t add_shape_layer(std::vector<PathSubpath> subpaths) {
        Layer* layer = window().document().add_layer(ui::shape_layer_from_subpaths(window(), std::move(subpaths)));
        window().document().set_active_layer(layer->id());
        window().refresh_layer_list(false);
        canvas->document_changed();
        return layer->id();
    }
    [[nodiscard]] const VectorPath& active_path() {
        Document& document = window().document();
        return document.find_layer(*document.active_layer_id())->vector_shape()->path;
    }
    void select_all() { canvas->select_path_groups(ui::all_groups(active_path())); }
    void undo() {
        window().registered_action(QStringLiteral("edit.undo"))->trigger();
        QCoreApplication::processEvents();
    }
};

// Each round runs `command` timed; untimed, `prepare` runs before it, and after it `done` checks the result, which
// is then undone.
template <typename Prepare, typename Command, typename Done>
void undone_rounds(benchmark::State& state, ShapeWindow& bench, Prepare prepare, Command command, Done done,
                   const char* error) {
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        command();
        state.PauseTiming();
        if (!done()) {
            state.SkipWithError(error);
            break;
        }
        bench.undo();
        state.ResumeTiming();
    }
}

// Merge Shapes on 1,000 selected squares that overlap their neighbours: one outline, one step.
void merge_1000_selected_shapes(benchmark::State& state) {
    ShapeWindow bench(512, grid_of_shapes(1000, 4, 10.0, 8.0));
    undone_rounds(
        state, bench, [&bench] { bench.select_all(); },
        [&bench] { ui::merge_selected_path_components(bench.window()); },
        [&bench] { return ui::all_groups(bench.active_path()).size() == 1; }, "the shapes did not merge into one");
}
BENCHMARK(merge_1000_selected_shapes)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 refreshes of the entries on a path of 100 shapes of 100 anchors each, nothing selected, so that Split
// Shapes looks at every shape. Arg 0 keeps the selection and the split answer is kept; arg 1 selects one shape and
// nothing again in turn, so every refresh computes the split (of the whole path every other time).
void refresh_100_times_on_a_10000_anchor_path(benchmark::State& state) {
    ShapeWindow bench(1024, grid_of_shapes(100, 100, 24.0, 10.0));
    const bool changing = state.range(0) != 0;
    (void)bench.canvas->clear_path_edit_selection();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            if (changing && i % 2 == 0) {
                bench.canvas->select_path_groups({0});
            } else if (changing) {
                (void)bench.canvas->clear_path_edit_selection();
            }
            ui::refresh_path_edit_action_states(bench.window());
        }
    }
    state.SetLabel(changing ? "split computed each time" : "split answer kept");
}
BENCHMARK(refresh_100_times_on_a_10000_anchor_path)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
