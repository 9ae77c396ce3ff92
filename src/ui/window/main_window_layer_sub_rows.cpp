// What the effect and smart-filter sub-rows of the Layers panel reach: their
// disclosures open and close the entries of one layer, the layer-style eye
// shows or hides the styles, an effect's eye and edit button switch or open
// that effect; a smart filter's edit button opens its settings dialog; the
// other edits of smart filters answer that they are not available yet.

#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "ui/panels/layer_row_widget_p.h"
#include "ui/smart_objects/editable_smart_filter_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void MainWindow::toggle_layer_effects_expanded(std::uint64_t layer_id) {
    if (!has_active_document() || document().find_layer(layer_id) == nullptr) {
        return;
    }
    std::set<std::uint64_t>& expanded = session().expanded_fx_layers;
    if (expanded.erase(layer_id) == 0) {
        expanded.insert(layer_id);
    }
    refresh_layer_list(false, {});
}

void MainWindow::toggle_layer_smart_filters_expanded(std::uint64_t layer_id) {
    if (!has_active_document() || document().find_layer(layer_id) == nullptr) {
        return;
    }
    std::set<std::uint64_t>& collapsed = session().collapsed_filter_layers;
    if (collapsed.erase(layer_id) == 0) {
        collapsed.insert(layer_id);
    }
    refresh_layer_list(false, {});
}

void MainWindow::wire_layer_sub_row_callbacks(LayerRowInputs& inputs) {
    // Each finds its layer by id when it runs; a layer gone meanwhile does nothing.
    const auto exists = [this](std::uint64_t id) {
        return has_active_document() && document().find_layer(id) != nullptr;
    };
    const auto smart_filter_edit = [this, exists](std::uint64_t id) {
        if (exists(id)) {
            show_status_error(tr("Editing smart filters from the Layers panel is not available yet."));
        }
    };
    inputs.on_toggle_effects_expanded = [this](std::uint64_t id) { toggle_layer_effects_expanded(id); };
    inputs.on_toggle_smart_filters_expanded = [this](std::uint64_t id) { toggle_layer_smart_filters_expanded(id); };
    inputs.on_set_effects_visible = [this](std::uint64_t id, bool visible) { set_layer_effects_visible(id, visible); };
    inputs.on_set_effect_enabled = [this](std::uint64_t id, LayerStyleEffect effect, std::size_t index, bool on) {
        set_layer_effect_enabled(*this, id, effect, index, on);
    };
    inputs.on_edit_effect = [this](std::uint64_t id, LayerStyleEffect effect, std::size_t index) {
        edit_layer_effect(*this, id, effect, index);
    };
    inputs.on_set_smart_filters_enabled = [smart_filter_edit](std::uint64_t id, bool) { smart_filter_edit(id); };
    inputs.on_set_smart_filter_enabled = [smart_filter_edit](std::uint64_t id, std::size_t, bool) {
        smart_filter_edit(id);
    };
    inputs.on_edit_smart_filter = [this, exists](std::uint64_t id, std::size_t index) {
        const Layer* layer = exists(id) ? document().find_layer(id) : nullptr;
        const SmartFilterStack* stack = layer != nullptr ? layer->smart_filter_stack() : nullptr;
        if (stack != nullptr && index < stack->entries.size()) {
            editable_smart_filter_dialog(*this, id, smart_filter_dialog_kind(stack->entries[index]), index);
        }
    };
    inputs.on_duplicate_smart_filter = [smart_filter_edit](std::uint64_t id, std::size_t) { smart_filter_edit(id); };
    inputs.on_move_smart_filter = [smart_filter_edit](std::uint64_t id, std::size_t, int) { smart_filter_edit(id); };
    inputs.on_delete_smart_filter = [smart_filter_edit](std::uint64_t id, std::size_t) { smart_filter_edit(id); };
    inputs.on_delete_smart_filters = [smart_filter_edit](std::uint64_t id) { smart_filter_edit(id); };
}

}  // namespace velmor::ui
