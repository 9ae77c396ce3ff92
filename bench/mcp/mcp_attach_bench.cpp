// What attaching costs an agent: get_state of a 50-layer document and a
// trivial execute_script through velmor-mcp --attach into a visible window,
// beside the same calls on that window's own session. Both programs run as
// child processes on one private endpoint, as an agent starts them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

#include "bench_application.h"

namespace {

// Four benchmarks send the same requests over two routes and share one lazily built pair of child
// processes, a visible window and a relay attached to it. Each request is written as one JSON
// line, and the caller blocks until the reply with the same id arrives, so one request is in
// flight at a time. The window must hold its document before the relay starts, and both stay up
// between benchmarks. A missing relay marks a failed set-up and makes every benchmark skip.
QCoreApplication& application() {
    static QCoreApplication* app = &velmor::bench::offscreen_application("mcp_attach_bench");
    return *app;
}

// An empty variable counts as unset. Otherwise the path is taken from the benchmark's own folder:
// /b/bench gives /b/bench/../bin/velmor-mcp, cleaned to /b/bin/velmor-mcp. The application object
// must exist first, as Qt needs it to know that folder.
QString connector_program() {
    const QString given = qEnvironmentVariable("VELMOR_MCP_PROGRAM");
    if (!given.isEmpty()) {
        return given;
    }
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/velmor-mcp");
}

// One connector process spoken to line by line.
class Peer {
public:
    Peer(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        process_.waitForStarted();
    }
    ~Peer() {
        // End of input asks the program to leave by itself; it is killed only if it is still
        // running after 20 seconds.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(20000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QJsonObject call(int id, const QJsonObject& params, const char* method = "tools/call") {
        const QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
        // Compact JSON holds no raw line break, so the added one marks the end of the message.
        process_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        for (;;) {
            while (!buffer_.contains('\n')) {
                // The 30 seconds start anew with each chunk. On a timeout or a process that has
                // ended, the caller gets an empty object, which fails its check.
                if (!process_.waitForReadyRead(30000)) {
                    return {};
                }
                buffer_ += process_.readAllStandardOutput();
            }
            const qsizetype end = buffer_.indexOf('\n');
            const QJsonObject reply = QJsonDocument::fromJson(buffer_.left(end)).object();
            // Only the handled line and its break go; bytes read beyond it stay for the next pass
            // or the next call.
            buffer_.remove(0, end + 1);
            // Lines with another id or none, such as notifications, are dropped.
            if (reply.value("id") == id) {
                return reply;
            }
        }
    }
    void initialize() { call(0, QJsonObject{{"protocolVersion", "2025-06-18"}}, "initialize"); }

private:
    QProcess process_;
    QByteArray buffer_;
};

// A missing key at either level gives an empty object, so callers need no check of their own for a
// failed call.
QJsonObject structured(const QJsonObject& reply) {
    return reply.value("result")["structuredContent"].toObject();
}

// A window with a 50-layer document and a relay attached to it.
struct Pair {
    // Declared first, so it is destroyed last: both processes have ended before their home folder
    // is removed.
    QTemporaryDir home;
    std::unique_ptr<Peer> window;
    std::unique_ptr<Peer> relay;

    bool start() {
        const QString program = connector_program();
        if (!QFileInfo::exists(program)) {
            return false;
        }
        QDir(home.path()).mkpath("tmp");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("TMPDIR", home.path() + "/tmp");
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path());
        environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
        environment.insert("VELMOR_MCP_ENDPOINT", home.path() + "/endpoint");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        window = std::make_unique<Peer>(program, QStringList{"--visible"}, environment);
        window->initialize();
        // The loop adds 49 layers, i from 1 to 49; with the one the new document starts with, that
        // makes the 50 get_state checks for.
        window->call(1, QJsonObject{{"name", "execute_script"},
                                    {"arguments",
                                     QJsonObject{{"code", "var d = app.newDocument(256, 256); "
                                                          "for (var i = 1; i < 50; ++i) d.addLayer('L' + i);"}}}});
        relay = std::make_unique<Peer>(program, QStringList{"--attach"}, environment);
        relay->initialize();
        // An empty reply compares unequal too, so a timeout counts as not attached.
        return structured(relay->call(1, QJsonObject{{"name", "get_info"}})).value("workspace") == "attached";
    }
};

Pair& pair() {
    static Pair* shared = [] {
        application();
        auto* made = new Pair;
        if (!made->start()) {
            made->relay.reset();
        }
        return made;
    }();
    return *shared;
}

void get_state(benchmark::State& state, bool attached) {
    Pair& both = pair();
    // Own-session runs skip as well, so neither figure appears without its counterpart.
    if (!both.relay) {
        state.SkipWithError("velmor-mcp did not attach");
        return;
    }
    Peer& peer = attached ? *both.relay : *both.window;
    int id = 100;
    for (auto _ : state) {
        const QJsonObject reply = peer.call(++id, QJsonObject{{"name", "get_state"}});
        if (structured(reply)["documents"][0]["layers"].toArray().size() != 50) {
            state.SkipWithError("get_state did not list the 50 layers");
            return;
        }
    }
}

void trivial_script(benchmark::State& state, bool attached) {
    Pair& both = pair();
    if (!both.relay) {
        state.SkipWithError("velmor-mcp did not attach");
        return;
    }
    Peer& peer = attached ? *both.relay : *both.window;
    int id = 100000;
    // The first token is fetched before the loop, outside the measured time.
    QString token = structured(peer.call(++id, QJsonObject{{"name", "get_state"}})).value("stateToken").toString();
    for (auto _ : state) {
        const QJsonObject reply = peer.call(
            ++id, QJsonObject{{"name", "execute_script"},
                              {"arguments", QJsonObject{{"code", "1 + 1"}, {"expectedState", token}}}});
        const QJsonObject result = structured(reply);
        if (result.value("status") != "done") {
            state.SkipWithError("the script did not run");
            return;
        }
        // Each reply carries the token for the next request, which keeps an iteration to a single
        // round trip.
        token = result["state"]["stateToken"].toString();
    }
}

void BM_GetState50Layers_OwnSession(benchmark::State& state) {
    get_state(state, false);
}
void BM_GetState50Layers_Attached(benchmark::State& state) {
    get_state(state, true);
}
void BM_TrivialScript_OwnSession(benchmark::State& state) {
    trivial_script(state, false);
}
void BM_TrivialScript_Attached(benchmark::State& state) {
    trivial_script(state, true);
}

// The work happens in child processes, so wall time is measured; this process's CPU time would
// miss it.
BENCHMARK(BM_GetState50Layers_OwnSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetState50Layers_Attached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrivialScript_OwnSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrivialScript_Attached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
