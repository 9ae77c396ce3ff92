// The host's services for the vector script members.

#include <QJsonObject>

#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

// Lets scripts choose a document path as the target, tells them which vector object is the current
// one, and gives access to the preset libraries. A chosen path is recorded per session in
// targeted_paths_, and targeted_document_path reads that record back. vector_target does not
// consult the record but asks the canvas and the active layer, so the two answers can differ once
// the target has changed by other means.
void ScriptEngineHost::activate_document_path(std::int64_t session_id, std::uint64_t path_id) {
    if (script_vector::document(*this, session_id).find_path(path_id) == nullptr) {
        script_vector::invalid("path.id");
    }
    activate_session(session_id);
    // One path is kept per session; a later choice replaces the earlier one.
    targeted_paths_[session_id] = path_id;
    // The Paths panel targets the path of the active document; another
    // document's canvas keeps it until it is shown.
    if (const DocumentSession* session = window_.session_with_id(session_id);
        session != nullptr && session->canvas != nullptr) {
        if (session->canvas == window_.active_canvas()) {
            target_document_path_row(window_, path_id);
        } else {
            session->canvas->set_active_document_path(path_id);
        }
    }
}

// The order of the tests decides when several targets apply: a vector mask being edited comes
// first, then the canvas's active path, then the shape of the active layer. A shape layer with an
// active document path therefore reports the path.
QJsonObject ScriptEngineHost::vector_target(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || session->canvas == nullptr) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("none")}};
    }
    const Document& document = session->document;
    const CanvasWidget& canvas = *session->canvas;
    const std::optional<std::uint64_t> layer_id = document.active_layer_id();
    const Layer* layer = layer_id ? document.find_layer(*layer_id) : nullptr;
    const auto target = [](const char* kind, const char* key, std::uint64_t id) {
        // Ids travel as text because a JavaScript number is a double: 9007199254740993 would be
        // read back as 9007199254740992.
        return QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)},
                           {QLatin1String(key), QString::number(id)}};
    };
    // The canvas's edit target alone does not prove that the active layer has a vector mask, so
    // both are tested.
    if (layer != nullptr && canvas.layer_edit_target() == LayerEditTarget::VectorMask &&
        layer->vector_mask() != nullptr) {
        return target("vectorMask", "layerId", *layer_id);
    }
    // The canvas holds just an id, which can outlast its path, so the path must still be found in
    // the document.
    if (const std::optional<std::uint64_t> path_id = canvas.active_document_path();
        path_id && document.find_path(*path_id) != nullptr) {
        return target("path", "pathId", *path_id);
    }
    if (layer != nullptr && layer->vector_shape() != nullptr) {
        return target("shape", "layerId", *layer_id);
    }
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("none")}};
}

std::optional<std::uint64_t> ScriptEngineHost::targeted_document_path(std::int64_t session_id) const {
    const auto found = targeted_paths_.find(session_id);
    if (found == targeted_paths_.end()) {
        return std::nullopt;
    }
    // A record whose path has gone stays in the map and reads as no target; it counts again if the
    // document has a path with that id once more.
    const Document* document = script_objects::session_document_const(*this, session_id);
    if (document == nullptr || document->find_path(found->second) == nullptr) {
        return std::nullopt;
    }
    return found->second;
}

PatternLibrary& ScriptEngineHost::vector_pattern_library() { return window().pattern_library(); }

GradientLibrary& ScriptEngineHost::vector_gradient_library() { return window().gradient_library(); }

CustomShapeLibrary& ScriptEngineHost::vector_custom_shape_library() {
    return custom_shape_library_with_bundled(window());
}

}  // namespace velmor::ui
