// How an open Free Transform session becomes one undo step: the source is
// resampled through the session's map and written back, then each kind of
// layer is kept exact where it can be (a text layer stores the composed
// transform and re-renders, a shape transforms its paths, a smart object
// maps its placement, a linked mask follows). A commit that changes nothing
// records nothing. GUI thread only.

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/homography.h"
#include "core/vector/vector_content.h"
#include "core/edit/vector_transform.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/canvas/transform_linked_mask.h"
#include "ui/render/transform_resamplers.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

using namespace free_transform_detail;

namespace {

// Both texts go through tr() where they are reported. The %1 in the second is filled with the
// layer's name, so a translation has to keep it.
const char* const kSmartFilterRebuildFailed = "Could not rebuild the Smart Filter preview and cache";
const char* const kRerenderFailed = "Could not re-render \"%1\" after the transform; it keeps the resampled pixels";

// Returns a pointer into the layer's own metadata rather than a copy, or null when the key is
// absent. A key stored with an empty value still yields a non-null pointer.
[[nodiscard]] const std::string* metadata_value(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? nullptr : &it->second;
}

// A text layer with no stored transform is treated as a plain shift to the top-left of its bounds:
// bounds at (40, 25) give {1, 0, 0, 1, 40, 25}. Both commit paths call this before set_bounds(),
// because afterwards the fallback would already contain the move and the delta would count twice.
[[nodiscard]] LayerAffineTransform text_base_transform(const Layer& layer) {
    const Rect& b = layer.bounds();
    return stored_text_transform_for_layer(layer).value_or(
        LayerAffineTransform{1.0, 0.0, 0.0, 1.0, static_cast<double>(b.x), static_cast<double>(b.y)});
}

// Takes the base as a parameter because the layer's bounds have already been replaced by the time
// this runs. The result goes under the layer's own key, which stored_text_transform_for_layer()
// reads first, so the next session composes onto this one.
void store_text_transform(Layer& layer, const LayerAffineTransform& base, const QTransform& delta) {
    const LayerAffineTransform composed = compose_layer_affine_transform(affine_of(delta), base);
    layer.metadata()["velmor.text.transform"] = serialize_layer_affine_transform(composed);
    layer.metadata()["velmor.text.raster_status"] = "velmor_raster";
}

// Maps and stores a smart object's placement; false without a readable one.
bool map_placement(Layer& layer, const QTransform& delta) {
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) {
        return false;
    }
    // The placement is mapped with a full homography, so a perspective or distort session is
    // carried over as well as an affine one. A layer without a readable placement has already
    // returned above with its metadata untouched.
    store_smart_object_placement(layer, map_smart_object_placement(*placement, homography_of(delta)));
    mark_layer_smart_object_block_dirty(layer);
    layer.metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
    return true;
}

// Paths are transformed against the whole canvas, with its origin at (0, 0), whatever the layer's
// own bounds are.
[[nodiscard]] Rect drawable_rect(const Document& document) { return Rect{0, 0, document.width(), document.height()}; }

}  // namespace

// The layer's own key takes precedence over the PSD one, which is consulted only when the own key
// is absent. A commit writes just the own key, so a PSD value left beside it becomes stale but is
// no longer read.
std::optional<LayerAffineTransform> stored_text_transform_for_layer(const Layer& layer) {
    if (const std::string* own = metadata_value(layer, "velmor.text.transform")) {
        return parse_layer_affine_transform(*own);
    }
    if (const std::string* psd = metadata_value(layer, "velmor.psd.text.transform")) {
        return parse_layer_affine_transform(*psd);
    }
    return std::nullopt;
}

// Transforms the layer's vector data while an unlinked vector mask stays where it is. The
// transform helpers work on the whole layer, so that mask is copied out first and put back
// afterwards. Commits and the vector preview both come through here, which keeps them in
// agreement.
void transform_keeping_unlinked_vector_mask(const Document& document, Layer& layer, const QTransform& map) {
    std::optional<LayerVectorMask> unlinked;
    if (layer.vector_mask() != nullptr && layer.vector_mask()->unlinked) {
        unlinked = *layer.vector_mask();
    }
    // m13 and m23 are the projective terms of a QTransform. When either is present the map needs
    // the homography route, because an affine transform has no place for them. A value of 0.001
    // goes projective, while rounding noise such as 1e-13 stays affine.
    if (std::abs(map.m13()) > 1e-12 || std::abs(map.m23()) > 1e-12) {
        transform_layer_vector_data_projective(document, layer, homography_of(map), drawable_rect(document));
    } else {
        transform_layer_vector_data(document, layer, affine_of(map), drawable_rect(document), 1.0);
    }
    if (unlinked) {
        layer.set_vector_mask(std::move(*unlinked));
    }
}

// Compares with tolerances because a delta built from several multiplications rarely comes out
// exact: a shift of 1e-10 counts as identity, one of 1e-6 does not. The projective terms get a
// tighter limit since they are multiplied by coordinates and so grow with distance from the
// origin.
bool transform_delta_is_identity(const QTransform& t) noexcept {
    return std::abs(t.m11() - 1.0) < 1e-9 && std::abs(t.m22() - 1.0) < 1e-9 && std::abs(t.m12()) < 1e-9 &&
           std::abs(t.m21()) < 1e-9 && std::abs(t.dx()) < 1e-9 && std::abs(t.dy()) < 1e-9 &&
           std::abs(t.m13()) < 1e-12 && std::abs(t.m23()) < 1e-12;
}

// QTransform multiplies row vectors, so its translation sits in m31 and m32. The homography is
// filled transposed, one output coordinate per row. A shift by (5, 7) becomes {1, 0, 5, 0, 1, 7,
// 0, 0, 1}. Copying the elements in Qt's own order would turn the shift into projective terms.
Homography compose_affine_over_homography(const QTransform& a, const Homography& h) noexcept {
    return compose_homography(Homography{{a.m11(), a.m21(), a.m31(), a.m12(), a.m22(), a.m32(), a.m13(), a.m23(), a.m33()}},
                              h);
}

void CanvasWidget::set_text_layer_transform_render_callback(std::function<bool(std::uint64_t)> callback) {
    text_layer_transform_render_callback_ = std::move(callback);
}

// The callback receives the ids of the session's target layers before a commit that would change
// them. Returning false cancels the session, and with no callback set the commit goes ahead
// without asking.
void CanvasWidget::set_missing_font_transform_confirm_callback(
    std::function<bool(const std::vector<std::uint64_t>&)> callback) {
    missing_font_transform_confirm_callback_ = std::move(callback);
}

// Tells whether committing would leave the layers as they are. The rectangles are compared after
// rounding, so a drag that ends on the same whole-pixel box counts as unchanged. The angle is in
// degrees with a small tolerance: 0.005 is unchanged, 0.02 is a change.
bool FreeTransformInternals::session_unchanged(const CanvasWidget& canvas) {
    const CanvasWidget::FreeTransformSession& s = canvas.free_transform_;
    return s.flip.x() >= 0.0 && s.flip.y() >= 0.0 && std::abs(s.angle) <= 0.01 && !canvas.transform_is_distorted() &&
           rounded_rect(s.rect) == rounded_rect(s.source_rect);
}

// Must run before the first write to the document, because the undo step has to hold the state
// from before the edit. On false nothing was announced, and the caller has to cancel the session
// without writing.
bool FreeTransformInternals::announce_edit(CanvasWidget& canvas, const QString& label) {
    if (canvas.free_transform_before_write_) {
        // Runs once: the gate may take the run's undo step, which must not repeat.
        const std::function<bool()> gate = std::exchange(canvas.free_transform_before_write_, {});
        if (!gate()) {
            return false;
        }
    }
    canvas.notify_before_edit(label, 0);
    return true;
}

// Picks one commit route for the open session, and the order of the tests matters. A selection
// session and a pending warp have their own commits and leave before the font question. Several
// targets come next, then a single floating or ordinary layer. Whatever is left has nothing to
// write and is only closed.
void CanvasWidget::commit_free_transform() {
    if (!free_transform_.active) {
        return;
    }
    if (free_transform_.targets_selection) {
        commit_transform_selection();
        return;
    }
    if (pending_warp_.active) {
        commit_free_transform_with_pending_warp();
        return;
    }
    // An unchanged session skips the question, since its commit writes nothing and there would be
    // nothing to confirm.
    if (document_ != nullptr && missing_font_transform_confirm_callback_ &&
        !FreeTransformInternals::session_unchanged(*this)) {
        std::vector<std::uint64_t> ids;
        for (const TransformTarget& target : free_transform_.targets) {
            ids.push_back(target.layer_id);
        }
        // A single-layer session leaves the target list empty and names its layer in
        // target_layer_id, so that id is used instead.
        if (ids.empty() && free_transform_.target_layer_id) {
            ids.push_back(*free_transform_.target_layer_id);
        }
        if (!ids.empty() && !missing_font_transform_confirm_callback_(ids)) {
            cancel_free_transform();
            return;
        }
        // The question may have run events: the session and its layers are checked again.
        cancel_transform_sessions_on_removed_layers();
        if (!free_transform_.active) {
            return;
        }
    }
    if (!free_transform_.targets.empty()) {
        commit_free_transform_multi();
        return;
    }
    if (document_ != nullptr && free_transform_.target_layer_id && !free_transform_.source_image.isNull()) {
        if (free_transform_.floating) {
            commit_free_transform_floating();
        } else {
            FreeTransformInternals::commit_single(*this);
        }
        return;
    }
    // Reached without a document, without a target layer or with a null source image. No edit is
    // announced, so no undo step appears.
    FreeTransformInternals::close_unwritten(*this);
}

void FreeTransformInternals::close_unwritten(CanvasWidget& canvas) {
    canvas.reset_free_transform_session_state();
    canvas.update_tool_cursor();
    canvas.update();
    canvas.notify_transform_controls_changed();
}

// Commits a session on one ordinary layer. Resampling comes first, so a failure or an unchanged
// result can end the session before anything is announced. Then the edit is announced, pixels and
// bounds are written, and the layer's text, vector or smart object data follows. Each ending from
// the resampling on either cancels the session or goes through the finish lambda.
void FreeTransformInternals::commit_single(CanvasWidget& c) {
    CanvasWidget::FreeTransformSession& s = c.free_transform_;
    const std::uint64_t id = *s.target_layer_id;
    Layer* layer = c.document_->find_layer(id);
    if (layer == nullptr) {
        c.cancel_free_transform();
        return;
    }
    // The arguments select the ending: an empty area with cancelled set reports a cancel, a
    // non-empty error reports that text, and an area without an error is a successful write. Only
    // the last arms the commit hold, and it does so before the session state is reset. An empty
    // area repaints without telling the document that it changed.
    const auto finish = [&c](QRect changed, const QString& error, bool cancelled) {
        if (!cancelled && error.isEmpty() && !changed.isEmpty()) {
            c.arm_transform_commit_hold();
        }
        c.reset_free_transform_session_state();
        c.update_tool_cursor();
        if (!changed.isEmpty()) {
            c.document_changed_effect_bounds(changed);
            c.disarm_transform_commit_hold_if_settled();
        } else {
            c.update();
        }
        if (!error.isEmpty()) {
            c.report_status_error(error);
        } else if (c.status_callback_) {
            c.status_callback_(cancelled ? CanvasWidget::tr("Free Transform cancelled")
                                         : CanvasWidget::tr("Transformed layer"));
        }
        c.notify_transform_controls_changed();
    };
    // Captured now because set_bounds() overwrites it. The old area has to be repainted along with
    // the new one, or the layer's former pixels would stay on screen.
    const Rect old_bounds = layer->bounds();
    const bool text = layer_is_text(*layer);
    const LayerAffineTransform base = text ? text_base_transform(*layer) : LayerAffineTransform{};
    // Two different maps are in use. This one takes pixels of the source image to the document and
    // drives the resampling. The delta takes document positions from before the transform to after
    // it, which is what stored transforms, placements and masks need.
    const QTransform map = c.transform_session_source_to_document(s.source_image.size());
    const QTransform delta = c.transform_session_delta();
    TransformedImage resampled;
    // The large allocation happens before the edit is announced, so running out of memory ends the
    // session with the document and the undo history untouched.
    try {
        resampled = resample_transformed_rgba8(s.source_image, map, c.transform_interpolation_);
    } catch (const std::bad_alloc&) {
        finish({}, CanvasWidget::tr("Transform result is too large"), false);
        return;
    }
    const QRect source = rounded_rect(s.source_rect);
    // Checked against the rectangle that was really resampled, not only the session box. A commit
    // counts as cancelled only if the pixels would land exactly where they came from, with no
    // flip, rotation or distortion.
    if (s.flip.x() >= 0.0 && s.flip.y() >= 0.0 && std::abs(s.angle) <= 0.01 && !c.transform_is_distorted() &&
        qrect_of(resampled.rect) == source) {
        finish({}, {}, true);
        return;
    }
    const bool rerender = move_layer_requires_smart_filter_rerender(*layer);
    std::optional<Document> kept;
    // A layer whose Smart Filters must be rebuilt can still fail after its pixels are written. The
    // whole document is copied first, and the undo step is announced only once the rebuild has
    // succeeded, so a failed attempt leaves no step behind.
    if (rerender) {
        kept = *c.document_;
        if (c.free_transform_before_write_) {
            // A scripted gate still decides before anything is written.
            if (!std::exchange(c.free_transform_before_write_, {})()) {
                c.cancel_free_transform();
                return;
            }
        }
    } else if (!announce_edit(c, CanvasWidget::tr("Free Transform"))) {
        c.cancel_free_transform();
        return;
    }
    // The announcement may have run events: the session and the layer are checked again.
    layer = (c.document_ != nullptr && c.free_transform_.active) ? c.document_->find_layer(id) : nullptr;
    // The earlier layer pointer is not reused here. The lookup gives null when the document, the
    // session or the layer went away in the meantime, and then nothing is written.
    if (layer == nullptr) {
        c.cancel_free_transform();
        return;
    }
    // The flag stays set while the layer is written and the render callbacks run. The previous
    // value is kept and put back afterwards rather than forced to false, so an outer commit that
    // had set it is not disturbed.
    const bool suppressed = std::exchange(c.free_transform_committing_, true);
    // A null image means the transform left no pixels, so the layer gets an empty buffer instead
    // of a conversion of nothing. Its bounds are still set from the result.
    layer->set_pixels(resampled.image.isNull() ? PixelBuffer() : pixels_from_image_native(resampled.image));
    layer->set_bounds(resampled.rect);
    // Starts true when Smart Filters need a rebuild, and only a successful smart object render
    // below clears it. If it is still true at the end with a kept copy, the commit is rolled back.
    bool outstanding = rerender;
    QString error;
    try {
        if (text) {
            // The transform is stored before the callback is asked to draw. If the callback is
            // missing or returns false, the resampled pixels written above remain as the layer's
            // picture.
            store_text_transform(*layer, base, delta);
            if (c.text_layer_transform_render_callback_ && c.text_layer_transform_render_callback_(id)) {
                // The callback may have changed the document, so the pointer is fetched again by
                // id. The code below tests it for null before using it.
                layer = c.document_->find_layer(id);
            }
        } else if (layer_is_vector_shape(*layer) || layer->vector_mask() != nullptr) {
            // A shape takes its own delta instead of the plain one, so that the margin between its
            // path and the box keeps its size. Other layers that only carry a vector mask get the
            // session delta back from the same call.
            transform_keeping_unlinked_vector_mask(*c.document_, *layer, c.shape_layer_commit_delta(*layer));
        } else if (layer_is_smart_object(*layer) && smart_object_lock_reason(*layer).empty()) {
            // The placement is mapped first and the render runs only if that worked, so the
            // callback finds the new placement already stored. A smart object with a lock reason
            // skips this branch and keeps its old placement.
            if (map_placement(*layer, delta) && c.smart_object_transform_render_callback_ &&
                c.smart_object_transform_render_callback_(id)) {
                outstanding = false;
            }
            layer = c.document_->find_layer(id);
        }
    } catch (const std::exception& failure) {
        // Vector data that cannot be drawn where it would go: the whole commit is undone below.
        error = QString::fromUtf8(failure.what());
        outstanding = true;
    }
    // Comes after the branches above so that it works on the layer as they left it. When no mask
    // is returned, the layer's current mask is left alone.
    if (layer != nullptr) {
        if (std::optional<LayerMask> mask = transformed_linked_raster_mask(*layer, delta, c.transform_interpolation_)) {
            layer->set_mask(std::move(*mask));
        }
    }
    c.free_transform_committing_ = suppressed;
    if (outstanding && (kept || !error.isEmpty())) {
        if (kept) {
            *c.document_ = std::move(*kept);
        }
        // Only the old bounds are passed on for repainting.
        finish(qrect_of(old_bounds), error.isEmpty() ? CanvasWidget::tr(kSmartFilterRebuildFailed) : error, false);
        return;
    }
    // The undo step has to record the unedited document, but the edit is already made. The result
    // is set aside, the kept copy put back, the step announced, and the result moved in again.
    // Announcing without this swap would record the transformed state as the one to return to.
    if (kept) {
        Document transformed = std::move(*c.document_);
        *c.document_ = std::move(*kept);
        c.notify_before_edit(CanvasWidget::tr("Free Transform"), 0);
        *c.document_ = std::move(transformed);
    }
    // Looked up again because the document's contents may have been moved out and back above, so
    // the earlier pointer can't be relied on.
    const Layer* written = c.document_->find_layer(id);
    QRect changed = qrect_of(old_bounds);
    if (written != nullptr) {
        // Old and new bounds are joined: a 20 by 20 layer moved from (10, 10) to (50, 10) repaints
        // 60 by 20 pixels starting at (10, 10).
        changed = changed.united(qrect_of(written->bounds()));
    }
    finish(changed, {}, false);
}

// Commits several layers as one undo step. Each target is resampled from its own image through the
// shared delta, then layers that only bring a mask along are handled. The first failure stops the
// remaining work, and the step succeeds or fails as a whole.
void CanvasWidget::commit_free_transform_multi() {
    FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr || s.targets.empty() || s.targets.front().image.isNull()) {
        FreeTransformInternals::close_unwritten(*this);
        return;
    }
    const QTransform map = transform_session_delta();
    const bool changed = !FreeTransformInternals::session_unchanged(*this);
    // Starts from the area the preview had covered, so that leftovers of the preview are repainted
    // even where no layer ends up.
    QRect area = transform_preview_patches_rect_.isValid() ? transform_preview_patches_rect_ : QRect();
    QString error;
    QStringList failures;
    if (changed) {
        bool rerender = false;
        // One target that needs a Smart Filter rebuild is enough to keep a copy for the whole
        // step, since all layers share a single undo entry.
        for (const TransformTarget& target : s.targets) {
            const Layer* layer = document_->find_layer(target.layer_id);
            rerender = rerender || (layer != nullptr && move_layer_requires_smart_filter_rerender(*layer));
        }
        std::optional<Document> kept;
        if (rerender) {
            kept = *document_;
            // announce_edit() isn't used on this path because it would announce the step too
            // early. The gate is still taken out and asked once, and the announcement waits until
            // the writes have succeeded.
            if (free_transform_before_write_ && !std::exchange(free_transform_before_write_, {})()) {
                cancel_free_transform();
                return;
            }
        } else if (!FreeTransformInternals::announce_edit(*this, tr("Free Transform"))) {
            cancel_free_transform();
            return;
        }
        if (document_ == nullptr || !free_transform_.active) {
            cancel_free_transform();
            return;
        }
        const bool suppressed = std::exchange(free_transform_committing_, true);
        bool outstanding = false;
        // The area a layer paints, including its effects and the target's extra margin. It is
        // measured before and after the write, so both the old and the new effects are repainted.
        const auto grown = [](const Layer& layer, const TransformTarget& target) {
            Rect r = layer_bounds_with_effects(layer, layer.bounds());
            return qrect_of(target.effect_margin > 0 ? outset_rect(r, target.effect_margin) : r);
        };
        for (const TransformTarget& target : s.targets) {
            Layer* layer = document_->find_layer(target.layer_id);
            // Once one target has failed, the rest are skipped, because the step is going to be
            // undone anyway.
            if (layer == nullptr || target.image.isNull() || outstanding) {
                continue;
            }
            area = area.united(grown(*layer, target));
            const bool text = layer_is_text(*layer);
            const LayerAffineTransform base = text ? text_base_transform(*layer) : LayerAffineTransform{};
            // With QTransform the left factor acts first. The image is shifted to its place in the
            // document, then the shared delta is applied: a target with bounds.x 100 and
            // local_rect.x 4 has its first pixel column at 104 before the map.
            const QTransform placed = QTransform::fromTranslate(target.bounds.x + target.local_rect.x(),
                                                                target.bounds.y + target.local_rect.y()) *
                                      map;
            // Resampling runs here after the edit was announced or a copy kept, unlike in
            // commit_single(), so running out of memory midway is treated as a failure of the
            // whole step.
            try {
                const TransformedImage resampled =
                    resample_transformed_rgba8(target.image, placed, transform_interpolation_);
                layer->set_pixels(resampled.image.isNull() ? PixelBuffer()
                                                           : pixels_from_image_native(resampled.image));
                layer->set_bounds(resampled.rect);
                if (text) {
                    store_text_transform(*layer, base, map);
                    if (!text_layer_transform_render_callback_ ||
                        !text_layer_transform_render_callback_(target.layer_id)) {
                        // A callback that declines is noted by layer name and reported at the end,
                        // and the layer keeps its resampled pixels. With no callback set there is
                        // nothing to report.
                        if (text_layer_transform_render_callback_) {
                            failures << QString::fromStdString(layer->name());
                        }
                    }
                    layer = document_->find_layer(target.layer_id);
                } else if (layer_is_vector_shape(*layer) || layer->vector_mask() != nullptr) {
                    transform_keeping_unlinked_vector_mask(*document_, *layer, map);
                } else if (layer_is_smart_object(*layer)) {
                    // The placement is mapped even for a locked smart object, so it stays in line
                    // with the moved pixels. The render callback is asked only when there is no
                    // lock reason or the reason is "external".
                    const std::string reason = smart_object_lock_reason(*layer);
                    const bool placed_ok = map_placement(*layer, map);
                    bool rendered = false;
                    if (placed_ok && (reason.empty() || reason == "external")) {
                        rendered = smart_object_transform_render_callback_ &&
                                   smart_object_transform_render_callback_(target.layer_id);
                    }
                    layer = document_->find_layer(target.layer_id);
                    if (!rendered && move_layer_requires_smart_filter_rerender(*layer)) {
                        // With a kept copy, a missing Smart Filter render fails the whole step,
                        // because the copy can restore it. Without one the step stands and only
                        // the layer's name is reported.
                        outstanding = kept.has_value();
                        if (!kept && layer != nullptr) {
                            failures << QString::fromStdString(layer->name());
                        }
                    }
                }
            } catch (const std::bad_alloc&) {
                error = tr("Transform result is too large");
                outstanding = true;
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
                outstanding = true;
            }
            if (layer == nullptr || outstanding) {
                continue;
            }
            // Read before set_mask() replaces the mask. A mask can reach beyond its layer's
            // bounds, so its old and new areas are both added to the repaint.
            const QRect old_mask = layer->mask() ? qrect_of(layer->mask()->bounds) : QRect();
            if (std::optional<LayerMask> mask = transformed_linked_raster_mask(*layer, map, transform_interpolation_)) {
                area = area.united(old_mask).united(qrect_of(mask->bounds));
                layer->set_mask(std::move(*mask));
            }
            area = area.united(grown(*layer, target));
        }
        if (!outstanding) {
            // These layers have no pixels of their own to resample in this session. Only their
            // linked raster mask and their vector mask follow the delta.
            for (const std::uint64_t id : s.mask_only_ids) {
                Layer* layer = document_->find_layer(id);
                if (layer == nullptr) {
                    continue;
                }
                const QRect old_mask = layer->mask() ? qrect_of(layer->mask()->bounds) : QRect();
                if (std::optional<LayerMask> mask =
                        transformed_linked_raster_mask(*layer, map, transform_interpolation_)) {
                    area = area.united(old_mask).united(qrect_of(mask->bounds));
                    layer->set_mask(std::move(*mask));
                }
                if (layer->vector_mask() != nullptr) {
                    try {
                        transform_keeping_unlinked_vector_mask(*document_, *layer, map);
                    } catch (const std::exception& failure) {
                        error = QString::fromUtf8(failure.what());
                        outstanding = true;
                        break;
                    }
                    area = area.united(qrect_of(layer_bounds_with_effects(*layer, layer->bounds())));
                }
            }
        }
        // Restored before any rollback or announcement, so the code notified below sees the flag
        // as it was before the commit.
        free_transform_committing_ = suppressed;
        if (outstanding) {
            if (kept) {
                *document_ = std::move(*kept);
            }
            // Without a kept copy the step was announced first: undoing it restores the layers.
            if (error.isEmpty()) {
                error = tr(kSmartFilterRebuildFailed);
            }
        } else if (kept) {
            // The same swap as in commit_single(): the step is announced while the unedited
            // document is in place, then the finished one is moved back.
            Document transformed = std::move(*document_);
            *document_ = std::move(*kept);
            notify_before_edit(tr("Free Transform"), 0);
            *document_ = std::move(transformed);
        }
    }
    if (changed && error.isEmpty()) {
        arm_transform_commit_hold();
    }
    reset_free_transform_session_state();
    update_tool_cursor();
    const QRect canvas(0, 0, document_->width(), document_->height());
    const QRect clipped = area.intersected(canvas);
    // When nothing of the area lies on the canvas, for example after layers outside it were moved
    // further out, the whole canvas is reported as changed instead of an empty rectangle.
    document_changed(clipped.isEmpty() ? canvas : clipped);
    disarm_transform_commit_hold_if_settled();
    if (!error.isEmpty()) {
        report_status_error(error);
    } else {
        // The step itself succeeded here. Each layer that could not be re-rendered gets its own
        // message, and the usual status text appears only if there were none.
        for (const QString& name : failures) {
            report_status_error(tr(kRerenderFailed).arg(name));
        }
        if (failures.isEmpty() && status_callback_) {
            status_callback_(changed ? tr("Transformed layers") : tr("Free Transform cancelled"));
        }
    }
    notify_transform_controls_changed();
}

// Builds the map for a shape so that the space between its path and the box, such as room for a
// stroke, keeps its size while the path scales. For a box of 100 by 100 at the origin around a
// path of 80 by 80 at (10, 10), widening to 200 leaves 180 for the path, a factor of 2.25 rather
// than 2. Distorted sessions and layers without path bounds use the plain session delta.
QTransform CanvasWidget::shape_layer_commit_delta(const Layer& layer) const {
    const FreeTransformSession& s = free_transform_;
    if (!layer_is_vector_shape(layer) || layer.vector_shape() == nullptr || transform_is_distorted()) {
        return transform_session_delta();
    }
    const std::optional<VectorPathBounds> bounds = layer.vector_shape()->path.bounds();
    if (!bounds) {
        return transform_session_delta();
    }
    const QRectF p(bounds->min_x, bounds->min_y, bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y);
    const QRectF& src = s.source_rect;
    const QRectF& box = s.rect;
    double m1x = p.x() - src.x();
    double m1y = p.y() - src.y();
    double m2x = (src.x() + src.width()) - (p.x() + p.width());
    double m2y = (src.y() + src.height()) - (p.y() + p.height());
    // A flip puts the source's left margin on the right of the box, so the two margins change
    // places before they are subtracted and positioned.
    if (s.flip.x() < 0.0) {
        std::swap(m1x, m2x);
    }
    if (s.flip.y() < 0.0) {
        std::swap(m1y, m2y);
    }
    const double new_width = box.width() - m1x - m2x;
    const double new_height = box.height() - m1y - m2y;
    // Scaling needs a path of some size on both sides. A box of width 20 with margins of 10 and 10
    // leaves 0 for the path, so the ordinary affine delta is used and the margins scale along with
    // the rest.
    if (p.width() < 1.0 || p.height() < 1.0 || new_width < 1.0 || new_height < 1.0) {
        return transform_affine_delta();
    }
    // Each QTransform call is applied before the earlier ones, so this reads from the bottom up:
    // path centre to the origin, scale and flip, shift to its place relative to the box centre,
    // rotate, move to the box centre. In the 200 by 100 example the path centre (50, 50) ends at
    // (100, 50).
    const QPointF centre = box.center();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(s.angle);
    t.translate(box.x() + m1x + new_width / 2.0 - centre.x(), box.y() + m1y + new_height / 2.0 - centre.y());
    t.scale(s.flip.x() * new_width / p.width(), s.flip.y() * new_height / p.height());
    t.translate(-(p.x() + p.width() / 2.0), -(p.y() + p.height() / 2.0));
    return t;
}

// The vector preview is limited to a single shape layer without a raster mask. With several
// targets, or on a text or smart object layer, it is not offered.
bool CanvasWidget::free_transform_vector_preview_possible() const {
    const FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr || !s.targets.empty() || !s.target_layer_id) {
        return false;
    }
    const Layer* layer = document_->find_layer(*s.target_layer_id);
    return layer != nullptr && layer_is_vector_shape(*layer) && !layer_is_text(*layer) &&
           !layer_is_smart_object(*layer) && !layer->mask();
}

// Pairs the layer's id with the same delta commit_single() would use for the shape, so a preview
// drawn from this key matches the committed paths.
std::optional<std::pair<std::uint64_t, QTransform>> CanvasWidget::free_transform_vector_preview_key() const {
    if (!free_transform_vector_preview_possible()) {
        return std::nullopt;
    }
    const Layer* layer = document_->find_layer(*free_transform_.target_layer_id);
    return std::make_pair(layer->id(), shape_layer_commit_delta(*layer));
}

// Works on a copy so the open document stays untouched during a drag. With an identity delta, or
// when the id is not found, the copy comes back as it was. It needs a non-null document_, which
// holds for a key just returned by the function above.
Document CanvasWidget::free_transform_vector_preview_document(const std::pair<std::uint64_t, QTransform>& key) const {
    Document copy = *document_;
    Layer* layer = copy.find_layer(key.first);
    if (layer != nullptr && !transform_delta_is_identity(key.second)) {
        try {
            transform_keeping_unlinked_vector_mask(copy, *layer, key.second);
        } catch (const std::exception&) {
            return *document_;  // the raster preview stands in
        }
    }
    return copy;
}

}  // namespace velmor::ui
