// selection.selectColorRange: the colour range of the composite or of the
// active layer, combined with the current selection in the run's undo step.

#include "scripting/script_engine_host.h"

#include <QImage>
#include <QRect>

#include <cstring>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/selection/color_range.h"
#include "scripting/objects/script_objects_p.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/render/document_image.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/window/selection/color_range_dialog.h"

namespace velmor::ui {

using script_objects::host_text;

// Applies finished coverage as the selection and returns an empty string on success or the text of
// the error. `gone` is the caller's wording for a document that closed in the meantime.
QString ScriptEngineHost::select_coverage_in_run_step(std::int64_t session_id, const PixelBuffer& coverage,
                                                      const QString& gone) {
    // Taking the undo step runs the event loop: the run may end or the canvas go meanwhile.
    if (engine_interrupted() || !prepare_mutation(session_id) || engine_interrupted()) {
        return host_text("The script was interrupted.");
    }
    // Looked up after the undo step and not passed in by the caller, since a pointer fetched
    // before the event loop ran could belong to a closed canvas.
    CanvasWidget* canvas = session_canvas(session_id);
    if (canvas == nullptr || canvas->document() == nullptr) {
        return gone;
    }
    canvas->apply_grayscale_to_selection(coverage);
    note_pixels_changed(session_id, QRect(), true);
    return {};
}

QString ScriptEngineHost::select_color_range(std::int64_t session_id, const ColorRangeOptions& options, int operation,
                                             bool sample_all_layers) {
    const QString gone = host_text("The document is no longer open.");
    CanvasWidget* canvas = session_canvas(session_id);
    const Document* document = canvas != nullptr ? canvas->document() : nullptr;
    if (document == nullptr) {
        return gone;
    }
    if (canvas->quick_mask_active()) {
        return host_text("Exit Quick Mask before using selectColorRange.");
    }
    const int width = document->width();
    const int height = document->height();
    QImage source;
    if (sample_all_layers) {
        source = qimage_from_document(*document, true).convertToFormat(QImage::Format_RGBA8888);
    } else {
        // Here just the active layer is read, so there must be one; with sampleAllLayers the
        // composite is used and no layer has to be active.
        if (!document->active_layer_id()) {
            return host_text("sampleAllLayers false needs an active layer.");
        }
        QString error;
        source = automatic_selection_layer_image(*document, *document->active_layer_id(), &error);
        if (source.isNull()) {
            return error;
        }
    }
    // The mask is later copied as rows of the document's width, so a source of another size is
    // refused before any work is spent on it.
    if (source.isNull() || source.width() != width || source.height() != height) {
        return host_text("selectColorRange could not read the document.");
    }
    const QImage mask = color_range_mask_image(source, options, [this] { keep_alive_for_ui(); });
    if (mask.isNull() || mask.width() != width || mask.height() != height) {
        return host_text("selectColorRange could not read the document.");
    }
    // Frees the pixels of the source before the coverage buffer is allocated; a large document
    // would otherwise hold both at once.
    source = QImage();
    PixelBuffer coverage(width, height, PixelFormat::gray8());
    // Each row is copied alone because the scan lines of a QImage are padded: at a width of 5 they
    // lie 8 bytes apart. The size test above guarantees that all rows exist.
    for (int y = 0; y < height; ++y) {
        std::memcpy(coverage.row(y).data(), mask.constScanLine(y), static_cast<std::size_t>(width));
    }
    // An existing selection is merged with the new coverage as the operation asks. Without one
    // there is nothing to merge: the new coverage stands as it is, except that operation 2 swaps
    // it for a newly made buffer.
    if (canvas->has_selection()) {
        combine_selection_coverage(coverage, operation, selection_mask_pixels(*canvas, QRect(0, 0, width, height)));
    } else if (operation == 2) {
        coverage = PixelBuffer(width, height, PixelFormat::gray8());
    }
    return select_coverage_in_run_step(session_id, coverage, gone);
}

}  // namespace velmor::ui
