/*
 * Runs the density and feather dialog for one mask of a layer and keeps its previews out of the
 * undo history. The layer is copied before the dialog opens; each preview puts that copy back and
 * writes the dialog's values over it. When the dialog closes, by whatever way, the copy is
 * restored first, and only then is the undo snapshot pushed and the accepted values written
 * through the same preview step. The menu entries pass the active layer's id to this routine, and
 * their actions are enabled under much the same conditions as it checks.
 */
#include "ui/window/layers/mask_properties_command.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/appearance/shape_dialogs.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Halves away from zero.
[[nodiscard]] int rounded(double value) { return static_cast<int>(std::lround(value)); }

// The round trip through percent loses precision: a stored 127 shows as 50, and 50 turns back into
// 128. Values are therefore compared as percents, and converted only when the user changed them.
[[nodiscard]] int density_percent(std::uint8_t density) { return rounded(density * 100.0 / 255.0); }
[[nodiscard]] std::uint8_t density_byte(int percent) {
    // Percents outside 0 to 100 end at the limits: 120 gives 306, which is stored as 255.
    return static_cast<std::uint8_t>(std::clamp(rounded(percent * 255.0 / 100.0), 0, 255));
}

// Writes only what differs from the values the dialog opened with, so that
// the untouched value keeps its exact stored form.
void write_values(Layer& layer, bool vector, const MaskPropertiesValues& values, const MaskPropertiesValues& initial,
                  Rect canvas) {
    if (vector) {
        // The caller must have made sure that the chosen mask exists, as neither branch checks.
        // The vector mask is changed as a copy and set again, while the layer mask below is
        // changed in place.
        LayerVectorMask mask = *layer.vector_mask();
        if (values.density != initial.density) {
            mask.density = density_byte(values.density);
        }
        // A stored feather of 2.4 opens as 2. If only the density is changed, 2.4 stays.
        if (values.feather != initial.feather) {
            mask.feather = values.feather;
        }
        layer.set_vector_mask(std::move(mask));
        mark_layer_vector_block_dirty(layer);
        // Has to follow set_vector_mask, since it works from the mask the layer holds by then.
        update_vector_mask_raster(layer, canvas);
        return;
    }
    LayerMask& mask = *layer.mask();
    if (values.density != initial.density) {
        mask.density = density_byte(values.density);
    }
    if (values.feather != initial.feather) {
        mask.feather = values.feather;
    }
    sync_layer_mask_feather_canvas(layer, canvas);
}

}  // namespace

void edit_layer_mask_properties(MainWindow& window, std::uint64_t layer_id, bool vector) {
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    if (window.refuse_layer_dialog_during_transform() || !window.has_active_document() ||
        window.active_canvas() == nullptr) {
        return;
    }
    const Layer* found = window.document().find_layer(layer_id);
    if (found == nullptr) {
        return;
    }
    if (vector) {
        if (found->vector_mask() == nullptr) {
            return;
        }
        if (!vector_lock_reason(*found).empty()) {
            window.show_status_error(translated("This layer's vector data is preserved but can't be edited."));
            return;
        }
    } else if (!found->mask().has_value()) {
        return;
    }
    // A pixel lock on the layer also blocks changes to either of its masks.
    if (window.layer_id_locks_image_pixels(layer_id)) {
        window.show_status_error(translated("Layer pixels are locked."));
        return;
    }
    // A full copy, because found points into the document, which the previews overwrite and which
    // may change while the dialog is open.
    const Layer before = *found;
    // Rounded the way the dialog shows them. These values are the baseline both for write_values
    // and for the test whether anything changed.
    const MaskPropertiesValues initial =
        vector ? MaskPropertiesValues{density_percent(before.vector_mask()->density),
                                      rounded(before.vector_mask()->feather)}
               : MaskPropertiesValues{density_percent(before.mask()->density), rounded(before.mask()->feather)};
    // Becomes null if the canvas is destroyed while the dialog is open. The test below also fails
    // when another canvas has become active, so a preview can't reach a different document.
    const QPointer<CanvasWidget> canvas = window.active_canvas();
    const auto current = [&window, &canvas] { return canvas && canvas == window.active_canvas(); };
    // Every step starts again from the layer as it was before the dialog.
    const auto step = [&](const MaskPropertiesValues& values) {
        if (!current()) {
            return;
        }
        Document& document = window.document();
        Layer* layer = document.find_layer(layer_id);
        if (layer == nullptr) {
            return;
        }
        *layer = before;
        // Relies on the reset just above. If the user goes from 80 to 50 and back to the initial
        // 80, nothing is written here, and without the reset the 50 of the earlier preview would
        // stay.
        write_values(*layer, vector, values, initial, canvas_rect(document));
        canvas->document_changed();
        window.refresh_layer_thumbnails();
    };
    const auto restore = [&] {
        if (!current()) {
            return;
        }
        if (Layer* layer = window.document().find_layer(layer_id)) {
            *layer = before;
        }
        canvas->document_changed();
        window.refresh_layer_thumbnails();
    };
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    std::optional<MaskPropertiesValues> result;
    // An exception from the dialog is held back until the lock is released and the layer restored,
    // then thrown on.
    std::exception_ptr failure;
    try {
        result = request_mask_properties(&window, vector, QString::fromStdString(before.name()), initial, step);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.release();
    // Must come before push_undo_snapshot, or the undo state would hold the last preview instead
    // of the original layer.
    restore();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!current()) {
        return;
    }
    // Cancelling, or accepting the opening values, ends here without an undo step.
    if (!result.has_value() || (result->density == initial.density && result->feather == initial.feather)) {
        window.refresh_layer_controls();
        return;
    }
    window.push_undo_snapshot(vector ? translated("Vector mask properties") : translated("Layer mask properties"));
    // Commits through the preview code, so the result is what the dialog showed for these values.
    step(*result);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(vector ? translated("Changed the vector mask's density and feather")
                                           : translated("Changed the layer mask's density and feather"));
}

void edit_active_layer_mask_properties(MainWindow& window) {
    if (window.has_active_document()) {
        if (const auto id = window.document().active_layer_id()) {
            edit_layer_mask_properties(window, *id, false);
        }
    }
}

void edit_active_vector_mask_properties(MainWindow& window) {
    if (window.has_active_document()) {
        if (const auto id = window.document().active_layer_id()) {
            edit_layer_mask_properties(window, *id, true);
        }
    }
}

void refresh_mask_properties_action_states(MainWindow& window) {
    auto* raster = find_named_descendant<QAction*>(window, QStringLiteral("layerMaskPropertiesAction"));
    auto* vector = find_named_descendant<QAction*>(window, QStringLiteral("layerVectorMaskPropertiesAction"));
    // Both actions are needed; if either can't be found, neither is touched.
    if (raster == nullptr || vector == nullptr) {
        return;
    }
    const CanvasWidget* canvas = window.active_canvas();
    const Layer* layer = nullptr;
    if (canvas != nullptr && window.has_active_document() && window.document().active_layer_id().has_value()) {
        layer = window.document().find_layer(*window.document().active_layer_id());
    }
    // A layer is looked up only when there is a canvas, so a layer that is not null also makes the
    // canvas pointer valid.
    bool usable = layer != nullptr && !canvas->quick_mask_active() && !window.preview_dialog_edit_locked() &&
                  !window.layer_id_locks_image_pixels(layer->id());
    if (usable) {
        const LayerEditTarget target = canvas->layer_edit_target();
        usable = target == LayerEditTarget::Content || target == LayerEditTarget::LayerMask ||
                 target == LayerEditTarget::VectorMask;
    }
    // usable comes first because it guards the layer pointer, which may be null when it is false.
    raster->setEnabled(usable && layer->mask().has_value());
    vector->setEnabled(usable && layer->vector_mask() != nullptr && vector_lock_reason(*layer).empty());
}

}  // namespace velmor::ui
