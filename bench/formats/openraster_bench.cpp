// OpenRaster documents: writing and reading a 4096 × 4096 document of 20
// layers, and our PNG encoder beside libpng at the same zlib level on the same
// pixels, timed in one run with their ratio as a counter.

#include "core/model/document.h"
#include "formats/ora/ora_codec.h"
#include "formats/ora/png_encoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kCanvas = 4096;
constexpr int kLayers = 20;
constexpr int kLayerSide = 1024;  // 20 full-canvas layers would hold 1.3 GiB of pixels

// Smooth gradients with some noise: compressible like painted layers, not trivially.
velmor::PixelBuffer painted(int width, int height, std::uint32_t seed) {
    // Pixels depend on the size and seed alone, so repeated runs encode the same data.
    velmor::PixelBuffer pixels(width, height, velmor::PixelFormat::rgba8());
    std::mt19937 random(seed);
    // The pointer runs on from one row to the next without using the stride, which relies on rows
    // being packed at 4 bytes a pixel.
    std::uint8_t* p = pixels.mutable_bytes().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            // One draw from 0 to 7 serves both red and green, so their noise moves together.
            const auto noise = static_cast<int>(random() % 8);
            p[0] = static_cast<std::uint8_t>((x + noise) & 255);
            p[1] = static_cast<std::uint8_t>((y + noise) & 255);
            // The seed shifts blue, so layers differ even where their gradients agree: at x = 5, y
            // = 3 the value is 6 for seed 0 and 8 for seed 2.
            p[2] = static_cast<std::uint8_t>(((x ^ y) + seed) & 255);
            // The left eighth is fully transparent but keeps its colours: columns 0 to 127 of a
            // 1,024-pixel layer.
            p[3] = static_cast<std::uint8_t>(x < width / 8 ? 0 : 255);
        }
    }
    return pixels;
}

const velmor::Document& big_document() {
    // Built once and shared by the writing and reading benchmarks, each of which asks for it
    // before its loop starts.
    static const velmor::Document document = [] {
        velmor::Document made(kCanvas, kCanvas, velmor::PixelFormat::rgba8());
        for (int i = 0; i < kLayers; ++i) {
            velmor::Layer layer(made.allocate_layer_id(), "Layer", painted(kLayerSide, kLayerSide, static_cast<std::uint32_t>(i)));
            // The remainder by 3,072 keeps each layer inside the canvas, since the largest offset,
            // 3,071, plus 1,024 is 4,095. Layer 10 has y = 3,110, which wraps to 38.
            layer.set_bounds({(i * 157) % (kCanvas - kLayerSide), (i * 311) % (kCanvas - kLayerSide), kLayerSide, kLayerSide});
            made.add_layer(std::move(layer));
        }
        return made;
    }();
    return document;
}

void BM_OpenRasterWrite(benchmark::State& state) {
    const velmor::Document& document = big_document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ora::DocumentIo::write(document, nullptr));
    }
}
BENCHMARK(BM_OpenRasterWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenRasterRead(benchmark::State& state) {
    // The archive is written before the loop, so the time covers reading alone.
    const std::vector<std::uint8_t> archive = velmor::ora::DocumentIo::write(big_document(), nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ora::DocumentIo::read(archive, nullptr));
    }
    state.counters["archive_MiB"] = static_cast<double>(archive.size()) / (1 << 20);
}
BENCHMARK(BM_OpenRasterRead)->Unit(benchmark::kMillisecond)->Iterations(2);

// libpng hands over its output in pieces. The pointer is the vector given to png_set_write_fn, and
// appending keeps the pieces in file order.
void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng with its default adaptive filtering at zlib level 6, RGBA 8-bit.
std::vector<std::uint8_t> libpng_encode(const velmor::PixelBuffer& pixels) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so it has to be set before the calls
    // below. The result is then an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &write_to_vector, nullptr);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint8_t* row = pixels.const_bytes().data();
    // Rows are stepped by the stride, so any padding at their end stays out of the PNG.
    for (int y = 0; y < pixels.height(); ++y, row += pixels.stride_bytes()) {
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Both encoders run one after the other in each pass and are timed separately by hand. The
// benchmark's own time therefore covers the two together, and the counters carry the comparison.
void BM_PngEncoderBesideLibpng(benchmark::State& state) {
    const velmor::PixelBuffer pixels = painted(2048, 2048, 5);
    double ours = 0.0;
    double theirs = 0.0;
    std::size_t our_bytes = 0;
    std::size_t their_bytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The temporary vector is freed before the next clock reading, so each side's time
        // includes releasing its output.
        our_bytes = velmor::ora::detail::encode_png(pixels).size();
        const auto t1 = std::chrono::steady_clock::now();
        their_bytes = libpng_encode(pixels).size();
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / runs;
    state.counters["libpng_ms"] = theirs / runs;
    // Below 1 our encoder is the faster one: 300 ms against 400 ms in total gives 0.75. The size
    // ratio reads the same way, from the sizes of the last pass.
    state.counters["time_ratio"] = ours / theirs;
    state.counters["size_ratio"] = static_cast<double>(our_bytes) / static_cast<double>(their_bytes);
}
BENCHMARK(BM_PngEncoderBesideLibpng)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
