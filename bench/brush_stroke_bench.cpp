// A whole brush stroke through the painting road: segment walk, dabs and
// pixel writes on a 4096 × 4096 layer. The stroke is a 2,000-point polyline
// of pointer positions 2 to 4.5 pixels apart, as a tablet delivers them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_segment.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace {

// Times long strokes painted segment by segment onto one layer, either with a brush computed from
// size and softness or with a scaled image tip. Each benchmark builds its document, points and
// options once, outside the timed loop, and then paints the whole polyline in every iteration. The
// layer is not reset in between, so later strokes go over pixels the earlier ones left. The image
// tip road also carries a stroke state from segment to segment and needs a finishing call after
// the last one.
constexpr int kSide = 4096;
// The id layer_document gives its layer and the id the paint calls name; the two must agree.
constexpr std::uint64_t kLayer = 1;

std::vector<std::pair<double, double>> stroke_points() {
    std::vector<std::pair<double, double>> points;
    points.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        // x runs from 100 to 3898.1 and y stays within 1248 to 2848, so a 64-pixel brush centred
        // on the points keeps clear of the layer's edges.
        points.emplace_back(100.0 + 1.9 * i, 2048.0 + 800.0 * std::sin(i / 200.0));
    }
    return points;
}

velmor::Document layer_document(velmor::PixelFormat format) {
    // Only the bit depth of `format` reaches the document, which stays RGB; an RGBA layer of 16
    // bits thus sits in an RGB document of 16 bits.
    velmor::Document document(kSide, kSide, velmor::with_bit_depth(velmor::PixelFormat::rgb8(), format.depth));
    document.add_layer(velmor::Layer(kLayer, "Layer 1", velmor::PixelBuffer(kSide, kSide, format)));
    return document;
}

velmor::ScaledBrushTip soft_round_tip(std::int32_t size) {
    velmor::BrushTip tip;
    tip.width = 256;
    tip.height = 256;
    tip.mask.resize(256 * 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Measured from pixel centres in units of the radius: columns 127 and 128 both lie 0.5
            // from the middle, which keeps the mask symmetric.
            const double d = std::hypot(x + 0.5 - 128.0, y + 0.5 - 128.0) / 128.0;
            // Coverage falls as 1 - d²: halfway out it is 255 × 0.75, rounded to 191. The corners
            // lie beyond d = 1, where the formula turns negative and would wrap in the cast, so
            // they are set to 0.
            tip.mask[static_cast<std::size_t>(y * 256 + x)] =
                static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)));
        }
    }
    return velmor::make_scaled_brush_tip(velmor::build_brush_tip_mips(std::move(tip)), size);
}

void paint_computed_stroke(benchmark::State& state, velmor::PixelFormat format) {
    velmor::Document document = layer_document(format);
    const auto points = stroke_points();
    velmor::EditOptions options;
    options.size = 64;
    options.softness = 50;
    options.color = {30, 60, 200, 128};
    for (auto _ : state) {
        velmor::Rect changed{};
        // Starts at 1 because a segment joins a point to the one before it: 2,000 points make
        // 1,999 segments.
        for (std::size_t i = 1; i < points.size(); ++i) {
            changed = velmor::unite_rect(
                changed, velmor::paint_brush_segment(document, kLayer, points[i - 1].first, points[i - 1].second,
                                                     points[i].first, points[i].second, options, false));
        }
        // Makes the united rectangle count as used, so the compiler cannot drop the work that
        // yields it.
        benchmark::DoNotOptimize(changed);
    }
    // An item is a pointer position, not a segment, so one iteration counts 2,000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(points.size()));
}

// 64-pixel soft round computed brush, one stateless capsule per segment.
void BM_SoftRoundStroke(benchmark::State& state) { paint_computed_stroke(state, velmor::PixelFormat::rgba8()); }
BENCHMARK(BM_SoftRoundStroke)->Unit(benchmark::kMillisecond);

void BM_SoftRoundStroke16(benchmark::State& state) {
    paint_computed_stroke(state, velmor::with_bit_depth(velmor::PixelFormat::rgba8(), velmor::BitDepth::u16));
}
BENCHMARK(BM_SoftRoundStroke16)->Unit(benchmark::kMillisecond);

void paint_tip_stroke(benchmark::State& state, bool with_dynamics) {
    velmor::Document document = layer_document(velmor::PixelFormat::rgba8());
    const auto points = stroke_points();
    const velmor::ScaledBrushTip tip = soft_round_tip(64);
    velmor::EditOptions options;
    options.size = 64;
    // Options keep only the tip's address, so `tip` must outlive every paint call below.
    options.tip = &tip;
    options.spacing = 0.1;
    options.color = {30, 60, 200, 128};
    options.secondary_color = {250, 200, 20, 255};
    // Without this block the dynamics keep their defaults, so the two image tip benchmarks differ
    // in nothing but these values.
    if (with_dynamics) {
        velmor::BrushDynamics& d = options.dynamics;
        d.size_jitter = 0.3;
        d.angle_jitter = 0.2;
        d.roundness_jitter = 0.3;
        d.scatter = 0.5;
        d.count = 2;
        d.opacity_jitter = 0.3;
        d.flow_jitter = 0.2;
        d.color_dynamics_enabled = true;
        d.foreground_background_jitter = 0.5;
        d.hue_jitter = 0.1;
        d.texture_enabled = true;
        d.stroke_seed = 99;
    }
    std::int64_t dabs = 0;
    for (auto _ : state) {
        // A new state for each iteration makes it a stroke of its own; within the iteration the
        // same state must pass through every segment and the finishing call.
        velmor::BrushTipStrokeState stroke{};
        velmor::Rect changed{};
        for (std::size_t i = 1; i < points.size(); ++i) {
            changed = velmor::unite_rect(
                changed, velmor::paint_brush_segment(document, kLayer, points[i - 1].first, points[i - 1].second,
                                                     points[i].first, points[i].second, options, false, stroke));
        }
        // Comes before the dab count is read, so the count is that of the finished stroke.
        changed = velmor::unite_rect(changed,
                                     velmor::finish_brush_tip_stroke(document, kLayer, options, false, stroke));
        dabs += stroke.context.dab_count;
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(points.size()));
    // kAvgIterations divides the sum by the iterations: 60,000 dabs over 3 strokes would show as
    // 20,000.
    state.counters["dab_positions"] =
        benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kAvgIterations);
}

// The same stroke with a 64-pixel image tip at 10 % spacing.
void BM_ImageTipStroke(benchmark::State& state) { paint_tip_stroke(state, false); }
BENCHMARK(BM_ImageTipStroke)->Unit(benchmark::kMillisecond);

// With shape, scatter, count, transfer, colour and texture dynamics.
void BM_ImageTipDynamicsStroke(benchmark::State& state) { paint_tip_stroke(state, true); }
BENCHMARK(BM_ImageTipDynamicsStroke)->Unit(benchmark::kMillisecond);

}  // namespace
