// SVG export of two documents: 1,000 solid shape layers (paths with strokes)
// on a 4096 × 4096 canvas, and 20 raster layers of 4096 × 4096 noise, each
// written as an embedded PNG. The file size is reported beside the time; the
// raster file is written to disk as a save writes it, with the peak memory of
// the write, beside ImageMagick writing the same 20 layers as PNG files one
// after another at the same zlib level (6) and adaptive filtering.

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

#include <wand/MagickWand.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace {

// Two documents built from fixed seeds are written out and timed. The shape document goes to a
// byte vector in memory. The raster document is built once, shared by two benchmarks, and goes to
// files in a scratch folder, once through write_file and once through ImageMagick layer by layer.
// Around write_file the process's peak memory is reset and read again through /proc, so the order
// of reset, first reading, write and second reading matters.
constexpr int kSide = 4096;

velmor::Document shape_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        // Positions stay below 3896, which leaves 200 units to the right and bottom edges.
        const double x = next() * (kSide - 200);
        const double y = next() * (kSide - 200);
        // Layer ids start at 1. The cast of i wraps at 256, so the last argument repeats: shape
        // 256 gets 0 again, as shape 0 did.
        document.add_layer(velmor::bench::octagon_shape_layer(
            static_cast<std::uint64_t>(i + 1), "Shape " + std::to_string(i), x, y, static_cast<std::uint8_t>(i)));
    }
    return document;
}

velmor::Document raster_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    for (int i = 0; i < 20; ++i) {
        // Each layer holds 4096 × 4096 × 4 bytes, which is 64 MiB, so the 20 layers take 1280 MiB.
        // The buffer and the layer are moved along rather than copied for that reason.
        velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
        std::uint32_t seed = static_cast<std::uint32_t>(i) + 1;
        // Every byte is filled, alpha included, from the top eight bits of the generator, which
        // vary best. Such noise leaves the PNG compressor little to gain.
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

// Built on first use and kept until the process ends. Both callers fetch it before their timed
// loop, so the building is not measured.
const velmor::Document& rasters() {
    static const velmor::Document document = raster_document();
    return document;
}

std::filesystem::path scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velmor-svg-write-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The process's peak resident memory since the last reset, in MiB.
double peak_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this value in kB. The six characters of the label are cut off, and stod
        // skips the blanks and stops at the unit, so "VmHWM: 2048 kB" becomes 2.0. If the file or
        // the line is not there, the result is 0.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Writing 5 makes Linux set the peak back to the memory resident at this moment. The stream closes
// at the end of the statement, so the reset is done before the next reading.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SvgWriteRasters(benchmark::State& state) {
    const velmor::Document& document = rasters();
    const std::filesystem::path file = scratch_folder() / "rasters.svg";
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        reset_peak();
        // Read straight after the reset, this is the memory already in use, the raster document
        // included. What the write itself adds is peak_MiB less before_MiB.
        before = peak_mib();
        velmor::svg::DocumentIo::write_file(document, file, nullptr);
        peak = peak_mib();
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["before_MiB"] = before;
    state.counters["peak_MiB"] = peak;
    std::filesystem::remove(file);
}
BENCHMARK(BM_SvgWriteRasters)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ImageMagickWritesTheRastersAsPng(benchmark::State& state) {
    const velmor::Document& document = rasters();
    MagickWandGenesis();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Set back for each iteration, so the counter gives the size of one full set of 20 files.
        bytes = 0;
        int index = 0;
        for (const velmor::Layer& layer : document.layers()) {
            const velmor::PixelBuffer& pixels = layer.pixels();
            MagickWand* wand = NewMagickWand();
            if (MagickConstituteImage(wand, static_cast<size_t>(pixels.width()), static_cast<size_t>(pixels.height()),
                                      "RGBA", CharPixel, pixels.data().data()) == MagickFalse) {
                state.SkipWithError("MagickConstituteImage failed");
                DestroyMagickWand(wand);
                break;
            }
            // Quality 65: zlib level 6, adaptive filtering.
            MagickSetImageCompressionQuality(wand, 65);
            const std::filesystem::path png = scratch_folder() / ("layer-" + std::to_string(index++) + ".png");
            // The PNG32 prefix asks for eight bits each of red, green, blue and alpha, so the
            // alpha channel is always written.
            if (MagickWriteImage(wand, ("PNG32:" + png.string()).c_str()) == MagickFalse) {
                state.SkipWithError("ImageMagick could not write the PNG");
            }
            DestroyMagickWand(wand);
            bytes += std::filesystem::file_size(png);
            // Each PNG is deleted once its size is counted, so the 20 files are not on disk
            // together.
            std::filesystem::remove(png);
        }
    }
    MagickWandTerminus();
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImageMagickWritesTheRastersAsPng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
