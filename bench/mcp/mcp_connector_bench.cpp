// The agent connector's costs an agent feels: the program's start-up until
// the handshake reply (beside `vips --version`) and until its first script's
// reply, and the round trips of get_state, execute_script and
// get_preview through a session on a hidden window. The preview of a large
// layered document runs beside libvips thumbnailing and encoding the same
// composite, the yardstick for what a preview should cost.

#include <benchmark/benchmark.h>

// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include "bench_application.h"
#include "mcp_bench_workspace.h"
#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/flatten.h"
#include "mcp/mcp_session.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

QApplication& application() { return velmor::bench::offscreen_application("mcp_connector_bench"); }

// The program beside this benchmark's build folder, or VELMOR_MCP_PROGRAM.
QString connector_program() {
    const QString given = qEnvironmentVariable("VELMOR_MCP_PROGRAM");
    if (!given.isEmpty()) {
        return given;
    }
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/velmor-mcp");
}

using velmor::bench::kInitialize;
using velmor::bench::tool_line;
using velmor::bench::Workspace;

void BM_StartupToInitializeReply(benchmark::State& state) {
    application();
    const QString program = connector_program();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp was not found beside the benchmarks");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path());
    environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, QStringList{});
        process.write(kInitialize);
        QByteArray output;
        while (!output.contains('\n') && process.waitForReadyRead(30000)) {
            output += process.readAllStandardOutput();
        }
        state.PauseTiming();
        process.closeWriteChannel();
        process.waitForFinished(30000);
        if (!output.contains("\"result\"")) {
            state.SkipWithError("no initialize reply");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToInitializeReply)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same start and handshake, then a one-line script: the window the
// handshake left for later is built before this reply.
void BM_StartupToFirstScriptReply(benchmark::State& state) {
    application();
    const QString program = connector_program();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp was not found beside the benchmarks");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path());
    environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
    const QByteArray script = tool_line("execute_script", QJsonObject{{"code", "velmor.setResult(1);"}}) + '\n';
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, QStringList{});
        process.write(kInitialize);
        process.write(script);
        QByteArray output;
        while (output.count('\n') < 2 && process.waitForReadyRead(30000)) {
            output += process.readAllStandardOutput();
        }
        state.PauseTiming();
        process.closeWriteChannel();
        process.waitForFinished(30000);
        if (!output.contains("\"isError\":false")) {
            state.SkipWithError("no script reply");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstScriptReply)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer: libvips's command-line program starting and printing its version.
void BM_VipsVersionProgram(benchmark::State& state) {
    application();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/vips"), QStringList{QStringLiteral("--version")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("vips --version did not run");
            break;
        }
    }
}
BENCHMARK(BM_VipsVersionProgram)->Unit(benchmark::kMillisecond)->Iterations(10);

void add_document(velmor::ui::MainWindow& window, int width, int height, int layers) {
    velmor::Document document(width, height, velmor::PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        velmor::PixelBuffer pixels(64, 64, velmor::PixelFormat::rgba8());
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i + 1), std::move(pixels));
        layer.set_bounds(velmor::Rect{(i * 7) % width, (i * 5) % height, 64, 64});
        document.add_layer(std::move(layer));
    }
    window.add_document_session(std::move(document), "bench.png", QString(), "Open",
                                velmor::ui::MainWindow::SessionActivation::activate, {});
}

void check(benchmark::State& state, const QByteArray& reply) {
    if (!reply.contains("\"isError\":false")) {
        state.SkipWithError(reply.left(300).constData());
    }
}

// Each request waits until the reply to the one before is out and the
// workspace has done what it does meanwhile, as an agent reading replies.
void time_round_trips(benchmark::State& state, Workspace& workspace, const QByteArray& line) {
    for (auto _ : state) {
        state.PauseTiming();
        workspace.settle();
        state.ResumeTiming();
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        check(state, reply);
    }
}

void BM_GetStateFiftyLayers(benchmark::State& state) {
    Workspace workspace;
    add_document(workspace.window(), 2000, 1500, 50);
    const QByteArray line = tool_line("get_state");
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_GetStateFiftyLayers)->Unit(benchmark::kMicrosecond);

void BM_ExecuteTrivialScript(benchmark::State& state) {
    Workspace workspace;
    const QByteArray line = tool_line("execute_script", QJsonObject{{"code", "velmor.setResult(1 + 1);"}});
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_ExecuteTrivialScript)->Unit(benchmark::kMicrosecond);

// The shortest script there is: what a run costs by itself.
void BM_ExecuteEmptyScript(benchmark::State& state) {
    Workspace workspace;
    const QByteArray line = tool_line("execute_script", QJsonObject{{"code", ";"}});
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_ExecuteEmptyScript)->Unit(benchmark::kMicrosecond);

// The same on the window velmor-mcp keeps hidden for its agents.
void BM_ExecuteEmptyScriptHiddenWindow(benchmark::State& state) {
    Workspace workspace("mcp_bench", Workspace::Window::hidden);
    const QByteArray line = tool_line("execute_script", QJsonObject{{"code", ";"}});
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_ExecuteEmptyScriptHiddenWindow)->Unit(benchmark::kMicrosecond);

void BM_PreviewOf4096DocumentAtDefaultSize(benchmark::State& state) {
    Workspace workspace;
    add_document(workspace.window(), 4096, 4096, 1);
    const QByteArray line = tool_line("get_preview");
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_PreviewOf4096DocumentAtDefaultSize)->Unit(benchmark::kMillisecond);

constexpr int kLayeredSide = 4096;

using velmor::bench::layered_document;

class LayeredWorkspace : public Workspace {
public:
    LayeredWorkspace() {
        window().add_document_session(layered_document(kLayeredSide), "layered.png", QString(), "Open",
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
    }
    // A new revision of the bottom layer whose pixels stay the same.
    void touch() { window().session().document.layers().front().mark_render_changed(); }
};

// The first preview of every revision: the composite is rendered again.
void BM_PreviewOfLayered4096(benchmark::State& state) {
    LayeredWorkspace workspace;
    const QByteArray line = tool_line("get_preview");
    for (auto _ : state) {
        state.PauseTiming();
        workspace.settle();
        workspace.touch();
        state.ResumeTiming();
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        check(state, reply);
    }
}
BENCHMARK(BM_PreviewOfLayered4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same preview asked again of an unchanged document.
void BM_RepeatedPreviewOfLayered4096(benchmark::State& state) {
    LayeredWorkspace workspace;
    const QByteArray line = tool_line("get_preview");
    check(state, workspace.round_trip(line));
    time_round_trips(state, workspace, line);
}
BENCHMARK(BM_RepeatedPreviewOfLayered4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// libvips fits the same composite into the 1024 box and writes it as PNG.
void BM_VipsThumbnailOfLayered4096(benchmark::State& state) {
    if (VIPS_INIT("mcp_connector_bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    const velmor::PixelBuffer composite = velmor::flatten_document_rgba8(layered_document(kLayeredSide));
    const auto bytes = composite.data();
    VipsImage* source = vips_image_new_from_memory(bytes.data(), bytes.size(), composite.width(),
                                                   composite.height(), 4, VIPS_FORMAT_UCHAR);
    VipsImage* image = nullptr;
    vips_copy(source, &image, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    for (auto _ : state) {
        VipsImage* thumbnail = nullptr;
        void* png = nullptr;
        std::size_t length = 0;
        if (vips_thumbnail_image(image, &thumbnail, 1024, "height", 1024, nullptr) != 0 ||
            vips_pngsave_buffer(thumbnail, &png, &length, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        benchmark::DoNotOptimize(png);
        g_free(png);
        g_object_unref(thumbnail);
    }
    g_object_unref(image);
    g_object_unref(source);
}
BENCHMARK(BM_VipsThumbnailOfLayered4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
