// The host's services for the vector script members.

#include "core/model/document.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void ScriptEngineHost::activate_document_path(std::int64_t session_id, std::uint64_t path_id) {
    if (script_vector::document(*this, session_id).find_path(path_id) == nullptr) {
        script_vector::invalid("path.id");
    }
    activate_session(session_id);
    targeted_paths_[session_id] = path_id;
}

std::optional<std::uint64_t> ScriptEngineHost::targeted_document_path(std::int64_t session_id) const {
    const auto found = targeted_paths_.find(session_id);
    if (found == targeted_paths_.end()) {
        return std::nullopt;
    }
    const Document* document = script_objects::session_document_const(*this, session_id);
    if (document == nullptr || document->find_path(found->second) == nullptr) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

template <typename Library>
Library& made(std::shared_ptr<Library>& held) {
    if (!held) {
        held = std::make_shared<Library>();
    }
    return *held;
}

}  // namespace

PatternLibrary& ScriptEngineHost::vector_pattern_library() { return window().pattern_library(); }

GradientLibrary& ScriptEngineHost::vector_gradient_library() { return window().gradient_library(); }

CustomShapeLibrary& ScriptEngineHost::vector_custom_shape_library() { return made(custom_shape_library_); }

}  // namespace velmor::ui
