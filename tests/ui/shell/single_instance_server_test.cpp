// The single-instance server: the name and its lock file, two processes that
// claim at once, a dead instance's socket, requests in order and as sent, and
// the socket kept to its user.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

#include "support/scoped_env.h"
#include "ui/shell/single_instance_server.h"

namespace velmor::ui {
namespace {

// A random name gives each test its own socket and lock file, so parallel runs and leftovers from
// earlier ones cannot collide.
[[nodiscard]] QString fresh_name() {
    return QStringLiteral("velmor-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Waits until the server has queued `count` requests.
[[nodiscard]] std::vector<QStringList> wait_for_requests(SingleInstanceServer& server, std::size_t count) {
    std::vector<QStringList> taken;
    // The limit covers the whole wait, not each request. On expiry the result is shorter than
    // asked for, so callers check its size before indexing.
    QDeadlineTimer deadline(10000);
    while (taken.size() < count && !deadline.hasExpired()) {
        // The server works through this thread's event loop, so without this call nothing would be
        // received while waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A batch is taken whole, so the result can also hold more than `count` requests.
        for (QStringList& request : server.take_requests()) {
            taken.push_back(std::move(request));
        }
    }
    return taken;
}

TEST(SingleInstanceName, FollowsTheVariablesInOrder) {
    struct Case {
        const char* configured;
        const char* username;
        const char* user;
        QString expected;
    };
    // The configured name wins and is used unchanged, without the prefix. After it come USERNAME
    // and then USER, and an empty value counts as unset at each step: an empty USERNAME leads on
    // to "ann". With nothing left, the bare prefix is the name.
    const Case cases[] = {
        {nullptr, "", "ann", QStringLiteral("Velmor-SingleInstance-ann")},
        {nullptr, nullptr, "ann", QStringLiteral("Velmor-SingleInstance-ann")},
        {nullptr, "bob", "ann", QStringLiteral("Velmor-SingleInstance-bob")},
        {nullptr, "", "", QStringLiteral("Velmor-SingleInstance-")},
        {"", "", "ann", QStringLiteral("Velmor-SingleInstance-ann")},
        {"my name/x", "bob", "ann", QStringLiteral("my name/x")},
    };
    for (const Case& c : cases) {
        // Declared inside the loop body, so each case's variables are undone before the next case
        // sets its own.
        const test::ScopedEnv configured("VELMOR_SINGLE_INSTANCE_NAME", c.configured);
        const test::ScopedEnv username("USERNAME", c.username);
        const test::ScopedEnv user("USER", c.user);
        EXPECT_EQ(single_instance_server_name(), c.expected) << c.expected.toStdString();
    }
}

TEST(SingleInstanceName, LockFileLiesInTheTemporaryFolderWithSafeCharacters) {
    EXPECT_EQ(single_instance_lock_path(QStringLiteral("Velmor-SingleInstance-ann")),
              QDir(QDir::tempPath()).filePath(QStringLiteral("Velmor-SingleInstance-ann.lock")));
    // The space, slash and colon each become an underscore, while the hyphen, dot, underscore,
    // digits and letters stay, including the accented one.
    EXPECT_EQ(single_instance_lock_path(QStringLiteral("a b/c:d-e.f_G9\u00e9")),
              QDir(QDir::tempPath()).filePath(QStringLiteral("a_b_c_d-e.f_G9\u00e9.lock")));
    // A surrogate pair is neither a letter nor a number unit by unit.
    EXPECT_EQ(QFileInfo(single_instance_lock_path(QStringLiteral("x\U0001F600y"))).fileName(),
              QStringLiteral("x__y.lock"));
    // An absolute name is already a path: it stays in its own folder, keeps its space and only
    // gains the suffix.
    EXPECT_EQ(single_instance_lock_path(QStringLiteral("/run/user/a b/name")), QStringLiteral("/run/user/a b/name.lock"));
}

TEST(SingleInstanceServer, RequestsArriveInOrderAndAsSent) {
    const QString name = fresh_name();
    SingleInstanceServer server;
    ASSERT_TRUE(server.listen(name));
    // Attached before the first request is sent, so that no signal is missed in the count.
    QSignalSpy ready(&server, &SingleInstanceServer::request_ready);
    // The newline shows that a request does not end at a line break. The empty list is a request
    // like the others, and the last one needs text beyond ASCII and an empty string to survive the
    // transfer.
    const std::vector<QStringList> sent = {
        {QStringLiteral("/tmp/a.psd"), QStringLiteral("velmor-cmd:screenshot\n")},
        {},
        {QString(), QStringLiteral("\u00fc\u4e2d\U0001F600")},
    };
    for (const QStringList& request : sent) {
        ASSERT_TRUE(forward_to_single_instance(name, request));
        // One at a time, so that the closing order is the sending order.
        const std::vector<QStringList> one = wait_for_requests(server, 1);
        ASSERT_EQ(one.size(), 1U);
        EXPECT_EQ(one[0], request);
    }
    // One signal for each request, the empty one included.
    EXPECT_EQ(ready.count(), 3);
    EXPECT_TRUE(server.take_requests().empty());
    server.close();
    EXPECT_FALSE(server.is_listening());
    // With the server closed nobody accepts the connection, and the sender learns of it from the
    // result.
    EXPECT_FALSE(forward_to_single_instance(name, {QStringLiteral("late")}));
}

TEST(SingleInstanceServer, BrokenAndEmptyConnectionsArriveAsEmptyLists) {
    const QString name = fresh_name();
    SingleInstanceServer server;
    ASSERT_TRUE(server.listen(name));
    {
        // Connects and leaves without sending a byte, which still counts as one request.
        QLocalSocket silent;
        silent.connectToServer(name);
        ASSERT_TRUE(silent.waitForConnected(1000));
        silent.disconnectFromServer();
    }
    std::vector<QStringList> got = wait_for_requests(server, 1);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_TRUE(got[0].isEmpty());

    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The stream version fixes the byte layout, which the reading side has to share.
        stream.setVersion(QDataStream::Qt_5_15);
        stream << QStringList{QStringLiteral("complete"), QStringLiteral("list")};
    }
    QLocalSocket cut;
    cut.connectToServer(name);
    ASSERT_TRUE(cut.waitForConnected(1000));
    // The full list takes 36 bytes: 4 for the count, 4 + 16 for "complete" and 4 + 8 for "list".
    // With 33 sent, the last string announces 8 bytes and only 5 follow. The first string is
    // whole, yet the request must arrive empty rather than in part.
    cut.write(bytes.left(bytes.size() - 3));
    cut.flush();
    (void)cut.waitForBytesWritten(1000);
    // The disconnect tells the server that no more bytes will come, so it can settle the
    // unfinished request.
    cut.disconnectFromServer();
    got = wait_for_requests(server, 1);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_TRUE(got[0].isEmpty());
}

TEST(SingleInstanceServer, ListensAgainAfterClose) {
    const QString name = fresh_name();
    SingleInstanceServer server;
    ASSERT_TRUE(server.listen(name));
    server.close();
    // Closing twice must do no harm, and the name must be free for the next listen.
    server.close();
    ASSERT_TRUE(server.listen(name));
    ASSERT_TRUE(forward_to_single_instance(name, {QStringLiteral("again")}));
    const std::vector<QStringList> got = wait_for_requests(server, 1);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0], QStringList{QStringLiteral("again")});
}

TEST(SingleInstanceServer, TheSocketIsTheUsersAlone) {
    const QString name = fresh_name();
    SingleInstanceServer server;
    ASSERT_TRUE(server.listen(name));
    // On Unix, Qt places a socket with a plain name in the temporary folder.
    const QString socket_path = QDir(QDir::tempPath()).filePath(name);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socket_path).constData(), &status), 0) << socket_path.toStdString();
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask 0077 covers the group and other permission bits, so each of them must be off; the
    // owner's bits are not checked.
    EXPECT_EQ(status.st_mode & 0077, 0U) << std::oct << status.st_mode;
    EXPECT_EQ(status.st_uid, geteuid());
}

TEST(SingleInstanceClaim, ADeadInstancesSocketIsRemovedAndTheClaimSucceeds) {
    const QString name = fresh_name();
    // A socket file with nobody behind it, as a process that died leaves it.
    const QString socket_path = QDir(QDir::tempPath()).filePath(name);
    {
        QLocalServer leftover;
        // Created with access for the user alone, like the real server's socket in the test above.
        leftover.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(leftover.listen(name));
        const QByteArray path = QFile::encodeName(socket_path);
        // Keep the file when the server goes, as a crash does.
        const QString moved = socket_path + QStringLiteral(".keep");
        // Closing a QLocalServer removes its socket file. A second hard link keeps the file alive
        // through that, and the rename then puts it back under its old name with no listener
        // behind it.
        ASSERT_EQ(::link(path.constData(), QFile::encodeName(moved).constData()), 0);
        leftover.close();
        ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), path.constData()), 0);
    }
    // Without the leftover file the claim would succeed trivially and prove nothing.
    ASSERT_TRUE(QFileInfo::exists(socket_path));
    SingleInstanceServer server;
    // The file alone must not pass for a running instance: the claim has to replace it and listen.
    EXPECT_EQ(claim_single_instance(server, name, {QStringLiteral("x")}, {0, 10000}), SingleInstanceClaimResult::Primary);
    EXPECT_TRUE(server.is_listening());
}

TEST(SingleInstanceClaim, ASecondClaimInOneProcessForwards) {
    const QString name = fresh_name();
    SingleInstanceServer first;
    SingleInstanceServer second;
    const QStringList request = {QStringLiteral("open"), QStringLiteral("/tmp/b.png")};
    // The primary's own request is not queued for itself, so the wait below finds only what the
    // second claim sent.
    EXPECT_EQ(claim_single_instance(first, name, {}, {1000, 10000}), SingleInstanceClaimResult::Primary);
    EXPECT_EQ(claim_single_instance(second, name, request, {0, 10000}), SingleInstanceClaimResult::Forwarded);
    // A claim that forwarded leaves its server idle, so one name never has two listeners here.
    EXPECT_FALSE(second.is_listening());
    const std::vector<QStringList> got = wait_for_requests(first, 1);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0], request);
    // The first server is still listening at this point, so the lock file serves the claim itself
    // and not the lifetime of the instance.
    EXPECT_FALSE(QFileInfo::exists(single_instance_lock_path(name)));
}

// Run twice at once by the test below, each in a process of its own: claims
// the name and, as the primary, waits for the other's request. On its own it
// claims a fresh name and is the primary.
TEST(SingleInstanceClaimChild, ClaimsAndReports) {
    // The parent test passes the name through the environment. Without it, as in an ordinary full
    // run, the test falls back to a name nobody else uses.
    const QString given = qEnvironmentVariable("VELMOR_TEST_CLAIM_NAME");
    const QString name = given.isEmpty() ? fresh_name() : given;
    // The tag is sent as the request, so the primary's output shows which process it came from.
    const QString tag = qEnvironmentVariable("VELMOR_TEST_CLAIM_TAG");
    SingleInstanceServer server;
    const SingleInstanceClaimResult result = claim_single_instance(server, name, {tag}, {20000, 30000});
    if (given.isEmpty()) {
        EXPECT_EQ(result, SingleInstanceClaimResult::Primary);
        return;
    }
    ASSERT_NE(result, SingleInstanceClaimResult::Failed);
    if (result == SingleInstanceClaimResult::Forwarded) {
        // The printed lines are what the parent reads, so their wording must match the strings it
        // searches for.
        std::printf("claim:forwarded\n");
        return;
    }
    // If the other process never sends, this ends at its time limit with no request, and the
    // missing line makes the parent's count fail.
    const std::vector<QStringList> got = wait_for_requests(server, 1);
    // Anything more would arrive right after the first.
    QTest::qWait(200);
    std::size_t extra = server.take_requests().size();
    std::printf("claim:primary\n");
    for (const QStringList& request : got) {
        std::printf("request:%s\n", request.join(QLatin1Char('|')).toUtf8().constData());
    }
    std::printf("extra:%zu\n", extra);
}

TEST(SingleInstanceClaim, OfTwoProcessesClaimingAtOnceOneListensAndGetsTheOthersRequestOnce) {
    const QString name = fresh_name();
    QProcess first;
    QProcess second;
    // Starting does not wait for the child to finish, so both processes can be claiming the same
    // name at once.
    const auto start = [&name](QProcess& child, const QString& tag) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMOR_TEST_CLAIM_NAME"), name);
        environment.insert(QStringLiteral("VELMOR_TEST_CLAIM_TAG"), tag);
        child.setProcessEnvironment(environment);
        // Assertion messages on either output channel end up in the text that the parent shows on
        // failure.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again, filtered down to the child test; without the filter
        // the child would run this test too and start further processes.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SingleInstanceClaimChild.ClaimsAndReports")});
    };
    start(first, QStringLiteral("one"));
    start(second, QStringLiteral("two"));
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString a = QString::fromUtf8(first.readAll());
    const QString b = QString::fromUtf8(second.readAll());
    // A failed check in a child makes its exit code nonzero, which carries the failure over to
    // this test.
    EXPECT_EQ(first.exitCode(), 0) << a.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << b.toStdString();
    // Either process may win, so the roles are read from the output. If neither printed the
    // primary line, `primary` refers to the second output and the assertion below stops the test.
    const bool first_primary = a.contains(QStringLiteral("claim:primary"));
    const QString& primary = first_primary ? a : b;
    const QString& other = first_primary ? b : a;
    ASSERT_TRUE(primary.contains(QStringLiteral("claim:primary"))) << a.toStdString() << b.toStdString();
    EXPECT_TRUE(other.contains(QStringLiteral("claim:forwarded"))) << other.toStdString();
    // The primary must hold the other's tag: when "one" wins, the request is "two".
    const QString expected = first_primary ? QStringLiteral("request:two\n") : QStringLiteral("request:one\n");
    // Counts the lines printed for the first wait; a request delivered again later shows up in the
    // "extra" number instead.
    EXPECT_EQ(primary.count(QStringLiteral("request:")), 1) << primary.toStdString();
    EXPECT_TRUE(primary.contains(expected)) << primary.toStdString();
    EXPECT_TRUE(primary.contains(QStringLiteral("extra:0"))) << primary.toStdString();
}

TEST(SingleInstanceClaim, PlatformQueriesKnowNothingHere) {
    // The socket is never connected, so there is no server to identify: the id stays empty and the
    // foreground call reports false.
    QLocalSocket socket;
    EXPECT_FALSE(local_socket_server_process_id(socket).has_value());
    EXPECT_FALSE(allow_local_socket_server_to_take_foreground(socket));
}

}  // namespace
}  // namespace velmor::ui
