/*
 * Drives a DocumentRecoveryCoordinator against an in-memory host and a temporary root, and checks
 * which copies reach the disk and what is reported back. The host answers from a map of sessions,
 * so a test edits that map between calls and then looks at the returned paths, the listed entries
 * and the files. Constructor argument and VELMOR_RECOVERY_DIR name the same root. Orphan tests
 * need a lock whose owner has really ended, so a forked child takes it.
 */
#include "ui/recovery/document_recovery_coordinator.h"

#include "formats/psd/document_reader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLockFile>

#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

// The id, revision and history form the mark that is compared with the last written one. Three
// initialisers are enough for a modified session at state 1/1.
struct FakeSession {
    long long id;
    std::string title;
    std::string path;
    std::int64_t revision = 1;
    std::int64_t history = 1;
    bool modified = true;
};

class FakeHost : public RecoveryHost {
public:
    bool busy = false;
    bool unattended = false;
    // An ordered map yields jobs by ascending id, which keeps the order of a batch predictable.
    std::map<long long, FakeSession> sessions;
    std::vector<QString> errors;
    std::vector<QString> unavailable;
    std::vector<std::tuple<int, int, int>> results;
    std::vector<std::tuple<QString, QString, QString>> opened;
    std::function<void()> during_collect;
    // Recovered sessions start at 100, clear of the ids 1 and 2 that tests assign by hand.
    long long next_id = 100;
    // Number of successful opens after which opening fails. The default of 1 << 30 is never
    // reached here.
    int fail_open_after = 1 << 30;

    bool recovery_busy() const override { return busy; }
    bool recovery_suppressed_for_automation() const override { return unattended; }
    // A session is due when it is modified and its mark differs from the one in the written map. A
    // session with no entry there is due as well.
    std::vector<RecoveryJob> collect_recovery_jobs(
        const std::unordered_map<long long, RecoveryMark>& written) override {
        std::vector<RecoveryJob> jobs;
        for (const auto& [id, s] : sessions) {
            if (!s.modified) {
                continue;
            }
            const RecoveryMark mark{id, s.revision, s.history};
            const auto found = written.find(id);
            if (found != written.end() && same_state(found->second, mark)) {
                continue;
            }
            // The saved time is left at 0, so a positive time in a listed entry must have come
            // from the coordinator.
            jobs.push_back({mark, Document(4, 4, PixelFormat::rgb8()), {"", s.title, s.path, 0}});
        }
        return jobs;
    }
    // A closed session and an unmodified one both give nullopt, so the caller learns just that no
    // copy is needed any more.
    std::optional<RecoveryMark> modified_session_mark(long long id) override {
        const auto found = sessions.find(id);
        if (found == sessions.end() || !found->second.modified) {
            return std::nullopt;
        }
        return RecoveryMark{id, found->second.revision, found->second.history};
    }
    // Unlike the mark, the entry is also given for an unmodified session. It reads the map at call
    // time, so a later title change shows.
    std::optional<recovery::RecoveryEntry> session_recovery_entry(long long id) override {
        const auto found = sessions.find(id);
        if (found == sessions.end()) {
            return std::nullopt;
        }
        return recovery::RecoveryEntry{"", found->second.title, found->second.path, 0};
    }
    bool open_recovered_document(const QString& psb, const QString& title, const QString& path,
                                 long long* new_id) override {
        // Failed calls are not added to the list, so with a limit of 1 the first document opens
        // and later ones fail until the limit is raised.
        if (static_cast<int>(opened.size()) >= fail_open_after) {
            return false;
        }
        opened.emplace_back(psb, title, path);
        *new_id = next_id++;
        // The opened document becomes a modified session at state 1/1. It would be due for writing
        // at once unless the coordinator records its mark.
        sessions[*new_id] = FakeSession{*new_id, title.toStdString(), path.toStdString()};
        return true;
    }
    QString recovered_document_title(const std::string& stored) override {
        return stored.empty() ? QStringLiteral("Recovered") : QString::fromStdString(stored);
    }
    void report_recovery_folder_unavailable(const QString& folder) override { unavailable.push_back(folder); }
    void report_recovery_write_error(const QString& message) override { errors.push_back(message); }
    void report_recovery_result(int a, int b, int c) override { results.emplace_back(a, b, c); }
};

// Gives each test its own root, a fresh host and a coordinator with a stub encoder.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the string must be mutable and
        // holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "velmor-coordinator-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The static discard_orphaned takes no root argument, so the variable is what leads it to
        // the temporary folder.
        setenv("VELMOR_RECOVERY_DIR", root.c_str(), 1);
        coordinator = std::make_unique<DocumentRecoveryCoordinator>(host, QString::fromStdString(root.string()));
        // Five bytes, the signature and the width, stand for a document. They do not form a
        // readable PSB, which is enough where a test checks just names and presence.
        coordinator->set_document_encoder([](const Document& document) {
            return std::vector<std::uint8_t>{'8', 'B', 'P', 'S', static_cast<std::uint8_t>(document.width())};
        });
    }
    void TearDown() override {
        // The coordinator goes first, while its root and the variable still exist. The error_code
        // overload below keeps a failed clean-up from throwing.
        coordinator.reset();
        unsetenv("VELMOR_RECOVERY_DIR");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path instance() const { return coordinator->directory().toStdString(); }

    // An instance folder left behind by a process that ended while holding its lock.
    fs::path crashed_instance(const std::string& name) const {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        // The lock must belong to another process, because a lock held by the test itself would
        // count as live.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(QString::fromStdString((folder / "lock").string()));
            // Zero turns off expiry by age, leaving the owner's end as what makes the lock stale.
            lock.setStaleLockTime(0);
            // _exit runs no destructors, so QLockFile does not unlock and the lock file stays
            // behind.
            _exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = 0;
        // Waiting also reaps the child. Until then its process id still exists and the owner could
        // pass for a running process.
        waitpid(child, &status, 0);
        return folder;
    }

    fs::path root;
    // Declared before the coordinator, which refers to it, so the host is destroyed later.
    FakeHost host;
    std::unique_ptr<DocumentRecoveryCoordinator> coordinator;
};

TEST_F(CoordinatorTest, WritesOnlyWhatChanged) {
    EXPECT_TRUE(coordinator->write_now(true).isEmpty());
    // With nothing to write, not even the instance folder is created.
    EXPECT_FALSE(fs::exists(instance()));

    host.sessions[1] = {1, "Poster", "/home/u/poster.psd"};
    // The last three values are revision, history and modified. This session is unmodified, so one
    // path is expected from two sessions.
    host.sessions[2] = {2, "Untitled-2", "", 1, 1, false};
    const QStringList written = coordinator->write_now(true);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].toStdString(), (instance() / "1.psb").string());
    auto entries = coordinator->list_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Poster");
    EXPECT_GT(entries[0].saved_at, 0);

    EXPECT_TRUE(coordinator->write_now(true).isEmpty());  // nothing changed
    host.sessions[1].history = 2;                         // an undo moves only the history state
    EXPECT_EQ(coordinator->write_now(true).size(), 1);

    host.busy = true;
    // The new revision makes the session due, so the empty result can come just from the busy
    // host.
    host.sessions[1].revision = 5;
    EXPECT_TRUE(coordinator->write_now(true).isEmpty());

    host.busy = false;
    coordinator->discard_for_session(1);
    EXPECT_TRUE(coordinator->list_entries().empty());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(CoordinatorTest, SessionsSavedOrEditedDuringAWrite) {
    host.sessions[1] = {1, "Saved meanwhile", ""};
    host.sessions[2] = {2, "Edited meanwhile", ""};
    // With false the call returns while the batch is still running, and its completion arrives
    // through the event loop.
    coordinator->write_now(false);
    ASSERT_TRUE(coordinator->write_in_flight());
    EXPECT_TRUE(coordinator->write_now(false).isEmpty());  // one batch at a time
    // Session 1 no longer needs a copy when the batch completes, so its fresh copy must be dropped
    // and id 2 alone is listed.
    host.sessions[1].modified = false;
    // The running job carries revision 1. Recording the current revision 2 instead would hide this
    // edit from the next write.
    host.sessions[2].revision = 2;
    coordinator->refresh_sidecar(2);  // deferred to the completion
    // Changed after the refresh request, so the new title can appear only if the sidecar data is
    // read at completion.
    host.sessions[2].title = "Renamed";
    // The completion needs a turning event loop. Waiting without processEvents would never end.
    while (coordinator->write_in_flight()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
    }
    const auto entries = coordinator->list_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "2");
    EXPECT_EQ(entries[0].title, "Renamed");
    EXPECT_GT(entries[0].saved_at, 0);  // the refresh kept the time of writing
    EXPECT_EQ(coordinator->write_now(true).size(), 1);  // the older mark was recorded
}

TEST_F(CoordinatorTest, EncoderFailuresAreReportedOnce) {
    coordinator->set_document_encoder([](const Document&) -> std::vector<std::uint8_t> {
        throw std::runtime_error("Could not write PSB file");
    });
    host.sessions[1] = {1, "a", ""};
    host.sessions[2] = {2, "b", ""};
    // Both paths are returned although neither write succeeds, so the size of the list is no proof
    // of files on disk. The two failures lead to one message.
    EXPECT_EQ(coordinator->write_now(true).size(), 2);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Could not write PSB file");
    EXPECT_TRUE(coordinator->list_entries().empty());
}

TEST_F(CoordinatorTest, CopiesAreLayeredPsbFilesByDefault) {
    // An empty function selects the built-in encoder instead of the fixture's stub.
    coordinator->set_document_encoder({});
    host.sessions[1] = {1, "Layered", ""};
    const QStringList written = coordinator->write_now(true);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(host.errors.empty());
    const Document copy = psd::DocumentIo::read_file(written[0].toStdString(), psd::ReadOptions{});
    EXPECT_EQ(copy.width(), 4);
    ASSERT_EQ(copy.layers().size(), 1u);  // an empty document gets one transparent layer
    std::ifstream file(written[0].toStdString(), std::ios::binary);
    // The header starts with a four-byte signature and a big-endian 16-bit version, so index 5 is
    // the low byte: 1 for PSD, 2 for PSB.
    char header[6] = {};
    file.read(header, 6);
    EXPECT_EQ(std::string(header, 4), "8BPS");
    EXPECT_EQ(header[5], 2) << "PSB version";
}

TEST_F(CoordinatorTest, UnavailableFolderIsReported) {
    // The root is a regular file, so no instance folder can be created below it. The temporary
    // stream is closed at the end of the statement.
    std::ofstream(root / "file-not-folder") << "x";
    DocumentRecoveryCoordinator blocked(host, QString::fromStdString((root / "file-not-folder").string()));
    host.sessions[1] = {1, "a", ""};
    EXPECT_TRUE(blocked.write_now(true).isEmpty());
    ASSERT_EQ(host.unavailable.size(), 1u);
}

TEST_F(CoordinatorTest, TimerIntervalAndUnattendedRuns) {
    struct Case {
        const char* variable;
        int expected;
    };
    // The variable overrides the preference only when it is a positive number that fits. Otherwise
    // the 10 minutes apply: 10 · 60 · 1000 = 600000. The last value exceeds the int range.
    const Case cases[] = {{"500", 500}, {"0", 600000}, {"-5", 600000}, {"abc", 600000}, {"99999999999", 600000}};
    for (const auto& c : cases) {
        setenv("VELMOR_RECOVERY_INTERVAL_MS", c.variable, 1);
        coordinator->apply_preferences(true, 10);
        EXPECT_TRUE(coordinator->timer().isActive()) << c.variable;
        EXPECT_EQ(coordinator->timer().interval(), c.expected) << c.variable;
    }
    unsetenv("VELMOR_RECOVERY_INTERVAL_MS");
    EXPECT_EQ(coordinator->timer().objectName(), "documentRecoveryTimer");
    coordinator->apply_preferences(false, 10);
    EXPECT_FALSE(coordinator->timer().isActive());

    host.sessions[1] = {1, "a", ""};
    host.unattended = true;
    // A 1 ms interval over ten event loop passes gives the timer a chance to fire, so the missing
    // entries show that unattended runs suppress timed writes.
    setenv("VELMOR_RECOVERY_INTERVAL_MS", "1", 1);
    coordinator->apply_preferences(true, 10);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(coordinator->list_entries().empty());
    EXPECT_EQ(coordinator->write_now(true).size(), 1);  // explicit writes still run
    unsetenv("VELMOR_RECOVERY_INTERVAL_MS");
}

TEST_F(CoordinatorTest, RecoversOrphanedCopies) {
    const fs::path orphan = crashed_instance("77-1");
    // Copy 3 has a sidecar with title and path, copy 4 has none. The two cover both sources of a
    // title.
    std::ofstream(orphan / "3.psb") << "psb3";
    std::ofstream(orphan / "3.recovery") << "format=2\ntitle=Lost poster\npath=/home/u/poster.psd\nsavedAt=9\n";
    std::ofstream(orphan / "4.psb") << "psb4";
    host.fail_open_after = 1;  // the second copy does not open

    const auto ids = coordinator->recover_orphaned_documents();
    ASSERT_EQ(ids, std::vector<long long>{100});
    ASSERT_EQ(host.results.size(), 1u);
    // One copy was recovered and one failed to open.
    EXPECT_EQ(host.results[0], std::make_tuple(1, 1, 0));
    EXPECT_EQ(std::get<1>(host.opened[0]), "Lost poster");
    EXPECT_EQ(std::get<2>(host.opened[0]), "/home/u/poster.psd");
    // The copy moves into this process's folder under the new session's id, so 3.psb becomes
    // 100.psb and its sidecar follows.
    EXPECT_TRUE(fs::exists(instance() / "100.psb"));
    EXPECT_TRUE(fs::exists(instance() / "100.recovery"));
    EXPECT_FALSE(fs::exists(orphan / "3.psb"));
    EXPECT_TRUE(fs::exists(orphan / "4.psb"));  // left where it was, folder kept
    EXPECT_TRUE(coordinator->write_now(true).isEmpty());  // the moved copy counts as current

    // The copy without a sidecar gets a fresh one once it opens.
    host.fail_open_after = 1 << 30;
    const auto second = coordinator->recover_orphaned_documents();
    // The failed open used up no id, so copy 4 becomes session 101.
    ASSERT_EQ(second, std::vector<long long>{101});
    EXPECT_EQ(std::get<1>(host.opened[1]), "Recovered");
    EXPECT_EQ(std::get<2>(host.opened[1]), "");
    EXPECT_TRUE(fs::exists(instance() / "101.recovery"));
    // With its last copy moved out, the orphaned folder is removed too.
    EXPECT_FALSE(fs::exists(orphan));
}

TEST_F(CoordinatorTest, DiscardsFolders) {
    const fs::path orphan = crashed_instance("77-2");
    std::ofstream(orphan / "5.psb") << "x";
    std::ofstream(orphan / "6.psb") << "x";
    // The result counts copies, not folders: two files in one folder give 2.
    EXPECT_EQ(DocumentRecoveryCoordinator::discard_orphaned(), 2);
    EXPECT_FALSE(fs::exists(orphan));

    host.sessions[1] = {1, "a", ""};
    coordinator->write_now(true);
    ASSERT_TRUE(fs::exists(instance()));
    // Removes the folder while the coordinator is still alive, so TearDown later destroys a
    // coordinator whose folder is already gone.
    coordinator->discard_folder_for_forced_exit();
    EXPECT_FALSE(fs::exists(instance()));
}

}  // namespace
}  // namespace velmor::ui
