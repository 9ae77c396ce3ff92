// Aligning and distributing layers for scripts: the checks the Move tool's
// alignment needs before it may move anything, each raised as a script
// error before any undo step.

#include "scripting/script_engine_host.h"

#include "core/model/document.h"
#include "scripting/script_host_layers_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The document, canvas, ids and transform checks both calls share.
bool alignment_session_ready(ScriptEngineHost& host, const CanvasWidget* canvas, const Document* document,
                             const std::vector<std::uint64_t>& layer_ids, const QString& call) {
    if (canvas == nullptr || document == nullptr) {
        host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
        return false;
    }
    for (const std::uint64_t id : layer_ids) {
        if (document->find_layer(id) == nullptr) {
            host.throw_js_error(ScriptEngineHost::tr("%1 needs layers of this document.").arg(call));
            return false;
        }
    }
    if (layer_geometry::canvas_transform_pending(*canvas)) {
        host.throw_js_error(ScriptEngineHost::tr("%1: finish the pending transform first.").arg(call));
        return false;
    }
    return true;
}

int align_or_distribute(ScriptEngineHost& host, MainWindow& window, std::int64_t session_id,
                        const std::vector<std::uint64_t>& layer_ids, const QString& call) {
    host.pump_progress_indicator();
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
        return -1;
    }
    if (!alignment_session_ready(host, host.session_canvas(session_id), &session->document, layer_ids, call)) {
        return -1;
    }
    // The alignment units and their moves belong to the Move tool.
    host.throw_js_error(ScriptEngineHost::tr("%1 is not available yet.").arg(call));
    return -1;
}

}  // namespace

int ScriptEngineHost::align_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids,
                                   AlignEdge /*edge*/, bool /*to_canvas*/) {
    return align_or_distribute(*this, window_, session_id, layer_ids, QStringLiteral("alignLayers"));
}

int ScriptEngineHost::distribute_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids,
                                        DistributeMode /*mode*/) {
    return align_or_distribute(*this, window_, session_id, layer_ids, QStringLiteral("distributeLayers"));
}

}  // namespace velmor::ui
