// Layer lock flags as the window sees them: the queries every pixel-changing
// command asks, the commands behind the panel's lock buttons and the Lock
// Layers dialog, and the clipping-mask command with its action state.

#include <QAction>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <utility>

#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/layer_locks_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QRect to_qrect(const Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// Declared ahead of its definition in the second unnamed namespace below. Unnamed namespaces in
// one translation unit are the same namespace, so both declarations name one function.
bool change_selected_layer_locks(MainWindow& window, const std::function<void(Layer&)>& change,
                                 bool restore_selection);

}  // namespace

// ---- Queries.

unsigned MainWindow::layer_id_effective_lock_flags(std::uint64_t layer_id) const {
    // Without a document the word is 0, so the three lock queries below answer "not locked"
    // instead of touching a missing document.
    return has_active_document() ? layer_effective_lock_flags(document().layers(), layer_id) : 0u;
}

unsigned MainWindow::layer_id_ancestor_lock_flags(std::uint64_t layer_id) const {
    return has_active_document() ? layer_ancestor_lock_flags(document().layers(), layer_id) : 0u;
}

// The three queries each test one bit of the effective word: 1 for transparent pixels, 2 for image
// pixels, 4 for position. A word of 6 locks pixels and position but not transparency, since 6 & 2
// and 6 & 4 are non-zero while 6 & 1 is 0.
bool MainWindow::layer_id_locks_image_pixels(std::uint64_t layer_id) const {
    return (layer_id_effective_lock_flags(layer_id) & 2u) != 0;
}

bool MainWindow::layer_id_locks_position(std::uint64_t layer_id) const {
    return (layer_id_effective_lock_flags(layer_id) & 4u) != 0;
}

bool MainWindow::layer_id_locks_transparent_pixels(std::uint64_t layer_id) const {
    return (layer_id_effective_lock_flags(layer_id) & 1u) != 0;
}

// Filters its own copy of the list, so the caller's ids stay as they were and the survivors keep
// their order.
std::vector<std::uint64_t> MainWindow::layer_ids_without_image_pixel_lock(std::vector<std::uint64_t> layer_ids) const {
    if (!has_active_document()) {
        return layer_ids;
    }
    std::erase_if(layer_ids, [this](std::uint64_t id) { return layer_id_locks_image_pixels(id); });
    return layer_ids;
}

// Takes the list before and after the pixel-lock filter. It reports only when something was asked
// for and nothing was left: {3, 5} reduced to {5} gives false without a message, {3, 5} reduced to
// {} shows the error and gives true. An empty request gives false.
bool MainWindow::show_pixel_lock_message_if_all_locked(const std::vector<std::uint64_t>& requested_ids,
                                                       const std::vector<std::uint64_t>& unlocked_ids) {
    if (requested_ids.empty() || !unlocked_ids.empty()) {
        return false;
    }
    show_status_error(tr("Layer pixels are locked."));
    return true;
}

// ---- Lock commands.

void MainWindow::set_layer_lock_flag_state(std::uint64_t layer_id, unsigned flag, bool enabled) {
    if (updating_layer_controls_ || !has_active_document()) {
        return;
    }
    // The controls are refreshed although nothing changed, because the button that asked may
    // already show the state that was refused.
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        refresh_layer_controls();
        return;
    }
    const Layer* layer = document().find_layer(layer_id);
    // Compares with the layer's own flags, not the effective ones, so a lock inherited from a
    // folder does not count as already set here. A vanished layer or an unchanged flag leaves no
    // undo step, yet the panel is still refreshed to match the document.
    if (layer == nullptr || ((layer_lock_flags(*layer) & flag) != 0) == enabled) {
        refresh_layer_list(false, {});
        refresh_layer_controls();
        return;
    }
    push_undo_snapshot(tr("Lock layer"));
    // Looked up again so that the write does not depend on the earlier pointer staying valid
    // across the snapshot.
    if (Layer* target = document().find_layer(layer_id)) {
        set_layer_lock_flag(*target, flag, enabled);
    }
    refresh_layer_list(false, {});
    refresh_layer_controls();
    statusBar()->showMessage(enabled ? tr("Layer lock enabled") : tr("Layer lock disabled"));
}

namespace {

// The selected (or active) layers' locks changed as one "Lock layer" step,
// also when no bit changes; false when refused or nothing is listed.
bool change_selected_layer_locks(MainWindow& window, const std::function<void(Layer&)>& change,
                                 bool restore_selection) {
    if (window.updating_layer_controls()) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        window.refresh_layer_controls();
        return false;
    }
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    if (ids.empty() || !window.has_active_document()) {
        return false;
    }
    // Pushed once and ahead of the loop, so the step holds the flags of the whole selection from
    // before the change.
    window.push_undo_snapshot(MainWindow::tr("Lock layer"));
    for (const std::uint64_t id : ids) {
        if (Layer* layer = window.document().find_layer(id)) {
            change(*layer);
        }
    }
    // Read before the list refresh, so the selection put back below is built around the layer that
    // was active at this point.
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    window.refresh_layer_list(false, {});
    // A single layer needs no reselection. With several, the ids read at the start are selected
    // again, and the first of them stands in when no layer is active.
    if (restore_selection && ids.size() > 1) {
        window.select_layers_in_layer_list(ids, active.value_or(ids.front()), false);
    }
    window.refresh_layer_controls();
    return true;
}

}  // namespace

// Applies to every selected layer despite the name. Bit 8 goes through the same path as the others
// and differs only in its status text, which appears only if the helper did not refuse.
void MainWindow::set_active_layer_lock_flag(unsigned flag, bool enabled) {
    if (!change_selected_layer_locks(
            *this, [flag, enabled](Layer& layer) { set_layer_lock_flag(layer, flag, enabled); }, true)) {
        return;
    }
    if (flag == 8u) {
        statusBar()->showMessage(enabled ? tr("Auto-nesting prevented") : tr("Auto-nesting allowed"));
    } else {
        statusBar()->showMessage(enabled ? tr("Layer lock enabled") : tr("Layer lock disabled"));
    }
}

// Passes false for the selection, so unlike the single-flag command it does not ask the helper to
// select several layers again after the refresh.
void MainWindow::set_active_layer_lock_all(bool locked) {
    if (change_selected_layer_locks(*this, [locked](Layer& layer) { set_layer_locks_all(layer, locked); }, false)) {
        statusBar()->showMessage(locked ? tr("Layer locked") : tr("Layer unlocked"));
    }
}

void MainWindow::show_layer_locks_dialog() {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    finish_active_text_editor();
    // Asked a second time because ending the text edit runs other window code, and the layers must
    // be read from the document as it stands afterwards.
    if (!has_active_document()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    std::vector<std::uint64_t> found;
    std::vector<unsigned> words;
    // Both lists grow together, so each word belongs to the id at the same position and the count
    // given to the dialog covers only layers that exist.
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document().find_layer(id)) {
            found.push_back(id);
            words.push_back(layer_lock_flags(*layer));
        }
    }
    if (words.empty()) {
        statusBar()->showMessage(tr("No layers selected"));
        return;
    }
    // Kept only to compare addresses after the dialog and not dereferenced. If another session is
    // current by then, the choices are dropped rather than applied to the wrong document.
    const DocumentSession* owner = &session();
    const std::optional<LayerLockChoices> choices =
        request_layer_locks(this, layer_lock_choices_for(words), static_cast<int>(words.size()));
    if (!choices.has_value() || !has_active_document() || &session() != owner) {
        return;
    }
    // A trial run over the current flags: the choices are applied to each word and compared,
    // without writing. If every word would come out the same, the command ends before an undo step
    // is pushed.
    const bool changes = std::any_of(found.begin(), found.end(), [this, &choices](std::uint64_t id) {
        const Layer* layer = document().find_layer(id);
        return layer != nullptr && apply_layer_lock_choices(*choices, layer_lock_flags(*layer)) != layer_lock_flags(*layer);
    });
    if (!changes) {
        return;
    }
    push_undo_snapshot(tr("Lock layer"));
    for (const std::uint64_t id : found) {
        if (Layer* layer = document().find_layer(id)) {
            set_layer_lock_flags(*layer, apply_layer_lock_choices(*choices, layer_lock_flags(*layer)));
        }
    }
    const std::optional<std::uint64_t> active = document().active_layer_id();
    refresh_layer_list(false, {});
    if (ids.size() > 1) {
        select_layers_in_layer_list(ids, active.value_or(ids.front()), false);
    }
    refresh_layer_controls();
    statusBar()->showMessage(tr("Layer locks changed"));
}

// ---- Clipping.

void MainWindow::refresh_layer_clipping_action_state() {
    QAction* action = layer_control_actions_.clipping_mask;
    if (action == nullptr) {
        return;
    }
    // The text and the disabled state set here stand whenever there is no canvas, document, active
    // layer or location for it.
    QString text = tr("Create Clipping Mask");
    bool enabled = false;
    if (active_canvas_ != nullptr && has_active_document() && document().active_layer_id().has_value()) {
        const std::optional<ConstLayerLocation> location =
            find_layer_location(std::as_const(document()).layers(), *document().active_layer_id());
        if (location.has_value()) {
            const Layer& layer = (*location->siblings)[location->index];
            const bool group = layer.kind() == LayerKind::group;
            // A clipped layer that is not a folder can be released even if no base is left beneath
            // it. A folder keeps the action disabled in either case, and an unclipped layer needs
            // a base. The toggle command applies the same conditions.
            if (group || layer.clipped()) {
                if (layer.clipped()) {
                    text = tr("Release Clipping Mask");
                }
                enabled = !group;
            } else {
                enabled = effective_clip_base(*location->siblings, location->index) != nullptr;
            }
        }
    }
    action->setText(text);
    action->setEnabled(enabled);
}

void MainWindow::toggle_active_layer_clipping() {
    if (updating_layer_controls_) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (!has_active_document() || !document().active_layer_id().has_value()) {
        show_select_layer_first(tr("Create Clipping Mask"));
        return;
    }
    const std::uint64_t id = *document().active_layer_id();
    const std::optional<ConstLayerLocation> before = find_layer_location(std::as_const(document()).layers(), id);
    if (!before.has_value() || (*before->siblings)[before->index].kind() == LayerKind::group) {
        return;
    }
    // Read before the change, because the undo name, the new flag and the final message all depend
    // on the old state.
    const bool releasing = (*before->siblings)[before->index].clipped();
    if (!releasing && effective_clip_base(*before->siblings, before->index) == nullptr) {
        show_status_error(tr("Create Clipping Mask needs a pixel layer or group below"));
        return;
    }
    push_undo_snapshot(releasing ? tr("Release clipping mask") : tr("Create clipping mask"));
    // The earlier location is const and predates the snapshot, so the layer is located again for
    // writing.
    const std::optional<LayerLocation> location = find_layer_location(document().layers(), id);
    if (!location.has_value()) {
        return;
    }
    Layer& layer = (*location->siblings)[location->index];
    layer.set_clipped(!releasing);
    // The area to repaint starts with the layer itself and grows by the base found below.
    Rect dirty = layer_render_bounds(layer);
    if (effective_clip_base(*location->siblings, location->index) != nullptr) {
        // The base renders the clipped stack above it.
        for (std::size_t index = location->index; index-- > 0;) {
            Layer& below = (*location->siblings)[index];
            // The walk starts one below the layer and passes over clipped layers of the same
            // stack. With siblings 0 base, 1 clipped and 2 toggled, index 1 is skipped and index 0
            // is marked and its bounds added. At index 0 the loop body does not run.
            if (below.clipped() && below.kind() != LayerKind::group) {
                continue;
            }
            below.mark_render_changed();
            dirty = unite_rect(dirty, layer_render_bounds(below));
            break;
        }
    }
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed(to_qrect(dirty));
    }
    refresh_layer_list(false, {});
    refresh_layer_controls();
    statusBar()->showMessage(releasing ? tr("Clipping mask released") : tr("Clipping mask created"));
}

}  // namespace velmor::ui
