// The export ending: its status message and the reveal of the written file or
// folder, through a file manager on a private session bus or by opening the
// folder.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "support/private_session_bus.h"
#include "support/qt_print.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

// Records the ShowItems calls a file manager would get.
class FakeFileManager : public QDBusVirtualObject {
public:
    [[nodiscard]] QString introspect(const QString& /*path*/) const override { return QString(); }
    // The first argument of ShowItems is the list of file URIs, which is kept for the test to
    // compare. The empty reply completes the call for a sender that waits for one.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("ShowItems") && !message.arguments().isEmpty()) {
            shown.append(message.arguments().front().toStringList());
            connection.send(message.createReply());
        }
        return true;
    }
    QStringList shown;
};

// The program's session bus, with the file manager's connection closed after the test.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    // Qt keeps a named connection until it is dropped by name, so the name here must be the one
    // the test connects with. Closing it also releases the service name on the bus, so the next
    // test finds no file manager there.
    ~PrivateSessionBus() { QDBusConnection::disconnectFromBus(QStringLiteral("fileManager")); }
    // A copy would close the connection when it went away, while the original was still in use.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    [[nodiscard]] const QString& address() const { return test::PrivateSessionBus::address(); }
};

class FileExport : public ::testing::Test {
protected:
    FileExport() {
        // The opener records the URL in place of opening a real folder. It captures this fixture,
        // so the destructor has to clear it; a later call would otherwise write into a destroyed
        // vector.
        MainWindow::set_folder_opener_for_testing([this](const QUrl& url) { opened.push_back(url); });
    }
    ~FileExport() override { MainWindow::set_folder_opener_for_testing({}); }

    std::vector<QUrl> opened;
};

TEST_F(FileExport, ARevealedFileGoesToTheFileManagerOnTheSessionBus) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection manager = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fileManager"));
    ASSERT_TRUE(manager.isConnected());
    FakeFileManager fake;
    // The object is registered before the service name is claimed, so whoever sees the name can
    // already reach the object.
    ASSERT_TRUE(manager.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake));
    ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    test::WindowHarness harness;
    QTemporaryDir folder;
    // The space in the name shows that the URI is sent percent-encoded, as "out%20put.png".
    const QString written = folder.filePath(QStringLiteral("out put.png"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    harness.window().finish_file_export(QStringLiteral("Exported out put.png"), true, written, true);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Exported out put.png"));
    // The call arrives over the bus and is handled by this program's own event loop, so the test
    // has to keep that loop running until it comes, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fake.shown, QStringList{QUrl::fromLocalFile(written).toString(QUrl::FullyEncoded)});
    // Opening the folder is only the fallback; with a file manager present it must not happen as
    // well.
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileExport, WithoutAFileManagerTheFolderOpensAndMissingPathsAreReported) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QTemporaryDir folder;
    const QString written = folder.filePath(QStringLiteral("a.png"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The flag says whether the path is meant as a file. A file opens the folder that holds it,
    // while a folder opens itself, so both calls end at the same URL.
    window.reveal_path_in_file_explorer(written, true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));

    window.reveal_path_in_file_explorer(folder.path(), false);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));

    window.reveal_path_in_file_explorer(folder.filePath(QStringLiteral("gone.png")), true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("File is missing"));
    // The file exists but is asked for as a folder, so it counts as a missing folder: the kind of
    // the path is checked as well as its presence.
    window.reveal_path_in_file_explorer(written, false);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Folder is missing"));

    // No reveal asked, or no path: only the message.
    window.finish_file_export(QStringLiteral("Exported"), false, written, true);
    window.finish_file_export(QStringLiteral("Exported"), true, QString(), true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported"));
    // The count is still 2 from the first two reveals, so neither the missing paths nor the two
    // plain endings opened anything.
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace velmor::ui
