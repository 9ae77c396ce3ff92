// The host's selection services for paths: a path's area made the canvas
// selection, and the selection's outlines made a path.

#include <QLatin1String>
#include <QRect>
#include <QString>

#include <array>
#include <cstddef>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/path_selection_coverage.h"

namespace velmor::ui {

namespace {

// In the order of the combine codes.
constexpr std::array<QLatin1String, 4> kOperations{QLatin1String("replace"), QLatin1String("add"),
                                                   QLatin1String("subtract"), QLatin1String("intersect")};

// The code is the position in kOperations, so "subtract" gives 2. An unknown word gives 0 and acts
// as "replace" without an error.
[[nodiscard]] int combine_code(const QString& operation) {
    for (std::size_t i = 0; i < kOperations.size(); ++i) {
        if (operation == kOperations[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Callers use the result without a null check, so this relies on invalid() not returning. An
// active quick mask is refused like a missing canvas.
[[nodiscard]] CanvasWidget* selection_canvas(const ScriptEngineHost& host, std::int64_t session_id) {
    CanvasWidget* canvas = host.session_canvas(session_id);
    if (canvas == nullptr || canvas->quick_mask_active()) {
        script_vector::invalid("selection.target");
    }
    return canvas;
}

}  // namespace

void ScriptEngineHost::select_vector_path(std::int64_t session_id, const VectorPath& path, double feather,
                                          bool antialias, const QString& operation) {
    const Document& document = script_vector::document(*this, session_id);
    const CanvasWidget* canvas = selection_canvas(*this, session_id);
    const int width = document.width();
    const int height = document.height();
    // Without a selection every operation becomes a replacement, so "subtract" or "intersect" then
    // selects the path's whole area instead of nothing.
    const int code = canvas->has_selection() ? combine_code(operation) : 0;
    // Replacing reads nothing of the selection before it.
    const PixelBuffer existing =
        code != 0 ? selection_coverage<PixelBuffer>(session_id, QRect(0, 0, width, height)) : PixelBuffer();
    // The coverage is computed before the undo step is taken, so a failure here leaves no step
    // behind.
    const PixelBuffer coverage =
        make_path_selection_coverage(path, width, height, feather, antialias, code, code != 0 ? &existing : nullptr);
    static_cast<void>(script_vector::writable(*this, session_id));
    // Taking the undo step runs the event loop; the canvas may be gone.
    selection_canvas(*this, session_id)->apply_grayscale_to_selection(coverage);
    // The empty rectangle asks for a repaint of the whole canvas, and true closes the change that
    // writable opened.
    note_pixels_changed(session_id, QRect(), true);
}

// Turns the selected region into a fitted path and changes nothing in the document.
VectorPath ScriptEngineHost::selection_vector_path(std::int64_t session_id, double tolerance) const {
    if (script_objects::session_document_const(*this, session_id) == nullptr) {
        script_vector::invalid("document.id");
    }
    const CanvasWidget* canvas = session_canvas(session_id);
    if (canvas == nullptr || !canvas->has_selection()) {
        script_vector::invalid("selection.empty");
    }
    VectorPath path = fit_selection_vector_path(canvas->selected_document_region(), tolerance);
    // Fitting can leave no outline even though something is selected. Scripts get the same error
    // as for no selection, so a returned path is not empty.
    if (path.empty()) {
        script_vector::invalid("selection.empty");
    }
    return path;
}

}  // namespace velmor::ui
