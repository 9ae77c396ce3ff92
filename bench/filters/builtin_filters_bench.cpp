// Built-in filters through FilterRegistry::apply on a 4096 × 4096 RGBA8
// layer of noise, on one thread and on every worker thread: Gaussian Blur at
// radius 2 and 50, Unsharp Mask (150 %, radius 2, threshold 8),
// Brightness/Contrast (20, 30), Auto Tone and Posterize (4 levels), beside
// libvips gaussblur (sigma = radius) and maplut (a 256-entry table, as
// Brightness/Contrast and Posterize are) and GEGL gaussian-blur,
// unsharp-mask and levels on the same pixels. Lens Blur (radius 15),
// Tilt-Shift Blur, Clouds and Flame with their defaults run beside them
// alone: neither library has the same filter. Brightness/Contrast, Posterize
// and Invert also run on a 16-bit RGBA layer (through execute_builtin_filter,
// as scripts reach it) beside maplut with a 65,536-entry table.
//
// "1 thread" is a process-wide fan-out budget of one for ours,
// vips_concurrency_set(1) for libvips and GEGL's "threads" setting of 1.
//
// The Filter command on a 6000 × 4000 layer, Gaussian Blur radius 20, on every
// worker thread: the first canvas preview (the full-resolution render the
// preview job makes) and the committed result (MainWindow::apply_filter with
// the invocation, as Last Filter runs it: progress dialog, undo snapshot and
// the layer written), beside libvips gaussblur and GEGL gaussian-blur
// (sigma 20) in process and as their command-line programs on a PNG of the
// same pixels (reading and writing the file included).

#include <benchmark/benchmark.h>

#include <gegl.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/session/document_session.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

// Side of the square layers that the per-filter runs share: 16,777,216 pixels, or 64 MiB at 8 bits
// per channel and 128 MiB at 16.
constexpr int kSide = 4096;

// Builds the noise once and hands out the same buffer to our filters, libvips and GEGL alike. The
// seed is fixed, so every program run works on the same pixels. Callers that filter in place must
// take a copy.
const PixelBuffer& layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer b(kSide, kSide, PixelFormat::rgba8());
        std::vector<std::uint8_t>& bytes = b.mutable_bytes();
        std::uint32_t state = 11;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // Every fourth byte is alpha and stays opaque. The others take the generator's top
            // byte, since the low bits of such a generator repeat after short periods.
            bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    return pixels;
}

// Uses the seed and steps of layer(), one per sample, but keeps the top 16 bits. The high byte of
// each colour sample therefore equals the matching 8-bit sample, and both depths show the same
// picture.
const PixelBuffer& deep_layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer b(kSide, kSide, PixelFormat{velmor::ColorMode::rgb, velmor::BitDepth::u16, 4});
        auto* words = reinterpret_cast<std::uint16_t*>(b.mutable_bytes().data());
        std::uint32_t state = 11;
        // Counts samples, not bytes: each takes two bytes.
        for (std::size_t i = 0; i < b.byte_size() / 2; ++i) {
            state = state * 1664525u + 1013904223u;
            words[i] = i % 4 == 3 ? 65535 : static_cast<std::uint16_t>(state >> 16);
        }
        return b;
    }();
    return pixels;
}

// Filled once on first use, then shared by every run, so registration is not repeated for each
// benchmark.
const velmor::FilterRegistry& registry() {
    static const velmor::FilterRegistry filled = [] {
        velmor::FilterRegistry r;
        velmor::register_builtin_filters(r);
        return r;
    }();
    return filled;
}

// Thread count for libvips and GEGL, which take a number. Our own filters are held back by a
// budget scope in velmor_filter_on instead.
int threads_for(bool single) { return single ? 1 : velmor::hardware_worker_threads(); }

// Counts pixels as items, so the reported items per second are pixels per second. It fits only the
// square layers; the large layer has wide_finish.
void finish(benchmark::State& state, bool single) {
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
    state.SetLabel(single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads");
}

// The id is a plain pointer and must outlive the run, as the string literals used here do. The
// parameters list only what differs from the filter's defaults.
struct Run {
    const char* id;
    velmor::FilterParameterMap parameters;
};

// A deep run goes through execute_builtin_filter on the 16-bit layer, since
// the registry's own apply takes 8-bit buffers only.
void velmor_filter_on(benchmark::State& state, const Run& run, bool single, bool deep) {
    // The budget holds as long as this object lives, so it must be a named local that spans the
    // loop. All-threads runs pass −1 instead of a limit.
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    // Starts from the filter's defaults with black and white as its two colours, so a Run with no
    // parameters is still a complete invocation.
    velmor::FilterInvocation invocation =
        registry().default_invocation(run.id, velmor::RgbColor{0, 0, 0}, velmor::RgbColor{255, 255, 255});
    for (const auto& [key, value] : run.parameters) {
        // Replaces a default already in the map, where a plain insert would keep it: radius 2.0
        // takes the place of the default radius.
        invocation.parameters.insert_or_assign(key, value);
    }
    for (auto _ : state) {
        // Filters write in place, so each pass starts from a fresh copy; otherwise the second
        // would filter the first one's result. The copy is inside the timed part.
        PixelBuffer pixels = deep ? deep_layer() : layer();
        if (deep) {
            velmor::execute_builtin_filter(registry(), invocation, pixels, nullptr);
        } else {
            registry().apply(invocation, pixels, nullptr);
        }
        benchmark::DoNotOptimize(pixels.data().data());
    }
    finish(state, single);
}

// Fixes the depth, so that registration only has to pass a Run and the thread choice.
void velmor_filter(benchmark::State& state, const Run& run, bool single) { velmor_filter_on(state, run, single, false); }

void velmor_deep_filter(benchmark::State& state, const Run& run, bool single) {
    velmor_filter_on(state, run, single, true);
}

void start_vips() {
    // Runs once however many benchmarks call it. If it throws, the static stays unset and the next
    // call tries again.
    static const bool started = [] {
        if (VIPS_INIT("bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        // Turns off libvips' operation cache. With it on, a repeated identical operation could be
        // answered from memory instead of being computed.
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
}

enum class VipsWork { gaussblur2, gaussblur50, maplut, maplut16 };

// Wraps the shared pixels as a libvips image, sets up one operation and pulls the result into
// memory. The operation only builds a pipeline; the pixels are computed when the output is
// written.
void vips_filter(benchmark::State& state, VipsWork work, bool single) {
    start_vips();
    // A process-wide setting, so it is set again in each benchmark: the one before may have left
    // the other thread count.
    vips_concurrency_set(threads_for(single));
    const bool deep = work == VipsWork::maplut16;
    const PixelBuffer& pixels = deep ? deep_layer() : layer();
    // An inverting ramp, 0 to 255 and 255 to 0. It has a single band, which libvips applies to all
    // four channels, alpha included.
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(255 - v);
    }
    // The same ramp for 16-bit samples: 65,536 entries, one for each possible value, in 131,072
    // bytes.
    std::vector<std::uint16_t> deep_table(65536);
    for (std::size_t v = 0; v < deep_table.size(); ++v) {
        deep_table[v] = static_cast<std::uint16_t>(65535 - v);
    }
    for (auto _ : state) {
        // libvips uses this memory without copying it, so the pixels and both tables must stay
        // alive until the images are released.
        VipsImage* in = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.byte_size(), kSide, kSide, 4,
                                                   deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        VipsImage* lut = deep ? vips_image_new_from_memory(deep_table.data(), deep_table.size() * 2, 65536, 1, 1,
                                                           VIPS_FORMAT_USHORT)
                              : vips_image_new_from_memory(table, sizeof table, 256, 1, 1, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Both table lookups take the first branch, because "||" binds tighter than "?:". What
        // remains is one of the two blurs, which leave the table unused.
        const int failed = work == VipsWork::maplut || deep ? vips_maplut(in, &out, lut, nullptr)
                           : work == VipsWork::gaussblur2 ? vips_gaussblur(in, &out, 2.0, nullptr)
                                                          : vips_gaussblur(in, &out, 50.0, nullptr);
        // On failure there is no output image to release, only the two inputs.
        if (failed != 0) {
            state.SkipWithError(vips_error_buffer());
            g_object_unref(in);
            g_object_unref(lut);
            break;
        }
        std::size_t length = 0;
        // The filtering happens here, so this call must stay in the timed loop. It returns a newly
        // allocated block, which is freed with g_free in each pass.
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(lut);
        g_object_unref(in);
    }
    finish(state, single);
}

enum class GeglWork { blur2, blur50, unsharp, levels };

// Builds a two-node graph, source into filter, and pulls the whole layer through it into a plain
// byte buffer. Input and output both use the layer's own 8-bit format, so the figure includes
// GEGL's conversions to and from its working format.
void gegl_filter(benchmark::State& state, GeglWork work, bool single) {
    static const bool started = [] {
        gegl_init(nullptr, nullptr);
        // The cast matters twice: 8 << 30 does not fit a 32-bit int, and g_object_set takes
        // variable arguments, so the value must be passed at the property's full 64-bit width. It
        // comes to 8 GiB.
        g_object_set(gegl_config(), "tile-cache-size", static_cast<guint64>(8) << 30, nullptr);
        return true;
    }();
    (void)started;
    // Also process-wide, and set for each benchmark for the same reason as the libvips count.
    g_object_set(gegl_config(), "threads", threads_for(single), nullptr);
    const PixelBuffer& pixels = layer();
    const GeglRectangle extent{0, 0, kSide, kSide};
    const Babl* format = babl_format("R'G'B'A u8");
    GeglBuffer* input = gegl_buffer_new(&extent, format);
    // Copies the noise into GEGL's tiles once, before the clock starts. Every pass reads this same
    // input.
    gegl_buffer_set(input, &extent, 0, format, pixels.const_bytes().data(), GEGL_AUTO_ROWSTRIDE);
    std::vector<std::uint8_t> output(pixels.byte_size());
    for (auto _ : state) {
        // A new graph for each pass, so no node can hand back a result it kept from the pass
        // before.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
        // GEGL's values run from 0 to 1, so the settings are converted: an amount of 150 % becomes
        // scale 1.5, and a threshold of 8 becomes 8 / 255, about 0.031.
        GeglNode* filter =
            work == GeglWork::blur2    ? gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", 2.0,
                                                             "std-dev-y", 2.0, nullptr)
            : work == GeglWork::blur50 ? gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", 50.0,
                                                             "std-dev-y", 50.0, nullptr)
            : work == GeglWork::unsharp ? gegl_node_new_child(graph, "operation", "gegl:unsharp-mask", "std-dev", 2.0,
                                                              "scale", 1.5, "threshold", 8.0 / 255.0, nullptr)
                                        : gegl_node_new_child(graph, "operation", "gegl:levels", "in-low", 0.1,
                                                              "in-high", 0.9, nullptr);
        gegl_node_link(source, filter);
        // Linking computes nothing. This call asks the filter for the whole extent and so sets off
        // the work.
        gegl_node_blit(filter, 1.0, &extent, format, output.data(), GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(output.data());
        // The graph owns its child nodes, so releasing it releases the source and the filter too.
        g_object_unref(graph);
    }
    g_object_unref(input);
    finish(state, single);
}

// ---- The Filter command on a large layer.

constexpr int kWideWidth = 6000;
// With the width this gives 24,000,000 pixels, or 96,000,000 bytes of RGBA8.
constexpr int kWideHeight = 4000;
// Used as our radius and as the sigma of the in-process libraries. The commands in command_line
// spell out 20 themselves, so a change here must be made there too.
constexpr double kWideRadius = 20.0;

// The generator of layer() with another seed and the wide size, again built once and shared. All
// six runs on the large layer start from these pixels, the command-line ones through wide_png.
const PixelBuffer& wide_layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer b(kWideWidth, kWideHeight, PixelFormat::rgba8());
        std::vector<std::uint8_t>& bytes = b.mutable_bytes();
        std::uint32_t state = 29;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    return pixels;
}

// Preview and commit both take their settings from here, so they render the same blur.
velmor::FilterInvocation wide_blur() {
    velmor::FilterInvocation invocation = registry().default_invocation("velmor.filters.gaussian_blur", {}, {});
    invocation.parameters.insert_or_assign("radius", kWideRadius);
    return invocation;
}

// The counterpart of finish for the large layer: 24,000,000 items for each pass, and no thread
// label.
void wide_finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * std::int64_t{kWideWidth} * kWideHeight);
}

// Calls the preview renderer directly, without a window, for the whole layer and with a
// default-constructed selection.
void command_preview(benchmark::State& state) {
    velmor::ui::FilterPreviewSettings settings;
    settings.invocation = wide_blur();
    const velmor::Rect rect{0, 0, kWideWidth, kWideHeight};
    (void)wide_layer();  // made before the clock starts
    for (auto _ : state) {
        // Passed by pointer, so it is set back to the full rectangle before each pass.
        velmor::Rect out = rect;
        PixelBuffer shown = velmor::ui::build_filter_preview_pixels(wide_layer(), velmor::ui::FilterSelection{}, rect,
                                                                    registry(), settings, nullptr, &out);
        benchmark::DoNotOptimize(shown.data().data());
    }
    wide_finish(state);
}

// Runs the command in a real window on a one-layer document. The session is activated before the
// loop, and the filter's layer is the document's active one.
void command_commit(benchmark::State& state) {
    velmor::bench::BenchWindow bench("builtin_filters_bench");
    velmor::ui::MainWindow& window = *bench.window;
    velmor::Document document(kWideWidth, kWideHeight, PixelFormat::rgba8());
    velmor::Layer layer(document.allocate_layer_id(), "Noise", wide_layer());
    // Read before the layer is moved into the document, after which the local object must not be
    // relied on.
    const std::uint64_t id = layer.id();
    document.add_layer(std::move(layer));
    document.set_active_layer(id);
    window.add_document_session(std::move(document), QStringLiteral("Bench"), QString(), QString(),
                                velmor::ui::MainWindow::SessionActivation::activate, {});
    const velmor::FilterInvocation invocation = wide_blur();
    for (auto _ : state) {
        window.apply_filter(QStringLiteral("velmor.filters.gaussian_blur"), &invocation);
        state.PauseTiming();
        // Takes the blur back off the clock, so each pass filters the noise and not an already
        // blurred layer.
        window.undo();
        state.ResumeTiming();
    }
    wide_finish(state);
}

void vips_wide(benchmark::State& state) {
    // libvips must be running before its thread count is set.
    start_vips();
    vips_concurrency_set(threads_for(false));
    const PixelBuffer& pixels = wide_layer();
    for (auto _ : state) {
        // Wraps the shared pixels without a copy, so each pass pays for the blur and its output
        // but not for duplicating the input.
        VipsImage* in = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.byte_size(), kWideWidth,
                                                   kWideHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, kWideRadius, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            g_object_unref(in);
            break;
        }
        std::size_t length = 0;
        // As in vips_filter, the blur is computed while this writes its output.
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(in);
    }
    wide_finish(state);
}

// The large-layer form of gegl_filter, with one blur and every worker thread. It starts GEGL
// itself, since a filtered run may reach this benchmark without the other.
void gegl_wide(benchmark::State& state) {
    static const bool started = [] {
        gegl_init(nullptr, nullptr);
        g_object_set(gegl_config(), "tile-cache-size", static_cast<guint64>(8) << 30, nullptr);
        return true;
    }();
    (void)started;
    g_object_set(gegl_config(), "threads", threads_for(false), nullptr);
    const PixelBuffer& pixels = wide_layer();
    const GeglRectangle extent{0, 0, kWideWidth, kWideHeight};
    const Babl* format = babl_format("R'G'B'A u8");
    GeglBuffer* input = gegl_buffer_new(&extent, format);
    gegl_buffer_set(input, &extent, 0, format, pixels.const_bytes().data(), GEGL_AUTO_ROWSTRIDE);
    std::vector<std::uint8_t> output(pixels.byte_size());
    for (auto _ : state) {
        // Rebuilt in each pass so that nothing computed earlier can be reused.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
        GeglNode* filter = gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", kWideRadius,
                                               "std-dev-y", kWideRadius, nullptr);
        gegl_node_link(source, filter);
        gegl_node_blit(filter, 1.0, &extent, format, output.data(), GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(output.data());
        g_object_unref(graph);
    }
    g_object_unref(input);
    wide_finish(state);
}

// The same pixels as a PNG, written once per program run.
const std::filesystem::path& wide_png() {
    // Static, so the folder and the PNG last until the program ends, when the folder is removed.
    // It must come before the path, whose initializer uses it.
    static QTemporaryDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "wide.png";
        const PixelBuffer& pixels = wide_layer();
        // The image only refers to the shared bytes, which outlive it. The row stride is given
        // outright: 6000 × 4 = 24,000 bytes.
        const QImage image(pixels.const_bytes().data(), kWideWidth, kWideHeight, kWideWidth * 4,
                           QImage::Format_RGBA8888);
        if (!image.save(QString::fromStdString(file.string()))) {
            throw std::runtime_error("The benchmark PNG could not be written");
        }
        return file;
    }();
    return path;
}

// Times whole program runs through the shell: starting the process, decoding the PNG, blurring,
// and encoding the result. These figures are therefore not comparable with the in-process ones as
// pure filter cost.
void command_line(benchmark::State& state, bool vips) {
    (void)velmor::bench::offscreen_application("builtin_filters_bench");
    // Writes the PNG on the first call, ahead of the timed loop.
    const std::filesystem::path in = wide_png();
    // Next to the input in the temporary folder, so it is removed with it. Each pass writes to the
    // same name.
    const std::filesystem::path out = in.parent_path() / (vips ? "vips-out.png" : "gegl-out.png");
    // The quotes keep a path with spaces in one argument, and the redirection keeps the programs'
    // messages out of the benchmark's report.
    const std::string command =
        vips ? "vips gaussblur '" + in.string() + "' '" + out.string() + "' 20 > /dev/null 2>&1"
             : "gegl -i '" + in.string() + "' -o '" + out.string() +
                   "' -- gaussian-blur std-dev-x=20 std-dev-y=20 > /dev/null 2>&1";
    for (auto _ : state) {
        // Also catches a program that is not installed, since the shell then returns a non-zero
        // status.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(vips ? "vips failed" : "gegl failed");
            break;
        }
    }
    wide_finish(state);
}

// The arguments are stored by value with the benchmark, because it runs long after this call
// returns. Wall-clock time is needed here as well: the work is spread over worker threads, or done
// in another process.
template <typename Fn, typename... Args>
void add(const std::string& name, Fn fn, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Registration happens while this constant is initialized, before main, since the names are put
// together at run time. The value itself is not used.
const bool registered = [] {
    static const Run gauss2{"velmor.filters.gaussian_blur", {{"radius", 2.0}}};
    static const Run gauss50{"velmor.filters.gaussian_blur", {{"radius", 50.0}}};
    // An empty map means the filter's registered defaults. For a fair comparison they must agree
    // with the values written out in gegl_filter.
    static const Run unsharp{"velmor.filters.unsharp_mask", {}};
    // The explicit 64-bit type stores these as integers, while the blur radii above are stored as
    // doubles.
    static const Run brightness{"velmor.filters.brightness_contrast",
                                {{"brightness", std::int64_t{20}}, {"contrast", std::int64_t{30}}}};
    static const Run auto_tone{"velmor.filters.auto_tone", {}};
    static const Run posterize{"velmor.filters.posterize", {}};
    static const Run invert{"velmor.filters.invert", {}};
    static const Run lens{"velmor.filters.lens_blur", {}};
    static const Run tilt_shift{"velmor.filters.tilt_shift_blur", {}};
    static const Run clouds{"velmor.filters.clouds", {}};
    static const Run flame{"velmor.filters.flame", {}};
    // Registers the all-threads set first, then the same 21 benchmarks on one thread. Each
    // library's counterpart follows ours, so the figures to compare stand next to each other in
    // the report.
    for (const bool single : {false, true}) {
        const std::string threads = single ? "/1thread" : "/allthreads";
        add("VelmorGaussianBlur/r2" + threads, velmor_filter, gauss2, single);
        add("VipsGaussblur/sigma2" + threads, vips_filter, VipsWork::gaussblur2, single);
        add("GeglGaussianBlur/sd2" + threads, gegl_filter, GeglWork::blur2, single);
        add("VelmorGaussianBlur/r50" + threads, velmor_filter, gauss50, single);
        add("VipsGaussblur/sigma50" + threads, vips_filter, VipsWork::gaussblur50, single);
        add("GeglGaussianBlur/sd50" + threads, gegl_filter, GeglWork::blur50, single);
        add("VelmorUnsharpMask" + threads, velmor_filter, unsharp, single);
        add("GeglUnsharpMask" + threads, gegl_filter, GeglWork::unsharp, single);
        add("VelmorBrightnessContrast" + threads, velmor_filter, brightness, single);
        add("VelmorPosterize" + threads, velmor_filter, posterize, single);
        add("VipsMaplut" + threads, vips_filter, VipsWork::maplut, single);
        // From here the 16-bit runs use velmor_deep_filter with the same Run values as the 8-bit
        // ones, so only the depth differs.
        add("VelmorBrightnessContrast16" + threads, velmor_deep_filter, brightness, single);
        add("VelmorPosterize16" + threads, velmor_deep_filter, posterize, single);
        add("VelmorInvert16" + threads, velmor_deep_filter, invert, single);
        add("VipsMaplut16" + threads, vips_filter, VipsWork::maplut16, single);
        add("VelmorAutoTone" + threads, velmor_filter, auto_tone, single);
        add("GeglLevels" + threads, gegl_filter, GeglWork::levels, single);
        add("VelmorLensBlur/r15" + threads, velmor_filter, lens, single);
        add("VelmorTiltShiftBlur" + threads, velmor_filter, tilt_shift, single);
        add("VelmorClouds" + threads, velmor_filter, clouds, single);
        add("VelmorFlame" + threads, velmor_filter, flame, single);
    }
    // Registered once, outside the loop, because these six have no one-thread form.
    add("FilterCommand6000x4000/GaussianBlurR20/FirstCanvasPreview", command_preview);
    add("FilterCommand6000x4000/GaussianBlurR20/CommittedResult", command_commit);
    add("FilterCommand6000x4000/VipsGaussblurSigma20/InProcess", vips_wide);
    add("FilterCommand6000x4000/GeglGaussianBlurSd20/InProcess", gegl_wide);
    // The flag picks the program: true runs vips, false runs gegl.
    add("FilterCommand6000x4000/VipsGaussblurSigma20/CommandLine", command_line, true);
    add("FilterCommand6000x4000/GeglGaussianBlurSd20/CommandLine", command_line, false);
    return true;
}();

}  // namespace
