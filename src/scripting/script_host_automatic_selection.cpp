// Automatic selection and background removal for scripts: the segmentation
// engine's matte becomes the selection or the layer's mask. Every check and
// the engine run come before the run's undo step, so a refusal or a failed
// run leaves the selection, the layers and the history as they were. The
// engine runs here on the GUI thread and to its end; the script waits.

#include "scripting/script_engine_host.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "scripting/objects/script_objects_p.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/window/selection/automatic_selection_commands.h"

namespace velmor::ui {

namespace {

using script_objects::host_text;

// Why the engine cannot take the request (`subject`: it needs the subject
// model); empty when it can.
QString engine_refusal(bool subject) {
    // The models are configured before the questions below are asked, so that the answers reflect
    // that setup. General availability is asked first, so its reason wins over the missing subject
    // model.
    configure_automatic_selection_models();
    if (!ai::segmentation_available()) {
        return host_text("Automatic selection is not available in this build (%1).")
            .arg(QString::fromStdString(ai::segmentation_unavailable_reason()));
    }
    if (subject && !ai::subject_selection_available()) {
        return host_text("Select Subject is not included in this build of Velmor; check "
                         "doc.selection.subjectSelectionAvailable.");
    }
    return {};
}

QString automatic_selection_failure(const std::exception& error) {
    // Running out of memory gets a message of its own instead of the exception's text.
    if (ai::is_out_of_memory(error)) {
        return automatic_selection_out_of_memory_message(host_text("Automatic selection"));
    }
    return host_text("Automatic selection failed: %1").arg(QString::fromUtf8(error.what()));
}

// What the engine reads: the composite, or `layer_id` drawn alone. Null with
// `error` set when the layer shows nothing.
QImage engine_source(const Document& document, bool sample_all_layers, std::uint64_t layer_id, QString& error) {
    // The fixed format gives the bytes in R, G, B, A order. `layer_id` is not read on this path.
    if (sample_all_layers) {
        return qimage_from_document(document, true).convertToFormat(QImage::Format_RGBA8888);
    }
    return automatic_selection_layer_image(document, layer_id, &error);
}

// The engine's RGBA input at the document's size; none, with `error` saying why, when it cannot be read.
std::optional<PixelBuffer> engine_pixels(const Document& document, bool sample_all_layers, std::uint64_t layer_id,
                                         QString& error) {
    const QImage source = engine_source(document, sample_all_layers, layer_id, error);
    // A null image with `error` set already carries its reason, which is kept. A null image
    // without one falls through to the general message below.
    if (source.isNull() && !error.isEmpty()) {
        return std::nullopt;
    }
    // The matte's coordinates are later used as document coordinates, so one pixel read has to
    // stand for one document pixel.
    if (source.isNull() || source.width() != document.width() || source.height() != document.height()) {
        error = host_text("Automatic selection could not read the document.");
        return std::nullopt;
    }
    return pixels_from_image_rgba(source);
}

// The part of the matte inside a width × height document and inside its
// own pixels: an engine is not trusted to keep to either.
ai::AiMask matte_inside(const ai::AiMask& matte, int width, int height) {
    const int left = std::max(matte.bounds.x, 0);
    const int top = std::max(matte.bounds.y, 0);
    // Each far edge is the nearest of three: the declared bounds, the pixels really held and the
    // document's edge. With x = -5, both widths 20 and a document 10 wide, left is 0 and right is
    // min(15, 10) = 10.
    const int right = std::min({matte.bounds.x + std::min(matte.bounds.width, matte.pixels.width()), width});
    const int bottom = std::min({matte.bounds.y + std::min(matte.bounds.height, matte.pixels.height()), height});
    ai::AiMask inside;
    // The row copy below counts one byte a pixel, so a matte in another format is dropped just
    // like one that misses the document.
    if (right <= left || bottom <= top || matte.pixels.format() != PixelFormat::gray8()) {
        return inside;
    }
    if (left == matte.bounds.x && top == matte.bounds.y && right - left == matte.pixels.width() &&
        bottom - top == matte.pixels.height()) {
        return matte;
    }
    inside.bounds = Rect{left, top, right - left, bottom - top};
    inside.pixels = PixelBuffer(right - left, bottom - top, PixelFormat::gray8());
    for (int y = top; y < bottom; ++y) {
        // Rows and columns are shifted from document to matte coordinates. With bounds.x = -5 and
        // left = 0, the copy starts at byte 5 of the source row.
        const auto from = matte.pixels.row(y - matte.bounds.y);
        std::memcpy(inside.pixels.row(y - top).data(), from.data() + (left - matte.bounds.x),
                    static_cast<std::size_t>(right - left));
    }
    return inside;
}

// Every byte of a private gray buffer through `map`, in row bands.
template <typename Map>
void map_coverage(PixelBuffer& coverage, Map map) {
    const int width = coverage.width();
    // The writable pointer is taken once, before the bands start, and rows are then reached
    // through the stride. Bands cover separate rows, so no locking is needed, but `map` may run on
    // several threads and must not keep changing state. The buffer needs at least one row.
    std::uint8_t* first = coverage.row(0).data();
    const std::size_t stride = coverage.stride_bytes();
    parallel_for_row_bands(coverage.height(), 64, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = first + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < width; ++x) {
                row[x] = map(row[x]);
            }
        }
    });
}

}  // namespace

// Problems are returned as text for the caller to raise, not raised here. The steps run in a set
// order: matte, inversion, feather, threshold, then combining with the selection already there.
QString ScriptEngineHost::automatic_select(std::int64_t session_id, const AutomaticSelectionRequest& request) {
    // Kinds 0 and 1 both use the subject model, and 1 inverts its result further down. Kind 2
    // selects by a box, and other values select by a point.
    const bool subject = request.kind == 0 || request.kind == 1;
    if (QString refusal = engine_refusal(subject); !refusal.isEmpty()) {
        return refusal;
    }
    const QString gone = host_text("The document is no longer open.");
    CanvasWidget* canvas = session_canvas(session_id);
    const Document* document = canvas != nullptr ? canvas->document() : nullptr;
    if (document == nullptr) {
        return gone;
    }
    if (canvas->quick_mask_active()) {
        return host_text("Exit Quick Mask before using automatic selection.");
    }
    // Stays 0 when the composite is sampled, where it is not used.
    std::uint64_t layer_id = 0;
    if (!request.sample_all_layers) {
        if (!document->active_layer_id()) {
            return host_text("sampleAllLayers false needs an active layer.");
        }
        layer_id = *document->active_layer_id();
    }
    const int width = document->width();
    const int height = document->height();
    // Reading the pixels is inside the try as well, so a failed allocation there also ends as a
    // message.
    try {
        QString source_error;
        const std::optional<PixelBuffer> source = engine_pixels(*document, request.sample_all_layers, layer_id,
                                                                source_error);
        if (!source) {
            return source_error;
        }
        const PixelBuffer& pixels = *source;
        ai::AiMask matte;
        if (subject) {
            matte = ai::subject_matte(pixels, nullptr);
        } else if (request.kind == 2) {
            const QRect clipped = request.box.intersected(QRect(0, 0, width, height));
            const Rect box{clipped.x(), clipped.y(), clipped.width(), clipped.height()};
            // When a region comes back, just that part of the image is encoded; otherwise the
            // whole image is. The box is passed in document coordinates in both cases.
            const std::optional<Rect> region = ai::sam_box_region(box, width, height);
            const std::shared_ptr<ai::SamEmbedding> embedding =
                region ? ai::sam_encode_region(pixels, *region, nullptr) : ai::sam_encode(pixels, nullptr);
            matte = ai::sam_select_box(*embedding, box);
        } else {
            const std::shared_ptr<ai::SamEmbedding> embedding = ai::sam_encode(pixels, nullptr);
            matte = ai::sam_select_point(*embedding, request.point_x, request.point_y);
        }
        matte = matte_inside(matte, width, height);
        PixelBuffer coverage(width, height, PixelFormat::gray8());
        // The matte covers its own bounds alone, so its row y lands in document row bounds.y + y,
        // starting at column bounds.x.
        for (int y = 0; y < matte.bounds.height; ++y) {
            std::memcpy(coverage.row(matte.bounds.y + y).data() + matte.bounds.x, matte.pixels.row(y).data(),
                        static_cast<std::size_t>(matte.bounds.width));
        }
        // The inversion runs over the whole document-size buffer, not just the matte, so the area
        // around the subject is turned as well. A value of 200 becomes 55.
        if (request.kind == 1) {
            map_coverage(coverage, [](std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); });
        }
        feather_selection_coverage(coverage, request.feather);
        // This has to follow the feathering, which would otherwise soften the hard edge again. 127
        // becomes 0 and 128 becomes 255.
        if (!request.antialias) {
            map_coverage(coverage,
                         [](std::uint8_t value) { return value >= 128 ? std::uint8_t{255} : std::uint8_t{0}; });
        }
        // Without a selection there is nothing to combine with, so the requested operation is not
        // applied and the new coverage stands alone.
        if (canvas->has_selection()) {
            combine_selection_coverage(coverage, request.operation,
                                       selection_mask_pixels(*canvas, QRect(0, 0, width, height)));
        }
        // The selection is changed here for the first time; whatever text this call returns is
        // passed on.
        return select_coverage_in_run_step(session_id, coverage, gone);
    } catch (const std::exception& error) {
        return automatic_selection_failure(error);
    }
}

// An empty string means success, and other text is the reason for the refusal.
QString ScriptEngineHost::remove_background(std::int64_t session_id, std::uint64_t layer_id, bool sample_all_layers) {
    if (QString refusal = engine_refusal(true); !refusal.isEmpty()) {
        return refusal;
    }
    // The document is read through a const pointer until the undo step is prepared; the writable
    // one is fetched afterwards.
    const Document* document = script_objects::session_document_const(*this, session_id);
    if (document == nullptr) {
        return host_text("The document is no longer open.");
    }
    const QString no_layer = host_text("The layer no longer exists.");
    const Layer* layer = document->find_layer(layer_id);
    if (layer == nullptr) {
        return no_layer;
    }
    if (layer->kind() != LayerKind::pixel && layer->kind() != LayerKind::adjustment &&
        layer->kind() != LayerKind::group) {
        return host_text("removeBackground needs a pixel, adjustment, or group layer.");
    }
    // The mask is the layer's own: a lock on its pixels keeps it too, as for setLayerMask.
    if (layer_effectively_locks_image_pixels(document->layers(), layer_id)) {
        return host_text("Layer pixels are locked.");
    }
    const int width = document->width();
    const int height = document->height();
    try {
        QString source_error;
        const std::optional<PixelBuffer> source = engine_pixels(*document, sample_all_layers, layer_id, source_error);
        if (!source) {
            return source_error;
        }
        const PixelBuffer& pixels = *source;
        ai::AiMask matte = ai::subject_matte(pixels, nullptr);
        // An already empty matte skips the cropping. The test after it then catches both that case
        // and a matte that lies wholly outside the document.
        if (matte.bounds.width >= 1 && matte.bounds.height >= 1) {
            matte = matte_inside(matte, width, height);
        }
        if (matte.bounds.width < 1 || matte.bounds.height < 1) {
            return host_text("removeBackground found no subject.");
        }
        // The first interrupt check keeps a stopped script from opening an undo step, and the last
        // one catches a stop that came while the step was being prepared. A refusal by
        // prepare_mutation gives the same message.
        if (engine_interrupted() || !prepare_mutation(session_id) || engine_interrupted()) {
            return host_text("The script was interrupted.");
        }
        // Document and layer are looked up anew, because the pointers from before the step may no
        // longer be valid.
        Document* writable = script_objects::session_document(*this, session_id);
        Layer* target = writable != nullptr ? writable->find_layer(layer_id) : nullptr;
        if (target == nullptr) {
            return no_layer;
        }
        apply_subject_matte_to_layer_mask(*writable, *target, matte);
        // Runs after the new mask is in place and is given the full document area, not just the
        // matte's bounds.
        sync_layer_mask_feather_canvas(*target, Rect{0, 0, width, height});
        note_structure_changed(session_id);
        return {};
    } catch (const std::exception& error) {
        return automatic_selection_failure(error);
    }
}

}  // namespace velmor::ui
