// GEGL filters: gegl.gaussian-blur of std-dev 3 on a 4096 x 4096 RGBA layer
// end to end (open a PNG, filter, save a PNG) through velmor-mcp beside the
// gegl program on the same file, and through the GEGL registry (the
// session's served companion with the pixels in shared memory) beside the
// same graph in this process and libvips' gaussblur of the same sigma; a
// Gaussian of std-dev 8 through the companion and in this process in turns. Then the scan of
// GEGL's operations with and without its cache. Times are wall-clock: the
// work is in child processes.

// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <gegl.h>
#include <vips/vips.h>

#include "bench_application.h"
#include "connector_png_run.h"
#include "core/model/pixel_buffer.h"
#include "filters/filter_registry.h"
#include "ui/filters/gegl_filters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr double kSigma = 3.0;

velmor::PixelBuffer layer_pixels() {
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i & 3) == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return pixels;
}

// The benchmark's own settings folder, so that the scan's cache is its own.
const QTemporaryDir& settings_folder() {
    static const QTemporaryDir folder;
    static const bool set = [] {
        setenv("VELMOR_SETTINGS_DIR", folder.path().toUtf8().constData(), 1);
        return true;
    }();
    (void)set;
    return folder;
}

std::shared_ptr<velmor::FilterRegistry> gegl_registry() {
    velmor::bench::offscreen_application("gegl_filters_bench");
    (void)settings_folder();
    static const std::shared_ptr<velmor::FilterRegistry> registry =
        velmor::ui::scan_gegl_filters(velmor::ui::bundled_gegl_command(velmor::ui::bundled_gegl_library()),
                                      QStringLiteral("en"))
            .registry;
    return registry;
}

void BM_GeglBlurRegistry(benchmark::State& state) {
    const std::shared_ptr<velmor::FilterRegistry> registry = gegl_registry();
    const velmor::FilterDefinition* blur = registry != nullptr ? registry->find("gegl.gaussian-blur") : nullptr;
    if (blur == nullptr) {
        state.SkipWithError("no gegl.gaussian-blur (is velmor-gegl-host beside the benchmark?)");
        return;
    }
    velmor::FilterInvocation invocation =
        registry->default_invocation("gegl.gaussian-blur", velmor::RgbColor{0, 0, 0}, velmor::RgbColor{255, 255, 255});
    invocation.parameters["std-dev-x"] = kSigma;
    invocation.parameters["std-dev-y"] = kSigma;
    const velmor::PixelBuffer source = layer_pixels();
    for (auto _ : state) {
        velmor::PixelBuffer pixels = source;
        blur->catalog.executor(*registry, invocation, pixels, nullptr);
        benchmark::DoNotOptimize(pixels.data().data());
    }
}
BENCHMARK(BM_GeglBlurRegistry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The companion's graph, in this process, with the companion's worker count.
void blur_in_process(velmor::PixelBuffer& pixels, double sigma) {
    static const bool ready = [] {
        const unsigned hardware = std::thread::hardware_concurrency();
        setenv("GEGL_THREADS", std::to_string(hardware < 1 ? 1 : hardware > 64 ? 64 : hardware).c_str(), 0);
        gegl_init(nullptr, nullptr);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    const Babl* format = babl_format("R'G'B'A u8");
    const GeglRectangle rectangle{0, 0, pixels.width(), pixels.height()};
    const int stride = static_cast<int>(pixels.stride_bytes());
    std::uint8_t* bytes = pixels.data().data();
    GeglBuffer* buffer = gegl_buffer_new(&rectangle, format);
    gegl_buffer_set(buffer, &rectangle, 0, format, bytes, stride);
    GeglNode* graph = gegl_node_new();
    GeglNode* input = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
    GeglNode* blur = gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", sigma, "std-dev-y",
                                         sigma, nullptr);
    gegl_node_link(input, blur);
    gegl_node_blit(blur, 1.0, &rectangle, format, bytes, stride, GEGL_BLIT_DEFAULT);
    benchmark::DoNotOptimize(bytes);
    g_object_unref(graph);
    g_object_unref(buffer);
}

void BM_GeglBlurInProcess(benchmark::State& state) {
    const velmor::PixelBuffer source = layer_pixels();
    for (auto _ : state) {
        velmor::PixelBuffer pixels = source;
        blur_in_process(pixels, kSigma);
    }
}
BENCHMARK(BM_GeglBlurInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 4096² Gaussian of std-dev 8 through the registry (the session's served
// companion), through a fresh companion with the pixels on its pipes (the
// road each run took before the companion served) and as the same graph in
// this process, in turns in each iteration; the counters give each one's
// time and the ratios to the run in process.
void BM_GeglBlurSigma8CompanionBesideInProcess(benchmark::State& state) {
    constexpr double sigma = 8.0;
    const std::shared_ptr<velmor::FilterRegistry> registry = gegl_registry();
    const velmor::FilterDefinition* blur = registry != nullptr ? registry->find("gegl.gaussian-blur") : nullptr;
    if (blur == nullptr) {
        state.SkipWithError("no gegl.gaussian-blur (is velmor-gegl-host beside the benchmark?)");
        return;
    }
    velmor::FilterInvocation invocation =
        registry->default_invocation("gegl.gaussian-blur", velmor::RgbColor{0, 0, 0}, velmor::RgbColor{255, 255, 255});
    invocation.parameters["std-dev-x"] = sigma;
    invocation.parameters["std-dev-y"] = sigma;
    const velmor::PixelBuffer source = layer_pixels();
    {
        // The companion's start and GEGL's first run belong to the session, not to each run.
        velmor::PixelBuffer warm = source;
        blur->catalog.executor(*registry, invocation, warm, nullptr);
        blur_in_process(warm, sigma);
    }
    velmor::ui::GeglHelperCommand streamed = velmor::ui::bundled_gegl_command(velmor::ui::bundled_gegl_library());
    streamed.serves = false;
    const QByteArray settings = "set d std-dev-x 8\nset d std-dev-y 8\n";
    const auto milliseconds = [](auto from, auto to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    double companion_ms = 0.0;
    double streamed_ms = 0.0;
    double in_process_ms = 0.0;
    for (auto _ : state) {
        velmor::PixelBuffer through_companion = source;
        velmor::PixelBuffer through_pipes = source;
        velmor::PixelBuffer in_process = source;
        // The copies made private before the clocks run.
        benchmark::DoNotOptimize(through_companion.data().data());
        benchmark::DoNotOptimize(through_pipes.data().data());
        benchmark::DoNotOptimize(in_process.data().data());
        const auto start = std::chrono::steady_clock::now();
        blur->catalog.executor(*registry, invocation, through_companion, nullptr);
        const auto served = std::chrono::steady_clock::now();
        velmor::ui::run_request(streamed, "gegl:gaussian-blur", settings, through_pipes, nullptr);
        const auto piped = std::chrono::steady_clock::now();
        blur_in_process(in_process, sigma);
        const auto end = std::chrono::steady_clock::now();
        companion_ms += milliseconds(start, served);
        streamed_ms += milliseconds(served, piped);
        in_process_ms += milliseconds(piped, end);
        if (through_companion.const_bytes() != in_process.const_bytes() ||
            through_pipes.const_bytes() != in_process.const_bytes()) {
            state.SkipWithError("a companion's answer differs from GEGL in process");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["companion_ms"] = companion_ms / runs;
    state.counters["streamed_ms"] = streamed_ms / runs;
    state.counters["in_process_ms"] = in_process_ms / runs;
    state.counters["served_ratio"] = in_process_ms > 0.0 ? companion_ms / in_process_ms : 0.0;
    state.counters["streamed_ratio"] = in_process_ms > 0.0 ? streamed_ms / in_process_ms : 0.0;
}
BENCHMARK(BM_GeglBlurSigma8CompanionBesideInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GeglBlurVips(benchmark::State& state) {
    static const bool ready = VIPS_INIT("gegl_filters_bench") == 0;
    if (!ready) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const velmor::PixelBuffer source = layer_pixels();
    for (auto _ : state) {
        VipsImage* image = vips_image_new_from_memory(source.data().data(), source.byte_size(), kSide, kSide, 4,
                                                      VIPS_FORMAT_UCHAR);
        VipsImage* blurred = nullptr;
        void* written = nullptr;
        std::size_t size = 0;
        if (vips_gaussblur(image, &blurred, kSigma, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0 ||
            (written = vips_image_write_to_memory(blurred, &size)) == nullptr) {
            state.SkipWithError(vips_error_buffer());
        }
        benchmark::DoNotOptimize(written);
        g_free(written);
        if (blurred != nullptr) {
            g_object_unref(blurred);
        }
        g_object_unref(image);
    }
}
BENCHMARK(BM_GeglBlurVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Argument 1: the cache answers; 0: it is removed first, so the companion lists.
void BM_GeglScan(benchmark::State& state) {
    if (gegl_registry() == nullptr) {
        state.SkipWithError("the scan failed");
        return;
    }
    const bool cached = state.range(0) != 0;
    const velmor::ui::GeglHelperCommand command =
        velmor::ui::bundled_gegl_command(velmor::ui::bundled_gegl_library());
    for (auto _ : state) {
        if (!cached) {
            QFile::remove(velmor::ui::gegl_operation_cache_path());
        }
        benchmark::DoNotOptimize(velmor::ui::scan_gegl_filters(command, QStringLiteral("en")).registry);
    }
}
BENCHMARK(BM_GeglScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open, filter, save: one execute_script of an agent.
void BM_GeglBlurConnectorEndToEnd(benchmark::State& state) {
    const velmor::bench::PngFolder files("gegl_filters_bench", layer_pixels());
    const QString program = velmor::bench::connector_program();
    if (!files.ok() || !QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp or the PNG is missing");
        return;
    }
    velmor::bench::ConnectorScripts connector(files.path());
    const QString code =
        QStringLiteral("var d = app.open('%1'); d.layers[0].applyFilter('gegl.gaussian-blur', {'std-dev-x': %3,"
                       "'std-dev-y': %3}); d.saveAs('%2'); d.close(false); velmor.setResult('done');")
            .arg(files.input(), files.output())
            .arg(kSigma);
    const QByteArray line = velmor::bench::ConnectorScripts::script_line(code);
    for (auto _ : state) {
        const QByteArray reply = connector.run(line);
        if (!reply.contains("done")) {
            state.SkipWithError(reply.left(400).constData());
            break;
        }
    }
}
BENCHMARK(BM_GeglBlurConnectorEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The gegl program on the same PNG with the same operation and values.
void BM_GeglBlurCommandLine(benchmark::State& state) {
    const velmor::bench::PngFolder files("gegl_filters_bench", layer_pixels());
    if (!files.ok()) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    const QString sigma = QString::number(kSigma);
    const QStringList arguments{files.input(),        QStringLiteral("-o"), files.output(),
                                QStringLiteral("--"), QStringLiteral("gaussian-blur"),
                                QStringLiteral("std-dev-x=") + sigma, QStringLiteral("std-dev-y=") + sigma};
    velmor::bench::time_program(state, QStringLiteral("gegl"), arguments);
}
BENCHMARK(BM_GeglBlurCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
