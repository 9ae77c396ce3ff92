// The filter registry's own work around a filter: a padded render of a no-op
// filter (pad by the margin, copy in, trim back) and a two-step recipe mix,
// on a 4096 × 4096 RGBA8 layer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filters/filter_registry.h"

namespace {

// Measures what the registry spends around a filter by giving it one that does nothing.
// no_op_registry() defines that filter with a margin parameter, no_op() makes an invocation
// carrying a chosen margin, and the registry reads it back through the output_margin callback when
// rendering. Both benchmarks build registry, source and invocations before their loops, so the
// render call is what gets timed.
constexpr int kSide = 4096;

velmor::FilterRegistry no_op_registry() {
    velmor::FilterParameterDefinition margin;
    margin.name = "margin";
    margin.kind = velmor::FilterParameterKind::Integer;
    // The value must be stored as std::int64_t, since the margin callback reads it back with
    // std::get of exactly that type.
    margin.default_value = std::int64_t{8};
    velmor::FilterDefinition definition;
    definition.id = "bench.no_op";
    definition.default_apply = [](velmor::PixelBuffer&) {};
    definition.catalog.parameters = {margin};
    // The empty body leaves the pixels as they arrive, so the time measured is the registry's own.
    definition.catalog.executor = [](const velmor::FilterRegistry&, const velmor::FilterInvocation&,
                                     velmor::PixelBuffer&, const velmor::FilterProgress*) {};
    definition.catalog.output_margin = [](const velmor::FilterInvocation& invocation, int, int) {
        // at() throws if an invocation lacks "margin", so the key here and in no_op() must stay
        // the same as the parameter's name.
        return static_cast<int>(std::get<std::int64_t>(invocation.parameters.at("margin")));
    };
    velmor::FilterRegistry registry;
    registry.register_filter(definition);
    return registry;
}

velmor::PixelBuffer layer() {
    velmor::PixelBuffer buffer(kSide, kSide, velmor::PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Colours are noise and alpha starts fully opaque; the loop below then clears alpha in a
        // frame 16 pixels wide, leaving 4064 × 4064 opaque pixels, from 16 to 4079 on both axes.
        bytes[i] = (i & 3) == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    // A transparent border inside the layer, so that the trim cuts.
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (x < 16 || y < 16 || x >= kSide - 16 || y >= kSide - 16) {
                buffer.pixel(x, y)[3] = 0;
            }
        }
    }
    return buffer;
}

velmor::FilterInvocation no_op(std::int64_t margin) {
    velmor::FilterInvocation invocation;
    invocation.filter_id = "bench.no_op";
    invocation.parameters.emplace("margin", margin);
    return invocation;
}

void BM_PaddedRender(benchmark::State& state) {
    const velmor::FilterRegistry registry = no_op_registry();
    const velmor::PixelBuffer source = layer();
    const velmor::FilterInvocation invocation = no_op(state.range(0));
    for (auto _ : state) {
        velmor::FilterRenderResult result = registry.render(invocation, source, {0, 0, kSide, kSide}, true);
        benchmark::DoNotOptimize(result.pixels.data().data());
    }
    // Counts the layer's own pixels, not the padded ones, so the rate at margin 3000 also carries
    // the cost of the much larger padded area.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
BENCHMARK(BM_PaddedRender)->Arg(8)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecipeMix(benchmark::State& state) {
    const velmor::FilterRegistry registry = no_op_registry();
    const velmor::PixelBuffer source = layer();
    // Both steps have margin 0, so no padding is asked for. The first mixes with normal at 0.6,
    // the second with multiply at 1.0, which exercises two different blend modes.
    const velmor::FilterRecipe recipe{{{no_op(0), true, 0.6, velmor::BlendMode::normal},
                                       {no_op(0), true, 1.0, velmor::BlendMode::multiply}}};
    for (auto _ : state) {
        velmor::FilterRenderResult result = registry.render(recipe, source, {0, 0, kSide, kSide}, false);
        benchmark::DoNotOptimize(result.pixels.data().data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
BENCHMARK(BM_RecipeMix)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
