#pragma once

// One running editor per user. A starting process claims the single-instance
// name: when an instance already listens, the process hands it its request (a
// list of strings it does not interpret) over a local socket; otherwise it
// becomes the listening instance and receives the requests of later
// processes. The socket is made for the claiming user only, and connections
// from any other user are dropped unread. A lock file next to the name makes
// simultaneous claims take turns. Received requests are queued for the thread
// that owns the server object (the GUI thread), which takes them when
// request_ready() is emitted. Nothing in velmor-mcp claims the name.
//
// Wire format of one request (one per connection, no answer): a QDataStream
// at version Qt_5_15, big-endian, holding one QStringList; it ends where the
// client closes the connection. An empty, short or corrupt request arrives as
// an empty list.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QThread;

namespace velmor::ui {

// "VELMOR_SINGLE_INSTANCE_NAME" when set and not empty; otherwise
// "Velmor-SingleInstance-" followed by USERNAME, or USER when USERNAME is empty.
[[nodiscard]] QString single_instance_server_name();
// A relative name: the temporary folder joined with the name, every unit that
// is not a letter, a digit, "-", "." or "_" made "_", and ".lock"; an
// absolute name only gains ".lock".
[[nodiscard]] QString single_instance_lock_path(const QString& name);
// True when a connection to the name was made (and the request written).
bool forward_to_single_instance(const QString& name, const QStringList& request);

struct SingleInstanceClaimOptions {
    int lock_wait_ms = 3000;    // how long to retry the claim lock; 0 tries once
    int stale_lock_ms = 10000;  // a lock file older than this is abandoned
};

enum class SingleInstanceClaimResult { Forwarded = 0, Primary = 1, Failed = 2 };

class SingleInstanceServer : public QObject {
    Q_OBJECT

public:
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

    // Starts the server thread when needed and listens there; blocks until
    // the listen has run. A closed server can listen again.
    bool listen(const QString& name);
    [[nodiscard]] bool is_listening() const noexcept { return listening_; }
    // The queued requests, oldest first; the queue is empty afterwards.
    [[nodiscard]] std::vector<QStringList> take_requests();
    // Stops the thread (waits for it) and deletes the local server.
    void close();

signals:
    void request_ready();

private:
    void accept_connections(QLocalServer* server);
    void deliver(const QStringList& request);

    QThread* thread_ = nullptr;
    QLocalServer* server_ = nullptr;
    bool listening_ = false;
    std::vector<QStringList> requests_;
};

// Forwarded when another instance took the request, Primary when this server
// now listens, Failed when neither. Blocks its caller (see the options).
SingleInstanceClaimResult claim_single_instance(SingleInstanceServer& server, const QString& name,
                                                const QStringList& request, const SingleInstanceClaimOptions& options);

// The process of the server end of a connected socket; never known here.
[[nodiscard]] std::optional<qint64> local_socket_server_process_id(const QLocalSocket& socket);
// Lets the serving process come to the front; this platform has no such call.
bool allow_local_socket_server_to_take_foreground(const QLocalSocket& socket);

}  // namespace velmor::ui
