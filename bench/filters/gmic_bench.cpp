// G'MIC: parsing the standard library into the catalog, and one Gaussian
// smoothing of a 4096 x 4096 RGBA float image through the engine runner, through
// libgmic directly, and through libvips' gaussblur at the same sigma. Then the
// anisotropic smoothing filter on 4096 x 4096: in process through the engine
// runner, the whole render (snapshot in, layer pixels out) and libgmic directly,
// and end to end (open a PNG, apply, save a PNG) through velmor-mcp beside the
// gmic program on the same file. The connector run reports the program's peak
// memory beside the render's memory estimate (peak_mb, estimate_mb). The
// render's own peak, measured in a forked child, beside its estimate. And the
// Filter Library in the window on a 4096 x 4096 document: from a change of the
// Amplitude to the shown draft and to the shown full-size preview, beside the
// gmic program running the same filter and values on the same image.

#include <gmic.h>
// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include "bench_application.h"
#include "bench_window.h"
#include "connector_png_run.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_parameters.h"
#include "forked_peak.h"
// gmic.h defines gmic_version, a member name of the dialog.
#pragma push_macro("gmic_version")
#undef gmic_version
#include "ui/gmic/gmic_filter_library_dialog.h"
#pragma pop_macro("gmic_version")
#include "ui/gmic/gmic_library.h"
#include "ui/shell/background_workers.h"
#include "ui/window/gmic/gmic_library_command.h"
#include "ui/window/gmic/gmic_render.h"
#include "ui/window/gmic/gmic_run_input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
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

// ---- The render's own peak and the Filter Library's live preview.

velmor::ui::GmicRunInput anisotropic_input() {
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
    return input;
}

// From the snapshot to the layer pixels handed out, in a child of its own.
void BM_GmicAnisotropicRenderPeak(benchmark::State& state) {
    velmor::bench::ForkedPeak peak;
    for (auto _ : state) {
        peak = velmor::bench::forked_peak([](double& estimate) {
            const velmor::ui::GmicRunInput input = anisotropic_input();
            estimate = static_cast<double>(velmor::ui::gmic_memory_estimate_mb(input));
            const velmor::ui::GmicRenderResult result = velmor::ui::render_gmic_filter(input, nullptr);
            return result.ok;
        });
        if (!peak.ok) {
            state.SkipWithError("the render failed in the child");
            break;
        }
    }
    state.counters["peak_mb"] = peak.peak_mib - peak.start_mib;
    state.counters["estimate_mb"] = peak.value;
}
BENCHMARK(BM_GmicAnisotropicRenderPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The values after the change: Amplitude 80 instead of 60.
std::vector<std::string> changed_anisotropic_values(const velmor::gmic::Filter& filter) {
    std::vector<std::string> values = velmor::gmic::default_values(filter);
    values[0] = "80";
    return values;
}

// Events flow until `done`, at most ten minutes; false on the time-out.
bool pump_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 600000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Iteration time: the change to the full-size preview; draft_ms: to the
// draft; cli_ms: the gmic program on the same PNG with the same values.
void BM_GmicLibraryPreviewAfterAChange(benchmark::State& state) {
    using velmor::ui::GmicFilterLibraryDialog;
    velmor::bench::BenchWindow bench("gmic_bench");
    velmor::ui::MainWindow& window = *bench.window;
    const velmor::gmic::Filter* filter = velmor::ui::gmic_library().catalog.find("fx_smooth_anisotropic");
    if (filter == nullptr) {
        state.SkipWithError("fx_smooth_anisotropic is not in the library");
        return;
    }
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    document.add_layer(velmor::Layer(document.allocate_layer_id(), "Layer", anisotropic_layer()));
    window.add_document_session(std::move(document), QStringLiteral("Bench"), QString(), QString(),
                                velmor::ui::MainWindow::SessionActivation::activate, {});
    const auto shown_pixels = [&window] { return window.document().layers()[0].pixels().const_bytes().data(); };
    double draft_ms = 0;
    double full_ms = 0;
    bool failed = false;
    for (auto _ : state) {
        QTimer::singleShot(0, &window, [&] {
            GmicFilterLibraryDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<GmicFilterLibraryDialog*>(widget)) {
                    dialog = found;
                }
            }
            if (dialog == nullptr) {
                failed = true;
                return;
            }
            // The defaults first: their draft, then their full-size preview.
            const std::uint8_t* before = shown_pixels();
            dialog->select_filter(filter->id, velmor::gmic::default_values(*filter), 0);
            const std::uint8_t* draft = nullptr;
            failed = !pump_until([&] { return shown_pixels() != before; });
            draft = shown_pixels();
            failed = failed || !pump_until([&] { return shown_pixels() != draft; });
            failed = failed || !pump_until([] { return velmor::ui::tracked_background_worker_count() == 0; });
            QApplication::processEvents();
            auto* amplitude = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("gmicParameter0Spin"));
            if (failed || amplitude == nullptr) {
                failed = true;
                dialog->reject();
                return;
            }
            const std::uint8_t* settled = shown_pixels();
            QElapsedTimer clock;
            clock.start();
            amplitude->setValue(80.0);
            failed = !pump_until([&] { return shown_pixels() != settled; });
            draft_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const std::uint8_t* changed_draft = shown_pixels();
            failed = failed || !pump_until([&] { return shown_pixels() != changed_draft; });
            full_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            failed = failed || dialog->choice()->values != changed_anisotropic_values(*filter);
            dialog->reject();
        });
        velmor::ui::gmic_filter_library_dialog(window);
        (void)velmor::ui::wait_for_tracked_background_workers(std::chrono::minutes(10));
        if (failed) {
            state.SkipWithError("the preview did not show the draft and the full-size result");
            break;
        }
        state.SetIterationTime(full_ms / 1000.0);
    }
    if (failed) {
        return;
    }
    // The gmic program once, on the same image with the same values.
    const velmor::bench::PngFolder files("gmic_bench", anisotropic_layer());
    QStringList arguments{QStringLiteral("-input"), files.input()};
    arguments << QString::fromStdString(velmor::gmic::command_line(*filter, changed_anisotropic_values(*filter), false))
                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments << QStringLiteral("-output") << files.output();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("gmic"), arguments);
    if (!files.ok() || !process.waitForFinished(600000) || process.exitCode() != 0) {
        state.SkipWithError("the gmic program failed");
        return;
    }
    const double cli_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.counters["draft_ms"] = draft_ms;
    state.counters["full_ms"] = full_ms;
    state.counters["cli_ms"] = cli_ms;
    state.counters["draft_to_cli"] = draft_ms / cli_ms;
    state.counters["full_to_cli"] = full_ms / cli_ms;
}
BENCHMARK(BM_GmicLibraryPreviewAfterAChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
