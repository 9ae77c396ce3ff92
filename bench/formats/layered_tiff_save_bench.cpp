// Saving a layered TIFF: a 4096 × 4096 RGB document of two layers (an opaque
// background and a half-transparent layer of noise) written by our layered
// TIFF writer (the PSD in memory, then Deflate strips with predictor 2 and
// the layer data in tag 37724), beside libvips' tiffsave of the flattened
// composite with the same compression, predictor and strip size. The PSD
// stage is measured on its own as well, so that the TIFF stage can be
// compared with libvips directly.

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bench_noise_layer.h"
#include "vips_tiff_save.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/flatten.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layered_tiff_writer.h"

namespace {

constexpr int kSide = 4096;

const velmor::Document& document() {
    static const velmor::Document doc = [] {
        velmor::Document d(kSide, kSide, velmor::PixelFormat::rgba8());
        d.add_layer(velmor::Layer(1, "Background", velmor::bench::noise_layer(kSide, 1, true)));
        d.add_layer(velmor::Layer(2, "Noise", velmor::bench::noise_layer(kSide, 2, false)));
        return d;
    }();
    return doc;
}

void BM_VelmorLayeredTiffSave(benchmark::State& state) {
    const velmor::Document& d = document();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = velmor::psd::write_layered_tiff(d, {});
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_VelmorLayeredPsdStageOnly(benchmark::State& state) {
    const velmor::Document& d = document();
    for (auto _ : state) {
        velmor::psd::WriteOptions options;
        options.keep_source_color_mode = false;
        std::vector<std::uint8_t> bytes = velmor::psd::DocumentIo::write_layered_rgb8(d, std::move(options));
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_VipsTiffsaveOfTheComposite(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("vips_init failed");
        return;
    }
    const velmor::PixelBuffer composite = velmor::flatten_document_rgba8(document());
    for (auto _ : state) {
        if (!velmor::bench::vips_tiffsave_deflate(state, composite.data(), kSide, 4, VIPS_FORMAT_UCHAR)) {
            return;
        }
    }
}

BENCHMARK(BM_VelmorLayeredTiffSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VelmorLayeredPsdStageOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsTiffsaveOfTheComposite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
