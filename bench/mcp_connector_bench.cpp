// The agent connector's costs an agent feels: the program's start-up until
// the handshake reply, and the round trips of get_state, execute_script and
// get_preview through a session on a hidden window.

#include <benchmark/benchmark.h>

#include "core/model/document.h"
#include "core/model/layer.h"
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

#include <memory>
#include <mutex>
#include <string>

namespace {

// Two kinds of measurement share this code. One starts the program as a child process and times it
// until its first line of output; the others build a Workspace in this process, whose constructor
// completes the handshake before a request is timed. Requests there go through round_trip, which
// feeds a line to the session and turns the event loop until the session's callback has put a
// newline into the shared buffer. Both kinds call application() first, because it creates the one
// QApplication on first use and keeps it until the process ends.
QApplication& application() {
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals.
    static int argc = 1;
    static char name[] = "mcp_connector_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The platform plugin is chosen while QApplication is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The program beside this benchmark's build folder, or VELMOR_MCP_PROGRAM.
QString connector_program() {
    const QString given = qEnvironmentVariable("VELMOR_MCP_PROGRAM");
    if (!given.isEmpty()) {
        return given;
    }
    // Resolved from the executable's folder, not the working directory: /b/bench gives
    // /b/bin/velmor-mcp. It needs the QApplication to exist already.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/velmor-mcp");
}

const QByteArray kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n";

void BM_StartupToInitializeReply(benchmark::State& state) {
    application();
    const QString program = connector_program();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp was not found beside the benchmarks");
        return;
    }
    // One temporary home serves all ten starts, so the user's own settings stay out of the
    // figures, while a later start may find what an earlier one left there.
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
        // A reply may arrive in pieces, so output is gathered until a newline. The wait also ends
        // on a timeout or when the program exits, and the check for a result below then fails.
        while (!output.contains('\n') && process.waitForReadyRead(30000)) {
            output += process.readAllStandardOutput();
        }
        // Shutting the program down is not timed. Closing its input tells it that no more requests
        // follow.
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

// A hidden window with one session; each request is fed as the reading
// thread would and answered through the GUI thread's event loop.
class Workspace {
public:
    Workspace() {
        application();
        // Settings and recovery are pointed at temporary folders before the window exists, so that
        // its construction already runs with them.
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->set_unattended_automation(true);
        // The callback captures this and takes the mutex, so lines may come from another thread,
        // but the session must not outlive mutex_ and lines_.
        session_ = std::make_unique<velmor::ui::McpSession>(*window_, false, [this](const QByteArray& line) {
            const std::lock_guard lock(mutex_);
            lines_ += line;
        });
        session_->connect_from_any_thread();
        while (!session_->ready()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Taking the handshake's reply out here keeps the first measured request from reading it
        // as its own.
        round_trip(kInitialize.chopped(1));
    }
    ~Workspace() {
        // Explicit resets are needed: members die in reverse order, so mutex_ and lines_ would go
        // before the session whose callback uses them. The session also refers to the window and
        // so goes first.
        session_.reset();
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        velmor::ui::set_app_settings_root(QString());
    }

    velmor::ui::MainWindow& window() { return *window_; }

    // Feeds one line and processes events until its reply is written; returns the reply.
    QByteArray round_trip(const QByteArray& line) {
        session_->receive_line(line);
        for (;;) {
            {
                // The lock ends with this block, before events are processed, because the callback
                // takes the same non-recursive mutex and may run on this thread.
                const std::lock_guard lock(mutex_);
                const qsizetype end = lines_.indexOf('\n');
                if (end >= 0) {
                    QByteArray reply = lines_.left(end);
                    // The first complete line counts as the reply, whatever its id; with "a\nb"
                    // buffered, "a" is returned and "b" stays for the next call.
                    lines_.remove(0, end + 1);
                    return reply;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
    std::unique_ptr<velmor::ui::McpSession> session_;
    std::mutex mutex_;
    QByteArray lines_;
};

// Compact JSON has no line breaks, so a request is one line. The fixed id suffices because
// round_trip waits for each reply before the next request.
QByteArray tool_line(const char* name, const QJsonObject& arguments = {}) {
    QJsonObject params{{"name", name}};
    if (!arguments.isEmpty()) {
        params.insert("arguments", arguments);
    }
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

void add_document(velmor::ui::MainWindow& window, int width, int height, int layers) {
    velmor::Document document(width, height, velmor::PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        velmor::PixelBuffer pixels(64, 64, velmor::PixelFormat::rgba8());
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i + 1), std::move(pixels));
        // Steps of 7 and 5 pixels make the layers overlap, the last of 50 landing at (343, 245).
        // The remainder keeps each top left corner on the canvas.
        layer.set_bounds(velmor::Rect{(i * 7) % width, (i * 5) % height, 64, 64});
        document.add_layer(std::move(layer));
    }
    window.add_document_session(std::move(document), "bench.png", QString(), "Open",
                                velmor::ui::MainWindow::SessionActivation::activate, {});
}

void check(benchmark::State& state, const QByteArray& reply) {
    // A plain text search, which depends on the reply being compact JSON. A protocol error has no
    // isError field and so counts as a failure too.
    if (!reply.contains("\"isError\":false")) {
        state.SkipWithError(reply.left(300).constData());
    }
}

void BM_GetStateFiftyLayers(benchmark::State& state) {
    Workspace workspace;
    add_document(workspace.window(), 2000, 1500, 50);
    const QByteArray line = tool_line("get_state");
    for (auto _ : state) {
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        check(state, reply);
    }
}
BENCHMARK(BM_GetStateFiftyLayers)->Unit(benchmark::kMicrosecond);

void BM_ExecuteTrivialScript(benchmark::State& state) {
    Workspace workspace;
    const QByteArray line = tool_line("execute_script", QJsonObject{{"code", "velmor.setResult(1 + 1);"}});
    for (auto _ : state) {
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        check(state, reply);
    }
}
BENCHMARK(BM_ExecuteTrivialScript)->Unit(benchmark::kMicrosecond);

void BM_PreviewOf4096DocumentAtDefaultSize(benchmark::State& state) {
    Workspace workspace;
    add_document(workspace.window(), 4096, 4096, 1);
    const QByteArray line = tool_line("get_preview");
    for (auto _ : state) {
        const QByteArray reply = workspace.round_trip(line);
        benchmark::DoNotOptimize(reply.data());
        check(state, reply);
    }
}
BENCHMARK(BM_PreviewOf4096DocumentAtDefaultSize)->Unit(benchmark::kMillisecond);

}  // namespace
