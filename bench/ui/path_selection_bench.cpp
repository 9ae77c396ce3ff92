// Paths and selections on a 4096 × 4096 document: a large closed curved path
// (a flower of 24 petals with a round hole) made a selection feathered by
// 50, that selection's outlines fitted back into a path, and the feather on
// its own, banded against the one-thread reference.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/vector/vector_path.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/selection/selection_alpha.h"

namespace {

constexpr int kSide = 4096;

// A closed smooth loop of `anchors` points at radius r(t) around the centre;
// each anchor's handles run along the tangent a third of the step away.
velmor::PathSubpath petal_loop(double base, double wave, int petals, int anchors) {
    velmor::PathSubpath subpath;
    const double centre = kSide / 2.0;
    const double step = 2.0 * std::numbers::pi / anchors;
    const auto point = [&](double t) {
        const double r = base + wave * std::cos(petals * t);
        return std::pair{centre + r * std::cos(t), centre + r * std::sin(t)};
    };
    for (int i = 0; i < anchors; ++i) {
        const double t = i * step;
        const auto [x, y] = point(t);
        const auto [bx, by] = point(t - step / 3.0);
        const auto [ax, ay] = point(t + step / 3.0);
        subpath.anchors.push_back(velmor::PathAnchor{x, y, bx, by, ax, ay, true});
    }
    return subpath;
}

const velmor::VectorPath& flower() {
    static const velmor::VectorPath path = [] {
        velmor::VectorPath made;
        made.subpaths.push_back(petal_loop(1500.0, 380.0, 24, 480));
        velmor::PathSubpath hole = petal_loop(420.0, 0.0, 1, 64);
        hole.operation = velmor::PathCombineOp::subtract;
        hole.shape_group = 1;
        made.subpaths.push_back(hole);
        return made;
    }();
    return path;
}

const velmor::PixelBuffer& feathered_flower() {
    static const velmor::PixelBuffer coverage =
        velmor::ui::make_path_selection_coverage(flower(), kSide, kSide, 50.0, true, 0);
    return coverage;
}

// fromPath's work: the path's coverage, feathered by 50, combined with an
// empty selection.
void BM_SelectionFromPath(benchmark::State& state) {
    velmor::PixelBuffer existing(kSide, kSide, velmor::PixelFormat::gray8());
    for (auto _ : state) {
        velmor::PixelBuffer coverage =
            velmor::ui::make_path_selection_coverage(flower(), kSide, kSide, 50.0, true, 0, &existing);
        benchmark::DoNotOptimize(coverage.const_bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SelectionFromPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// toPath's work: the feathered selection's region traced and fitted with the
// default tolerance of 2.
void BM_SelectionToPath(benchmark::State& state) {
    const QRegion region = velmor::ui::region_from_alpha_mask(
        velmor::ui::selection_alpha_from_gray8(feathered_flower()), QRect(0, 0, kSide, kSide), 1);
    std::size_t anchors = 0;
    for (auto _ : state) {
        const velmor::VectorPath path = velmor::ui::fit_selection_vector_path(region, 2.0);
        anchors = 0;
        for (const velmor::PathSubpath& subpath : path.subpaths) {
            anchors += subpath.anchors.size();
        }
        benchmark::DoNotOptimize(path.subpaths.data());
    }
    state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_SelectionToPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The feather of 50 alone on the unfeathered coverage; banded = 1.
void BM_SelectionFeather(benchmark::State& state) {
    const bool banded = state.range(0) != 0;
    const velmor::PixelBuffer source = velmor::ui::path_selection_coverage(flower(), kSide, kSide);
    for (auto _ : state) {
        state.PauseTiming();
        velmor::PixelBuffer coverage = source;
        static_cast<void>(coverage.mutable_bytes());
        state.ResumeTiming();
        if (banded) {
            velmor::ui::feather_selection_coverage(coverage, 50.0);
        } else {
            velmor::ui::feather_selection_coverage_scalar(coverage, 50.0);
        }
        benchmark::DoNotOptimize(coverage.const_bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SelectionFeather)->ArgName("banded")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
