// The smart-filter kernels on a 4096 × 4096 RGBA layer of noise, on one
// thread and on every worker thread: Median at radius 3 and 20 beside
// libvips median (a (2r + 1)² square) and GEGL median-blur (square
// neighbourhood of the same radius), Surface Blur at radius 5 and threshold
// 15, Motion Blur at 30 degrees over 50 pixels, and a three-entry stack
// (Gaussian Blur 3 in screen at 70 %, Median 2, Motion Blur 30° 12 px at 40 %).
//
// "1 thread" is a process-wide fan-out budget of one for ours,
// vips_concurrency_set(1) for libvips and GEGL's "threads" setting of 1.

#include <benchmark/benchmark.h>

#include <gegl.h>
#include <vips/vips.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process/worker_threads.h"
#include "filters/kernels/median.h"
#include "filters/kernels/motion_blur.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "filters/kernels/surface_blur.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSide = 4096;
// Every kernel call gets this rectangle as the layer's place: origin 0, 0 and the full side, so it
// always matches the buffer from layer().
const velmor::Rect kBounds{0, 0, kSide, kSide};

// Built on the first call and kept for the whole process, so every benchmark here filters
// identical bytes and may hold the reference or a raw pointer into it.
const PixelBuffer& layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer b(kSide, kSide, PixelFormat::rgba8());
        std::vector<std::uint8_t>& bytes = b.mutable_bytes();
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // A linear congruential step that relies on unsigned wrap-around at 2^32. The fixed
            // start of 7 makes the noise the same in every run: the first state is 1025555898,
            // whose top byte gives 61 as the first red value.
            state = state * 1664525u + 1013904223u;
            // The samples come from the high bits because the low bits of such a generator repeat
            // after short periods. Every fourth byte is alpha: state >> 25 is 0 to 127, so alpha
            // stays within 128 to 255 and no pixel is fully transparent.
            bytes[i] = i % 4 == 3 ? static_cast<std::uint8_t>(128 + (state >> 25)) : static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    return pixels;
}

// The count handed to libvips and GEGL, which take a number of threads. The kernels under test get
// a fan-out budget instead, set in velmor_kernel.
int threads_for(bool single) { return single ? 1 : velmor::hardware_worker_threads(); }

void finish(benchmark::State& state, bool single) {
    // Items are pixels, 16,777,216 per iteration, so the reported rate is pixels per second and
    // can be compared across the libraries.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
    state.SetLabel(single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads");
}

enum class Work { median, surface_blur, motion_blur, stack };

velmor::SmartFilterStack three_entry_stack() {
    velmor::SmartFilterStack stack;
    stack.editable = 1;
    stack.support = 0;
    stack.mask.linked = false;
    // Fields not set here keep the defaults of SmartFilterEntry. Opacity is a fraction, so 0.7
    // stands for 70 %.
    const auto entry = [](velmor::SmartFilterKind kind, velmor::SmartFilterSettings settings, double opacity,
                          velmor::BlendMode mode) {
        velmor::SmartFilterEntry e;
        e.kind = kind;
        e.settings = std::move(settings);
        e.opacity = opacity;
        e.blend_mode = mode;
        return e;
    };
    stack.entries = {entry(velmor::SmartFilterKind::gaussian_blur, velmor::GaussianBlurSmartFilter{3.0}, 0.7,
                           velmor::BlendMode::screen),
                     entry(velmor::SmartFilterKind::median, velmor::MedianSmartFilter{2.0}, 1.0, velmor::BlendMode::normal),
                     entry(velmor::SmartFilterKind::motion_blur, velmor::MotionBlurSmartFilter{30, 12}, 0.4,
                           velmor::BlendMode::normal)};
    return stack;
}

// The meaning of `radius` depends on `work`: the radius for Median and Surface Blur, the distance
// in pixels for Motion Blur, and nothing for the stack, whose settings are fixed in
// three_entry_stack.
void velmor_kernel(benchmark::State& state, Work work, int radius, bool single) {
    const PixelBuffer& pixels = layer();
    // Must stay in scope around the whole loop, since the budget is given back when the object is
    // destroyed. -1 is the setting for the runs on all threads.
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    const velmor::SmartFilterStack stack = three_entry_stack();
    for (auto _ : state) {
        // The result lives inside the loop body, so allocating and freeing the output count
        // towards the time.
        const velmor::FilterRenderResult out =
            work == Work::median         ? velmor::render_photoshop_median(pixels, kBounds, radius, nullptr)
            : work == Work::surface_blur ? velmor::render_photoshop_surface_blur(pixels, kBounds, radius, 15, nullptr)
            : work == Work::motion_blur  ? velmor::render_photoshop_motion_blur(pixels, kBounds, 30, radius, nullptr)
                                         : velmor::render_smart_filter_stack(pixels, kBounds, stack, nullptr);
        benchmark::DoNotOptimize(out.pixels.data().data());
    }
    finish(state, single);
}

void vips_median(benchmark::State& state, int radius, bool single) {
    static const bool started = [] {
        if (VIPS_INIT("velmor-bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        // With the operation cache off, no iteration can be answered from the result of an earlier
        // one.
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    // Set on each call and not in the one-time block, because the setting is process-wide and the
    // previous benchmark may have left the other value.
    vips_concurrency_set(threads_for(single));
    const PixelBuffer& pixels = layer();
    for (auto _ : state) {
        // libvips reads this memory in place without copying it, so the pixels must outlive the
        // image; the static layer does.
        VipsImage* in = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.byte_size(), kSide, kSide, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // libvips wants the side of the window, not its radius: 3 becomes 7 and 20 becomes 41.
        if (vips_median(in, &out, 2 * radius + 1, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        std::size_t length = 0;
        // libvips evaluates lazily. The call above only builds the pipeline, and the median is
        // computed here, so this write has to stay inside the timed loop. The returned buffer
        // belongs to the caller.
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(in);
    }
    finish(state, single);
}

void gegl_median(benchmark::State& state, int radius, bool single) {
    static const bool started = [] {
        gegl_init(nullptr, nullptr);
        // 8 GiB in bytes. The cast comes before the shift because the value does not fit an int,
        // and because a variadic call needs the exact 64-bit type of the property.
        g_object_set(gegl_config(), "tile-cache-size", static_cast<guint64>(8) << 30, nullptr);
        return true;
    }();
    (void)started;
    g_object_set(gegl_config(), "threads", threads_for(single), nullptr);
    const PixelBuffer& pixels = layer();
    // Gamma-encoded RGB with separate alpha, 8 bits each. Input and output use the same format, so
    // the pixels go in and come out as the same kind of bytes.
    const Babl* format = babl_format("R'G'B'A u8");
    const GeglRectangle extent{0, 0, kSide, kSide};
    GeglBuffer* input = gegl_buffer_new(&extent, format);
    // Copies the pixels into GEGL's own buffer once, before the timing starts.
    gegl_buffer_set(input, &extent, 0, format, pixels.const_bytes().data(), GEGL_AUTO_ROWSTRIDE);
    std::vector<std::uint8_t> output(pixels.byte_size());
    for (auto _ : state) {
        // A fresh graph per iteration, so that no node can serve a result it cached in the
        // previous one.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
        // Neighbourhood 0 is the square one.
        GeglNode* filter =
            gegl_node_new_child(graph, "operation", "gegl:median-blur", "radius", radius, "neighborhood", 0, nullptr);
        gegl_node_link(source, filter);
        // GEGL computes on demand: the blit pulls the whole extent through the filter, and this is
        // where the median runs.
        gegl_node_blit(filter, 1.0, &extent, format, output.data(), GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(output.data());
        // Frees the child nodes with the graph. The input buffer is shared by all iterations and
        // is released after the loop.
        g_object_unref(graph);
    }
    g_object_unref(input);
    finish(state, single);
}

// Wall-clock time is used because the work spreads over worker threads, which the main thread's
// CPU time would miss.
void add(const std::string& name, void (*fn)(benchmark::State&, Work, int, bool), Work work, int value, bool single) {
    benchmark::RegisterBenchmark(name.c_str(), fn, work, value, single)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The initializer runs during static initialization, so the benchmarks are registered before main
// starts. Names are put together from the parameters, as in VelmorMedian/r3/allthreads. Each
// thread setting adds nine benchmarks, 18 in all.
const bool registered = [] {
    for (const bool single : {false, true}) {
        const std::string threads = single ? "/1thread" : "/allthreads";
        for (const int radius : {3, 20}) {
            const std::string suffix = "/r" + std::to_string(radius) + threads;
            add("VelmorMedian" + suffix, velmor_kernel, Work::median, radius, single);
            benchmark::RegisterBenchmark(("VipsMedian" + suffix).c_str(), vips_median, radius, single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("GeglMedianBlur" + suffix).c_str(), gegl_median, radius, single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        // Only the radius is passed here. The threshold in the name is the constant 15 inside
        // velmor_kernel, as is the angle of 30 for Motion Blur, so names and constants have to
        // change together.
        add("VelmorSurfaceBlur/r5/t15" + threads, velmor_kernel, Work::surface_blur, 5, single);
        add("VelmorMotionBlur/a30/d50" + threads, velmor_kernel, Work::motion_blur, 50, single);
        add("VelmorSmartFilterStack/3entries" + threads, velmor_kernel, Work::stack, 0, single);
    }
    return true;
}();

}  // namespace
