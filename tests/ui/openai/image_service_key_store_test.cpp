/*
 * Checks where the API key is kept: in a private file, or in the desktop's Secret Service when one
 * answers on the session bus. TemporaryHome moves the configuration folder into a scratch folder,
 * so the file tests inspect real paths and permission bits there. The last test goes through the
 * choice made by make_system_key_store in order: no service, a gnome-keyring-daemon it starts
 * itself, and that daemon killed again. Its steps depend on that order, because the answer changes
 * with the state of the bus.
 */
#include "ui/openai/image_service_key_store.h"

#include "support/private_session_bus.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace openai = velmor::ui::openai;

namespace {

bool wait_until(const std::function<bool()>& done, int limit_ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so comparing with
// 0700 is exact. A failed stat is recorded as a test failure and gives 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A file that is missing and one that is empty both give an empty array; use exists to tell them
// apart.
QByteArray file_bytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// HOME and XDG_CONFIG_HOME point into a scratch folder for the test's length.
class TemporaryHome {
public:
    // The old values are saved in the initialiser list, before the body overwrites them.
    TemporaryHome() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", QByteArray::fromStdString(folder.path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder / "config").string()));
    }
    ~TemporaryHome() {
        qputenv("HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    velmor::test::ScratchFolder folder{"velmor-openai-home"};

private:
    QByteArray home_;
    QByteArray config_;
};

// Reads the key with a separate program, so the check does not rely on the store's own load. The
// service and account attributes must match those the store writes, or nothing is found.
QString secret_tool_lookup() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               QString::fromLatin1(openai::kKeyService), QStringLiteral("account"),
                                               QStringLiteral("api-key")});
    EXPECT_TRUE(tool.waitForFinished(10000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

TEST(ImageServiceKeyStore, FileStoreKeepsTheKeyAloneInAPrivateFile) {
    TemporaryHome home;
    const std::filesystem::path folder = home.folder / "config" / "velmor-openai";
    EXPECT_EQ(openai::key_file_folder(), QString::fromStdString(folder.string()));
    openai::FileKeyStore store(openai::key_file_folder());
    EXPECT_TRUE(store.available());
    EXPECT_TRUE(store.load().isEmpty());
    // Clearing when nothing is stored counts as success, here and again after the key is removed.
    EXPECT_TRUE(store.clear());

    ASSERT_TRUE(store.save(QStringLiteral("  sk-file-1 \n")));
    EXPECT_EQ(file_bytes(folder / "api-key"), "sk-file-1");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "api-key"), 0600u);
    EXPECT_EQ(store.load(), QStringLiteral("sk-file-1"));
    ASSERT_TRUE(store.save(QStringLiteral("sk-file-2")));
    EXPECT_EQ(openai::FileKeyStore(openai::key_file_folder()).load(), QStringLiteral("sk-file-2"));
    // One entry after two saves: the second replaced the first and left no temporary file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(store.storage_note().contains(QStringLiteral("unencrypted")));

    EXPECT_TRUE(store.clear());
    EXPECT_FALSE(std::filesystem::exists(folder / "api-key"));
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_TRUE(store.clear());
}

TEST(ImageServiceKeyStore, FileStoreTightensALooseFolderAndReportsFailure) {
    TemporaryHome home;
    const std::filesystem::path loose = home.folder / "loose";
    // The mode is set explicitly because the one create_directories gives depends on the process's
    // umask.
    std::filesystem::create_directories(loose);
    ::chmod(loose.c_str(), 0755);
    openai::FileKeyStore store(QString::fromStdString(loose.string()));
    ASSERT_TRUE(store.save(QStringLiteral("sk-x")));
    EXPECT_EQ(mode_of(loose), 0700u);

    // A folder that cannot exist: its parent is a file.
    QFile blocker(QString::fromStdString((home.folder / "blocker").string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openai::FileKeyStore blocked(QString::fromStdString((home.folder / "blocker" / "keys").string()));
    EXPECT_FALSE(blocked.save(QStringLiteral("sk-y")));
    EXPECT_TRUE(blocked.load().isEmpty());
}

TEST(ImageServiceKeyStore, SecretServiceStoreAndFallBackToTheFile) {
    // The steps below save and clear keys on the session bus, so the test stops here if the
    // private bus has no address.
    ASSERT_FALSE(velmor::test::PrivateSessionBus::address().isEmpty());
    TemporaryHome home;
    // With no Secret Service on the bus the system store is the private file.
    ASSERT_FALSE(openai::SecretServiceKeyStore::service_answers());
    {
        const auto store = openai::make_system_key_store();
        const auto* file = dynamic_cast<const openai::FileKeyStore*>(store.get());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->file_path(), QString::fromStdString((home.folder / "config/velmor-openai/api-key").string()));
        EXPECT_FALSE(openai::SecretServiceKeyStore().save(QStringLiteral("sk-nowhere")));
        EXPECT_TRUE(openai::SecretServiceKeyStore().load().isEmpty());
    }

    QProcess keyring;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::filesystem::create_directories(home.folder / "runtime");
    ::chmod((home.folder / "runtime").c_str(), 0700);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.folder / "data").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home.folder / "runtime").string()));
    keyring.setProcessEnvironment(environment);
    // Runs in the child before the daemon starts, and has the kernel kill the daemon if the test
    // process dies without reaching kill() below.
    keyring.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted(10000));
    keyring.write("test-password");
    // The daemon reads the unlock password up to the end of its input, so the channel must be
    // closed.
    keyring.closeWriteChannel();
    // waitForStarted only shows that the process runs; the service appears on the bus some time
    // later, so it is polled for.
    ASSERT_TRUE(wait_until([] { return openai::SecretServiceKeyStore::service_answers(); }))
        << keyring.readAllStandardError().toStdString();

    {
        const auto store = openai::make_system_key_store();
        ASSERT_NE(dynamic_cast<openai::SecretServiceKeyStore*>(store.get()), nullptr);
        EXPECT_TRUE(store->available());
        EXPECT_TRUE(store->clear());
        EXPECT_TRUE(store->load().isEmpty());
        ASSERT_TRUE(store->save(QStringLiteral(" sk-secret-1 ")));
        EXPECT_EQ(secret_tool_lookup(), QStringLiteral("sk-secret-1"));
        ASSERT_TRUE(store->save(QStringLiteral("sk-secret-2")));
        EXPECT_EQ(store->load(), QStringLiteral("sk-secret-2"));
        EXPECT_EQ(secret_tool_lookup(), QStringLiteral("sk-secret-2"));
        EXPECT_TRUE(store->clear());
        EXPECT_TRUE(store->load().isEmpty());
        // Asked from outside the store, this shows that neither of the two saved values is left.
        EXPECT_TRUE(secret_tool_lookup().isEmpty());
        EXPECT_TRUE(store->clear());
        // The key never went to the file.
        EXPECT_FALSE(std::filesystem::exists(home.folder / "config/velmor-openai"));
    }

    keyring.kill();
    keyring.waitForFinished(10000);
    // The store is chosen anew at each call, so once the service is gone the file store comes
    // back.
    EXPECT_TRUE(wait_until([] { return !openai::SecretServiceKeyStore::service_answers(); }));
    EXPECT_NE(dynamic_cast<openai::FileKeyStore*>(openai::make_system_key_store().get()), nullptr);
}
