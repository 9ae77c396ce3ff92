// G'MIC: parsing the standard library into the catalog, and one Gaussian
// smoothing of a 4096 x 4096 RGBA float image through the engine runner, through
// libgmic directly, and through libvips' gaussblur at the same sigma. Then the
// anisotropic smoothing filter on 4096 x 4096: in process through the engine
// runner, the whole render (snapshot in, layer pixels out) and libgmic directly,
// and end to end (open a PNG, apply, save a PNG) through velmor-mcp beside the
// gmic program on the same file. The connector run reports the program's peak
// memory beside the render's memory estimate (peak_mb, estimate_mb).

#include <gmic.h>
// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include "bench_application.h"
#include "connector_png_run.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_parameters.h"
#include "ui/window/gmic/gmic_render.h"
#include "ui/window/gmic/gmic_run_input.h"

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

// One run of the command per iteration through the engine runner.
void run_engine(benchmark::State& state, const std::string& command, const std::vector<float>& pixels) {
    const velmor::gmic::Engine engine(standard_library());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<velmor::gmic::Image> images(1);
        images[0].width = kSide;
        images[0].height = kSide;
        images[0].channels = kChannels;
        images[0].pixels = pixels;
        velmor::gmic::RunControl control;
        state.ResumeTiming();
        const velmor::gmic::RunResult result = engine.run(command, images, &control);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(images[0].pixels.data());
    }
}

// The same through libgmic directly, on its built-in standard library.
void run_libgmic(benchmark::State& state, const std::string& command, const std::vector<float>& pixels) {
    for (auto _ : state) {
        state.PauseTiming();
        cimg_library::CImgList<float> images;
        cimg_library::CImgList<char> names;
        images.assign(1);
        images[0].assign(kSide, kSide, 1, kChannels);
        std::memcpy(images[0]._data, pixels.data(), pixels.size() * sizeof(float));
        state.ResumeTiming();
        try {
            ::gmic interpreter(command.c_str(), images, names, nullptr, true, nullptr, nullptr);
        } catch (const gmic_exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        benchmark::DoNotOptimize(images[0]._data);
    }
}

void BM_GmicSmoothEngine(benchmark::State& state) { run_engine(state, kCommand, test_pixels()); }
BENCHMARK(BM_GmicSmoothEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GmicSmoothLibgmicDirect(benchmark::State& state) { run_libgmic(state, kCommand, test_pixels()); }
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

// ---- The anisotropic smoothing filter, as the editor runs it.

const std::string& anisotropic_command() {
    static const std::string line = [] {
        const velmor::gmic::Catalog catalog = velmor::gmic::parse_catalog(standard_library());
        const velmor::gmic::Filter* filter = catalog.find("fx_smooth_anisotropic");
        return filter != nullptr ? velmor::gmic::command_line(*filter, velmor::gmic::default_values(*filter), false)
                                 : std::string();
    }();
    return line;
}

// The 8-bit RGBA pixels the PNG holds, as the interpreter's 0..255 floats.
std::vector<float> anisotropic_pixels() {
    std::vector<float> pixels = test_pixels();
    for (float& value : pixels) {
        value = static_cast<float>(static_cast<int>(value));
    }
    return pixels;
}

void BM_GmicAnisotropicEngine(benchmark::State& state) {
    run_engine(state, anisotropic_command(), anisotropic_pixels());
}
BENCHMARK(BM_GmicAnisotropicEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_GmicAnisotropicLibgmicDirect(benchmark::State& state) {
    run_libgmic(state, anisotropic_command(), anisotropic_pixels());
}
BENCHMARK(BM_GmicAnisotropicLibgmicDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

velmor::PixelBuffer anisotropic_layer() {
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) % 256u);
    }
    return pixels;
}

// Snapshot to layer pixels: conversions, the run and the comparison with the old pixels.
void BM_GmicAnisotropicRender(benchmark::State& state) {
    velmor::ui::GmicRunInput input;
    velmor::ui::GmicLayerSnapshot layer;
    layer.id = 1;
    layer.name = "Layer";
    layer.pixels = std::make_shared<const velmor::PixelBuffer>(anisotropic_layer());
    layer.bounds = {0, 0, kSide, kSide};
    layer.editable = true;
    input.layers.push_back(layer);
    input.active_index = 0;
    input.active_layer_id = 1;
    input.canvas_width = kSide;
    input.canvas_height = kSide;
    input.command = anisotropic_command();
    for (auto _ : state) {
        velmor::ui::GmicRenderResult result = velmor::ui::render_gmic_filter(input, nullptr);
        if (!result.ok) {
            state.SkipWithError(result.error.empty() ? "no result" : result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.layers.data());
    }
    state.counters["estimate_mb"] = static_cast<double>(velmor::ui::gmic_memory_estimate_mb(input));
}
BENCHMARK(BM_GmicAnisotropicRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

qint64 peak_resident_kib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

// Open, apply with the defaults, save: one execute_script of an agent.
void BM_GmicAnisotropicConnectorEndToEnd(benchmark::State& state) {
    const velmor::bench::PngFolder files("gmic_bench", anisotropic_layer());
    const QString program = velmor::bench::connector_program();
    if (!files.ok() || !QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp or the PNG is missing");
        return;
    }
    velmor::bench::ConnectorScripts connector(files.path());
    const QString code = QStringLiteral("var d = app.open('%1'); d.layers[0].applyGmic('fx_smooth_anisotropic');"
                                        "d.saveAs('%2'); d.close(false); velmor.setResult('done');")
                             .arg(files.input(), files.output());
    const QByteArray line = velmor::bench::ConnectorScripts::script_line(code);
    for (auto _ : state) {
        const QByteArray reply = connector.run(line);
        if (!reply.contains("done")) {
            state.SkipWithError(reply.left(400).constData());
            break;
        }
    }
    state.counters["peak_mb"] = static_cast<double>(peak_resident_kib(connector.pid())) / 1024.0;
    velmor::ui::GmicRunInput estimate;
    estimate.layers.resize(1);
    estimate.layers[0].pixels = std::make_shared<const velmor::PixelBuffer>(kSide, kSide,
                                                                            velmor::PixelFormat::rgba8());
    estimate.layers[0].editable = true;
    state.counters["estimate_mb"] = static_cast<double>(velmor::ui::gmic_memory_estimate_mb(estimate));
}
BENCHMARK(BM_GmicAnisotropicConnectorEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The gmic program on the same PNG and command line.
void BM_GmicAnisotropicCommandLine(benchmark::State& state) {
    const velmor::bench::PngFolder files("gmic_bench", anisotropic_layer());
    if (!files.ok()) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    // The command and its values are two items of the program's command line.
    QStringList arguments{QStringLiteral("-input"), files.input()};
    arguments << QString::fromStdString(anisotropic_command()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments << QStringLiteral("-output") << files.output();
    velmor::bench::time_program(state, QStringLiteral("gmic"), arguments);
}
BENCHMARK(BM_GmicAnisotropicCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
