// Vector rasterisation at canvas size: the fill of a 2048 × 2048 path of
// 10,000 cubic segments, and the stroke of a 1,000-segment path of width 8
// with round joins, on one thread and in row bands (one call per band, as the
// shape renderer splits a layer).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "core/process/parallel_rows.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/stroke_rasterizer.h"

namespace {

constexpr int canvas_size = 2048;
constexpr velmor::Rect canvas{0, 0, canvas_size, canvas_size};

// A closed wavy ring around the canvas centre: `segments` cubics whose radius
// swings between 500 and 1000 pixels, so that edges cross every row.
velmor::VectorPath wavy_ring(int segments) {
    velmor::PathSubpath s;
    s.closed = true;
    const double step = 2.0 * std::numbers::pi / segments;
    for (int i = 0; i < segments; ++i) {
        const double a = i * step;
        const double r = 750.0 + 250.0 * std::sin(a * 37.0);
        const double dr = 250.0 * 37.0 * std::cos(a * 37.0);
        // Tangent of the polar curve, a third of a step long.
        const double tx = (dr * std::cos(a) - r * std::sin(a)) * step / 3.0;
        const double ty = (dr * std::sin(a) + r * std::cos(a)) * step / 3.0;
        const double x = 1024.0 + r * std::cos(a);
        const double y = 1024.0 + r * std::sin(a);
        s.anchors.push_back({x, y, x - tx, y - ty, x + tx, y + ty, true});
    }
    velmor::VectorPath p;
    p.subpaths.push_back(std::move(s));
    return p;
}

// An open zigzag of `segments` curved pieces sweeping the canvas row by row.
velmor::VectorPath zigzag(int segments) {
    velmor::PathSubpath s;
    s.closed = false;
    constexpr int per_row = 25;
    for (int i = 0; i <= segments; ++i) {
        const int row = i / per_row;
        const int col = i % per_row;
        const double x = 40.0 + (row % 2 == 0 ? col : per_row - 1 - col) * 80.0;
        const double y = 40.0 + row * 48.0 + (col % 2) * 30.0;
        s.anchors.push_back({x, y, x - 20.0, y + 15.0, x + 20.0, y - 15.0, false});
    }
    velmor::VectorPath p;
    p.subpaths.push_back(std::move(s));
    return p;
}

velmor::VectorStroke round_stroke() {
    velmor::VectorStroke s;
    s.enabled = true;
    s.width = 8.0;
    s.join = velmor::VectorStrokeJoin::round;
    s.cap = velmor::VectorStrokeCap::round;
    return s;
}

void BM_FillCubicPath(benchmark::State& state) {
    const velmor::VectorPath path = wavy_ring(10'000);
    for (auto _ : state) {
        velmor::CoverageBuffer c = velmor::rasterize_vector_path(path, {canvas});
        benchmark::DoNotOptimize(c.pixels.data().data());
    }
    state.SetItemsProcessed(state.iterations() * canvas_size * canvas_size);
}
BENCHMARK(BM_FillCubicPath)->Unit(benchmark::kMillisecond);

// Each band rasterises its own strip of rows; the strips are independent.
template <typename Fn>
void in_bands(Fn&& rasterize_band) {
    velmor::parallel_for_row_bands(canvas_size, 16, 16, [&](int begin, int end) {
        velmor::CoverageBuffer c = rasterize_band(velmor::Rect{0, begin, canvas_size, end - begin});
        benchmark::DoNotOptimize(c.pixels.data().data());
    });
}

void BM_FillCubicPathBanded(benchmark::State& state) {
    const velmor::VectorPath path = wavy_ring(10'000);
    for (auto _ : state) {
        in_bands([&](velmor::Rect band) { return velmor::rasterize_vector_path(path, {band}); });
    }
    state.SetItemsProcessed(state.iterations() * canvas_size * canvas_size);
}
BENCHMARK(BM_FillCubicPathBanded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeRoundJoins(benchmark::State& state) {
    const velmor::VectorPath path = zigzag(1'000);
    const velmor::VectorStroke stroke = round_stroke();
    for (auto _ : state) {
        velmor::CoverageBuffer c = velmor::rasterize_vector_stroke(path, stroke, {canvas});
        benchmark::DoNotOptimize(c.pixels.data().data());
    }
    state.SetItemsProcessed(state.iterations() * 1'000);
}
BENCHMARK(BM_StrokeRoundJoins)->Unit(benchmark::kMillisecond);

void BM_StrokeRoundJoinsBanded(benchmark::State& state) {
    const velmor::VectorPath path = zigzag(1'000);
    const velmor::VectorStroke stroke = round_stroke();
    for (auto _ : state) {
        in_bands([&](velmor::Rect band) { return velmor::rasterize_vector_stroke(path, stroke, {band}); });
    }
    state.SetItemsProcessed(state.iterations() * 1'000);
}
BENCHMARK(BM_StrokeRoundJoinsBanded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
