// The edit target of the active layer (its pixels or one of its masks) and
// the canvas's views of a mask: red overlay or the mask alone.

#include <QCoreApplication>
#include <QStatusBar>

#include "core/model/layer.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_mask_commands.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Answers null for a missing document, for no active layer and for an active id that find_layer
// does not know, so callers need only one check.
const Layer* active_layer(const MainWindow& window) {
    if (!window.has_active_document() || !window.document().active_layer_id()) {
        return nullptr;
    }
    return window.document().find_layer(*window.document().active_layer_id());
}

QString editing_message(LayerEditTarget target) {
    switch (target) {
        case LayerEditTarget::LayerMask:
            return tr("Editing layer mask");
        case LayerEditTarget::SmartFilterMask:
            return tr("Editing Smart Filter mask");
        case LayerEditTarget::VectorMask:
            return tr("Editing vector mask");
        default:
            return tr("Editing layer pixels");
    }
}

}  // namespace

// Switches the edit target in a fixed order: fall back if the wanted mask is missing, put away a
// mask view that no longer fits, set the target, then refresh canvas, controls and actions. The
// two functions below call it with announce off because they show their own message.
void set_layer_edit_target_ui(MainWindow& window, LayerEditTarget target, bool announce) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    // A mask target without its mask becomes the layer's pixels. The announcement uses the
    // corrected target, so it names what is really being edited.
    if ((target == LayerEditTarget::VectorMask && (layer == nullptr || layer->vector_mask() == nullptr)) ||
        (target == LayerEditTarget::SmartFilterMask && !canvas_access::editing_smart_filter_mask(*canvas)) ||
        (target == LayerEditTarget::LayerMask && (layer == nullptr || !layer->mask()))) {
        target = LayerEditTarget::Content;
    }
    const LayerEditTarget current = canvas->layer_edit_target();
    // Leaving a document channel or component target hides the mask view, and so does going to the
    // pixels while the mask is shown alone. A red overlay stays on when the move is from the layer
    // mask to the pixels.
    if (current == LayerEditTarget::DocumentChannel || is_component_edit_target(current) ||
        (target == LayerEditTarget::Content && canvas->mask_display_mode() == MaskDisplayMode::MaskGrayscale)) {
        canvas->set_mask_display_mode(MaskDisplayMode::MaskHidden);
    }
    canvas->set_layer_edit_target(target);
    canvas->update();
    window.refresh_layer_controls();
    window.update_document_action_state();
    if (announce) {
        window.statusBar()->showMessage(editing_message(target));
    }
}

void set_mask_overlay_shown(MainWindow& window, bool shown) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    // Showing the overlay also moves editing to the layer mask if there is one, unless a Smart
    // Filter mask is being edited, which keeps its target.
    if (shown && layer != nullptr && layer->mask() && canvas->layer_edit_target() != LayerEditTarget::LayerMask &&
        !canvas_access::editing_smart_filter_mask(*canvas)) {
        set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, false);
    }
    // The display mode is set after the target, because switching the target can itself reset the
    // mode to hidden.
    canvas->set_mask_display_mode(shown ? MaskDisplayMode::MaskOverlay : MaskDisplayMode::MaskHidden);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(shown ? tr("Mask overlay shown. Red marks the areas the mask hides.")
                                          : tr("Mask overlay hidden"));
}

void set_layer_mask_view_shown(MainWindow& window, bool shown) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    // Read once, before anything changes, so the target switch and the messages below agree on
    // which mask is meant.
    const bool smart_filter_mask = canvas_access::editing_smart_filter_mask(*canvas);
    // A Smart Filter mask counts here even when the layer has no mask of its own. On refusal the
    // target and display mode stay as they are.
    if (layer == nullptr || (!layer->mask() && !smart_filter_mask)) {
        window.refresh_layer_controls();
        window.show_status_error(tr("Active layer has no mask"));
        return;
    }
    if (shown) {
        if (!smart_filter_mask) {
            set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, false);
        }
        // This has to follow the target switch above, which may hide the mask view when editing
        // comes from a channel or component.
        canvas->set_mask_display_mode(MaskDisplayMode::MaskGrayscale);
        window.statusBar()->showMessage(resolve_modifier_names(
            smart_filter_mask ? tr("Showing the Smart Filter mask. %ALT%-click the mask thumbnail to return.")
                              : tr("Showing the layer mask. %ALT%-click the mask thumbnail to return.")));
    } else {
        // Only the view is closed; the edit target is left alone, so painting goes on in the mask,
        // as the message says.
        canvas->set_mask_display_mode(MaskDisplayMode::MaskHidden);
        window.statusBar()->showMessage(smart_filter_mask ? tr("Editing Smart Filter mask")
                                                          : tr("Editing layer mask"));
    }
    window.refresh_layer_controls();
}

}  // namespace velmor::ui
