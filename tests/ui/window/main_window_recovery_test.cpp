/*
 * Tests the main window's side of document recovery: which sessions are handed over for writing,
 * what their sidecar entries say, and how written copies come back as sessions. On the way out,
 * modified sessions become recovery jobs, and the coordinator writes these to the recovery folder.
 * On the way in, a loader reads a copy and the window opens it as a modified session. Stub
 * encoders and loaders mostly replace the real file format, and the window's internal host and
 * adapter are reached through MainWindowTestAccess. One rule recurs: a path restored from a
 * sidecar is shown but never written to by a plain Save.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/model/layer_tree.h"
#include "core/process/recovery_store.h"
#include "support/qt_print.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/shell/path_conversion.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

// GoogleTest builds a new fixture for every test, so each starts with its own window and no
// sessions left over from another.
class MainWindowRecovery : public ::testing::Test {
protected:
    // Adds a session that counts as modified because revision 3 differs from saved revision 1. The
    // history id 7 gives the tests a known value to find in the marks. Some tests hold several of
    // the returned references at once, so adding a session must not move the earlier ones.
    DocumentSession& modified_session(const QString& title, const QString& path = QString()) {
        DocumentSession& session = Access::add_session(window, make_test_document(8, 8), false, title);
        session.file_path = path;
        session.revision = 3;
        session.saved_revision = 1;
        session.history.current_id = 7;
        return session;
    }

    [[nodiscard]] std::string read_text(const std::filesystem::path& path) const {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    // Declared before the window on purpose: members are built in order and destroyed in reverse,
    // so the environment is in place before the window's constructor runs and outlasts its
    // destructor.
    ScopedWindowEnvironment environment;
    MainWindow window;
};

TEST_F(MainWindowRecovery, ConstructionStartsTheCoordinator) {
    DocumentRecoveryCoordinator* coordinator = window.recovery_coordinator();
    ASSERT_NE(coordinator, nullptr);
    // As a QObject child of the window, the coordinator is deleted along with it.
    EXPECT_EQ(coordinator->parent(), &window);
    EXPECT_TRUE(coordinator->timer().isActive());  // recovery is on by default

    // The setting is stored first because apply_recovery_preferences takes no argument; the
    // running timer follows the stored value in both directions.
    set_stored_recovery_enabled(false);
    window.apply_recovery_preferences();
    EXPECT_FALSE(coordinator->timer().isActive());
    set_stored_recovery_enabled(true);
    window.apply_recovery_preferences();
    EXPECT_TRUE(coordinator->timer().isActive());

    EXPECT_TRUE(window.list_recovery_entries().empty());  // nothing written yet
    EXPECT_TRUE(window.list_orphaned_recovery().empty());
    // The return value is a count, so having nothing to discard gives 0.
    EXPECT_EQ(window.discard_orphaned_recovery(), 0);
}

// Goes through the causes of a busy host one at a time and checks after each that the host is free
// again, so no cause can hide behind an earlier one.
TEST_F(MainWindowRecovery, BusyWhileModalLockedOrTyping) {
    RecoveryHost& host = Access::recovery_host(window);
    EXPECT_FALSE(host.recovery_busy());

    {
        // The lock works by scope: edits are locked while the object lives, and the end of the
        // block releases them.
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        EXPECT_TRUE(host.recovery_busy());
    }
    EXPECT_FALSE(host.recovery_busy());

    {
        QDialog dialog;
        // Modality is set before show() because Qt applies it when the dialog is shown. show()
        // returns at once, where exec() would block the test.
        dialog.setModal(true);
        dialog.show();
        EXPECT_TRUE(host.recovery_busy());
    }
    EXPECT_FALSE(host.recovery_busy());

    // Only needed for its canvas. Being modified does not make the host busy, as the next check
    // shows.
    DocumentSession& session = modified_session(QStringLiteral("Typing"));
    EXPECT_FALSE(window.any_canvas_interaction_active());
    // An editor with this object name under the canvas is what counts as typing. Deleting it also
    // takes it out of the canvas's children, which ends the busy state.
    auto* editor = new QTextEdit(session.canvas);
    editor->setObjectName(QStringLiteral("inlineTextEditor"));
    EXPECT_TRUE(window.any_canvas_interaction_active());
    EXPECT_TRUE(host.recovery_busy());
    delete editor;
    EXPECT_FALSE(host.recovery_busy());
}

TEST_F(MainWindowRecovery, SuppressedOnlyForUnattendedAutomation) {
    RecoveryHost& host = Access::recovery_host(window);
    EXPECT_FALSE(host.recovery_suppressed_for_automation());
    Access::set_unattended(window, true);
    EXPECT_TRUE(host.recovery_suppressed_for_automation());
}

// Five sessions, each with its own reason to be written or skipped. Clean has nothing unsaved, the
// script copy is temporary, and Written already has a mark for its present state. That leaves
// Unwritten, which has no mark, and Undone, whose mark is out of date.
TEST_F(MainWindowRecovery, JobsForModifiedSessionsWhoseStateWasNotWritten) {
    DocumentSession& unwritten = modified_session(QStringLiteral("Unwritten"), QStringLiteral("/tmp/unwritten.psd"));
    DocumentSession& clean = modified_session(QStringLiteral("Clean"));
    clean.saved_revision = clean.revision;
    DocumentSession& temporary = modified_session(QStringLiteral("Script copy"));
    temporary.temporary = true;
    DocumentSession& written = modified_session(QStringLiteral("Written"));
    DocumentSession& undone = modified_session(QStringLiteral("Undone"));

    // A collapsed group is written into the copy, not into the live document.
    Layer group(50, "Group", LayerKind::group);
    // The collapsed state is kept in the session's set of layer ids, not in the layer, so the job
    // has to carry it over into its copy of the document.
    unwritten.document.add_layer(std::move(group));
    unwritten.collapsed_groups.insert(50);

    std::unordered_map<long long, RecoveryMark> marks;
    // Equal in both revision and history id, so the copy on disk is up to date and no job is due.
    marks[written.id] = RecoveryMark{written.id, written.revision, written.history.current_id};
    // The revision matches at 3, but the mark says history state 6 while the session stands at 7.
    // The history id alone must be enough to have the session written again.
    marks[undone.id] = RecoveryMark{undone.id, undone.revision, undone.history.current_id - 1};

    const std::vector<RecoveryJob> jobs = Access::recovery_host(window).collect_recovery_jobs(marks);
    ASSERT_EQ(jobs.size(), 2u);
    // The jobs come in the order in which the sessions were added, so Unwritten is first and
    // Undone second.
    EXPECT_EQ(jobs[0].mark.session_id, unwritten.id);
    EXPECT_EQ(jobs[0].mark.revision, 3);
    EXPECT_EQ(jobs[0].mark.history_state_id, 7);
    EXPECT_EQ(jobs[0].entry.title, "Unwritten");
    EXPECT_EQ(jobs[0].entry.path, "/tmp/unwritten.psd");
    // The host leaves the id and the time blank in the job; entries read back from the folder have
    // both, as the write test below shows.
    EXPECT_TRUE(jobs[0].entry.id.empty());
    EXPECT_EQ(jobs[0].entry.saved_at, 0);
    EXPECT_EQ(jobs[1].mark.session_id, undone.id);

    const Layer* copied_group = jobs[0].document.find_layer(50);
    ASSERT_NE(copied_group, nullptr);
    // The metadata key appears in the copy only. Writing a recovery copy must not alter the
    // document the user is working on.
    EXPECT_EQ(copied_group->metadata().count("velmor.layer_group_expanded"), 1u);
    EXPECT_EQ(unwritten.document.find_layer(50)->metadata().count("velmor.layer_group_expanded"), 0u);

    RecoveryHost& host = Access::recovery_host(window);
    // A mark exists only for a modified, lasting session; clean, temporary and unknown ids give
    // none. The entry lookup is wider: it describes the clean session too and fails only for an
    // unknown id.
    EXPECT_TRUE(host.modified_session_mark(unwritten.id).has_value());
    EXPECT_FALSE(host.modified_session_mark(clean.id).has_value());
    EXPECT_FALSE(host.modified_session_mark(temporary.id).has_value());
    EXPECT_FALSE(host.modified_session_mark(9999).has_value());
    EXPECT_TRUE(host.session_recovery_entry(clean.id).has_value());
    EXPECT_FALSE(host.session_recovery_entry(9999).has_value());
}

TEST_F(MainWindowRecovery, SidecarEntryKeepsOnlyAPathThatMayBeWrittenBack) {
    // The bytes C3 A9 are the UTF-8 form of é. The entry holds UTF-8 as well, so text outside
    // ASCII must come through unchanged.
    DocumentSession& session = modified_session(QString::fromUtf8("Affiche \xC3\xA9t\xC3\xA9"),
                                                QString::fromUtf8("/tmp/caf\xC3\xA9.psd"));
    const MainWindow::RecoveryHostAdapter& adapter = Access::recovery_adapter(window);
    recovery::RecoveryEntry entry = adapter.entry_for(session);
    EXPECT_EQ(entry.title, "Affiche \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(entry.path, "/tmp/caf\xC3\xA9.psd");

    // This flag marks a path that says where the content came from but must not be saved to. The
    // entry then drops the path and keeps the title.
    session.path_is_source_only = true;
    entry = adapter.entry_for(session);
    EXPECT_TRUE(entry.path.empty());
    EXPECT_EQ(entry.title, "Affiche \xC3\xA9t\xC3\xA9");

    // The flag is reset first, so the empty result now comes from the empty path alone.
    session.path_is_source_only = false;
    session.file_path.clear();
    EXPECT_TRUE(adapter.entry_for(session).path.empty());
}

TEST_F(MainWindowRecovery, RecoveredTitlesAndReports) {
    RecoveryHost& host = Access::recovery_host(window);
    EXPECT_EQ(host.recovered_document_title(""), QStringLiteral("Untitled (Recovered)"));
    EXPECT_EQ(host.recovered_document_title("Poster"), QStringLiteral("Poster (Recovered)"));
    EXPECT_EQ(host.recovered_document_title("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9 (Recovered)"));

    ZoomStatusBar* bar = window.zoom_status_bar();
    // Both kinds of failure share one message prefix and set the bar's error state, which the
    // successful report further down has to clear.
    host.report_recovery_folder_unavailable(QStringLiteral("/no/such/folder"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Could not save recovery information: /no/such/folder"));
    EXPECT_TRUE(bar->error_message_active());
    host.report_recovery_write_error(QStringLiteral("Disk full"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Could not save recovery information: Disk full"));

    // The messages show the folder with the platform's own separators, so the expected text needs
    // the same conversion.
    const QString root = QDir::toNativeSeparators(environment.recovery_root());
    // The counts are documents recovered, files that could not be opened and copies that could not
    // be moved, in that order.
    host.report_recovery_result(3, 0, 0);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Recovered 3 unsaved document(s) from the last session"));
    EXPECT_FALSE(bar->error_message_active());

    // All three counts are set, but only one message fits: files that could not be opened win over
    // both the success and the failed move.
    host.report_recovery_result(1, 1, 1);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("1 recovery file(s) could not be opened; see ") + root);
    EXPECT_TRUE(bar->error_message_active());

    host.report_recovery_result(0, 0, 2);
    EXPECT_EQ(bar->currentMessage(),
              QStringLiteral("2 recovered document(s) could not be moved to this session's recovery folder; the "
                             "copies stay in ") +
                  root);

    // Cleared first, so that an empty bar afterwards proves that three zeros report nothing;
    // otherwise the previous message would still be there.
    bar->clearMessage();
    host.report_recovery_result(0, 0, 0);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
}

TEST_F(MainWindowRecovery, WriteNowWritesSidecarsEvenUnattended) {
    // Four fixed bytes stand in for an encoded document: the test is about the files and sidecars
    // written, not about their contents.
    window.recovery_coordinator()->set_document_encoder(
        [](const Document&) { return std::vector<std::uint8_t>{'8', 'B', 'P', 'S'}; });
    // Unattended mode suppresses recovery according to the host, yet an explicit request to write
    // now must still go through.
    Access::set_unattended(window, true);
    DocumentSession& own = modified_session(QStringLiteral("Own"), QStringLiteral("/tmp/own.psd"));
    DocumentSession& source = modified_session(QStringLiteral("Page 2"), QStringLiteral("/tmp/book.pdf"));
    source.path_is_source_only = true;

    const QStringList paths = window.write_recovery_now(true);
    ASSERT_EQ(paths.size(), 2);
    const std::filesystem::path folder = to_filesystem_path(window.recovery_directory());
    const auto entries = window.list_recovery_entries();
    ASSERT_EQ(entries.size(), 2u);
    // An entry's id is the session id in decimal, which ties the files in the folder to their
    // session.
    EXPECT_EQ(entries[0].id, std::to_string(own.id));
    EXPECT_EQ(entries[0].path, "/tmp/own.psd");
    EXPECT_EQ(entries[1].id, std::to_string(source.id));
    // The PDF path is a source only, so it is missing from the sidecar although the session still
    // has it.
    EXPECT_TRUE(entries[1].path.empty());
    EXPECT_GT(entries[1].saved_at, 0);

    // Nothing changed since: nothing to write.
    EXPECT_TRUE(window.write_recovery_now(true).isEmpty());

    // Discarding removes the entry and the document file of this session and leaves the other
    // session's copy alone.
    window.discard_recovery_for_session(own.id);
    EXPECT_EQ(window.list_recovery_entries().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(recovery::document_path(folder, own.id)));
}

// Records which road a Save takes.
class RecordingSaveHost : public SaveHost {
public:
    // Keeps a reference only, so the window has to outlive the host; in these tests it is a
    // fixture member and does.
    explicit RecordingSaveHost(MainWindow& window) : window_(window) {}

    // The one call that is passed on to the window: the coordinator has to see the real session
    // and its flags to choose between the two kinds of save.
    DocumentSession* find_session(std::int64_t session_id) override { return window_.session_with_id(session_id); }
    // Returns false, as if the save had not happened, so the coordinator stops after its choice
    // has been recorded.
    bool save_as() override {
        ++save_as_calls;
        return false;
    }
    bool save_to_path(const QString& path) override {
        saved_to << path;
        return false;
    }
    bool commit_embedded(std::int64_t) override { return false; }
    void offer_download(const QString&) override {}
    void remember_directory(const QString&) override {}
    void persist_defaults(const ImageSaveOptions&) override {}
    void add_recent(const QString&) override {}
    void mark_saved(std::int64_t) override {}
    // Does not call the function it is given, so no test can write a file through this host.
    void run_write(const QString&, bool, bool, const std::function<void(SaveProgress&)>&) override {}

    int save_as_calls = 0;
    QStringList saved_to;

private:
    MainWindow& window_;
};

TEST_F(MainWindowRecovery, RecoveredPathIsForDisplayAndTheFirstSaveAsksForAName) {
    QStringList loaded;
    // Notes the path it is asked for and returns a 6 by 5 document, a size that differs from the
    // fixture's 8 by 8 and so can be recognised later.
    window.set_recovered_document_loader_for_testing([&](const QString& psb) -> std::optional<Document> {
        loaded << psb;
        return make_test_document(6, 5);
    });
    long long id = -1;
    ASSERT_TRUE(window.open_recovered_document(QStringLiteral("/r/1.psb"), QStringLiteral("Poster (Recovered)"),
                                               QStringLiteral("/home/someone/poster.png"), &id));
    // The loader is called once, with the path of the recovery copy and not with the path of the
    // original document.
    EXPECT_EQ(loaded, QStringList{QStringLiteral("/r/1.psb")});
    DocumentSession* session = window.session_with_id(id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->title, QStringLiteral("Poster (Recovered)"));
    EXPECT_EQ(session->file_path, QStringLiteral("/home/someone/poster.png"));
    EXPECT_TRUE(session->path_is_source_only);
    // The session opens as modified, so the recovered content still counts as unsaved.
    EXPECT_TRUE(window.session_is_modified(*session));
    EXPECT_EQ(window.active_canvas(), session->canvas);
    EXPECT_EQ(session->document.width(), 6);

    RecordingSaveHost save_host(window);
    // The session has a path, so an ordinary Save would write to it. Because the path is a source
    // only, the coordinator asks for a name once and writes nowhere.
    DocumentSaveCoordinator(save_host).save(id);
    EXPECT_EQ(save_host.save_as_calls, 1);
    EXPECT_TRUE(save_host.saved_to.isEmpty());

    // Its next recovery copy does not carry the untrusted path on.
    EXPECT_TRUE(Access::recovery_adapter(window).entry_for(*session).path.empty());

    // Without a path nothing is marked.
    long long untitled = -1;
    ASSERT_TRUE(window.open_recovered_document(QStringLiteral("/r/2.psb"), QStringLiteral("Untitled (Recovered)"),
                                               QString(), &untitled));
    EXPECT_FALSE(window.session_with_id(untitled)->path_is_source_only);
    EXPECT_TRUE(window.session_with_id(untitled)->file_path.isEmpty());
}

TEST_F(MainWindowRecovery, UnreadableCopiesOpenNothing) {
    // First kind of failure: the loader returns no document. This one is silent, with nothing on
    // stderr.
    window.set_recovered_document_loader_for_testing([](const QString&) { return std::optional<Document>(); });
    long long id = -1;
    // GoogleTest allows one stderr capture at a time, so each one here is closed by
    // GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.open_recovered_document(QStringLiteral("/r/1.psb"), QStringLiteral("A"), QString(), &id));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    // On failure the output id keeps its starting value of -1 and no session is left behind half
    // opened.
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(window.session_store().empty());

    // Second kind: the loader throws. The window catches the exception and prints its text
    // together with the path of the copy.
    window.set_recovered_document_loader_for_testing(
        [](const QString&) -> std::optional<Document> { throw std::runtime_error("The PSD file is truncated"); });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.open_recovered_document(QStringLiteral("/r/1.psb"), QStringLiteral("A"), QString(), &id));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recovery failed: The PSD file is truncated (/r/1.psb)\n");
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(window.session_store().empty());

    // The default loader reads the PSB file: a missing one fails cleanly.
    window.set_recovered_document_loader_for_testing({});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.open_recovered_document(environment.recovery_root() + QStringLiteral("/missing.psb"),
                                                QStringLiteral("A"), QString(), &id));
    // Ends the capture and drops the text, since the wording for a missing file is not part of
    // this check.
    static_cast<void>(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(window.session_store().empty());
}

TEST_F(MainWindowRecovery, OrphanWithACraftedPathComesBackAsSaveAs) {
    // A copy left by another process whose sidecar names a file it never had.
    const std::filesystem::path orphan = to_filesystem_path(environment.recovery_root()) / "4242-1700000000000";
    std::filesystem::create_directories(orphan);
    // The entry's own id stays unset; the copy is filed under the 3 passed to write_entry.
    recovery::RecoveryEntry crafted;
    crafted.title = "Poster";
    crafted.path = "/etc/passwd";
    crafted.saved_at = 1700000000000;
    const std::vector<std::uint8_t> bytes = {'8', 'B', 'P', 'S'};
    recovery::write_entry(orphan, 3, bytes, crafted);

    // Has to be set before the recovery call, because the orphan's four bytes are not a document
    // the default loader could read.
    window.set_recovered_document_loader_for_testing(
        [](const QString&) -> std::optional<Document> { return make_test_document(4, 4); });
    ASSERT_EQ(window.list_orphaned_recovery().size(), 1u);
    // Returns the ids of the sessions it opened, one per recovered copy.
    const std::vector<long long> ids = window.recover_orphaned_documents();
    ASSERT_EQ(ids.size(), 1u);
    DocumentSession* session = window.session_with_id(ids[0]);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->title, QStringLiteral("Poster (Recovered)"));
    // The path from the sidecar is shown as it was found, while the flag below keeps Save from
    // using it.
    EXPECT_EQ(session->file_path, QStringLiteral("/etc/passwd"));
    EXPECT_TRUE(session->path_is_source_only);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Recovered 1 unsaved document(s) from the last session"));

    // The same check as for a document opened directly: the Save must end in Save As, with nothing
    // sent to the path from the sidecar.
    RecordingSaveHost save_host(window);
    DocumentSaveCoordinator(save_host).save(ids[0]);
    EXPECT_EQ(save_host.save_as_calls, 1);
    EXPECT_TRUE(save_host.saved_to.isEmpty());

    // The copy moved into this process's folder; the orphan is gone.
    ASSERT_EQ(window.list_recovery_entries().size(), 1u);
    // The copy is now filed under the id of the session it opened as, where the orphan was written
    // under 3.
    EXPECT_EQ(window.list_recovery_entries()[0].id, std::to_string(ids[0]));
    EXPECT_TRUE(window.list_orphaned_recovery().empty());
}

}  // namespace
}  // namespace velmor::ui
