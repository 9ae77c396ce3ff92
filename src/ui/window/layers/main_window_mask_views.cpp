// The edit target of the active layer (its pixels or one of its masks) and
// the canvas's views of a mask: red overlay or the mask alone.

#include <QCoreApplication>
#include <QStatusBar>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Null if there is no document, no active layer, or the id is not found. Callers test for null
// before they look at a mask.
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

// A stack of the supported form with pixels, a canvas of at most 2^26 pixels,
// and no lock but an external link.
bool smart_filter_mask_editable(const Layer& layer, int width, int height) {
    const SmartFilterStack* stack = layer.smart_filter_stack();
    if (stack == nullptr || stack->support != 0 || stack->mask.pixels.empty() ||
        !smart_filter_mask_document_editing_supported(width, height)) {
        return false;
    }
    const std::string lock = smart_object_lock_reason(layer);
    return lock.empty() || lock == "external";
}

}  // namespace

// Makes the layer active and lets the canvas edit its Smart Filter mask. The support check and the
// creation of the mask pixels come first, so a failure in either leaves the active layer as it
// was. Returns true only if the canvas accepted the target, and the interface is updated only
// then.
bool set_smart_filter_mask_edit_target_ui(MainWindow& window, std::uint64_t layer_id, MaskDisplayMode mode,
                                          bool announce) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    Document& document = window.document();
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !smart_filter_mask_editable(*layer, document.width(), document.height())) {
        window.show_status_error(tr("This Smart Filter mask can only be preserved, not edited"));
        return false;
    }
    // The canvas gets its own buffer, made for the document's full width and height and moved into
    // it, rather than a reference to the mask stored in the layer.
    std::optional<PixelBuffer> pixels =
        materialize_smart_filter_mask(layer->smart_filter_stack()->mask, document.width(), document.height());
    if (!pixels) {
        window.show_status_error(tr("Could not prepare this Smart Filter mask"));
        return false;
    }
    document.set_active_layer(layer_id);
    if (!canvas->set_smart_filter_mask_edit_target(layer_id, std::move(*pixels), mode)) {
        window.show_status_error(tr("Could not edit this Smart Filter mask"));
        return false;
    }
    // The active layer was set directly on the document, so the rows, the target frames, the
    // controls and the channel panel have to be brought in line here.
    restyle_layer_rows(window.layer_list());
    update_layer_target_styles(window.layer_list(), layer_id, LayerEditTarget::SmartFilterMask);
    window.refresh_layer_controls();
    refresh_channel_panel(window);
    window.update_document_action_state();
    if (announce) {
        window.statusBar()->showMessage(tr("Editing Smart Filter mask"));
    }
    return true;
}

// Switches what painting acts on. A target the active layer cannot offer becomes the content
// instead of an error, so callers may ask for the layer mask without checking that it exists, as
// add_layer_mask does.
void set_layer_edit_target_ui(MainWindow& window, LayerEditTarget target, bool announce) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    // The Smart Filter mask is accepted only if the canvas is already editing one, because its
    // pixels have to be prepared by set_smart_filter_mask_edit_target_ui first.
    if ((target == LayerEditTarget::VectorMask && (layer == nullptr || layer->vector_mask() == nullptr)) ||
        (target == LayerEditTarget::SmartFilterMask && !canvas->editing_smart_filter_mask()) ||
        (target == LayerEditTarget::LayerMask && (layer == nullptr || !layer->mask()))) {
        target = LayerEditTarget::Content;
    }
    // Read before the target changes, since leaving a channel resets the mask view. Going to the
    // content also ends the grayscale view, which would otherwise cover the pixels being edited. A
    // red overlay stays on in that case, as it still lets the layer show through.
    const LayerEditTarget current = canvas->layer_edit_target();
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

// Showing the overlay moves editing to the layer mask unless a mask is being edited already.
// Hiding it changes only the view, so the edit target stays on the mask.
void set_mask_overlay_shown(MainWindow& window, bool shown) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    if (shown && layer != nullptr && layer->mask() && canvas->layer_edit_target() != LayerEditTarget::LayerMask &&
        !canvas->editing_smart_filter_mask()) {
        // Has to come before the display mode is set below: when it leaves a channel it hides the
        // mask view, which would undo the overlay.
        set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, false);
    }
    canvas->set_mask_display_mode(shown ? MaskDisplayMode::MaskOverlay : MaskDisplayMode::MaskHidden);
    window.refresh_layer_controls();
    window.statusBar()->showMessage(shown ? tr("Mask overlay shown. Red marks the areas the mask hides.")
                                          : tr("Mask overlay hidden"));
}

// Shows the mask alone in place of the picture. Unlike the overlay, this is refused with an error
// if there is neither a layer mask nor a Smart Filter mask being edited. Leaving the view keeps
// the mask as edit target, which is why the message then speaks of editing the mask.
void set_layer_mask_view_shown(MainWindow& window, bool shown) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const Layer* layer = active_layer(window);
    const bool smart_filter_mask = canvas->editing_smart_filter_mask();
    if (layer == nullptr || (!layer->mask() && !smart_filter_mask)) {
        // The controls are refreshed on refusal too, so that a view toggle does not stay switched
        // on without a mask to show.
        window.refresh_layer_controls();
        window.show_status_error(tr("Active layer has no mask"));
        return;
    }
    if (shown) {
        // An active Smart Filter mask stays the target, so it is the one shown even if the layer
        // has a layer mask as well.
        if (!smart_filter_mask) {
            set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, false);
        }
        canvas->set_mask_display_mode(MaskDisplayMode::MaskGrayscale);
        // The %ALT% placeholder is resolved after translation, so translated texts must keep it
        // unchanged.
        window.statusBar()->showMessage(resolve_modifier_names(
            smart_filter_mask ? tr("Showing the Smart Filter mask. %ALT%-click the mask thumbnail to return.")
                              : tr("Showing the layer mask. %ALT%-click the mask thumbnail to return.")));
    } else {
        canvas->set_mask_display_mode(MaskDisplayMode::MaskHidden);
        window.statusBar()->showMessage(smart_filter_mask ? tr("Editing Smart Filter mask")
                                                          : tr("Editing layer mask"));
    }
    window.refresh_layer_controls();
}

}  // namespace velmor::ui
