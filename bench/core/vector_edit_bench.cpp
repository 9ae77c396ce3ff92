// The vector editing engines at the sizes an agent meets: a gradient-fill
// draft of a 4096 × 4096 canvas, as shown while a handle is dragged, beside
// the full render of the same gradient fill layer that replaces it; merging
// 1,000 overlapping components into one traced outline; sampling a cubic warp
// mesh into the surface grid of a 4096 × 4096 source; and finding the live
// polygon in a rounded star read from a file.

#include <benchmark/benchmark.h>

#include "core/model/layer.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/path_components.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/warp_mesh.h"
#include "core/vector/vector_content.h"

namespace {

constexpr int kSide = 4096;
constexpr velmor::Rect kCanvas{0, 0, kSide, kSide};

velmor::LayerStyleGradient three_stops() {
    velmor::LayerStyleGradient g;
    g.type = velmor::LayerStyleGradientType::linear;
    g.angle_degrees = 30.0f;
    g.definition.color_stops = {{0.0f, {20, 40, 200}}, {0.45f, {250, 200, 10}, 0.4f}, {1.0f, {10, 120, 30}}};
    g.definition.alpha_stops = {{0.0f, 1.0f}, {0.7f, 0.4f}, {1.0f, 0.9f}};
    return g;
}

velmor::Layer gradient_fill_layer() {
    velmor::VectorShapeContent content;
    content.fill.kind = velmor::VectorFillKind::gradient;
    content.fill.gradient = three_stops();
    velmor::Layer layer(1, "Gradient Fill", velmor::LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    return layer;
}

void BM_GradientFillDraft4096(benchmark::State& state) {
    const velmor::LayerStyleGradient g = three_stops();
    velmor::PixelBuffer out;
    for (auto _ : state) {
        velmor::render_gradient_fill_draft(g, kCanvas, 0, 0, 1, kSide, kSide, out);
        benchmark::DoNotOptimize(out.data().data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GradientFillDraft4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientFillFullRender4096(benchmark::State& state) {
    velmor::Layer layer = gradient_fill_layer();
    for (auto _ : state) {
        velmor::update_vector_shape_raster(layer, kCanvas, nullptr);
        benchmark::DoNotOptimize(layer.pixels().data().data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GradientFillFullRender4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// A staircase of 1,000 squares, each overlapping the next.
void BM_MergeThousandComponents(benchmark::State& state) {
    velmor::VectorPath path;
    std::vector<std::int32_t> groups;
    for (std::int32_t i = 0; i < 1000; ++i) {
        const double x = 3.0 * (i % 250) + 40.0 * (i / 250);
        const double y = 2.0 * (i % 250);
        velmor::PathSubpath square;
        for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + 8, y}, std::pair{x + 8, y + 8}, std::pair{x, y + 8}}) {
            square.anchors.push_back({px, py, px, py, px, py, false});
        }
        square.shape_group = i;
        path.subpaths.push_back(std::move(square));
        groups.push_back(i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::merge_path_components(path, groups, 0.25));
    }
}
BENCHMARK(BM_MergeThousandComponents)->Unit(benchmark::kMillisecond);

// Cells of 8 output pixels, at most 512 per axis, as the warp tool asks.
void BM_WarpSurfaceGrid4096(benchmark::State& state) {
    velmor::WarpMeshGrid mesh = velmor::identity_warp_mesh(0, 0, kSide, kSide, 4, 4);
    mesh.x[5] += 600;
    mesh.y[6] -= 400;
    mesh.x[10] -= 300;
    const std::array<double, 8> quad{100, 50, 4000, 0, 4096, 4096, 0, 3900};
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::build_warp_surface_grid(mesh, quad, kSide, kSide, 8, 512));
    }
}
BENCHMARK(BM_WarpSurfaceGrid4096)->Unit(benchmark::kMillisecond);

void BM_RecognizeRoundedStar(benchmark::State& state) {
    velmor::LiveShapeParams star;
    star.kind = velmor::LiveShapeKind::polygon;
    star.left = 0;
    star.top = 0;
    star.right = 400;
    star.bottom = 400;
    star.polygon_sides = 24;
    star.star_inset = 30;
    star.corner_radius = 6;
    star.polygon_angle = -1.5707963267948966;
    velmor::populate_live_shape_box_corners(star);
    velmor::VectorPath path;
    path.subpaths = velmor::generate_live_shape_subpaths(star);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::recognize_live_polygon(path));
    }
}
BENCHMARK(BM_RecognizeRoundedStar)->Unit(benchmark::kMicrosecond);

}  // namespace
