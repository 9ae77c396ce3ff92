/*
 * Runs JSON-RPC tool calls against a real window in the same process and checks the replies, state
 * tokens, undo history, previews and events. A request enters through the session's receive_line,
 * the answer leaves through a writer that stores it in memory, and a test picks it out by its id.
 * Waiting means pumping the GUI event loop until a condition holds or a time limit passes.
 * Reopening the session keeps the window and its documents, so a test can change the connection
 * while the workspace stays as it was. Some tests feed lines from a second thread, which is why
 * the stored lines are locked.
 */
#include "mcp/mcp_workspace_tools.h"

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "mcp/mcp_session.h"
#include "mcp/mcp_session_p.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/history_memory_budget.h"
#include "ui/session/save_progress.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/options_bar/options_bar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

// Compared verbatim with the reply's message, so a change of wording in the tool needs the same
// change here.
const char* const kStale =
    "The workspace changed or expectedState is missing. Inspect the current document and preview before "
    "retrying an edit.";

// QJsonDocument takes an object or an array at its top level, so the value is wrapped in an array;
// a plain 42 prints as [42].
std::string show(const QJsonValue& value) {
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Gives the window throwaway settings and recovery folders. It has to exist before the window is
// built and outlive it, which the fixture ensures by declaring it first.
class ScopedWindowFolders {
public:
    ScopedWindowFolders() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
    }
    ~ScopedWindowFolders() {
        // The destructor body runs before the members go, so both redirections are undone while
        // the temporary directories still exist.
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
};

// Keeps the lines a session writes, parsed and in order, until a test takes them. The lock is
// needed because the slow-save test looks for a reply from inside its write callback while the
// window pumps events.
class Transport {
public:
    McpSession::WriteFunction writer() {
        // The returned function holds a pointer to this object, so the transport must outlive a
        // session that was given it. Bytes that don't parse become an empty object, which matches
        // no id and no event name.
        return [this](const QByteArray& bytes) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(QJsonDocument::fromJson(bytes).object());
        };
    }
    std::vector<QJsonObject> take() {
        const std::lock_guard lock(mutex_);
        std::vector<QJsonObject> lines;
        // The swap leaves the stored list empty, so lines taken here are not seen again by a later
        // lookup.
        lines.swap(lines_);
        return lines;
    }
    // Whether a reply with that id was written; any thread.
    bool has_reply(const QJsonValue& id) {
        const std::lock_guard lock(mutex_);
        for (const QJsonObject& line : lines_) {
            // Events have no id. Testing for the key first keeps an undefined id from matching
            // them.
            if (line.contains("id") && line.value("id") == id) {
                return true;
            }
        }
        return false;
    }
    // Removes and returns the first reply with that id.
    std::optional<QJsonObject> take_reply(const QJsonValue& id) {
        const std::lock_guard lock(mutex_);
        for (auto line = lines_.begin(); line != lines_.end(); ++line) {
            if (line->contains("id") && line->value("id") == id) {
                // Copied before the erase, which invalidates the iterator.
                QJsonObject found = *line;
                lines_.erase(line);
                return found;
            }
        }
        return std::nullopt;
    }
    // Removes and returns the events sent so far.
    std::vector<QJsonObject> take_events() {
        const std::lock_guard lock(mutex_);
        std::vector<QJsonObject> events;
        // The header has no increment because erase already returns the next line; stepping again
        // would skip one. Replies stay in the list for take_reply, so events can be drained while
        // a call is still open.
        for (auto line = lines_.begin(); line != lines_.end();) {
            if (line->value("method") == QLatin1String("notifications/velmor/event")) {
                events.push_back(line->value("params").toObject());
                line = lines_.erase(line);
            } else {
                ++line;
            }
        }
        return events;
    }

private:
    std::mutex mutex_;
    std::vector<QJsonObject> lines_;
};

// Tests the condition before pumping, so one that already holds returns true without handling an
// event. The loop stops at the first true result, which lets a condition consume what it finds, as
// take_reply does. The limit is checked between rounds, so a single long event handler can overrun
// it.
template <typename Condition>
bool process_until(Condition condition, int limit_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limit_ms) {
            return false;
        }
        // The 5 ms is an upper bound: processEvents returns earlier when nothing is pending, so
        // the condition is tested again at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Pumps for the full time whatever happens. It serves tests that show something does not arrive,
// and gives idle work a chance to run.
void process_for(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Compact JSON has no line breaks, and those inside strings are escaped, so a message stays on one
// line.
QByteArray line_of(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray tool_line(int id, const char* name, const QJsonObject& arguments = {}) {
    QJsonObject params{{"name", name}};
    // With no arguments the key is left out altogether, so the cases for a missing code or
    // documentId send a call that has no arguments member.
    if (!arguments.isEmpty()) {
        params.insert("arguments", arguments);
    }
    return line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}});
}

// The parts of a tools/call result that the tests read. A call that got no reply yields the
// default value, in which is_error is false; the timeout has then already been recorded as a
// failure.
struct ToolReply {
    QJsonObject result;  // structuredContent
    QJsonArray content;
    bool is_error = false;
};

// Starts each test with its own window and an initialized session that is not attached. Documents
// are added by the tests themselves, so the workspace starts without one.
class McpWorkspaceToolsTest : public testing::Test {
protected:
    void SetUp() override {
        window.set_unattended_automation(true);
        open_session(false);
    }
    // Ends the session while the window and the transport it was built with are both still whole.
    void TearDown() override { session.reset(); }

    // Replaces the session but not the window, so open documents carry over. The ASSERTs leave
    // only this function: from SetUp a failure still keeps the test body from running, but from
    // within a body the test goes on.
    void open_session(bool attached, const QJsonObject& experimental = {}, const QJsonObject& client_info = {}) {
        session.reset();
        // Comes after the old session is gone, so nothing it wrote can be taken for an answer or
        // event of the new one.
        transport.take();
        session = std::make_unique<McpSession>(window, attached, transport.writer());
        session->connect_from_any_thread();
        // Readiness is reached through the event loop, so initialize is sent only after pumping
        // has made the session ready.
        ASSERT_TRUE(process_until([this] { return session->ready(); }));
        QJsonObject params{{"protocolVersion", "2025-06-18"}};
        if (!experimental.isEmpty()) {
            params.insert("capabilities", QJsonObject{{"experimental", experimental}});
        }
        if (!client_info.isEmpty()) {
            params.insert("clientInfo", client_info);
        }
        // Initialize uses id 0 and its reply is removed here, which leaves the ids from 1 on to
        // the tests.
        session->receive_line(
            line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", params}}));
        ASSERT_TRUE(process_until([this] { return transport.take_reply(0).has_value(); }));
    }

    // Sends one request and pumps events until its reply arrives, so other pending window work
    // runs inside this call too. An id can be used again once its reply has been taken.
    ToolReply call(int id, const char* name, const QJsonObject& arguments = {}) {
        session->receive_line(tool_line(id, name, arguments));
        std::optional<QJsonObject> reply;
        EXPECT_TRUE(process_until([&] { return (reply = transport.take_reply(id)).has_value(); })) << name;
        if (!reply) {
            return {};
        }
        const QJsonObject result = reply->value("result").toObject();
        // A protocol-level error carries no result object, so it fails here instead of passing as
        // an empty tool reply.
        EXPECT_FALSE(result.isEmpty()) << show(*reply);
        return ToolReply{result.value("structuredContent").toObject(), result.value("content").toArray(),
                         result.value("isError").toBool()};
    }

    // Adds a document with a single layer that covers the canvas. Tests address that layer by the
    // id 1. The document is activated, so the window's current session is the new one and its id
    // can be returned.
    std::int64_t add_document(int width = 32, int height = 32, const char* title = "poster.png") {
        Document document(width, height, PixelFormat::rgba8());
        document.add_layer(test::pixel_layer(1, Rect{0, 0, width, height}));
        window.add_document_session(std::move(document), title, QString(), "Open",
                                    MainWindow::SessionActivation::activate, {});
        return window.session().id;
    }

    // Makes a full get_state call under id 900, so a test must not have a request of its own open
    // under that id. Written as an argument of another call, it finishes before that call is sent.
    QString token() { return call(900, "get_state").result.value("stateToken").toString(); }

    ScopedWindowFolders folders;
    MainWindow window;
    Transport transport;
    std::unique_ptr<McpSession> session;
};

// Argument failures come back as ordinary tool results with isError set, not as protocol errors,
// and carry the exact text listed for each case.
TEST_F(McpWorkspaceToolsTest, ArgumentFailuresNameTheirCause) {
    const std::int64_t id = add_document();
    const QString document = QString::number(id);
    struct Case {
        const char* tool;
        QJsonObject arguments;
        const char* message;
    };
    // Document ids are strings matched exactly: the right number sent as a JSON number is an
    // invalid argument, while \" 1\" with its leading space is well formed but unknown. An empty
    // script counts as a wrong length, not as a missing argument.
    const std::vector<Case> cases = {
        {"get_state", QJsonObject{{"x", 1}}, "Invalid tool argument: x"},
        {"get_preview", QJsonObject{{"target", 5}}, "Invalid tool argument: target"},
        {"get_preview", QJsonObject{{"target", "tile"}}, "Unknown preview target."},
        {"get_preview", QJsonObject{{"target", "window"}, {"documentId", document}},
         "Window previews do not accept document or canvas options."},
        {"get_preview", QJsonObject{{"options", QJsonObject{{"maxWidth", 5000}}}},
         "Preview dimensions must be integers from 1 to 4096."},
        {"get_preview", QJsonObject{{"documentId", "12345678"}}, "Unknown document ID."},
        {"execute_script", QJsonObject{}, "Missing tool argument: code"},
        {"execute_script", QJsonObject{{"code", ""}}, "Script source must contain 1 to 4194304 characters."},
        {"execute_script", QJsonObject{{"code", "1"}, {"args", QJsonObject{{"a", 1}}}},
         "Script argument values must be strings."},
        {"draw_strokes", QJsonObject{{"documentId", document}, {"layerId", "1"}, {"strokes", QJsonArray{}},
                                     {"name", "x"}},
         "Invalid tool argument: name"},
        {"draw_strokes", QJsonObject{{"documentId", "77"}, {"layerId", "1"}, {"strokes", QJsonArray{}}},
         "Unknown document ID."},
        {"undo", QJsonObject{{"documentId", static_cast<double>(id)}}, "Invalid tool argument: documentId"},
        {"undo", QJsonObject{{"documentId", " 1"}}, "Unknown document ID."},
        {"redo", QJsonObject{}, "Missing tool argument: documentId"},
    };
    int request = 1;
    for (const Case& c : cases) {
        const ToolReply reply = call(request++, c.tool, c.arguments);
        EXPECT_TRUE(reply.is_error) << c.message;
        // The whole object is compared, so an extra field in the refusal fails the case as well.
        EXPECT_EQ(reply.result, (QJsonObject{{"error", "operation_failed"}, {"message", c.message}}))
            << c.tool << ": " << show(reply.result);
    }
    // A script of the longest length passes the length check.
    const ToolReply longest = call(request++, "execute_script", {{"code", QString(4194304, QLatin1Char(' '))}});
    EXPECT_EQ(longest.result.value("status"), "done") << show(longest.result);
    // The limit is 4 * 1024 * 1024 = 4194304 characters and is inclusive: that many spaces ran as
    // a script above, and one more is refused.
    const ToolReply too_long = call(request++, "execute_script", {{"code", QString(4194305, QLatin1Char(' '))}});
    EXPECT_EQ(too_long.result.value("message"), "Script source must contain 1 to 4194304 characters.");
}

// The same window is described twice, first through an isolated and then through an attached
// session. Only the fields that depend on the attachment are expected to differ.
TEST_F(McpWorkspaceToolsTest, InfoDescribesTheIsolatedOrAttachedWorkspace) {
    for (const bool attached : {false, true}) {
        open_session(attached);
        const ToolReply reply = call(1, "get_info");
        EXPECT_FALSE(reply.is_error);
        const QJsonObject& info = reply.result;
        EXPECT_EQ(info.value("version"), QCoreApplication::applicationVersion());
        EXPECT_EQ(info.value("apiVersion"), 1);
        EXPECT_EQ(info.value("mode"), "offscreen");
        EXPECT_EQ(info.value("windowVisible"), false);
        EXPECT_EQ(info.value("workspace"), attached ? "attached" : "isolated");
        EXPECT_EQ(info.value("liveWindowAttachment"), attached);
        EXPECT_EQ(info.value("requiresExpectedState"), attached);
        EXPECT_EQ(info.value("scriptTrust"), "applicationPrivileges");
        EXPECT_EQ(info.value("processId"), QString::number(QCoreApplication::applicationPid()));
        EXPECT_EQ(info.value("companionProtocol"), (QJsonObject{{"min", 1}, {"max", 1}}));
        const QJsonArray capabilities = info.value("capabilities").toArray();
        // Adding a capability changes this count; adding it at either end of the list also changes
        // the first or last name checked below.
        ASSERT_EQ(capabilities.size(), 30);
        EXPECT_EQ(capabilities.first(), "persistentDocuments");
        EXPECT_EQ(capabilities.last(), "companionEvents");
        EXPECT_TRUE(info.value("mainWindow").toObject().contains("geometry"));
    }
}

// Without clientInfo in initialize the strip shows the fallback name MCP; otherwise it shows the
// name the client gave.
TEST_F(McpWorkspaceToolsTest, InitializeNamesTheAgentOnTheStrip) {
    auto* strip = window.findChild<McpActivity*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->connected());
    EXPECT_EQ(strip->agent_name(), "MCP");
    open_session(false, {}, QJsonObject{{"name", "Claude"}});
    // Looked up again after the switch, so the test does not rely on the earlier pointer staying
    // valid when a session is replaced.
    strip = window.findChild<McpActivity*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->agent_name(), "Claude");
    // The strip is idle again once the call has replied.
    call(1, "get_state");
    EXPECT_FALSE(strip->operation_running());
}

// A token has two halves around a slash. The first changes with the connection, the second with
// the workspace, so an edit and a reconnect can each be told from the token.
TEST_F(McpWorkspaceToolsTest, StateTokensJoinTheConnectionAndTheWorkspaceFingerprint) {
    const QJsonObject state = call(1, "get_state").result;
    const QString first = state.value("stateToken").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/[0-9a-f]{64}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // 36 characters of UUID, the slash and 64 hex digits make 101.
    EXPECT_EQ(first.size(), 101);
    // Reading the state must not change it, or a client could not use the token it has just been
    // given.
    EXPECT_EQ(token(), first);
    EXPECT_TRUE(state.contains("documents"));
    EXPECT_TRUE(state.value("activeDocumentId").isNull());

    open_session(false);
    const QString second = token();
    // The window is untouched between the two sessions, so the half before the slash differs while
    // the fingerprint after it stays equal.
    EXPECT_NE(second.section('/', 0, 0), first.section('/', 0, 0));
    EXPECT_EQ(second.section('/', 1), first.section('/', 1));

    const std::int64_t id = add_document();
    const QJsonObject after = call(2, "get_state").result;
    EXPECT_NE(after.value("stateToken").toString(), second);
    EXPECT_EQ(after.value("activeDocumentId"), QString::number(id));
    EXPECT_EQ(after.value("documents").toArray().size(), 1);
}

// A wrong token is refused in an isolated session too; a missing one is refused only when
// attached. Reading works without a token in both.
TEST_F(McpWorkspaceToolsTest, EditsWithAStaleOrMissingTokenAreRefusedWithTheState) {
    add_document();
    const ToolReply stale = call(1, "execute_script", {{"code", "1"}, {"expectedState", "old"}});
    EXPECT_TRUE(stale.is_error);
    EXPECT_EQ(stale.result.value("error"), "stale_state");
    EXPECT_EQ(stale.result.value("message"), kStale);
    // The refusal carries the current state, so a client can retry with the token found there
    // without asking for the state first.
    EXPECT_EQ(stale.result.value("state").toObject().value("stateToken").toString(), token());

    const ToolReply current = call(2, "execute_script", {{"code", "velmor.setResult(6*7)"}, {"expectedState", token()}});
    EXPECT_FALSE(current.is_error) << show(current.result);
    EXPECT_EQ(current.result.value("result"), 42);

    // Without a token the isolated workspace runs the edit; an attached one refuses it.
    EXPECT_EQ(call(3, "execute_script", {{"code", "1"}}).result.value("status"), "done");
    open_session(true);
    // The call names a real document and still fails on the missing token, so the refusal does not
    // come from the document id.
    const ToolReply attached = call(4, "undo", {{"documentId", QString::number(window.session().id)}});
    EXPECT_EQ(attached.result.value("error"), "stale_state");
    const ToolReply reading = call(5, "get_state");
    EXPECT_FALSE(reading.is_error);
}

// Covers the three ends of a script: a result with logs, a thrown error and more output than the
// reply keeps.
TEST_F(McpWorkspaceToolsTest, ScriptsReplyWithResultLogsStatusAndState) {
    const ToolReply done = call(1, "execute_script",
                                {{"code", "console.log('a', velmor.args.k); console.warn('w'); velmor.setResult({n: 1});"},
                                 {"name", "probe"},
                                 {"args", QJsonObject{{"k", "v"}}}});
    EXPECT_FALSE(done.is_error);
    EXPECT_EQ(done.result.value("status"), "done");
    EXPECT_EQ(done.result.value("result"), (QJsonObject{{"n", 1}}));
    // The arguments of one console call are joined by a space, and console.log and console.warn
    // are reported as info and warning.
    EXPECT_EQ(done.result.value("logs"),
              (QJsonArray{QJsonObject{{"level", "info"}, {"text", "a v"}},
                          QJsonObject{{"level", "warning"}, {"text", "w"}}}));
    EXPECT_TRUE(done.result.value("state").toObject().contains("stateToken"));
    // The automation flag on the script host must be off again once the script has replied.
    EXPECT_FALSE(window.script_engine_host()->connector_automation());

    const ToolReply failed = call(2, "execute_script", {{"code", "throw new Error('boom');"}});
    EXPECT_TRUE(failed.is_error);
    EXPECT_EQ(failed.result.value("status"), "failed");
    EXPECT_TRUE(failed.result.value("result").isNull());
    const QJsonArray logs = failed.result.value("logs").toArray();
    ASSERT_FALSE(logs.isEmpty());
    // The thrown error is the last log entry, after anything the script printed before it failed.
    EXPECT_EQ(logs.last().toObject().value("level"), "error");
    EXPECT_TRUE(logs.last().toObject().value("text").toString().contains("boom"));

    const ToolReply chatty = call(3, "execute_script", {{"code", "for (var i = 0; i < 1500; ++i) console.log(i);"}});
    const QJsonArray kept = chatty.result.value("logs").toArray();
    // The first 1000 lines are kept and the rest dropped: of the numbers 0 to 1499 the last one
    // kept is 999.
    ASSERT_EQ(kept.size(), 1000);
    EXPECT_EQ(kept.last().toObject().value("text"), "999");
}

// Lines reach the session from a reading thread while the GUI thread runs the script.
class LineFeeder {
public:
    explicit LineFeeder(McpSession& session) : session_(session) {}
    // Destroying a thread that is still joinable ends the process, so the feeder joins first. The
    // join also ensures that no line is sent once the feeder is gone, so the session has to
    // outlive it.
    ~LineFeeder() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Use it once per feeder, since assigning to a thread that is still joinable ends the process.
    // The pause comes before each line: with 300 ms, two lines go out at about 300 and 600 ms.
    void send_after(int milliseconds, std::vector<QByteArray> lines) {
        thread_ = std::thread([this, milliseconds, lines = std::move(lines)] {
            for (const QByteArray& line : lines) {
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                session_.receive_line(line);
            }
        });
    }

private:
    McpSession& session_;
    std::thread thread_;
};

// A notification has no id and so gets no reply of its own. The answer to look for is that of the
// cancelled call, under its original id.
QByteArray cancel_line(int id) {
    return line_of(QJsonObject{
        {"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", QJsonObject{{"requestId", id}}}});
}

TEST_F(McpWorkspaceToolsTest, ACancelledScriptEndsAndAnswersPingsWhileItRuns) {
    struct Case {
        const char* code;
        bool pings;
    };
    // A loop that calls the host pumps events; a bare loop is interrupted from the reading thread.
    for (const Case& c : {Case{"while (true) { console.log(1); }", true}, Case{"while (true) {}", false}}) {
        // Declared inside the loop, so its thread is joined at the end of the case, before the
        // next one starts its own.
        LineFeeder feeder(*session);
        std::vector<QByteArray> lines;
        if (c.pings) {
            lines.push_back(line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}}));
        }
        // Queued after the ping, so the ping reaches the session about 300 ms before the script is
        // told to stop.
        lines.push_back(cancel_line(1));
        feeder.send_after(300, lines);
        const ToolReply cancelled = call(1, "execute_script", {{"code", c.code}});
        EXPECT_TRUE(cancelled.is_error) << c.code;
        EXPECT_EQ(cancelled.result.value("status"), "cancelled") << show(cancelled.result);
        EXPECT_EQ(transport.take_reply(2).has_value(), c.pings) << c.code;
        // A cancellation must not carry over: the next script in the same session runs to its end
        // and returns its result.
        EXPECT_EQ(call(3, "execute_script", {{"code", "velmor.setResult(1)"}}).result.value("result"), 1);
    }
}

TEST_F(McpWorkspaceToolsTest, TheWatchdogStopsAStuckScriptAndTheSessionGoesOn) {
    // Set when the window and session already exist, so the test needs the limit to be read when a
    // script runs. It is removed right after the call so that later scripts get the usual limit.
    qputenv("VELMOR_SCRIPT_TIMEOUT_MS", "300");
    const ToolReply stuck = call(1, "execute_script", {{"code", "while (true) {}"}});
    qunsetenv("VELMOR_SCRIPT_TIMEOUT_MS");
    EXPECT_TRUE(stuck.is_error);
    // A script that runs out of time reports failed, which tells it apart from the cancelled
    // status of one the client stopped.
    EXPECT_EQ(stuck.result.value("status"), "failed") << show(stuck.result);
    EXPECT_FALSE(call(2, "get_state").is_error);
}

// A request that arrives during document processing is held, not refused. It is answered when
// processing ends, or at once if it is cancelled first.
TEST_F(McpWorkspaceToolsTest, CallsWaitForAProcessingWaitAndCanBeCancelledMeanwhile) {
    window.begin_document_processing();
    session->receive_line(tool_line(1, "get_state"));
    process_for(100);
    // The request has had 100 ms of event handling by now, so a missing reply means it is being
    // held.
    EXPECT_FALSE(transport.take_reply(1).has_value());
    window.end_document_processing();
    EXPECT_TRUE(process_until([this] { return transport.take_reply(1).has_value(); }));

    window.begin_document_processing();
    session->receive_line(tool_line(2, "get_state"));
    process_for(50);
    session->receive_line(line_of(QJsonObject{
        {"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", QJsonObject{{"requestId", 2}}}}));
    std::optional<QJsonObject> reply;
    // The reply is awaited before processing ends. With the order reversed, the test could not
    // tell a cancelled wait from a call that simply got its turn.
    ASSERT_TRUE(process_until([&] { return (reply = transport.take_reply(2)).has_value(); }));
    window.end_document_processing();
    // A call cancelled before it starts gets an error object, unlike a running script, whose reply
    // has the status cancelled.
    EXPECT_EQ(reply->value("result")["structuredContent"].toObject(),
              (QJsonObject{{"error", "cancelled"}, {"message", "Operation cancelled."}}));
}

TEST_F(McpWorkspaceToolsTest, AReplyWaitsForASlowSaveWriteToEnd) {
    bool answered_during_write = false;
    // The request arrives while the write runs on its worker and the window pumps events.
    QTimer::singleShot(20, &window, [this] { session->receive_line(tool_line(1, "get_state")); });
    // The callback stands in for the file write and touches no file. Its 250 ms pause is far
    // longer than the 20 ms timer, so the request arrives while the write is still going on.
    window.run_save_write(QStringLiteral("/tmp/slow.psd"), true, true, [&](ui::SaveProgress& progress) {
        progress.report(1, 2, ui::SaveProgress::Kind::layers, QString());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // Looks without taking, because the reply must still be there for the check after the
        // write.
        answered_during_write = transport.has_reply(1);
    });
    EXPECT_FALSE(answered_during_write);
    EXPECT_TRUE(process_until([this] { return transport.take_reply(1).has_value(); }));
}

TEST_F(McpWorkspaceToolsTest, AnUnreadyWorkspaceAnswersBusyExceptForInfoAndHelp) {
    // Puts the window into a state in which tools are refused at once as busy, in contrast to
    // document processing, where they wait. get_info still answers, and releasing the lock makes
    // get_state work again.
    window.begin_preview_dialog_edit_lock();
    const ToolReply busy = call(1, "get_state");
    EXPECT_TRUE(busy.is_error);
    EXPECT_EQ(busy.result.value("error"), "busy");
    EXPECT_EQ(busy.result.value("message"),
              "Finish the current gesture, text edit, transform, dialog, or script before using AI control.");
    EXPECT_FALSE(call(2, "get_info").is_error);
    window.end_preview_dialog_edit_lock();
    EXPECT_FALSE(call(3, "get_state").is_error);
}

// An undo or redo with nothing to do succeeds with changed set to false; it is not an error.
TEST_F(McpWorkspaceToolsTest, UndoAndRedoReportWhetherTheyChangedAnything) {
    const std::int64_t id = add_document();
    const QJsonObject target{{"documentId", QString::number(id)}};
    const ToolReply nothing = call(1, "redo", target);
    EXPECT_FALSE(nothing.is_error);
    EXPECT_EQ(nothing.result.value("changed"), false);

    // The snapshot is taken before the pixel is written, so undo has the earlier value to go back
    // to.
    window.push_undo_snapshot("Paint");
    window.session().document.find_layer(1)->pixels().pixel(4, 4)[0] = 200;
    const QString before = token();
    const ToolReply undone = call(2, "undo", target);
    EXPECT_EQ(undone.result.value("changed"), true) << show(undone.result);
    EXPECT_EQ(window.session().document.find_layer(1)->pixels().pixel(4, 4)[0], 0);
    // The undone state must have a different token from the edited one, so a client holding the
    // old token is noticed.
    EXPECT_NE(undone.result.value("state").toObject().value("stateToken").toString(), before);
    const ToolReply redone = call(3, "redo", target);
    EXPECT_EQ(redone.result.value("changed"), true);
    EXPECT_EQ(window.session().document.find_layer(1)->pixels().pixel(4, 4)[0], 200);
}

// The undo history of an agent's small edits keeps what they changed: 20
// scripts, each a 10 x 10 fill on one of the eight canvas-sized layers of a
// 4096 x 4096 document, as counted by the history's memory budget; every
// step still undoes to the pixels before it.
TEST_F(McpWorkspaceToolsTest, TheHistoryOfSmallScriptedFillsKeepsOnlyTheirRectangles) {
    // One full copy of a layer would take 4096 * 4096 * 4 bytes, or 64 MiB, so a single
    // whole-layer copy in the history already breaks the 1 MiB bound below.
    constexpr int kSide = 4096;
    constexpr int kLayers = 8;
    constexpr int kSteps = 20;
    Document document(kSide, kSide, PixelFormat::rgba8());
    for (int i = 0; i < kLayers; ++i) {
        PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
        // Each layer gets its own value, 10 to 17, so a pixel read after an undo shows both that
        // the fill is gone and that the right layer came back.
        pixels.clear(static_cast<std::uint8_t>(10 + i));
        document.add_layer(Layer(static_cast<std::uint64_t>(i + 1), "Layer", std::move(pixels)));
    }
    window.add_document_session(std::move(document), "large.png", QString(), "Open",
                                MainWindow::SessionActivation::activate, {});
    const std::int64_t id = window.session().id;
    // The remainder is at most 4085, so a 10-pixel fill ends at 4095 at the latest and is not
    // clipped. Step 19 lands at (3305, 3475). Fills on the same layer are 8 or 16 steps apart and
    // lie far more than 10 pixels from each other, so none covers another.
    const auto spot = [](int step) { return QPoint((step * 389) % (kSide - 10), (step * 613) % (kSide - 10)); };
    int request = 1;
    for (int step = 0; step < kSteps; ++step) {
        const QString code = QStringLiteral("app.activeDocument.getLayer('%1').fillRect(%2, %3, 10, 10, '#ff8000');")
                                 .arg(step % kLayers + 1)
                                 .arg(spot(step).x())
                                 .arg(spot(step).y());
        const ToolReply reply = call(request++, "execute_script", {{"code", code}});
        ASSERT_EQ(reply.result.value("status"), "done") << show(reply.result);
    }
    DocumentSession& session = *window.session_with_id(id);
    EXPECT_EQ(session.history.undo_states.size(), static_cast<std::size_t>(kSteps));
    // With the largest possible budget nothing has to be dropped, so the call serves to count the
    // bytes the history holds.
    const std::uint64_t retained =
        enforce_session_history_budget(window.session_store(), UINT64_MAX, nullptr).first;
    EXPECT_LT(retained, 1024u * 1024u) << "bytes kept by the history of " << kSteps << " small fills";
    // The lower bound is 20 fills * 100 pixels * 4 bytes = 8000 bytes. A smaller count would mean
    // that some changed pixels were not being counted.
    EXPECT_GE(retained, static_cast<std::uint64_t>(kSteps) * 10 * 10 * 4) << "each fill's rectangle";

    // Runs from step 19 down to 0, since undo takes back the newest fill first.
    for (int step = kSteps; step-- > 0;) {
        const ToolReply reply = call(request++, "undo", {{"documentId", QString::number(id)}});
        ASSERT_EQ(reply.result.value("changed"), true) << show(reply.result);
        // Session and layer are looked up again after each undo, so the test does not rely on
        // pointers surviving the restored document.
        const Layer* layer = window.session_with_id(id)->document.find_layer(static_cast<std::uint64_t>(step % kLayers + 1));
        ASSERT_NE(layer, nullptr);
        // Reads the far corner of the filled square, which a restored rectangle one pixel too
        // small would miss. After undoing step 19 it is layer 4 that must show 13 again.
        const std::uint8_t* pixel = layer->pixels().pixel(spot(step).x() + 9, spot(step).y() + 9);
        EXPECT_EQ(pixel[0], 10 + step % kLayers) << "undo of step " << step;
    }
}

TEST_F(McpWorkspaceToolsTest, PreviewsCarryAPngTheRenderedRectangleAndTheToken) {
    const std::int64_t id = add_document(64, 32);
    // No document is named, so the active one is rendered. A maxWidth of 16 scales 64 x 32 by a
    // quarter, to 16 x 8.
    const ToolReply canvas = call(1, "get_preview", {{"options", QJsonObject{{"maxWidth", 16}}}});
    ASSERT_FALSE(canvas.is_error) << show(canvas.result);
    EXPECT_EQ(canvas.result.value("documentId"), QString::number(id));
    EXPECT_EQ(canvas.result.value("width"), 16);
    EXPECT_EQ(canvas.result.value("height"), 8);
    EXPECT_EQ(canvas.result.value("offscreen"), true);
    EXPECT_EQ(canvas.result.value("stateToken").toString(), token());
    // The image block comes first and the text block second; the helpers below rely on that order.
    ASSERT_EQ(canvas.content.size(), 2);
    const QJsonObject image = canvas.content[0].toObject();
    EXPECT_EQ(image.value("type"), "image");
    EXPECT_EQ(image.value("mimeType"), "image/png");
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG");
    EXPECT_EQ(decoded.size(), QSize(16, 8));
    EXPECT_EQ(canvas.content[1].toObject().value("type"), "text");

    const ToolReply whole = call(2, "get_preview", {{"target", "window"}});
    ASSERT_FALSE(whole.is_error) << show(whole.result);
    EXPECT_EQ(whole.result.value("target"), "window");
    EXPECT_EQ(whole.result.value("offscreen"), true);
    EXPECT_GT(whole.result.value("width").toInt(), 0);
}

// Gives an empty string when there is no content, so a test that compares two previews must also
// check that one of them is not empty.
QString png_data(const ToolReply& reply) {
    return reply.content.isEmpty() ? QString() : reply.content[0].toObject().value("data").toString();
}

// QImage equality needs equal formats, so the PNG is brought to one fixed format before it is
// compared with a direct render.
QImage decoded_png(const ToolReply& reply) {
    return QImage::fromData(QByteArray::fromBase64(png_data(reply).toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// Counts composites to show when a preview is rendered afresh and when an earlier one is reused.
TEST_F(McpWorkspaceToolsTest, ARepeatedPreviewIsTheSamePngAndRendersNothing) {
    const std::int64_t id = add_document(64, 32);
    const ScriptEngineHost& host = *window.script_engine_host();
    const std::uint64_t made = host.preview_composites_made();
    const ToolReply first = call(1, "get_preview");
    const ToolReply again = call(2, "get_preview", {{"documentId", QString::number(id)}});
    ASSERT_FALSE(first.is_error) << show(first.result);
    // Two requests, one without a document and one naming the active document, cost a single
    // composite.
    EXPECT_EQ(host.preview_composites_made(), made + 1);
    EXPECT_FALSE(png_data(first).isEmpty());
    EXPECT_EQ(png_data(again), png_data(first));
    EXPECT_EQ(again.result, first.result);
    QJsonObject description;
    // The direct render must give the same pixels as the decoded PNG. It adds nothing to the
    // count, which stands at made + 2 after the edited preview.
    EXPECT_EQ(decoded_png(first), window.script_engine_host()->render_preview(id, {}, description));

    // A script's edit is seen by the next preview.
    const QString layer = QStringLiteral("app.getDocument('%1').getLayer('1')").arg(id);
    ASSERT_FALSE(call(3, "execute_script", {{"code", layer + ".fillRect(0, 0, 8, 8, '#ff0000');"}}).is_error);
    const ToolReply edited = call(4, "get_preview");
    EXPECT_EQ(host.preview_composites_made(), made + 2);
    EXPECT_NE(edited.result.value("stateToken"), first.result.value("stateToken"));
    const QImage red = decoded_png(edited);
    ASSERT_EQ(red.size(), QSize(64, 32));
    EXPECT_EQ(red.pixel(3, 3), qRgba(255, 0, 0, 255));
    // Pixel (20, 20) lies outside the 8 x 8 fill and must keep its first colour.
    EXPECT_EQ(red.pixel(20, 20), decoded_png(first).pixel(20, 20));

    // Undone, the document looks as at first and gives the first PNG again.
    ASSERT_EQ(call(5, "undo", {{"documentId", QString::number(id)}}).result.value("changed"), true);
    const ToolReply undone = call(6, "get_preview");
    // Going back to the first look still costs a composite, so the equal PNG bytes come from
    // encoding equal pixels and not from a stored picture of the older state.
    EXPECT_EQ(host.preview_composites_made(), made + 3);
    EXPECT_EQ(png_data(undone), png_data(first));

    // Window captures are encoded the same way and decode to their size.
    const ToolReply whole = call(7, "get_preview", {{"target", "window"}});
    EXPECT_EQ(decoded_png(whole).size(),
              QSize(whole.result.value("width").toInt(), whole.result.value("height").toInt()));
}

// The first script leaves a var and a property on the global object; neither may be visible to the
// next one.
TEST_F(McpWorkspaceToolsTest, EveryScriptStartsWithFreshGlobalsAndItsOwnArguments) {
    const ToolReply first = call(1, "execute_script",
                                 {{"code", "var kept = 1; this.marked = true; velmor.setResult(velmor.args);"},
                                  {"args", QJsonObject{{"b", "2"}, {"a", "1"}}}});
    EXPECT_EQ(first.result.value("result"), (QJsonObject{{"a", "1"}, {"b", "2"}})) << show(first.result);
    // The next run's engine is made while the workspace is idle.
    process_for(50);
    const ToolReply second = call(
        2, "execute_script",
        {{"code", "velmor.setResult([typeof kept, typeof marked, Object.keys(velmor.args), velmor.args === "
                  "__velmor_args, typeof console.log, typeof velmor.brushes.activate]);"},
         {"args", QJsonObject{{"c", "3"}}}});
    // typeof yields undefined for a name that does not exist instead of throwing, so a leaked
    // global would show up as a different type name.
    EXPECT_EQ(second.result.value("result"),
              (QJsonArray{"undefined", "undefined", QJsonArray{"c"}, true, "function", "function"}));
    const ToolReply third = call(3, "execute_script", {{"code", "velmor.setResult(Object.keys(velmor.args).length);"}});
    // A call without arguments sees an empty object, not the arguments of the run before.
    EXPECT_EQ(third.result.value("result"), 0);
}

// Closing the active document sends its events in a fixed order: the close, the new active
// document, that document's selection, then the new state token.
TEST_F(McpWorkspaceToolsTest, EventsReportClosedDocumentsActiveDocumentSelectionAndState) {
    const std::int64_t first = add_document(16, 16, "first.png");
    const std::int64_t second = add_document(16, 16, "second.png");
    open_session(false, QJsonObject{{"velmor/events", true}});
    process_for(150);
    // Documents that were open before the client connected are not announced.
    EXPECT_TRUE(transport.take_events().empty());

    // The second document was activated last, so closing it also makes the first one active.
    ASSERT_TRUE(window.close_document_session(*window.session_with_id(second), MainWindow::CloseConfirmation::confirmed));
    std::vector<QJsonObject> events;
    ASSERT_TRUE(process_until([&] {
        for (QJsonObject& event : transport.take_events()) {
            events.push_back(event);
        }
        return events.size() >= 4;
    }, 3000));
    // Stops the test here if too few events came, since the lines below index the first four.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (QJsonObject{{"type", "documentClosed"}, {"documentId", QString::number(second)}}));
    EXPECT_EQ(events[1], (QJsonObject{{"type", "activeDocumentChanged"}, {"documentId", QString::number(first)}}));
    EXPECT_EQ(events[2], (QJsonObject{{"type", "selectionChanged"},
                                      {"documentId", QString::number(first)},
                                      {"bounds", QJsonValue::Null}}));
    EXPECT_EQ(events[3].value("type"), "stateChanged");
    // The token in the event is already the current one, so a client can use it without asking for
    // the state.
    EXPECT_EQ(events[3].value("stateToken").toString(), token());
}

TEST_F(McpWorkspaceToolsTest, MakingAndRemovingASelectionIsReported) {
    const std::int64_t id = add_document(32, 32);
    // An empty object turns the events on just as true does in the test before.
    open_session(false, QJsonObject{{"velmor/events", QJsonObject{}}});
    // Collects selection events and drops the others, until the wanted number has come or 3
    // seconds have passed. It may return fewer or more than asked for, so the callers check the
    // exact size and thereby notice an extra event from the same batch.
    const auto selection_events = [this](std::size_t count) {
        std::vector<QJsonObject> found;
        process_until([&] {
            for (const QJsonObject& event : transport.take_events()) {
                if (event.value("type") == QLatin1String("selectionChanged")) {
                    found.push_back(event);
                }
            }
            return found.size() >= count;
        }, 3000);
        return found;
    };
    const QString document = QString::number(id);
    call(1, "execute_script", {{"code", "app.getDocument('" + document + "').selection.selectRect(2, 3, 10, 5);"}});
    std::vector<QJsonObject> events = selection_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (QJsonObject{{"type", "selectionChanged"},
                                      {"documentId", document},
                                      {"bounds", QJsonObject{{"x", 2}, {"y", 3}, {"width", 10}, {"height", 5}}}}));
    call(2, "execute_script", {{"code", "app.getDocument('" + document + "').selection.deselect();"}});
    events = selection_events(1);
    ASSERT_EQ(events.size(), 1u);
    // Removing the selection is reported with null bounds, the same form a document without a
    // selection gives.
    EXPECT_TRUE(events[0].value("bounds").isNull());
}

TEST_F(McpWorkspaceToolsTest, WithoutTheEventSwitchOnlyCompanionCommandsGoOut) {
    add_document();
    // The companion may be given as a plain string, which is then its id; the later cases use an
    // object.
    open_session(false, QJsonObject{{"velmor/companion", "painter"}});
    EXPECT_EQ(session->companion_id(), "painter");
    ASSERT_TRUE(window.close_active_document());
    // Gives the close 600 ms to produce events, so the empty list means they were held back and
    // not merely late.
    process_for(600);
    EXPECT_TRUE(transport.take_events().empty());
    session->post_event(QJsonObject{{"type", "stateChanged"}});
    session->post_event(QJsonObject{{"type", "companionCommand"}, {"command", "go"}});
    // Read without pumping events, so post_event must have written the line by the time it
    // returns.
    const std::vector<QJsonObject> events = transport.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value("command"), "go");

    open_session(false);
    // A session without a companion does not send companion commands either.
    session->post_event(QJsonObject{{"type", "companionCommand"}});
    EXPECT_TRUE(transport.take_events().empty());
}

// A companion's protocol range is compared with the 1 to 1 that get_info reports: a minimum of 2
// asks for a newer application, a maximum of 0 means the companion is too old. The message uses
// the id when there is no name.
TEST_F(McpWorkspaceToolsTest, CompanionIdsAreCutAndProtocolMismatchesAreShown) {
    struct Case {
        QJsonObject companion;
        QString id;
        QString message;
    };
    const QString long_name(100, QLatin1Char('n'));
    // Ids are cut to 128 characters and names to 80, so a 200-character id and a 100-character
    // name come back shortened.
    const std::vector<Case> cases = {
        {QJsonObject{{"id", QString(200, QLatin1Char('c'))}}, QString(128, QLatin1Char('c')), QString()},
        {QJsonObject{{"id", "a"}, {"name", "Sketcher"}, {"minProtocol", 2}}, "a",
         "Sketcher needs a newer version of Velmor"},
        {QJsonObject{{"id", "b"}, {"maxProtocol", 0}}, "b", "b is too old for this version of Velmor; update it"},
        {QJsonObject{{"id", "c"}, {"name", long_name}, {"minProtocol", 5}}, "c",
         QString(80, QLatin1Char('n')) + " needs a newer version of Velmor"},
    };
    for (const Case& c : cases) {
        // Cleared first, so a message from the case before cannot satisfy or spoil this one.
        window.statusBar()->clearMessage();
        open_session(false, QJsonObject{{"velmor/companion", c.companion}});
        EXPECT_EQ(session->companion_id(), c.id);
        EXPECT_EQ(window.statusBar()->currentMessage(), c.message);
        // A protocol mismatch is only shown to the person; the tools keep working.
        EXPECT_FALSE(call(1, "get_state").is_error);
    }
}

// A stroke brings its own size and colour. These must not remain in the settings the person chose
// for the brush.
TEST_F(McpWorkspaceToolsTest, AnAgentsStrokesLeaveThePersonsOptionsBarAsItWas) {
    const std::int64_t id = add_document(64, 64);
    window.activate_tool(CanvasTool::Brush);
    OptionsBar& bar = *options_bar_of(window);
    // The person's settings in the bar.
    const auto spin = [&bar](const char* name) { return bar.content()->findChild<QSpinBox*>(QLatin1String(name)); };
    spin("brushSizeSpin")->setValue(77);
    spin("brushOpacitySpin")->setValue(33);
    spin("brushSoftnessSpin")->setValue(10);
    spin("brushFlowSpin")->setValue(45);
    spin("mixerWetSpin")->setValue(20);
    // Lists the bar's spin boxes, check boxes and combo boxes as name=value strings, so a failed
    // comparison shows which setting moved. Other kinds of widget are skipped.
    const auto values = [&bar] {
        QStringList shown;
        for (const OptionsBar::Registration& entry : bar.registrations()) {
            if (auto* box = qobject_cast<QSpinBox*>(entry.widget)) {
                shown.append(box->objectName() + QLatin1Char('=') + QString::number(box->value()));
            } else if (auto* check = qobject_cast<QCheckBox*>(entry.widget)) {
                shown.append(check->objectName() + QLatin1Char('=') + QString::number(check->isChecked()));
            } else if (auto* combo = qobject_cast<QComboBox*>(entry.widget)) {
                shown.append(combo->objectName() + QLatin1Char('=') + combo->currentText());
            }
        }
        return shown;
    };
    const QStringList before = values();
    // Makes sure the list holds real settings; two empty lists would compare equal and prove
    // nothing.
    ASSERT_TRUE(before.contains(QStringLiteral("brushSizeSpin=77")));

    const ToolReply painted = call(
        1, "draw_strokes",
        {{"documentId", QString::number(id)},
         {"layerId", "1"},
         {"expectedState", token()},
         {"strokes", QJsonArray{QJsonObject{{"color", "#ff0000"},
                                            {"size", 8},
                                            {"points", QJsonArray{QJsonObject{{"x", 4}, {"y", 30}},
                                                                  QJsonObject{{"x", 60}, {"y", 30}}}}}}}});
    ASSERT_FALSE(painted.is_error) << show(painted.result);
    // Refreshed before the comparison, so a setting changed behind the bar would show up in its
    // widgets.
    refresh_options_bar(window);
    EXPECT_EQ(values(), before);
    // The canvas is checked as well as the bar, since the next stroke by hand depends on the
    // values held there.
    const CanvasWidget& canvas = *window.active_canvas();
    EXPECT_EQ(canvas.brush_size(), 77);
    EXPECT_EQ(canvas.brush_opacity(), 33);
    EXPECT_EQ(canvas.brush_softness(), 10);
    EXPECT_EQ(canvas.brush_flow(), 45);
    EXPECT_EQ(canvas.mixer_wet(), 20);
}

}  // namespace
}  // namespace velmor::ui
