// What an agent's edits cost on the hidden workspace, through a connector
// session as an agent sends them: a script that makes 100 text layers on a
// 4000 x 3000 document (per layer), 100 strokes of 20 points on a new layer
// (in process also with their curves painted one piece at a time),
// the undo of a 10 x 10 fill at 100 and 500 layers, and get_state at 500
// layers. The text layers, the strokes and an empty script also go to a
// velmor-mcp process over its standard input, the agent's own road. Run with
// VELMOR_UI_PROFILE=1 to see the panel stages on standard error.

#include <benchmark/benchmark.h>

#include "connector_png_run.h"
#include "mcp_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/capsule_chain_writer.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace {

using velmor::bench::script_result;
using velmor::bench::tool_line;
using velmor::bench::Workspace;

bool succeeded(benchmark::State& state, const QByteArray& reply) {
    if (!reply.contains("\"isError\":false")) {
        state.SkipWithError(reply.left(300).constData());
        return false;
    }
    return true;
}

// `layers` small layers spread over a 2000 x 1500 canvas, the active document.
void add_layered_document(velmor::ui::MainWindow& window, int layers) {
    velmor::Document document(2000, 1500, velmor::PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        velmor::PixelBuffer pixels(64, 64, velmor::PixelFormat::rgba8());
        pixels.clear(static_cast<std::uint8_t>(40 + i % 200));
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i + 1), std::move(pixels));
        layer.set_bounds(velmor::Rect{(i * 37) % 1936, (i * 23) % 1436, 64, 64});
        document.add_layer(std::move(layer));
    }
    window.add_document_session(std::move(document), "bench.png", QString(), "Open",
                                velmor::ui::MainWindow::SessionActivation::activate, {});
}

// The brush and pattern libraries the window reads and seeds at start-up on
// workers, done before the clock runs: their file writes would otherwise
// change the saved-brush library under the first timed calls.
void finish_start_up(Workspace& workspace) {
    velmor::ui::wait_for_tracked_background_workers();
    workspace.settle();
}

QString active_document_id(velmor::ui::MainWindow& window) { return QString::number(window.session().id); }

const QString kHundredTextLayers = QStringLiteral(
    "var d = app.newDocument(4000, 3000);"
    "for (var i = 0; i < 100; ++i) {"
    "  d.addTextLayer('Caption ' + i, {x: 40 + (i % 10) * 390, y: 60 + Math.floor(i / 10) * 290, size: 48});"
    "}"
    "velmor.setResult(d.layers.length);");

QJsonArray hundred_strokes_of_twenty() {
    QJsonArray strokes;
    for (int s = 0; s < 100; ++s) {
        QJsonArray points;
        for (int p = 0; p < 20; ++p) {
            points.append(QJsonObject{{"x", 60 + p * 195 + (s % 7) * 9}, {"y", 40 + s * 29 + (p % 3) * 11}});
        }
        strokes.append(QJsonObject{{"size", 12}, {"color", "#204080"}, {"points", points}});
    }
    return strokes;
}

// The structured result of a reply line, or an empty value (and the
// benchmark stopped with the reply) when the call failed.
QJsonValue connector_result(benchmark::State& state, const QByteArray& reply) {
    const QJsonObject result = QJsonDocument::fromJson(reply).object().value("result").toObject();
    if (result.value("isError").toBool(true)) {
        state.SkipWithError(reply.left(300).constData());
        return {};
    }
    return result.value("structuredContent").toObject().value("result");
}

// A velmor-mcp process with its own home folders.
struct AgentConnector {
    QTemporaryDir home;
    std::unique_ptr<velmor::bench::ConnectorScripts> scripts;
    explicit AgentConnector(benchmark::State& state) {
        velmor::bench::offscreen_application("agent_edits_bench");
        if (!home.isValid() || !QFileInfo::exists(velmor::bench::connector_program())) {
            state.SkipWithError("velmor-mcp is missing");
            return;
        }
        scripts = std::make_unique<velmor::bench::ConnectorScripts>(home.path());
    }
    QJsonValue script(benchmark::State& state, const QString& code) {
        return connector_result(state, scripts->run(velmor::bench::ConnectorScripts::script_line(code)));
    }
};

// The same script sent to velmor-mcp; the time is given per layer.
void BM_HundredTextLayersThroughTheConnectorProgram(benchmark::State& state) {
    AgentConnector connector(state);
    if (connector.scripts == nullptr) {
        return;
    }
    double timed_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QJsonValue layers = connector.script(state, kHundredTextLayers);
        timed_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (layers.toInt() != 101) {
            state.SkipWithError("the script did not make 100 text layers");
            break;
        }
        connector.script(state, QStringLiteral("app.activeDocument.close(); velmor.setResult(1);"));
        state.ResumeTiming();
    }
    state.counters["ms_per_layer"] = timed_ms / (static_cast<double>(state.iterations()) * 100.0);
}
BENCHMARK(BM_HundredTextLayersThroughTheConnectorProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An empty script sent to velmor-mcp back to back (0) or as an agent's
// calls come, some time after the last reply (20 ms), when the call before
// has put the engine back.
void BM_EmptyScriptThroughTheConnectorProgram(benchmark::State& state) {
    AgentConnector connector(state);
    if (connector.scripts == nullptr) {
        return;
    }
    const QByteArray line = velmor::bench::ConnectorScripts::script_line(QStringLiteral(";"));
    const auto gap = std::chrono::milliseconds(state.range(0));
    if (!succeeded(state, connector.scripts->run(line))) {
        return;
    }
    for (auto _ : state) {
        if (gap.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(gap);
            state.ResumeTiming();
        }
        if (!succeeded(state, connector.scripts->run(line))) {
            break;
        }
    }
}
BENCHMARK(BM_EmptyScriptThroughTheConnectorProgram)
    ->ArgName("gap_ms")
    ->Arg(0)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300);

// draw_strokes sent to velmor-mcp, each batch on a new layer.
void BM_DrawStrokesHundredByTwentyThroughTheConnectorProgram(benchmark::State& state) {
    AgentConnector connector(state);
    if (connector.scripts == nullptr) {
        return;
    }
    const QString document =
        connector.script(state, QStringLiteral("velmor.setResult(app.newDocument(4000, 3000).id);")).toString();
    const QJsonArray strokes = hundred_strokes_of_twenty();
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonValue layer = connector.script(
            state, QStringLiteral("velmor.setResult(app.getDocument('%1').addLayer('Strokes').id);").arg(document));
        const QByteArray line =
            tool_line("draw_strokes", QJsonObject{{"documentId", document}, {"layerId", layer}, {"strokes", strokes}}) +
            '\n';
        state.ResumeTiming();
        if (!succeeded(state, connector.scripts->run(line))) {
            break;
        }
    }
}
BENCHMARK(BM_DrawStrokesHundredByTwentyThroughTheConnectorProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One script makes 100 text layers on a new 4000 x 3000 document; the time
// is given per layer. Argument 1 lays the text out in the editor a person
// sees, the reference road, beside the script's own road (0).
void BM_HundredTextLayersInOneScript(benchmark::State& state) {
    Workspace workspace;
    workspace.window().script_engine_host()->set_new_text_on_canvas(state.range(0) == 1);
    const QString& code = kHundredTextLayers;
    double timed_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        workspace.settle();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const QJsonValue layers = script_result(state, workspace, code);
        timed_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (layers.toInt() != 101) {
            state.SkipWithError("the script did not make 100 text layers");
            break;
        }
        // Each run's document is closed again, so that every run starts alike.
        script_result(state, workspace, QStringLiteral("app.activeDocument.close(); velmor.setResult(1);"));
        state.ResumeTiming();
    }
    state.counters["ms_per_layer"] = timed_ms / (static_cast<double>(state.iterations()) * 100.0);
}
BENCHMARK(BM_HundredTextLayersInOneScript)
    ->ArgName("on_canvas")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// 100 strokes of 20 points across a 4000 x 3000 canvas, each batch on a new
// layer. Argument 0 paints each smoothed curve one piece at a time, the
// reference road, beside the capsule chain (1).
void BM_DrawStrokesHundredByTwenty(benchmark::State& state) {
    velmor::ui::set_brush_capsule_chains_for_testing(state.range(0) != 0);
    Workspace workspace;
    const QString document = script_result(state, workspace,
                                           QStringLiteral("velmor.setResult(app.newDocument(4000, 3000).id);"))
                                 .toString();
    const QJsonArray strokes = hundred_strokes_of_twenty();
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonValue layer = script_result(
            state, workspace,
            QStringLiteral("velmor.setResult(app.getDocument('%1').addLayer('Strokes').id);").arg(document));
        workspace.settle();
        const QByteArray line = tool_line(
            "draw_strokes", QJsonObject{{"documentId", document}, {"layerId", layer}, {"strokes", strokes}});
        state.ResumeTiming();
        if (!succeeded(state, workspace.round_trip(line))) {
            break;
        }
    }
    velmor::ui::set_brush_capsule_chains_for_testing(true);
}
BENCHMARK(BM_DrawStrokesHundredByTwenty)
    ->ArgName("chain")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Undo of a 10 x 10 fill on one layer of a document of N layers: the fill
// is made while the clock stands, the undo round trip is timed.
void BM_UndoSmallFill(benchmark::State& state) {
    Workspace workspace;
    add_layered_document(workspace.window(), static_cast<int>(state.range(0)));
    finish_start_up(workspace);
    const QString document = active_document_id(workspace.window());
    const QString fill = QStringLiteral(
                             "var d = app.getDocument('%1'); var l = d.layers[d.layers.length / 2]; var b = l.bounds;"
                             " l.fillRect(b.x + 10, b.y + 10, 10, 10, '#ff8000'); velmor.setResult(1);")
                             .arg(document);
    const QByteArray undo = tool_line("undo", QJsonObject{{"documentId", document}});
    for (auto _ : state) {
        state.PauseTiming();
        script_result(state, workspace, fill);
        workspace.settle();
        state.ResumeTiming();
        const QByteArray reply = workspace.round_trip(undo);
        state.PauseTiming();
        const QJsonObject result = QJsonDocument::fromJson(reply).object().value("result").toObject();
        if (result.value("isError").toBool(true) ||
            !result.value("structuredContent").toObject().value("changed").toBool()) {
            state.SkipWithError(reply.left(300).constData());
            break;
        }
        workspace.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoSmallFill)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetStateFiveHundredLayers(benchmark::State& state) {
    Workspace workspace;
    add_layered_document(workspace.window(), 500);
    finish_start_up(workspace);
    const QByteArray line = tool_line("get_state");
    for (auto _ : state) {
        state.PauseTiming();
        workspace.settle();
        state.ResumeTiming();
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        if (!succeeded(state, reply)) {
            break;
        }
    }
}
BENCHMARK(BM_GetStateFiveHundredLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
