/*
 * Builds the context menu of a document tab and carries out its duplicate command. A right click
 * on the tab bar is turned into a tab, the tab's canvas into a session, and the session's id into
 * the menu entries. Entries keep the id and a guarded window pointer instead of a session pointer,
 * and look the session up again when they run, as it may have closed by then. Several of them are
 * posted to the event loop, so that their work starts once the menu's own call chain has unwound.
 * Duplicating first finishes pending edits, then copies the document with its history and view
 * state into a new active session.
 */
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/session/document_context_menu.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {
namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// The shortcut of the window's command of that object name, shown only:
// the entry never reacts to it outside the menu.
void show_shortcut_of(MainWindow& window, QAction& entry, const char* command_object_name) {
    if (command_object_name == nullptr) {
        return;
    }
    // Looked up while the menu is being built, so the entry shows the shortcut the command has at
    // that moment.
    const auto* command = window.findChild<QAction*>(QString::fromLatin1(command_object_name));
    if (command != nullptr && !command->shortcut().isEmpty()) {
        entry.setShortcut(command->shortcut());
        // In the default window context the same keys would belong to two enabled actions; Qt
        // calls that ambiguous and triggers neither.
        entry.setShortcutContext(Qt::WidgetShortcut);
    }
}

// Runs `step` with the session after the menu has gone, when it still exists.
std::function<void()> posted(MainWindow& window, std::int64_t id,
                             std::function<void(MainWindow&, DocumentSession&)> step) {
    QPointer<MainWindow> guard(&window);
    return [guard, id, step = std::move(step)] {
        // A zero timer fires on a later pass of the event loop. The window is its context object,
        // so the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, guard.data(), [guard, id, step] {
            if (guard.isNull()) {
                return;
            }
            // The id is resolved at the last moment; a session closed in between is not found and
            // the step is skipped.
            if (DocumentSession* session = guard->session_with_id(id)) {
                step(*guard, *session);
            }
        });
    };
}

// `shortcut_of` names the window command whose keys are displayed, or is null for none. The
// connection has the window as its context and ends with it.
QAction* add_entry(MainWindow& window, QMenu& menu, const char* label, const char* object_name, bool enabled,
                   const char* shortcut_of, std::function<void()> run) {
    QAction* action = menu.addAction(text(label));
    action->setObjectName(QString::fromLatin1(object_name));
    action->setEnabled(enabled);
    show_shortcut_of(window, *action, shortcut_of);
    QObject::connect(action, &QAction::triggered, &window, std::move(run));
    return action;
}

// The calls below act on the window's active document, so nothing is done for a session in the
// background. Without this step, a text, shape or layer value still being edited would be left out
// of the copy.
void finish_pending_edits(MainWindow& window, DocumentSession& session) {
    if (!window.has_active_document() || window.session().id != session.id) {
        return;
    }
    window.finish_active_text_editor();
    finish_pending_shape_appearance_edit(window);
    window.cancel_layer_blend_preview();
    window.finish_pending_layer_opacity_edit();
    window.finish_pending_layer_fill_opacity_edit();
    window.finish_pending_layer_blend_edit();
    // A session can be without a canvas, here and in the duplication below.
    if (session.canvas != nullptr) {
        session.canvas->commit_pending_pixel_shape();
    }
}

}  // namespace

// Copies the session of that id and makes the copy active. An unknown id, or a preview dialog that
// locks editing, ends the call before anything is changed.
void duplicate_document_session(MainWindow& window, std::int64_t session_id) {
    DocumentSession* source = window.session_with_id(session_id);
    if (source == nullptr) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    finish_pending_edits(window, *source);
    // Finishing edits runs a good deal of window code, so the pointer is fetched anew before it is
    // used.
    source = window.session_with_id(session_id);
    if (source == nullptr) {
        return;
    }
    const QString source_name = source->title.isEmpty() ? text("Untitled") : source->title;
    const QString title = window.duplicate_document_title(*source);
    // Taken from the source before the copy becomes the active document, and applied to the copy's
    // canvas further down.
    std::optional<SelectionSnapshot> selection;
    if (source->canvas != nullptr) {
        selection = source->canvas->capture_selection_snapshot();
    }
    const bool cmyk_proof = source->cmyk_proof;
    QTabWidget* tabs = window.document_tabs();
    // A floating source, or one without a canvas, has no place among the tabs; the index is then
    // -1 and the copy stays where it was added.
    const bool in_tab = tabs != nullptr && source->float_window == nullptr && source->canvas != nullptr;
    const int tab_index = in_tab ? tabs->indexOf(source->canvas) : -1;
    std::int64_t new_id = 0;
    window.add_document_session(
        Document(source->document), title, QString(), QString(), MainWindow::SessionActivation::activate,
        [source, &new_id](DocumentSession& copy) {
            new_id = copy.id;
            copy.history = source->history;
            // Clearing both merge marks keeps the first new step in the copy from being merged
            // into the last step taken over from the source.
            copy.history.selection_step_mergeable = false;
            copy.history.merge_key = 0;
            copy.revision = source->revision;
            copy.next_revision = source->next_revision;
            // The revision numbers are carried over but the saved mark is not; otherwise a copy of
            // a freshly saved document would count as saved too.
            copy.saved_revision = -1;
            copy.collapsed_groups = source->collapsed_groups;
            copy.expanded_fx_layers = source->expanded_fx_layers;
            copy.collapsed_filter_layers = source->collapsed_filter_layers;
            copy.visibility_isolation = source->visibility_isolation;
            copy.perspective_planes = source->perspective_planes;
        });
    DocumentSession* copy = new_id == 0 ? nullptr : window.session_with_id(new_id);
    // new_id is still 0 if the setup did not run. The steps below work partly through the active
    // document, so they are left out unless the copy is the active one.
    if (copy == nullptr || !window.has_active_document() || window.session().id != new_id) {
        return;
    }
    // Switched on through the window instead of being copied as a field in the setup above.
    if (cmyk_proof) {
        (void)window.set_session_cmyk_proof(*copy, true);
    }
    if (selection && window.active_canvas() != nullptr) {
        window.active_canvas()->apply_selection_snapshot(*selection);
    }
    if (tab_index >= 0 && tabs != nullptr && copy->canvas != nullptr) {
        const int at = tabs->indexOf(copy->canvas);
        // Places the copy right after its source. With tabs A, B, C and A duplicated, tab_index is
        // 0 and the copy sits at 3; wanted is min(1, 3) = 1, giving A, copy, B, C. Duplicating C
        // gives wanted 3, where the copy already is, so nothing moves.
        const int wanted = std::min(tab_index + 1, tabs->count() - 1);
        if (at >= 0 && at != wanted) {
            // QTabWidget has no move call of its own; moving the tab in its bar takes the page
            // along.
            tabs->tabBar()->moveTab(at, wanted);
        }
    }
    // The opening view is applied at once for the canvas on show, and otherwise left pending on
    // the session.
    if (copy->canvas != nullptr && copy->canvas == window.active_canvas()) {
        window.apply_opening_view(*copy);
    } else {
        copy->opening_view_pending = true;
    }
    // Comes after the setup, when the copy holds the history taken over from the source, and
    // before the panel and the undo actions are refreshed from it.
    enforce_history_memory_budget(window, *copy);
    window.refresh_history_panel();
    window.update_undo_redo_actions();
    window.refresh_document_tab_titles();
    window.refresh_document_info();
    // The two-argument arg() fills both places in one pass, so a document name that itself
    // contains %2 is left intact.
    window.statusBar()->showMessage(text("Duplicated %1 as %2").arg(source_name, title), 5000);
}

// Fills the given menu for one session and leaves it empty for an unknown id. Enabled states are
// worked out here once, so they reflect the moment the menu opens.
void populate_document_context_menu(MainWindow& window, QMenu& menu, std::int64_t session_id) {
    const DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        return;
    }
    const std::int64_t id = session_id;
    const bool floating = session->float_window != nullptr;
    const bool locked = window.preview_dialog_edit_locked();
    const QString path = session->file_path;
    const bool has_path = !path.isEmpty();
    QPointer<MainWindow> guard(&window);

    add_entry(window, menu, "Close", "documentTabCloseAction", true, nullptr, [guard, id] {
        if (!guard.isNull()) {
            if (DocumentSession* target = guard->session_with_id(id)) {
                (void)guard->close_document_session(*target, MainWindow::CloseConfirmation::ask);
            }
        }
    });
    add_entry(window, menu, "Close Others", "documentTabCloseOthersAction", window.session_store().size() > 1,
              nullptr, [guard, id] {
                  if (!guard.isNull()) {
                      guard->close_other_document_sessions(id);
                  }
              });
    add_entry(window, menu, "Close All", "documentTabCloseAllAction", true, nullptr, [guard] {
        if (!guard.isNull()) {
            guard->close_all_document_tabs();
        }
    });
    // One of the two entries is added, depending on whether the session has a floating window at
    // this point.
    if (floating) {
        add_entry(window, menu, "Dock to Tabs", "documentTabDockAction", !locked, "windowDockDocumentAction",
                  posted(window, id, [](MainWindow& w, DocumentSession& s) { w.dock_document_session(s); }));
    } else {
        add_entry(window, menu, "Float in Window", "documentTabFloatAction", true, "windowFloatDocumentAction",
                  [guard, id] {
                      if (!guard.isNull()) {
                          if (DocumentSession* target = guard->session_with_id(id)) {
                              guard->float_document_session(*target);
                          }
                      }
                  });
    }
    menu.addSeparator();
    add_entry(window, menu, "Duplicate Document", "documentTabDuplicateAction", !locked,
              "imageDuplicateDocumentAction",
              posted(window, id, [](MainWindow& w, DocumentSession& s) { duplicate_document_session(w, s.id); }));
    add_entry(window, menu, "Copy Image to Clipboard", "documentTabCopyImageAction", !locked,
              "editCopyImageToClipboardAction", posted(window, id, [](MainWindow& w, DocumentSession& s) {
                  copy_document_image_to_clipboard(w, s.id);
              }));
    menu.addSeparator();
    add_entry(window, menu, "Reopen Document", "documentTabReopenAction", has_path, nullptr, [guard, id] {
        if (!guard.isNull()) {
            if (DocumentSession* target = guard->session_with_id(id)) {
                guard->reopen_document_session(*target);
            }
        }
    });
    // `session` is read here just to set the enabled state; the posted step receives its own
    // freshly found session.
    add_entry(window, menu, "Revert", "documentTabRevertAction", !locked && window.session_can_revert(*session),
              "fileRevertAction", posted(window, id, [](MainWindow& w, DocumentSession& s) {
                  // revert_active_document takes no session, so the clicked one has to be made
                  // active first; it may be a background tab.
                  w.activate_document_session(s);
                  w.revert_active_document();
              }));
    // The path is captured as text, so this entry and the next use the path from when the menu was
    // built and need no session.
    add_entry(window, menu, "Reveal in Finder", "documentTabRevealAction", has_path, nullptr, [guard, path] {
        if (!guard.isNull()) {
            guard->reveal_path_in_file_explorer(path, true);
        }
    });
    add_entry(window, menu, "Copy File Path", "documentTabCopyPathAction", has_path, nullptr, [guard, path] {
        // The clipboard belongs to the application, so the copy works without the window; the
        // message alone needs the guard. On Windows the slashes become backslashes.
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
        if (!guard.isNull()) {
            guard->statusBar()->showMessage(text("File path copied"));
        }
    });
    // A session with a smart object link cannot be renamed from here, even when it has a path.
    add_entry(window, menu, "Rename File...", "documentTabRenameFileAction",
              has_path && !session->smart_object_link.has_value(), nullptr, [guard, id] {
                  if (!guard.isNull()) {
                      guard->rename_document_file(id);
                  }
              });
    menu.addSeparator();
    add_entry(window, menu, "Scan for Watermarks...", "documentTabScanForWatermarksAction", true,
              "fileScanForWatermarksAction", posted(window, id, [](MainWindow& w, DocumentSession& s) {
                  // The dialog call names no session either, so the clicked document is activated
                  // before it opens.
                  w.activate_document_session(s);
                  w.show_file_info_dialog(true);
              }));
}

// `position` is in the tab bar's coordinates, as the bar's signal delivers it.
void show_document_tab_context_menu(MainWindow& window, QPoint position) {
    QTabWidget* tabs = window.document_tabs();
    QTabBar* bar = tabs == nullptr ? nullptr : tabs->findChild<QTabBar*>();
    if (bar == nullptr) {
        return;
    }
    const int index = bar->tabAt(position);
    // tabAt gives -1 beside the tabs, and no menu opens there.
    if (index < 0) {
        return;
    }
    // A page that is not a CanvasWidget casts to null; without a session for the page there is no
    // menu.
    const DocumentSession* session = window.session_for_canvas(qobject_cast<CanvasWidget*>(tabs->widget(index)));
    if (session == nullptr) {
        return;
    }
    QMenu menu(bar);
    menu.setObjectName(QStringLiteral("documentTabContextMenu"));
    populate_document_context_menu(window, menu, session->id);
    // exec blocks until the menu closes and needs a global position, hence the mapping from the
    // bar.
    menu.exec(bar->mapToGlobal(position));
}

// Meant to run once for a window, after its tab bar exists: a second call would add a second
// connection, and one right click would open two menus in turn.
void install_document_tab_context_menu(MainWindow& window) {
    QTabWidget* tabs = window.document_tabs();
    QTabBar* bar = tabs == nullptr ? nullptr : tabs->findChild<QTabBar*>();
    if (bar == nullptr) {
        return;
    }
    // The bar emits customContextMenuRequested under this policy; with the default one the
    // connection below would stay silent.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<MainWindow> guard(&window);
    QObject::connect(bar, &QWidget::customContextMenuRequested, &window, [guard](const QPoint& position) {
        if (!guard.isNull()) {
            show_document_tab_context_menu(*guard, position);
        }
    });
}

}  // namespace velmor::ui
