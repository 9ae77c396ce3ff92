// The main window's document-session lookups, modified marks and titles.

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>

#include <stdexcept>

#include "ui/canvas/canvas_widget.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/session/window_history.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The translation context is spelled out because a free function has no tr() of its own; changing
// it would look the texts up under another context.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

DocumentSession* MainWindow::session_with_id(std::int64_t id) {
    return session_store_->find_by_id(id);
}

DocumentSession* MainWindow::session_for_canvas(CanvasWidget* canvas) {
    return session_store_->find_by_canvas(canvas);
}

const DocumentSession* MainWindow::session_for_canvas(const CanvasWidget* canvas) const {
    return session_store_->find_by_canvas(canvas);
}

// False both for a null active canvas and for a canvas that no session owns. Check it before
// session() or document(), which throw std::logic_error in those cases.
bool MainWindow::has_active_document() const {
    return session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_)) != nullptr;
}

DocumentSession& MainWindow::session() {
    // The const overload does the lookup and the check. Sessions are held as non-const objects, so
    // removing the const again is well defined.
    return const_cast<DocumentSession&>(std::as_const(*this).session());
}

const DocumentSession& MainWindow::session() const {
    const DocumentSession* active = session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_));
    if (active == nullptr) {
        throw std::logic_error("No active document session");
    }
    return *active;
}

Document& MainWindow::document() {
    return const_cast<Document&>(std::as_const(*this).document());
}

const Document& MainWindow::document() const {
    const DocumentSession* active = session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_));
    if (active == nullptr) {
        throw std::logic_error("No active document");
    }
    return active->document;
}

bool MainWindow::session_is_modified(const DocumentSession& session) const {
    return ui::session_is_modified(session);
}

// The revision has to advance first, because the titles compare it with the saved revision when
// they are refreshed.
void MainWindow::mark_session_modified(DocumentSession& session) {
    advance_session_revision(session);
    refresh_document_tab_titles();
    update_undo_redo_actions();
}

// The session is marked saved before the titles are refreshed, or they would still show the
// modified mark.
void MainWindow::set_session_saved(DocumentSession& session) {
    DocumentSaveCoordinator::mark_saved(session);
    discard_recovery_for_session(session.id);
    refresh_document_tab_titles();
    update_undo_redo_actions();
}

void MainWindow::refresh_document_window_title() {
    const DocumentSession* active = session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_));
    if (active == nullptr) {
        setWindowFilePath(QString());
        // Qt expects "[*]" in the title of a window marked modified, so the mark is cleared before
        // the title loses it.
        setWindowModified(false);
        setWindowTitle(QStringLiteral("Velmor"));
        return;
    }
    setWindowFilePath(active->file_path);
    // "[*]" is where the platform shows the modified mark; the title itself
    // never carries the display title's "*".
    setWindowTitle((active->title.isEmpty() ? window_text("Untitled") : active->title) + QStringLiteral("[*]"));
    // Set after the title, which by now holds the placeholder.
    setWindowModified(ui::session_is_modified(*active));
}

void set_document_tab_label(MainWindow& window, int index, const DocumentSession& session) {
    QTabWidget* tabs = window.document_tabs();
    // An index of -1, the default of docked_tab_index, is ignored like one past the last tab.
    if (tabs == nullptr || index < 0 || index >= tabs->count()) {
        return;
    }
    const QString text = session_display_title(session);
    QString tooltip = session_file_path_text(session);
    // A session without a path gets a tooltip that says why, such as "Not saved yet".
    if (tooltip.isEmpty()) {
        tooltip = session_no_file_text(session, window.session_store());
    }
    // Unchanged labels are not written, so they cause no repaint.
    if (tabs->tabText(index) != text) {
        tabs->setTabText(index, text);
    }
    if (tabs->tabToolTip(index) != tooltip) {
        tabs->setTabToolTip(index, tooltip);
    }
}

void MainWindow::refresh_document_tab_titles() {
    if (document_tabs_ != nullptr) {
        for (int index = 0; index < document_tabs_->count(); ++index) {
            // A tab page that is no CanvasWidget casts to null, for which no session is found, so
            // its label stays as it is.
            auto* canvas = qobject_cast<CanvasWidget*>(document_tabs_->widget(index));
            if (const DocumentSession* session = session_for_canvas(canvas)) {
                set_document_tab_label(*this, index, *session);
            }
        }
    }
    // Runs even without a tab widget, so each caller that refreshes the tabs also updates the
    // window title.
    refresh_document_window_title();
}

}  // namespace velmor::ui
