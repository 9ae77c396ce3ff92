// Aligning and distributing layers for scripts: every check is raised as a
// script error before the undo step; then the session's canvas moves the
// layers as the Move tool's alignment does.

#include "scripting/script_engine_host.h"

#include <optional>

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
    // One id that is not in the document refuses the whole call, so no part of the list is moved.
    // An empty list passes here and is left to the unit count.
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

// The moves themselves are the canvas's; `distribute` null aligns to `edge`.
int align_or_distribute(ScriptEngineHost& host, MainWindow& window, std::int64_t session_id,
                        const std::vector<std::uint64_t>& layer_ids, const QString& call, AlignEdge edge,
                        bool to_canvas, std::optional<DistributeMode> distribute) {
    host.pump_progress_indicator();
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
        return -1;
    }
    // Raising an error does not end the C++ function, so each raise is followed by its own return;
    // -1 tells the caller that nothing was done.
    CanvasWidget* canvas = host.session_canvas(session_id);
    if (!alignment_session_ready(host, canvas, &session->document, layer_ids, call)) {
        return -1;
    }
    // With two units there is nothing between them to space out, so distributing asks for three.
    // The canvas counts units itself, so the length of the id list is not what is compared.
    const int needed = distribute ? 3 : 1;
    if (canvas->alignment_unit_count(layer_ids) < needed) {
        host.throw_js_error(distribute ? ScriptEngineHost::tr("distributeLayers needs at least three movable layers.")
                                       : ScriptEngineHost::tr("alignLayers needs at least one movable layer."));
        return -1;
    }
    // When this refuses, -1 is returned without an error being raised here.
    if (!host.prepare_mutation(session_id)) {
        return -1;
    }
    // Both pointers were fetched before prepare_mutation. They are looked up again and compared
    // before further use, because the document may have gone or got another canvas meanwhile.
    if (window.session_with_id(session_id) != session || host.session_canvas(session_id) != canvas) {
        host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
        return -1;
    }
    const CanvasWidget::AlignmentResult result = distribute ? canvas->distribute_layers(*distribute, layer_ids, false)
                                                            : canvas->align_layers(edge, to_canvas, layer_ids, false);
    // An empty region means no pixels were touched, so no change is noted.
    if (!result.dirty.isEmpty()) {
        host.note_pixels_changed(session_id, result.dirty.boundingRect(), true);
    }
    // This is the canvas's own count of moves, as opposed to the -1 of the failed paths.
    return result.moves;
}

}  // namespace

int ScriptEngineHost::align_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids, AlignEdge edge,
                                   bool to_canvas) {
    return align_or_distribute(*this, window_, session_id, layer_ids, QStringLiteral("alignLayers"), edge, to_canvas,
                               std::nullopt);
}

int ScriptEngineHost::distribute_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids,
                                        DistributeMode mode) {
    // A set mode picks the distribute branch, which reads neither the edge nor the canvas flag;
    // the two values here just fill the parameters.
    return align_or_distribute(*this, window_, session_id, layer_ids, QStringLiteral("distributeLayers"),
                               AlignEdge::left, false, mode);
}

}  // namespace velmor::ui
