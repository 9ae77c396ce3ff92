// velmor.perspective's services: the session's planes, the layer inputs the
// Perspective Planes workspace also edits, and one edit of a perspective
// canvas written back in the run's undo step.

#include "scripting/script_engine_host.h"

#include <QRect>

#include <array>

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "core/perspective/perspective_canvas.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_objects_p.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

using script_objects::host_text;

namespace {

// check_plane_quad's problems as scripts name them.
QString plane_problem_token(int problem) {
    // A code outside the three cases gives a null string. perspective_edit asks only after ruling
    // out kPlaneUsable.
    switch (problem) {
        case kPlaneTooSmall:
            return QStringLiteral("tooSmall");
        case kPlaneCrossing:
            return QStringLiteral("crossing");
        case kPlaneConcave:
            return QStringLiteral("concave");
        default:
            return {};
    }
}

}  // namespace

// No value means that the document is not open, while an empty list means an open document without
// planes. The caller gets a copy.
std::optional<std::vector<PerspectivePlane>> ScriptEngineHost::perspective_planes(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    return session->perspective_planes;
}

// Replaces the whole list rather than adding to it. No undo step is taken and no refresh is
// scheduled here.
bool ScriptEngineHost::set_perspective_planes(std::int64_t session_id, std::vector<PerspectivePlane> planes) {
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    session->perspective_planes = std::move(planes);
    return true;
}

std::optional<PerspectiveLayerInput> ScriptEngineHost::perspective_source_pixels(std::int64_t session_id,
                                                                                 std::uint64_t layer_id) const {
    // perspective_layer_input takes the window and no session, so the requested session has to be
    // the one on the active canvas. Otherwise the layer id would be looked up in the wrong
    // document.
    const DocumentSession* shown = window_.session_for_canvas(window_.active_canvas());
    if (shown == nullptr || shown->id != session_id) {
        return std::nullopt;
    }
    return perspective_layer_input(window_, layer_id);
}

bool ScriptEngineHost::perspective_layer_can_place(std::int64_t session_id, std::uint64_t layer_id) const {
    // This call also proves that the session is the active one, which is why window_.document()
    // below can be used for the layer.
    const std::optional<PerspectiveLayerInput> input = perspective_source_pixels(session_id, layer_id);
    if (!input || !input->replace_allowed) {
        return false;
    }
    const Layer* layer = window_.document().find_layer(layer_id);
    // Stricter than the input check: a layer that can be read, such as a 16-bit one, still cannot
    // be placed into unless its format is rgba8.
    return layer != nullptr && layer->pixels().format() == PixelFormat::rgba8();
}

std::pair<PixelBuffer, PixelBuffer> ScriptEngineHost::perspective_sample_layers(std::int64_t session_id,
                                                                                std::uint64_t layer_id) const {
    const DocumentSession* shown = window_.session_for_canvas(window_.active_canvas());
    if (shown == nullptr || shown->id != session_id) {
        // A session that is not shown gives two buffers of size 0 by 0 instead of an error.
        return {PixelBuffer(0, 0, PixelFormat::rgb8()), PixelBuffer(0, 0, PixelFormat::rgb8())};
    }
    return perspective_sample_context(window_, layer_id);
}

// Runs the edit on a PerspectiveCanvas first and takes the undo step only once there is something
// to write, so a refused or empty edit leaves no step. The result is the id of the layer written
// to. No value means either that an error was raised or that nothing changed.
std::optional<std::uint64_t> ScriptEngineHost::perspective_edit(std::int64_t session_id, std::uint64_t layer_id,
                                                                const PlaneQuad& corners, bool into_layer,
                                                                const PerspectiveEdit& edit) {
    pump_progress_indicator();
    const auto refuse = [this](const QString& message) -> std::optional<std::uint64_t> {
        throw_js_error(message);
        return std::nullopt;
    };
    const QString gone = host_text("The document is no longer open.");
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || session->canvas == nullptr) {
        return refuse(gone);
    }
    // The helpers used below work on the window's active document, so editing another open session
    // would reach the wrong layers.
    if (window_.session_for_canvas(window_.active_canvas()) != session) {
        return refuse(host_text("velmor.perspective edits the active document (call doc.activate() first)."));
    }
    if (const int problem = check_plane_quad(corners); problem != kPlaneUsable) {
        return refuse(
            host_text("velmor.perspective: the plane's corners cannot be a plane (%1).").arg(plane_problem_token(problem)));
    }
    if (window_.layer_id_locks_image_pixels(layer_id)) {
        return refuse(host_text("Layer pixels are locked."));
    }
    const std::optional<PerspectiveLayerInput> input = perspective_layer_input(window_, layer_id);
    if (!input) {
        return refuse(host_text("velmor.perspective needs an editable 8-bit or 16-bit RGB pixel layer."));
    }
    const Document& document = window_.document();
    PerspectiveCanvas canvas(input->pixels, input->bounds, document.width(), document.height());
    // The camera comes from these corners alone, not from the document's other planes.
    PerspectivePlane plane;
    plane.id = 1;
    plane.corners = corners;
    const std::array<PerspectivePlane, 1> planes{plane};
    const PerspectiveCamera camera = perspective_camera_for(planes, document.width(), document.height());
    const std::optional<PlaneGeometry> geometry = plane_geometry(corners, camera);
    // Corners that pass check_plane_quad can still give no geometry together with the camera, so
    // this is tested separately.
    if (!geometry) {
        return refuse(host_text("velmor.perspective: the plane cannot be used."));
    }
    QString message;
    // The callback reports failure by returning false and puts the text for the script into
    // message.
    if (!edit(canvas, *geometry, message)) {
        return refuse(message);
    }
    const std::optional<std::pair<PixelBuffer, Rect>> edits = canvas.cropped_edits();
    const bool original_changed = canvas.original_changed();
    // Neither new pixels nor a changed original is a valid outcome: the call ends without an error
    // and without an undo step.
    if (!edits && !original_changed) {
        return std::nullopt;
    }
    // Pixels written into a text, shape or smart object layer would be drawn
    // over at its next edit; a new layer above it keeps them.
    const Layer* layer = document.find_layer(layer_id);
    if ((into_layer || original_changed) && layer != nullptr && layer_pixels_are_procedural(*layer)) {
        return refuse(script_objects::procedural_pixels_message());
    }
    // From here on a step may exist, so all checks that do not depend on later events come before
    // this line.
    if (!prepare_mutation(session_id)) {
        return std::nullopt;
    }
    // Taking the step can run the event loop, where the document may be closed or another one
    // activated. The session is therefore looked up again, and the earlier session, document and
    // layer references must not be used past this point.
    const DocumentSession* still = window_.session_with_id(session_id);
    if (still == nullptr || window_.session_for_canvas(window_.active_canvas()) != still) {
        return refuse(gone);
    }
    // The layer's own pixels are handed over only if the edit changed them; otherwise just the
    // cropped edits are written.
    const std::optional<std::uint64_t> written =
        apply_perspective_edits(window_, layer_id, edits, original_changed ? &canvas.layer_pixels : nullptr,
                                into_layer, QStringLiteral("Perspective Planes"), false);
    if (!written) {
        return std::nullopt;
    }
    // A different id means that the edits went into a new layer, so the layer list has to be
    // rebuilt. This already closes the change, and the completion in the next note then finds
    // nothing left to do.
    if (*written != layer_id) {
        note_structure_changed(session_id);
    }
    note_pixels_changed(session_id, QRect(), true);
    return written;
}

}  // namespace velmor::ui
