/*
 * Checks how a main window serves JSON-RPC lines over a Unix socket, how its endpoint is named,
 * and which folders, token files and peers it accepts. The endpoint tests call free functions with
 * temporary folders and environment variables. The others take a MainWindow from a fixture, open
 * an McpAttachment on it and talk to it through FakeClient. Client and window share one thread, so
 * FakeClient pumps the Qt event loop while it waits, which gives the window its turn. The
 * attachment has to exist before a default client does, because that client reads the endpoint's
 * token file and sends the token as its first line.
 */
#include "mcp/mcp_attachment.h"

#include "scripting/script_engine_host.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "ui/shell/appimage_paths.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::ui {
namespace {

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order the sender
// wrote them in.
std::string text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A client of the attachment server as the relay speaks to it, line by line.
class FakeClient {
public:
    // Connects and, unless told not to, sends the token line.
    explicit FakeClient(const QString& endpoint, std::optional<QByteArray> token_line = std::nullopt) {
        socket_.connectToServer(endpoint);
        // The kernel completes a Unix socket connection once it is queued on the listener, so this
        // can be true for a client the window will drop a moment later.
        connected_ = socket_.waitForConnected(2000);
        // A given token_line replaces the default bytes as they stand: it may hold several lines,
        // lack a newline, or be empty so that nothing is sent.
        if (!token_line) {
            const std::optional<QByteArray> token = read_mcp_attachment_token(endpoint);
            // A missing or refused token file does not stop the client. It sends an empty token,
            // and the failure shows up later as a missing reply.
            token_line = QByteArray(R"({"velmorAttachToken":")") + token.value_or("") + "\"}\n";
        }
        send(*token_line);
    }
    [[nodiscard]] bool connected() const { return connected_; }

    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        // Stops when all is written, or when a wait of one second fails. Unsent bytes then stay in
        // the socket's buffer and can still go out while next() pumps events, which matters for
        // messages larger than the kernel's buffer.
        while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(1000)) {
        }
    }
    // Empty params leave the key out altogether instead of sending an empty object.
    void request(int id, const char* method, const QJsonObject& params = {}) {
        QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
        if (!params.isEmpty()) {
            message.insert("params", params);
        }
        // Compact JSON contains no raw line break, so the appended one is what ends the message.
        send(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    // Takes the reply to id 0 off the stream, so the following next() belongs to a later request.
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    void initialize() {
        request(0, "initialize", QJsonObject{{"protocolVersion", "2025-06-18"}});
        const std::optional<QJsonObject> reply = next();
        ASSERT_TRUE(reply && reply->contains("result"));
    }

    // The next line from the window; none when the window closed the connection or nothing came.
    std::optional<QJsonObject> next(int limit_ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        // The buffer is looked at before the clock and the connection, so a line that has already
        // arrived is returned even after the window has closed.
        while (!buffer_.contains('\n')) {
            // A closed socket may still hold unread bytes, hence the second condition. The time
            // limit is checked between rounds only, so one long event handler can overrun it.
            if (clock.elapsed() > limit_ms || (socket_.state() != QLocalSocket::ConnectedState &&
                                               socket_.bytesAvailable() == 0)) {
                return std::nullopt;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            socket_.waitForReadyRead(3);
            buffer_ += socket_.readAll();
        }
        const qsizetype end = buffer_.indexOf('\n');
        // A line that is not a JSON object comes back as an empty object, not as none.
        const QJsonObject message = QJsonDocument::fromJson(buffer_.left(end)).object();
        // Removes one line with its break and keeps the rest: when two replies arrive in one read,
        // the second waits here for the next call.
        buffer_.remove(0, end + 1);
        return message;
    }
    // True when the window ends the connection within the limit without a byte sent.
    bool dropped_silently(int limit_ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (socket_.state() == QLocalSocket::ConnectedState && clock.elapsed() < limit_ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            socket_.waitForReadyRead(3);
            buffer_ += socket_.readAll();
        }
        // Bytes can arrive together with the close, after the last read in the loop. Without this
        // read, a reply sent just before the drop would go unnoticed.
        buffer_ += socket_.readAll();
        // Bytes left over from an earlier next() count as well. A socket that never connected also
        // gives true; connected() tells the two apart.
        return socket_.state() != QLocalSocket::ConnectedState && buffer_.isEmpty();
    }
    // Closes at once, without waiting for unsent bytes.
    void leave() { socket_.abort(); }
    // The descriptor still belongs to socket_, so a caller may shut the connection down through it
    // but must not close it.
    [[nodiscard]] qintptr descriptor() const { return socket_.socketDescriptor(); }

private:
    QLocalSocket socket_;
    QByteArray buffer_;
    bool connected_ = false;
};

// Gives each test its own window with settings, recovery data and endpoint in temporary folders.
// Attachments are locals of the test body, so they are gone before the window they refer to is
// destroyed.
class McpAttachmentTest : public testing::Test {
protected:
    McpAttachmentTest() {
        // Both locations are set before the window is built, so that its construction already sees
        // the temporary folders.
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<MainWindow>();
        window_->show();
    }
    ~McpAttachmentTest() override {
        // The window goes first, while its settings root and recovery folder are still in force.
        // Left to member destruction, it would close after both had been reset.
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }

    // QTemporaryDir creates its folder for the owner alone, which is what the attachment demands
    // of the folder that holds its socket.
    QString endpoint() const { return folder_.path() + "/endpoint"; }

    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
};

// The prefix has 10 characters and the hex part 32, which makes 42. Equal inputs have to repeat
// the name, and changing either input has to change it.
TEST(McpAttachmentEndpoint, TheNameIsFortyTwoCharactersOfLowercaseHexPerHomeAndInstallation) {
    const QRegularExpression shape("^VelmorMcp-[0-9a-f]{32}$");
    const QString first = mcp_attachment_endpoint_name("/home/ann", "/opt/velmor");
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(first, mcp_attachment_endpoint_name("/home/ann", "/opt/velmor"));
    EXPECT_NE(first, mcp_attachment_endpoint_name("/home/bob", "/opt/velmor"));
    EXPECT_NE(first, mcp_attachment_endpoint_name("/home/ann", "/opt/velmor-2"));
}

TEST(McpAttachmentEndpoint, TheVariableNamesAFileInThePrivateFolderOrAWholePath) {
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/test");
    struct Case {
        const char* variable;
        QString expected;
    } const cases[] = {
        {"", {}},  // the derived name
        {"Chosen", "/run/user/test/velmor/Chosen"},
        {"/some/where/socket", "/some/where/socket"},
    };
    for (const Case& c : cases) {
        const test::ScopedEnv chosen("VELMOR_MCP_ENDPOINT", c.variable);
        const QString endpoint = mcp_attachment_endpoint();
        // An empty expectation marks the derived name, which is matched by shape because it
        // depends on the home folder and the installation.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(QRegularExpression("^/run/user/test/velmor/VelmorMcp-[0-9a-f]{32}$").match(endpoint).hasMatch())
                << endpoint.toStdString();
        } else {
            EXPECT_EQ(endpoint, c.expected) << c.variable;
        }
    }
    const test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", "");
    // Without a runtime folder, the user id keeps users apart in the shared temporary folder: with
    // /tmp and user 1000 the result is /tmp/velmor-1000.
    EXPECT_EQ(mcp_attachment_folder(), QDir::cleanPath(QDir::tempPath() + QStringLiteral("/velmor-%1").arg(geteuid())));
}

TEST(McpAttachmentEndpoint, AnAppImageRunUsesOneNameWhereverItIsMounted) {
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/test");
    const test::ScopedEnv chosen("VELMOR_MCP_ENDPOINT", "");
    QTemporaryDir root;
    const QString image = root.filePath("Velmor.AppImage");
    // An empty file is enough, since the path only has to name an existing file.
    QFile(image).open(QIODevice::WriteOnly);
    // The installation part is the fixed word "appimage", not a path. An AppImage is mounted at a
    // changing place, so a name derived from the executable's path would differ between runs.
    const QString by_appimage =
        "/run/user/test/velmor/" + mcp_attachment_endpoint_name(QDir::homePath(), QStringLiteral("appimage"));
    {
        const test::ScopedEnv appimage("APPIMAGE", image.toUtf8().constData());
        EXPECT_EQ(ui::appimage_file_path(), image);
        EXPECT_EQ(ui::user_visible_executable_path(), image);
        EXPECT_EQ(mcp_attachment_endpoint(), by_appimage);
    }
    // A folder or a missing file is no AppImage.
    for (const QString& path : {root.path(), root.filePath("missing.AppImage")}) {
        const test::ScopedEnv appimage("APPIMAGE", path.toUtf8().constData());
        EXPECT_TRUE(ui::appimage_file_path().isEmpty()) << path.toStdString();
        EXPECT_EQ(ui::user_visible_executable_path(), QCoreApplication::applicationFilePath());
        EXPECT_NE(mcp_attachment_endpoint(), by_appimage);
    }
}

TEST(McpAttachmentEndpoint, OnlyAPrivateRealFolderOfThisUserHoldsTheEndpoint) {
    QTemporaryDir root;
    const QString open_folder = root.path() + "/open";
    const QString real = root.path() + "/real";
    const QString link = root.path() + "/link";
    const QString file = root.path() + "/file";
    // This folder stays refused even with create set: asking for creation does not make an
    // existing open folder acceptable.
    ASSERT_EQ(mkdir(QFile::encodeName(open_folder).constData(), 0755), 0);
    ASSERT_EQ(mkdir(QFile::encodeName(real).constData(), 0700), 0);
    // The link leads to a folder that is accepted under its own path, so its refusal comes from
    // the link itself.
    ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        QString folder;
        bool create;
        bool private_folder;
    } const cases[] = {
        {open_folder, true, false}, {link, false, false},          {file, false, false},
        {real, false, true},        {root.path() + "/new", true, true}, {root.path() + "/missing", false, false},
    };
    for (const Case& c : cases) {
        // Takes the path of the endpoint and judges the folder around it. An empty text means
        // accepted, otherwise it gives the reason.
        const QString refusal = check_private_endpoint_folder(c.folder + "/endpoint", c.create);
        EXPECT_EQ(refusal.isEmpty(), c.private_folder) << c.folder.toStdString() << ": " << refusal.toStdString();
    }
    // The word struct is needed because the function stat hides the type of the same name. The
    // folder looked at is the one the "/new" case had the check create.
    struct stat made {};
    ASSERT_EQ(stat(QFile::encodeName(root.path() + "/new").constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
}

TEST(McpAttachmentEndpoint, OnlyAPrivateTokenFileOfThisUserIsRead) {
    QTemporaryDir folder;
    const QString endpoint = folder.path() + "/endpoint";
    const QString token_path = mcp_attachment_token_path(endpoint);
    // A token is 64 hexadecimal digits. The refused cases each change one property of the accepted
    // one, so a wrong result points at a single rule.
    const QByteArray good(64, 'a');
    struct Case {
        const char* name;
        QByteArray content;
        mode_t mode;
        bool link;
        bool foreign;
        bool accepted;
    } const cases[] = {
        {"private", good, 0600, false, false, true},
        {"readable by others", good, 0644, false, false, false},
        {"a link to a private file", good, 0600, true, false, false},
        {"not hexadecimal", QByteArray(64, 'z'), 0600, false, false, false},
        {"too short", QByteArray(63, 'a'), 0600, false, false, false},
        {"another user's", good, 0600, false, true, false},
    };
    for (const Case& c : cases) {
        if (c.foreign && geteuid() != 0) {
            continue;  // only root can give a file away
        }
        // Mode, owner and link would otherwise carry over. After the link case, for example,
        // opening token_path for writing would follow the link and fill its target.
        QFile::remove(token_path);
        QFile::remove(token_path + ".target");
        const QString written = c.link ? token_path + ".target" : token_path;
        {
            QFile out(written);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        // Set explicitly because the mode of a newly created file depends on the umask. The inner
        // scope has closed the file by now, so its content is on disk before it is read.
        chmod(QFile::encodeName(written).constData(), c.mode);
        if (c.link) {
            ASSERT_EQ(symlink(QFile::encodeName(written).constData(), QFile::encodeName(token_path).constData()), 0);
        }
        if (c.foreign) {
            // Any user other than root would do here, as this step is reached only when the test
            // itself runs as root.
            ASSERT_EQ(chown(QFile::encodeName(written).constData(), 65534, 65534), 0);
        }
        const std::optional<QByteArray> token = read_mcp_attachment_token(endpoint);
        EXPECT_EQ(token.has_value(), c.accepted) << c.name;
    }
}

// "abce" differs in the last byte only and "abc" is a prefix, so neither an early stop nor a
// comparison over the shorter length would pass.
TEST(McpAttachmentEndpoint, SecretsCompareByLengthAndEveryByte) {
    EXPECT_TRUE(same_secret("abcd", "abcd"));
    EXPECT_FALSE(same_secret("abcd", "abce"));
    EXPECT_FALSE(same_secret("abcd", "abc"));
    EXPECT_FALSE(same_secret("", "a"));
}

TEST_F(McpAttachmentTest, ServesLinesWholeAndInOrderAndRefusesOverlongOnes) {
    McpAttachment attachment(*window_, endpoint());
    ASSERT_TRUE(attachment.error().isEmpty()) << attachment.error().toStdString();
    struct stat token {};
    // lstat looks at the path itself, so a link in place of the token file would show the link's
    // own mode instead of its target's.
    ASSERT_EQ(lstat(QFile::encodeName(mcp_attachment_token_path(endpoint())).constData(), &token), 0);
    EXPECT_EQ(token.st_mode & 0777, 0600u);

    FakeClient client(endpoint());
    ASSERT_TRUE(client.connected());
    // Two lines in one write.
    client.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                "\n"
                R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                "\n");
    std::optional<QJsonObject> reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 1);
    EXPECT_TRUE(reply->value("result").isObject());
    reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 2);

    // One line in two writes.
    client.send(R"({"jsonrpc":"2.0","id":3,)");
    // Gives the window a chance to read the half line by itself. Without it, both writes could
    // arrive as one piece and the joining of parts would go untested.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    client.send(R"("method":"ping"})" "\n");
    reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(text(*reply), R"({"id":3,"jsonrpc":"2.0","result":{}})");

    // 16 MiB and one byte, then the session goes on.
    client.send(QByteArray(16 * 1024 * 1024 + 1, 'x') + '\n');
    reply = client.next(60000);
    ASSERT_TRUE(reply);
    // -32700 is the parse error of JSON-RPC. The request that follows shows that the overlong line
    // was discarded up to its line break and did not spill into the next message.
    EXPECT_EQ(reply->value("error")["code"].toInt(), -32700);
    EXPECT_EQ(reply->value("error")["message"].toString(), "The request exceeds 16 MiB.");
    client.request(4, "tools/call", QJsonObject{{"name", "get_info"}});
    reply = client.next();
    ASSERT_TRUE(reply);
    const QJsonObject info = reply->value("result")["structuredContent"].toObject();
    EXPECT_EQ(info.value("workspace"), "attached");
    EXPECT_EQ(info.value("requiresExpectedState"), true);
}

TEST_F(McpAttachmentTest, AConnectionWithoutTheRightTokenIsDroppedWithoutAReply) {
    McpAttachment attachment(*window_, endpoint());
    ASSERT_TRUE(attachment.error().isEmpty());
    const QByteArray initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})" "\n";
    struct Case {
        const char* name;
        QByteArray first_lines;
    } const cases[] = {
        {"a wrong token", R"({"velmorAttachToken":")" + QByteArray(64, '0') + "\"}\n" + initialize},
        {"a request first", initialize},
        {"nothing within the limit", ""},
        {"an endless first line", QByteArray(4096, 'a')},
    };
    for (const Case& c : cases) {
        // The case's bytes take the place of the token line, so a valid token is never sent here.
        FakeClient client(endpoint(), c.first_lines);
        ASSERT_TRUE(client.connected()) << c.name;
        // The silent client is dropped only when the window's own time limit runs out, so the wait
        // has to be longer than that limit; 3000 ms is the margin.
        EXPECT_TRUE(client.dropped_silently(kMcpAttachmentTokenLimitMs + 3000)) << c.name;
    }
}

TEST_F(McpAttachmentTest, AFifthClientIsDroppedAndALeftSlotIsReusedOnceClosed) {
    McpAttachment attachment(*window_, endpoint());
    ASSERT_TRUE(attachment.error().isEmpty());
    std::vector<std::unique_ptr<FakeClient>> clients;
    for (int i = 0; i < kMcpAttachmentSlots; ++i) {
        clients.push_back(std::make_unique<FakeClient>(endpoint()));
        // Waiting for the reply proves that this client holds a slot. A mere connection could
        // still be queued, and the extra client might then be served in its place.
        clients.back()->initialize();
    }
    FakeClient fifth(endpoint());
    EXPECT_TRUE(fifth.dropped_silently());

    clients.front()->leave();
    // Leaves a null pointer at index 0, which is why the last loop starts at 1.
    clients.front().reset();
    // The slot comes back once its session has closed; until then a newcomer is turned away.
    std::unique_ptr<FakeClient> newcomer;
    EXPECT_TRUE(test::wait_until([&] {
        // A client that was turned away cannot be used again, so each attempt opens a new
        // connection. The previous one is closed by the assignment.
        newcomer = std::make_unique<FakeClient>(endpoint());
        newcomer->request(1, "ping");
        return newcomer->next(500).has_value();
    }));
    // The remaining clients must have kept their sessions while one left and others were turned
    // away.
    for (std::size_t i = 1; i < clients.size(); ++i) {
        clients[i]->request(9, "ping");
        EXPECT_TRUE(clients[i]->next().has_value()) << i;
    }
}

TEST_F(McpAttachmentTest, AClientThatLeavesStopsItsScript) {
    McpAttachment attachment(*window_, endpoint());
    ASSERT_TRUE(attachment.error().isEmpty());
    FakeClient client(endpoint());
    client.initialize();
    client.request(1, "tools/call", QJsonObject{{"name", "get_state"}});
    const std::optional<QJsonObject> state = client.next();
    ASSERT_TRUE(state);
    // Scripts have to name the state they expect, so the token from get_state is passed on with
    // the call.
    const QString token = state->value("result")["structuredContent"]["stateToken"].toString();
    client.request(2, "tools/call",
                   QJsonObject{{"name", "execute_script"},
                               {"arguments", QJsonObject{{"code", "while (true) {}"}, {"expectedState", token}}}});
    // The script holds the GUI thread, so the client leaves from a thread of its own.
    ScriptEngineHost& host = *window_->script_engine_host();
    std::atomic<bool> left_while_running{false};
    // The raw descriptor is copied beforehand because a QLocalSocket must not be used from another
    // thread.
    std::thread leaving([&host, &left_while_running, descriptor = client.descriptor()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Records that the script really was running when the client left. Otherwise a script that
        // never started or ended by itself would look like a stopped one.
        left_while_running = host.run() != nullptr;
        // shutdown ends the connection but leaves the descriptor open for the QLocalSocket that
        // owns it.
        shutdown(static_cast<int>(descriptor), SHUT_RDWR);
    });
    QElapsedTimer clock;
    clock.start();
    // run() is also null before the script starts, so the first 500 ms do not count. A failed
    // expectation continues to the join, without which destroying the thread object would end the
    // process.
    EXPECT_TRUE(test::wait_until([&] { return clock.elapsed() > 500 && host.run() == nullptr; }));
    leaving.join();
    EXPECT_TRUE(left_while_running);
    // Well before the watchdog would have stopped it.
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(McpAttachmentTest, AStaleSocketIsReplacedButALiveWindowKeepsItsName) {
    // A socket file nobody listens on, as a crashed window leaves it.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(endpoint());
    // The structure was zeroed, so the copied path is followed by a terminating null. The path
    // must be shorter than sun_path.
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing does not remove the file that bind created, so the name stays taken while
    // connections to it are refused.
    close(stale);

    McpAttachment first(*window_, endpoint());
    ASSERT_TRUE(first.error().isEmpty()) << first.error().toStdString();
    {
        McpAttachment second(*window_, endpoint());
        // The refused attachment is destroyed at the end of this scope. The client below then
        // shows that neither its attempt nor its destruction took the socket or the token from the
        // first one.
        EXPECT_FALSE(second.error().isEmpty());
    }
    FakeClient client(endpoint());
    client.request(1, "ping");
    EXPECT_TRUE(client.next().has_value());
}

TEST_F(McpAttachmentTest, AFolderOpenToOthersIsRefused) {
    const QString open_folder = folder_.path() + "/open";
    ASSERT_EQ(mkdir(QFile::encodeName(open_folder).constData(), 0755), 0);
    McpAttachment attachment(*window_, open_folder + "/endpoint");
    EXPECT_FALSE(attachment.error().isEmpty());
    // The refusal must come before the socket is created, or at least leave none behind.
    EXPECT_FALSE(QFile::exists(open_folder + "/endpoint"));
}

TEST_F(McpAttachmentTest, APeerOfAnotherUserIsDroppedEvenWithTheToken) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    McpAttachment attachment(*window_, endpoint());
    ASSERT_TRUE(attachment.error().isEmpty());
    // Read before the fork, so the child holds the right token and can be refused only for who it
    // is.
    const QByteArray token = read_mcp_attachment_token(endpoint()).value();
    const QByteArray lines = R"({"velmorAttachToken":")" + token + "\"}\n" +
                             R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
    const QByteArray path = QFile::encodeName(endpoint());
    const pid_t child = fork();
    // The child leaves through _exit so that it does not run the exit handlers inherited from the
    // test process. Its codes are 3 for the change of user, 4 for connecting, 5 for writing, 6 for
    // receiving a byte and 0 for being refused.
    if (child == 0) {
        // Another effective user who still passes the folder's permissions.
        if (setreuid(0, 65534) != 0) {
            _exit(3);
        }
        // File access follows the effective user, which has just lost its rights to the folder.
        // Setting the file system user back to 0 restores access to the path while the socket
        // still reports 65534 as its peer.
        setfsuid(0);
        const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        // Connecting is expected to succeed even for this user, since the drop comes after the
        // kernel has queued the connection.
        if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            _exit(4);
        }
        // The window may drop the peer before its lines are written: then the
        // write fails (no SIGPIPE) with the connection closed or reset.
        const ssize_t written = send(descriptor, lines.constData(), static_cast<std::size_t>(lines.size()),
                                     MSG_NOSIGNAL);
        if (written < 0) {
            _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
        }
        if (written != lines.size()) {
            _exit(5);
        }
        char byte = 0;
        // Refused: the end of the connection without a byte.
        _exit(read(descriptor, &byte, 1) <= 0 ? 0 : 6);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // WNOHANG returns 0 while the child runs, so this thread is not blocked and the wait keeps its
    // time limit.
    ASSERT_TRUE(test::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Only that peer was dropped: this user's client is still served.
    FakeClient own(endpoint());
    ASSERT_TRUE(own.connected());
    own.request(2, "ping");
    const std::optional<QJsonObject> reply = own.next();
    ASSERT_TRUE(reply.has_value());
    // The id 2 sets this reply apart from the ping with id 1 that the child sent.
    EXPECT_EQ(reply->value("id").toInt(), 2) << text(*reply);
}

}  // namespace
}  // namespace velmor::ui
