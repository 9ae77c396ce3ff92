// The main window's document-session lookups, modified marks and titles.

#include <QCoreApplication>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>

#include <stdexcept>

#include "ui/canvas/canvas_widget.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/canvas_backdrop_commands.h"
#include "ui/window/document_float_window.h"
#include "ui/window/main_window.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/open/dropped_files.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {

namespace {

// Looks up document sessions for the main window and runs them through adding, activating,
// labelling and closing. The active document is not stored: active_canvas_ is the shared state,
// and the session is found from it through session_store_ each time. Adding builds a session with
// its canvas, puts it in a tab and the store, then activates it unless it goes to the background.
// Closing asks about unsaved changes, detaches and deletes the canvas, removes the session and
// activates a fallback. Calls that can open a dialog or run other code are followed by a new
// lookup by id, because a session pointer may not outlive them.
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

bool MainWindow::has_active_document() const {
    return session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_)) != nullptr;
}

DocumentSession& MainWindow::session() {
    // The const overload does the lookup and the throw. Casting const away only gives a non-const
    // window its own session back, so the two overloads cannot drift apart.
    return const_cast<DocumentSession&>(std::as_const(*this).session());
}

// Throws when the active canvas has no session, which includes the state with no canvas in front.
// Code that can run in that state checks has_active_document() first.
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
    // The ui:: qualifier is required: inside this member an unqualified call would find the member
    // itself and recurse.
    return ui::session_is_modified(session);
}

// The revision advances first because the tab labels, window titles and modified mark refreshed
// afterwards are worked out from the session's modified state.
void MainWindow::mark_session_modified(DocumentSession& session) {
    advance_session_revision(session);
    refresh_document_tab_titles();
    update_undo_redo_actions();
}

// The session is marked saved before the refreshes, so the titles read the new state. Recovery
// data is dropped here too, since the saved state replaces it.
void MainWindow::set_session_saved(DocumentSession& session) {
    DocumentSaveCoordinator::mark_saved(session);
    discard_recovery_for_session(session.id);
    refresh_document_tab_titles();
    update_undo_redo_actions();
}

void MainWindow::refresh_document_window_title() {
    refresh_revert_action();
    const DocumentSession* active = session_for_canvas(static_cast<const CanvasWidget*>(active_canvas_));
    if (active == nullptr) {
        setWindowFilePath(QString());
        // The flag is cleared before the title loses its "[*]" placeholder. Qt warns when a window
        // is set as modified while its title has no placeholder.
        setWindowModified(false);
        setWindowTitle(QStringLiteral("Velmor"));
        return;
    }
    setWindowFilePath(active->file_path);
    // "[*]" is where the platform shows the modified mark; the title itself
    // never carries the display title's "*".
    setWindowTitle((active->title.isEmpty() ? window_text("Untitled") : active->title) + QStringLiteral("[*]"));
    // This follows setWindowTitle because Qt shows the modified mark through the "[*]" that the
    // new title has just brought in.
    setWindowModified(ui::session_is_modified(*active));
}

// Writes the text and tooltip of one tab. It takes the session as an argument instead of looking
// it up, so add_document_session can use it before the session is in the store. A missing tab
// widget or an index outside the tabs leaves everything as it is.
void set_document_tab_label(MainWindow& window, int index, const DocumentSession& session) {
    QTabWidget* tabs = window.document_tabs();
    if (tabs == nullptr || index < 0 || index >= tabs->count()) {
        return;
    }
    const QString text = session_display_title(session);
    QString tooltip = session_file_path_text(session);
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

// Relabels everything that shows a document name. Tabs are matched to sessions through their
// canvas widget, and tab pages without a session are skipped. Floating documents are not reached
// by the tab loop, so the second loop goes through the store for them. The main window's own title
// comes from the active session.
void MainWindow::refresh_document_tab_titles() {
    if (document_tabs_ != nullptr) {
        for (int index = 0; index < document_tabs_->count(); ++index) {
            auto* canvas = qobject_cast<CanvasWidget*>(document_tabs_->widget(index));
            if (const DocumentSession* session = session_for_canvas(canvas)) {
                set_document_tab_label(*this, index, *session);
            }
        }
    }
    for (const auto& session : session_store_->sessions()) {
        if (session->float_window != nullptr) {
            session->float_window->setWindowTitle(session_display_title(*session));
        }
    }
    refresh_document_window_title();
    refresh_properties_document_path();
}

}  // namespace velmor::ui

// ---- Adding, activating and closing sessions.

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/model/layer_tree.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/session/release_off_thread.h"

namespace velmor::ui {

namespace {

// Compared with both grid cycles of a new session's document to decide whether the preferred
// spacing replaces them.
constexpr std::int32_t kDefaultGridSpacing = 576;

void erase_id(std::vector<std::int64_t>& ids, std::int64_t id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

// A warning question; an unattended window is never asked and answers
// NoButton, which every caller takes as a cancelled prompt.
[[nodiscard]] int ask_warning(MainWindow& window, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                              const QString& object_name) {
    return show_warning_message(&window, title, text, buttons, default_button, object_name);
}

}  // namespace

// Takes over the document and builds its session, canvas and tab. on_created runs after the
// history exists but before the tab and the store entry do, so a callback that throws leaves
// neither behind. In a background add the active document stays in front and the view fit is left
// for the first activation.
void MainWindow::add_document_session(Document document, const QString& title, const QString& file_path,
                                      const QString& history_label, SessionActivation activation,
                                      const std::function<void(DocumentSession&)>& on_created) {
    // A background request counts only while some canvas is active. With none, the new document is
    // brought to the front as usual, so the window does not stay empty beside an open document.
    const bool background = activation == SessionActivation::background && active_canvas_ != nullptr;
    if (!background) {
        layer_thumbnails_pending_ = false;
        channel_thumbnails_pending_ = false;
        // Path ids restart per document.
        clear_path_targeting(*this);
    }

    // The session lives on the heap because the canvas is given the address of its document.
    // Moving the unique_ptr into the store later leaves that address unchanged.
    auto owned = std::make_unique<DocumentSession>();
    DocumentSession& session = *owned;
    session.opening_view_pending = background;
    session.id = next_session_id_++;
    session.document = std::move(document);

    DocumentGridSettings& grid = session.document.grid_settings();
    // The preferred spacing replaces the grid only if the document has no guides and both cycles
    // equal the default. With cycles of 576 and 600, or with a single guide, the document keeps
    // its own grid.
    if (session.document.guides().empty() && grid.horizontal_cycle == kDefaultGridSpacing &&
        grid.vertical_cycle == kDefaultGridSpacing) {
        grid.horizontal_cycle = preferred_grid_spacing_;
        grid.vertical_cycle = preferred_grid_spacing_;
    }
    session.title = without_direction_isolates(title);
    session.file_path = file_path;
    collect_initially_collapsed_layer_groups(session.document.layers(), session.collapsed_groups);
    collect_initial_layer_fx_disclosure(session.document.layers(), session.expanded_fx_layers,
                                        session.collapsed_filter_layers);

    // The tab widget is the Qt parent, and the session holds only a plain pointer. Destroying the
    // session therefore does not delete the canvas, and the failure path below has to do it
    // explicitly.
    session.canvas = new CanvasWidget(document_tabs_);
    session.canvas->setAcceptDrops(true);
    session.canvas->installEventFilter(this);
    install_file_drop_filter(*this, session.canvas);
    configure_canvas(session.canvas);
    session.canvas->set_document(&session.document);

    try {
        initialize_session_history(session, history_label.isEmpty() ? window_text("New document") : history_label);
        if (on_created) {
            on_created(session);
        }
    } catch (...) {
        // The canvas points into the session that is about to go.
        delete session.canvas;
        throw;
    }

    if (document_tabs_ != nullptr) {
        // Adding the first tab makes QTabWidget emit currentChanged. The session is not in the
        // store yet, so a handler looking it up by canvas would find nothing; activation is done
        // explicitly further down instead.
        const QSignalBlocker blocker(document_tabs_);
        const int index = document_tabs_->addTab(session.canvas, session.title);
        set_document_tab_label(*this, index, session);
        if (QTabBar* bar = document_tabs_->tabBar()) {
            // Styles differ in which side of the tab carries the close button, so both sides are
            // tried.
            for (const QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide}) {
                if (QWidget* button = bar->tabButton(index, side)) {
                    button->setToolTip(window_text("Close Tab"));
                }
            }
        }
        if (!background) {
            document_tabs_->setCurrentIndex(index);
        }
    }
    // From here the store owns the session, and owned is empty. The session reference stays usable
    // because the object itself has not moved. Activation must follow this line, since it finds
    // the session through the store.
    session_store_->add(std::move(owned));

    if (background) {
        // The label was first written before the session was in the store. This pass writes it
        // again with the session included.
        refresh_document_tab_titles();
        return;
    }
    activate_document_canvas(session.canvas, {});
    refresh_document_tab_titles();
    if (tool_settings_load_pending_) {
        // The first document reads the stored tool settings; later ones get the stash.
        load_tool_settings();
        tool_settings_load_pending_ = false;
        if (current_tool_ != CanvasTool::Brush) {
            activate_tool(current_tool_);
        }
    }
    update_start_panel_visibility();
}

// Fits the document into its canvas once it is in front, or records that this is still to be done.
// activate_document_canvas checks the flag at its end and calls back here, so a background
// document gets its fit on its first activation.
void MainWindow::apply_opening_view(DocumentSession& session) {
    // A canvas in the background is fitted when it is first shown in front,
    // at the size it then has.
    if (session.canvas == nullptr || session.canvas != active_canvas_) {
        session.opening_view_pending = true;
        return;
    }
    session.opening_view_pending = false;
    // A tab added just now gets its geometry from the tab stack's pending layout.
    if (QWidget* stack = session.canvas->parentWidget(); stack != nullptr && stack->layout() != nullptr) {
        stack->layout()->activate();
    }
    session.canvas->fit_to_view_without_enlarging();
}

// Makes the given canvas the active one, or shows the empty state when it is null or has no
// session. An edit lock is checked first and can refuse the switch. State tied to the previous
// document is then dropped, tool state is handed over, and the panels are refreshed. Selecting the
// matching tab is left to the caller, except where the lock puts the previewed tab back.
void MainWindow::activate_document_canvas(CanvasWidget* canvas, const std::function<void()>& progress) {
    if (preview_dialog_edit_locked()) {
        CanvasWidget* protected_canvas = preview_lock_canvas_.data();
        if (protected_canvas == nullptr) {
            // The lock may name no canvas, or its canvas may be gone. Switching to a document is
            // then refused, but a null canvas still passes, so the window can reach its empty
            // state.
            if (canvas != nullptr) {
                show_preview_dialog_edit_lock_message();
                return;
            }
        } else if (canvas != protected_canvas) {
            // Only the previewed document may be in front while its dialog is open.
            if (document_tabs_ != nullptr) {
                const int index = document_tabs_->indexOf(protected_canvas);
                if (index >= 0) {
                    // The tab bar may already show the refused tab. Putting the protected one back
                    // must not emit currentChanged, which could start another activation from
                    // inside this one.
                    const QSignalBlocker blocker(document_tabs_);
                    document_tabs_->setCurrentIndex(index);
                }
            }
            refresh_document_tab_active_state();
            show_preview_dialog_edit_lock_message();
            return;
        }
    }

    const bool changed = canvas != active_canvas_;
    // This must run while active_canvas_ still names the old document, because document() looks it
    // up from there. The check in front keeps document() from throwing when nothing was active.
    if (changed && has_active_document()) {
        stop_animation_preview_for(*this, &document());
    }
    // Activating the canvas that is already active skips this cleanup, so pending thumbnails, path
    // targeting and the status message survive a repeated activation.
    if (changed) {
        finish_pending_shape_appearance_edit(*this);
        if (QStatusBar* bar = statusBar()) {
            bar->clearMessage();
        }
        layer_thumbnails_pending_ = false;
        channel_thumbnails_pending_ = false;
        // Path ids restart per document.
        clear_path_targeting(*this);
    }

    DocumentSession* target = session_for_canvas(canvas);
    if (target == nullptr) {
        // An unknown canvas is handled like null. The pointer is cleared before the refreshes, so
        // each one that reads it sees the empty state.
        active_canvas_ = nullptr;
        refresh_layer_list();
        refresh_layer_controls();
        refresh_history_panel();
        update_undo_redo_actions();
        update_document_action_state();
        refresh_document_window_title();
        refresh_document_tab_active_state();
        update_start_panel_visibility();
        if (OptionsBar* bar = options_bar_of(*this)) {
            bar->sync_view_angle_from_canvas();
        }
        return;
    }

    hand_tool_state_to_canvas(canvas);
    canvas->setFocus(Qt::OtherFocusReason);
    if (progress) {
        // The layer list rebuild pumps events through the callback; the lock
        // keeps those events from starting an edit.
        const PreviewDialogEditLock lock = lock_preview_dialog_edits();
        progress();
    }
    refresh_layer_list();
    refresh_layer_controls();
    refresh_history_panel();
    update_undo_redo_actions();
    update_document_action_state();
    refresh_document_window_title();
    refresh_document_tab_active_state();
    refresh_color_buttons();
    refresh_vector_preview_action(*this);
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->sync_view_angle_from_canvas();
    }

    // This comes last, after the canvas has taken over the tool state and the panels have been
    // refreshed. apply_opening_view fits only the active canvas and otherwise sets the flag again.
    if (target->opening_view_pending) {
        apply_opening_view(*target);
    }
}

// An index of -1, which Qt reports when no tab is left, gives a null canvas and so leads to the
// empty state. A page that is not a canvas does the same.
void MainWindow::activate_document_tab(int index) {
    CanvasWidget* canvas = nullptr;
    if (index >= 0 && document_tabs_ != nullptr) {
        canvas = qobject_cast<CanvasWidget*>(document_tabs_->widget(index));
    }
    activate_document_canvas(canvas, {});
}

// Brings the session's floating window or tab to the front, then activates its canvas. Tab signals
// are blocked so that the explicit call at the end does the activation, even when the tab was
// already current and Qt would emit nothing.
void MainWindow::activate_document_session(DocumentSession& session) {
    if (DocumentFloatWindow* window = session.float_window) {
        if (window->isMinimized()) {
            window->showNormal();
        } else {
            window->show();
        }
        window->raise();
        window->activateWindow();
    } else if (document_tabs_ != nullptr && session.canvas != nullptr) {
        const int index = document_tabs_->indexOf(session.canvas);
        if (index >= 0) {
            const QSignalBlocker blocker(document_tabs_);
            document_tabs_->setCurrentIndex(index);
        }
    }
    activate_document_canvas(session.canvas, {});
}

// Picks the canvas to show after the active one has closed. The current tab wins; otherwise it is
// the floating session nearest the end of the store's list. Null means neither exists.
CanvasWidget* MainWindow::fallback_active_canvas() {
    if (document_tabs_ != nullptr) {
        if (auto* current = qobject_cast<CanvasWidget*>(document_tabs_->currentWidget())) {
            return current;
        }
    }
    const auto& sessions = session_store_->sessions();
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        if ((*it)->float_window != nullptr) {
            return (*it)->canvas;
        }
    }
    return nullptr;
}

// Marks the tab bar as inactive when there are tabs but the active canvas is not the current one,
// as when a floating document is in use.
void MainWindow::refresh_document_tab_active_state() {
    if (document_tabs_ == nullptr || document_tabs_->tabBar() == nullptr) {
        return;
    }
    QTabBar* bar = document_tabs_->tabBar();
    const bool inactive = document_tabs_->count() > 0 && document_tabs_->currentWidget() != active_canvas_;
    const char* property = "documentTabsInactive";
    const QVariant stored = bar->property(property);
    // Validity is tested separately because an unset property also converts to false. Without that
    // test the first write of false would be skipped and the property would stay unset. Returning
    // early when nothing changed avoids a needless repolish.
    if (stored.isValid() && stored.toBool() == inactive) {
        return;
    }
    // The style sheets select on the property, so the style must see the change.
    bar->setProperty(property, inactive);
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
}


// Opens a batch that lets one answer cover several closes. Only the scope that finds no batch
// creates one and later clears it; a nested scope leaves the outer batch and its ids untouched.
MainWindow::CloseBatchScope::CloseBatchScope(MainWindow& window, std::vector<std::int64_t> ids) : window_(window) {
    if (!window_.close_batch_) {
        window_.close_batch_ = CloseBatch{std::move(ids), false};
        owns_batch_ = true;
    }
}

MainWindow::CloseBatchScope::~CloseBatchScope() {
    if (owns_batch_) {
        window_.close_batch_.reset();
    }
}

std::vector<DocumentSession*> MainWindow::open_smart_object_child_sessions(std::int64_t parent_id) const {
    return session_store_->smart_object_children(parent_id);
}

// Closes one session and returns true only if it is gone. Open smart object contents are closed
// first, then the save question is asked, and only after that is anything taken down. A refusal
// before that point leaves this session open, though children already closed stay closed.
bool MainWindow::close_document_session(DocumentSession& session, CloseConfirmation confirmation) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return false;
    }
    const std::int64_t id = session.id;
    DocumentSession* target = session_with_id(id);
    if (target == nullptr) {
        return false;
    }
    stop_animation_preview_for(*this, &target->document);

    // Ids are collected instead of pointers because closing one child destroys its session and may
    // close others with it.
    std::vector<std::int64_t> child_ids;
    for (const DocumentSession* child : session_store_->smart_object_children(id)) {
        child_ids.push_back(child->id);
    }
    if (!child_ids.empty()) {
        if (confirmation == CloseConfirmation::ask) {
            const QString name = target->title.isEmpty() ? window_text("Untitled") : target->title;
            const int answer =
                ask_warning(*this, window_text("Close smart object contents?"),
                            window_text("%1 has smart object contents open for editing. Close those tabs too?")
                                .arg(name),
                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes,
                            QStringLiteral("closeSmartObjectChildrenMessageBox"));
            if (answer != QMessageBox::Yes) {
                return false;
            }
        }
        for (const std::int64_t child_id : child_ids) {
            if (DocumentSession* child = session_with_id(child_id)) {
                // Children are asked about their own changes even when the parent closes without
                // confirmation. A child with children of its own goes through the same steps.
                if (!close_document_session(*child, CloseConfirmation::ask)) {
                    return false;
                }
            }
        }
        // The parent is closed by a second call, which starts with a fresh lookup and a fresh list
        // of children. If more contents were opened in the meantime, they are handled in the same
        // way.
        DocumentSession* again = session_with_id(id);
        return again != nullptr && close_document_session(*again, confirmation);
    }

    if (confirmation == CloseConfirmation::ask && !confirm_close_session(*target)) {
        return false;
    }
    // The question may have run other code; the session is looked up once more.
    target = session_with_id(id);
    if (target == nullptr) {
        return false;
    }

    // The thumbnail and the stashed colours and brush settings are taken here, while the canvas
    // still exists. A document without a file path gets no recent thumbnail.
    if (!target->file_path.isEmpty()) {
        capture_recent_thumbnail(*this, target->file_path, -1);
    }
    discard_recovery_for_session(id);
    stop_external_smart_object_edits_for_session(id);
    if (target->canvas != nullptr && target->canvas == active_canvas_) {
        stash_active_colors();
        stash_active_brush_settings();
    }
    // A save still waiting for its timer would find no canvas once the last one is gone.
    flush_pending_tool_settings();

    CanvasWidget* canvas = target->canvas;
    DocumentFloatWindow* float_window = target->float_window;
    // The session lets go of its canvas and window before they are taken down, so code that runs
    // during the removal does not reach them through it. The local copies carry the rest of the
    // work.
    target->canvas = nullptr;
    target->float_window = nullptr;
    if (float_window == nullptr && canvas != nullptr && document_tabs_ != nullptr) {
        const int index = document_tabs_->indexOf(canvas);
        if (index >= 0) {
            // Removing the current tab makes Qt select another and emit currentChanged. Blocking
            // it keeps the next document from being activated while this one is half removed; that
            // happens explicitly at the end.
            const QSignalBlocker blocker(document_tabs_);
            document_tabs_->removeTab(index);
        }
    }
    if (float_window != nullptr) {
        (void)float_window->take_canvas();
        // Deletion is deferred to the event loop, so a close started from the window's own event
        // handling can still return through it.
        float_window->hide();
        float_window->deleteLater();
    }
    const bool was_active = canvas != nullptr && canvas == active_canvas_;
    if (was_active) {
        // The next canvas takes over the options the closing one held.
        if (OptionsBar* bar = options_bar_of(*this)) {
            bar->stash_from_canvas(canvas);
        }
        // Cleared before the canvas is deleted, so that lookups and the activation below do not
        // use a dead pointer. If another canvas was active, the pointer stays and that document
        // remains in front.
        active_canvas_ = nullptr;
    }
    if (pending_stroke_patch_ && pending_stroke_patch_->session_id == id) {
        pending_stroke_patch_.reset();
    }
    // The canvas goes before its session because it holds a pointer to the session's document.
    delete canvas;
    // Ownership comes back from the store, so the document and history can be moved out before the
    // remaining session is destroyed. target must not be used after the reset.
    std::unique_ptr<DocumentSession> removed = session_store_->remove(*target);
    // The pixels of the document and its history go back to the system off
    // this thread.
    release_off_thread(std::pair{std::move(removed->document), std::move(removed->history)});
    removed.reset();

    if (active_canvas_ != nullptr) {
        activate_document_canvas(active_canvas_, {});
    } else {
        CanvasWidget* next = fallback_active_canvas();
        if (DocumentSession* next_session = session_for_canvas(next)) {
            activate_document_session(*next_session);
        } else {
            activate_document_canvas(nullptr, {});
        }
    }

    refresh_document_tab_titles();
    if (session_store_->empty()) {
        if (QStatusBar* bar = statusBar()) {
            bar->showMessage(window_text("No document"));
        }
    }
    return true;
}

// Returns true when the session may be closed: it is temporary, unmodified, discarded or
// successfully saved. It closes nothing itself.
bool MainWindow::confirm_close_session(DocumentSession& session) {
    if (session.temporary || !ui::session_is_modified(session)) {
        return true;
    }
    // Nobody can answer the save question of an unattended window, nor while
    // an agent's script runs in a visible one.
    if (unattended_automation()) {
        return false;
    }
    const std::int64_t id = session.id;
    const auto in_batch = [this, id] {
        return close_batch_ && std::find(close_batch_->ids.begin(), close_batch_->ids.end(), id) !=
                                   close_batch_->ids.end();
    };
    // An earlier "No to All" covers only the ids in the batch. In close_other_document_sessions
    // the kept document is not among them, so if it has to close as a child of another one, it is
    // still asked about.
    if (close_batch_ && close_batch_->discard_all && in_batch()) {
        erase_id(close_batch_->ids, id);
        return true;
    }
    // Each round looks the session up again, because the dialog or a save may have removed it or
    // left it unmodified.
    for (;;) {
        DocumentSession* target = session_with_id(id);
        if (target == nullptr) {
            return false;
        }
        if (!ui::session_is_modified(*target)) {
            return true;
        }
        const QString name = target->title.isEmpty() ? window_text("Untitled") : target->title;
        QMessageBox::StandardButtons buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        if (close_batch_) {
            // "No to All" is offered only if another document in the batch is still open, not
            // temporary and modified. With 1 and 3 modified, closing 3 first offers it; when 1 is
            // asked about, nothing else is waiting and the button is absent. Ids of closed
            // documents are skipped because their lookup gives null.
            for (const std::int64_t other : close_batch_->ids) {
                const DocumentSession* waiting = other == id ? nullptr : session_with_id(other);
                if (waiting != nullptr && !waiting->temporary && ui::session_is_modified(*waiting)) {
                    buttons |= QMessageBox::NoToAll;
                    break;
                }
            }
        }
        const int answer = ask_warning(*this, window_text("Save changes?"),
                                       window_text("Save changes to \"%1\" before closing?").arg(name), buttons,
                                       QMessageBox::Save, QStringLiteral("saveChangesMessageBox"));
        if (answer == QMessageBox::NoToAll) {
            if (close_batch_) {
                close_batch_->discard_all = true;
                erase_id(close_batch_->ids, id);
            }
            return true;
        }
        if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton) {
            return false;
        }
        if (answer == QMessageBox::Discard) {
            if (close_batch_) {
                erase_id(close_batch_->ids, id);
            }
            return true;
        }
        if (maybe_save_session(*target)) {
            if (close_batch_) {
                erase_id(close_batch_->ids, id);
            }
            return true;
        }
        // A failed or cancelled save asks again.
    }
}

// Brings the session to the front and runs the installed saver on it. A true result from the saver
// is not enough: the session must still exist and be unmodified afterwards, so changes made during
// the save lead to another question.
bool MainWindow::maybe_save_session(DocumentSession& session) {
    if (!session_store_->contains(session)) {
        return false;
    }
    const std::int64_t id = session.id;
    activate_document_session(session);
    DocumentSession* target = session_with_id(id);
    if (target == nullptr || !document_saver_ || !document_saver_(*target)) {
        return false;
    }
    target = session_with_id(id);
    return target != nullptr && !ui::session_is_modified(*target);
}

bool MainWindow::close_document_tab(int index) {
    if (document_tabs_ == nullptr || index < 0 || index >= document_tabs_->count()) {
        return false;
    }
    DocumentSession* session = session_for_canvas(qobject_cast<CanvasWidget*>(document_tabs_->widget(index)));
    return session != nullptr && close_document_session(*session, CloseConfirmation::ask);
}

bool MainWindow::close_active_document() {
    DocumentSession* active = session_for_canvas(active_canvas_);
    return active != nullptr && close_document_session(*active, CloseConfirmation::ask);
}

void MainWindow::close_other_document_tabs(int index) {
    if (document_tabs_ == nullptr || index < 0 || index >= document_tabs_->count()) {
        return;
    }
    if (DocumentSession* session =
            session_for_canvas(qobject_cast<CanvasWidget*>(document_tabs_->widget(index)))) {
        close_other_document_sessions(session->id);
    }
}

// Closes everything except keep_id, from the end of the store's list to its start. With sessions
// 1, 2 and 3 and 2 kept, 3 is closed before 1. The first refusal stops the loop, but sessions
// closed before it stay closed.
void MainWindow::close_other_document_sessions(std::int64_t keep_id) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (session_with_id(keep_id) == nullptr) {
        return;
    }
    std::vector<std::int64_t> ids = session_store_->ids();
    erase_id(ids, keep_id);
    // The optional keeps the batch alive to the end of the function, beyond the if block. With
    // nothing else to close, no batch is opened.
    std::optional<CloseBatchScope> batch;
    if (!ids.empty()) {
        batch.emplace(*this, ids);
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        // A session may already have closed along with its parent. Its id then finds nothing and
        // is passed over without counting as a refusal.
        DocumentSession* session = session_with_id(*it);
        if (session != nullptr && !close_document_session(*session, CloseConfirmation::ask)) {
            break;
        }
    }
    // Closing the others can change which document is active, so the kept one is brought back even
    // after a refusal. It is looked up because it may itself have closed as smart object contents
    // of another.
    if (DocumentSession* kept = session_with_id(keep_id)) {
        activate_document_session(*kept);
    }
}

void MainWindow::close_all_document_tabs() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // The list is a snapshot, so the loop is not disturbed as sessions leave the store. The batch
    // gets its own copy, from which answered ids are erased while this one stays whole.
    const std::vector<std::int64_t> ids = session_store_->ids();
    const CloseBatchScope batch(*this, ids);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        DocumentSession* session = session_with_id(*it);
        if (session != nullptr && !close_document_session(*session, CloseConfirmation::ask)) {
            break;
        }
    }
}

}  // namespace velmor::ui
