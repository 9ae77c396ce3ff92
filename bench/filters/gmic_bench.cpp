// G'MIC: parsing the standard library into the catalog, and one Gaussian
// smoothing of a 4096 x 4096 RGBA float image through the engine runner, through
// libgmic directly, and through libvips' gaussblur at the same sigma.

#include <gmic.h>

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_engine.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kChannels = 4;
constexpr double kSigma = 3.0;
const std::string kCommand = "blur 3";

const std::string& standard_library() {
    static const std::string text = [] {
        const auto& library = ::gmic::decompress_stdlib();
        return std::string(library._data, std::strlen(library._data));
    }();
    return text;
}

std::vector<float> test_pixels() {
    std::vector<float> pixels(static_cast<std::size_t>(kSide) * kSide * kChannels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<float>((i * 2654435761u) % 256u);
    }
    return pixels;
}

void BM_GmicCatalogParse(benchmark::State& state) {
    const std::string& text = standard_library();
    for (auto _ : state) {
        velmor::gmic::Catalog catalog = velmor::gmic::parse_catalog(text);
        benchmark::DoNotOptimize(catalog.filters.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_GmicCatalogParse)->Unit(benchmark::kMillisecond);

void BM_GmicSmoothEngine(benchmark::State& state) {
    const velmor::gmic::Engine engine(standard_library());
    const std::vector<float> pixels = test_pixels();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<velmor::gmic::Image> images(1);
        images[0].width = kSide;
        images[0].height = kSide;
        images[0].channels = kChannels;
        images[0].pixels = pixels;
        velmor::gmic::RunControl control;
        state.ResumeTiming();
        const velmor::gmic::RunResult result = engine.run(kCommand, images, &control);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(images[0].pixels.data());
    }
}
BENCHMARK(BM_GmicSmoothEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GmicSmoothLibgmicDirect(benchmark::State& state) {
    const std::vector<float> pixels = test_pixels();
    static_cast<void>(standard_library());
    for (auto _ : state) {
        state.PauseTiming();
        cimg_library::CImgList<float> images;
        cimg_library::CImgList<char> names;
        images.assign(1);
        images[0].assign(kSide, kSide, 1, kChannels);
        std::memcpy(images[0]._data, pixels.data(), pixels.size() * sizeof(float));
        state.ResumeTiming();
        try {
            ::gmic interpreter(kCommand.c_str(), images, names, nullptr, true, nullptr, nullptr);
        } catch (const gmic_exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        benchmark::DoNotOptimize(images[0]._data);
    }
}
BENCHMARK(BM_GmicSmoothLibgmicDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsGaussblur(benchmark::State& state) {
    if (VIPS_INIT("gmic_bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const std::vector<float> pixels = test_pixels();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size() * sizeof(float), kSide, kSide,
                                                   kChannels, VIPS_FORMAT_FLOAT);
        VipsImage* out = nullptr;
        if (in == nullptr || vips_gaussblur(in, &out, kSigma, "precision", VIPS_PRECISION_FLOAT, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            if (in != nullptr) {
                g_object_unref(in);
            }
            break;
        }
        std::size_t size = 0;
        void* result = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(result);
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
    }
}
BENCHMARK(BM_VipsGaussblur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
