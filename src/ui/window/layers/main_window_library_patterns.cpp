// Patterns that layers refer to but their document lacks, taken from the
// user's pattern library or the built-in set.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/shape_layer_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Takes the layer as const on purpose: reading the style here must not count as the writable
// access that redraw_pattern_users uses to force a redraw.
bool style_refers_to(const Layer& layer, std::span<const std::string> adopted) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(layer.layer_style(), ids);
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return std::find(adopted.begin(), adopted.end(), id) != adopted.end();
    });
}

// Walks the whole tree, children before their group. Shapes are drawn again only if their status
// says the pixels came from this program's own rasterizer; other shapes keep the pixels they have.
void redraw_pattern_users(std::vector<Layer>& layers, std::span<const std::string> adopted, Rect canvas,
                          const PatternStore& store) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            redraw_pattern_users(layer.children(), adopted, canvas, store);
        }
        if (style_refers_to(layer, adopted)) {
            // Writable access gives the style a new render revision, so its
            // effects are drawn again with the pattern.
            (void)layer.layer_style();
        }
        if (vector_shape_paints_with_pattern(layer, adopted)) {
            const auto status = layer.metadata().find("velmor.vector.raster_status");
            if (status != layer.metadata().end() && status->second == "velmor_raster") {
                update_vector_shape_raster(layer, canvas, &store);
            }
        }
    }
}

}  // namespace

// Returns true only if at least one pattern was added, which tells the caller that the document
// needs repainting. The user's library is asked first and the built-in set only if it has no such
// id, so a user's pattern wins over a built-in one.
bool MainWindow::adopt_library_patterns(Document& document) {
    PatternStore& store = document.metadata().pattern_store;
    const std::vector<std::string> missing = unresolved_pattern_ids(document.layers(), store);
    if (missing.empty()) {
        return false;
    }
    std::vector<std::string> adopted;
    for (const std::string& id : missing) {
        std::optional<PatternResource> resource = pattern_library().resource(QString::fromStdString(id));
        if (!resource) {
            resource = bundled_pattern_resource(id);
        }
        // A skipped id stays unresolved, so a later call looks for it again.
        if (!resource || pattern_tile_is_unrenderable(resource->pixels)) {
            continue;
        }
        // Stored under the id the layers refer to, whatever id the source gave it, so that their
        // lookups succeed.
        resource->id = id;
        resource->origin = 1;
        store.adopt(*resource);
        adopted.push_back(id);
    }
    if (adopted.empty()) {
        return false;
    }
    // Runs once after all patterns are in the store, so a layer using two of them is drawn with
    // both.
    redraw_pattern_users(document.layers(), adopted, Rect{0, 0, document.width(), document.height()}, store);
    return true;
}

// While a preview dialog locks editing, only the pending flag is set and no document is touched.
// The flag is cleared before the work starts.
void MainWindow::adopt_library_patterns_in_open_documents() {
    if (preview_dialog_edit_locked()) {
        pattern_adoption_pending_ = true;
        return;
    }
    pattern_adoption_pending_ = false;
    bool current_changed = false;
    for (const std::unique_ptr<DocumentSession>& session : session_store().sessions()) {
        if (!adopt_library_patterns(session->document)) {
            continue;
        }
        // A session without a canvas still keeps its adopted patterns; there is just nothing to
        // repaint. Thumbnails are refreshed only if the document on the active canvas changed.
        if (session->canvas != nullptr) {
            session->canvas->document_changed();
            current_changed = current_changed || session->canvas == active_canvas();
        }
    }
    if (current_changed) {
        refresh_layer_thumbnails();
    }
}

}  // namespace velmor::ui
