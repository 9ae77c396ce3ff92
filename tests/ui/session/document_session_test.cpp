/*
 * Checks session records, the store that owns them, and the rules by which two paths count as the
 * same file. Tests build records with session_with, hand ownership to the store through add, and
 * go on using the reference that add returns. A record's modified mark comes from comparing
 * revision with saved_revision, so tests set up saved and unsaved states through those two
 * numbers. The path tests work on real files in a temporary folder, because the answers depend on
 * the file system beneath it.
 */
#include "ui/session/document_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <utility>

#include "core/model/layer_fixtures.h"
#include "core/model/layer_locks.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {
namespace {

// Title, revisions and link stay at their defaults, so a record made here counts as unmodified and
// is shown as "Untitled". With no path given, file_path is empty, which is the state of a document
// that was never saved.
std::unique_ptr<DocumentSession> session_with(std::int64_t id, QString path = {}) {
    auto session = std::make_unique<DocumentSession>();
    session->id = id;
    session->file_path = std::move(path);
    return session;
}

// ASSERT_TRUE needs a void function and returns from this helper alone: after a failed open the
// calling test runs on with the failure recorded. The file is closed when the QFile goes out of
// scope.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// next_revision starts one ahead of revision, so the first change takes 1 and differs from the
// saved 0. Equal revisions are what make a new record unmodified.
TEST(DocumentSession, ANewRecordHoldsItsDefaults) {
    const DocumentSession session;
    EXPECT_EQ(session.revision, 0);
    EXPECT_EQ(session.saved_revision, 0);
    EXPECT_EQ(session.next_revision, 1);
    EXPECT_EQ(session.docked_tab_index, -1);
    EXPECT_EQ(session.canvas, nullptr);
    EXPECT_EQ(session.history.next_id, 1);
    EXPECT_FALSE(session_is_modified(session));
    EXPECT_TRUE(session.layer_list_filter == LayerListFilter{});
}

TEST(DocumentSession, RevisionsDecideTheModifiedMark) {
    DocumentSession session;
    advance_session_revision(session);
    EXPECT_EQ(session.revision, 1);
    EXPECT_EQ(session.next_revision, 2);
    EXPECT_TRUE(session_is_modified(session));
    session.saved_revision = session.revision;
    EXPECT_FALSE(session_is_modified(session));

    // Revision counting starts at 0, so a saved_revision of -1 marks a document as unsaved before
    // its first edit. Setting it to 0 makes the two equal again and removes the star from the
    // title.
    DocumentSession never_edited;
    never_edited.saved_revision = -1;
    EXPECT_TRUE(session_is_modified(never_edited));
    EXPECT_EQ(session_display_title(never_edited), "Untitled*");
    never_edited.title = "scan.png";
    never_edited.saved_revision = 0;
    EXPECT_EQ(session_display_title(never_edited), "scan.png");
}

// The live session keeps its collapsed groups in a set of ids beside the document.
// document_for_write returns a separate document with that set applied, so group 3 is closed in
// the result while the live layer stays expanded.
TEST(DocumentSession, DocumentForWriteStoresTheDisclosureInACopyOnly) {
    DocumentSession session;
    session.document = Document(8, 8, PixelFormat::rgba8());
    session.document.add_layer(test::group_of(3, {test::pixel_layer(4, Rect{0, 0, 2, 2})}));
    session.collapsed_groups.insert(3);
    const Document written = session.document_for_write();
    EXPECT_FALSE(layer_group_expanded(*written.find_layer(3)));
    EXPECT_TRUE(layer_group_expanded(*session.document.find_layer(3)));
}

TEST(DocumentSessionStore, KeepsStoreOrderAndFindsByIdentity) {
    DocumentSessionStore store;
    DocumentSession& first = store.add(session_with(1));
    DocumentSession& second = store.add(session_with(2));
    DocumentSession& third = store.add(session_with(3));
    // The third session is linked before the second, yet smart_object_children must list the
    // second first: the result follows store order. A child with linked_file set is listed as
    // well.
    third.smart_object_link = DocumentSession::SmartObjectLink{1, "uuid", false, {}};
    second.smart_object_link = DocumentSession::SmartObjectLink{1, "other", true, {}};
    EXPECT_EQ(store.ids(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(store.find_by_id(2), &second);
    EXPECT_EQ(store.find_by_id(9), nullptr);
    // None of these sessions has a canvas, so their pointers are all null. A plain pointer
    // comparison would return the first session here; a null canvas must find nothing.
    EXPECT_EQ(store.find_by_canvas(nullptr), nullptr);
    EXPECT_EQ(store.smart_object_children(1), (std::vector<DocumentSession*>{&second, &third}));

    const DocumentSession stranger;
    EXPECT_FALSE(store.contains(stranger));
    EXPECT_EQ(store.remove(stranger), nullptr);
    // remove hands ownership back, and taken keeps the record alive, so the reference second can
    // still be passed to contains below.
    std::unique_ptr<DocumentSession> taken = store.remove(second);
    ASSERT_EQ(taken.get(), &second);
    EXPECT_EQ(store.ids(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(store.contains(first));
    EXPECT_FALSE(store.contains(second));
    EXPECT_THROW(store.add(nullptr), std::invalid_argument);
}

TEST(DocumentSessionStore, UnsavedDocumentsLeaveOutTemporaryCopies) {
    DocumentSessionStore store;
    DocumentSession& copy = store.add(session_with(1));
    // A temporary copy is skipped even when its revision has moved past the saved one. The second
    // session, changed in the same way but not temporary, is what turns the answer to true.
    copy.temporary = true;
    advance_session_revision(copy);
    EXPECT_FALSE(store_has_unsaved_documents(store));
    advance_session_revision(store.add(session_with(2)));
    EXPECT_TRUE(store_has_unsaved_documents(store));
}

TEST(DocumentSession, TextWhereNoPathIsShown) {
    DocumentSessionStore store;
    DocumentSession& parent = store.add(session_with(1));
    DocumentSession& child = store.add(session_with(2));
    EXPECT_EQ(session_no_file_text(child, store), "Not saved yet");
    child.smart_object_link = DocumentSession::SmartObjectLink{1, "uuid", false, {}};
    EXPECT_EQ(session_no_file_text(child, store), "Smart Object in Untitled");
    parent.title = "poster.psd";
    EXPECT_EQ(session_no_file_text(child, store), "Smart Object in poster.psd");
    // A link to a file of its own is not described by its parent, so the text falls back to that
    // of an ordinary unsaved document.
    child.smart_object_link->linked_file = true;
    EXPECT_EQ(session_no_file_text(child, store), "Not saved yet");
    child.smart_object_link->linked_file = false;
    // The link holds the parent's id, not a pointer. Once the parent has left the store the lookup
    // of id 1 fails, and the text does without a title.
    std::unique_ptr<DocumentSession> closed = store.remove(parent);
    EXPECT_EQ(session_no_file_text(child, store), "Smart Object contents");
    EXPECT_EQ(session_file_path_text(child), QString());
}

// This machine's temporary folder is on a case-sensitive file system: names
// that differ in case are two files and must not find each other's session.
TEST(FileIdentity, CaseMattersWhereTheFileSystemKeepsCase) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString lower = folder.filePath("photo.png");
    const QString upper = folder.filePath("PHOTO.png");
    touch(lower);
    // The check runs while just the lower-case file exists. On a file system that folds case,
    // touch(upper) would open that same file again, and the expectations below would not apply.
    if (path_names_fold_case(lower)) {
        GTEST_SKIP() << "the temporary folder folds case";
    }
    touch(upper);
    EXPECT_NE(file_identity_key(lower), file_identity_key(upper));
    EXPECT_FALSE(same_stored_path(lower, upper));
    EXPECT_TRUE(same_stored_path(lower, QDir(folder.path()).filePath("./photo.png")));

    DocumentSessionStore store;
    DocumentSession& opened = store.add(session_with(1, lower));
    EXPECT_EQ(session_for_file_path(store, upper), nullptr);
    EXPECT_EQ(session_for_file_path(store, lower), &opened);
    // A missing file is compared by its cleaned absolute path, case kept.
    const QString gone = folder.filePath("gone/../Gone.png");
    // No file of this name exists on disk, so there is nothing to resolve. Cleaning
    // "gone/../Gone.png" still leads to this path, although the folder "gone" does not exist
    // either.
    DocumentSession& missing = store.add(session_with(2, folder.filePath("Gone.png")));
    EXPECT_EQ(session_for_file_path(store, gone), &missing);
    EXPECT_EQ(session_for_file_path(store, folder.filePath("gone.png")), nullptr);
    EXPECT_EQ(session_for_file_path(store, QString()), nullptr);
    EXPECT_EQ(file_identity_key(QString()), QString());
}

// The two comparisons differ on purpose: finding an open session follows the link to its target,
// so one file is not opened twice, while same_stored_path compares the paths as text after
// cleaning.
TEST(FileIdentity, ASymbolicLinkNamesTheFileItPointsTo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("art.png");
    const QString link = folder.filePath("shortcut.png");
    touch(target);
    ASSERT_TRUE(QFile::link(target, link));
    DocumentSessionStore store;
    DocumentSession& opened = store.add(session_with(1, target));
    EXPECT_EQ(session_for_file_path(store, link), &opened);
    EXPECT_FALSE(same_stored_path(target, link)) << "stored paths do not resolve links";
}

// Two empty strings are equal, but an empty path means no file. If they matched, two unsaved
// documents would pass for the same file.
TEST(FileIdentity, EmptyStoredPathsNeverMatch) {
    EXPECT_FALSE(same_stored_path(QString(), QString()));
    EXPECT_FALSE(same_stored_path("/a/b.png", QString()));
    EXPECT_TRUE(same_stored_path("/a/b.png", "/a/./b.png"));
    DocumentSessionStore store;
    store.add(session_with(1));
    EXPECT_EQ(session_for_file_path(store, "/a/b.png"), nullptr);
}

}  // namespace
}  // namespace velmor::ui
