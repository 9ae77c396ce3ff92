// Layer mask commands of the Layer menu: add, delete, link, disable, invert
// and apply, each over a scope of layers in one undo step.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QRect>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/edit/layer_alpha.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/selection/selection_region.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Text, shape or other kinds are refused here. add_layer_mask also uses this test alone to tell
// "no suitable layer" from "already masked" and "locked".
bool takes_a_mask(const Layer& layer) {
    return layer.kind() == LayerKind::pixel || layer.kind() == LayerKind::adjustment ||
           layer.kind() == LayerKind::group;
}

bool has_mask(const Layer& layer) { return layer.mask().has_value(); }

QRect changed_rect_of(const Layer& layer) { return to_qrect(layer_render_bounds(layer)); }

// Has a mask and its image pixels are not locked.
std::function<bool(const Layer&)> unlocked_with_mask(const MainWindow& window) {
    // The returned predicate holds a reference to the window, so it must not outlive it. The lock
    // is asked of the window by layer id, while the mask is read from the layer itself.
    return [&window](const Layer& layer) { return has_mask(layer) && !window.layer_id_locks_image_pixels(layer.id()); };
}

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

}  // namespace

// Picks the layers a command may look at, before any test of mask or lock. An active layer outside
// the selection wins over it: with layers 3 and 5 selected and 8 active, the result is just 8.
// Without an active layer the window's own list is returned as it is, and without a document the
// list is empty.
std::vector<std::uint64_t> mask_command_layer_ids(const MainWindow& window, MaskCommandScope scope) {
    if (!window.has_active_document()) {
        return {};
    }
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    if (scope == MaskCommandScope::ActiveLayer) {
        return active ? std::vector<std::uint64_t>{*active} : std::vector<std::uint64_t>{};
    }
    std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    if (active && std::find(ids.begin(), ids.end(), *active) == ids.end()) {
        return {*active};
    }
    return ids;
}

// Filters the scope by the predicate and moves the active layer to the front if it passes. With
// ids 4, 7, 9 and 9 active, the result is 9, 4, 7; the others keep their order. Callers rely on
// this: comparing targets.front() with the active id is enough to know whether the active layer is
// among the targets.
std::vector<std::uint64_t> mask_command_targets(const MainWindow& window, MaskCommandScope scope,
                                               const std::function<bool(const Layer&)>& predicate) {
    std::vector<std::uint64_t> targets;
    const std::optional<std::uint64_t> active =
        window.has_active_document() ? window.document().active_layer_id() : std::nullopt;
    for (const std::uint64_t id : mask_command_layer_ids(window, scope)) {
        const Layer* layer = window.document().find_layer(id);
        // Ids the document no longer finds are dropped here, so callers can dereference find_layer
        // for each returned id as long as the layers have not changed in between.
        if (layer == nullptr || !predicate(*layer)) {
            continue;
        }
        if (active && id == *active) {
            targets.insert(targets.begin(), id);
        } else {
            targets.push_back(id);
        }
    }
    return targets;
}

// Meant for callers whose search for unlocked masked layers came back empty. If the scope still
// holds a layer with a mask, the lock must be what ruled it out; otherwise there was no mask at
// all.
void report_no_layer_mask_targets(MainWindow& window, MaskCommandScope scope) {
    const bool masked = !mask_command_targets(window, scope, has_mask).empty();
    window.show_status_error(masked ? tr("Layer pixels are locked.") : tr("Active layer has no mask"));
}

// Needs an active document. The selection and the active id are copied before the refresh, since
// rebuilding the list may lose them. Only a selection of two or more rows is put back, and only if
// there is an active layer to go with it.
void refresh_layer_list_keeping_selection(MainWindow& window, bool flush_row_deletions) {
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    window.refresh_layer_list(flush_row_deletions);
    if (selected.size() > 1 && active) {
        window.select_layers_in_layer_list(selected, *active, false);
    }
}

// True when at least one layer in the scope could receive its first mask. One such layer is
// enough, because add_layer_mask filters the rest of the selection with its own test.
bool can_add_layer_mask(const MainWindow& window) {
    if (window.active_canvas() == nullptr || !window.has_active_document() || window.preview_dialog_edit_locked()) {
        return false;
    }
    return !mask_command_targets(window, MaskCommandScope::SelectedLayers, [&window](const Layer& layer) {
                return takes_a_mask(layer) && !has_mask(layer) && !window.layer_id_locks_image_pixels(layer.id());
            }).empty();
}

void refresh_add_layer_mask_button_state(MainWindow& window) {
    if (auto* button = find_named_descendant<QAbstractButton*>(window, QStringLiteral("layerAddMaskButton"))) {
        button->setEnabled(can_add_layer_mask(window));
    }
}

// Builds a single mask and gives it to every target in one undo step. With a selection on the
// canvas, the mask takes its shape and replaces a mask the layer already has; without one, the
// mask covers the whole document in one value and only unmasked layers are taken.
void add_layer_mask(MainWindow& window, bool hide) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // Must come before the targets are collected, since the scope is built around the active
    // layer.
    window.select_only_layer_if_none_active();
    Document& doc = window.document();
    const QRect canvas_area(0, 0, doc.width(), doc.height());
    // Clipped to the canvas, so a selection lying wholly outside it counts as no selection and
    // leads to a uniform mask.
    const QRect selected = canvas->selected_document_region().boundingRect().intersected(canvas_area);
    const bool from_selection = canvas->has_selection() && !selected.isEmpty();
    const auto unlocked = [&window](const Layer& layer) { return !window.layer_id_locks_image_pixels(layer.id()); };
    const std::vector<std::uint64_t> targets =
        mask_command_targets(window, MaskCommandScope::SelectedLayers, [&](const Layer& layer) {
            return takes_a_mask(layer) && unlocked(layer) && (from_selection || !has_mask(layer));
        });
    // The checks go from the broadest cause to the narrowest. If an unlocked candidate exists and
    // still was no target, the only condition left to fail is the one on an existing mask, so that
    // message is right; otherwise every candidate is locked.
    if (targets.empty()) {
        const std::vector<std::uint64_t> candidates =
            mask_command_targets(window, MaskCommandScope::SelectedLayers, takes_a_mask);
        if (candidates.empty()) {
            window.show_status_error(tr("Select a pixel, adjustment, or group layer before adding a mask"));
        } else if (std::any_of(candidates.begin(), candidates.end(),
                               [&window](std::uint64_t id) { return !window.layer_id_locks_image_pixels(id); })) {
            window.show_status_error(tr("Layer already has a mask"));
        } else {
            window.show_status_error(tr("Layer pixels are locked."));
        }
        return;
    }
    LayerMask mask;
    PixelBuffer coverage;
    if (from_selection) {
        coverage = selection_mask_pixels(*canvas, selected);
        // Inverting turns a fully selected pixel from 255 to 0, which hides it, and the default
        // color below becomes 255 so that everything outside the mask's bounds stays visible. Both
        // have to flip together, or the area around the selection would contradict the pixels
        // inside it.
        if (hide) {
            invert_coverage(coverage);
        }
        mask.bounds = to_core_rect(selected);
        mask.default_color = hide ? 255 : 0;
    } else {
        coverage = PixelBuffer(doc.width(), doc.height(), PixelFormat::gray8());
        // The default color matches the fill, so parts of a layer that reach beyond the document
        // are hidden or shown like the parts inside it.
        mask.default_color = hide ? 0 : 255;
        coverage.clear(mask.default_color);
        mask.bounds = Rect{0, 0, doc.width(), doc.height()};
    }
    mask.pixels = coverage_at_document_depth(doc, std::move(coverage));
    // Taken only after the targets and the mask are ready, so the early returns above leave no
    // empty undo step.
    window.push_undo_snapshot(tr("Add layer mask"));
    QRect changed;
    for (const std::uint64_t id : targets) {
        Layer* layer = doc.find_layer(id);
        // Measured before and after set_mask, because a mask can change what the layer renders:
        // the old area needs repainting where pixels vanish and the new one where they appear.
        changed |= changed_rect_of(*layer);
        layer->set_mask(mask);
        changed |= changed_rect_of(*layer);
    }
    canvas->invalidate_mask_display();
    canvas->document_changed(changed);
    refresh_layer_list_keeping_selection(window);
    // Falls back to the layer's content if the active layer got no mask, for example because it is
    // locked while other selected layers were not.
    set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, false);
    if (from_selection) {
        window.statusBar()->showMessage(hide ? tr("Added layer mask hiding the selection")
                                      : tr("Added layer mask from selection"));
    } else {
        window.statusBar()->showMessage(hide ? tr("Added layer mask hiding the layer. Paint with white to reveal.")
                                      : tr("Added layer mask. Paint with black to hide and white to reveal."));
    }
}

// Removes the masks of all unlocked targets without touching their pixels, so what the masks hid
// shows again. Applying a mask instead goes through apply_active_layer_mask, which writes it into
// the alpha first.
void delete_active_layer_mask(MainWindow& window, MaskCommandScope scope) {
    if (!window.has_active_document() || !window.document().active_layer_id()) {
        window.show_select_layer_first(tr("Delete Layer Mask"));
        return;
    }
    const std::vector<std::uint64_t> targets = mask_command_targets(window, scope, unlocked_with_mask(window));
    if (targets.empty()) {
        report_no_layer_mask_targets(window, scope);
        return;
    }
    const std::uint64_t active = *window.document().active_layer_id();
    window.push_undo_snapshot(tr("Delete layer mask"));
    QRect changed;
    for (const std::uint64_t id : targets) {
        Layer* layer = window.document().find_layer(id);
        changed |= changed_rect_of(*layer);
        layer->clear_mask();
        // The link flag lives in the metadata, apart from the mask. Left behind, it would carry
        // over to the next mask added to this layer.
        layer->metadata().erase("velmor.mask_linked");
    }
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr) {
        canvas->invalidate_mask_display();
        canvas->document_changed(changed);
    }
    refresh_layer_list_keeping_selection(window);
    // The edit target belongs to the active layer, so it goes back to the content only if that
    // layer lost its mask. set_layer_edit_target_ui refreshes the controls itself when there is a
    // canvas; the other branch has to do it directly.
    if (targets.front() == active) {
        set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
    } else {
        window.refresh_layer_controls();
    }
    window.statusBar()->showMessage(tr("Deleted layer mask"));
}

// Changes only a flag and no pixels, so the canvas is not told to redraw. Layers already in the
// wanted state are left out, and if none remains there is no undo step. The controls are refreshed
// on the locked and unchanged paths too, so that they show the state the layer really has.
void set_active_layer_mask_linked(MainWindow& window, bool linked, MaskCommandScope scope) {
    if (!window.has_active_document() || !window.document().active_layer_id()) {
        window.show_select_layer_first(linked ? tr("Link Layer Mask") : tr("Unlink Layer Mask"));
        return;
    }
    if (mask_command_targets(window, scope, has_mask).empty()) {
        return;
    }
    const std::vector<std::uint64_t> unlocked = mask_command_targets(window, scope, unlocked_with_mask(window));
    if (unlocked.empty()) {
        window.show_status_error(tr("Layer pixels are locked."));
        window.refresh_layer_controls();
        return;
    }
    std::vector<std::uint64_t> changing;
    for (const std::uint64_t id : unlocked) {
        if (layer_mask_linked(*window.document().find_layer(id)) != linked) {
            changing.push_back(id);
        }
    }
    if (changing.empty()) {
        window.refresh_layer_controls();
        return;
    }
    window.push_undo_snapshot(linked ? tr("Link layer mask") : tr("Unlink layer mask"));
    for (const std::uint64_t id : changing) {
        set_layer_mask_linked(*window.document().find_layer(id), linked);
    }
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(linked ? tr("Layer and mask linked") : tr("Layer and mask unlinked"));
}

// Works like the link command but changes what is visible, so the canvas redraws. With two
// targets, one already disabled, a call to disable touches only the other one, and undo restores
// just that.
void set_active_layer_mask_disabled(MainWindow& window, bool disabled, MaskCommandScope scope) {
    const std::vector<std::uint64_t> targets = mask_command_targets(window, scope, unlocked_with_mask(window));
    if (targets.empty()) {
        report_no_layer_mask_targets(window, scope);
        window.refresh_layer_controls();
        return;
    }
    std::vector<std::uint64_t> changing;
    for (const std::uint64_t id : targets) {
        // The mask can be dereferenced without a check because the predicate behind the targets
        // requires one.
        if (window.document().find_layer(id)->mask()->disabled != disabled) {
            changing.push_back(id);
        }
    }
    if (changing.empty()) {
        window.refresh_layer_controls();
        return;
    }
    window.push_undo_snapshot(disabled ? tr("Disable layer mask") : tr("Enable layer mask"));
    QRect changed;
    for (const std::uint64_t id : changing) {
        Layer* layer = window.document().find_layer(id);
        layer->mask()->disabled = disabled;
        changed |= to_qrect(layer->bounds());
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed(changed);
        canvas->update();
    }
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(disabled ? tr("Layer mask disabled") : tr("Layer mask enabled"));
}

// Running it twice gives back the same mask values, as each value v becomes 255 - v. Every target
// changes, so there is no search for layers already in the wanted state.
void invert_active_layer_mask(MainWindow& window, MaskCommandScope scope) {
    const std::vector<std::uint64_t> targets = mask_command_targets(window, scope, unlocked_with_mask(window));
    if (targets.empty()) {
        report_no_layer_mask_targets(window, scope);
        return;
    }
    window.push_undo_snapshot(tr("Invert layer mask"));
    QRect changed;
    for (const std::uint64_t id : targets) {
        Layer* layer = window.document().find_layer(id);
        LayerMask& mask = *layer->mask();
        // The default color stands for everything outside the stored pixels and must be inverted
        // with them: a mask that hid its surroundings with 0 now shows them with 255.
        mask.default_color = static_cast<std::uint8_t>(255 - mask.default_color);
        invert_coverage(mask.pixels);
        changed |= changed_rect_of(*layer);
        // Empty mask bounds would add nothing to the changed area although the default color
        // affects the whole layer, so the layer's own bounds take their place.
        changed |= to_qrect(mask.bounds.empty() ? layer->bounds() : mask.bounds);
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->invalidate_mask_display();
        canvas->document_changed(changed);
    }
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(tr("Inverted layer mask"));
}

// Multiplies each mask into its layer's alpha and then removes it, so the layer looks the same but
// the hidden pixels are lost to anything but undo. The predicates build on each other, and the
// error branch tests them again from weakest to strictest to name the first condition that no
// layer in the scope meets.
void apply_active_layer_mask(MainWindow& window, MaskCommandScope scope) {
    const auto unlocked_mask = unlocked_with_mask(window);
    const auto ordinary = [&](const Layer& layer) {
        return unlocked_mask(layer) && !layer_pixels_are_procedural(layer);
    };
    const std::vector<std::uint64_t> targets = mask_command_targets(window, scope, [&](const Layer& layer) {
        return ordinary(layer) && layer.kind() == LayerKind::pixel && layer.pixels().format().channel_count >= 3;
    });
    if (targets.empty()) {
        if (mask_command_targets(window, scope, has_mask).empty()) {
            window.show_status_error(tr("Active layer has no mask"));
        } else if (mask_command_targets(window, scope, unlocked_mask).empty()) {
            window.show_status_error(tr("Layer pixels are locked."));
        } else if (mask_command_targets(window, scope, ordinary).empty()) {
            window.show_status_error(tr("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
        } else {
            window.show_status_error(tr("Apply mask supports editable 8-bit pixel layers"));
        }
        return;
    }
    window.push_undo_snapshot(tr("Apply layer mask"));
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    QRect changed;
    for (const std::uint64_t id : targets) {
        Layer* layer = window.document().find_layer(id);
        // Comes before the copy and the loops, which expect alpha as the fourth channel; a target
        // may have only three.
        ensure_layer_alpha_for_erase(*layer);
        // The mask is read from a copy while the pixels change; a disabled
        // mask shows the whole layer.
        const Layer measured = *layer;
        const bool disabled = layer->mask()->disabled;
        const Rect bounds = layer->bounds();
        // Turns pixel positions into document positions for the mask lookup. For a layer whose
        // bounds start at x = 30, its column 5 is looked up at 35.
        const auto coverage = [&](int x, int y) {
            return disabled ? 1.0f
                            : layer_mask_alpha_at(measured, x + bounds.x, y + bounds.y, LayerMaskParts{true, false});
        };
        PixelBuffer& pixels = layer->pixels();
        const PixelFormat format = pixels.format();
        if (format.depth == BitDepth::u8) {
            const int channels = format.channel_count;
            for (int y = 0; y < pixels.height(); ++y) {
                std::uint8_t* row = pixels.row(y).data();
                for (int x = 0; x < pixels.width(); ++x) {
                    std::uint8_t& alpha = row[channels * x + 3];
                    // Rounded to the nearest value instead of cut off: alpha 201 at coverage 0.5
                    // gives 100.5 and is stored as 101.
                    alpha = static_cast<std::uint8_t>(std::lround(coverage(x, y) * static_cast<float>(alpha)));
                }
            }
        } else {
            // Deeper formats go through floats one row at a time. The buffer holds four values per
            // pixel and is reused for each row, and only index 3 of each group, the alpha, is
            // scaled.
            const DeepDomain domain = deep_domain_for(format.depth);
            std::vector<float> values(static_cast<std::size_t>(pixels.width()) * 4);
            for (int y = 0; y < pixels.height(); ++y) {
                load_rgba_row(pixels, y, 0, pixels.width(), domain, values);
                for (int x = 0; x < pixels.width(); ++x) {
                    values[4 * static_cast<std::size_t>(x) + 3] *= coverage(x, y);
                }
                store_rgba_row(pixels, y, 0, pixels.width(), domain, values);
            }
        }
        layer->clear_mask();
        layer->metadata().erase("velmor.mask_linked");
        changed |= to_qrect(layer->bounds());
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        if (active && targets.front() == *active) {
            // The active layer is at the front if it was a target. Its mask is gone by now, so the
            // canvas must stop editing it before the display is refreshed.
            canvas->set_layer_edit_target(LayerEditTarget::Content);
        }
        canvas->invalidate_mask_display();
        canvas->document_changed(changed);
    }
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(tr("Applied layer mask"));
}

}  // namespace velmor::ui
