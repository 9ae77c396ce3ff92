/*
 * Feeds JSON-RPC lines to an McpSession and compares what it writes with complete expected
 * messages. FakeTransport collects the output, and FakeDispatcher takes the place of the tools,
 * noting in a shared DispatcherLog the calls that pass the session's checks; such a call stays
 * open until a test ends it through Impl. Receiving a line has two halves: framing errors, busy
 * refusals and interrupts take effect before receive_line returns, while other work is posted and
 * runs once the test processes events. Tool calls are accepted only after connecting and then
 * initializing.
 */
#include "mcp/mcp_session.h"

#include "mcp/mcp_session_p.h"
#include "mcp/mcp_stdio.h"
#include "mcp/mcp_tool_catalog.h"
#include "mcp/standard_stream_redirect.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmor::ui {
namespace {

// Shared by two error codes, -32700 and -32600, so the tests tell those failures apart by the code
// alone.
const char* const kInvalid = "Invalid JSON-RPC message.";
const char* const kBusyMessage = "Another operation is running. Wait for its reply before retrying.";

// Text that does not parse gives an empty object and no complaint, so the literals passed in have
// to be valid JSON.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An Undefined id leaves the member out, which makes the message a notification, whereas a Null id
// is written as null. Empty params are left out too. The result has no newline, which suits
// receive_line; tests that write to a stream add their own.
QByteArray request(const QJsonValue& id, const char* method, const QJsonObject& params = {}) {
    QJsonObject message{{"jsonrpc", "2.0"}, {"method", method}};
    if (!id.isUndefined()) {
        message.insert("id", id);
    }
    if (!params.isEmpty()) {
        message.insert("params", params);
    }
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// Arguments of any type are sent as given, null included, so that tests can offer wrong ones. Only
// Undefined leaves the member out.
QByteArray tool_call(const QJsonValue& id, const char* name, const QJsonValue& arguments = QJsonValue::Undefined) {
    QJsonObject params{{"name", name}};
    if (!arguments.isUndefined()) {
        params.insert("arguments", arguments);
    }
    return request(id, "tools/call", params);
}

// For failures of the protocol itself, such as an unknown method. Failures of a tool take the form
// built by tool_failure.
QJsonObject error_reply(const QJsonValue& id, int code, const QString& message) {
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}};
}

// The result appears twice, once as compact JSON text inside content and once as
// structuredContent, so both have to agree. Content items supplied by a tool are not covered here.
QJsonObject tool_result(const QJsonValue& id, const QJsonObject& result, bool is_error) {
    const QString text = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
    return QJsonObject{{"jsonrpc", "2.0"},
                       {"id", id},
                       {"result", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                              {"isError", is_error},
                                              {"structuredContent", result}}}};
}

// A failed tool call is still a JSON-RPC result, marked by isError, and not an error member. The
// code tells "cancelled" or "busy" from the ordinary failure.
QJsonObject tool_failure(const QJsonValue& id, const QString& message, const char* code = "operation_failed") {
    return tool_result(id, QJsonObject{{"error", code}, {"message", message}}, true);
}

std::string show(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

// Every line the session writes, from whichever thread.
class FakeTransport {
public:
    // The returned function keeps a pointer to this transport, so the transport has to outlive the
    // session that holds the function.
    McpSession::WriteFunction writer() {
        return [this](const QByteArray& bytes) {
            const std::lock_guard lock(mutex_);
            written_.push_back(bytes);
        };
    }
    // The lines written since the last call.
    std::vector<QByteArray> take_lines() {
        // Swapping under the lock hands each line out exactly once and leaves an empty list
        // behind. The parsing in take() then happens without holding up a writer.
        const std::lock_guard lock(mutex_);
        std::vector<QByteArray> lines;
        lines.swap(written_);
        return lines;
    }
    std::vector<QJsonObject> take() {
        std::vector<QJsonObject> messages;
        for (const QByteArray& line : take_lines()) {
            // Checks the framing of every reply in passing: one newline, and that at the end.
            EXPECT_TRUE(line.endsWith('\n')) << line.toStdString();
            EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
            messages.push_back(QJsonDocument::fromJson(line).object());
        }
        return messages;
    }
    // Counts without taking, so that a test can show nothing was written.
    qsizetype pending() {
        const std::lock_guard lock(mutex_);
        return static_cast<qsizetype>(written_.size());
    }

private:
    std::mutex mutex_;
    std::vector<QByteArray> written_;
};

// Records the calls that passed the session's checks; a test decides how each ends.
struct DispatcherLog {
    std::vector<McpToolCall> calls;
    std::vector<QString> connection_ids;
    // Null until a call first gets through to the dispatcher, because that is where the fake
    // learns the address.
    McpSession::Impl* session = nullptr;
    // Left empty, the call is only recorded and stays open, which keeps the session busy until the
    // test ends it.
    std::function<void(McpSession::Impl&, const McpToolCall&)> on_call;
    // Atomic because interrupts are raised on whichever thread feeds the lines, while the tests
    // read the count on their own.
    std::atomic<int> interrupts{0};
    // A plain int is enough, since stops are counted in work that runs on the GUI thread.
    int stops = 0;
    // A stop ends the run at once, as a script that finishes while being stopped.
    bool stop_ends_run = false;
};

class FakeDispatcher : public McpToolDispatcher {
public:
    // The session owns the dispatcher, so the log is shared with the test, which can still read it
    // after the session is destroyed.
    explicit FakeDispatcher(std::shared_ptr<DispatcherLog> log) : log_(std::move(log)) {}

    void call_tool(McpSession::Impl& session, const McpToolCall& call) override {
        log_->session = &session;
        // Recorded before the hook runs, so a hook that completes the call at once still leaves it
        // in the log.
        log_->calls.push_back(call);
        log_->connection_ids.push_back(session.connection_id);
        if (log_->on_call) {
            log_->on_call(session, call);
        }
    }
    void interrupt_from_any_thread() override { ++log_->interrupts; }
    void stop_active_run() override {
        ++log_->stops;
        // The session pointer is checked because a stop could come before any call has been seen.
        if (log_->stop_ends_run && log_->session != nullptr) {
            log_->session->script_running = false;
        }
    }

private:
    std::shared_ptr<DispatcherLog> log_;
};

// Several rounds let work that posts further work finish as well. It does not wait for anything,
// which suits tests that go on to check that nothing happened.
void process_posted_work() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

template <typename Condition>
bool process_until(Condition condition, int limit_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limit_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class McpSessionTest : public ::testing::Test {
protected:
    void SetUp() override { make_session(false); }

    // The old session is destroyed before the log is replaced, and the new one starts with a fresh
    // log, so counters begin at zero and impl() needs a new call first.
    void make_session(bool attached) {
        session.reset();
        log = std::make_shared<DispatcherLog>();
        session = std::make_unique<McpSession>(attached, transport.writer(), std::make_unique<FakeDispatcher>(log));
    }

    void connect() {
        session->connect_from_any_thread();
        // Connecting only posts the reset, and ready() turns true after that has run, so the event
        // loop has to turn here.
        ASSERT_TRUE(process_until([this] { return session->ready(); }));
    }

    // Performs the handshake and takes its reply, so tests start with an empty transport.
    void initialize() {
        session->receive_line(request(0, "initialize", object(R"({"protocolVersion": "2025-06-18"})")));
        process_posted_work();
        const auto replies = transport.take();
        ASSERT_EQ(replies.size(), 1u);
        ASSERT_TRUE(replies[0].contains("result")) << show(replies[0]);
    }

    // Feeds a line, runs the GUI work it posted and returns the replies.
    std::vector<QJsonObject> exchange(const QByteArray& line) {
        // The replies come back in the order they were written, those from receive_line itself
        // ahead of those from the posted work.
        session->receive_line(line);
        process_posted_work();
        return transport.take();
    }

    // Usable only after a call has reached the dispatcher of the present log. EXPECT records a
    // missing session but does not stop the dereference that follows.
    McpSession::Impl& impl() {
        EXPECT_NE(log->session, nullptr);
        return *log->session;
    }

    // Declared before the session and therefore destroyed after it, which keeps the pointer inside
    // the writer valid for the session's whole life.
    FakeTransport transport;
    std::shared_ptr<DispatcherLog> log;
    std::unique_ptr<McpSession> session;
};

TEST_F(McpSessionTest, FramingErrorsAreAnsweredAtOnceWithANullId) {
    connect();
    struct Case {
        QByteArray line;
        int code;
        const char* message;
    };
    // The code depends on how far a line gets. A line that is not exactly one JSON object gives
    // -32700; an object with a bad id, version or method gives -32600. The first row is 16 × 1024
    // × 1024 + 1 bytes. The replies carry a null id even where the line held a usable one, and an
    // explicit null id is refused, not taken as a notification.
    const Case cases[] = {
        {QByteArray(16777217, ' '), -32700, "The request exceeds 16 MiB."},
        {"", -32700, kInvalid},
        {"not json", -32700, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"", -32700, kInvalid},
        {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", -32700, kInvalid},
        {"[]", -32700, kInvalid},
        {"5", -32700, kInvalid},
        {"\"ping\"", -32700, kInvalid},
        {"null", -32700, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"} {}", -32700, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":true,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"1.0\",\"id\":1,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":2,\"id\":1,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":2.0,\"id\":1,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"id\":1,\"method\":\"ping\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\"}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":7}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}", -32600, kInvalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"tools/call\",\"params\":{\"name\":\"get_info\"}}", -32600,
         kInvalid},
    };
    for (const Case& c : cases) {
        // Cut to 80 bytes so that the 16 MiB line does not fill a failure message.
        const std::string label = c.line.left(80).toStdString();
        // Answered on the reading thread, before any GUI work runs.
        session->receive_line(c.line);
        const auto replies = transport.take();
        ASSERT_EQ(replies.size(), 1u) << label;
        EXPECT_EQ(replies[0], error_reply(QJsonValue::Null, c.code, c.message)) << label << "\n" << show(replies[0]);
        // Running the posted work afterwards shows that the same line does not draw a second
        // answer.
        process_posted_work();
        EXPECT_EQ(transport.pending(), 0) << label;
    }
    // The session stays usable.
    EXPECT_EQ(exchange(request(9, "ping")), (std::vector<QJsonObject>{
                                                 QJsonObject{{"jsonrpc", "2.0"}, {"id", 9}, {"result", QJsonObject{}}}}));
}

TEST_F(McpSessionTest, RepliesAreCompactJsonWithSortedMembersOneALine) {
    connect();
    // The framing error is written at once and the ping is answered by posted work, so the order
    // of the two replies is fixed.
    session->receive_line("not json");
    session->receive_line(request("a", "ping"));
    process_posted_work();
    // Compares raw bytes, since parsing would hide the member order, the spacing and the newline.
    EXPECT_EQ(transport.take_lines(),
              (std::vector<QByteArray>{
                  "{\"error\":{\"code\":-32700,\"message\":\"Invalid JSON-RPC message.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n",
                  "{\"id\":\"a\",\"jsonrpc\":\"2.0\",\"result\":{}}\n",
              }));
}

TEST_F(McpSessionTest, ToolRepliesAreTheCompactTextOfTheWholeReply) {
    connect();
    initialize();
    // Mixes what a serializer could write in more than one way: fractions, a large exponent,
    // escapes, a control character, text beyond ASCII and empty containers.
    const QJsonObject result = object(
        R"({"z": [1, 2.5, -0.125, 1e300, null, true], "a": {"quote": "\"\\/\n\t\u0001", "text": "Grün \u263a \ud83d\ude00"},
            "empty": {}, "none": []})");
    const QJsonArray image{QJsonObject{{"type", "image"}, {"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}}};
    struct Case {
        QJsonValue id;
        bool is_error;
        QJsonArray content;
    };
    // The ids cover a string, an integer, a negative fraction and a string that needs escaping,
    // each of which has to come back unchanged.
    const Case cases[] = {
        {"a", false, {}},
        {7, true, image},
        {-2.5, false, {}},
        {"\"quoted\" \u00e9", false, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(QJsonObject{{"id", c.id}}));
        // Completing from inside the dispatcher ends the call before the next row, which would
        // otherwise be refused as busy.
        log->on_call = [&](McpSession::Impl& impl, const McpToolCall& call) {
            impl.complete_tool(call.id, result, c.is_error, c.content);
        };
        session->receive_line(tool_call(c.id, "get_info"));
        process_posted_work();
        QJsonArray content = c.content;
        // The text item goes behind whatever content the tool supplied, here none or one image.
        content.append(QJsonObject{
            {"type", "text"}, {"text", QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))}});
        const QJsonObject whole{
            {"jsonrpc", "2.0"},
            {"id", c.id},
            {"result", QJsonObject{{"content", content}, {"isError", c.is_error}, {"structuredContent", result}}}};
        // Byte equality means the reply must read as if the whole object had been serialized in
        // one go, followed by a newline.
        EXPECT_EQ(transport.take_lines(),
                  (std::vector<QByteArray>{QJsonDocument(whole).toJson(QJsonDocument::Compact) + "\n"}));
    }
}

TEST_F(McpSessionTest, ALineOfExactlySixteenMebibytesIsParsed) {
    connect();
    // The unknown "pad" member takes up the length, and the ping is still answered normally.
    const QByteArray head = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"pad\":\"";
    // The carriage return counts towards the length and is accepted at the end of the line.
    const QByteArray tail = "\"}\r";
    // The padding is whatever head and tail leave of 16777216 bytes. One byte more is the refused
    // case of the framing test.
    const QByteArray line = head + QByteArray(16777216 - head.size() - tail.size(), 'p') + tail;
    ASSERT_EQ(line.size(), 16777216);
    const auto replies = exchange(line);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{}}}));
}

TEST_F(McpSessionTest, ProtocolMethodsBeforeAndAfterTheHandshake) {
    connect();
    struct Step {
        QByteArray line;
        std::vector<QJsonObject> replies;
    };
    // Set before the expected handshake is built, so that it and the session's reply see the same
    // application version.
    QCoreApplication::setApplicationVersion("1.55");
    // Comes from the function itself, so the test shows that the session sends this result, not
    // what the result should contain.
    const QJsonObject handshake = mcp_initialize_result(object(R"({"protocolVersion": "2025-06-18"})"));
    // The steps share one connection and depend on their order: all but ping is refused until id 6
    // succeeds, and a second initialize is refused after it. An initialized notification sent
    // early changes nothing. Messages without an id expect no reply, even for an unknown method,
    // and method names are case-sensitive.
    const Step steps[] = {
        {request(1, "ping"), {QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{}}}}},
        {request(2, "tools/list"), {error_reply(2, -32600, "Initialize the MCP connection first.")}},
        {tool_call(3, "get_info"), {error_reply(3, -32600, "Initialize the MCP connection first.")}},
        // The refused call above no longer holds the session busy.
        {tool_call(4, "get_state"), {error_reply(4, -32600, "Initialize the MCP connection first.")}},
        {request(5, "resources/list"), {error_reply(5, -32600, "Initialize the MCP connection first.")}},
        {request(QJsonValue::Undefined, "notifications/initialized"), {}},
        {request(6, "initialize", object(R"({"protocolVersion": "2025-06-18", "clientInfo": {"name": "agent"}})")),
         {QJsonObject{{"jsonrpc", "2.0"}, {"id", 6}, {"result", handshake}}}},
        {request(7, "initialize"), {error_reply(7, -32600, "The MCP connection is already initialized.")}},
        {request("list", "tools/list"),
         {QJsonObject{{"jsonrpc", "2.0"}, {"id", "list"}, {"result", QJsonObject{{"tools", mcp_tool_catalog()}}}}}},
        {request(8, "resources/list"), {error_reply(8, -32601, "Unknown MCP method.")}},
        {request(9, "Ping"), {error_reply(9, -32601, "Unknown MCP method.")}},
        {request(QJsonValue::Undefined, "whatever/else"), {}},
        {request(10.5, "ping"), {QJsonObject{{"jsonrpc", "2.0"}, {"id", 10.5}, {"result", QJsonObject{}}}}},
        {tool_call(11, "no_such_tool", QJsonObject{}), {error_reply(11, -32602, "Unknown tool.")}},
        {request(12, "tools/call"), {error_reply(12, -32602, "Unknown tool.")}},
    };
    for (const Step& step : steps) {
        const auto replies = exchange(step.line);
        ASSERT_EQ(replies.size(), step.replies.size()) << step.line.toStdString();
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i], step.replies[i]) << step.line.toStdString() << "\n" << show(replies[i]);
        }
    }
    // Refused calls, whether early or with an unknown name, must not get as far as the dispatcher.
    EXPECT_TRUE(log->calls.empty());
    // None of the refused calls left the session busy.
    EXPECT_EQ(exchange(tool_call(13, "get_info")).size(), 0u);
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(McpSessionTest, ToolArgumentsAreCheckedAgainstTheCatalog) {
    connect();
    initialize();
    struct Case {
        const char* name;
        QJsonValue arguments;
        const char* failure;  // nullptr: passed on to the dispatcher
    };
    // The rows also fix the order of the checks: arguments must be an object, then each given
    // member is checked by name and type, and only then are required ones looked for. With "zzz"
    // and "aaa" both unknown, the message names "aaa", because members are visited in key order.
    const Case cases[] = {
        {"get_info", QJsonValue::Undefined, nullptr},
        {"get_info", QJsonObject{}, nullptr},
        {"get_state", object(R"({"verbose": true})"), "Invalid tool argument: verbose"},
        {"get_info", "text", "Tool arguments must be an object."},
        {"get_info", QJsonValue::Null, "Tool arguments must be an object."},
        {"get_info", QJsonArray{}, "Tool arguments must be an object."},
        // The arguments are looked at before the tool name.
        {"no_such_tool", 5, "Tool arguments must be an object."},
        {"get_preview", object(R"({"target": 5})"), "Invalid tool argument: target"},
        {"get_preview", object(R"({"target": "elsewhere"})"), nullptr},
        {"get_preview", object(R"({"options": []})"), "Invalid tool argument: options"},
        {"get_preview", object(R"({"documentId": "1", "options": {"width": 5}})"), nullptr},
        {"get_help", object(R"({"topic": "API"})"), nullptr},
        {"get_help", object(R"({"topic": ["api"]})"), "Invalid tool argument: topic"},
        {"execute_script", QJsonObject{}, "Missing tool argument: code"},
        {"execute_script", object(R"({"code": 5})"), "Invalid tool argument: code"},
        {"execute_script", object(R"({"code": "1", "args": {"n": 5}})"), nullptr},
        {"execute_script", object(R"({"code": "1", "args": "n=5"})"), "Invalid tool argument: args"},
        {"execute_script", object(R"({"code": "", "expectedState": 3})"), "Invalid tool argument: expectedState"},
        {"draw_strokes", object(R"({"documentId": "1"})"), "Missing tool argument: layerId"},
        {"draw_strokes", object(R"({"documentId": "1", "layerId": "2"})"), "Missing tool argument: strokes"},
        {"draw_strokes", object(R"({"documentId": "1", "layerId": "2", "strokes": []})"), nullptr},
        {"draw_strokes", object(R"({"documentId": "1", "layerId": "2", "strokes": {}})"),
         "Invalid tool argument: strokes"},
        {"draw_strokes", object(R"({"documentId": "1", "layerId": "2", "strokes": [], "name": "x"})"),
         "Invalid tool argument: name"},
        // Members are checked in key order, before anything required.
        {"draw_strokes", object(R"({"zzz": 1, "aaa": 1})"), "Invalid tool argument: aaa"},
        {"undo", object(R"({"documentId": 7})"), "Invalid tool argument: documentId"},
        {"redo", QJsonObject{}, "Missing tool argument: documentId"},
        {"redo", object(R"({"documentId": "7", "expectedState": "s"})"), nullptr},
        // Direction isolates never reach the agent.
        {"get_info", QJsonObject{{QString::fromUtf8("a\u2067b\u2069c"), 1}}, "Invalid tool argument: abc"},
    };
    int id = 100;
    // Number of calls that should have reached the dispatcher so far; it grows only for rows
    // without a failure.
    std::size_t dispatched = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + " " +
                                  QJsonDocument(QJsonObject{{"a", c.arguments}}).toJson(QJsonDocument::Compact).toStdString();
        const auto replies = exchange(tool_call(++id, c.name, c.arguments));
        if (c.failure == nullptr) {
            EXPECT_TRUE(replies.empty()) << label;
            ASSERT_EQ(log->calls.size(), ++dispatched) << label;
            const McpToolCall& call = log->calls.back();
            EXPECT_EQ(call.id, id) << label;
            EXPECT_EQ(call.name, c.name) << label;
            // Missing arguments arrive as an empty object, which is also what toObject() gives for
            // Undefined.
            EXPECT_EQ(call.arguments, c.arguments.toObject()) << label;
            // The whole request travels with the call, which lets it be handled again later.
            EXPECT_EQ(call.message.value("params").toObject().value("name"), c.name) << label;
            // Ends the call, as the next row would otherwise be refused as busy. Refused rows need
            // no such step, because the refusal already frees the session.
            impl().complete_tool(call.id, QJsonObject{}, false);
            transport.take();
        } else {
            ASSERT_EQ(replies.size(), 1u) << label;
            EXPECT_EQ(replies[0], tool_failure(id, c.failure)) << label << "\n" << show(replies[0]);
            EXPECT_EQ(log->calls.size(), dispatched) << label;
        }
    }
}

TEST_F(McpSessionTest, ASecondToolCallIsRefusedAsBusyWhileTheFirstRuns) {
    connect();
    initialize();
    // No hook is set, so this call stays open and the session is busy from here on.
    EXPECT_TRUE(exchange(tool_call(1, "get_state")).empty());
    ASSERT_EQ(log->calls.size(), 1u);

    // Refused on the reading thread at once, with the second call's id.
    session->receive_line(tool_call(2, "get_info"));
    const auto busy = transport.take_lines();
    ASSERT_EQ(busy.size(), 1u);
    // Written out byte for byte, since the JSON inside the text member is escaped a second time.
    EXPECT_EQ(busy[0],
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"{\\\"error\\\":\\\"busy\\\","
              "\\\"message\\\":\\\"Another operation is running. Wait for its reply before retrying.\\\"}\","
              "\"type\":\"text\"}],\"isError\":true,\"structuredContent\":{\"error\":\"busy\",\"message\":"
              "\"Another operation is running. Wait for its reply before retrying.\"}}}\n");
    // The refused call was not put aside for later: after the posted work the dispatcher still has
    // seen only one.
    process_posted_work();
    EXPECT_EQ(log->calls.size(), 1u);
    // Other requests are still answered meanwhile.
    EXPECT_EQ(exchange(request(3, "ping")).size(), 1u);

    // The first call's reply comes later; items the tool gives precede the result text.
    const QJsonObject image{{"type", "image"}, {"mimeType", "image/png"}, {"data", "AAAA"}};
    // Completed from outside the dispatcher, as a tool that finishes later would do it.
    impl().complete_tool(1, QJsonObject{{"width", 4}}, false, QJsonArray{image});
    const auto replies = transport.take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (QJsonObject{{"jsonrpc", "2.0"},
                                       {"id", 1},
                                       {"result", QJsonObject{{"content", QJsonArray{image, QJsonObject{{"type", "text"},
                                                                                                       {"text", "{\"width\":4}"}}}},
                                                              {"isError", false},
                                                              {"structuredContent", QJsonObject{{"width", 4}}}}}}))
        << show(replies[0]);

    // Accepted again, so completing the first call ended the busy state.
    EXPECT_TRUE(exchange(tool_call(4, "get_info")).empty());
    EXPECT_EQ(log->calls.size(), 2u);
}

// While the GUI thread is held up, requests beyond the backlog are answered on
// the reading thread: pings as pings, others with an error naming the cause;
// tool calls still get "busy" and cancellations still reach the running call.
TEST_F(McpSessionTest, RequestsBeyondTheBacklogAreAnsweredOnTheReadingThread) {
    connect();
    initialize();
    EXPECT_TRUE(exchange(tool_call(1, "execute_script", QJsonObject{{"code", "for (;;) {}"}})).empty());
    ASSERT_EQ(log->calls.size(), 1u);
    // Set by hand because no hook does it here. Without a running script a cancellation raises no
    // interrupt.
    impl().script_running = true;

    // Lines of 4 MiB: four fit the backlog, the rest cannot wait.
    const QJsonObject pad{{"pad", QString(4 * 1024 * 1024 - 100, QLatin1Char('x'))}};
    // The padding is 100 characters short of 4 MiB, which leaves room for the rest of the message,
    // so each line stays just below 4 MiB. The first four, ids 100 to 103, take up the backlog and
    // the other eight have to be answered directly.
    constexpr int kLines = 12;
    for (int i = 0; i < kLines; ++i) {
        const int id = 100 + i;
        // Every third line, starting with id 102, is a tools/list; the others are pings.
        session->receive_line(i % 3 == 2 ? request(id, "tools/list", pad) : request(id, "ping", pad));
    }
    session->receive_line(tool_call(200, "get_info"));
    session->receive_line(request(QJsonValue::Undefined, "notifications/cancelled", QJsonObject{{"requestId", 1}}));
    // Counted before any posted work has run, so the interrupt did not wait behind the full
    // backlog.
    EXPECT_EQ(log->interrupts.load(), 1);

    // Collected by id, because what matters is which requests were answered, not in what order.
    std::map<int, QJsonObject> at_once;
    for (const QJsonObject& reply : transport.take()) {
        at_once[reply.value("id").toInt()] = reply;
    }
    ASSERT_EQ(at_once.count(200), 1u);
    EXPECT_EQ(at_once[200].value("result").toObject().value("structuredContent").toObject().value("error"), "busy");
    // Taken out so that only the padded lines remain to be counted.
    at_once.erase(200);
    // Twelve lines less the four that wait leaves eight.
    EXPECT_EQ(at_once.size(), static_cast<std::size_t>(kLines - 4));
    for (const auto& [id, reply] : at_once) {
        // Recovers the kind of request from its id, by the same rule that chose it above.
        if ((id - 100) % 3 == 2) {
            EXPECT_EQ(reply, error_reply(id, -32000,
                                         "Too many requests are waiting. Wait for their replies before sending more."));
        } else {
            EXPECT_EQ(reply.value("result"), QJsonObject{}) << show(reply);
        }
    }

    // The GUI thread answers the rest, and the backlog has room again.
    process_posted_work();
    std::set<int> later;
    for (const QJsonObject& reply : transport.take()) {
        later.insert(reply.value("id").toInt());
        // No request may be answered both at once and later.
        EXPECT_FALSE(at_once.count(reply.value("id").toInt())) << show(reply);
    }
    EXPECT_EQ(later.size(), 4u);
    // The posted half of the cancellation ran once as well, although it arrived when the backlog
    // was full.
    EXPECT_EQ(log->stops, 1);
    // A padded ping fits again, which shows that handled lines give their share of the backlog
    // back.
    EXPECT_EQ(exchange(request(300, "ping", pad)), (std::vector<QJsonObject>{
                                                       QJsonObject{{"jsonrpc", "2.0"}, {"id", 300}, {"result", QJsonObject{}}}}));
}

TEST_F(McpSessionTest, AToolCallWithoutAnIdIsNeverAnsweredAndNeverMakesTheSessionBusy) {
    connect();
    initialize();
    EXPECT_TRUE(exchange(tool_call(QJsonValue::Undefined, "get_info")).empty());
    // With no id there is nothing to answer, so the tool is not run either.
    EXPECT_TRUE(log->calls.empty());
    // Would be refused as busy if the call without an id had taken the session.
    EXPECT_TRUE(exchange(tool_call(1, "get_info")).empty());
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(McpSessionTest, CancellationMatchesTheRunningIdByJsonValue) {
    connect();
    initialize();
    struct Case {
        const char* notification;
        bool cancels;
    };
    // Ids are compared as JSON values: 7 and 7.0 are the same number, but the string "7" is
    // something else. A missing or null requestId matches nothing here. The row with id 99 still
    // cancels and gets no reply.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})", true},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7.0}})", true},
        {R"({"jsonrpc":"2.0","id":99,"method":"notifications/cancelled","params":{"requestId":7}})", true},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"7"}})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":8}})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":null}})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", false},
    };
    // Marks the script as running, since only then does a cancellation interrupt the engine.
    log->on_call = [](McpSession::Impl& session, const McpToolCall&) { session.script_running = true; };
    for (const Case& c : cases) {
        // The counters are reset because all the rows use the same session and log.
        log->interrupts = 0;
        log->stops = 0;
        EXPECT_TRUE(exchange(tool_call(7, "execute_script", object(R"({"code": "x"})"))).empty()) << c.notification;
        session->receive_line(c.notification);
        // The engine is interrupted on the reading thread at once.
        EXPECT_EQ(log->interrupts.load(), c.cancels ? 1 : 0) << c.notification;
        // The rows that do not cancel follow ones that did, so this also shows that a new call
        // starts with the flag cleared.
        EXPECT_EQ(impl().cancel_requested.load(), c.cancels) << c.notification;
        process_posted_work();
        EXPECT_EQ(log->stops, c.cancels ? 1 : 0) << c.notification;
        // A cancellation is never answered itself.
        EXPECT_EQ(transport.pending(), 0) << c.notification;

        impl().script_running = false;
        impl().fail_tool(7, "The script was stopped.");
        const auto replies = transport.take();
        ASSERT_EQ(replies.size(), 1u);
        // The same fail_tool call reports "cancelled" or "operation_failed", depending on whether
        // a cancellation was requested while the call was open.
        EXPECT_EQ(replies[0],
                  tool_failure(7, "The script was stopped.", c.cancels ? "cancelled" : "operation_failed"))
            << c.notification;
    }
}

TEST_F(McpSessionTest, StopCancelsWhateverCallRuns) {
    connect();
    initialize();
    log->on_call = [](McpSession::Impl& session, const McpToolCall&) { session.script_running = true; };
    EXPECT_TRUE(exchange(tool_call("any-id", "execute_script", object(R"({"code": "x"})"))).empty());
    // An Undefined id stands for whichever call is running, unlike a notification, which has to
    // name the id.
    impl().cancel_current(QJsonValue::Undefined);
    EXPECT_EQ(log->interrupts.load(), 1);
    process_posted_work();
    EXPECT_EQ(log->stops, 1);
}

TEST_F(McpSessionTest, CancellingWithoutARunningCallDoesNothing) {
    connect();
    initialize();
    EXPECT_TRUE(exchange(tool_call(1, "get_info")).empty());
    impl().complete_tool(1, QJsonObject{}, false);
    transport.take();
    // Tries both routes, the direct one and a notification naming the id that has just ended.
    impl().cancel_current(QJsonValue::Undefined);
    session->receive_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    process_posted_work();
    // The flag must stay clear, or the next call could begin as already cancelled.
    EXPECT_FALSE(impl().cancel_requested.load());
    EXPECT_EQ(log->interrupts.load(), 0);
    EXPECT_EQ(log->stops, 0);
}

TEST_F(McpSessionTest, TheGuiHalfOfACancellationSkipsACallThatHasEnded) {
    connect();
    initialize();
    log->on_call = [](McpSession::Impl& session, const McpToolCall&) { session.script_running = true; };
    EXPECT_TRUE(exchange(tool_call(5, "execute_script", object(R"({"code": "x"})"))).empty());
    session->receive_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})");
    EXPECT_EQ(log->interrupts.load(), 1);
    // The run ends before the queued half gets to the GUI thread.
    impl().script_running = false;
    // Ends the call while the stop is still queued. By the time it runs there is no call 5 to
    // apply it to.
    impl().complete_tool(5, QJsonObject{{"status", "cancelled"}}, true);
    process_posted_work();
    // The queued half checks that its call is still the current one, so a late stop cannot hit a
    // run that began afterwards.
    EXPECT_EQ(log->stops, 0);
}

TEST_F(McpSessionTest, ACallCancelledBeforeItStartsFailsAsCancelled) {
    connect();
    initialize();
    // The dispatcher holds the first attempt back, as during a processing wait.
    bool held = false;
    // Leaves script_running false, so the call is open but nothing has started.
    log->on_call = [&held](McpSession::Impl&, const McpToolCall&) { held = true; };
    EXPECT_TRUE(exchange(tool_call(3, "undo", object(R"({"documentId": "1"})"))).empty());
    ASSERT_TRUE(held);
    session->receive_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
    process_posted_work();
    // With no script running there is nothing to interrupt or stop, and the request is only
    // remembered.
    EXPECT_EQ(log->interrupts.load(), 0);
    EXPECT_EQ(log->stops, 0);

    // Handling the message again repeats every check.
    impl().handle(log->calls.back().message);
    const auto replies = transport.take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], tool_failure(3, "Operation cancelled.", "cancelled"));
    // The repeated checks find the cancellation first, and the call does not reach the dispatcher
    // a second time.
    EXPECT_EQ(log->calls.size(), 1u);
    // Failing the held call also freed the session for the next one.
    EXPECT_TRUE(exchange(tool_call(4, "get_info")).empty());
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(McpSessionTest, ReleasingARequestEndsItWithoutAReply) {
    connect();
    initialize();
    EXPECT_TRUE(exchange(tool_call(1, "get_info")).empty());
    // Ends the open call silently, so the caller can send a protocol error in place of a tool
    // result. The single reply below shows that the release wrote nothing.
    impl().release_request();
    impl().rpc_error(1, -32602, "Unknown tool.");
    EXPECT_EQ(transport.take(), (std::vector<QJsonObject>{error_reply(1, -32602, "Unknown tool.")}));
    EXPECT_TRUE(exchange(tool_call(2, "get_info")).empty());
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(McpSessionTest, FlagsFollowTheConnectionLifecycle) {
    EXPECT_TRUE(session->closed());
    EXPECT_FALSE(session->ready());
    // Never connected: nothing is written, nothing is handled.
    session->receive_line("not json");
    session->receive_line(request(1, "ping"));
    process_posted_work();
    EXPECT_EQ(transport.pending(), 0);

    // The two flags change at different moments: closed() turns false at once, and ready() turns
    // true only after the posted reset, so for a while both are false.
    session->connect_from_any_thread();
    EXPECT_FALSE(session->closed());
    EXPECT_FALSE(session->ready());
    process_posted_work();
    EXPECT_TRUE(session->ready());
    EXPECT_FALSE(session->closed());

    session->shutdown();
    EXPECT_TRUE(session->closed());
    EXPECT_FALSE(session->ready());
    // A second shutdown must leave the flags as they are.
    session->shutdown();
    EXPECT_TRUE(session->closed());
}

TEST_F(McpSessionTest, DisconnectionSilencesTheSessionAndShutsItDown) {
    connect();
    initialize();
    session->receive_line(request(1, "ping"));
    // The ping is still queued at this point, so its answer comes too late and is dropped.
    session->disconnect_from_any_thread();
    EXPECT_FALSE(session->ready());
    // A framing error after the client has gone is not written either.
    session->receive_line("not json");
    process_posted_work();
    EXPECT_EQ(transport.pending(), 0);
    EXPECT_TRUE(session->closed());
    // No script was running, so there was nothing to stop before shutting down.
    EXPECT_EQ(log->stops, 0);
}

TEST_F(McpSessionTest, ConnectingAndDisconnectingBeforeTheResetRunsShutsDown) {
    // Neither call lets the event loop turn, so the posted reset runs for a client that has
    // already gone and must not make the session ready.
    session->connect_from_any_thread();
    session->disconnect_from_any_thread();
    process_posted_work();
    EXPECT_TRUE(session->closed());
    EXPECT_FALSE(session->ready());
}

TEST_F(McpSessionTest, DisconnectionStopsARunningScriptBeforeShuttingDown) {
    struct Case {
        bool stop_ends_run;
        bool closed_after_stop;
    };
    // The two rows are a script that ends while being stopped and one that goes on running. Only
    // the first lets the session close straight away.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        make_session(false);
        connect();
        initialize();
        log->stop_ends_run = c.stop_ends_run;
        log->on_call = [](McpSession::Impl& session, const McpToolCall&) { session.script_running = true; };
        EXPECT_TRUE(exchange(tool_call(1, "execute_script", object(R"({"code": "x"})"))).empty());

        session->disconnect_from_any_thread();
        // A repeated disconnection adds nothing: one interrupt and one stop are expected below.
        session->disconnect_from_any_thread();
        EXPECT_EQ(log->interrupts.load(), 1);
        EXPECT_TRUE(impl().cancel_requested.load());
        process_posted_work();
        EXPECT_EQ(log->stops, 1);
        EXPECT_EQ(session->closed(), c.closed_after_stop);
        if (!c.closed_after_stop) {
            // The run's own end shuts the session down.
            impl().script_running = false;
            impl().fail_tool(1, "stopped");
            impl().shutdown();
            EXPECT_TRUE(session->closed());
        }
        // The failure reported after the client left is not written.
        EXPECT_EQ(transport.pending(), 0);
    }
}

TEST_F(McpSessionTest, EveryConnectionStartsAfresh) {
    connect();
    initialize();
    // Stays open across the disconnection, to show that the busy state does not carry over.
    EXPECT_TRUE(exchange(tool_call(1, "get_info")).empty());
    // The call never ends before the client goes.
    session->disconnect_from_any_thread();
    process_posted_work();
    ASSERT_TRUE(session->closed());

    connect();
    // Not initialized on the new connection, and no longer busy.
    EXPECT_EQ(exchange(request(2, "tools/list")),
              (std::vector<QJsonObject>{error_reply(2, -32600, "Initialize the MCP connection first.")}));
    initialize();
    EXPECT_TRUE(exchange(tool_call(3, "get_info")).empty());
    // The session object and its log are the same for both connections, so the two accepted calls
    // can be compared here.
    ASSERT_EQ(log->connection_ids.size(), 2u);
    // The id is written in lower case and without the braces QUuid adds by default.
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(uuid.match(log->connection_ids[0]).hasMatch()) << log->connection_ids[0].toStdString();
    EXPECT_TRUE(uuid.match(log->connection_ids[1]).hasMatch()) << log->connection_ids[1].toStdString();
    EXPECT_NE(log->connection_ids[0], log->connection_ids[1]);
}

TEST_F(McpSessionTest, LogsAreCollectedOnlyForAPendingScriptAndCapped) {
    connect();
    initialize();
    EXPECT_TRUE(exchange(tool_call(1, "get_info")).empty());
    McpSession::Impl& state = impl();
    // A tool call is open but no script is pending, so the message is dropped.
    state.collect_log(0, "before");
    EXPECT_TRUE(state.script_logs.isEmpty());

    state.script_pending = true;
    struct Case {
        int kind;
        QString text;
        const char* level;
        QString kept;
    };
    // Kind 1 is a warning and 2 an error; every other number counts as info, negative ones
    // included. Direction isolates are removed, and a text of 16001 characters is cut to 16000.
    const Case cases[] = {
        {0, "plain", "info", "plain"},
        {1, "careful", "warning", "careful"},
        {2, "broken", "error", "broken"},
        {3, "other", "info", "other"},
        {-1, "negative", "info", "negative"},
        {2, QString::fromUtf8("\u2067name\u2069 failed"), "error", "name failed"},
        {0, QString(16001, 'x'), "info", QString(16000, 'x')},
    };
    for (const Case& c : cases) {
        state.collect_log(c.kind, c.text);
        EXPECT_EQ(state.script_logs.last(), (QJsonObject{{"level", c.level}, {"text", c.kept}})) << c.level;
    }
    for (int i = 0; i < 1500; ++i) {
        state.collect_log(0, QString::number(i));
    }
    ASSERT_EQ(state.script_logs.size(), 1000);
    // At the cap new entries are dropped and the old ones kept. The seven rows above leave room
    // for 993 numbers, 0 to 992, so the last text is "992".
    EXPECT_EQ(state.script_logs.last().toObject().value("text"), QString::number(1000 - 1 - 7));
}

TEST_F(McpSessionTest, LinesFromAnotherThreadAreAllAnswered) {
    connect();
    initialize();
    constexpr int kRequests = 300;
    std::thread reader([this] {
        for (int i = 0; i < kRequests; ++i) {
            // Every third line, starting with the first, is broken, which gives 100 framing errors
            // and 200 pings.
            session->receive_line(i % 3 == 0 ? QByteArray("{") : request(i, "ping"));
        }
    });
    std::vector<QJsonObject> replies;
    // Takes replies while the other thread is still sending, so writes from both threads overlap
    // with the reading here.
    ASSERT_TRUE(process_until([&] {
        for (QJsonObject& reply : transport.take()) {
            replies.push_back(std::move(reply));
        }
        return static_cast<int>(replies.size()) == kRequests;
    }));
    reader.join();
    std::vector<int> pings;
    int framing_errors = 0;
    for (const QJsonObject& reply : replies) {
        // Framing errors are told by their null id. Their place among the pings is not checked,
        // because they are written by the other thread.
        if (reply.value("id").isNull()) {
            EXPECT_EQ(reply, error_reply(QJsonValue::Null, -32700, kInvalid));
            ++framing_errors;
        } else {
            EXPECT_EQ(reply.value("result"), QJsonObject{});
            pings.push_back(reply.value("id").toInt());
        }
    }
    EXPECT_EQ(framing_errors, kRequests / 3);
    // Requests reach the GUI thread in the order they were read.
    std::vector<int> expected;
    for (int i = 0; i < kRequests; ++i) {
        if (i % 3 != 0) {
            expected.push_back(i);
        }
    }
    // Compares the whole sequence, so a lost, repeated or reordered ping would show.
    EXPECT_EQ(pings, expected);
}

TEST_F(McpSessionTest, WorkQueuedForADestroyedSessionIsDropped) {
    connect();
    initialize();
    session->receive_line(request(1, "ping"));
    session->receive_line(tool_call(2, "get_info"));
    // Destroyed while both lines are still queued. The posted work then runs without a session and
    // must neither write nor dispatch.
    session.reset();
    process_posted_work();
    EXPECT_EQ(transport.pending(), 0);
    EXPECT_TRUE(log->calls.empty());
}

// Standard input, the line assembler and the session together, as the connector wires them.
TEST_F(McpSessionTest, StandardInputReachesTheSessionLineByLine) {
    connect();
    test::StandardInputPipe input;
    std::atomic<bool> ended{false};
    {
        // Keeps an unfinished line from one chunk to the next. It is declared before the reader,
        // whose callback refers to it, and so outlives the reader.
        QByteArray line_buffer;
        McpSession* serving = session.get();
        McpStdioReader reader(
            [serving, &line_buffer](const QByteArray& chunk) {
                assemble_mcp_lines(chunk, line_buffer, [serving](const QByteArray& line) { serving->receive_line(line); });
            },
            [serving, &ended] {
                // Disconnects before setting the flag, so whoever sees the flag knows that the
                // session has been told.
                serving->disconnect_from_any_thread();
                ended = true;
            });
        // The second message is cut after ten bytes, so it has to be put together from two writes.
        input.write(request(1, "initialize") + "\n" + request(2, "tools/list").left(10));
        // Gives the reader time to take the first part as a chunk of its own.
        QThread::msleep(30);
        // Completes the second message with a carriage return and newline, then adds an empty line
        // and one of 16777300 bytes, 84 over the limit. Each of the last two gives a framing
        // error.
        input.write(request(2, "tools/list").mid(10) + "\r\n\n" + QByteArray(16777300, 'x') + "\n");
        // The ping has no newline, so it stays in the buffer.
        input.write(tool_call(3, "get_info") + "\n" + request(4, "ping"));
        std::vector<QJsonObject> replies;
        ASSERT_TRUE(process_until([&] {
            for (QJsonObject& reply : transport.take()) {
                replies.push_back(std::move(reply));
            }
            // Two framing errors and two answers make four replies. The tool call stays open and
            // appears only in the log.
            return replies.size() == 4u && log->calls.size() == 1u;
        }));
        input.close_writer();
        ASSERT_TRUE(process_until([&] { return ended.load() && session->closed(); }));
        // Framing errors are written by the reading thread, the rest by the GUI thread.
        std::vector<QJsonObject> framing;
        std::vector<QJsonObject> answered;
        for (const QJsonObject& reply : replies) {
            (reply.value("id").isNull() ? framing : answered).push_back(reply);
        }
        // Both come from one thread, so their order is that of the lines: the empty one, then the
        // oversized one.
        EXPECT_EQ(framing, (std::vector<QJsonObject>{error_reply(QJsonValue::Null, -32700, kInvalid),
                                                     error_reply(QJsonValue::Null, -32700,
                                                                 "The request exceeds 16 MiB.")}));
        ASSERT_EQ(answered.size(), 2u);
        EXPECT_EQ(answered[0].value("id"), 1);
        EXPECT_TRUE(answered[0].value("result").toObject().contains("protocolVersion"));
        EXPECT_EQ(answered[1].value("id"), 2);
        EXPECT_EQ(answered[1].value("result")["tools"].toArray().size(), 8);
        EXPECT_EQ(log->calls.back().name, "get_info");
    }
    // The unterminated ping was never delivered.
    EXPECT_EQ(transport.pending(), 0);
}

}  // namespace
}  // namespace velmor::ui
