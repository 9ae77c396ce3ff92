// The least of adding and activating document sessions that construction,
// the edit lock and recovery need: a session gets a canvas in a tab and an
// initialised history, and activation follows the edit lock. The panels,
// floating windows and the start panel join in with their own code.

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

void MainWindow::add_document_session(Document document, const QString& title, const QString& file_path,
                                      const QString& history_label, SessionActivation activation,
                                      const std::function<void(DocumentSession&)>& on_created) {
    auto owned = std::make_unique<DocumentSession>();
    owned->document = std::move(document);
    owned->title = title;
    owned->file_path = file_path;
    owned->id = next_session_id_++;
    DocumentSession& session = session_store_->add(std::move(owned));

    session.canvas = new CanvasWidget(document_tabs_);
    session.canvas->set_document(&session.document);
    configure_canvas(session.canvas);
    initialize_session_history(session, history_label.isEmpty() ? translated("New document") : history_label);
    if (on_created) {
        on_created(session);
    }

    const bool background = activation == SessionActivation::background && active_canvas_ != nullptr;
    int index = -1;
    {
        // The tab is added without activating through the tab signals; activation follows below.
        const QSignalBlocker blocker(document_tabs_);
        index = document_tabs_->addTab(session.canvas, session_display_title(session));
    }
    refresh_document_tab_titles();
    if (!background) {
        document_tabs_->setCurrentIndex(index);
        activate_document_canvas(session.canvas, {});
    }
    update_start_panel_visibility();
}

void MainWindow::apply_opening_view(DocumentSession& session) { session.opening_view_pending = false; }

void MainWindow::activate_document_canvas(CanvasWidget* canvas, const std::function<void()>& progress) {
    if (preview_dialog_edit_locked() && canvas != preview_lock_canvas_.data()) {
        // Only the canvas the dialog previews on may be active while it is open.
        if (CanvasWidget* lock_canvas = preview_lock_canvas_.data()) {
            const QSignalBlocker blocker(document_tabs_);
            const int index = document_tabs_->indexOf(lock_canvas);
            if (index >= 0) {
                document_tabs_->setCurrentIndex(index);
            }
        }
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (canvas != nullptr && session_for_canvas(canvas) == nullptr) {
        return;
    }
    active_canvas_ = canvas;
    layer_thumbnails_pending_ = false;
    channel_thumbnails_pending_ = false;
    if (progress) {
        progress();
    }
    refresh_document_window_title();
    update_document_action_state();
    update_undo_redo_actions();
}

void MainWindow::activate_document_tab(int index) {
    CanvasWidget* canvas = nullptr;
    if (index >= 0 && document_tabs_ != nullptr) {
        canvas = qobject_cast<CanvasWidget*>(document_tabs_->widget(index));
    }
    activate_document_canvas(canvas, {});
}

void MainWindow::activate_document_session(DocumentSession& session) {
    if (session.canvas == nullptr) {
        return;
    }
    if (document_tabs_ != nullptr) {
        const int index = document_tabs_->indexOf(session.canvas);
        if (index >= 0) {
            const QSignalBlocker blocker(document_tabs_);
            document_tabs_->setCurrentIndex(index);
        }
    }
    activate_document_canvas(session.canvas, {});
}

bool MainWindow::close_document_tab(int index) {
    // Closing, with its save questions, comes with the session closing code.
    static_cast<void>(index);
    return false;
}

void MainWindow::update_start_panel_visibility() {}

}  // namespace velmor::ui
