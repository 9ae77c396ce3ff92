/*
 * Checks the life of a per-process recovery folder: how its name is formed and recognised, where
 * the root lies, when the folder is created, locked and removed, and which folders a scan reports
 * as orphaned. Tests build real folders under a temporary root and pass that root in, while the
 * root lookup itself is tested through the environment variable. Removal is tested mostly by what
 * it must refuse, since it deletes files.
 */
#include "ui/recovery/recovery_instance_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>

#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

// Owns a fresh root for each test. TearDown deletes it with everything below, including folders
// that a test expects to survive.
class RecoveryRoot : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmor-root-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    QString root_string() const { return QString::fromStdString(root.string()); }
    static void touch(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }

    // A folder whose lock was taken by a process that then ended without unlocking.
    fs::path crashed_instance(const std::string& name) const {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(QString::fromStdString((folder / "lock").string()));
            // Age never makes this lock stale, so a scan has to notice that its owner has ended.
            lock.setStaleLockTime(0);
            _exit(lock.tryLock(0) ? 0 : 1);  // no destructor: the lock file stays
        }
        int status = 0;
        // Reaps the child, so that its process id no longer exists when a scan checks the lock's
        // owner.
        waitpid(child, &status, 0);
        // A child that failed to take the lock would leave a plain unlocked folder and test the
        // wrong case.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(fs::exists(folder / "lock"));
        return folder;
    }

    fs::path root;
};

TEST(RecoveryInstanceFolderName, DigitsDashDigits) {
    struct Case {
        const char* name;
        bool instance;
    };
    // Exactly one dash with digits on both sides is accepted. A missing side, a second dash, a
    // letter or a space rules the name out, which protects unrelated folders from removal.
    const Case cases[] = {
        {"1-2", true}, {"4711-1734567890123", true}, {"-5", false},     {"5-", false},
        {"5-6-7", false}, {"a5-6", false},          {"56", false},     {"", false},
        {"5 -6", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecoveryInstanceFolder::is_instance_folder_name(c.name), c.instance) << c.name;
    }
}

TEST(RecoveryInstanceFolderRoot, FromTheEnvironment) {
    // A relative value is resolved against the current directory, so the root is absolute either
    // way.
    setenv("VELMOR_RECOVERY_DIR", "relative-recovery", 1);
    EXPECT_EQ(RecoveryInstanceFolder::recovery_root(), QDir::current().absoluteFilePath("relative-recovery"));
    setenv("VELMOR_RECOVERY_DIR", "", 1);
    EXPECT_TRUE(RecoveryInstanceFolder::recovery_root().endsWith("/AutoRecover"));
    unsetenv("VELMOR_RECOVERY_DIR");
    EXPECT_TRUE(RecoveryInstanceFolder::recovery_root().endsWith("/AutoRecover"));
}

TEST_F(RecoveryRoot, CreatesLocksAndRemovesItsFolderOnRelease) {
    fs::path directory;
    {
        RecoveryInstanceFolder folder(root_string());
        directory = folder.directory();
        EXPECT_EQ(directory.parent_path(), root);
        EXPECT_TRUE(RecoveryInstanceFolder::is_instance_folder_name(directory.filename()));
        // The name starts with the process id and a dash. The extra character covers the dash: for
        // id 4711 the first five characters must be \"4711-\".
        EXPECT_EQ(directory.filename().string().substr(0, std::to_string(getpid()).size() + 1),
                  std::to_string(getpid()) + "-");
        // Construction just chooses the name. The folder and its lock appear with ensure_created,
        // which may be called again without harm.
        EXPECT_FALSE(fs::exists(directory));
        ASSERT_TRUE(folder.ensure_created());
        EXPECT_TRUE(folder.ensure_created());
        EXPECT_TRUE(fs::exists(directory / "lock"));
        touch(directory / "3.psb");
        // Our own folder is never reported as orphaned.
        EXPECT_TRUE(RecoveryInstanceFolder::scan_orphaned(root_string()).empty());
        // Removal on release is opted into by this flag and happens when the scope ends, with the
        // copy and the lock still inside.
        folder.remove_on_release = true;
    }
    EXPECT_FALSE(fs::exists(directory));

    {
        // Releasing a folder that was never created must neither fail nor leave anything in the
        // root.
        RecoveryInstanceFolder never_created(root_string());
        never_created.remove_on_release = true;
    }
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(RecoveryRoot, RemoveFolderTouchesOnlyStoreFiles) {
    const fs::path clean = root / "1-2";
    fs::create_directories(clean);
    // One name of each accepted kind: the lock, a copy, a sidecar and a temporary file of a copy.
    for (const char* name : {"lock", "3.psb", "3.recovery", "3.psb.77-0-0123456789abcdef.velmor-tmp"}) {
        touch(clean / name);
    }
    EXPECT_TRUE(RecoveryInstanceFolder::remove_folder(clean));
    EXPECT_FALSE(fs::exists(clean));

    const fs::path foreign = root / "3-4";
    fs::create_directories(foreign);
    touch(foreign / "3.psb");
    // One unknown file makes the whole removal refuse. Since 3.psb survives, the contents must be
    // checked before the first deletion.
    touch(foreign / "notes.txt");
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(foreign));
    EXPECT_TRUE(fs::exists(foreign / "3.psb"));

    const fs::path nested = root / "5-6";
    // A subfolder also blocks removal, even when its own name has the instance form.
    fs::create_directories(nested / "7-8");
    touch(nested / "3.psb");
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(nested));
    EXPECT_TRUE(fs::exists(nested / "3.psb"));

    fs::create_directories(root / "target");
    // The link has a valid instance name, so it must be refused for being a link. Following it
    // would delete inside the target.
    fs::create_directory_symlink(root / "target", root / "1-9");
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(root / "1-9"));
    fs::create_directories(root / "5123");
    fs::create_directories(root / "recovery");
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(root / "5123"));
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(root / "recovery"));
    // The name is valid but the path is relative, and what it refers to would depend on the
    // current directory.
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder("1-2"));
    EXPECT_FALSE(RecoveryInstanceFolder::remove_folder(""));
    EXPECT_TRUE(fs::exists(root / "target"));
}

TEST_F(RecoveryRoot, ScanFindsFoldersOfEndedProcesses) {
    const fs::path with_copies = crashed_instance("100-5");
    touch(with_copies / "8.psb");
    touch(with_copies / "8.recovery", "format=2\ntitle=Lost work\npath=\nsavedAt=1\n");
    // A sidecar without its copy holds nothing to recover, so the scan deletes this folder instead
    // of reporting it.
    const fs::path without_copies = crashed_instance("100-6");
    touch(without_copies / "9.recovery", "format=2\ntitle=orphan sidecar\n");
    // A folder with a copy but no lock file counts as orphaned too.
    const fs::path unlocked = root / "100-4";
    fs::create_directories(unlocked);
    touch(unlocked / "2.psb");

    // A folder held by a live process (this one) is skipped however old its lock is.
    RecoveryInstanceFolder live(root_string());
    ASSERT_TRUE(live.ensure_created());
    touch(live.directory() / "1.psb");

    const auto orphans = RecoveryInstanceFolder::scan_orphaned(root_string());
    ASSERT_EQ(orphans.size(), 2u);
    // Results are expected in name order: 100-4 comes before 100-5 although it was created last.
    EXPECT_EQ(orphans[0].directory, unlocked);
    EXPECT_EQ(orphans[1].directory, with_copies);
    ASSERT_EQ(orphans[1].entries.size(), 1u);
    EXPECT_EQ(orphans[1].entries[0].title, "Lost work");
    EXPECT_FALSE(fs::exists(without_copies));
    // The scan leaves no stale lock in the reported folder, while the live folder keeps its own.
    EXPECT_FALSE(fs::exists(with_copies / "lock"));
    EXPECT_TRUE(fs::exists(live.directory() / "lock"));
}

}  // namespace
}  // namespace velmor::ui
