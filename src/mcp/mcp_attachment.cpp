/*
 * Serves agents over a local socket on behalf of a running window. The constructor makes one
 * session per slot, then starts a thread that listens, writes a fresh token and loops in round().
 * Accepted sockets stay in waiting_ until their first line carries the token, then move to
 * clients_ with a free slot, where serve() passes their lines to the session. Replies come back
 * through the slot's outgoing buffer under its mutex, and an eventfd wakes the thread to send
 * them. Teardown ends the thread before it shuts the sessions down.
 */
#include "mcp/mcp_attachment.h"

#include "core/process/atomic_file.h"
#include "mcp/companion_environment.h"
#include "mcp/mcp_session.h"
#include "mcp/mcp_stdio.h"
#include "ui/menus/companion_menu.h"
#include "ui/shell/appimage_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <list>
#include <mutex>
#include <span>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

constexpr int kTokenBytes = 32;
// A token line is a few dozen bytes; more without a line feed is not one.
constexpr qsizetype kTokenLineLimit = 1024;
constexpr int kProbeWaitMs = 200;

QString system_error_text(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder that holds the endpoint, and whether it is the per-user folder this program makes.
QString endpoint_folder(const QString& endpoint) {
    return QFileInfo(endpoint).path();
}

// Uppercase digits are refused, which fits write_token: toHex() gives lowercase ones.
bool is_hex_token(const QByteArray& token) {
    if (token.size() != kTokenBytes * 2) {
        return false;
    }
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Writes a fresh token beside the socket; the folder is private, so an old file there is this user's own.
QString write_token(const QString& endpoint, QByteArray& token) {
    std::array<unsigned char, kTokenBytes> random{};
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal or give fewer bytes than asked, so the loop goes on
    // from where it stopped.
    while (filled < random.size()) {
        const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return QStringLiteral("No random token: %1").arg(system_error_text(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // The 32 bytes become 64 digits, stored without a line feed; the reader accepts exactly that
    // length.
    token = QByteArray(reinterpret_cast<const char*>(random.data()), kTokenBytes).toHex();
    const QByteArray path = QFile::encodeName(mcp_attachment_token_path(endpoint));
    // A token of an earlier run goes first, so that the new one is made owner-only.
    ::unlink(path.constData());
    try {
        write_file_bytes_atomically(std::filesystem::path(path.toStdString()),
                                    std::as_bytes(std::span(token.constData(), static_cast<std::size_t>(token.size()))),
                                    "Cannot write the token file", "Cannot write the token file", 0600);
    } catch (const FileReplacementError& failure) {
        return QStringLiteral("Cannot write the token file: %1")
            .arg(failure.reason() ? QString::fromStdString(failure.reason().message()) : QStringLiteral("unknown"));
    }
    return {};
}

// A name nobody answers on is removed only when it is a socket of this user.
void remove_stale_socket(const QString& endpoint) {
    const QByteArray path = QFile::encodeName(endpoint);
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link is not taken for the socket it points to
    // and stays where it is.
    if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid()) {
        ::unlink(path.constData());
    }
}

}  // namespace

QString mcp_attachment_endpoint_name(const QString& home, const QString& application_folder) {
    // The line feed keeps the two parts apart: without it, "/a" with "/b/c" and "/a/b" with "/c"
    // would give the same key.
    const QByteArray key = (home + QLatin1Char('\n') + application_folder).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("VelmorMcp-") + QString::fromLatin1(digest.left(32));
}

QString mcp_attachment_folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QDir::cleanPath(runtime + QStringLiteral("/velmor"));
    }
    // The temporary folder may be shared between users, so the uid keeps their folders apart.
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/velmor-%1").arg(::geteuid()));
}

QString mcp_attachment_endpoint() {
    const QString chosen = qEnvironmentVariable("VELMOR_MCP_ENDPOINT");
    // A relative path such as "run/x" is also taken as it stands and so depends on the working
    // directory.
    if (chosen.contains(QLatin1Char('/'))) {
        return chosen;
    }
    if (!chosen.isEmpty()) {
        return mcp_attachment_folder() + QLatin1Char('/') + chosen;
    }
    // An AppImage mounts at a new folder each run: one name serves every run of it.
    const QString application_folder = ui::appimage_file_path().isEmpty()
                                           ? QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath()
                                           : QStringLiteral("appimage");
    return mcp_attachment_folder() + QLatin1Char('/') +
           mcp_attachment_endpoint_name(QDir::homePath(), application_folder);
}

QString check_private_endpoint_folder(const QString& endpoint, bool create) {
    const QString folder = endpoint_folder(endpoint);
    const QByteArray path = QFile::encodeName(folder);
    // Only the last folder of the path is made, so a missing parent is an error. A folder that
    // already exists is no failure here; the checks below judge it, whoever made it.
    if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("Cannot make the folder %1: %2").arg(folder, system_error_text(errno));
    }
    struct stat info {};
    // With lstat a symbolic link is seen as a link, so the folder test below refuses it even when
    // it points to a private folder.
    if (::lstat(path.constData(), &info) != 0) {
        return QStringLiteral("The folder %1 is missing: %2").arg(folder, system_error_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("%1 is not a real folder.").arg(folder);
    }
    if (info.st_uid != ::geteuid()) {
        return QStringLiteral("The folder %1 belongs to another user.").arg(folder);
    }
    // Any permission bit for group or others is enough to refuse: 0750 leaves 050, while 0700
    // leaves 0.
    if ((info.st_mode & 077) != 0) {
        return QStringLiteral("The folder %1 is open to other users.").arg(folder);
    }
    return {};
}

QString mcp_attachment_token_path(const QString& endpoint) {
    return endpoint + QStringLiteral(".token");
}

std::optional<QByteArray> read_mcp_attachment_token(const QString& endpoint) {
    const QByteArray path = QFile::encodeName(mcp_attachment_token_path(endpoint));
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO that has no writer. The checks that follow use the open descriptor, so they describe
    // the same file that is then read, even if the name is replaced meanwhile.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> token;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0) {
        // One byte more than a token: a longer file fills all 65 bytes and fails the length test,
        // instead of being cut to something that looks valid.
        char text[kTokenBytes * 2 + 1];
        qsizetype filled = 0;
        while (filled < static_cast<qsizetype>(sizeof text)) {
            const ssize_t count = ::read(descriptor, text + filled, sizeof text - filled);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            filled += count;
        }
        const QByteArray read(text, filled);
        if (is_hex_token(read)) {
            token = read;
        }
    }
    ::close(descriptor);
    return token;
}

// The kernel records these credentials when the connection is made; the peer does not send them
// itself.
std::optional<unsigned> local_socket_peer_uid(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return std::nullopt;
    }
    return static_cast<unsigned>(credentials.uid);
}

bool same_secret(const QByteArray& left, const QByteArray& right) {
    if (left.size() != right.size()) {
        return false;
    }
    // Each XOR is zero only for equal bytes, and the OR keeps every bit once set: 'a' against 'b'
    // gives 3, which no later byte can clear. The loop must not leave early, or its time would
    // tell how many leading bytes match.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i) {
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    }
    return difference == 0;
}

// Two threads share this object. The one that constructs and destroys it owns the sessions'
// lifetime; waiting_, clients_ and token_ are used by the server thread alone and need no lock.
class McpAttachment::Impl {
public:
    // Slots and their sessions are made once and reused by one client after another. The mutex
    // guards outgoing, which the session's callback fills and the server thread empties.
    struct Slot {
        std::mutex mutex;
        QByteArray outgoing;
        std::unique_ptr<McpSession> session;
        // Server thread only: a client holds the slot.
        bool held = false;
    };

    Impl(MainWindow& window, const QString& endpoint) : endpoint_(endpoint) {
        for (Slot& slot : slots_) {
            // The callback keeps a reference to its slot, which holds because the slots sit in a
            // fixed array inside this object.
            slot.session = std::make_unique<McpSession>(window, true, [this, &slot](const QByteArray& line) {
                {
                    // The lock ends before wake(), so the server thread is not woken only to wait
                    // for this mutex.
                    const std::lock_guard lock(slot.mutex);
                    slot.outgoing += line;
                }
                wake();
            });
        }
        std::promise<QString> listened;
        std::future<QString> result = listened.get_future();
        // Started in the constructor's body, when the members declared after thread_, which run()
        // uses, exist too.
        thread_.reset(QThread::create([this, &listened] { run(listened); }));
        thread_->start(QThread::InheritPriority);
        // A thread that could not be started is neither running nor finished,
        // and would never answer.
        if (!thread_->isRunning() && !thread_->isFinished()) {
            error_ = QStringLiteral("The listening thread could not be started.");
            return;
        }
        // Waits for listen() to end. run() holds a reference to the promise on this stack, so the
        // constructor must not return before the answer is there.
        error_ = result.get();
    }

    ~Impl() {
        // Set before the wake, so that the woken thread finds it when it tests its loop condition.
        stop_ = true;
        wake();
        thread_->wait();
        // Only after the wait: until it ends, run() still calls into the sessions to disconnect
        // its clients.
        for (Slot& slot : slots_) {
            slot.session->shutdown();
        }
        thread_.reset();
        // No session is left to ring the descriptor once it is closed.
        for (Slot& slot : slots_) {
            slot.session.reset();
        }
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
        }
    }

    QString error_;
    std::array<Slot, kMcpAttachmentSlots> slots_;

private:
    // A connection that has not shown the token yet. The clock runs from its acceptance.
    struct Waiting {
        std::unique_ptr<QLocalSocket> socket;
        QByteArray buffer;
        QElapsedTimer clock;
    };
    // An admitted connection. The buffer keeps an unfinished line between reads, and the slot is
    // borrowed from slots_.
    struct Client {
        std::unique_ptr<QLocalSocket> socket;
        QByteArray buffer;
        Slot* slot = nullptr;
    };

    QString listen(QLocalServer& server) {
        if (QString refusal = check_private_endpoint_folder(endpoint_, true); !refusal.isEmpty()) {
            return refusal;
        }
        // Bound in place, never renamed over the name: a live window's socket is not replaced.
        server.setSocketOptions(QLocalServer::NoOptions);
        if (!server.listen(endpoint_)) {
            QLocalSocket probe;
            // The name is in use or left over from an earlier run. A connection within 200 ms
            // means that a live server has it, and the first listen error is reported; otherwise
            // the name is treated as stale.
            probe.connectToServer(endpoint_);
            if (probe.waitForConnected(kProbeWaitMs)) {
                probe.abort();
                return server.errorString();
            }
            // Checked again because the probe took time and the removal that follows acts on this
            // folder.
            if (QString refusal = check_private_endpoint_folder(endpoint_, false); !refusal.isEmpty()) {
                return refusal;
            }
            remove_stale_socket(endpoint_);
            if (!server.listen(endpoint_)) {
                return server.errorString();
            }
        }
        ::chmod(QFile::encodeName(endpoint_).constData(), 0600);
        // Written only once the name is won; any sooner, a failed start would replace the token of
        // the live server that holds the name.
        if (QString failure = write_token(endpoint_, token_); !failure.isEmpty()) {
            server.close();
            return failure;
        }
        return {};
    }

    void run(std::promise<QString>& listened) {
        // Made here because Qt's socket objects belong to the thread that creates them. This
        // thread runs no event loop, so progress comes from the waitFor calls.
        QLocalServer server;
        const QString failure = listen(server);
        // Releases the constructor, whose stack holds the promise, so `listened` must not be used
        // after this.
        listened.set_value(failure);
        if (!failure.isEmpty()) {
            return;
        }
        while (!stop_) {
            round(server);
        }
        for (Client& client : clients_) {
            client.socket->abort();
            client.slot->session->disconnect_from_any_thread();
            client.slot->held = false;
        }
        // Destroys the sockets on the thread that has been using them, not later with the rest of
        // the object.
        clients_.clear();
        waiting_.clear();
        ::unlink(QFile::encodeName(mcp_attachment_token_path(endpoint_)).constData());
        server.close();
    }

    void round(QLocalServer& server) {
        // With nobody connected this is the loop's only sleep, and the eventfd is not watched
        // here, so stop_ is noticed after at most about 25 ms. Otherwise it does not wait, as
        // check_token() and wait_for_work() do their own waiting.
        server.waitForNewConnection(clients_.empty() && waiting_.empty() ? 25 : 0);
        while (QLocalSocket* accepted = server.nextPendingConnection()) {
            std::unique_ptr<QLocalSocket> socket(accepted);
            // The server is the parent of the sockets it hands out; without this, both it and the
            // unique_ptr would own the socket.
            socket->setParent(nullptr);
            // Only this user's programs may speak to the window.
            if (local_socket_peer_uid(socket->socketDescriptor()) != ::geteuid()) {
                socket->abort();
                continue;
            }
            Waiting waiting{std::move(socket), {}, {}};
            waiting.clock.start();
            waiting_.push_back(std::move(waiting));
        }
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            it = check_token(it) ? waiting_.erase(it) : std::next(it);
        }
        if (!clients_.empty()) {
            wait_for_work(server);
        }
        for (auto it = clients_.begin(); it != clients_.end();) {
            it = serve(*it) ? std::next(it) : clients_.erase(it);
        }
    }

    void wake() const {
        // The eventfd adds up the writes, so several wakes before the next read count as one. A
        // write that fails because the counter is full loses nothing, as the descriptor is
        // readable already.
        if (wake_fd_ >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wake_fd_, &one, sizeof one);
        }
    }

    // Sleeps until a client speaks, a reply is queued, a connection arrives
    // or 10 ms pass, so a queued reply goes out at once.
    void wait_for_work(QLocalServer& server) {
        std::vector<pollfd> watched;
        bool ready = false;
        if (wake_fd_ >= 0) {
            watched.push_back(pollfd{wake_fd_, POLLIN, 0});
        }
        if (server.socketDescriptor() >= 0) {
            watched.push_back(pollfd{static_cast<int>(server.socketDescriptor()), POLLIN, 0});
        }
        for (const Client& client : clients_) {
            // Bytes already in the socket's own buffer no longer show in poll(), and unsent bytes
            // or a closed socket also need a turn of serve(). Any of these makes the poll below
            // return at once instead of sleeping.
            if (client.socket->bytesAvailable() > 0 || client.socket->bytesToWrite() > 0 ||
                client.socket->socketDescriptor() < 0) {
                ready = true;
            } else {
                watched.push_back(pollfd{static_cast<int>(client.socket->socketDescriptor()), POLLIN, 0});
            }
        }
        (void)::poll(watched.data(), watched.size(), ready ? 0 : 10);
        if (wake_fd_ >= 0) {
            // Resets the counter, or each later poll would return at once. It comes before serve()
            // takes the replies: one queued after this read rings again, and one queued before it
            // is already in the buffer.
            std::uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
    }

    // True when the waiting connection is done with: admitted, refused or gone.
    bool check_token(std::list<Waiting>::iterator it) {
        Waiting& waiting = *it;
        if (waiting.socket->state() != QLocalSocket::ConnectedState) {
            waiting.socket->abort();
            return true;
        }
        if (waiting.socket->bytesAvailable() == 0) {
            // At most 1 ms for each waiting connection, so a silent one hardly delays the admitted
            // clients.
            waiting.socket->waitForReadyRead(1);
        }
        waiting.buffer += waiting.socket->read(kTokenLineLimit);
        const qsizetype line_feed = waiting.buffer.indexOf('\n');
        if (line_feed < 0) {
            // The clock is not restarted by new bytes, so sending the line slowly does not extend
            // the 2000 ms.
            if (waiting.buffer.size() >= kTokenLineLimit || waiting.clock.elapsed() >= kMcpAttachmentTokenLimitMs) {
                waiting.socket->abort();
                return true;
            }
            return false;
        }
        const QJsonObject message = QJsonDocument::fromJson(waiting.buffer.left(line_feed)).object();
        // Text that is not a JSON object ends up as an empty token here, which same_secret refuses
        // by its length.
        const QByteArray offered = message.value("velmorAttachToken").toString().toLatin1();
        if (!same_secret(offered, token_)) {
            waiting.socket->abort();
            return true;
        }
        Slot* free_slot = nullptr;
        for (Slot& slot : slots_) {
            // held turns false as soon as the client has left, while its session may not be closed
            // yet; such a slot is passed over.
            if (!slot.held && slot.session->closed()) {
                free_slot = &slot;
                break;
            }
        }
        if (free_slot == nullptr) {
            waiting.socket->abort();
            return true;
        }
        {
            // Replies meant for the slot's previous client must not reach the new one.
            const std::lock_guard lock(free_slot->mutex);
            free_slot->outgoing.clear();
        }
        free_slot->session->connect_from_any_thread();
        // No other client is served during this wait. The stop_ test is needed because the
        // destructor blocks in wait(): a session that never became ready would otherwise hang both
        // threads.
        while (!free_slot->session->ready() && !stop_) {
            QThread::msleep(5);
        }
        free_slot->held = true;
        Client client{std::move(waiting.socket), waiting.buffer.mid(line_feed + 1), free_slot};
        // Lines that came with the token are the client's first requests.
        QByteArray early;
        // Moves the bytes out, so that they go in as new data and client.buffer starts empty for
        // an unfinished last line.
        early.swap(client.buffer);
        assemble_mcp_lines(early, client.buffer,
                           [&client](const QByteArray& line) { client.slot->session->receive_line(line); });
        clients_.push_back(std::move(client));
        return true;
    }

    // False when the client has gone.
    bool serve(Client& client) {
        QLocalSocket& socket = *client.socket;
        if (socket.state() != QLocalSocket::ConnectedState) {
            socket.abort();
            client.slot->session->disconnect_from_any_thread();
            client.slot->held = false;
            return false;
        }
        if (socket.bytesAvailable() == 0) {
            // Takes in what the socket holds without waiting.
            socket.waitForReadyRead(0);
        }
        // One bounded read per turn; what is left makes the next wait_for_work() return at once,
        // after the other clients had their turn.
        const QByteArray data = socket.read(static_cast<qint64>(kMcpReadChunkBytes));
        if (!data.isEmpty()) {
            assemble_mcp_lines(data, client.buffer,
                               [&client](const QByteArray& line) { client.slot->session->receive_line(line); });
        }
        QByteArray outgoing;
        {
            // Only the swap happens under the lock, so a session that queues a reply never waits
            // for the socket.
            const std::lock_guard lock(client.slot->mutex);
            outgoing.swap(client.slot->outgoing);
        }
        if (!outgoing.isEmpty()) {
            socket.write(outgoing);
        }
        if (socket.bytesToWrite() > 0) {
            // A slow reader holds the thread for 10 ms at most per turn; the rest stays in the
            // socket's buffer for later turns.
            socket.waitForBytesWritten(10);
        }
        return true;
    }

    const QString endpoint_;
    QByteArray token_;
    // Rung when a session queues a reply (or on stop), so the serving thread wakes.
    const int wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stop_{false};
    std::unique_ptr<QThread> thread_;
    std::list<Waiting> waiting_;
    std::list<Client> clients_;
};

McpAttachment::Impl* McpAttachment::active_ = nullptr;

McpAttachment::McpAttachment(MainWindow& window, const QString& endpoint)
    : impl_(std::make_unique<Impl>(window, endpoint)) {
    active_ = impl_.get();
    // The window's Companions menu reaches attached companions through this server.
    set_companion_connection({&McpAttachment::companion_attached, &McpAttachment::send_companion_command,
                              &companion_environment});
}

McpAttachment::~McpAttachment() {
    // A newer attachment may have taken over active_; its pointer and menu connection are then
    // left alone.
    if (active_ == impl_.get()) {
        active_ = nullptr;
        set_companion_connection({});
    }
    // Last, so that the static functions no longer find this object through active_ while it is
    // torn down.
    impl_.reset();
}

QString McpAttachment::error() const {
    return impl_->error_;
}

bool McpAttachment::send_companion_command(const QString& companion_id, const QString& action) {
    if (active_ == nullptr || companion_id.isEmpty()) {
        return false;
    }
    bool sent = false;
    for (Impl::Slot& slot : active_->slots_) {
        if (slot.session->ready() && slot.session->companion_id() == companion_id) {
            slot.session->post_event(
                QJsonObject{{"type", "companionCommand"}, {"companion", companion_id}, {"action", action}});
            // The loop goes on after a hit, as several sessions may report the same companion id.
            sent = true;
        }
    }
    return sent;
}

bool McpAttachment::companion_attached(const QString& companion_id) {
    // An empty id would otherwise match a ready session whose own companion id is empty.
    if (active_ == nullptr || companion_id.isEmpty()) {
        return false;
    }
    for (const Impl::Slot& slot : active_->slots_) {
        if (slot.session->ready() && slot.session->companion_id() == companion_id) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::ui
