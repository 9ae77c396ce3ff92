#pragma once

// The session's implementation, shared by the request dispatcher and the
// workspace events. It lives on the GUI thread and is the context of every
// call posted there; the members marked "any thread" may be called from the
// reading thread too.

#include "mcp/mcp_session.h"

#include <QJsonArray>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace velmor::ui {

// Lines longer than this are refused without being parsed.
inline constexpr qsizetype kMcpRequestLimit = 16777216;
// A script reply carries at most this many log entries, each at most kMcpLogTextLimit UTF-16 code units.
inline constexpr qsizetype kMcpLogEntryLimit = 1000;
inline constexpr qsizetype kMcpLogTextLimit = 16000;
// Requests waiting for the GUI thread are held to this many and this many
// bytes of request lines; past that they are answered on the reading thread,
// so input that arrives while the GUI thread is busy cannot pile up.
inline constexpr qsizetype kMcpBacklogMessages = 1024;
inline constexpr qsizetype kMcpBacklogBytes = kMcpRequestLimit;

class McpSession::Impl : public QObject {
public:
    Impl(bool attached, WriteFunction write, std::unique_ptr<McpToolDispatcher> dispatcher);
    ~Impl() override;

    // Intake and connection, any thread.
    void receive_line(const QByteArray& line);
    void connect_from_any_thread();
    void disconnect_from_any_thread();
    // GUI thread.
    void shutdown();
    // GUI thread: one posted message; answers the protocol methods and passes
    // checked tool calls to the dispatcher.
    void handle(const QJsonObject& message);

    // Replies (any thread). Nothing is written once `disconnected` is set.
    void send(const QJsonObject& message);
    void reply(const QJsonValue& id, const QJsonObject& result);
    void rpc_error(const QJsonValue& id, int code, const QString& message);
    // Appends the result's compact JSON as a text item after `content`.
    void tool_reply(const QJsonValue& id, const QJsonObject& result, bool is_error, QJsonArray content = {});
    // The same with the result given as its compact JSON text, as Qt's
    // compact writer gives it.
    void tool_reply_text(const QJsonValue& id, const QByteArray& result_text, bool is_error, QJsonArray content = {});
    // Ends the tool call in flight and replies.
    void complete_tool(const QJsonValue& id, const QJsonObject& result, bool is_error, QJsonArray content = {});
    void complete_tool_text(const QJsonValue& id, const QByteArray& result_text, bool is_error,
                            QJsonArray content = {});
    // Ends the call with {"error", "message"}: "cancelled" when a cancellation
    // is pending, else "operation_failed"; direction isolates are removed from the text.
    void fail_tool(const QJsonValue& id, const QString& text);
    // Ends the tool call in flight without replying.
    void release_request();
    // Any thread: cancels the call in flight when `request_id` is undefined or equals its id.
    void cancel_current(const QJsonValue& request_id);
    // GUI thread: collects one script host message while a script reply is owed.
    void collect_log(int kind, const QString& text);
    // GUI thread: sends the event as a "notifications/velmor/event" when allowed.
    void post_event(const QJsonObject& event);

    const bool attached;
    const WriteFunction write;
    const std::unique_ptr<McpToolDispatcher> dispatcher;

    // Lowercase, hyphenated, without braces; made anew at every connection.
    QString connection_id;

    // Workspace event memory, reset by every connection and by shutdown.
    QTimer event_timer;
    bool events_enabled = false;
    QString companion_id;
    std::vector<std::int64_t> known_documents;
    std::int64_t last_active_document = 0;
    std::optional<QRect> last_selection;
    QString last_state_token;
    std::int32_t event_ticks = 0;

    std::atomic<bool> script_running{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> closed{true};

    // Guards `busy` and `running_request_id`, and orders the changes of
    // `cancel_requested` and `script_running` made together with them.
    std::mutex mutex;
    bool busy = false;
    QJsonValue running_request_id{QJsonValue::Null};
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> disconnected{true};

    // Requests posted to the GUI thread and not yet handled, with the sizes
    // of their lines; guarded by `mutex`. Tool calls are not counted: `busy`
    // already holds them to one.
    qsizetype backlog_messages = 0;
    qsizetype backlog_bytes = 0;

    // GUI thread only.
    bool initialized = false;
    bool script_pending = false;
    QJsonValue script_request_id{QJsonValue::Null};
    QJsonArray script_logs;

private:
    void reset_event_memory();
    // Reading thread: posts a request that is not a tool call to the GUI
    // thread, or answers it at once when the backlog is full.
    void post_request(const QJsonObject& message, const QJsonValue& id, const QString& method, qsizetype size);
    void check_tool_call(const QJsonValue& id, const QJsonObject& message);
};

}  // namespace velmor::ui
