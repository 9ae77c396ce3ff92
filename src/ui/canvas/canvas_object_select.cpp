// Object Selection: a click or a dragged box becomes a selection through
// the segmentation service. The embedding of the sampled image is encoded on
// a background worker from the press on and kept between prompts while the
// image's content hash stays the same; each prompt runs on a thread of its
// own while the canvas shows its processing state. GUI thread only.

#include <QCoreApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <future>
#include <thread>
#include <vector>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_region.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

using EmbeddingPtr = std::shared_ptr<const ai::SamEmbedding>;

// Compared with the Manhattan length in widget pixels, so zoom does not matter: a shift of 3 and 1
// is still a click, 3 and 2 makes it a box.
constexpr int kClickDistance = 4;

// Free functions have no tr() of their own; the fixed context makes them look up their strings
// under the canvas class.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] QString no_visible_content_message() {
    return translated("Select a layer with visible content, or turn on Sample All Layers");
}

[[nodiscard]] QString unavailable_message() { return translated("Object Selection is not available in this build"); }

// Falls back to a general text because a source can fail without a message, for example when no
// document is open.
[[nodiscard]] QString unreadable_message(const QString& stored) {
    return stored.isEmpty() ? translated("Object Selection could not read the document") : stored;
}

// The layer's ancestor groups, outermost first; false when it is not in the tree.
bool collect_ancestors(const std::vector<Layer>& layers, std::uint64_t id, std::vector<const Layer*>& chain,
                       const Layer*& found) {
    for (const Layer& layer : layers) {
        if (layer.id() == id) {
            found = &layer;
            return true;
        }
        // Pushed before the descent and popped when the branch misses, so after a hit the chain
        // holds just the path down to the layer, without the layer itself.
        chain.push_back(&layer);
        if (collect_ancestors(layer.children(), id, chain, found)) {
            return true;
        }
        chain.pop_back();
    }
    return false;
}

void collect_ids(const std::vector<Layer>& layers, std::vector<std::uint64_t>& ids) {
    for (const Layer& layer : layers) {
        ids.push_back(layer.id());
        collect_ids(layer.children(), ids);
    }
}

// Reads the fourth byte of each four-byte pixel, so the image must already be RGBA8888. A single
// pixel with alpha 1 is enough to count as content.
[[nodiscard]] bool any_alpha(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x * 4 + 3] != 0) {
                return true;
            }
        }
    }
    return false;
}

// Fingerprint used to recognise unchanged pixels. Equal hashes are taken as equal content, so a
// cached embedding is kept on the strength of this value alone.
[[nodiscard]] std::uint64_t source_hash(const QImage& image) {
    // The size is part of the seed because the bytes alone cannot tell a 2 by 8 image from an 8 by
    // 2 one with the same data.
    std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(image.width())) << 32) ^
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(image.height())) ^ 0x9E3779B97F4A7C15ull;
    const uchar* bytes = image.constBits();
    const auto size = static_cast<std::size_t>(image.sizeInBytes());
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        // Builds the word from its highest byte down, which gives the same value whatever the
        // machine's byte order.
        for (int k = 7; k >= 0; --k) {
            word = (word << 8) | bytes[i + static_cast<std::size_t>(k)];
        }
        h ^= word;
        h *= 0x100000001B3ull;
        // Multiplication carries changes only towards higher bits; this shift feeds them back into
        // the lower ones.
        h ^= h >> 29;
    }
    for (; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// Turns a soft mask into whole pixels, counting 128 and above as inside. Neighbouring pixels are
// gathered into one run per stretch: with rect.x() at 10, a row of 0, 200, 130, 90 adds one
// rectangle at x 11 with width 2.
[[nodiscard]] QRegion region_at_half_coverage(const QImage& mask, const QRect& rect) {
    QRegion region;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        int x = 0;
        while (x < mask.width()) {
            if (row[x] < 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.width() && row[x] >= 128) {
                ++x;
            }
            region += QRect(rect.x() + start, rect.y() + y, x - start, 1);
        }
    }
    return region;
}

[[nodiscard]] Rect to_rect(const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }

// A box too large for a crop of its own prompts the cached embedding, encoded first when needed.
bool box_prompt_ready(CanvasWidget& canvas, const ObjectSelectEmbeddingCache& cache, const QRect& box,
                      const Document& document) {
    // A box that gets a region is encoded by solve_object_select itself and needs no whole-image
    // embedding, so no encode is started for it here.
    if (ai::sam_box_region(to_rect(box), document.width(), document.height())) {
        return true;
    }
    canvas.ensure_object_select_embedding();
    // The callers pass the canvas's own cache, so the result of the call above is visible through
    // this reference. Valid means that an encode was started, not that it has finished.
    if (!cache.embedding.valid()) {
        canvas.report_status_error(unreadable_message(cache.source_error));
        return false;
    }
    return true;
}

}  // namespace

// Renders one layer by hiding everything not related to it. Kept are the layer, the groups around
// it and all its descendants. With group 1 holding 2 and group 3, which holds 4, and a separate
// layer 5, asking for 3 keeps 1, 3 and 4 and hides 2 and 5. The image has the size of the
// document, so its pixel positions are document positions.
QImage automatic_selection_layer_image(const Document& document, std::uint64_t layer_id, QString* error) {
    const auto fail = [error] {
        if (error != nullptr) {
            *error = no_visible_content_message();
        }
        return QImage();
    };
    std::vector<const Layer*> chain;
    const Layer* layer = nullptr;
    // Only the layer's own visibility is tested; a render that comes out blank for another reason
    // is caught by the alpha test below.
    if (!collect_ancestors(document.layers(), layer_id, chain, layer) || layer == nullptr || !layer->visible()) {
        return fail();
    }
    std::vector<std::uint64_t> kept;
    for (const Layer* ancestor : chain) {
        kept.push_back(ancestor->id());
    }
    kept.push_back(layer->id());
    collect_ids(layer->children(), kept);
    std::vector<std::uint64_t> all;
    collect_ids(document.layers(), all);
    std::vector<std::uint64_t> hidden;
    for (const std::uint64_t id : all) {
        if (std::find(kept.begin(), kept.end(), id) == kept.end()) {
            hidden.push_back(id);
        }
    }
    // The conversion has to come before any_alpha, which relies on the RGBA byte order.
    QImage image = qimage_from_document_rect_with_hidden_layers(
                       document, QRect(0, 0, document.width(), document.height()), true, hidden)
                       .convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull() || !any_alpha(image)) {
        return fail();
    }
    return image;
}

QString automatic_selection_out_of_memory_message(const QString& operation) {
    return translated("%1 ran out of memory. Close other programs or documents to free some memory, then try again.")
        .arg(operation);
}

// Supplies the pixels for hashing and encoding. A null image means failure, and the error text may
// stay untouched, as with no document; callers pass it through unreadable_message for that reason.
QImage CanvasWidget::automatic_selection_source(bool sample_all_layers, QString* error) {
    if (document_ == nullptr) {
        return {};
    }
    if (sample_all_layers) {
        // The pending move commit is waited for first, then the cache is brought up to date, and
        // only then is the display image read.
        wait_for_move_commit_job();
        ensure_render_cache();
        // A deep copy, so later painting into the display image cannot alter pixels that a worker
        // is still encoding.
        return display_image_.copy();
    }
    select_only_layer_if_none_active();
    if (const std::optional<std::uint64_t> active = document_->active_layer_id()) {
        return automatic_selection_layer_image(*document_, *active, error);
    }
    if (error != nullptr) {
        *error = no_visible_content_message();
    }
    return {};
}

void CanvasWidget::set_object_select_sample_all_layers(bool all) {
    if (all == object_select_sample_all_layers_) {
        return;
    }
    object_select_sample_all_layers_ = all;
    invalidate_object_select_embedding();
}

// Forgets the embedding and its key but keeps the source error, the timings and the pending flag.
// Dropping the cancel handle does not stop a running encode, since the worker holds its own
// reference; stopping takes an explicit request(), as in solve_object_select.
void CanvasWidget::invalidate_object_select_embedding() {
    object_select_cache_.key_valid = false;
    object_select_cache_.embedding = {};
    object_select_cache_.cancel.reset();
    object_select_cache_.unverified = false;
}

// Cheap enough to call on edits: nothing is rendered or hashed here. The next
// ensure_object_select_embedding compares the pixels and keeps the embedding if they turn out the
// same.
void CanvasWidget::mark_object_select_embedding_unverified() {
    object_select_cache_.unverified = object_select_cache_.embedding.valid();
}

// Leaves a valid future in the cache or, on failure, an invalid one, with source_error filled when
// the source gave a reason. There are three outcomes on success: the key matches and is verified,
// so nothing is rendered; the key matches and the hash agrees, so the mark is cleared; otherwise a
// new encode starts.
void CanvasWidget::ensure_object_select_embedding() {
    if (document_ == nullptr || !ai::segmentation_available()) {
        return;
    }
    ObjectSelectEmbeddingCache& cache = object_select_cache_;
    const bool all = object_select_sample_all_layers_;
    const bool high_quality = ai::active_sam_model() == ai::SamModel::high_quality;
    // Stays 0 when all layers are sampled, so switching the active layer does not make that key
    // differ.
    std::uint64_t layer_id = 0;
    if (!all) {
        select_only_layer_if_none_active();
        layer_id = document_->active_layer_id().value_or(0);
    }
    // The model is part of the key because an embedding made by one model must not be prompted
    // with the other.
    const bool same_key = cache.key_valid && cache.key_sample_all_layers == all &&
                          cache.key_high_quality_model == high_quality && cache.key_layer_id == layer_id &&
                          cache.embedding.valid();
    if (same_key && !cache.unverified) {
        return;
    }
    QString message;
    QImage source = automatic_selection_source(all, &message);
    if (source.isNull()) {
        invalidate_object_select_embedding();
        // Written after the invalidation, which leaves this field alone; begin and finish read it
        // for their error text.
        cache.source_error = message;
        return;
    }
    cache.source_error.clear();
    const std::uint64_t hash = source_hash(source);
    // Both tests are needed: equal pixels under another layer or model still lead to a new encode.
    if (same_key && hash == cache.source_hash) {
        cache.unverified = false;
        return;
    }
    auto promise = std::make_shared<std::promise<EmbeddingPtr>>();
    auto cancel = std::make_shared<ai::InferenceCancel>();
    // The future is stored before the worker starts, so a prompt can arrive at once and wait for
    // the result. Because it comes from a promise and not from std::async, replacing it later does
    // not block on an older worker.
    cache.embedding = promise->get_future().share();
    cache.cancel = cancel;
    cache.key_sample_all_layers = all;
    cache.key_high_quality_model = high_quality;
    cache.key_layer_id = layer_id;
    cache.key_valid = true;
    cache.source_hash = hash;
    cache.unverified = false;
    ++cache.encodes_started;
    cache.encode_timer.start();
    cache.encode_pending = true;
    try {
        // The worker owns the image, the promise and the cancel flag and never touches the canvas,
        // so it can outlive the cache entry it was started for.
        run_tracked_background_worker([promise, cancel, source = std::move(source)] {
            try {
                promise->set_value(ai::sam_encode(pixels_from_image_rgba(source), cancel.get()));
            } catch (...) {
                // A failed encode travels through the future: embedding.get() throws it inside the
                // prompt's job, and job.get() passes it on to the handler in solve_object_select.
                promise->set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error&) {
        // No worker: nothing is cached, the next prompt tries again.
        invalidate_object_select_embedding();
        cache.encode_pending = false;
    }
}

// Starts the encode at the press, so it runs while the user is still dragging. A press outside the
// document is accepted without an error, because the drag may enter the image and a plain click
// there deselects. The early returns leave the drag inactive, which makes the matching release do
// nothing.
void CanvasWidget::begin_object_select(QPoint widget_position, QPoint document_point, Qt::KeyboardModifiers modifiers) {
    if (document_ == nullptr) {
        return;
    }
    const bool inside = document_rect().contains(document_point);
    if (ai::segmentation_available()) {
        ensure_object_select_embedding();
        if (inside && !object_select_cache_.embedding.valid()) {
            report_status_error(unreadable_message(object_select_cache_.source_error));
            return;
        }
    } else if (inside) {
        report_status_error(unavailable_message());
        return;
    }
    const SelectionMode operation = selection_operation(modifiers);
    // Intersect is turned into Add here, so the found object joins the selection. The value is
    // kept until the release, so modifiers changed during the drag have no effect on it.
    gesture_selection_operation_ = operation == SelectionMode::Intersect ? SelectionMode::Add : operation;
    object_select_drag_ = ObjectSelectDrag{true, widget_position, widget_position, document_point, document_point};
}

void CanvasWidget::extend_object_select(QPoint document_point) {
    if (!object_select_drag_.active || document_point == object_select_drag_.document_current) {
        return;
    }
    object_select_drag_.document_current = document_point;
    update();
}

// Only the drag ends; the embedding, finished or still running, stays available for the next
// prompt.
void CanvasWidget::cancel_object_select() {
    if (!object_select_drag_.active) {
        return;
    }
    object_select_drag_.active = false;
    update();
}

// Sorts the release into a click outside, which may deselect, a click on the image, which becomes
// a point prompt, or a drag, which becomes a box prompt.
void CanvasWidget::finish_object_select(QPoint widget_position) {
    ObjectSelectDrag& drag = object_select_drag_;
    if (!drag.active) {
        return;
    }
    drag.widget_current = widget_position;
    // Cleared ahead of all the exits below, so the overlay stops drawing even if the prompt is
    // refused.
    drag.active = false;
    if (document_ == nullptr) {
        update();
        return;
    }
    const QPoint delta = drag.widget_current - drag.widget_start;
    const bool click = delta.manhattanLength() <= kClickDistance;
    const bool start_inside = document_rect().contains(drag.document_start);
    if (click && !start_inside) {
        // Clicking outside with Add or Subtract leaves the selection alone. The snapshot precedes
        // the clearing because the history entry needs the old state.
        if (gesture_selection_operation_ == SelectionMode::New) {
            const SelectionSnapshot before = capture_selection_snapshot();
            clear_selection();
            record_selection_history(translated("Deselect"), before, false);
        }
        update();
        return;
    }
    if (!object_select_cache_.embedding.valid()) {
        // A press inside without an embedding was already refused with a message in
        // begin_object_select; a press outside was let through silently, so its error is reported
        // only now.
        if (!start_inside) {
            report_status_error(ai::segmentation_available() ? unreadable_message(object_select_cache_.source_error)
                                                             : unavailable_message());
        }
        update();
        return;
    }
    // QRect counts both corners, so a drag from (10,10) to (20,15) covers 11 by 6 pixels. The
    // clipped box is empty when the drag never crossed the image; a click ignores the box and goes
    // on.
    const QRect box = QRect(drag.document_start, drag.document_current).normalized().intersected(document_rect());
    if (!click && box.isEmpty()) {
        update();
        return;
    }
    solve_object_select(click, drag.document_start, box, gesture_selection_operation_, translated("Object Selection"),
                        0, QString(), QRegion());
}

// Runs one prompt and applies its mask, returning true only if a mask was handed on. With
// point_mode the box is ignored, otherwise the point is. Unless the box gets a crop region, the
// cached embedding must be valid on entry, since the job calls get() on it; callers make sure of
// that first.
bool CanvasWidget::solve_object_select(bool point_mode, QPoint point, QRect box, SelectionMode mode,
                                       const QString& label, int expand, const QString& no_object_message,
                                       const QRegion& required_overlap) {
    if (document_ == nullptr) {
        return false;
    }
    ObjectSelectEmbeddingCache& cache = object_select_cache_;
    // A small box is encoded as a crop of its own.
    std::optional<Rect> region;
    PixelBuffer region_pixels;
    if (!point_mode) {
        region = ai::sam_box_region(to_rect(box), document_->width(), document_->height());
    }
    if (region) {
        QString message;
        // The pixels are taken here on the GUI thread, because the job must not read the document
        // or the canvas caches.
        const QImage source = automatic_selection_source(object_select_sample_all_layers_, &message);
        if (source.isNull()) {
            report_status_error(unreadable_message(message));
            return false;
        }
        region_pixels = pixels_from_image_rgba(source);
        // A whole-image encode still running is cancelled and dropped, as the crop does not use
        // it. A finished one is kept for later prompts.
        if (cache.encode_pending && cache.embedding.valid() &&
            cache.embedding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            if (cache.cancel) {
                cache.cancel->request();
            }
            invalidate_object_select_embedding();
        }
        cache.encode_pending = false;
        ++cache.encodes_started;
    }
    begin_processing_operation(QString(), -1);
    QElapsedTimer local;
    local.start();
    // A copy of the shared future keeps the result alive for the job even if the cache is
    // invalidated meanwhile.
    const std::shared_future<EmbeddingPtr> embedding = cache.embedding;
    const Rect box_rect = to_rect(box);
    // Everything is captured by value, with the pixels moved in, so the job shares no state with
    // the canvas. Waiting for a running encode happens in this thread too, which leaves the GUI
    // thread free to show progress.
    std::future<ai::AiMask> job = std::async(std::launch::async, [=, pixels = std::move(region_pixels)] {
        if (region) {
            const EmbeddingPtr crop = ai::sam_encode_region(pixels, *region, nullptr);
            return ai::sam_select_box(*crop, box_rect);
        }
        const EmbeddingPtr whole = embedding.get();
        // Half a pixel is added to aim at the pixel's centre: pixel 12 is prompted at 12.5.
        return point_mode ? ai::sam_select_point(*whole, point.x() + 0.5, point.y() + 0.5)
                          : ai::sam_select_box(*whole, box_rect);
    });
    // The previous encode's duration serves as the estimate for this one, with a floor of 200 ms
    // that also keeps the percentage below from dividing by zero.
    const std::int64_t expected = std::max<std::int64_t>(cache.last_encode_ms, 200);
    // A crop is timed from now; the whole image from the start of its encode, which may have begun
    // long before this prompt.
    const QElapsedTimer& progress = region ? local : cache.encode_timer;
    bool download_seen = false;
    wait_for_processing_operation(
        [&] {
            if (cache.encode_pending && cache.embedding.valid() &&
                cache.embedding.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                // Durations that include a model download are not stored, or the next estimate
                // would be far too long.
                if (progress.isValid() && !download_seen) {
                    cache.last_encode_ms = progress.elapsed();
                }
                cache.encode_pending = false;
            }
            // The 16 ms wait also paces the polling, so the loop does not spin while the job runs.
            if (job.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready) {
                if (region && !download_seen) {
                    cache.last_encode_ms = local.elapsed();
                }
                return true;
            }
            const int permille = ai::model_download_permille();
            // A negative value means no download is under way. Permille become whole percent, so
            // 437 shows 43, and the cap at 99 avoids showing a finished download that is still
            // being waited for.
            if (permille >= 0) {
                download_seen = true;
                set_processing_operation_message(
                    translated("Downloading Object Selection model... %1%").arg(std::min(permille / 10, 99)));
            } else if (cache.encode_pending || region) {
                const std::int64_t elapsed = progress.isValid() ? progress.elapsed() : 0;
                // With 2000 ms expected, 500 ms elapsed shows 25 percent; from 1900 ms on it stays
                // at 95, since the time is only an estimate.
                const auto percent = std::clamp<std::int64_t>(elapsed * 100 / expected, 1, 95);
                set_processing_operation_message(translated("Analyzing image... %1%").arg(percent));
            }
            return false;
        },
        true);
    ai::AiMask mask;
    QString failure;
    try {
        mask = job.get();
    } catch (const std::exception& error) {
        failure = ai::is_out_of_memory(error)
                      ? automatic_selection_out_of_memory_message(translated("Object Selection"))
                      : translated("Object Selection failed: %1").arg(QString::fromUtf8(error.what()));
        // A shared future that holds an exception would throw it again on each get(), so it must
        // not remain in the cache.
        invalidate_object_select_embedding();
    }
    end_processing_operation();
    if (!failure.isEmpty()) {
        report_status_error(failure);
        update();
        return false;
    }
    QImage image;
    const QRect mask_rect(mask.bounds.x, mask.bounds.y, mask.bounds.width, mask.bounds.height);
    // The mask's pixels must match its bounds, because the loop copies bounds-sized rows out of
    // them.
    if (!mask.empty() && mask.pixels.width() == mask.bounds.width && mask.pixels.height() == mask.bounds.height) {
        image = QImage(mask_rect.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < mask_rect.height(); ++y) {
            // Copied row by row because QImage pads its scan lines to four bytes, so a width that
            // is no multiple of four has gaps between rows.
            std::memcpy(image.scanLine(y), mask.pixels.row(y).data(), static_cast<std::size_t>(mask_rect.width()));
        }
        // An object that misses the required area is treated like no object at all. Only pixels of
        // at least half coverage count, so a faint fringe touching the area is not enough.
        if (!required_overlap.isEmpty() && !region_at_half_coverage(image, mask_rect).intersects(required_overlap)) {
            image = QImage();
        }
    }
    if (image.isNull()) {
        // Finding nothing is an ordinary status, not an error, and the existing selection is left
        // as it was.
        show_status(no_object_message.isEmpty() ? translated("Object Selection found no object there")
                                                : no_object_message);
        update();
        return false;
    }
    apply_automatic_selection_mask(mask_rect, std::move(image), mode, label, expand);
    return true;
}

// Takes a mask laid over rect and combines it with the selection as one history step. The order is
// threshold, expand, feather, combine; rect and mask must change together, since each stage
// assumes that they have the same size.
void CanvasWidget::apply_automatic_selection_mask(QRect rect, QImage mask, SelectionMode mode, const QString& label,
                                                  int expand) {
    if (document_ == nullptr || mask.isNull() || !rect.isValid()) {
        return;
    }
    selection_edges_visible_ = true;
    capture_selection_before_edit();
    // combine_selection_from_mask takes no mode argument, so the mode goes through this member for
    // the call and the gesture's own value is put back on both exits.
    const SelectionMode previous = gesture_selection_operation_;
    gesture_selection_operation_ = mode;
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    if (!selection_antialias_) {
        for (int y = 0; y < mask.height(); ++y) {
            uchar* row = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x) {
                // Without antialiasing each pixel becomes fully in or out: 127 turns to 0, 128 to
                // 255.
                row[x] = row[x] >= 128 ? 255 : 0;
            }
        }
    }
    if (expand > 0) {
        // Expansion works on whole pixels and replaces the mask with a hard one, so soft edges
        // from the model do not survive it; only feathering can soften them again.
        const QRegion grown = expanded_region(region_at_half_coverage(mask, rect), expand, document_rect());
        if (grown.isEmpty()) {
            gesture_selection_operation_ = previous;
            clear_selection_before_edit();
            return;
        }
        rect = grown.boundingRect();
        mask = hard_mask_from_region(grown, rect);
    }
    if (selection_feather_radius_ > 0) {
        // The blur spreads beyond the mask, so it first gets room on each side, clipped to the
        // document. With a rect at (2,10) of 50 by 20 and a pad of 6, the wide mask starts at
        // (0,4) and measures 58 by 32, and the first mask row lands in its row 6 at column 2.
        const int pad = feather_mask_padding(selection_feather_radius_);
        const QRect padded = rect.adjusted(-pad, -pad, pad, pad).intersected(document_rect());
        QImage wide(padded.size(), QImage::Format_Grayscale8);
        wide.fill(0);
        for (int y = 0; y < rect.height(); ++y) {
            const int ty = rect.y() + y - padded.y();
            if (ty < 0 || ty >= padded.height()) {
                continue;
            }
            const int left = std::max(rect.x(), padded.x());
            const int right = std::min(rect.x() + rect.width(), padded.x() + padded.width());
            // Copies only the columns common to both rectangles, which keeps both pointers within
            // their rows when the document edge has clipped the padding.
            if (left < right) {
                std::memcpy(wide.scanLine(ty) + (left - padded.x()), mask.constScanLine(y) + (left - rect.x()),
                            static_cast<std::size_t>(right - left));
            }
        }
        combine_selection_from_mask(padded, feather_blur_mask(std::move(wide), selection_feather_radius_));
    } else {
        combine_selection_from_mask(rect, std::move(mask));
    }
    gesture_selection_operation_ = previous;
    // The earlier snapshot is read here and may be released only afterwards by
    // clear_selection_before_edit.
    record_selection_history(label, selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    refresh_info_display();
    update();
}

// Uses only the bounding box of the selection as the prompt, not its outline, and replaces the
// selection with the object found. On failure the selection stays.
bool CanvasWidget::select_object_in_selection() {
    if (document_ == nullptr || !has_selection()) {
        report_status_error(translated("Select Object needs a selection around the object"));
        return false;
    }
    if (!ai::segmentation_available()) {
        report_status_error(unavailable_message());
        return false;
    }
    const QRect box = selection_region_.boundingRect().intersected(document_rect());
    if (box.isEmpty()) {
        return false;
    }
    if (!box_prompt_ready(*this, object_select_cache_, box, *document_)) {
        return false;
    }
    return solve_object_select(false, box.topLeft(), box, SelectionMode::New, translated("Select Object"), 0,
                               QString(), QRegion());
}

// Shrinks a drawn outline to the object inside it. The box comes from the outline's bounds, but
// the object must also overlap the selection itself, since a curved outline leaves corners of its
// box uncovered. The mask is then grown by 4; if no object is found, the outline remains the
// selection.
bool CanvasWidget::content_aware_move_object_pass(QRect outline_bounds) {
    if (document_ == nullptr || !ai::segmentation_available()) {
        return false;
    }
    const QRect box = outline_bounds.intersected(document_rect());
    if (box.isEmpty()) {
        return false;
    }
    if (!box_prompt_ready(*this, object_select_cache_, box, *document_)) {
        return false;
    }
    // Passed as a copy, so the region compared against is the one from before the prompt.
    return solve_object_select(false, box.topLeft(), box, SelectionMode::New, translated("Object Selection"), 4,
                               translated("Object Selection found no object in the outline; the outline is kept"),
                               QRegion(selection_region_));
}

// Shows nothing until the pointer reaches another document pixel, so a plain click draws no box.
// The corners are stored in document coordinates and mapped at each paint, so the box stays on the
// same pixels when the view changes.
void CanvasWidget::draw_object_select_overlay(QPainter& painter) const {
    const ObjectSelectDrag& drag = object_select_drag_;
    if (!drag.active || drag.document_current == drag.document_start) {
        return;
    }
    const QRectF rect =
        QRectF(widget_position_f(QPointF(drag.document_start)), widget_position_f(QPointF(drag.document_current)))
            .normalized();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen dark(QColor(0, 0, 0), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(dark);
    painter.drawRect(rect);
    // White dashes over a solid black line keep the box visible on both light and dark images.
    // Dash lengths are in pen widths, here 4 pixels on and 4 off.
    QPen light(QColor(255, 255, 255), 1.0, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    light.setDashPattern({4.0, 4.0});
    painter.setPen(light);
    painter.drawRect(rect);
    painter.restore();
}

}  // namespace velmor::ui
