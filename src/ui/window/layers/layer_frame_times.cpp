/*
 * Works out every new name before the document changes. The first pass gathers layer ids, strips
 * the old time from each name and appends the new one, keeping only names that differ. If none
 * differ, an error message is shown and history stays untouched. Otherwise the renames run under
 * one snapshot, and the list and controls are refreshed last.
 */
#include "ui/window/layers/layer_frame_times.h"

#include <QCoreApplication>

#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/animation_frames.h"
#include "formats/gif/gif_encoder.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

}  // namespace

void set_selected_layers_frame_time(MainWindow& window, std::optional<std::uint32_t> milliseconds, bool all_layers) {
    if (!window.has_active_document()) {
        window.show_status_error(tr("No document"));
        return;
    }
    std::vector<std::uint64_t> ids;
    if (all_layers) {
        for (const Layer& layer : window.document().layers()) {
            ids.push_back(layer.id());
        }
        if (ids.empty()) {
            window.show_status_error(tr("No layers"));
            return;
        }
    } else {
        // Must run before the ids are read, so that a layer it selects is included in them.
        window.select_only_layer_if_none_active();
        ids = window.selected_or_active_layer_ids();
        if (ids.empty()) {
            window.show_status_error(tr("No layers selected"));
            return;
        }
    }
    const std::string token = milliseconds ? animation::format_delay_seconds_token(*milliseconds) : std::string();
    std::vector<std::pair<std::uint64_t, std::string>> renames;
    for (const std::uint64_t id : ids) {
        const Layer* layer = window.document().find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // The old time goes first, so a new one replaces it instead of piling up: with the token
        // "1.5s", "Walk 2s" is cut to "Walk" and becomes "Walk 1.5s".
        const std::string stem(gif::strip_layer_name_delay_token(layer->name()));
        // A layer is never left without a name.
        if (!milliseconds && stem.empty()) {
            continue;
        }
        // A name that was nothing but a time has an empty stem and takes the bare token, without a
        // leading space.
        std::string name = milliseconds ? (stem.empty() ? token : stem + " " + token) : stem;
        if (name != layer->name()) {
            renames.emplace_back(id, std::move(name));
        }
    }
    if (renames.empty()) {
        if (all_layers) {
            window.show_status_error(milliseconds ? tr("All layers already end with that time")
                                                  : tr("No frame times on any layer"));
        } else {
            window.show_status_error(milliseconds ? tr("Selected layers already end with that time")
                                                  : tr("No frame times on the selected layers"));
        }
        return;
    }
    // The snapshot has to hold the old names, so it comes before the first set_name.
    window.push_undo_snapshot(milliseconds ? tr("Set frame time") : tr("Remove frame time"));
    for (auto& [id, name] : renames) {
        if (Layer* layer = window.document().find_layer(id)) {
            layer->set_name(std::move(name));
        }
    }
    // The renamed layers stay selected, so a second command acts on all of them.
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
}

}  // namespace velmor::ui
