#pragma once

// One open document of the editor window and the window's ordered list of
// them.
//
// A DocumentSession is a plain record: the document itself, where it came
// from and was last saved, its canvas (a tab or a floating window), its undo
// history, the view state the panels keep for it, and the revisions that tell
// whether it has unsaved changes (modified exactly when `revision` differs
// from `saved_revision`). The store owns every session as its own allocation,
// so a session's address never changes while others come and go; code that
// may outlive a call keeps the id and looks the session up again.
//
// GUI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"
#include "ui/session/session_history.h"
#include "ui/session/session_neighbours.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

class CanvasWidget;
class DocumentFloatWindow;

struct DocumentSession {
    // Present while the session edits the contents of a smart object of
    // another session.
    struct SmartObjectLink {
        std::int64_t parent_session_id = 0;
        std::string source_id;  // UUID text of the smart-object source
        bool linked_file = false;  // the external file of a linked smart object
        // Ids the source had earlier; an undo or redo of the parent that loses
        // `source_id` switches to the first of these the parent still holds.
        std::vector<std::string> earlier_source_ids;
    };

    // Present while one layer is shown alone by the layers panel.
    struct VisibilityIsolation {
        std::uint64_t layer_id = 0;
        std::vector<std::pair<std::uint64_t, bool>> visibility_before;
        std::vector<std::pair<std::uint64_t, bool>> visibility_after;
    };

    Document document;
    QString title;  // empty shows as "Untitled"
    QString file_path;  // empty when never saved
    std::optional<FileStamp> file_stamp;
    std::int64_t return_session_id = 0;
    bool temporary = false;  // a script's copy: never unsaved, closed without a prompt
    QString save_as_extension;
    QString untitled_save_extension;
    bool path_is_source_only = false;
    QStringList import_notes;
    QString import_status_note;
    bool opening_view_pending = false;
    std::optional<ImageSaveOptions> last_save_options;
    bool cmyk_proof = false;
    std::vector<PerspectivePlane> perspective_planes;
    bool cmyk_rgb_save_confirmed = false;
    bool personal_metadata_prompted = false;
    QString last_save_path;
    QString last_save_extension;
    std::int64_t id = 0;
    std::optional<SmartObjectLink> smart_object_link;
    CanvasWidget* canvas = nullptr;  // a child widget of the tab widget or the floating window
    DocumentFloatWindow* float_window = nullptr;  // null while the canvas is a tab
    int docked_tab_index = -1;
    SessionHistory history;
    std::set<std::uint64_t> collapsed_groups;
    std::set<std::uint64_t> expanded_fx_layers;
    std::set<std::uint64_t> collapsed_filter_layers;
    LayerListFilter layer_list_filter;
    std::optional<VisibilityIsolation> visibility_isolation;
    std::int64_t revision = 0;
    std::int64_t saved_revision = 0;  // -1: modified from the start
    std::int64_t next_revision = 1;

    // A copy of the document with the session's layers-panel disclosure
    // written into the layers' metadata, for writing to a file. The live
    // document is not changed.
    [[nodiscard]] Document document_for_write() const;
};

// The window's sessions in the order they were added (store order). Lookups
// are linear scans; destroying the store destroys the sessions last first.
class DocumentSessionStore {
public:
    DocumentSessionStore() = default;
    DocumentSessionStore(const DocumentSessionStore&) = delete;
    DocumentSessionStore& operator=(const DocumentSessionStore&) = delete;
    ~DocumentSessionStore();

    // Appends the session; a null pointer is refused with
    // std::invalid_argument "Cannot add a missing document session".
    DocumentSession& add(std::unique_ptr<DocumentSession> session);
    // Takes that very session out, keeping the others in order; empty when
    // the store does not hold it.
    [[nodiscard]] std::unique_ptr<DocumentSession> remove(const DocumentSession& session);

    [[nodiscard]] const DocumentSession* find_by_id(std::int64_t id) const noexcept;
    [[nodiscard]] DocumentSession* find_by_id(std::int64_t id) noexcept;
    // None for a null canvas.
    [[nodiscard]] const DocumentSession* find_by_canvas(const CanvasWidget* canvas) const noexcept;
    [[nodiscard]] DocumentSession* find_by_canvas(const CanvasWidget* canvas) noexcept;
    [[nodiscard]] bool contains(const DocumentSession& session) const noexcept;
    // Every session whose smart-object link names the parent, in store order.
    [[nodiscard]] std::vector<DocumentSession*> smart_object_children(std::int64_t parent_id) const;
    [[nodiscard]] std::vector<std::int64_t> ids() const;

    [[nodiscard]] std::size_t size() const noexcept { return sessions_.size(); }
    [[nodiscard]] bool empty() const noexcept { return sessions_.empty(); }
    // Store order.
    [[nodiscard]] const std::vector<std::unique_ptr<DocumentSession>>& sessions() const noexcept {
        return sessions_;
    }

private:
    std::vector<std::unique_ptr<DocumentSession>> sessions_;
};

// ---- What the window answers about sessions, without the window.

// Modified exactly when the revision differs from the saved revision.
[[nodiscard]] inline bool session_is_modified(const DocumentSession& session) noexcept {
    return session.revision != session.saved_revision;
}
// Gives the session a fresh revision from next_revision; the window's
// mark_session_modified then refreshes what shows the mark.
void advance_session_revision(DocumentSession& session) noexcept;
// Whether some session is neither temporary nor saved.
[[nodiscard]] bool store_has_unsaved_documents(const DocumentSessionStore& store) noexcept;
// None for a null window.
[[nodiscard]] DocumentSession* session_for_float_window(const DocumentSessionStore& store,
                                                        const DocumentFloatWindow* window) noexcept;

// The key under which paths name one file: the canonical path (links
// resolved), or for a missing file the cleaned absolute path; case-folded
// where the file system folds case, so that on a case-sensitive file system
// two names that differ in case stay two files. Empty for an empty path.
[[nodiscard]] QString file_identity_key(const QString& path);
// The first session in store order with a path of the same key; none for an
// empty key.
[[nodiscard]] DocumentSession* session_for_file_path(const DocumentSessionStore& store, const QString& path);

// The title, or "Untitled" when empty, followed by "*" when modified.
[[nodiscard]] QString session_display_title(const DocumentSession& session);
// The path with native separators, or empty.
[[nodiscard]] QString session_file_path_text(const DocumentSession& session);
// What stands where a path would: "Not saved yet", "Smart Object in %1" while
// the parent is open, "Smart Object contents" after it closed.
[[nodiscard]] QString session_no_file_text(const DocumentSession& session, const DocumentSessionStore& store);

}  // namespace velmor::ui
