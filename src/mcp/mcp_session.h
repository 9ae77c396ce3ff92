#pragma once

// One Model Context Protocol conversation: JSON-RPC 2.0 messages arrive one
// line at a time from a reading thread; framing errors, "busy" refusals and
// cancellations are answered on that thread at once, everything else runs on
// the GUI thread. Every reply is one compact JSON object followed by a line
// feed, handed to the creator's write function (called from both threads).

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

namespace velmor::ui {

class MainWindow;
class McpToolDispatcher;

class McpSession {
public:
    class Impl;
    using WriteFunction = std::function<void(const QByteArray&)>;

    // GUI thread. `attached` marks a client of a live editor window; `write`
    // receives every outgoing line and must accept calls from any thread;
    // `dispatcher` runs the tool calls. Neither may be empty. The session
    // starts closed and disconnected.
    McpSession(bool attached, WriteFunction write, std::unique_ptr<McpToolDispatcher> dispatcher);
    // GUI thread. A session that drives the window's workspace through its
    // script host, with the window's activity strip.
    McpSession(MainWindow& window, bool attached, WriteFunction write);
    // GUI thread; shuts the session down first. Work still queued for it is dropped.
    ~McpSession();

    McpSession(const McpSession&) = delete;
    McpSession& operator=(const McpSession&) = delete;

    // Any thread: begins a connection; lines may be fed once ready() is true.
    void connect_from_any_thread();
    [[nodiscard]] bool ready() const noexcept;
    [[nodiscard]] bool closed() const noexcept;
    // The reading thread: one line without its line feed.
    void receive_line(const QByteArray& line);
    // Any thread: the client has gone; a running script is stopped and the
    // session shuts down on the GUI thread.
    void disconnect_from_any_thread();
    // GUI thread: stops running work and marks the session closed; may run more than once.
    void shutdown();

    // GUI thread: sends one workspace or companion event when the client may have it.
    void post_event(const QJsonObject& event);
    // GUI thread: the id a companion client announced at "initialize"; empty when none.
    [[nodiscard]] QString companion_id() const;

private:
    std::unique_ptr<Impl> impl_;
};

// One "tools/call" request whose arguments passed the catalog's schema checks.
struct McpToolCall {
    QJsonValue id;
    QString name;
    QJsonObject arguments;
    // The whole request, for handling it again later.
    QJsonObject message;
};

// The seam through which a session runs its tool calls and stops the work
// they started.
class McpToolDispatcher {
public:
    virtual ~McpToolDispatcher();

    // GUI thread. The call must end exactly once, now or later, through the
    // session's complete_tool or fail_tool, or through release_request
    // followed by rpc_error.
    virtual void call_tool(McpSession::Impl& session, const McpToolCall& call) = 0;
    // Any thread, with the session mutex held: interrupts a running script
    // and may take no lock but the script engine's own.
    virtual void interrupt_from_any_thread() = 0;
    // GUI thread, without the session mutex: stops the running script.
    virtual void stop_active_run() = 0;

    // GUI thread, once, at the end of the session's construction.
    virtual void attach(McpSession::Impl& session);
    // GUI thread: the first "initialize" of a connection; must reply. The
    // default replies with the handshake result.
    virtual void initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params);
    // GUI thread: a tool call ended with a reply.
    virtual void operation_finished();
    // GUI thread: the session has shut down.
    virtual void session_shut_down();
    // GUI thread, with the session mutex held: whether the call with this id
    // began its work before it was dispatched, so a cancel that came since
    // stops it as a running call instead of refusing it. Takes no lock.
    virtual bool call_began(const QJsonValue& id);
};

}  // namespace velmor::ui
