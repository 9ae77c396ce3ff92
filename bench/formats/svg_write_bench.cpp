// SVG export of two documents: 1,000 solid shape layers (paths with strokes)
// on a 4096 × 4096 canvas, and 20 raster layers of 4096 × 4096 noise, each
// written as an embedded PNG. The file size is reported beside the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench_shape_layers.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "formats/svg/svg_reader.h"

namespace {

constexpr int kSide = 4096;

velmor::Document shape_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        const double x = next() * (kSide - 200);
        const double y = next() * (kSide - 200);
        document.add_layer(velmor::bench::octagon_shape_layer(
            static_cast<std::uint64_t>(i + 1), "Shape " + std::to_string(i), x, y, static_cast<std::uint8_t>(i)));
    }
    return document;
}

velmor::Document raster_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    for (int i = 0; i < 20; ++i) {
        velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
        std::uint32_t seed = static_cast<std::uint32_t>(i) + 1;
        for (std::uint8_t& byte : pixels.data()) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Raster " + std::to_string(i), std::move(pixels));
        layer.set_bounds({0, 0, kSide, kSide});
        document.add_layer(std::move(layer));
    }
    return document;
}

void BM_SvgWriteShapes(benchmark::State& state) {
    const velmor::Document document = shape_document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = velmor::svg::DocumentIo::write(document, nullptr);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SvgWriteShapes)->Unit(benchmark::kMillisecond);

void BM_SvgWriteRasters(benchmark::State& state) {
    const velmor::Document document = raster_document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = velmor::svg::DocumentIo::write(document, nullptr);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SvgWriteRasters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
