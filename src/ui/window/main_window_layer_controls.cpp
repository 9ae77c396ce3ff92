// The controls refresh: the Layers panel's opacity, fill, blend and lock
// controls and the layer actions follow the active layer and the selection
// after every change. It never edits the document.

#include <QAction>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/bit_depth.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/layers/layer_rasterize_targets.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/session/document_session.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/layer_size_fields.h"
#include "ui/window/layers/layer_context_menus.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_style_clipboard.h"
#include "ui/window/layers/mask_properties_command.h"
#include "ui/window/layers_panel_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Copies the state of the document and the canvas into widgets and actions in one pass.
// refresh_layer_controls runs the self-contained refreshes first, then finishes edits still
// pending in the fields, and after that writes the controls. Opacity, fill and blend mode are read
// from the active layer, the lock states from the whole selection through lock_state, and most
// mask actions from the first selected layer that has a mask. updating_layer_controls_ is up while
// the controls are written and gets its earlier value back afterwards. With no active layer,
// reset_layer_controls_without_layer writes neutral values instead.
constexpr std::array<const char*, 4> kLockTooltips = {
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock transparent pixels"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock image pixels"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock position"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock all"),
};
// Runs parallel to kLockTooltips and to layer_lock_buttons_: one index picks the button, its text
// and its bits, so the three must keep the same order. The last entry is the union 1 | 2 | 4 = 7,
// which makes "Lock all" a combination of the other three and not a flag of its own.
constexpr std::array<unsigned, 4> kLockButtonBits = {1u, 2u, 4u, 7u};

// Rounds to the nearest whole number, because a float seldom holds a percentage exactly. 0.29f *
// 100.0 is about 28.9999992, which a plain cast would cut to 28 and lround turns into 29.
[[nodiscard]] int whole_percent(float fraction) { return static_cast<int>(std::lround(fraction * 100.0)); }

// One lock state on one button, its toggled signal kept quiet; the style is
// polished again when "mixed" changes, so that the rules on it apply.
void set_layer_lock_control_state(QToolButton* button, bool checked, bool mixed, const QString& tooltip) {
    if (button == nullptr) {
        return;
    }
    // Compared before the property is overwritten below. A button that never had the property
    // reads as false, so its first non-mixed refresh does not polish it.
    const bool mixed_changed = button->property("mixed").toBool() != mixed;
    {
        // The block ends before the style work, so signals are held back just while the state is
        // written.
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
        button->setProperty("mixed", mixed);
        button->setToolTip(mixed ? QCoreApplication::translate("velmor::ui::MainWindow", "%1\nMixed selection")
                                       .arg(tooltip)
                                 : tooltip);
    }
    if (mixed_changed) {
        // Qt does not evaluate property selectors again when a dynamic property changes, so the
        // style has to be removed and applied anew. Doing it on a change alone spares the cost on
        // each refresh.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

void set_action_state(QAction* action, bool enabled) {
    if (action != nullptr) {
        action->setEnabled(enabled);
    }
}

// setChecked can emit toggled but never triggered, so a handler connected to triggered does not
// take this refresh for a click by the user.
void set_action_state(QAction* action, bool enabled, bool checked) {
    if (action != nullptr) {
        action->setEnabled(enabled);
        action->setChecked(checked);
    }
}

// At most one of the two is true: lock_state reports mixed just when checked is false.
struct LockState {
    bool checked = false;
    bool mixed = false;
};

// `bits` all present counts as having the lock; any of them as some.
[[nodiscard]] LockState lock_state(const Document& document, const std::vector<std::uint64_t>& ids, unsigned bits) {
    // Without this return an empty selection would compare 0 == 0 below and show the lock as
    // checked.
    if (ids.empty()) {
        return {};
    }
    std::size_t with_all = 0;
    std::size_t with_some = 0;
    for (const std::uint64_t id : ids) {
        const Layer* layer = document.find_layer(id);
        // An id whose layer is not found counts as having no lock. It still counts in ids.size(),
        // so it keeps the button from showing as checked.
        const unsigned own = layer != nullptr ? layer_lock_flags(*layer) & bits : 0u;
        with_all += own == bits ? 1 : 0;
        with_some += own != 0 ? 1 : 0;
    }
    // For bits 7 and two layers with flags 7 and 1, with_all is 1 and with_some is 2, which gives
    // mixed. A single layer with flag 1 is mixed for 7 as well, since it holds part of the set;
    // for bits 1 the same layer is checked.
    const bool checked = with_all == ids.size();
    return {checked, !checked && with_some > 0};
}

}  // namespace

// refresh_layer_controls calls this with updating_layer_controls_ already up. Apart from the lock
// buttons, the writes here do not block signals, so that flag is what marks them as coming from a
// refresh.
void MainWindow::reset_layer_controls_without_layer() {
    if (layer_opacity_field_ != nullptr) {
        layer_opacity_field_->setValue(100);
    }
    if (layer_fill_field_ != nullptr) {
        layer_fill_field_->setValue(100);
        layer_fill_field_->setEnabled(false);
    }
    if (layer_blend_combo_ != nullptr) {
        // The offered modes are reset before the index is set, so that index 0 refers to the list
        // in its final form.
        set_blend_mode_pass_through_offered(layer_blend_combo_, false);
        set_non_photoshop_blend_modes_offered(layer_blend_combo_, {});
        layer_blend_combo_->setCurrentIndex(0);
    }
    for (std::size_t index = 0; index < layer_lock_buttons_.size(); ++index) {
        set_layer_lock_control_state(layer_lock_buttons_[index], false, false, tr(kLockTooltips[index]));
    }
    LayerControlActions& actions = layer_control_actions_;
    if (actions.prevent_auto_nesting != nullptr) {
        actions.prevent_auto_nesting->setChecked(false);
    }
    if (actions.lock_transparent_pixels != nullptr) {
        actions.lock_transparent_pixels->setChecked(false);
    }
    for (QAction* action : {actions.blending_options.data(), actions.style_presets.data(), actions.rasterize.data(),
                            actions.rasterize_layer_style.data(), actions.delete_mask.data(),
                            actions.invert_mask.data(), actions.apply_mask.data()}) {
        set_action_state(action, false);
    }
    set_action_state(actions.link_mask, false, true);
    set_action_state(actions.disable_mask, false, false);
    refresh_layer_clipping_action_state();
    for (QAction* action : {actions.edit_mask.data(), actions.mask_overlay.data(), actions.view_mask.data()}) {
        set_action_state(action, false, false);
    }
    // The branch for an active layer updates the chip through refresh_edit_target_chip, which is
    // not reached without a layer, so the chip is hidden directly.
    if (auto* chip = findChild<QToolButton*>(QStringLiteral("maskEditModeChip"))) {
        chip->hide();
    }
}

void MainWindow::refresh_layer_controls() {
    // While refreshes are deferred nothing below runs, not even the finishing of pending edits.
    // The flag records that a refresh is owed, and several calls collapse into that one flag.
    if (deferred_panel_refresh_depth_ > 0) {
        pending_layer_controls_refresh_ = true;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (auto* merge_visible = findChild<QAction*>(QStringLiteral("layerMergeVisibleLayersAction"))) {
        // The order of the tests matters: document() is reached only once a document is known to
        // be open.
        merge_visible->setEnabled(has_active_document() && !preview_dialog_edit_locked() &&
                                  merge_visible_available(document()));
    }
    refresh_layer_visibility_action_text();
    // The text controls follow the active layer too.
    sync_text_character_dialog_from_editor();
    sync_text_options_from_active_layer();
    sync_text_alignment_buttons_from_editor();
    refresh_convert_for_smart_filters_action_state();
    refresh_flip_text_on_path_action_state();
    refresh_layer_link_action_states();
    refresh_layer_alignment_action_states(*this);
    refresh_add_layer_mask_button_state(*this);
    refresh_layer_styles_button_state(*this);
    sync_layer_size_fields(*this);
    refresh_layer_style_action_states(*this);
    refresh_shape_layer_action_states(*this);
    refresh_mask_properties_action_states(*this);
    refresh_smart_object_action_states(*this);
    refresh_live_shape_options(*this);
    sync_shape_appearance_options_from_active_layer(*this);
    refresh_vector_stroke_dash_combo(*this);

    const bool document_open = has_active_document();
    // With no document the list is empty and the canvas below is still told so, which clears the
    // ids it was given earlier.
    const std::vector<std::uint64_t> selected =
        document_open ? selected_or_active_layer_ids() : std::vector<std::uint64_t>{};
    if (CanvasWidget* canvas = active_canvas()) {
        // The active layer or its pixels may have changed.
        canvas->set_panel_selected_layer_ids(selected);
        canvas->refresh_painted_pixel_outline();
    }
    // Pending edits are finished before the fields are overwritten, or the values read from the
    // layer would replace what the user has just entered. A nested call, made while the controls
    // are being written, skips this so that it does not finish edits halfway through the outer
    // refresh.
    if (!updating_layer_controls_) {
        finish_shape_appearance_edit_for_controls_refresh(*this);
        finish_pending_layer_opacity_edit();
        finish_pending_layer_fill_opacity_edit();
        finish_pending_layer_blend_edit();
        // A blend preview belongs to the layers it was started on. Once it no longer matches the
        // active state it is cancelled, before the combo box reads any modes.
        if (layer_blend_preview_.active && !layer_blend_preview_matches_active()) {
            cancel_layer_blend_preview();
        }
    }

    // The old value is kept and put back at the end. Writing false there would let a nested
    // refresh drop the flag while the outer one is still filling controls.
    const bool was_updating = std::exchange(updating_layer_controls_, true);
    const Layer* layer = nullptr;
    if (document_open && document().active_layer_id().has_value()) {
        // Looked up after the pending edits are finished, so the values read below are the ones
        // those edits left. An active id with no matching layer gives null and takes the same path
        // as having no active layer.
        layer = document().find_layer(*document().active_layer_id());
    }
    if (layer == nullptr) {
        reset_layer_controls_without_layer();
    } else {
        const Document& doc = document();
        const bool group = layer->kind() == LayerKind::group;
        if (layer_opacity_field_ != nullptr) {
            layer_opacity_field_->setValue(whole_percent(layer->opacity()));
        }
        if (layer_fill_field_ != nullptr) {
            layer_fill_field_->setValue(whole_percent(layer->fill_opacity()));
            // Fill can be edited for any layer except a group, although its value is shown for
            // groups too.
            layer_fill_field_->setEnabled(!group);
        }
        if (layer_blend_combo_ != nullptr) {
            set_blend_mode_pass_through_offered(layer_blend_combo_, group);
            enable_blend_mode_items_for_depth(layer_blend_combo_, document_bit_depth(doc));
            BlendMode shown = layer->blend_mode();
            std::vector<BlendMode> in_use;
            // During a preview the combo box shows the saved mode of the active layer, not the
            // mode being tried out. If the saved mode is A and the layer currently carries B,
            // shown becomes A and in_use ends up holding both A and B.
            if (layer_blend_preview_.active) {
                for (const auto& [id, mode] : layer_blend_preview_.saved_modes) {
                    if (id == layer->id()) {
                        shown = mode;
                    }
                    in_use.push_back(mode);
                }
            }
            in_use.push_back(shown);
            // The modes of the other selected layers are collected too, so the choice of offered
            // modes takes the whole selection into account. Repeated modes may occur in the list.
            for (const std::uint64_t id : selected) {
                if (const Layer* other = doc.find_layer(id)) {
                    in_use.push_back(other->blend_mode());
                }
            }
            set_non_photoshop_blend_modes_offered(layer_blend_combo_, in_use);
            // Searched after the offered modes have been adjusted, so the index fits the final
            // list. A negative result, for a mode without an item, falls back to the first item.
            const int index = blend_mode_item_index(layer_blend_combo_, static_cast<int>(shown));
            layer_blend_combo_->setCurrentIndex(std::max(index, 0));
        }
        for (std::size_t index = 0; index < layer_lock_buttons_.size(); ++index) {
            const LockState state = lock_state(doc, selected, kLockButtonBits[index]);
            set_layer_lock_control_state(layer_lock_buttons_[index], state.checked, state.mixed,
                                         tr(kLockTooltips[index]));
        }
        LayerControlActions& actions = layer_control_actions_;
        if (actions.prevent_auto_nesting != nullptr) {
            // Bit 8 lies outside the 7 of "Lock all", so this flag neither checks that button nor
            // makes it mixed. The action has no mixed display: a lock held by just some of the
            // layers shows as unchecked.
            actions.prevent_auto_nesting->setChecked(lock_state(doc, selected, 8u).checked);
        }
        if (actions.lock_transparent_pixels != nullptr) {
            actions.lock_transparent_pixels->setChecked(lock_state(doc, selected, 1u).checked);
        }
        const bool locked = preview_dialog_edit_locked();
        set_action_state(actions.blending_options, !locked);
        set_action_state(actions.style_presets, !locked);

        // The Rasterize entries follow what the selection of this document holds.
        bool can_rasterize = false;
        bool can_rasterize_style = false;
        // One suitable layer is enough, and the two answers are gathered separately. A layer with
        // locked image pixels contributes to neither: if the one layer that could be rasterized is
        // locked, the action stays disabled even when other targets are unlocked.
        for (const std::uint64_t id : rasterize_target_layer_ids(doc, selected)) {
            const Layer* target = doc.find_layer(id);
            if (target != nullptr && !layer_id_locks_image_pixels(id)) {
                can_rasterize = can_rasterize || layer_can_rasterize(*target);
                can_rasterize_style = can_rasterize_style || layer_can_rasterize_layer_style(*target);
            }
        }
        set_action_state(actions.rasterize, !locked && can_rasterize);
        set_action_state(actions.rasterize_layer_style, !locked && can_rasterize_style);

        // The mask commands act on the selected layers that have a mask.
        const Layer* mask_target = nullptr;
        // The first match in selection order decides the ticks for the whole selection, even if
        // later layers have masks in another state.
        for (const std::uint64_t id : selected) {
            const Layer* candidate = doc.find_layer(id);
            if (candidate != nullptr && candidate->mask().has_value()) {
                mask_target = candidate;
                break;
            }
        }
        const bool has_mask_target = mask_target != nullptr;
        // Falling back to the active layer keeps the reference valid when no selected layer has a
        // mask. It may then have none either, so each read of the mask tests has_value first.
        const Layer& first_mask = has_mask_target ? *mask_target : *layer;
        set_action_state(actions.delete_mask, has_mask_target && !locked);
        set_action_state(actions.link_mask, has_mask_target && !locked,
                         first_mask.mask().has_value() && layer_mask_linked(first_mask));
        // An editable Smart Filter mask with pixels also takes Disable and Invert.
        const SmartFilterStack* filters = layer->smart_filter_stack();
        // This looks at the active layer alone, whereas mask_target may be another selected layer.
        const bool smart_filter_mask = filters != nullptr && filters->editable == 1 && !filters->mask.pixels.empty() &&
                                       smart_filter_mask_document_editing_supported(doc.width(), doc.height()) &&
                                       !layer_id_locks_image_pixels(layer->id());
        set_action_state(actions.invert_mask, !locked && (has_mask_target || smart_filter_mask));
        set_action_state(actions.disable_mask, !locked && (has_mask_target || smart_filter_mask),
                         first_mask.mask().has_value() && first_mask.mask()->disabled);
        // Apply also requires unlocked image pixels on the first masked layer, a condition that
        // Delete does not have.
        set_action_state(actions.apply_mask,
                         has_mask_target && !locked && !layer_id_locks_image_pixels(first_mask.id()));
        refresh_layer_clipping_action_state();

        // From here on the active layer's own mask counts, not the one found in the selection,
        // because the canvas edits the active layer.
        const bool has_mask = layer->mask().has_value();
        if (active_canvas_ != nullptr && active_canvas_->layer_edit_target() == LayerEditTarget::LayerMask &&
            !has_mask) {
            // The mask went away under the canvas: it edits the content again.
            active_canvas_->set_layer_edit_target(LayerEditTarget::Content);
            if (active_canvas_->mask_display_mode() != MaskDisplayMode::MaskHidden) {
                active_canvas_->set_mask_display_mode(MaskDisplayMode::MaskHidden);
            }
        }
        const bool editing_mask = active_canvas_ != nullptr && has_mask &&
                                  active_canvas_->layer_edit_target() == LayerEditTarget::LayerMask;
        const MaskDisplayMode display =
            active_canvas_ != nullptr ? active_canvas_->mask_display_mode() : MaskDisplayMode::MaskHidden;
        set_action_state(actions.edit_mask, !locked && has_mask, editing_mask);
        // The two display entries stay enabled while a preview dialog locks editing, unlike Edit
        // Mask. They are ticked only while the mask is the edit target, and at most one at a time
        // because display holds a single mode.
        set_action_state(actions.mask_overlay, has_mask, editing_mask && display == MaskDisplayMode::MaskOverlay);
        set_action_state(actions.view_mask, has_mask, editing_mask && display == MaskDisplayMode::MaskGrayscale);
        if (active_canvas_ != nullptr) {
            update_layer_target_styles(layer_list_, layer->id(), active_canvas_->layer_edit_target());
        }
        refresh_edit_target_chip();
    }
    // Restored before the panel refreshes below, which run on both paths, with or without an
    // active layer.
    updating_layer_controls_ = was_updating;
    refresh_channel_panel(*this);
    refresh_paths_panel(*this);
    refresh_document_info();
    sync_shape_appearance_panel();
    log_ui_profile("refresh_layer_controls", elapsed_ms_since(start));
}

}  // namespace velmor::ui
