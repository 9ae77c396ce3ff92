/*
 * Lets one process hold a local socket name while later ones send it their request, a list of
 * strings. claim_single_instance tries for a lock file, then either connects and sends or starts
 * listening. The listening side runs on its own thread, so connections are taken while the owner's
 * thread is busy. accept_connections gathers bytes until the sender disconnects, then queues
 * deliver to the owner's thread, where request_ready announces what take_requests hands out.
 */
#include "ui/shell/single_instance_server.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace velmor::ui {

namespace {

constexpr int kConnectWaitMs = 300;
constexpr int kWriteWaitMs = 1000;
constexpr int kLockRetryMs = 10;

// Surrogates are refused because half a pair cannot be judged as a letter. Each refused unit
// becomes an underscore in the lock's file name: "a/b:c" gives "a_b_c".
[[nodiscard]] bool allowed_in_lock_name(QChar unit) {
    const char16_t code = unit.unicode();
    if (code < 0x80) {
        return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
               code == u'-' || code == u'.' || code == u'_';
    }
    return !unit.isSurrogate() && unit.isLetterOrNumber();
}

// Only a process of the listening user may hand a request in: the socket
// file is the user's alone, and this holds even where the file's mode is not
// honoured or a descriptor was passed on.
[[nodiscard]] bool peer_is_this_user(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    // When the kernel gives no credentials, the peer counts as a stranger.
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
}

// The stream version must match the one in send_request. Bytes cut short give an empty list, which
// is still delivered.
[[nodiscard]] QStringList decode_request(const QByteArray& bytes) {
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    QStringList request;
    stream >> request;
    if (stream.status() != QDataStream::Ok) {
        request.clear();
    }
    return request;
}

void send_request(QLocalSocket& socket, const QStringList& request) {
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_15);
        stream << request;
    }
    socket.write(bytes);
    socket.flush();
    (void)socket.waitForBytesWritten(kWriteWaitMs);
    // The disconnect marks the end of the request, as the receiver decodes only then. The state
    // check avoids waiting on a socket that has already closed.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        (void)socket.waitForDisconnected(kWriteWaitMs);
    }
}

}  // namespace

QString single_instance_server_name() {
    const QString configured = qEnvironmentVariable("VELMOR_SINGLE_INSTANCE_NAME");
    if (!configured.isEmpty()) {
        return configured;
    }
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    return QStringLiteral("Velmor-SingleInstance-") + user;
}

QString single_instance_lock_path(const QString& name) {
    if (!QDir::isRelativePath(name)) {
        return name + QStringLiteral(".lock");
    }
    QString safe = name;
    for (QChar& unit : safe) {
        if (!allowed_in_lock_name(unit)) {
            unit = QLatin1Char('_');
        }
    }
    return QDir(QDir::tempPath()).filePath(safe + QStringLiteral(".lock"));
}

// True means only that a connection was made within 300 ms; a failed write is not reported.
bool forward_to_single_instance(const QString& name, const QStringList& request) {
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs)) {
        return false;
    }
    send_request(socket, request);
    return true;
}

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent) {}

SingleInstanceServer::~SingleInstanceServer() {
    // The thread must stop first, since its connection handlers use this object.
    close();
    requests_.clear();
}

bool SingleInstanceServer::listen(const QString& name) {
    if (thread_ == nullptr) {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("velmor-single-instance"));
        // Made without a parent, because an object with one cannot be moved to another thread. The
        // finished signal later deletes it on the thread it lives on.
        server_ = new QLocalServer;
        server_->moveToThread(thread_);
        connect(thread_, &QThread::finished, server_, &QObject::deleteLater);
        QLocalServer* server = server_;
        connect(server_, &QLocalServer::newConnection, server_, [this, server] { accept_connections(server); });
        thread_->start(QThread::InheritPriority);
    }
    QLocalServer* server = server_;
    bool listening = false;
    // The server must start on its own thread, where its socket events arrive. The caller blocks
    // until the result is written, so calling listen from that thread would deadlock.
    QMetaObject::invokeMethod(
        server_,
        [server, name] {
            server->setSocketOptions(QLocalServer::UserAccessOption);
            return server->listen(name);
        },
        Qt::BlockingQueuedConnection, &listening);
    listening_ = listening;
    return listening_;
}

void SingleInstanceServer::accept_connections(QLocalServer* server) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!peer_is_this_user(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [this, socket, buffer] {
            buffer->append(socket->readAll());
            const QStringList request = decode_request(*buffer);
            QMetaObject::invokeMethod(this, [this, request] { deliver(request); }, Qt::QueuedConnection);
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] { buffer->append(socket->readAll()); });
        connect(socket, &QLocalSocket::disconnected, socket, finish);
        if (socket->state() == QLocalSocket::UnconnectedState) {
            // Closed before it was taken: what it sent is all there is.
            disconnect(socket, &QLocalSocket::disconnected, socket, nullptr);
            finish();
        }
    }
}

void SingleInstanceServer::deliver(const QStringList& request) {
    requests_.push_back(request);
    emit request_ready();
}

// Empties the queue, so each request is handed out once; one call may return several.
std::vector<QStringList> SingleInstanceServer::take_requests() {
    return std::exchange(requests_, {});
}

void SingleInstanceServer::close() {
    if (thread_ == nullptr) {
        return;
    }
    // The order matters: quit ends the event loop, wait lets the server be deleted on its thread,
    // and only then may the thread object go. Clearing the pointers lets a later listen start
    // afresh.
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    server_ = nullptr;
    listening_ = false;
}

SingleInstanceClaimResult claim_single_instance(SingleInstanceServer& server, const QString& name,
                                                const QStringList& request, const SingleInstanceClaimOptions& options) {
    QLockFile lock(single_instance_lock_path(name));
    lock.setStaleLockTime(options.stale_lock_ms);
    // QDeadlineTimer takes -1 as forever, so a negative wait is raised to zero, which gives a
    // single try.
    const QDeadlineTimer deadline(std::max(0, options.lock_wait_ms));
    bool locked = lock.tryLock(0);
    // Only a lock held by another is waited for; other errors end the loop, and the claim goes on
    // without the lock.
    while (!locked && lock.error() == QLockFile::LockFailedError && !deadline.hasExpired()) {
        QThread::msleep(kLockRetryMs);
        locked = lock.tryLock(0);
    }

    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(kConnectWaitMs)) {
        // The lock guards the choice between connecting and listening, so it is freed before the
        // slower send. On the other paths it is held until return, so that a process waiting for
        // it finds the listener already started.
        if (locked) {
            lock.unlock();
        }
        send_request(socket, request);
        return SingleInstanceClaimResult::Forwarded;
    }
    if (server.listen(name)) {
        return SingleInstanceClaimResult::Primary;
    }
    // A process that died leaves its socket file behind.
    QLocalServer::removeServer(name);
    return server.listen(name) ? SingleInstanceClaimResult::Primary : SingleInstanceClaimResult::Failed;
}

std::optional<qint64> local_socket_server_process_id(const QLocalSocket& /*socket*/) {
    return std::nullopt;
}

bool allow_local_socket_server_to_take_foreground(const QLocalSocket& /*socket*/) {
    return false;
}

}  // namespace velmor::ui
