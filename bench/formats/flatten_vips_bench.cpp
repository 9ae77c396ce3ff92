// The flat RGBA8 picture that exports, previews and getCompositePixels take
// (flatten_document_rgba8) beside libvips' vips_composite of the same eight
// full-canvas RGBA8 layers (normal, multiply, screen, overlay; varied opacity
// and alpha) into memory, at 1024², 4096² and 8192², on every worker thread
// and on one.
//
// libvips has no layer opacity, so the layers that have one get a copy with
// the opacity baked into their alpha; the others share their bytes with our
// document. One size is held at a time (8192² is 2 GiB of layers; the run
// peaks near 4 GB). "1 thread" is vips_concurrency_set(1) for libvips and a
// process-wide fan-out budget of one for ours.

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "forked_peak.h"
#include "vips_layer_composite.h"

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/process/worker_threads.h"
#include "formats/flatten.h"

namespace {

using velmor::BlendMode;
using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;

struct LayerRecipe {
    BlendMode mode;
    VipsBlendMode vips_mode;
    float opacity;
    std::uint8_t alpha;  // 0: alpha varies over the canvas
};

constexpr LayerRecipe kLayers[] = {
    {BlendMode::normal, VIPS_BLEND_MODE_OVER, 1.0f, 255},
    {BlendMode::multiply, VIPS_BLEND_MODE_MULTIPLY, 0.8f, 0},
    {BlendMode::screen, VIPS_BLEND_MODE_SCREEN, 1.0f, 200},
    {BlendMode::normal, VIPS_BLEND_MODE_OVER, 0.6f, 0},
    {BlendMode::overlay, VIPS_BLEND_MODE_OVERLAY, 1.0f, 0},
    {BlendMode::multiply, VIPS_BLEND_MODE_MULTIPLY, 1.0f, 160},
    {BlendMode::screen, VIPS_BLEND_MODE_SCREEN, 0.5f, 0},
    {BlendMode::overlay, VIPS_BLEND_MODE_OVERLAY, 0.9f, 230},
};
constexpr int kLayerCount = static_cast<int>(std::size(kLayers));

// Smooth colour fields with an alpha of `alpha`, or one varying over the
// canvas (every value 0..255) when `alpha` is 0.
PixelBuffer layer_pixels(int size, int seed, std::uint8_t alpha) {
    PixelBuffer p(size, size, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    const int scale = std::max(size / 1024, 1);
    for (int y = 0; y < size; ++y) {
        std::uint8_t* q = d + static_cast<std::size_t>(y) * size * 4;
        const int fy = y / scale;
        for (int x = 0; x < size; ++x, q += 4) {
            const int fx = x / scale;
            q[0] = static_cast<std::uint8_t>(fx * (seed + 1) / 8 + fy);
            q[1] = static_cast<std::uint8_t>(fy * (seed + 3) / 8 + fx / 2);
            q[2] = static_cast<std::uint8_t>((fx + fy) * (seed + 5) / 16);
            q[3] = alpha != 0 ? alpha : static_cast<std::uint8_t>((fx / 3 + fy / 5 + seed * 40) & 255);
        }
    }
    return p;
}

PixelBuffer with_baked_opacity(const PixelBuffer& pixels, float opacity) {
    PixelBuffer out = pixels;
    std::uint8_t* d = out.data().data();  // a copy of its own
    const std::size_t n = out.byte_size();
    for (std::size_t i = 3; i < n; i += 4) {
        d[i] = static_cast<std::uint8_t>(velmor::clamp_byte(static_cast<float>(d[i]) * opacity));
    }
    return out;
}

struct Fixture {
    int size = 0;
    Document document;
    std::vector<PixelBuffer> vips_pixels;  // what libvips reads, one per layer
};

void start_vips() {
    static const bool started = [] {
        if (VIPS_INIT("velmor-bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        vips_cache_set_max(0);  // every iteration composites again
        return true;
    }();
    (void)started;
}

std::unique_ptr<Fixture>& held_fixture() {
    static std::unique_ptr<Fixture> held;
    return held;
}

const Fixture& fixture(int size) {
    std::unique_ptr<Fixture>& held = held_fixture();
    if (!held || held->size != size) {
        held.reset();
        auto f = std::make_unique<Fixture>();
        f->size = size;
        f->document = Document(size, size, PixelFormat::rgba8());
        for (int i = 0; i < kLayerCount; ++i) {
            const LayerRecipe& definition = kLayers[i];
            PixelBuffer pixels = layer_pixels(size, i, definition.alpha);
            f->vips_pixels.push_back(definition.opacity == 1.0f ? pixels
                                                                : with_baked_opacity(pixels, definition.opacity));
            Layer layer(f->document.allocate_layer_id(), "layer", std::move(pixels));
            layer.set_bounds({0, 0, size, size});
            layer.set_blend_mode(definition.mode);
            layer.set_opacity(definition.opacity);
            f->document.add_layer(std::move(layer));
        }
        held = std::move(f);
    }
    return *held;
}

std::string thread_label(bool single) {
    return single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads";
}

void velmor_flatten(benchmark::State& state, int size, bool single) {
    const Fixture& f = fixture(size);
    // A budget of one keeps every fan-out of the flatten on the calling thread.
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    for (auto _ : state) {
        PixelBuffer flat = velmor::flatten_document_rgba8(f.document);
        benchmark::DoNotOptimize(flat.data().data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
    state.SetLabel(thread_label(single));
}

void vips_flatten(benchmark::State& state, int size, bool single) {
    start_vips();
    const Fixture& f = fixture(size);
    vips_concurrency_set(single ? 1 : velmor::hardware_worker_threads());
    for (auto _ : state) {
        VipsImage* in[kLayerCount];
        int modes[kLayerCount - 1];
        for (int i = 0; i < kLayerCount; ++i) {
            const PixelBuffer& p = f.vips_pixels[static_cast<std::size_t>(i)];
            VipsImage* raw = vips_image_new_from_memory(p.const_bytes().data(), p.byte_size(), size, size, 4,
                                                        VIPS_FORMAT_UCHAR);
            vips_copy(raw, &in[i], "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
            g_object_unref(raw);
            if (i > 0) {
                modes[i - 1] = kLayers[i].vips_mode;
            }
        }
        VipsImage* out = nullptr;
        if (vips_composite(in, &out, kLayerCount, modes, nullptr) != 0 || out->BandFmt != VIPS_FORMAT_UCHAR) {
            state.SkipWithError("vips_composite did not give 8-bit RGBA");
            break;
        }
        std::size_t length = 0;
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        for (VipsImage* image : in) {
            g_object_unref(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * size * size);
    state.SetLabel(thread_label(single));
}

// The document of the peak pairs: the timed pairs' layers, each made in
// the child that flattens them.
Document peak_document(int size) {
    Document document(size, size, PixelFormat::rgba8());
    for (int i = 0; i < kLayerCount; ++i) {
        const LayerRecipe& definition = kLayers[i];
        Layer layer(document.allocate_layer_id(), "layer", layer_pixels(size, i, definition.alpha));
        layer.set_bounds({0, 0, size, size});
        layer.set_blend_mode(definition.mode);
        layer.set_opacity(definition.opacity);
        document.add_layer(std::move(layer));
    }
    return document;
}

double velmor_peak_mib = 0;

void velmor_flatten_peak(benchmark::State& state, int size) {
    held_fixture().reset();
    for (auto _ : state) {
        const velmor::bench::ForkedPeak child = velmor::bench::forked_peak([size](double&) {
            const Document document = peak_document(size);
            const PixelBuffer flat = velmor::flatten_document_rgba8(document);
            return flat.width() == size && flat.height() == size;
        });
        if (!child.ok) {
            state.SkipWithError("the flatten failed");
            break;
        }
        velmor_peak_mib = child.peak_mib;
        state.counters["peak_MiB"] = child.peak_mib;
    }
    state.SetLabel(thread_label(false));
}

void vips_flatten_peak(benchmark::State& state, int size) {
    held_fixture().reset();
    for (auto _ : state) {
        const velmor::bench::ForkedPeak child = velmor::bench::forked_peak([size](double&) {
            if (VIPS_INIT("velmor-bench") != 0) {
                return false;
            }
            vips_cache_set_max(0);
            vips_concurrency_set(velmor::hardware_worker_threads());
            Document document = peak_document(size);
            std::vector<int> modes;
            for (int i = 1; i < kLayerCount; ++i) {
                modes.push_back(kLayers[i].vips_mode);
            }
            velmor::bench::bake_layer_opacity(document);
            return velmor::bench::vips_composite_layers(document, modes);
        });
        if (!child.ok) {
            state.SkipWithError("libvips did not composite the layers");
            break;
        }
        state.counters["peak_MiB"] = child.peak_mib;
        state.counters["velmor_per_vips"] = child.peak_mib > 0 ? velmor_peak_mib / child.peak_mib : 0;
    }
    state.SetLabel(thread_label(false));
}

// Side by side: first the peak pairs, then per size ours then libvips', on
// every worker thread and then on one, so each size's layers are made once.
const bool registered = [] {
    for (const int size : {4096, 8192}) {
        const std::string suffix = "/" + std::to_string(size) + "/allthreads";
        benchmark::RegisterBenchmark(("VelmorFlattenRgba8Peak" + suffix).c_str(), velmor_flatten_peak, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("VipsCompositeRgba8Peak" + suffix).c_str(), vips_flatten_peak, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    for (const int size : {1024, 4096, 8192}) {
        for (const bool single : {false, true}) {
            const std::string suffix = "/" + std::to_string(size) + (single ? "/1thread" : "/allthreads");
            benchmark::RegisterBenchmark(("VelmorFlattenRgba8" + suffix).c_str(), velmor_flatten, size, single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("VipsCompositeRgba8" + suffix).c_str(), vips_flatten, size, single)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
