// What the kernels cost an agent: each edit is one execute_script through a
// connector session on the hidden workspace, set up as velmor-mcp sets its
// own (painting nothing until pictured), as an agent sends it (the
// run's undo step, the layer written back and the canvas told included),
// beside libvips doing the same work on the same pixels in process on every
// worker thread, in the same run. On a 4096 × 4096 RGBA layer of noise:
// Gaussian Blur radius 8 (gaussblur σ 8), Unsharp Mask amount 100, radius 2,
// threshold 0 (sharpen σ 2), Median radius 3 (median of 7 × 7), the image
// resized to 8192 × 8192 bicubic (resize × 2, cubic kernel), and
// Brightness/Contrast 20, 30 on the same layer at 16 bits (maplut of a
// 65,536-entry table); then the composite of eight 4096 × 4096 layers
// (getCompositePixels; vips_composite of the same layers, their opacity
// baked into their alpha). Each run's edit is undone again, untimed, so that
// every run starts alike.
//
// Both resizes write a new 8192 × 8192 image into fresh memory. libvips
// enlarges with its bicubic interpolator (the same a = −0.5 cubic) in
// fixed point on the stored samples, its samples a quarter of a source
// pixel from ours, without weighting colour by alpha; ours weighs it, in
// doubles.

#include <benchmark/benchmark.h>

// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include "mcp_bench_workspace.h"
#include "vips_in_memory.h"
#include "vips_layer_composite.h"

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"

namespace {

using velmor::BitDepth;
using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;
using velmor::bench::script_result;
using velmor::bench::Workspace;

constexpr int kSide = 4096;

const PixelBuffer& noise(BitDepth depth) {
    static const PixelBuffer eight = [] {
        PixelBuffer b(kSide, kSide, PixelFormat::rgba8());
        std::uint8_t* bytes = b.data().data();
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < b.byte_size(); ++i) {
            state = state * 1664525u + 1013904223u;
            bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    static const PixelBuffer sixteen = [] {
        PixelBuffer b(kSide, kSide, PixelFormat{velmor::ColorMode::rgb, BitDepth::u16, 4});
        auto* words = reinterpret_cast<std::uint16_t*>(b.data().data());
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < b.byte_size() / 2; ++i) {
            state = state * 1664525u + 1013904223u;
            words[i] = i % 4 == 3 ? 65535 : static_cast<std::uint16_t>(state >> 16);
        }
        return b;
    }();
    return depth == BitDepth::u8 ? eight : sixteen;
}

Document noise_document(BitDepth depth) {
    const PixelBuffer& pixels = noise(depth);
    Document document(kSide, kSide, pixels.format());
    Layer layer(document.allocate_layer_id(), "Noise", pixels);
    const std::uint64_t id = layer.id();
    document.add_layer(std::move(layer));
    document.set_active_layer(id);
    return document;
}

void finish(benchmark::State& state, int side) {
    state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
    state.SetLabel(std::to_string(velmor::hardware_worker_threads()) + " threads");
}

// One edit through the connector, undone after each run.
void agent_edit(benchmark::State& state, Document document, const QString& edit) {
    Workspace workspace("agent_kernels_bench", Workspace::Window::hidden);
    (void)workspace.open_fitted(std::move(document));
    workspace.settle();
    for (auto _ : state) {
        if (script_result(state, workspace, edit + QStringLiteral(" velmor.setResult(1);")) != QJsonValue(1)) {
            break;
        }
        state.PauseTiming();
        workspace.settle();
        const bool undone = script_result(state, workspace, QStringLiteral("velmor.setResult(app.activeDocument.undo());"))
                                .toBool();
        workspace.settle();
        state.ResumeTiming();
        if (!undone) {
            state.SkipWithError("the edit could not be undone");
            break;
        }
    }
}

void agent_filter(benchmark::State& state, BitDepth depth, const char* call) {
    agent_edit(state, noise_document(depth),
               QStringLiteral("app.activeDocument.activeLayer.applyFilter(%1);").arg(QString::fromLatin1(call)));
    finish(state, kSide);
}

void agent_resize(benchmark::State& state) {
    agent_edit(state, noise_document(BitDepth::u8),
               QStringLiteral("app.activeDocument.resizeImage(%1, %1, {method: 'bicubic'});").arg(2 * kSide));
    finish(state, 2 * kSide);
}

void agent_composite(benchmark::State& state) {
    Workspace workspace("agent_kernels_bench", Workspace::Window::hidden);
    (void)workspace.open_fitted(velmor::bench::layered_document(kSide));
    workspace.settle();
    for (auto _ : state) {
        const QJsonValue width = script_result(
            state, workspace, QStringLiteral("velmor.setResult(app.activeDocument.getCompositePixels().width);"));
        if (width != QJsonValue(kSide)) {
            break;
        }
        state.PauseTiming();
        workspace.settle();
        state.ResumeTiming();
    }
    finish(state, kSide);
}

// ---- libvips

void start_vips() {
    static const bool started = [] {
        if (VIPS_INIT("agent_kernels_bench") != 0) {
            return false;
        }
        vips_cache_set_max(0);
        vips_concurrency_set(velmor::hardware_worker_threads());
        return true;
    }();
    (void)started;
}

enum class VipsWork { gaussblur, sharpen, median, maplut16, resize };

void vips_work(benchmark::State& state, VipsWork work) {
    start_vips();
    const bool deep = work == VipsWork::maplut16;
    const PixelBuffer& pixels = noise(deep ? BitDepth::u16 : BitDepth::u8);
    std::vector<std::uint16_t> table(65536);
    for (std::size_t v = 0; v < table.size(); ++v) {
        table[v] = static_cast<std::uint16_t>(65535 - v);
    }
    VipsImage* lut = vips_image_new_from_memory(table.data(), table.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    for (auto _ : state) {
        const bool done = velmor::bench::vips_in_memory(
            deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, pixels.data().data(), pixels.byte_size(), kSide, kSide, 4,
            [&](VipsImage* in, VipsImage** out) {
                switch (work) {
                case VipsWork::gaussblur: return vips_gaussblur(in, out, 8.0, nullptr);
                case VipsWork::sharpen: {
                    // Sharpening works on the lightness of sRGB pixels.
                    VipsImage* srgb = nullptr;
                    if (vips_copy(in, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
                        return -1;
                    }
                    const int failed = vips_sharpen(srgb, out, "sigma", 2.0, nullptr);
                    g_object_unref(srgb);
                    return failed;
                }
                case VipsWork::median: return vips_median(in, out, 7, nullptr);
                case VipsWork::maplut16: return vips_maplut(in, out, lut, nullptr);
                case VipsWork::resize: return vips_resize(in, out, 2.0, "kernel", VIPS_KERNEL_CUBIC, nullptr);
                }
                return -1;
            });
        if (!done) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
    }
    g_object_unref(lut);
    finish(state, work == VipsWork::resize ? 2 * kSide : kSide);
}

void vips_composite(benchmark::State& state) {
    start_vips();
    Document document = velmor::bench::layered_document(kSide);
    velmor::bench::bake_layer_opacity(document);
    const int modes[] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_MULTIPLY, VIPS_BLEND_MODE_SCREEN,
                         VIPS_BLEND_MODE_OVERLAY};
    std::vector<int> blend;
    for (std::size_t i = 1; i < document.layers().size(); ++i) {
        blend.push_back(modes[i % 4]);
    }
    for (auto _ : state) {
        if (!velmor::bench::vips_composite_layers(document, blend)) {
            state.SkipWithError("libvips did not composite the layers");
            break;
        }
    }
    finish(state, kSide);
}

template <typename Fn, typename... Args>
void add(const char* name, Fn fn, Args... args) {
    benchmark::RegisterBenchmark(name, fn, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Side by side: each edit through the connector, then libvips' counterpart.
const bool registered = [] {
    add("AgentGaussianBlur/r8", agent_filter, BitDepth::u8, "'velmor.filters.gaussian_blur', {radius: 8}");
    add("VipsGaussblur/s8", vips_work, VipsWork::gaussblur);
    add("AgentUnsharpMask/a100/r2", agent_filter, BitDepth::u8,
        "'velmor.filters.unsharp_mask', {amount: 100, radius: 2, threshold: 0}");
    add("VipsSharpen/s2", vips_work, VipsWork::sharpen);
    add("AgentMedian/r3", agent_filter, BitDepth::u8, "'velmor.filters.median', {radius: 3}");
    add("VipsMedian/7x7", vips_work, VipsWork::median);
    add("AgentBrightnessContrast16", agent_filter, BitDepth::u16,
        "'velmor.filters.brightness_contrast', {brightness: 20, contrast: 30}");
    add("VipsMaplut16", vips_work, VipsWork::maplut16);
    add("AgentResizeUpBicubic/8192", agent_resize);
    add("VipsResizeCubic/x2", vips_work, VipsWork::resize);
    add("AgentComposite/8layers", agent_composite);
    add("VipsComposite/8layers", vips_composite);
    return true;
}();

}  // namespace
