#pragma once

// libvips saving interleaved samples as a TIFF in memory, Deflate level 6
// with the horizontal predictor: the comparison for our TIFF writers.

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <span>

namespace velmor::bench {

// One save; false (and the state told why) when libvips fails.
inline bool vips_tiffsave_deflate(benchmark::State& state, std::span<const std::uint8_t> samples, int side, int bands,
                                  VipsBandFormat format) {
    VipsImage* image = vips_image_new_from_memory(samples.data(), samples.size(), side, side, bands, format);
    void* buffer = nullptr;
    std::size_t length = 0;
    if (image == nullptr ||
        vips_tiffsave_buffer(image, &buffer, &length, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE,
                             "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, "level", 6, nullptr) != 0) {
        state.SkipWithError(vips_error_buffer());
        if (image != nullptr) {
            g_object_unref(image);
        }
        return false;
    }
    benchmark::DoNotOptimize(buffer);
    g_free(buffer);
    g_object_unref(image);
    return true;
}

}  // namespace velmor::bench
