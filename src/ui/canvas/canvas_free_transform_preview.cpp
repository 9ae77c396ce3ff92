// What a running Free Transform shows without changing the document: the
// base (the document without the session's layers) and, for a target whose
// look depends on its surroundings, composited patches with the transformed
// pixels in place; otherwise the transformed source is drawn over the base.
// Then the box, its handles and the reference point. Large documents render
// on workers (canvas_free_transform_renders.cpp). GUI thread only.

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <exception>
#include <cmath>
#include <new>
#include <utility>

#include "core/color/blend_if.h"
#include "core/edit/artboards.h"
#include "core/edit/floating_pixels.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/transform_linked_mask.h"
#include "ui/render/transform_resamplers.h"
#include "ui/canvas/view_options.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

using namespace free_transform_detail;

namespace {

constexpr double kRotateHandleDistance = 32.0;
// Side of a drawn handle in widget pixels. It is smaller than the 14 x 14 square that answers the
// mouse, so a click slightly beside the drawn square still takes the handle.
constexpr double kHandleSquare = 8.0;

}  // namespace

// True when the mask can hide something. A disabled mask never does, and an enabled one with
// default 255 and only 255 bytes, or no bytes, does not either. A single byte of 254 is enough for
// true.
bool raster_mask_affects_render(const LayerMask& mask) {
    if (mask.disabled) {
        return false;
    }
    // A default other than 255 matters even with no mask pixels. Pixels in another format than
    // gray8 count as an effect unread, because the scan below compares single bytes with 255 and
    // would not fit them.
    if (mask.default_color != 255 || (mask.pixels.format() != PixelFormat::gray8() && !mask.pixels.empty())) {
        return true;
    }
    const std::vector<std::uint8_t>& bytes = mask.pixels.const_bytes();
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v != 255; });
}

// Any one of three sources is enough: blend-if ranges, channels left out, or a "knko" block.
// Restricted channels count only on a layer that supports the restriction.
bool layer_has_rendered_advanced_blending(const Layer& layer) {
    if (!blend_if_is_identity(layer.blend_if())) {
        return true;
    }
    if (layer.channel_restriction_supported() && layer.restricted_channels() != 0) {
        return true;
    }
    for (const auto& block : layer.unknown_psd_blocks()) {
        // The size is tested before the first byte is read, so an empty payload is not indexed. A
        // first byte of 0, or a payload of another length, leaves the answer to the remaining
        // blocks.
        if (block.key == "knko" && block.payload.size() == 4 && (block.payload[0] == 1 || block.payload[0] == 2)) {
            return true;
        }
    }
    return false;
}

// Walks the tree in list order, where later entries lie above earlier ones. `seen` is shared by
// reference through the recursion, so a target found inside a group also makes the group's later
// siblings count. With [A, group[target], C], the group returns false but sets `seen`, and a
// visible C then returns true.
bool visible_content_composites_above(const std::vector<Layer>& layers, std::uint64_t id, bool& seen) {
    for (const Layer& layer : layers) {
        // The id is tested before visibility, so a hidden target is still found. Its own children
        // are skipped: when a group is the target, they move with it and are not content above it.
        if (layer.id() == id) {
            seen = true;
            continue;
        }
        if (!layer.visible()) {
            continue;
        }
        // A group counts only through its children, so an empty visible group above the target
        // adds nothing. A hidden group was skipped above with all it holds, so a target inside one
        // is not found.
        if (layer.kind() == LayerKind::group) {
            if (visible_content_composites_above(layer.children(), id, seen)) {
                return true;
            }
            continue;
        }
        if (seen) {
            return true;
        }
    }
    return false;
}

bool layer_has_visible_content_above(const Document& document, std::uint64_t id) {
    bool seen = false;
    return visible_content_composites_above(document.layers(), id, seen);
}

// Decides whether drawing the source image over the base would look wrong. The tests on the
// layer's own values come first, and the walks over the document run only when those find nothing.
bool transform_preview_needs_compositing(const Document& document, const Layer& layer) {
    // The tolerance absorbs rounding: an opacity of 0.9995 passes as opaque, while 0.998 needs
    // compositing.
    if (std::abs(layer.opacity() - 1.0) > 0.001 || std::abs(layer.fill_opacity() - 1.0) > 0.001) {
        return true;
    }
    if (layer.blend_mode() != BlendMode::normal) {
        return true;
    }
    if (layer.mask() && raster_mask_affects_render(*layer.mask())) {
        return true;
    }
    if (layer_has_enabled_vector_mask(layer)) {
        return true;
    }
    if (layer.layer_style().effects_visible && !layer.layer_style().empty()) {
        return true;
    }
    // The base is one flat image that already holds the layers above the target, so the source
    // drawn over it would cover them. An owning artboard also asks for compositing.
    return layer_has_visible_content_above(document, layer.id()) ||
           artboard_owning_layer(document, layer.id()) != nullptr;
}

// An unchanged value returns early, which spares a render. During a session the patches are
// rendered again on this thread before the repaint is asked for; the controls are told with or
// without a session.
void CanvasWidget::set_transform_interpolation(TransformInterpolation interpolation) {
    if (transform_interpolation_ == interpolation) {
        return;
    }
    transform_interpolation_ = interpolation;
    if (free_transform_.active) {
        refresh_transform_composited_preview_cache(false, false);
        update();
    }
    notify_transform_controls_changed();
}

// The async render is cancelled first, so that it cannot fill the base again after the reset. The
// level and the mips describe the image and have to go with it, or the next base would be read at
// the wrong scale.
void FreeTransformInternals::drop_base(CanvasWidget& c) {
    c.cancel_transform_base_async();
    c.transform_base_image_ = QImage();
    c.transform_base_level_ = 0;
    c.transform_base_mips_.clear();
    c.transform_base_mips_key_ = 0;
}

// Brings the preview back to its state before a session. The compositing decision and the slow
// latch are cleared too, so the next session has to decide both for its own layer.
void FreeTransformInternals::drop_preview_caches(CanvasWidget& c) {
    drop_base(c);
    c.cancel_transform_rest_render();
    c.transform_preview_patches_.clear();
    c.transform_preview_patches_rect_ = QRect();
    c.transform_needs_compositing_ = false;
    c.transform_patches_from_drag_ = false;
    c.transform_preview_slow_latched_ = false;
    c.transform_linked_mask_sources_.clear();
    c.clear_transform_proxy_caches();
}

// Maps pixels of an image of `source_size` to the document. In Qt's products the left factor acts
// first: centre the image on the origin, scale and flip, rotate, then move to the box centre. A
// 200 x 100 image in a 400 x 100 box at (10, 20), unturned and unflipped, sends pixel (0, 0) to
// (-100, -50), then (-200, -50), then (10, 20).
QTransform CanvasWidget::transform_session_source_to_document(QSize source_size) const {
    const FreeTransformSession& s = free_transform_;
    // At least 1, so that an empty size does not divide by zero below. Box sides are also held to
    // at least 1 so that the scale does not collapse to nothing.
    const double w = std::max(source_size.width(), 1);
    const double h = std::max(source_size.height(), 1);
    if (transform_is_distorted()) {
        // A distorted quad cannot be described by box, angle and flip. The image is therefore laid
        // on the untransformed source rectangle first, and the session's delta carries it from
        // there to the quad.
        return QTransform::fromScale(std::max(s.source_rect.width(), 1.0) / w,
                                     std::max(s.source_rect.height(), 1.0) / h) *
               QTransform::fromTranslate(s.source_rect.x(), s.source_rect.y()) * transform_session_delta();
    }
    QTransform rotation;
    rotation.rotate(s.angle);
    return QTransform::fromTranslate(-w / 2.0, -h / 2.0) *
           QTransform::fromScale(std::max(s.rect.width(), 1.0) * s.flip.x() / w,
                                 std::max(s.rect.height(), 1.0) * s.flip.y() / h) *
           rotation * QTransform::fromTranslate(s.rect.center().x(), s.rect.center().y());
}

QTransform CanvasWidget::free_transform_preview_delta() const {
    return free_transform_.active ? transform_session_delta() : QTransform();
}

// Returns the cached mask source while the layer's content revision is unchanged, else builds it
// again. Null means the layer has none, and an outdated entry is erased then. The pointer leads
// into the cache, so it ends with the entry; the composite job takes a copy for that reason.
const TransformLinkedMaskSource* CanvasWidget::transform_linked_mask_source(const Layer& layer) {
    const auto found = transform_linked_mask_sources_.find(layer.id());
    if (found != transform_linked_mask_sources_.end() && found->second.content_revision == layer.content_revision()) {
        return &found->second;
    }
    std::optional<TransformLinkedMaskSource> source = linked_mask_source(layer);
    if (!source) {
        transform_linked_mask_sources_.erase(layer.id());
        return nullptr;
    }
    return &(transform_linked_mask_sources_[layer.id()] = std::move(*source));
}

// Renders the base on the calling thread. It stays null when there is no session, when the single
// target is missing, or when none of several targets exists any more.
void CanvasWidget::rebuild_transform_base_cache() {
    FreeTransformInternals::drop_base(*this);
    // The widget may be destroyed during the wait below. The guarded pointer tells, and no member
    // may be touched once it is null. The session is read only after the wait, because it may have
    // changed meanwhile.
    QPointer<CanvasWidget> self(this);
    wait_for_move_commit_job();
    if (!self) {
        return;
    }
    const FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr) {
        return;
    }
    std::vector<std::uint64_t> hidden;
    QRect area;
    const Document* source = document_;
    // Declared outside the branch because `source` may point to it until the rendering below is
    // done.
    Document floated;
    if (s.targets.empty()) {
        const Layer* layer = s.target_layer_id ? document_->find_layer(*s.target_layer_id) : nullptr;
        if (layer == nullptr) {
            return;
        }
        // For floating pixels the layer stays visible, and a document prepared with the float
        // taken out is rendered instead. In the other cases the live document is rendered with the
        // target hidden.
        if (s.floating) {
            floated = floating_selection_preview_document();
            source = &floated;
        } else {
            hidden.push_back(layer->id());
        }
        // The bounds include the style's effects, since a shadow reaching past the pixels has to
        // vanish from the base together with the layer.
        area = qrect_of(layer_bounds_with_effects(*layer, layer->bounds()));
    } else {
        for (const TransformTarget& target : s.targets) {
            if (const Layer* layer = document_->find_layer(target.layer_id)) {
                hidden.push_back(layer->id());
                Rect r = layer_bounds_with_effects(*layer, layer->bounds());
                area = area.united(qrect_of(target.effect_margin > 0 ? outset_rect(r, target.effect_margin) : r));
            }
        }
        if (hidden.empty()) {
            return;
        }
    }
    const QRect whole = document_rect();
    try {
        // Zoomed out, the reduced copy of the document for the view's level serves.
        const int level = preview_composite_level_for_zoom(zoom_);
        // Not for floating pixels, whose prepared document has no reduced copy here. The level is
        // stored with the image, as its size no longer matches the document's. A null result falls
        // through to the full-size paths.
        if (level > 0 && !s.floating && preview_scaled_document_ && preview_scaled_level_ == level) {
            const Document& scaled = *preview_scaled_document_;
            QImage base = qimage_from_document_rect_with_hidden_layers_banded(
                              scaled, QRect(0, 0, scaled.width(), scaled.height()), true, hidden)
                              .convertToFormat(QImage::Format_RGBA8888);
            if (!base.isNull()) {
                transform_base_image_ = std::move(base);
                transform_base_level_ = level;
                ++render_diagnostics_.transform_scaled_bases;
                return;
            }
        }
        // An up-to-date display image differs from the base only where the hidden layers reach, so
        // just that part is rendered again. A dirty image or one of another size cannot be trusted
        // for the rest, and the whole document is rendered.
        if (!display_image_dirty_ && !display_image_.isNull() && display_image_.size() == whole.size()) {
            QImage base = display_image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QRect part = area.intersected(whole);
            if (!part.isEmpty()) {
                const QImage patch = qimage_from_document_rect_with_hidden_layers(*source, part, true, hidden);
                QPainter painter(&base);
                // Source mode replaces the pixels, alpha included. With the default blending,
                // transparent parts of the patch would leave the hidden layer showing through.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(part.topLeft(), patch);
            }
            transform_base_image_ = std::move(base);
        } else {
            transform_base_image_ = qimage_from_document_rect_with_hidden_layers(*source, whole, true, hidden)
                                        .convertToFormat(QImage::Format_RGBA8888);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves the base null instead of ending the session; other
        // exceptions pass on to the caller.
        transform_base_image_ = QImage();
    }
}

// While the session has changed nothing, the display image already shows the right result, so a
// copy of it serves as the patch and a composite render is saved. Returns false, with the patches
// untouched, when the box, angle, flip or delta has moved or the display image is out of date.
bool CanvasWidget::transform_identity_patches_from_render_cache() {
    const FreeTransformSession& s = free_transform_;
    if (!transform_needs_compositing_ || !s.active || document_ == nullptr || !s.targets.empty() ||
        !s.target_layer_id || s.floating || s.source_image.isNull() || transform_is_distorted() ||
        display_image_dirty_ || display_image_.isNull() || display_image_.size() != document_rect().size() ||
        s.rect != s.source_rect || s.angle != 0.0 || s.flip != QPointF(1.0, 1.0) ||
        transform_session_delta().type() != QTransform::TxNone) {
        return false;
    }
    const Layer* layer = document_->find_layer(*s.target_layer_id);
    if (layer == nullptr) {
        return false;
    }
    // Grown by the effects and cut to the canvas, because the copy must stay inside the display
    // image. A layer wholly off the canvas gives an empty area and no patch.
    const QRect area = qrect_of(layer_bounds_with_effects(*layer, layer->bounds())).intersected(document_rect());
    if (area.isEmpty()) {
        return false;
    }
    RenderedDocumentPatch patch;
    patch.rect = area;
    patch.image = display_image_.copy(area);
    transform_preview_patches_ = {std::move(patch)};
    transform_preview_patches_rect_ = area;
    transform_patches_from_drag_ = false;
    return true;
}

// Fills in missing patches and leaves existing ones alone. The call to the render cache has to
// stand last in the condition: it installs the patch as a side effect, and the earlier tests
// decide whether it may.
void CanvasWidget::show_transform_resting_preview() {
    if (!transform_needs_compositing_ || !transform_preview_patches_.empty() || !free_transform_.targets.empty() ||
        transform_identity_patches_from_render_cache()) {
        return;
    }
    // Large documents render it on a worker; a render left in flight stops here.
    const FreeTransformSession& s = free_transform_;
    if (document_ != nullptr && !s.targets_selection && transform_background_renders_allowed() && !s.floating) {
        refresh_transform_composited_preview_cache(true, true);
        // The refresh has further conditions of its own for using a worker, so the flag is what
        // tells whether one took the job. Without one, the render below runs on this thread.
        if (transform_composited_preview_in_flight_) {
            return;
        }
    }
    refresh_transform_composited_preview_cache(false, false);
}

// Reads only the job, never the canvas, which is what lets a worker run it. The source is
// resampled to document pixels, the linked mask is carried along, and the layer is composited with
// those pixels instead of its own.
TransformCompositeResult render_transform_composite(const TransformCompositeJob& job) {
    TransformCompositeResult result;
    const Document& document = *job.document;
    const Layer* layer = document.find_layer(job.layer_id);
    if (layer == nullptr) {
        return result;
    }
    const TransformedImage resampled = resample_transformed_rgba8(job.source, job.to_document, job.interpolation);
    if (resampled.image.isNull()) {
        return result;
    }
    const PixelBuffer pixels = pixels_from_image_native(resampled.image);
    const QRect whole(0, 0, document.width(), document.height());
    // The area is that of the moved pixels with their effects, not of the layer's old place. If it
    // starts at x 950 and is 100 wide on a canvas 1000 wide, 50 columns remain.
    const QRect area = qrect_of(layer_bounds_with_effects(*layer, resampled.rect)).intersected(whole);
    if (area.isEmpty()) {
        return result;
    }
    // The document is copied only when a transformed mask exists, since the mask has to be set on
    // a layer and the job's document is const. `from` refers to this copy, so it must live until
    // the patches are made.
    std::optional<Document> masked;
    if (job.mask_source) {
        if (std::optional<LayerMask> mask =
                transformed_linked_raster_mask(*layer, *job.mask_source, job.delta, job.interpolation, false)) {
            masked = document;
            masked->find_layer(layer->id())->set_mask(std::move(*mask));
        }
    }
    const Document& from = masked ? *masked : document;
    if (!job.floating) {
        result.patches = job.single_patch ? qimage_patch_from_document_rect_with_layer_pixels_banded(
                                                from, area, true, layer->id(), pixels, resampled.rect)
                                          : qimage_patches_from_document_region_with_layer_pixels(
                                                from, QRegion(area), true, layer->id(), pixels, resampled.rect);
    } else {
        const TransformCompositeJob::Floating& f = *job.floating;
        // When the hole is filled, the result keeps the layer's bounds; otherwise it grows to hold
        // the moved float. With the layer at 0..100 on both axes and the float at 80..130, the
        // union is 130 x 130, the filled case 100 x 100.
        const Rect target = f.fill_hole ? f.layer_bounds : unite_rect(f.layer_bounds, resampled.rect);
        // Limits the combined buffer to the visible area widened by the effects, so a float far
        // off the canvas does not cost a buffer reaching out to it.
        const Rect composite = intersect_rect(target, layer_bounds_with_effects(*layer, rect_of(area)));
        const PixelBuffer combined =
            composite_floating_pixels(f.base_pixels, f.layer_bounds, pixels, resampled.rect, composite, f.fill_hole);
        result.patches = job.single_patch ? qimage_patch_from_document_rect_with_layer_pixels_banded(
                                                *f.preview, area, true, layer->id(), combined, composite)
                                          : qimage_patches_from_document_region_with_layer_pixels(
                                                *f.preview, QRegion(area), true, layer->id(), combined, composite);
    }
    result.rect = area;
    return result;
}

// `wait` and `background` together ask for a worker; with both false the render happens here at
// once. A resting render still in flight is cancelled first, as it belongs to an older state of
// the session. Several targets go to their own refresh.
void CanvasWidget::refresh_transform_composited_preview_cache(bool wait, bool background) {
    cancel_transform_rest_render();
    const FreeTransformSession& s = free_transform_;
    if (!s.targets.empty()) {
        transform_patches_from_drag_ = false;
        refresh_transform_multi_preview_cache(wait);
        return;
    }
    const bool single = s.active && s.targets.empty() && s.target_layer_id && !s.source_image.isNull();
    const bool to_worker = wait && background && document_ != nullptr && !s.targets_selection &&
                           should_prepare_move_preview_async() && transform_needs_compositing_ && single;
    // For a worker the old patches stay, so the picture does not drop to the plain source until
    // the result arrives. Otherwise they are cleared even if nothing is rendered below, which
    // keeps outdated patches from hiding the source.
    if (!to_worker) {
        transform_patches_from_drag_ = false;
        transform_preview_patches_.clear();
        transform_preview_patches_rect_ = QRect();
    }
    if (free_transform_committing_ || !transform_needs_compositing_ || document_ == nullptr || !single) {
        return;
    }
    const Layer* layer = document_->find_layer(*s.target_layer_id);
    if (layer == nullptr) {
        return;
    }
    // The borrowed form of the document pointer has an empty owner, so it neither deletes nor
    // keeps alive `document_`. Such a job may be used only within this call and must not be handed
    // to a worker.
    TransformCompositeJob job;
    // A worker renders a snapshot; the GUI thread borrows the live document.
    job.document = to_worker ? std::make_shared<const Document>(*document_)
                             : std::shared_ptr<const Document>(std::shared_ptr<const Document>(), document_);
    job.layer_id = layer->id();
    job.source = s.source_image;
    // A linked mask is transformed along only when the whole layer moves. Floating pixels take
    // copies of the layer's base pixels and bounds instead.
    if (!s.floating) {
        if (const TransformLinkedMaskSource* source = transform_linked_mask_source(*layer)) {
            job.mask_source = *source;
        }
    } else {
        job.floating = TransformCompositeJob::Floating{
            std::make_shared<const Document>(floating_selection_preview_document()), s.floating->base_pixels,
            s.floating->layer_bounds, s.floating->fill_hole};
    }
    job.to_document = transform_session_source_to_document(s.source_image.size());
    job.delta = transform_session_delta();
    // A drag step asks for one patch, a resting render for a set of them. The flag also records
    // below whether the patches came from a drag.
    job.single_patch = s.drag_active && !wait;
    job.interpolation = transform_interpolation_;
    if (to_worker) {
        FreeTransformInternals::start_composite_worker(*this, std::move(job));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        TransformCompositeResult result = render_transform_composite(job);
        transform_preview_patches_ = std::move(result.patches);
        transform_preview_patches_rect_ = result.rect;
        transform_patches_from_drag_ = job.single_patch;
        if (!job.single_patch) {
            transform_proxy_preview_active_ = false;
            transform_clip_group_shown_ = false;
        }
    } catch (const std::exception&) {
        // A failed render, out of memory included, leaves no patches, and the painter falls back
        // to drawing an image over the base.
        transform_preview_patches_.clear();
        transform_preview_patches_rect_ = QRect();
    }
    // One frame over the limit sets the latch. Later fast frames do not clear it; that happens
    // when the preview caches are dropped.
    if (!wait && timer.elapsed() > live_preview_frame_latch_ms()) {
        transform_preview_slow_latched_ = true;
    }
}

void CanvasWidget::refresh_transform_preview_for_drag() {
    if (!free_transform_.targets.empty()) {
        // The snapshot of the targets stands in for the patches until the release.
        if (!transform_proxy_preview_active_) {
            transform_proxy_preview_active_ = true;
            ++render_diagnostics_.transform_proxy_previews;
        }
        transform_preview_patches_.clear();
        transform_preview_patches_rect_ = QRect();
        return;
    }
    if (transform_base_render_in_flight_) {
        return;  // the base's result refreshes the preview
    }
    if (free_transform_.drag_active && transform_needs_compositing_) {
        // The clipped members drawn once over the moving base.
        if (transform_clip_group_possible_ && ensure_transform_clip_group_image()) {
            transform_clip_group_shown_ = true;
            transform_preview_patches_.clear();
            transform_preview_patches_rect_ = QRect();
            return;
        }
        // Asked only while the proxy is off, so once a drag has switched to it the following steps
        // keep it and the counter rises once per switch.
        if (!transform_proxy_preview_active_ && transform_drag_should_use_proxy_preview()) {
            transform_proxy_preview_active_ = true;
            ++render_diagnostics_.transform_proxy_previews;
            ensure_transform_proxy_image();
        }
        if (transform_proxy_preview_active_) {
            // Asked for on each step. As long as no styled image is ready, the painter shows the
            // plain proxy with its opacity.
            request_transform_styled_proxy();
            transform_preview_patches_.clear();
            transform_preview_patches_rect_ = QRect();
            return;
        }
    }
    refresh_transform_composited_preview_cache(false, false);
}

// The document area the preview covers. The box alone is not enough: patches, styled proxy and
// snapshot may reach past it with their effects, and leaving one out would leave traces on screen.
QRect CanvasWidget::transform_preview_document_rect() const {
    const FreeTransformSession& s = free_transform_;
    QPolygonF quad;
    if (s.active && transform_is_distorted()) {
        for (const QPointF& p : transform_quad_for_offsets(s.corner_offsets)) {
            quad << p;
        }
    } else {
        // These calls put each new step in front, so a point is first moved by minus the centre,
        // then turned, then moved back. A 100 x 50 box at (0, 0) turned by 90 degrees covers x
        // 25..75 and y -25..75.
        QTransform t;
        t.translate(s.rect.center().x(), s.rect.center().y());
        t.rotate(s.angle);
        t.translate(-s.rect.center().x(), -s.rect.center().y());
        quad = t.map(QPolygonF(s.rect));
    }
    QRect area = quad.boundingRect().toAlignedRect();
    if (transform_preview_patches_rect_.isValid()) {
        area = area.united(transform_preview_patches_rect_);
    }
    if (FreeTransformInternals::styled_proxy_shown(*this)) {
        area = area.united(transform_session_delta().mapRect(QRectF(transform_styled_proxy_rect_)).toAlignedRect());
    }
    if (!s.targets.empty() && transform_multi_snapshot_rect_.isValid()) {
        area = area.united(transform_session_delta().mapRect(QRectF(transform_multi_snapshot_rect_)).toAlignedRect());
    }
    return area;
}

// Narrows the clip the painter already has instead of replacing it, so a canvas clip set before
// stays in force. The rectangle is in widget pixels, so this must run before the painter gets a
// document transform.
void CanvasWidget::clip_painter_to_transform_artboard(QPainter& painter) const {
    const FreeTransformSession& s = free_transform_;
    if (document_ == nullptr || !s.target_layer_id || !s.targets.empty()) {
        return;
    }
    if (const Layer* board = artboard_owning_layer(*document_, *s.target_layer_id)) {
        const Rect& b = board->artboard()->bounds;
        painter.setClipRect(widget_rect_for_document_rect(QRectF(b.x, b.y, b.width, b.height)), Qt::IntersectClip);
    }
}

// Brings the caches up to date with the document during a session. The base is only dropped here,
// while the snapshot and the patches are made again at once.
void CanvasWidget::refresh_free_transform_preview_caches() {
    FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr || free_transform_committing_) {
        return;
    }
    // The base is built again by the next paint, once the render cache has caught up.
    if (!s.targets.empty()) {
        if (s.targets.front().image.isNull()) {
            return;
        }
        FreeTransformInternals::drop_base(*this);
        // Emptied before the call below so that the snapshot is taken anew and not found ready.
        transform_multi_snapshot_ = QImage();
        transform_multi_snapshot_rect_ = QRect();
        (void)ensure_transform_multi_snapshot();
        refresh_transform_multi_preview_cache(false);
    } else if (s.source_image.isNull()) {
        if (transform_base_image_.isNull()) {
            return;
        }
        FreeTransformInternals::drop_base(*this);
    } else {
        const Layer* layer = s.target_layer_id ? document_->find_layer(*s.target_layer_id) : nullptr;
        if (layer == nullptr) {
            return;
        }
        // Decided again because the layer's look or surroundings may have changed, and before the
        // refresh that depends on it. Floating pixels are composited in any case, and they rule
        // out the clip group.
        transform_needs_compositing_ = s.floating || transform_preview_needs_compositing(*document_, *layer);
        transform_clip_group_possible_ = !s.floating && transform_clip_group_preview_possible(*document_, *layer);
        transform_clip_group_image_ = QImage();
        drop_transform_styled_proxy();
        FreeTransformInternals::drop_base(*this);
        refresh_transform_composited_preview_cache(false, false);
    }
    if (isVisible()) {
        update();
    }
}

// ---- Drawing.

void CanvasWidget::draw_free_transform(QPainter& painter) const {
    // Draws the moved pixels first and the controls over them. In `move_float_mode` neither is
    // drawn.
    const FreeTransformSession& s = free_transform_;
    if (!s.active || s.move_float_mode) {
        return;
    }
    const QRectF box = widget_rect_for_document_rect(s.rect);
    if (box.width() <= 0.0 || box.height() <= 0.0) {
        return;
    }
    const QTransform to_widget = view_transform().to_widget();
    // Both clips are set before the transform, as they are in widget pixels. The image's own size
    // goes into the mapping, so a proxy of lower resolution fills the same box as the full source.
    const auto place = [&](const QImage& image) {
        painter.save();
        painter.setClipRect(widget_rect_for_document_rect(QRectF(document_rect())), Qt::IntersectClip);
        clip_painter_to_transform_artboard(painter);
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              transform_interpolation_ != TransformInterpolation::nearest_neighbor);
        painter.setTransform(transform_session_source_to_document(image.size()) * to_widget, true);
        painter.drawImage(QPointF(0.0, 0.0), image);
        painter.restore();
    };
    // Patches already hold the transformed pixels with their surroundings; drawing the source as
    // well would show it twice. The same goes for a vector preview that has been drawn.
    if (transform_preview_patches_.empty() && !free_transform_vector_preview_drawn_) {
        if (!s.targets.empty()) {
            // One snapshot of all targets, through the session's transform.
            if (!transform_multi_snapshot_.isNull() && transform_multi_snapshot_rect_.isValid()) {
                painter.save();
                painter.setClipRect(widget_rect_for_document_rect(QRectF(document_rect())), Qt::IntersectClip);
                if (transform_multi_artboard_rect_) {
                    painter.setClipRect(widget_rect_for_document_rect(QRectF(*transform_multi_artboard_rect_)),
                                        Qt::IntersectClip);
                }
                painter.setRenderHint(QPainter::SmoothPixmapTransform,
                                      transform_interpolation_ != TransformInterpolation::nearest_neighbor);
                // The snapshot is placed by its document rectangle, so the session's delta is
                // enough and no scaling from image pixels is needed. The styled proxy below works
                // the same way.
                painter.setTransform(transform_session_delta() * to_widget, true);
                painter.drawImage(QRectF(transform_multi_snapshot_rect_), transform_multi_snapshot_);
                painter.restore();
            }
        } else if (transform_clip_group_shown_ && !transform_clip_group_image_.isNull()) {
            draw_transform_clip_group_preview(painter);
        } else if (transform_proxy_preview_active_ && !transform_proxy_image_.isNull()) {
            if (FreeTransformInternals::styled_proxy_shown(*this)) {
                painter.save();
                painter.setClipRect(widget_rect_for_document_rect(QRectF(document_rect())), Qt::IntersectClip);
                clip_painter_to_transform_artboard(painter);
                painter.setRenderHint(QPainter::SmoothPixmapTransform,
                                      transform_interpolation_ != TransformInterpolation::nearest_neighbor);
                painter.setTransform(transform_session_delta() * to_widget, true);
                painter.drawImage(QRectF(transform_styled_proxy_rect_), transform_styled_proxy_image_);
                painter.restore();
            } else {
                painter.save();
                // Set outside `place`, whose own save keeps the value for the drawing and whose
                // restore does not undo it. The outer restore does.
                painter.setOpacity(transform_proxy_opacity_);
                place(transform_proxy_image_);
                painter.restore();
            }
        } else if (!s.source_image.isNull()) {
            place(s.source_image);
        }
    }
    if (!extra_shown(ViewExtra::TransformControls)) {
        return;
    }
    if (transform_is_distorted() || std::isnan(s.corner_offsets[0].x())) {
        draw_distorted_transform_controls(painter);
    } else {
        // Laid out upright and turned by the painter, as their hit test reads them.
        const UprightOverlayScope upright(const_cast<CanvasWidget&>(*this), &painter);
        draw_transform_frame(painter, s.rect, s.angle, true);
        draw_transform_handle_squares(painter, s.rect, s.angle, true);
    }
    // The offset is taken in the unturned box and then turned with it. For a 100 x 60 box, an
    // offset of (-50, -30) at 90 degrees becomes (30, -50).
    const QPointF offset = anchor_offset(transform_reference_point_, s.rect.width() / 2.0, s.rect.height() / 2.0);
    const QPointF centre = widget_position_f(s.rect.center() + rotated(offset, s.angle));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const auto marker = [&](const QPen& pen) {
        painter.setPen(pen);
        painter.drawEllipse(centre, 4.5, 4.5);
        painter.drawLine(QPointF(centre.x() - 8.5, centre.y()), QPointF(centre.x() + 8.5, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - 8.5), QPointF(centre.x(), centre.y() + 8.5));
    };
    // The wide dark stroke lies under the thin light one and leaves a rim, so the marker can be
    // seen on bright and on dark pictures.
    marker(QPen(QColor(10, 14, 20, 200), 3.0));
    marker(QPen(QColor(245, 248, 252, 235), 1.2));
    painter.restore();
}

// The origin moves to the box centre before the turn, so the frame turns about its own middle.
// Lengths are widget pixels: a box 200 x 100 on screen has its stem from (0, -50) to (0, -82), at
// any zoom.
void CanvasWidget::draw_transform_frame(QPainter& painter, const QRectF& rect, double angle, bool with_stem) const {
    const QRectF box = widget_rect_for_document_rect(rect);
    if (box.width() <= 0.0 || box.height() <= 0.0) {
        return;
    }
    const QColor colour = theme().canvas_layer_selection_border;
    painter.save();
    painter.translate(box.center());
    painter.rotate(angle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.0, Qt::DashLine));
    const double w = box.width();
    const double h = box.height();
    painter.drawRect(QRectF(-w / 2.0, -h / 2.0, w, h));
    if (with_stem) {
        painter.setPen(QPen(colour, 1.0));
        painter.drawLine(QPointF(0.0, -h / 2.0), QPointF(0.0, -h / 2.0 - kRotateHandleDistance));
    }
    painter.restore();
}

// Only the positions follow the angle; the squares themselves are not turned by it. The stem's end
// and the Rotate square have to use the same distance to meet.
void CanvasWidget::draw_transform_handle_squares(QPainter& painter, const QRectF& rect, double angle,
                                                 bool with_rotate) const {
    painter.save();
    painter.setPen(QPen(QColor(10, 14, 20, 255), 1.0));
    // Relies on the handle values running without gaps from TopLeft to Rotate. A value added
    // between them would be drawn as a handle too.
    for (int h = static_cast<int>(TransformHandle::TopLeft); h <= static_cast<int>(TransformHandle::Rotate); ++h) {
        const auto handle = static_cast<TransformHandle>(h);
        if (handle == TransformHandle::Rotate && !with_rotate) {
            continue;
        }
        painter.setBrush(handle == TransformHandle::Rotate ? theme().canvas_layer_selection_border
                                                           : QColor(245, 248, 252, 255));
        const QPointF p = transform_handle_position(handle, rect, angle);
        painter.drawRect(
            QRectF(p.x() - kHandleSquare / 2.0, p.y() - kHandleSquare / 2.0, kHandleSquare, kHandleSquare));
    }
    painter.restore();
}

// The corners are taken to widget pixels first, and the edge handles are the midpoints of the
// edges as they appear there. No angle is applied, since the quad already contains it.
void CanvasWidget::draw_distorted_transform_controls(QPainter& painter) const {
    const FreeTransformSession& s = free_transform_;
    const std::array<QPointF, 4> quad = transform_quad_for_offsets(s.corner_offsets);
    QPolygonF widget;
    for (const QPointF& p : quad) {
        widget << widget_position_f(p);
    }
    const QColor colour = theme().canvas_layer_selection_border;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.0, Qt::DashLine));
    painter.drawPolygon(widget);
    // The on-screen top edge: under a vertical flip it is the source's bottom edge.
    const QPointF top_mid = s.flip.y() < 0.0 ? (widget[2] + widget[3]) / 2.0 : (widget[0] + widget[1]) / 2.0;
    const QPointF other_mid = s.flip.y() < 0.0 ? (widget[0] + widget[1]) / 2.0 : (widget[2] + widget[3]) / 2.0;
    // The stem points from the opposite edge's middle through the top one. With middles at (100,
    // 50) and (100, 150), the direction is (0, -1) and the handle lies at (100, 18).
    QPointF up = top_mid - other_mid;
    const double length = std::hypot(up.x(), up.y());
    // When both middles coincide there is no direction to normalise, and straight up is used
    // instead of dividing by zero.
    up = length > 1e-9 ? up / length : QPointF(0.0, -1.0);
    const QPointF rotate_point = top_mid + up * kRotateHandleDistance;
    painter.setPen(QPen(colour, 1.0));
    painter.drawLine(top_mid, rotate_point);
    painter.setPen(QPen(QColor(10, 14, 20, 255), 1.0));
    std::vector<std::pair<QPointF, bool>> points;
    // Each corner is followed by the middle of the edge to the next one; the modulo closes the
    // ring from corner 3 to corner 0. The rotate handle is added last and so lies on top where
    // squares overlap.
    for (int i = 0; i < 4; ++i) {
        points.emplace_back(widget[i], false);
        points.emplace_back((widget[i] + widget[(i + 1) % 4]) / 2.0, false);
    }
    points.emplace_back(rotate_point, true);
    for (const auto& [p, rotate] : points) {
        painter.setBrush(rotate ? colour : QColor(245, 248, 252, 255));
        painter.drawRect(
            QRectF(p.x() - kHandleSquare / 2.0, p.y() - kHandleSquare / 2.0, kHandleSquare, kHandleSquare));
    }
    painter.restore();
}

}  // namespace velmor::ui
