// The filter kernels on a 4096 × 4096 RGBA layer of noise beside libvips and
// GEGL doing the same work on the same pixels, on one thread and on every
// worker thread: Gaussian Blur at radius 2, 8, 10 and 50 (libvips gaussblur
// and GEGL gaussian-blur at σ = radius), Unsharp Mask at amount 100 and
// radius 2 (GEGL unsharp-mask at σ 2, scale 1; libvips sharpen at σ 2),
// High Pass at radius 10 (GEGL high-pass at σ 10), and the deep Gaussian
// Blur at 16 and 32 bits (load, blur and store) beside libvips and GEGL on
// 16-bit and float pixels.
//
// "1 thread" is a process-wide fan-out budget of one for ours,
// vips_concurrency_set(1) for libvips and GEGL's "threads" setting of 1.
// libvips' gaussblur on 8-bit pixels works in integer precision, its
// default; GEGL converts 8-bit pixels to linear float and back.

#include <benchmark/benchmark.h>

#include <gegl.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process/worker_threads.h"
#include "filters/kernels/deep_image.h"
#include "filters/kernels/deep_kernels.h"
#include "filters/kernels/gaussian_blur.h"
#include "filters/kernels/high_pass_unsharp_mask.h"

namespace {

using velmor::BitDepth;
using velmor::PixelBuffer;
using velmor::PixelFormat;

// Times filters from three libraries on one shared set of source pixels. A static initializer at
// the end registers the benchmarks before main runs, while the pixels and the two outside
// libraries are set up through function-local statics when a benchmark first needs them. Each
// runner fixes its library's thread count ahead of its loop, filters the same unmodified source in
// every iteration and ends in finish(), which turns iterations into a pixel rate. The thread
// settings are process-wide, so no runner relies on what an earlier one left behind.
constexpr int kSide = 4096;

// The depths here must agree with the casts in layer(), which writes the raw bytes as uint16_t for
// this format and as float for the next: 8 and 16 bytes a pixel.
const PixelFormat kRgba16{velmor::ColorMode::rgb, BitDepth::u16, 4};
const PixelFormat kRgba32{velmor::ColorMode::rgb, BitDepth::f32, 4};

// Smoothed noise with varied alpha, the same for every library.
const PixelBuffer& layer(BitDepth depth) {
    // The first call builds all three layers whatever depth it asks for, 64 + 128 + 256 MiB, and
    // they stay until the program exits. This one has to come first, since the two deeper layers
    // are computed from it. The runners call layer() ahead of their loops, so the building is not
    // timed.
    static const PixelBuffer eight = [] {
        PixelBuffer b(kSide, kSide, PixelFormat::rgba8());
        std::vector<std::uint8_t>& bytes = b.mutable_bytes();
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // A linear congruential step that relies on unsigned wraparound at 2^32. The fixed
            // seed gives the same bytes in every run: from 7 the first state is 1025555898, whose
            // top byte is 61.
            state = state * 1664525u + 1013904223u;
            // The high bits are taken because the low bits of such a generator repeat after short
            // cycles. Every fourth byte is alpha: state >> 25 lies in 0 to 127, so alpha lies in
            // 128 to 255 and no pixel is fully transparent.
            bytes[i] = i % 4 == 3 ? static_cast<std::uint8_t>(128 + (state >> 25)) : static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    static const PixelBuffer sixteen = [] {
        PixelBuffer b(kSide, kSide, kRgba16);
        const std::vector<std::uint8_t>& from = eight.const_bytes();
        auto* to = reinterpret_cast<std::uint16_t*>(b.data().data());
        for (std::size_t i = 0; i < from.size(); ++i) {
            // Multiplying by 257 maps the 8-bit range exactly onto the 16-bit one: 255 becomes
            // 65535 and 128 becomes 32896, so nothing overflows.
            to[i] = static_cast<std::uint16_t>(from[i] * 257);
        }
        return b;
    }();
    static const PixelBuffer thirty_two = [] {
        PixelBuffer b(kSide, kSide, kRgba32);
        const std::vector<std::uint8_t>& from = eight.const_bytes();
        auto* to = reinterpret_cast<float*>(b.data().data());
        for (std::size_t i = 0; i < from.size(); ++i) {
            // Full scale is 1.0 in the float layer, so 255 becomes 1.0 and 51 becomes 0.2.
            to[i] = from[i] / 255.0f;
        }
        return b;
    }();
    return depth == BitDepth::u8 ? eight : depth == BitDepth::u16 ? sixteen : thirty_two;
}

// libvips and GEGL are given an explicit count, taken from our own worker count so that the
// "allthreads" runs compare like with like.
int threads_for(bool single) { return single ? 1 : velmor::hardware_worker_threads(); }

std::string thread_label(bool single) {
    return single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads";
}

void finish(benchmark::State& state, bool single) {
    // Items are pixels, 16,777,216 an iteration, which makes the reported rate pixels per second.
    // The 64-bit factor keeps the product from overflowing an int, which would happen at 128
    // iterations. Call this after the loop, when the iteration count is final.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
    state.SetLabel(thread_label(single));
}

// ---- ours ----

enum class Kernel { gaussian, unsharp_mask, high_pass };

void velmor_eight_bit(benchmark::State& state, Kernel kernel, double radius, bool single) {
    const PixelBuffer& pixels = layer(BitDepth::u8);
    // The budget has to be a named object: it lasts until the function returns and so covers the
    // whole loop, whereas an unnamed temporary would be gone before the first iteration.
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    const velmor::Rect bounds{0, 0, kSide, kSide};
    for (auto _ : state) {
        // The result is created and destroyed inside the loop, so its allocation and release are
        // part of the measured time.
        const velmor::FilterRenderResult out =
            kernel == Kernel::gaussian       ? velmor::render_photoshop_gaussian_blur(pixels, bounds, radius, nullptr)
            : kernel == Kernel::unsharp_mask ? velmor::render_photoshop_unsharp_mask(pixels, bounds, 100, radius, 0, nullptr)
                                             : velmor::render_photoshop_high_pass(pixels, bounds, radius, nullptr);
        benchmark::DoNotOptimize(out.pixels.data().data());
    }
    finish(state, single);
}

void velmor_deep_gaussian(benchmark::State& state, BitDepth depth, double radius, bool single) {
    const PixelBuffer& source = layer(depth);
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    for (auto _ : state) {
        // store_deep_image writes into the buffer it is given, so each iteration works on its own
        // copy. Filtering the shared layer in place would blur it further with every pass and
        // change the input of later benchmarks. The cost of the copy is timed.
        PixelBuffer pixels = source;
        velmor::DeepImage image = velmor::load_deep_image(pixels);
        velmor::deep_gaussian_blur(image, radius, nullptr);
        velmor::store_deep_image(pixels, image);
        benchmark::DoNotOptimize(pixels.data().data());
    }
    finish(state, single);
}

// ---- libvips ----

void start_vips() {
    // The static runs its initializer once. If the initializer throws, the static stays
    // uninitialized and the next call tries again.
    static const bool started = [] {
        if (VIPS_INIT("velmor-bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        // Turns off the operation cache, so that no iteration can be answered with a result kept
        // from an earlier one.
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
}

enum class VipsWork { gaussblur, sharpen };

void vips_filter(benchmark::State& state, VipsWork work, BitDepth depth, double sigma, bool single) {
    start_vips();
    vips_concurrency_set(threads_for(single));
    const PixelBuffer& pixels = layer(depth);
    // The band format tells libvips how to read the raw bytes, so it must match the layer's
    // element type; together with the side and 4 bands it also fixes the size: 134,217,728 bytes
    // at 16 bits.
    const VipsBandFormat format = depth == BitDepth::u8    ? VIPS_FORMAT_UCHAR
                                  : depth == BitDepth::u16 ? VIPS_FORMAT_USHORT
                                                           : VIPS_FORMAT_FLOAT;
    for (auto _ : state) {
        // This wraps the layer's memory without copying it, so the pixels must outlive the image;
        // they do, being static. The call takes no colour interpretation, which is why a vips_copy
        // follows to set one.
        VipsImage* raw = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.byte_size(), kSide, kSide, 4, format);
        VipsImage* in = nullptr;
        vips_copy(raw, &in, "interpretation",
                  depth == BitDepth::u16 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, nullptr);
        VipsImage* out = nullptr;
        const int failed = work == VipsWork::gaussblur ? vips_gaussblur(in, &out, sigma, nullptr)
                                                       : vips_sharpen(in, &out, "sigma", sigma, nullptr);
        if (failed != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        std::size_t length = 0;
        // libvips evaluates lazily: the filter call above mostly builds a pipeline, and the pixels
        // are computed here. Without this write the loop would time little more than setup. The
        // returned block belongs to the caller and is released with g_free.
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(in);
        g_object_unref(raw);
    }
    finish(state, single);
}

// ---- GEGL ----

void start_gegl() {
    // gegl_init has to run before gegl_config() or any babl format is used. The cache size is
    // widened before the shift because 8 << 30 does not fit an int, and because the variadic
    // g_object_set reads a 64-bit value for this property: 8,589,934,592 bytes.
    static const bool started = [] {
        gegl_init(nullptr, nullptr);
        // Room for the whole layer and its intermediate float copies.
        g_object_set(gegl_config(), "tile-cache-size", static_cast<guint64>(8) << 30, nullptr);
        return true;
    }();
    (void)started;
}

const char* babl_name(BitDepth depth) {
    // The primes mark gamma-encoded components in babl's names. The float name has none, so GEGL
    // takes those values as linear light.
    return depth == BitDepth::u8 ? "R'G'B'A u8" : depth == BitDepth::u16 ? "R'G'B'A u16" : "RGBA float";
}

enum class GeglWork { gaussian_blur, unsharp_mask, high_pass };

// Loading the input buffer and allocating the output happen once, outside the timing. Building the
// graph, filtering and converting to the output format are timed.
void gegl_filter(benchmark::State& state, GeglWork work, BitDepth depth, double sigma, bool single) {
    start_gegl();
    g_object_set(gegl_config(), "threads", threads_for(single), nullptr);
    const PixelBuffer& pixels = layer(depth);
    const Babl* format = babl_format(babl_name(depth));
    const GeglRectangle extent{0, 0, kSide, kSide};
    GeglBuffer* input = gegl_buffer_new(&extent, format);
    gegl_buffer_set(input, &extent, 0, format, pixels.const_bytes().data(), GEGL_AUTO_ROWSTRIDE);
    std::vector<std::uint8_t> output(pixels.byte_size());
    for (auto _ : state) {
        // A new graph for each iteration keeps a node from carrying computed results over to the
        // next one. The graph owns its child nodes, so releasing it frees them too.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
        GeglNode* filter = nullptr;
        switch (work) {
        case GeglWork::gaussian_blur:
            // These properties are doubles passed through a variadic call, so the arguments must
            // be doubles as well; an int literal here would be misread. The null pointer ends the
            // list.
            filter = gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", sigma, "std-dev-y", sigma,
                                         nullptr);
            break;
        case GeglWork::unsharp_mask:
            filter = gegl_node_new_child(graph, "operation", "gegl:unsharp-mask", "std-dev", sigma, "scale", 1.0, nullptr);
            break;
        case GeglWork::high_pass:
            filter = gegl_node_new_child(graph, "operation", "gegl:high-pass", "std-dev", sigma, nullptr);
            break;
        }
        gegl_node_link(source, filter);
        // Nothing is filtered until this call, which pulls the full extent through the graph into
        // output.
        gegl_node_blit(filter, 1.0, &extent, format, output.data(), GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(output.data());
        g_object_unref(graph);
    }
    // The input buffer is shared by the graphs of all iterations, so it is released after the
    // loop.
    g_object_unref(input);
    finish(state, single);
}

void add(const std::string& name, void (*fn)(benchmark::State&, Kernel, double, bool), Kernel k, double r, bool single) {
    // Wall-clock time is used because the work is spread over worker threads, whose CPU time the
    // main thread's clock would miss.
    benchmark::RegisterBenchmark(name.c_str(), fn, k, r, single)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Side by side: for each filter ours, then libvips', then GEGL's, on every
// worker thread and on one.
const bool registered = [] {
    // Registration stores names and arguments but runs no filter. Each thread setting adds 29
    // benchmarks, 58 in total, with names such as VelmorGaussianBlur8/r2/allthreads that can be
    // picked out with a benchmark filter.
    for (const bool single : {false, true}) {
        const std::string threads = single ? "/1thread" : "/allthreads";
        for (const int radius : {2, 8, 10, 50}) {
            const std::string suffix = "/r" + std::to_string(radius) + threads;
            add("VelmorGaussianBlur8" + suffix, velmor_eight_bit, Kernel::gaussian, radius, single);
            benchmark::RegisterBenchmark(("VipsGaussblur8" + suffix).c_str(), vips_filter, VipsWork::gaussblur,
                                         BitDepth::u8, static_cast<double>(radius), single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("GeglGaussianBlur8" + suffix).c_str(), gegl_filter, GeglWork::gaussian_blur,
                                         BitDepth::u8, static_cast<double>(radius), single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        add("VelmorUnsharpMask8/a100/r2" + threads, velmor_eight_bit, Kernel::unsharp_mask, 2, single);
        benchmark::RegisterBenchmark(("VipsSharpen8/s2" + threads).c_str(), vips_filter, VipsWork::sharpen, BitDepth::u8,
                                     2.0, single)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("GeglUnsharpMask8/s2" + threads).c_str(), gegl_filter, GeglWork::unsharp_mask,
                                     BitDepth::u8, 2.0, single)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        add("VelmorHighPass8/r10" + threads, velmor_eight_bit, Kernel::high_pass, 10, single);
        // High pass has two entries per thread setting, ours and GEGL's, with no libvips run
        // beside them.
        benchmark::RegisterBenchmark(("GeglHighPass8/s10" + threads).c_str(), gegl_filter, GeglWork::high_pass,
                                     BitDepth::u8, 10.0, single)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
            const std::string bits = depth == BitDepth::u16 ? "16" : "32";
            for (const int radius : {2, 10}) {
                const std::string suffix = "/r" + std::to_string(radius) + threads;
                benchmark::RegisterBenchmark(("VelmorDeepGaussianBlur" + bits + suffix).c_str(), velmor_deep_gaussian,
                                             depth, static_cast<double>(radius), single)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("VipsGaussblur" + bits + suffix).c_str(), vips_filter, VipsWork::gaussblur,
                                             depth, static_cast<double>(radius), single)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("GeglGaussianBlur" + bits + suffix).c_str(), gegl_filter,
                                             GeglWork::gaussian_blur, depth, static_cast<double>(radius), single)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    return true;
}();

}  // namespace
