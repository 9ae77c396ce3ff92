#pragma once

// The relay of "velmor-mcp --attach": it answers the agent's handshake,
// "ping", "tools/list" and get_help itself, passes every other tool call to
// the attachment server of the window the person has open, and tells the
// agent whether a retry is safe when that window is missing or goes away.
// GUI thread only.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace velmor {

// The relay's own handshake request id and how long a connection may take.
inline constexpr const char* kProxyInitializeId = "velmor-proxy-initialize";
inline constexpr int kProxyConnectLimitMs = 2000;

class AttachedProxy : public QObject {
public:
    using WriteFunction = std::function<void(const QByteArray&)>;

    // `endpoint` is the server's socket path; `write` gets every line for the agent.
    explicit AttachedProxy(QString endpoint, WriteFunction write);
    ~AttachedProxy() override;

    AttachedProxy(const AttachedProxy&) = delete;
    AttachedProxy& operator=(const AttachedProxy&) = delete;

    // One complete line from the agent, without its line feed.
    void handle_line(const QByteArray& line);

private:
    void handle_tool_call(const QJsonValue& id, const QJsonObject& message);
    void start_connection();
    void workspace_connected();
    void read_workspace();
    void write_workspace(const QJsonObject& message);
    void forward_pending();
    void unavailable();

    void send(const QJsonObject& message);
    void reply(const QJsonValue& id, const QJsonObject& result);
    void rpc_error(const QJsonValue& id, int code, const QString& message);
    void tool_reply(const QJsonValue& id, QJsonObject structured, bool is_error);

    const QString endpoint_;
    const WriteFunction write_;
    QLocalSocket socket_;
    QTimer connect_timer_;
    QByteArray workspace_buffer_;
    QJsonObject client_params_;
    QJsonObject pending_;
    bool client_initialized_ = false;
    bool workspace_ready_ = false;
    bool forwarded_ = false;
    bool aborting_ = false;
};

}  // namespace velmor
