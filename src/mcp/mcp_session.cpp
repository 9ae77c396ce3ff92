/*
 * Takes one client's JSON-RPC lines and turns each into a reply, a queued piece of work or a
 * cancellation. receive_line() parses on the reading thread and posts the work with queued calls
 * to handle(), which routes it on the GUI thread and passes checked tool calls to the dispatcher.
 * One tool call runs at a time: receive_line() takes the slot by setting busy, and the paths that
 * answer the call give it back through release_request(). The mutex guards that slot, the id of
 * its request and the backlog counters. A connection must pass connect_from_any_thread() and then
 * "initialize" before tools can be listed or called.
 */
#include "mcp/mcp_session.h"

#include "mcp/connector_update_notice.h"
#include "mcp/json_text.h"
#include "mcp/mcp_session_p.h"
#include "mcp/mcp_tool_catalog.h"
#include "ui/shell/localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QUuid>

#include <optional>

namespace velmor::ui {

namespace {

constexpr const char* kInvalidMessage = "Invalid JSON-RPC message.";

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A single value as it is written inside an array or object.
QByteArray compact_member(const QJsonValue& value) {
    // A value is wrapped in an array for writing and the two brackets are then cut off: the string
    // a becomes ["a"] and then "a", quotes and escapes included.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

std::optional<QJsonObject> find_tool(const QString& name) {
    for (const QJsonValue& entry : mcp_tool_catalog()) {
        if (entry.toObject().value("name").toString() == name) {
            return entry.toObject();
        }
    }
    return std::nullopt;
}

// Only a mismatch with string, object or array is refused. A property declared as "integer", or
// with no type at all, passes with whatever value it has.
bool has_declared_type(const QJsonValue& value, const QString& type) {
    if (type == QLatin1String("string")) {
        return value.isString();
    }
    if (type == QLatin1String("object")) {
        return value.isObject();
    }
    if (type == QLatin1String("array")) {
        return value.isArray();
    }
    // Other types, ranges and counts are the tool's own checks.
    return true;
}

}  // namespace

McpToolDispatcher::~McpToolDispatcher() = default;

void McpToolDispatcher::attach(McpSession::Impl&) {}

void McpToolDispatcher::initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params) {
    session.reply(id, mcp_initialize_result(params));
}

void McpToolDispatcher::operation_finished() {}

void McpToolDispatcher::session_shut_down() {}

// With this default, a call cancelled while it waited in the queue is refused by check_tool_call()
// and never reaches call_tool().
bool McpToolDispatcher::call_began(const QJsonValue& /*id*/) { return false; }

McpSession::McpSession(bool attached, WriteFunction write, std::unique_ptr<McpToolDispatcher> dispatcher)
    : impl_(std::make_unique<Impl>(attached, std::move(write), std::move(dispatcher))) {}

// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
McpSession::~McpSession() = default;

void McpSession::connect_from_any_thread() {
    impl_->connect_from_any_thread();
}

bool McpSession::ready() const noexcept {
    return impl_->ready.load();
}

bool McpSession::closed() const noexcept {
    return impl_->closed.load();
}

void McpSession::receive_line(const QByteArray& line) {
    impl_->receive_line(line);
}

void McpSession::disconnect_from_any_thread() {
    impl_->disconnect_from_any_thread();
}

void McpSession::shutdown() {
    impl_->shutdown();
}

void McpSession::post_event(const QJsonObject& event) {
    impl_->post_event(event);
}

QString McpSession::companion_id() const {
    return impl_->companion_id;
}

McpSession::Impl::Impl(bool attached_session, WriteFunction write_function,
                       std::unique_ptr<McpToolDispatcher> tool_dispatcher)
    : attached(attached_session), write(std::move(write_function)), dispatcher(std::move(tool_dispatcher)) {
    event_timer.setInterval(100);
    // Comes last, so the dispatcher meets a session whose write function and timer interval are
    // already set.
    dispatcher->attach(*this);
}

// The dispatcher is a member and outlives this body, so shutdown() can still call it.
McpSession::Impl::~Impl() {
    shutdown();
}

void McpSession::Impl::receive_line(const QByteArray& line) {
    // The size is tested before parsing, so an oversized line costs no parse. Its id is therefore
    // unknown and the error carries null. A line of exactly the limit still passes.
    if (line.size() > kMcpRequestLimit) {
        rpc_error(QJsonValue::Null, -32700, QStringLiteral("The request exceeds 16 MiB."));
        return;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
    // A top-level array is refused here too, so batches of requests are not accepted.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        rpc_error(QJsonValue::Null, -32700, QLatin1String(kInvalidMessage));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue method_value = message.value("method");
    const QString method = method_value.isString() ? method_value.toString() : QString();
    const QJsonValue id = message.value("id");
    const QJsonValue version = message.value("jsonrpc");
    const bool version_ok = version.isString() && version.toString() == QLatin1String("2.0");
    // A missing id marks a notification. An explicit null is neither missing, a number nor a
    // string, and is refused.
    const bool id_ok = id.isUndefined() || id.isDouble() || id.isString();
    if (!version_ok || method.isEmpty() || !id_ok) {
        rpc_error(QJsonValue::Null, -32600, QLatin1String(kInvalidMessage));
        return;
    }

    // Handled on the reading thread, because a queued cancellation would wait behind the very
    // script it is meant to stop.
    if (method == QLatin1String("notifications/cancelled")) {
        const QJsonValue request_id = message.value("params").toObject().value("requestId");
        // cancel_current() takes an undefined id to mean whatever is running, so a notification
        // without "requestId" must not get that far.
        if (!request_id.isUndefined()) {
            cancel_current(request_id);
        }
        return;
    }

    // Notifications other than a cancellation need no work and no answer.
    if (id.isUndefined()) {
        return;
    }

    if (method != QLatin1String("tools/call")) {
        post_request(message, id, method, line.size());
        return;
    }
    {
        // busy is tested and set under one lock. The refusal uses tool_reply() rather than
        // complete_tool(), which would release the slot that belongs to the call still running.
        std::unique_lock lock(mutex);
        if (busy) {
            lock.unlock();
            tool_reply(id,
                       QJsonObject{{"error", "busy"},
                                   {"message", "Another operation is running. Wait for its reply before retrying."}},
                       true);
            return;
        }
        busy = true;
        // Cleared as the slot is taken, so a cancel of the previous call does not carry over,
        // while one that arrives before handle() runs counts against this call.
        cancel_requested = false;
        running_request_id = id;
    }

    QMetaObject::invokeMethod(
        this, [this, message] { handle(message); }, Qt::QueuedConnection);
}

void McpSession::Impl::post_request(const QJsonObject& message, const QJsonValue& id, const QString& method,
                                    qsizetype size) {
    bool room = false;
    {
        const std::lock_guard lock(mutex);
        // A request counts from its posting until its handler starts. One that brings the total
        // exactly to kMcpBacklogBytes still fits. The size is that of the received line, even when
        // less of the message is kept.
        room = backlog_messages < kMcpBacklogMessages && backlog_bytes + size <= kMcpBacklogBytes;
        if (room) {
            ++backlog_messages;
            backlog_bytes += size;
        }
    }
    if (!room) {
        // A ping only asks whether the connector is alive.
        if (method == QLatin1String("ping")) {
            reply(id, QJsonObject{});
        } else {
            rpc_error(id, -32000,
                      QStringLiteral("Too many requests are waiting. Wait for their replies before sending more."));
        }
        return;
    }
    // Only the handshake reads its parameters; the others keep what names them.
    const QJsonObject kept = method == QLatin1String("initialize")
                                 ? message
                                 : QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    QMetaObject::invokeMethod(
        this,
        [this, kept, size] {
            {
                // Gives back the same size that was added, and drops the lock before handle() so
                // that no reply is written while the mutex is held.
                const std::lock_guard lock(mutex);
                --backlog_messages;
                backlog_bytes -= size;
            }
            handle(kept);
        },
        Qt::QueuedConnection);
}

void McpSession::Impl::connect_from_any_thread() {
    closed = false;
    ready = false;
    disconnected = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The client may have gone between the connect call and this queued step. The session
            // then shuts down instead of becoming ready.
            if (disconnected) {
                shutdown();
                return;
            }
            initialized = false;
            reset_event_memory();
            connection_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            cancel_requested = false;
            {
                // Frees the slot that a call of the previous connection may have left taken, since
                // handle() drops work without releasing it once disconnected.
                const std::lock_guard lock(mutex);
                running_request_id = QJsonValue::Null;
                busy = false;
            }
            // Set last, so a thread that waits for ready() feeds lines only after the state above
            // has been reset.
            ready = true;
        },
        Qt::QueuedConnection);
}

void McpSession::Impl::disconnect_from_any_thread() {
    ready = false;
    // Only the first disconnect of a connection goes on; repeated calls end here.
    if (disconnected.exchange(true)) {
        return;
    }
    {
        // The dispatcher expects the mutex to be held during the interrupt. The full stop must run
        // without it and follows in the queued step.
        const std::lock_guard lock(mutex);
        if (script_running) {
            cancel_requested = true;
            dispatcher->interrupt_from_any_thread();
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is tested again after the stop, so a run that has ended by then lets the
            // session shut down right here.
            if (script_running) {
                dispatcher->stop_active_run();
            }
            // A run that is still ending shuts the session down when it finishes.
            if (!script_running) {
                shutdown();
            }
        },
        Qt::QueuedConnection);
}

void McpSession::Impl::shutdown() {
    reset_event_memory();
    if (script_running) {
        dispatcher->stop_active_run();
    }
    dispatcher->session_shut_down();
    ready = false;
    // Set after the other steps, so whoever sees closed() turn true knows the running work was
    // told to stop and the dispatcher was informed.
    closed = true;
}

// Runs at both connect and shutdown, so no subscription, companion id or remembered selection of
// one client reaches the next.
void McpSession::Impl::reset_event_memory() {
    event_timer.stop();
    events_enabled = false;
    companion_id.clear();
    known_documents.clear();
    last_active_document = 0;
    last_selection.reset();
    last_state_token.clear();
    event_ticks = 0;
}

void McpSession::Impl::handle(const QJsonObject& message) {
    if (disconnected) {
        return;
    }
    const QJsonValue id = message.value("id");
    if (id.isUndefined()) {
        return;
    }
    const QString method = message.value("method").toString();
    if (method == QLatin1String("initialize")) {
        if (initialized) {
            rpc_error(id, -32600, QStringLiteral("The MCP connection is already initialized."));
            return;
        }
        initialized = true;
        dispatcher->initialize(*this, id, message.value("params").toObject());
        return;
    }
    // Comes before the initialized check, so a ping is answered even ahead of the handshake.
    if (method == QLatin1String("ping")) {
        reply(id, QJsonObject{});
        return;
    }
    const bool tool_call = method == QLatin1String("tools/call");
    if (!initialized) {
        // receive_line() already took the slot for this call. Without the release, each later tool
        // call on the connection would be refused as busy.
        if (tool_call) {
            release_request();
        }
        rpc_error(id, -32600, QStringLiteral("Initialize the MCP connection first."));
        return;
    }
    if (method == QLatin1String("tools/list")) {
        reply(id, QJsonObject{{"tools", mcp_tool_catalog()}});
        return;
    }
    if (tool_call) {
        check_tool_call(id, message);
        return;
    }
    rpc_error(id, -32601, QStringLiteral("Unknown MCP method."));
}

void McpSession::Impl::check_tool_call(const QJsonValue& id, const QJsonObject& message) {
    {
        std::unique_lock lock(mutex);
        // A cancelled call is refused unless its work had already begun; that one goes on to the
        // dispatcher, to be stopped as a running call.
        if (disconnected || (cancel_requested && !dispatcher->call_began(id))) {
            // The mutex must be free here, because fail_tool() takes it again through
            // release_request().
            lock.unlock();
            fail_tool(id, QStringLiteral("Operation cancelled."));
            return;
        }
    }
    const QJsonObject params = message.value("params").toObject();
    const QString name = params.value("name").toString();
    const QJsonValue arguments_value = params.value("arguments");
    // Missing arguments count as an empty object, while null or an array is refused.
    if (!arguments_value.isUndefined() && !arguments_value.isObject()) {
        fail_tool(id, QStringLiteral("Tool arguments must be an object."));
        return;
    }
    const QJsonObject arguments = arguments_value.toObject();

    const std::optional<QJsonObject> entry = find_tool(name);
    if (!entry) {
        // An unknown tool is a protocol error and not a tool result, so the slot is released by
        // hand instead of through fail_tool().
        release_request();
        rpc_error(id, -32602, QStringLiteral("Unknown tool."));
        return;
    }
    const QJsonObject schema = entry->value("inputSchema").toObject();
    const QJsonObject properties = schema.value("properties").toObject();
    // Arguments must be declared as well as correctly typed. With a single declared string
    // "script", both {"script":5} and {"scripts":"x"} fail, and the reply names the first
    // offending key.
    for (auto member = arguments.begin(); member != arguments.end(); ++member) {
        const QJsonValue declared = properties.value(member.key());
        if (declared.isUndefined() ||
            !has_declared_type(member.value(), declared.toObject().value("type").toString())) {
            fail_tool(id, QStringLiteral("Invalid tool argument: %1").arg(member.key()));
            return;
        }
    }
    for (const QJsonValue& required : schema.value("required").toArray()) {
        if (!arguments.contains(required.toString())) {
            fail_tool(id, QStringLiteral("Missing tool argument: %1").arg(required.toString()));
            return;
        }
    }
    // From here the slot stays taken until the dispatcher ends the call, now or later.
    dispatcher->call_tool(*this, McpToolCall{id, name, arguments, message});
}

void McpSession::Impl::send(const QJsonObject& message) {
    if (disconnected) {
        return;
    }
    QByteArray line = compact(message);
    // Compact JSON escapes line feeds inside strings, so this is the only one in the line and
    // marks its end.
    line.append('\n');
    write(line);
}

void McpSession::Impl::reply(const QJsonValue& id, const QJsonObject& result) {
    send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void McpSession::Impl::rpc_error(const QJsonValue& id, int code, const QString& message) {
    send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

void McpSession::Impl::tool_reply(const QJsonValue& id, const QJsonObject& result, bool is_error,
                                  QJsonArray content) {
    if (disconnected) {
        return;
    }
    tool_reply_text(id, compact(result), is_error, std::move(content));
}

void McpSession::Impl::tool_reply_text(const QJsonValue& id, const QByteArray& result_text, bool is_error,
                                       QJsonArray content) {
    if (disconnected) {
        return;
    }
    // The result is written once and stands both as the text item and as
    // "structuredContent"; the line is byte for byte what writing the whole
    // reply object gives, members in code-unit order.
    // Only the connector's own workspace tells of its replaced program file.
    QJsonArray notices;
    QByteArray noted_text;
    QJsonObject notice;
    // An attached session skips the notice call altogether, so its notices stay empty and the
    // result goes out unchanged.
    if (!attached && ui::add_connector_update_notice(notice, notices)) {
        // The result is read back only in the rare reply that carries the notice.
        QJsonObject noted = QJsonDocument::fromJson(result_text).object();
        noted.insert("updateNotice", notice.value("updateNotice"));
        noted_text = compact(noted);
    }
    const QByteArray& text = notices.isEmpty() ? result_text : noted_text;
    // For a result of 8,000 bytes the reservation is 16,000 + 1,000 + 256 = 17,256 bytes: two
    // copies, an eighth for escapes and a fixed part for the envelope. Text with more escapes only
    // makes the array grow.
    QByteArray line;
    // The text twice, once escaped: one allocation for a large state.
    line.reserve(text.size() * 2 + text.size() / 8 + 256);
    line += '{';
    // An undefined id is left out, just as QJsonObject drops undefined members.
    if (!id.isUndefined()) {
        line += "\"id\":" + compact_member(id) + ",";
    }
    line += "\"jsonrpc\":\"2.0\",\"result\":{\"content\":";
    // The text item comes last, its members in code-unit order, escaped from the bytes at once.
    if (content.isEmpty()) {
        line += '[';
    } else {
        // Items [a,b] lose their closing bracket and gain a comma, giving "[a,b," ready for the
        // text item.
        line += compact_member(content).chopped(1) + ',';
    }
    line += "{\"text\":";
    append_json_string(line, text);
    line += ",\"type\":\"text\"}";
    if (!notices.isEmpty()) {
        line += ',' + compact_member(notices).mid(1).chopped(1);
    }
    line += "],\"isError\":";
    line += is_error ? "true" : "false";
    // The text is pasted in unparsed, so callers must pass one complete compact JSON object. The
    // two braces close "result" and the message.
    line += ",\"structuredContent\":" + text + "}}\n";
    write(line);
}

void McpSession::Impl::complete_tool(const QJsonValue& id, const QJsonObject& result, bool is_error,
                                     QJsonArray content) {
    dispatcher->operation_finished();
    // Released before the reply is written; otherwise a client that sends its next call as soon as
    // it reads the reply could be told "busy".
    release_request();
    tool_reply(id, result, is_error, std::move(content));
}

void McpSession::Impl::complete_tool_text(const QJsonValue& id, const QByteArray& result_text, bool is_error,
                                          QJsonArray content) {
    dispatcher->operation_finished();
    release_request();
    tool_reply_text(id, result_text, is_error, std::move(content));
}

void McpSession::Impl::fail_tool(const QJsonValue& id, const QString& text) {
    // Read while the slot is still held. Once it is released, the next call's arrival may clear
    // the flag and a cancelled call would report "operation_failed".
    const char* code = cancel_requested ? "cancelled" : "operation_failed";
    complete_tool(id, QJsonObject{{"error", code}, {"message", without_direction_isolates(text)}}, true);
}

void McpSession::Impl::release_request() {
    const std::lock_guard lock(mutex);
    running_request_id = QJsonValue::Null;
    busy = false;
}

void McpSession::Impl::cancel_current(const QJsonValue& request_id) {
    const std::lock_guard lock(mutex);
    // Ids compare by type as well as value, so a cancel for "7" leaves a running request 7 alone.
    // A cancel for a call that has already ended does nothing.
    if (!busy || (!request_id.isUndefined() && request_id != running_request_id)) {
        return;
    }
    cancel_requested = true;
    // With no script running yet, the flag alone is enough: check_tool_call() sees it when the
    // queued call comes up.
    if (script_running) {
        dispatcher->interrupt_from_any_thread();
    }
    QMetaObject::invokeMethod(
        this,
        [this, running = running_request_id] {
            std::unique_lock gui_lock(mutex);
            // The slot may have changed hands before this step runs. If request 7 was cancelled
            // but ended and 8 now runs, the ids differ and 8 is not stopped.
            if (busy && running_request_id == running && cancel_requested && script_running) {
                gui_lock.unlock();
                dispatcher->stop_active_run();
            }
        },
        Qt::QueuedConnection);
}

void McpSession::Impl::post_event(const QJsonObject& event) {
    const bool companion_command =
        event.value("type").toString() == QLatin1String("companionCommand") && !companion_id.isEmpty();
    // Companion commands need only an announced companion id; other events also need
    // events_enabled. Neither goes out before "initialize".
    if (!initialized || disconnected || (!companion_command && !events_enabled)) {
        return;
    }
    send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/velmor/event"}, {"params", event}});
}

void McpSession::Impl::collect_log(int kind, const QString& text) {
    // At the limit the earliest entries are kept and later ones dropped.
    if (!script_pending || script_logs.size() >= kMcpLogEntryLimit) {
        return;
    }
    const char* level = kind == 2 ? "error" : kind == 1 ? "warning" : "info";
    // Direction isolates are removed before the cut, so the length limit applies to the text
    // actually sent.
    script_logs.append(
        QJsonObject{{"level", level}, {"text", without_direction_isolates(text).left(kMcpLogTextLimit)}});
}

}  // namespace velmor::ui
