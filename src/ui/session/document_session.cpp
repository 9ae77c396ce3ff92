/*
 * Keeps the open document sessions and answers questions about them. The store owns each session,
 * and lookups by id, canvas, floating window or file walk the sessions in store order and hand out
 * plain pointers that are valid only while the session lives. The free functions work on one
 * session or a store passed in: they advance revisions, find unsaved work, compare files by a
 * normalised key and produce the texts shown for a session.
 */
#include "ui/session/document_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "core/model/layer_tree.h"

namespace velmor::ui {

namespace {

// The texts are shown by the main window and translated in its context.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

Document DocumentSession::document_for_write() const {
    Document copy = document;
    // The open and closed state of groups, effects and filters is kept in the session's own sets,
    // so it is put into the layer tree here, on the copy and not on the session's document.
    apply_layer_group_disclosure(copy.layers(), collapsed_groups);
    apply_layer_fx_disclosure(copy.layers(), expanded_fx_layers, collapsed_filter_layers);
    return copy;
}

DocumentSessionStore::~DocumentSessionStore() {
    // Destroys sessions one at a time from the back, so a later session goes before the earlier
    // ones. Leaving this to the container's own destructor would not state an order.
    while (!sessions_.empty()) {
        sessions_.pop_back();
    }
}

// Takes ownership. The returned reference stays good when more sessions are added, because the
// container moves the owning pointers and not the sessions.
DocumentSession& DocumentSessionStore::add(std::unique_ptr<DocumentSession> session) {
    // Refusing null before anything changes lets the lookups below dereference each entry without
    // a check.
    if (!session) {
        throw std::invalid_argument("Cannot add a missing document session");
    }
    sessions_.push_back(std::move(session));
    return *sessions_.back();
}

// Matches by address, not by id, and passes ownership to the caller: a dropped result destroys the
// session. An unknown session gives null and changes nothing.
std::unique_ptr<DocumentSession> DocumentSessionStore::remove(const DocumentSession& session) {
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&](const std::unique_ptr<DocumentSession>& entry) { return entry.get() == &session; });
    if (found == sessions_.end()) {
        return nullptr;
    }
    // Must come before erase, which would otherwise destroy the session along with its entry.
    std::unique_ptr<DocumentSession> taken = std::move(*found);
    sessions_.erase(found);
    return taken;
}

const DocumentSession* DocumentSessionStore::find_by_id(std::int64_t id) const noexcept {
    for (const auto& entry : sessions_) {
        if (entry->id == id) {
            return entry.get();
        }
    }
    return nullptr;
}

DocumentSession* DocumentSessionStore::find_by_id(std::int64_t id) noexcept {
    // Reuses the const search. Casting const away is valid because the entries own non-const
    // sessions.
    return const_cast<DocumentSession*>(std::as_const(*this).find_by_id(id));
}

const DocumentSession* DocumentSessionStore::find_by_canvas(const CanvasWidget* canvas) const noexcept {
    // Without this check a null argument would match a session whose own canvas is null.
    if (canvas == nullptr) {
        return nullptr;
    }
    for (const auto& entry : sessions_) {
        if (entry->canvas == canvas) {
            return entry.get();
        }
    }
    return nullptr;
}

DocumentSession* DocumentSessionStore::find_by_canvas(const CanvasWidget* canvas) noexcept {
    return const_cast<DocumentSession*>(std::as_const(*this).find_by_canvas(canvas));
}

bool DocumentSessionStore::contains(const DocumentSession& session) const noexcept {
    return std::any_of(sessions_.begin(), sessions_.end(),
                       [&](const std::unique_ptr<DocumentSession>& entry) { return entry.get() == &session; });
}

// Finds direct children only; a child's own children carry that child's id as their parent. The
// pointers do not own the sessions.
std::vector<DocumentSession*> DocumentSessionStore::smart_object_children(std::int64_t parent_id) const {
    std::vector<DocumentSession*> children;
    for (const auto& entry : sessions_) {
        if (entry->smart_object_link.has_value() && entry->smart_object_link->parent_session_id == parent_id) {
            children.push_back(entry.get());
        }
    }
    return children;
}

std::vector<std::int64_t> DocumentSessionStore::ids() const {
    std::vector<std::int64_t> result;
    result.reserve(sessions_.size());
    for (const auto& entry : sessions_) {
        result.push_back(entry->id);
    }
    return result;
}

// The counter only moves up here, so a number is not reused even when revision has been set back:
// with revision 3 and next_revision 7, the session gets 7 and the counter becomes 8.
void advance_session_revision(DocumentSession& session) noexcept {
    session.revision = session.next_revision;
    ++session.next_revision;
}

bool store_has_unsaved_documents(const DocumentSessionStore& store) noexcept {
    return std::any_of(store.sessions().begin(), store.sessions().end(),
                       [](const std::unique_ptr<DocumentSession>& entry) {
                           // Temporary sessions do not count as unsaved, even when modified.
                           return !entry->temporary && session_is_modified(*entry);
                       });
}

DocumentSession* session_for_float_window(const DocumentSessionStore& store,
                                          const DocumentFloatWindow* window) noexcept {
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& entry : store.sessions()) {
        if (entry->float_window == window) {
            return entry.get();
        }
    }
    return nullptr;
}

QString file_identity_key(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo info(path);
    QString key = info.canonicalFilePath();
    // canonicalFilePath resolves symbolic links but is empty for a file that does not exist. The
    // fallback then only tidies the text, so /a/b/../c.png becomes /a/c.png.
    if (key.isEmpty()) {
        key = QDir::cleanPath(info.absoluteFilePath());
    }
    // Folding case on a case-sensitive file system would make two different
    // files one, and opening one would bring the other to the front.
    if (path_names_fold_case(key)) {
        key = key.toCaseFolded();
    }
    return key;
}

// Keys are computed afresh for the argument and for each session with a path, so a call queries
// the file system several times. Sessions without a file are passed over, and the first match
// wins.
DocumentSession* session_for_file_path(const DocumentSessionStore& store, const QString& path) {
    const QString key = file_identity_key(path);
    if (key.isEmpty()) {
        return nullptr;
    }
    for (const auto& entry : store.sessions()) {
        if (!entry->file_path.isEmpty() && file_identity_key(entry->file_path) == key) {
            return entry.get();
        }
    }
    return nullptr;
}

QString session_display_title(const DocumentSession& session) {
    QString text = session.title.isEmpty() ? window_text("Untitled") : session.title;
    if (session_is_modified(session)) {
        text += QLatin1Char('*');
    }
    return text;
}

QString session_file_path_text(const DocumentSession& session) {
    return session.file_path.isEmpty() ? QString() : QDir::toNativeSeparators(session.file_path);
}

QString session_no_file_text(const DocumentSession& session, const DocumentSessionStore& store) {
    // A session that is no smart object, or whose link is to a file, is described like an ordinary
    // unsaved document.
    if (!session.smart_object_link.has_value() || session.smart_object_link->linked_file) {
        return window_text("Not saved yet");
    }
    // The parent is known only by id, so it may no longer be in the store; the general text below
    // then applies.
    if (const DocumentSession* parent = store.find_by_id(session.smart_object_link->parent_session_id)) {
        return window_text("Smart Object in %1").arg(parent->title.isEmpty() ? window_text("Untitled") : parent->title);
    }
    return window_text("Smart Object contents");
}

}  // namespace velmor::ui
