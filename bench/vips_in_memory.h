#pragma once

// One libvips operation on pixels held in memory (8-bit samples, or those of
// `format`), its whole result written out to memory as a caller would take
// it. `operation` makes `out` from `in` and returns libvips's status; false
// when it failed.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstddef>

namespace velmor::bench {

template <typename Operation>
[[nodiscard]] bool vips_in_memory(VipsBandFormat format, const void* pixels, std::size_t size, int width, int height,
                                  int bands, Operation&& operation) {
    VipsImage* in = vips_image_new_from_memory(pixels, size, width, height, bands, format);
    VipsImage* out = nullptr;
    if (operation(in, &out) != 0) {
        g_object_unref(in);
        return false;
    }
    std::size_t length = 0;
    void* bytes = vips_image_write_to_memory(out, &length);
    benchmark::DoNotOptimize(bytes);
    g_free(bytes);
    g_object_unref(out);
    g_object_unref(in);
    return true;
}

template <typename Operation>
[[nodiscard]] bool vips_in_memory(const void* pixels, std::size_t size, int width, int height, int bands,
                                  Operation&& operation) {
    return vips_in_memory(VIPS_FORMAT_UCHAR, pixels, size, width, height, bands, static_cast<Operation&&>(operation));
}

}  // namespace velmor::bench
