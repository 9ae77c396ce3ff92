// Completing drops on the layer list: moves and nests with the Background
// rule, Alt-drag copies to the drop place, and dropped files.

#include "ui/window/layers/layer_list_drops.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/layers/files_as_layers_command.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Strings are looked up under the MainWindow context; a text filed under another context would
// show untranslated.
QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// Brings the list, the layer controls and the canvas in line with a changed document. A null
// message leaves the status bar alone, for a caller that still has work to do before reporting.
void refresh_after_drop(MainWindow& window, const char* message) {
    window.refresh_layer_list();
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    if (message != nullptr) {
        window.statusBar()->showMessage(text(message));
    }
}

// A drop into a collapsed folder opens it, so the dropped layers show.
void expand_drop_folder(MainWindow& window, const LayerDropRequest& request) {
    // Only a drop into a layer can open a folder; one beside a layer, or without a target, changes
    // no folder state.
    if (request.position != LayerDropPosition::into || !request.target_layer_id) {
        return;
    }
    const Layer* target = window.document().find_layer(*request.target_layer_id);
    if (target != nullptr && target->kind() == LayerKind::group) {
        window.session().collapsed_groups.erase(*request.target_layer_id);
    }
}

// Tries the move on a copy of the layer tree and swaps it in only when it is accepted. A rejected
// drop just rebuilds the list from the unchanged document.
void move_layers(MainWindow& window, const LayerDropRequest& request) {
    Document& document = window.document();
    std::vector<Layer> proposed = document.layers();
    // The order matters: the first call rearranges the proposed tree, and the two tests after it
    // judge the result. Equal signatures mean the layers landed where they began, which must not
    // cost an undo step.
    if (!move_layers_for_drop(proposed, request) ||
        layer_tree_signature(proposed, 0) == layer_tree_signature(document.layers(), 0) ||
        window.refuse_background_stack_change(proposed)) {
        window.refresh_layer_list();
        return;
    }
    window.push_undo_snapshot(text("Reorder layers"));
    window.document().layers() = std::move(proposed);
    // The folder is opened before the refresh, so the rebuilt list already sees it as expanded.
    expand_drop_folder(window, request);
    refresh_after_drop(window, "Reordered layers");
}

void open_dropped_paths(MainWindow& window, const QList<QString>& paths) {
    window.begin_open_batch();
    for (const QString& path : paths) {
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
    }
    window.end_open_batch();
}

}  // namespace

// Sends a finished drop down one path: dropped files first, then a plain reordering of rows when
// there is no layer request, then a copy, then a move. The edit lock is tested ahead of them all.
void handle_layer_drop(MainWindow& window) {
    LayerListWidget* list = window.layer_list();
    std::optional<LayerListWidget::LayerFileDropRequest> files;
    std::optional<LayerDropRequest> layers;
    if (list != nullptr) {
        // Both requests are taken before any check, so an early return below cannot skip taking
        // them.
        files = list->take_file_drop_request();
        layers = list->take_drop_request();
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        window.refresh_layer_list();
        return;
    }
    if (files) {
        if (!window.isVisible()) {
            return;
        }
        // With no document to add layers to, the files are opened as documents of their own.
        if (!window.has_active_document()) {
            open_dropped_paths(window, files->paths);
            return;
        }
        LayerInsertionTarget target;
        // Without a target the id falls back to 0, so has_target_layer must be read before the id
        // means anything.
        target.has_target_layer = files->target_layer_id.has_value();
        target.target_layer_id = files->target_layer_id.value_or(0);
        target.position = static_cast<int>(files->position);
        (void)add_files_as_layers_interactive(window, files->paths, target, text("Files as Layers"));
        return;
    }
    if (!window.has_active_document()) {
        return;
    }
    // No layer request means the list rows themselves carry the new order, which is read back from
    // them.
    if (!layers) {
        reorder_layers_from_list(window);
        return;
    }
    if (layers->copy) {
        duplicate_layers_for_drop(window, *layers);
        return;
    }
    move_layers(window, *layers);
}

// Clones each dragged root just above its source in a scratch document, then moves the clones to
// the drop place with the same routine a plain move uses. The real document is replaced in one
// assignment, after every check has passed.
void duplicate_layers_for_drop(MainWindow& window, const LayerDropRequest& request) {
    const Document& current = window.document();
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(current.layers(), request.layer_ids);
    if (roots.empty()) {
        window.refresh_layer_list();
        return;
    }
    const QString cache_refusal = text("Smart Filter cache data could not be duplicated safely");
    // All roots are checked before the document is copied, so one layer with unavailable filter
    // records refuses the whole drop.
    for (const std::uint64_t id : roots) {
        const Layer* source = current.find_layer(id);
        if (source != nullptr &&
            !smart_filter_records_available_for_clone(*source, current.metadata().smart_filter_effects_store)) {
            window.show_status_error(cache_refusal);
            window.refresh_layer_list();
            return;
        }
    }
    // The copies are made on a scratch document, so a later refusal leaves
    // the document and its history as they were.
    Document scratch = current;
    // Each name given out joins this set, so two copies made in the same drop are not handed the
    // same name.
    std::set<std::string> names;
    collect_layer_names(scratch.layers(), names);
    std::vector<std::uint64_t> copy_ids;
    for (const std::uint64_t id : roots) {
        const Layer* found = find_layer_in_tree(scratch.layers(), id);
        if (found == nullptr) {
            continue;
        }
        // Held by value because the clone call is given scratch itself; a reference into its
        // layers would depend on that call not moving them.
        const Layer source = *found;
        std::optional<Layer> cloned = clone_layer_tree_with_document_ids(scratch, source);
        if (!cloned) {
            window.show_status_error(cache_refusal);
            window.refresh_layer_list();
            return;
        }
        clear_background_locks_if_copy_of_background(*cloned, id, scratch.layers(), scratch.width(),
                                                      scratch.height());
        const std::string name = next_duplicate_name(source.name(), names);
        names.insert(name);
        cloned->set_name(name);
        // Looked up afresh for each root, since earlier inserts shift the indexes. With siblings A
        // and B at 0 and 1, the copy of A goes in at 1 and pushes B to 2, so the copy of B goes in
        // at 3.
        const std::optional<LayerLocation> place = find_layer_location(scratch.layers(), id);
        if (!place) {
            continue;
        }
        // The id is read before the clone is moved from on the next statement.
        copy_ids.push_back(cloned->id());
        place->siblings->insert(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index + 1),
                                std::move(*cloned));
    }
    // From here the drop is an ordinary move of the copies. The target id still resolves, because
    // the originals stay in scratch.
    LayerDropRequest moved = request;
    moved.layer_ids = copy_ids;
    moved.copy = false;
    if (copy_ids.empty() || !move_layers_for_drop(scratch.layers(), moved) ||
        window.refuse_background_stack_change(scratch.layers())) {
        window.refresh_layer_list();
        return;
    }
    // New link groups are numbered from one above the largest in use: if that is 3, they start at
    // 4. The map and the counter are shared by all the copies, so the numbering carries on from
    // one copy to the next.
    std::uint32_t next_group = largest_link_group(scratch.layers()) + 1;
    std::map<std::uint32_t, std::uint32_t> group_numbers;
    for (const std::uint64_t id : copy_ids) {
        if (Layer* copy = find_layer_in_tree(scratch.layers(), id)) {
            separate_copied_link_groups(*copy, group_numbers, next_group);
        }
    }
    // front() is valid here because an empty copy_ids has already returned above.
    scratch.set_active_layer(copy_ids.front());
    window.push_undo_snapshot(text("Duplicate layer"));
    // The reference named current refers to this same document, so after the assignment it no
    // longer shows the old state.
    window.document() = std::move(scratch);
    expand_drop_folder(window, request);
    refresh_after_drop(window, nullptr);
    // Selection follows the refresh because the refresh rebuilds the list. The status text is set
    // last, which is why no message was passed to refresh_after_drop.
    window.select_layers_in_layer_list(copy_ids, copy_ids.front(), false);
    window.statusBar()->showMessage(text("Duplicated layers"));
}

// Rebuilds the top-level stack from the order of the list rows. It goes ahead only if the rows are
// an exact rearrangement of the top-level layers; any mismatch rebuilds the list and leaves the
// document alone.
void reorder_layers_from_list(MainWindow& window) {
    LayerListWidget* list = window.layer_list();
    if (list == nullptr || window.layer_list_rebuilding() || !window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        window.refresh_layer_list();
        return;
    }
    const std::vector<Layer>& layers = window.document().layers();
    if (static_cast<std::size_t>(list->count()) != layers.size()) {
        window.refresh_layer_list();
        return;
    }
    std::vector<std::uint64_t> rows;
    std::set<std::uint64_t> seen;
    for (int row = 0; row < list->count(); ++row) {
        const std::uint64_t id = layer_id_of(list->item(row));
        // An id of 0 or a repeated id means the rows cannot be matched one to one with layers.
        if (id == 0 || !seen.insert(id).second) {
            window.refresh_layer_list();
            return;
        }
        rows.push_back(id);
    }
    std::vector<std::uint64_t> stack;
    // Rows run from the top down while the layers are stored from the bottom up, so layers A, B, C
    // compare as C, B, A.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        stack.push_back(it->id());
    }
    if (rows == stack) {
        return;
    }
    std::map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        index.emplace(layers[i].id(), i);
    }
    // Equal counts, no repeated row and every row found here together prove that each layer is
    // used exactly once, which the moves below rely on.
    for (const std::uint64_t id : rows) {
        if (index.count(id) == 0) {
            window.refresh_layer_list();
            return;
        }
    }
    // rows cannot be empty at this point: an empty list would have equalled the empty stack and
    // returned.
    if (const Layer* background = window.document_background_layer();
        background != nullptr && rows.back() != background->id()) {
        window.show_status_error(text("The Background layer stays at the bottom of the stack"));
        window.refresh_layer_list();
        return;
    }
    window.push_undo_snapshot(text("Reorder layers"));
    std::vector<Layer> reordered;
    std::vector<Layer>& source = window.document().layers();
    // Walks the rows from the bottom up to restore storage order: rows C, A, B are stored as B, A,
    // C. The index map was built before any move, so it still points at the right slots while
    // layers are moved out.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        reordered.push_back(std::move(source[index[*it]]));
    }
    source = std::move(reordered);
    refresh_after_drop(window, "Reordered layers");
}

// True when lower lies directly beneath upper among the same siblings, upper is not a group, and
// the clipping there can be switched either on or off.
bool layer_clip_boundary_accepts(const MainWindow& window, std::uint64_t upper, std::uint64_t lower) {
    if (!window.has_active_document()) {
        return false;
    }
    const std::optional<ConstLayerLocation> place = find_layer_location(window.document().layers(), upper);
    // Index 0 is the bottom of its siblings, with nothing beneath to clip to; this also keeps
    // index - 1 below in range.
    if (!place || place->index == 0) {
        return false;
    }
    const Layer& layer = (*place->siblings)[place->index];
    if (layer.kind() == LayerKind::group || (*place->siblings)[place->index - 1].id() != lower) {
        return false;
    }
    // A layer already clipped is accepted without looking for a base, so its clipping can still be
    // released.
    return layer.clipped() || effective_clip_base(*place->siblings, place->index) != nullptr;
}

void toggle_clipping_at_boundary(MainWindow& window, std::uint64_t upper) {
    if (!window.has_active_document() || window.document().find_layer(upper) == nullptr) {
        return;
    }
    // The toggle works on the active layer, so the upper layer has to be made active first.
    window.select_layers_in_layer_list({upper}, upper, true);
    window.toggle_active_layer_clipping();
}

// Handles layers dragged from one open document onto another's canvas or tab. It returns false for
// events it leaves to others and true for those it has settled, including refused ones.
bool handle_cross_document_layer_drag_event(MainWindow& window, QObject* watched, QEvent* event) {
    QTabWidget* tabs = window.document_tabs();
    if (event == nullptr || tabs == nullptr ||
        (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
         event->type() != QEvent::DragLeave && event->type() != QEvent::Drop)) {
        return false;
    }
    auto* canvas = qobject_cast<CanvasWidget*>(watched);
    const bool on_tabs = watched != nullptr && watched == tabs->tabBar();
    if (canvas == nullptr && !on_tabs) {
        return false;
    }
    // Must be dealt with before the cast below: Qt's enter and move events derive from QDropEvent,
    // but QDragLeaveEvent does not.
    if (event->type() == QEvent::DragLeave) {
        if (on_tabs) {
            window.hide_tab_strip_highlight();
        }
        return false;
    }
    auto* drag = static_cast<QDropEvent*>(event);
    std::vector<std::uint64_t> ids = layer_ids_from_mime_data(drag->mimeData());
    // A drag without layer ids, such as one of files, is passed on for other handlers.
    if (ids.empty()) {
        if (on_tabs) {
            window.hide_tab_strip_highlight();
        }
        return false;
    }
    int tab = -1;
    if (on_tabs) {
        tab = tabs->tabBar()->tabAt(drag->position().toPoint());
        // Over the tab strip the target is the page of the tab under the pointer. Empty strip
        // gives -1, hence no canvas and no target, and the drag is refused below.
        canvas = tab >= 0 ? qobject_cast<CanvasWidget*>(tabs->widget(tab)) : nullptr;
    }
    const DocumentSession* target = canvas != nullptr ? window.session_for_canvas(canvas) : nullptr;
    const std::optional<std::int64_t> source_id = layer_drag_source_session_from_mime_data(drag->mimeData());
    const DocumentSession* source = source_id ? window.session_with_id(*source_id) : nullptr;
    // A drag within one document is refused here too, as this path only copies between two
    // different sessions.
    if (source == nullptr || target == nullptr || source == target || window.preview_dialog_edit_locked()) {
        if (on_tabs) {
            window.hide_tab_strip_highlight();
        }
        // The lock message waits for the drop itself; move events arrive repeatedly and would show
        // it again and again.
        if (event->type() == QEvent::Drop && source != nullptr && target != nullptr && source != target &&
            window.preview_dialog_edit_locked()) {
            window.show_preview_dialog_edit_lock_message();
        }
        drag->ignore();
        return true;
    }
    // The source document keeps its layers, so the action is forced to copy. Plain accept() keeps
    // that choice, whereas acceptProposedAction() would put the proposed action back.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (event->type() != QEvent::Drop) {
        if (on_tabs) {
            const QRect rect = tabs->tabBar()->tabRect(tab);
            // tabRect is in tab bar coordinates and is mapped into those of the tab widget. The
            // tab index is valid here, since a missing tab would have left no target.
            window.show_tab_strip_highlight(QRect(tabs->tabBar()->mapTo(tabs, rect.topLeft()), rect.size()));
        }
        return true;
    }
    CrossDocumentLayerPlacement placement;
    // A tab gives no point on the canvas to aim at, so it asks to keep the position, as Shift does
    // on a canvas. Any other canvas drop centres the layers at the pointer.
    if (on_tabs) {
        window.hide_tab_strip_highlight();
        placement.keep_position_if_same_size = true;
    } else if (drag->modifiers() & Qt::ShiftModifier) {
        placement.keep_position_if_same_size = true;
    } else {
        placement.centre = canvas->document_position(drag->position().toPoint());
    }
    // The drag finishes before the documents change.
    QPointer<MainWindow> guard(&window);
    // Session ids are captured instead of the pointers, because a session may be closed before the
    // timer fires. With the window as context object, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, &window, [guard, from = source->id, ids = std::move(ids), to = target->id, placement] {
        if (!guard.isNull() && guard->isVisible()) {
            (void)duplicate_layers_to_session(*guard, from, ids, to, placement, std::nullopt);
        }
    });
    return true;
}

}  // namespace velmor::ui
