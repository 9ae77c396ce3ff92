// Layer > Merge Down.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void MainWindow::merge_down() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (!has_active_document()) {
        return;
    }
    const std::int64_t session_id = session().id;
    const Document& current = document();
    std::vector<std::uint64_t> ids = selected_layer_ids();
    if (ids.size() < 2) {
        // One layer merges into its neighbour below within its own folder.
        const std::optional<std::uint64_t> active = ids.empty() ? current.active_layer_id() : ids.front();
        const std::optional<ConstLayerLocation> place =
            active ? find_layer_location(current.layers(), *active) : std::nullopt;
        if (!place || place->index == 0) {
            show_status_error(tr("No layer below to merge"));
            return;
        }
        const Layer& below = (*place->siblings)[place->index - 1];
        if (layer_locks_image_pixels(below)) {
            show_status_error(tr("Target layer pixels are locked. Unlock image pixels to merge down."));
            return;
        }
        ids = {below.id(), *active};
    }

    LayerMergeOptions options;
    options.keep_vectors = false;
    const QString failed = tr("Could not merge the layers. The original layers are unchanged.");
    std::optional<Document> merged;
    try {
        const LayerMergePlan plan = plan_layer_merge(current, ids, options, false);
        if (!plan.issues.empty()) {
            show_status_error(layer_merge_blocker_messages(current, plan).join(QLatin1Char('\n')));
            return;
        }
        if (!plan.has_merges) {
            show_status_error(tr("No layer below to merge"));
            return;
        }
        merged = render_layer_merge_with_processing(active_canvas(), current, plan, LayerMergePreparation());
    } catch (const std::exception&) {
        show_status_error(failed);
        return;
    }
    // The merge waits with events running: the document must still be the one merged.
    if (!has_active_document() || session().id != session_id) {
        return;
    }
    push_undo_snapshot(tr("Merge Down"));
    document() = std::move(*merged);
    refresh_layer_list(true);
    if (CanvasWidget* canvas = active_canvas()) {
        canvas->document_changed();
    }
}

}  // namespace velmor::ui
