// What the effect and smart-filter sub-rows of the Layers panel reach: their
// disclosures open and close the entries of one layer, the layer-style eye
// shows or hides the styles, an effect's eye and edit button switch or open
// that effect; the smart-filter rows show, hide, edit, duplicate, move and
// delete their filters.

#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "ui/panels/layer_row_widget_p.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_commands.h"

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
    // Each command finds its layer by id when it runs; a layer gone meanwhile does nothing.
    inputs.on_toggle_effects_expanded = [this](std::uint64_t id) { toggle_layer_effects_expanded(id); };
    inputs.on_toggle_smart_filters_expanded = [this](std::uint64_t id) { toggle_layer_smart_filters_expanded(id); };
    inputs.on_set_effects_visible = [this](std::uint64_t id, bool visible) { set_layer_effects_visible(id, visible); };
    inputs.on_set_effect_enabled = [this](std::uint64_t id, LayerStyleEffect effect, std::size_t index, bool on) {
        set_layer_effect_enabled(*this, id, effect, index, on);
    };
    inputs.on_edit_effect = [this](std::uint64_t id, LayerStyleEffect effect, std::size_t index) {
        edit_layer_effect(*this, id, effect, index);
    };
    inputs.on_set_smart_filters_enabled = [this](std::uint64_t id, bool on) {
        set_smart_filter_stack_enabled(*this, id, on);
    };
    inputs.on_set_smart_filter_enabled = [this](std::uint64_t id, std::size_t index, bool on) {
        set_smart_filter_enabled(*this, id, index, on);
    };
    inputs.on_edit_smart_filter = [this](std::uint64_t id, std::size_t index) { edit_smart_filter(*this, id, index); };
    inputs.on_duplicate_smart_filter = [this](std::uint64_t id, std::size_t index) {
        duplicate_smart_filter(*this, id, index);
    };
    inputs.on_move_smart_filter = [this](std::uint64_t id, std::size_t index, int direction) {
        move_smart_filter(*this, id, index, direction);
    };
    inputs.on_delete_smart_filter = [this](std::uint64_t id, std::size_t index) {
        delete_smart_filter(*this, id, index);
    };
    inputs.on_delete_smart_filters = [this](std::uint64_t id) { delete_smart_filter_stack(*this, id); };
}

}  // namespace velmor::ui
