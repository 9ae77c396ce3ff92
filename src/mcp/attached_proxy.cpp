/*
 * Relays MCP requests from a client to a running Velmor workspace over a local socket, and keeps
 * answering the client when that workspace is absent. handle_line answers the handshake, ping, the
 * tool list and help itself; other tool calls wait in pending_, which holds one call at a time. A
 * call is forwarded once the socket is connected and the workspace has answered the proxy's own
 * initialize. read_workspace passes replies back and frees the slot. Connection failures meet in
 * unavailable(), which resets the connection and answers the waiting call according to whether it
 * had been forwarded.
 */
#include "mcp/attached_proxy.h"

#include "mcp/connector_update_notice.h"
#include "ui/shell/control_skill_folder.h"
#include "mcp/mcp_attachment.h"
#include "mcp/mcp_stdio.h"
#include "mcp/mcp_tool_catalog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

#include <exception>

#include <unistd.h>

namespace velmor {

namespace {

constexpr const char* kInvalidMessage = "Invalid JSON-RPC message.";
// Answers a call that was not forwarded, so nothing can have changed and a retry is harmless.
constexpr const char* kUnavailableMessage =
    "The Velmor workspace is unavailable. Open Velmor from the same installation, or disconnect another attached "
    "client, then call get_info again. This MCP connection remains available. No separate workspace was created.";
// Answers a call that was already forwarded. Whether the workspace carried it out is unknown, so
// the text warns against repeating it.
constexpr const char* kDisconnectedMessage =
    "The Velmor workspace disconnected during this request. Changes may have been made. Do not repeat the edit "
    "automatically. Open Velmor from the same installation, call get_info, and inspect the document before "
    "continuing.";

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool known_tool(const QString& name) {
    // Searches the same catalog that tools/list returns, so a tool the client was not offered is
    // refused before it can occupy pending_.
    for (const QJsonValue& entry : ui::mcp_tool_catalog()) {
        if (entry.toObject().value("name").toString() == name) {
            return true;
        }
    }
    return false;
}

// The calls that may open a connection: they only look.
bool observing_tool(const QString& name) {
    return name == QLatin1String("get_info") || name == QLatin1String("get_state") ||
           name == QLatin1String("get_preview");
}

}  // namespace

AttachedProxy::AttachedProxy(QString endpoint, WriteFunction write)
    : endpoint_(std::move(endpoint)), write_(std::move(write)) {
    connect_timer_.setSingleShot(true);
    connect(&connect_timer_, &QTimer::timeout, this, [this] { unavailable(); });
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] { unavailable(); });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] {
        // abort() can emit this signal while the proxy itself is closing the socket. Without the
        // guard, a deliberate reset would be handled as a lost workspace.
        if (aborting_) {
            return;
        }
        // Reads what the socket still holds before giving up, so a reply that arrived just before
        // the close can still complete its call. If it does, unavailable() finds pending_ empty
        // and sends nothing.
        read_workspace();
        unavailable();
    });
    connect(&socket_, &QLocalSocket::connected, this, [this] { workspace_connected(); });
    connect(&socket_, &QLocalSocket::readyRead, this, [this] { read_workspace(); });
}

AttachedProxy::~AttachedProxy() {
    connect_timer_.stop();
    // The signals are cut before abort(), so that closing the socket cannot call back into an
    // object being destroyed or write to the client.
    socket_.disconnect(this);
    aborting_ = true;
    socket_.abort();
}

void AttachedProxy::handle_line(const QByteArray& line) {
    if (line.size() >= kMcpLineBufferLimit) {
        // The line is refused before it is parsed, so its id is unknown and the error carries
        // null, as for malformed JSON.
        rpc_error(QJsonValue::Null, -32700, QStringLiteral("The request exceeds 16 MiB."));
        return;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        rpc_error(QJsonValue::Null, -32700, QLatin1String(kInvalidMessage));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue method_value = message.value("method");
    const QString method = method_value.isString() ? method_value.toString() : QString();
    const QJsonValue id = message.value("id");
    const QJsonValue version = message.value("jsonrpc");
    // A missing id is allowed and marks a notification. An explicit null, a boolean, an array or
    // an object is refused.
    if (!version.isString() || version.toString() != QLatin1String("2.0") || method.isEmpty() ||
        !(id.isUndefined() || id.isDouble() || id.isString())) {
        rpc_error(QJsonValue::Null, -32600, QLatin1String(kInvalidMessage));
        return;
    }

    if (id.isUndefined()) {
        // Notifications get no error reply. A cancellation acts just when its requestId equals the
        // id of the waiting call; a late one for a finished call is dropped here, as are other
        // notifications.
        if (method != QLatin1String("notifications/cancelled") || pending_.isEmpty() ||
            message.value("params").toObject().value("requestId") != pending_.value("id")) {
            return;
        }
        // The workspace already has the call, so it must do the cancelling. pending_ stays
        // occupied until its reply arrives, which keeps a second call from overlapping the first.
        if (forwarded_) {
            write_workspace(message);
            return;
        }
        // The call is still waiting for the connection. Its id is saved and pending_ emptied
        // before unavailable() closes the socket; otherwise the client would get two replies to
        // one id, first "workspace_unavailable" and then "cancelled".
        const QJsonValue dropped = pending_.value("id");
        pending_ = {};
        unavailable();
        tool_reply(dropped, QJsonObject{{"error", "cancelled"}, {"message", "Operation cancelled."}}, true);
        return;
    }

    if (method == QLatin1String("initialize")) {
        if (client_initialized_) {
            rpc_error(id, -32600, QStringLiteral("The MCP connection is already initialized."));
            return;
        }
        client_initialized_ = true;
        // Kept because the workspace needs its own handshake later: workspace_connected sends
        // these parameters again on each new connection, so the client initializes once however
        // often the workspace comes and goes.
        client_params_ = message.value("params").toObject();
        reply(id, ui::mcp_initialize_result(client_params_));
        return;
    }
    // Placed before the initialization check, so a client may ping at any time.
    if (method == QLatin1String("ping")) {
        reply(id, QJsonObject{});
        return;
    }
    if (!client_initialized_) {
        rpc_error(id, -32600, QStringLiteral("Initialize the MCP connection first."));
        return;
    }
    if (method == QLatin1String("tools/list")) {
        reply(id, QJsonObject{{"tools", ui::mcp_tool_catalog()}});
        return;
    }
    if (method == QLatin1String("tools/call")) {
        handle_tool_call(id, message);
        return;
    }
    rpc_error(id, -32601, QStringLiteral("Unknown MCP method."));
}

void AttachedProxy::handle_tool_call(const QJsonValue& id, const QJsonObject& message) {
    // One slot is enough to match replies by id and to know which call a lost connection affects.
    // The check comes first, so even get_help is answered "busy" while another call waits.
    if (!pending_.isEmpty()) {
        tool_reply(id,
                   QJsonObject{{"error", "busy"},
                               {"message", "Another operation is running. Wait for its reply before retrying."}},
                   true);
        return;
    }
    const QJsonObject params = message.value("params").toObject();
    const QString name = params.value("name").toString();
    const QJsonValue arguments = params.value("arguments");
    const auto tool_error = [this, &id](const QString& text) {
        tool_reply(id, QJsonObject{{"error", "tool_error"}, {"message", text}}, true);
    };
    if (!arguments.isUndefined() && !arguments.isObject()) {
        tool_error(QStringLiteral("Tool arguments must be an object."));
        return;
    }
    if (!known_tool(name)) {
        tool_error(QStringLiteral("Unknown MCP tool."));
        return;
    }
    // Help is answered here and needs no workspace. The one accepted argument is a string "topic";
    // the first other member is named in the error.
    if (name == QLatin1String("get_help")) {
        const QJsonObject members = arguments.toObject();
        for (auto member = members.begin(); member != members.end(); ++member) {
            if (member.key() != QLatin1String("topic") || !member.value().isString()) {
                tool_error(QStringLiteral("Invalid tool argument: %1").arg(member.key()));
                return;
            }
        }
        // Turns a failure to build the help into a tool error, so the client still gets a reply to
        // its id.
        try {
            tool_reply(id, ui::mcp_help_result(members), false);
        } catch (const std::exception& failure) {
            tool_error(QString::fromUtf8(failure.what()));
        }
        return;
    }
    // Both fields are set before any connection work, because unavailable() reads them to decide
    // whom to answer and how. A stale forwarded_ would report a call that was not sent as possibly
    // carried out.
    pending_ = message;
    forwarded_ = false;
    // A connected socket is not enough: until the workspace has answered initialize,
    // workspace_ready_ is false and a forwarded call would arrive in the middle of the handshake.
    if (workspace_ready_ && socket_.state() == QLocalSocket::ConnectedState) {
        forward_pending();
        return;
    }
    if (observing_tool(name)) {
        start_connection();
        return;
    }
    // An edit never opens a connection: the agent first looks at the window it edits.
    unavailable();
}

void AttachedProxy::start_connection() {
    // Half a line left from an earlier connection would otherwise be joined to the first line of
    // the new one and break the handshake.
    workspace_buffer_.clear();
    // The limit covers connecting and the handshake together. It is stopped in read_workspace once
    // initialize is answered, or in unavailable(), so a workspace that accepts but stays silent
    // cannot hold the call forever.
    connect_timer_.start(kProxyConnectLimitMs);
    // A folder or token another user could have planted is no window of this user's.
    if (!ui::check_private_endpoint_folder(endpoint_, false).isEmpty() ||
        !ui::read_mcp_attachment_token(endpoint_)) {
        unavailable();
        return;
    }
    if (socket_.state() != QLocalSocket::UnconnectedState) {
        // The old socket is closed under aborting_, so its signals do not fail the call that is
        // waiting for the new connection.
        aborting_ = true;
        socket_.abort();
        aborting_ = false;
    }
    socket_.connectToServer(endpoint_, QIODevice::ReadWrite);
}

void AttachedProxy::workspace_connected() {
    const std::optional<unsigned> peer = ui::local_socket_peer_uid(socket_.socketDescriptor());
    const std::optional<QByteArray> token = ui::read_mcp_attachment_token(endpoint_);
    // The process at the other end must run as the same user before the token is sent to it. An
    // unknown peer is an empty optional, which compares unequal to the user id and is refused too.
    if (peer != ::geteuid() || !token) {
        unavailable();
        return;
    }
    // The token goes first and initialize second. read_workspace takes the first line that comes
    // back as the answer to initialize, so this order and that check belong together.
    write_workspace(QJsonObject{{"velmorAttachToken", QString::fromLatin1(*token)}});
    write_workspace(QJsonObject{{"jsonrpc", "2.0"},
                                {"id", kProxyInitializeId},
                                {"method", "initialize"},
                                {"params", client_params_}});
}

void AttachedProxy::read_workspace() {
    workspace_buffer_ += socket_.readAll();
    qsizetype line_feed = 0;
    // Data arrives in chunks that need not match lines: one chunk may complete several messages,
    // and an unfinished tail stays in the buffer until its line feed comes.
    while ((line_feed = workspace_buffer_.indexOf('\n')) >= 0) {
        const QByteArray line = workspace_buffer_.left(line_feed);
        workspace_buffer_.remove(0, line_feed + 1);
        QJsonParseError parse_error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
        if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
            // After a line that is not a JSON object the stream is no longer relied on: the
            // connection is dropped and the waiting call gets its error.
            unavailable();
            return;
        }
        QJsonObject message = document.object();
        if (!workspace_ready_) {
            // The first message must answer the proxy's own initialize with a result object. It is
            // consumed here and not shown to the client, which did not send that request.
            if (message.value("id") != QJsonValue(QLatin1String(kProxyInitializeId)) ||
                !message.value("result").isObject()) {
                unavailable();
                return;
            }
            workspace_ready_ = true;
            connect_timer_.stop();
            // The initialized notification has to precede the first tool call, as the MCP
            // handshake requires, so the waiting call is forwarded after it.
            write_workspace(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
            forward_pending();
            continue;
        }
        // A reply to the waiting call frees the slot, whether it is a result or an error.
        // Notifications and messages with another id pass on to the client without freeing it.
        if (!pending_.isEmpty() && message.value("id") == pending_.value("id") &&
            (message.contains("result") || message.contains("error"))) {
            pending_ = {};
            forwarded_ = false;
        }
        QJsonObject result = message.value("result").toObject();
        if (result.contains("content")) {
            QJsonObject structured = result.value("structuredContent").toObject();
            // Serialized before the notice is added, since this text is what identifies the
            // content item that mirrors the structured content. Taken afterwards, it would match
            // nothing and the item would keep its old text.
            const QString before = QString::fromUtf8(compact(structured));
            QJsonArray notices;
            if (ui::add_connector_update_notice(structured, notices)) {
                // The structured content's own text item shows the notice too.
                QJsonArray content = result.value("content").toArray();
                for (qsizetype index = 0; index < content.size(); ++index) {
                    QJsonObject item = content.at(index).toObject();
                    if (item.value("type") == QLatin1String("text") && item.value("text").toString() == before) {
                        item.insert("text", QString::fromUtf8(compact(structured)));
                        content.replace(index, item);
                        break;
                    }
                }
                for (const QJsonValue& notice : notices) {
                    content.append(notice);
                }
                // Qt's JSON classes hold values, so the edited copies must be put back level by
                // level: content and structured content into the result, then the result into the
                // message.
                result.insert("structuredContent", structured);
                result.insert("content", content);
                message.insert("result", result);
                send(message);
                continue;
            }
        }
        // Without a notice the original bytes are passed on, which keeps the workspace's own
        // formatting and number spelling.
        write_(line + '\n');
    }
}

void AttachedProxy::write_workspace(const QJsonObject& message) {
    QByteArray line = compact(message);
    line.append('\n');
    // write() returns -1 on failure, which is below the line's size as well, so an error and a
    // short write both end the connection. Callers must expect pending_ to be empty afterwards.
    if (socket_.write(line) < line.size()) {
        unavailable();
    }
}

void AttachedProxy::forward_pending() {
    if (pending_.isEmpty()) {
        return;
    }
    // Set before the write, because a failing write calls unavailable() at once. Part of the call
    // may have left by then, so the client must be told that changes are possible.
    forwarded_ = true;
    write_workspace(pending_);
}

void AttachedProxy::unavailable() {
    if (aborting_) {
        return;
    }
    connect_timer_.stop();
    workspace_ready_ = false;
    // The state is copied and cleared before the socket is closed and the reply sent. A further
    // call then finds pending_ empty and stops after the reset, so one lost call gets one answer
    // even if several signals report the same failure.
    const QJsonObject pending = pending_;
    const bool forwarded = forwarded_;
    pending_ = {};
    forwarded_ = false;
    aborting_ = true;
    socket_.abort();
    aborting_ = false;
    if (pending.isEmpty()) {
        return;
    }
    // A call still waiting yields "workspace_unavailable" with retrySafe true; a forwarded one
    // yields "workspace_disconnected" with retrySafe false.
    tool_reply(pending.value("id"),
               QJsonObject{{"error", forwarded ? "workspace_disconnected" : "workspace_unavailable"},
                           {"message", forwarded ? kDisconnectedMessage : kUnavailableMessage},
                           {"workspace", "attached"},
                           {"workspaceAvailable", false},
                           {"liveWindowAttachment", false},
                           {"requiresExpectedState", true},
                           {"skillDirectory", ui::ai_control_skill_directory()},
                           {"version", QCoreApplication::applicationVersion()},
                           {"retrySafe", !forwarded}},
               true);
}

void AttachedProxy::send(const QJsonObject& message) {
    QByteArray line = compact(message);
    // Messages are separated by line feeds. Compact JSON contains none of its own, since those
    // inside strings are escaped.
    line.append('\n');
    write_(line);
}

void AttachedProxy::reply(const QJsonValue& id, const QJsonObject& result) {
    send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void AttachedProxy::rpc_error(const QJsonValue& id, int code, const QString& message) {
    // For requests that fail as JSON-RPC, such as a bad message or an unknown method. Failures of
    // a tool go through tool_reply instead, as a result with isError set.
    send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

void AttachedProxy::tool_reply(const QJsonValue& id, QJsonObject structured, bool is_error) {
    QJsonArray notices;
    (void)ui::add_connector_update_notice(structured, notices);
    // The text is made after the notice has been added to structured, so the text item and
    // structuredContent say the same. read_workspace keeps the same agreement for replies from the
    // workspace.
    QJsonArray content{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8(compact(structured))}}};
    for (const QJsonValue& notice : notices) {
        content.append(notice);
    }
    reply(id, QJsonObject{{"content", content}, {"structuredContent", structured}, {"isError", is_error}});
}

}  // namespace velmor
