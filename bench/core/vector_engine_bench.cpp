// The vector engines the shape commands and merges stand on: fitting a
// traced outline of 100,000 points (a blob some 100,000 pixels round) into a
// smooth subpath, simplifying a path
// of 10,000 anchors, and combining 200 shape layers, both into one shape
// layer under a combine operation (rendered anew over a 1024 × 1024 canvas)
// and into the content of one compound layer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/vector/curve_fitting.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/path_simplify.h"
#include "core/vector/shape_combine.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_compound.h"

namespace {

constexpr double kPi = std::numbers::pi;

// An outline as a tracer gives it: `count` points at equal steps of arc
// length (about a pixel) around a wavy blob, rounded to half pixels.
std::vector<velmor::FitPoint> traced_outline(int count) {
    // The radius stays between 915 and 1485 whatever the angle, as the three waves add at most 285
    // to 1200, so with the centre at 1600 every coordinate is positive.
    const auto at = [](double a) {
        const double r = 1200.0 + 200.0 * std::sin(9.0 * a) + 60.0 * std::sin(31.0 * a) + 25.0 * std::sin(97.0 * a);
        return std::pair{1600.0 + r * std::cos(a), 1600.0 + r * std::sin(a)};
    };
    // Equal steps of angle are not equal steps of length on a wavy outline, so the curve is first
    // measured at this many angles. Neighbouring samples lie less than a hundredth of a pixel
    // apart.
    constexpr int fine = 4'000'000;
    // Entry i holds the length from angle 0 to sample i. The extra entry closes the circuit, so
    // the last one is the whole perimeter.
    std::vector<double> arc(fine + 1, 0.0);
    auto previous = at(0.0);
    for (int i = 1; i <= fine; ++i) {
        const auto point = at(2.0 * kPi * i / fine);
        arc[static_cast<std::size_t>(i)] =
            arc[static_cast<std::size_t>(i - 1)] + std::hypot(point.first - previous.first, point.second - previous.second);
        previous = point;
    }
    std::vector<velmor::FitPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    // Kept across points: the wanted length only grows, so the table is walked once in all instead
    // of being searched from the start for each point.
    std::size_t j = 0;
    for (int i = 0; i < count; ++i) {
        // Since i stays below count, this stays short of the perimeter: the walk ends inside the
        // table and the starting point is not repeated at the end.
        const double wanted = arc.back() * i / count;
        while (arc[j] < wanted) {
            ++j;
        }
        const auto [x, y] = at(2.0 * kPi * static_cast<double>(j) / fine);
        // Doubling before rounding gives half-pixel steps: 100.3 becomes 200.6, then 201, then
        // 100.5. Neighbours that round to the same spot are both kept, so the result has exactly
        // count points.
        points.push_back({std::round(2.0 * x) / 2.0, std::round(2.0 * y) / 2.0});
    }
    return points;
}

// A closed wavy ring of `count` smooth anchors.
velmor::VectorPath wavy_path(int count) {
    velmor::PathSubpath s;
    const double step = 2.0 * kPi / count;
    for (int i = 0; i < count; ++i) {
        const double a = i * step;
        const double r = 750.0 + 200.0 * std::sin(a * 11.0);
        // Derivative of the radius by angle, needed for the tangent below.
        const double dr = 200.0 * 11.0 * std::cos(a * 11.0);
        // The derivative of the point by angle, scaled by a third of the step, is the handle
        // length at which a cubic matches the curve's tangents at both ends. With 10,000 anchors
        // the first lies at (1774, 1024) and its handle reaches about (0.46, 0.16) further.
        const double tx = (dr * std::cos(a) - r * std::sin(a)) * step / 3.0;
        const double ty = (dr * std::sin(a) + r * std::cos(a)) * step / 3.0;
        const double x = 1024.0 + r * std::cos(a);
        const double y = 1024.0 + r * std::sin(a);
        s.anchors.push_back({x, y, x - tx, y - ty, x + tx, y + ty, true});
    }
    velmor::VectorPath path;
    path.subpaths.push_back(std::move(s));
    return path;
}

// 200 ellipse shape layers on a grid of a 1024 × 1024 canvas.
velmor::Document shape_document(int layers) {
    velmor::Document document(1024, 1024, velmor::PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        velmor::LiveShapeParams shape;
        shape.kind = velmor::LiveShapeKind::ellipse;
        // Twenty to a row. Boxes 70 wide at a pitch of 50 overlap their neighbours by 20, while
        // rows 100 apart leave gaps of 10. Layer 199 spans 960 to 1030 by 910 to 1000, slightly
        // past the right edge; an eleventh row would start at 1010.
        shape.left = 10.0 + (i % 20) * 50.0;
        shape.top = 10.0 + (i / 20) * 100.0;
        shape.right = shape.left + 70.0;
        shape.bottom = shape.top + 90.0;
        velmor::VectorShapeContent content;
        content.path.subpaths = velmor::generate_live_shape_subpaths(shape);
        content.fill.color = {static_cast<std::uint8_t>(i), 80, 160};
        content.live_shapes = {shape};
        velmor::Layer layer(document.allocate_layer_id(), "shape " + std::to_string(i), velmor::PixelBuffer());
        layer.metadata()["velmor.vector.shape"] = "1";
        layer.set_vector_shape(std::move(content));
        document.add_layer(std::move(layer));
    }
    return document;
}

void BM_FitTracedOutline(benchmark::State& state) {
    const std::vector<velmor::FitPoint> points = traced_outline(static_cast<int>(state.range(0)));
    std::size_t anchors = 0;
    for (auto _ : state) {
        const velmor::PathSubpath fitted = velmor::fit_closed_loop(points, 1.0);
        anchors = fitted.anchors.size();
        benchmark::DoNotOptimize(fitted.anchors.data());
    }
    state.counters["anchors"] = static_cast<double>(anchors);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FitTracedOutline)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SimplifyPath(benchmark::State& state) {
    const velmor::VectorPath path = wavy_path(static_cast<int>(state.range(0)));
    velmor::PathSimplifyOptions options;
    options.tolerance = 1.0;
    std::uint64_t after = 0;
    for (auto _ : state) {
        const velmor::PathSimplifyResult result = velmor::simplify_vector_path(path, options);
        after = result.anchors_after;
        benchmark::DoNotOptimize(result.path.subpaths.data());
    }
    state.counters["anchors_after"] = static_cast<double>(after);
}
BENCHMARK(BM_SimplifyPath)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_CombineShapeLayers(benchmark::State& state) {
    const velmor::Document source = shape_document(static_cast<int>(state.range(0)));
    std::vector<std::uint64_t> selected;
    for (const velmor::Layer& layer : source.layers()) {
        selected.push_back(layer.id());
    }
    // Chosen once on the source and reused for every copy, so this relies on a copied document
    // keeping its layer ids.
    const std::vector<std::uint64_t> ids = velmor::combine_shape_candidates(source.layers(), selected).layer_ids;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass combines its own copy, made with the clock stopped, so that it starts from the
        // full set of layers.
        velmor::Document document = source;
        state.ResumeTiming();
        const auto result = velmor::combine_shape_layers(document, ids, velmor::PathCombineOp::unite);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CombineShapeLayers)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CombineVectorAppearances(benchmark::State& state) {
    const velmor::Document source = shape_document(static_cast<int>(state.range(0)));
    // These point into the source document, which must outlive them and keep its layers in place.
    // It is const, and the call returns new content, so no copy per pass is needed.
    std::vector<const velmor::Layer*> layers;
    for (const velmor::Layer& layer : source.layers()) {
        layers.push_back(&layer);
    }
    for (auto _ : state) {
        const velmor::VectorShapeContent content = velmor::combine_vector_appearances(layers);
        benchmark::DoNotOptimize(content.parts.data());
    }
}
BENCHMARK(BM_CombineVectorAppearances)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
