// Warp: one layer bent through a 4 x 4 mesh, its presets, point drags, the
// commit that bakes the result into the layer, and the mesh overlay.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/text_warp_meshes.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/render/transform_resamplers.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Runs the warp of one layer from start to commit. The session keeps the layer's original pixels,
// a mesh in the coordinates of those pixels, and a homography that places them in the document.
// Handle drags and presets change just the mesh, and the layer itself is written once, at commit.
// Switching to free transform parks the warp in pending_warp_, from where it is either resumed
// with the new transform folded in or baked together with it. The homography and its stored
// inverse must always describe the same placement, since handles are drawn through one and moved
// through the other.
constexpr const char* kWarpStatus = "Drag the warp grid handles. Enter applies, Esc cancels.";
constexpr const char* kWarpCancelled = "Warp Transform cancelled";
constexpr const char* kRebuildFailed = "Could not rebuild the Smart Filter preview and cache";
// Half the side of a handle's hit box in widget pixels, larger than the drawn handle and
// independent of the zoom.
constexpr double kWarpHandleHalf = 7.0;

// An axis-aligned box in whatever space its points come from: source pixels in mesh_box, document
// pixels in mapped_bounds.
struct MeshBox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

// Has to hold before mesh_box is called; equal lengths also let one index serve both arrays.
[[nodiscard]] bool mesh_has_points(const WarpMeshGrid& mesh) noexcept {
    return !mesh.x.empty() && mesh.x.size() == mesh.y.size();
}

// The mesh must not be empty, because the iterators are dereferenced without a check.
[[nodiscard]] MeshBox mesh_box(const WarpMeshGrid& mesh) {
    const auto [min_x, max_x] = std::minmax_element(mesh.x.begin(), mesh.x.end());
    const auto [min_y, max_y] = std::minmax_element(mesh.y.begin(), mesh.y.end());
    return {*min_x, *min_y, *max_x, *max_y};
}

// Top-left, top-right, bottom-right, bottom-left: the order in which the quads list their corners.
[[nodiscard]] std::array<std::pair<double, double>, 4> box_corners(const MeshBox& b) {
    return {{{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}}};
}

// Maps the box around the mesh points, not the source rectangle, so the quad grows when a handle
// is pulled outside. For an unbent 200 x 100 layer at (30, 40) it is 30, 40, 230, 40, 230, 140,
// 30, 140. A mesh without points gives eight zeros.
[[nodiscard]] std::array<double, 8> mapped_box_quad(const WarpMeshGrid& mesh, const Homography& h) {
    std::array<double, 8> quad{};
    if (!mesh_has_points(mesh)) {
        return quad;
    }
    const auto corners = box_corners(mesh_box(mesh));
    for (int i = 0; i < 4; ++i) {
        const auto [x, y] = apply_homography(h, corners[i].first, corners[i].second);
        quad[2 * i] = x;
        quad[2 * i + 1] = y;
    }
    return quad;
}

// A mesh of 4 x 4 points, or the mesh unchanged when it cannot be raised.
[[nodiscard]] WarpMeshGrid cubic_mesh(const WarpMeshGrid& mesh) {
    if (mesh.columns == 4 && mesh.rows == 4) {
        return mesh;
    }
    return elevate_warp_mesh_to_cubic(mesh).value_or(mesh);
}

// The flag covers a transform folded into the homography, which comparing the meshes cannot show.
// The comparison is exact, so the smallest handle move counts as a change.
[[nodiscard]] bool warp_unchanged(const CanvasWidget::WarpSession& w) {
    return !w.changed && w.mesh.x == w.start_mesh.x && w.mesh.y == w.start_mesh.y;
}

}  // namespace

using free_transform_detail::qrect_of;

// Returns true at once when a session is already running. The checks up to the reset of the free
// transform change nothing themselves, so a refusal there leaves a running free transform as it
// was.
bool CanvasWidget::begin_warp_transform() {
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        report_status_error(tr("This tool is unavailable while editing a Smart Filter mask"));
        return false;
    }
    if (warp_.active) {
        return true;
    }
    const Layer* layer = nullptr;
    if (free_transform_.active) {
        if (!free_transform_.targets.empty()) {
            report_status_error(tr("Warp works on a single layer. Select one layer to warp."));
            return false;
        }
        if (free_transform_.targets_selection) {
            report_status_error(tr("Warp works on layers. Apply the selection transform first."));
            return false;
        }
        if (free_transform_.floating) {
            report_status_error(tr("Warp works on the whole layer. Apply this transform first."));
            return false;
        }
        // The free transform is showing pixels that are already bent, so the parked mesh is taken
        // up again instead of laying a new one over them.
        if (pending_warp_.active) {
            return resume_pending_warp_session();
        }
        if (document_ != nullptr && free_transform_.target_layer_id) {
            layer = document_->find_layer(*free_transform_.target_layer_id);
        }
    } else if (document_ != nullptr) {
        // A single selected layer comes first; if it is missing or has no movable pixels, the
        // active pixel layer is tried.
        if (selected_layer_ids_.size() == 1) {
            layer = document_->find_layer(selected_layer_ids_.front());
        }
        if (layer == nullptr || !layer_has_movable_pixels(*layer)) {
            layer = active_pixel_layer();
        }
    }
    if (document_ == nullptr || layer == nullptr || !layer_has_movable_pixels(*layer)) {
        report_status_error(tr("Select an editable pixel layer to warp"));
        return false;
    }
    if (layer_effectively_locks_position(*layer)) {
        show_layer_position_locked_message();
        return false;
    }
    if (layer_is_text(*layer)) {
        report_status_error(
            tr("Text layers use Warp Text (the Type tool's Warp... button). For a custom mesh, convert to a smart "
               "object or rasterize first."));
        return false;
    }
    const bool smart = layer_is_smart_object(*layer);
    if (smart) {
        const std::string reason = smart_object_lock_reason(*layer);
        if (!reason.empty() && reason != "external") {
            report_status_error(
                tr("This smart object is preview-only and can't be warped. Rasterize the layer first."));
            return false;
        }
    }
    if (layer_is_vector_shape(*layer) || layer_has_enabled_vector_mask(*layer)) {
        report_status_error(
            tr("Shape layers and vector masks can't be warped. Convert to a smart object or rasterize first."));
        return false;
    }
    const QTransform session = free_transform_.active ? transform_session_delta() : QTransform();
    if (smart) {
        // m13 and m23 are the perspective terms of a QTransform; both are zero for moves, scales,
        // turns and shears.
        if (free_transform_.active && (std::abs(session.m13()) > 1e-12 || std::abs(session.m23()) > 1e-12)) {
            report_status_error(tr("A smart object in perspective can't be warped. Rasterize the layer first."));
            return false;
        }
        // Warping a smart object needs its source decoded, which the canvas cannot do yet.
        report_status_error(tr("This smart object's contents can't be decoded for warping"));
        return false;
    }
    QImage source = qimage_from_pixel_buffer(layer->pixels());
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        report_status_error(tr("Layer has no pixels to warp"));
        return false;
    }
    const Rect bounds = layer_pixel_bounds(*layer);
    // The mesh lives in source pixels, from (0, 0) to the image size, so the layer's place in the
    // document stays entirely in the homography.
    const WarpMeshGrid mesh = identity_warp_mesh(0.0, 0.0, source.width(), source.height(), 4, 4);
    // Row by row, a plain move: source pixel (0, 0) lands on the top-left of the layer's bounds.
    Homography homography{1, 0, double(bounds.x), 0, 1, double(bounds.y), 0, 0, 1};
    bool composed = false;
    // A free transform in progress becomes part of the homography, so its result and the warp are
    // later baked from the original pixels in one go.
    if (free_transform_.active && !transform_delta_is_identity(session)) {
        homography = compose_affine_over_homography(session, homography);
        composed = true;
    }
    // A transform that flattens the layer to a line or point has no inverse, and dragged handles
    // could then not be mapped back to the source.
    const std::optional<Homography> inverse = invert_homography(homography);
    if (!inverse) {
        return false;
    }
    WarpSession w;
    w.active = true;
    w.layer_id = layer->id();
    w.is_smart_object = false;
    w.mesh = mesh;
    w.start_mesh = mesh;
    w.homography = homography;
    w.inverse_homography = *inverse;
    w.source_size = QSizeF(source.width(), source.height());
    w.source_image = std::move(source);
    // Without this, a commit with an untouched mesh would count as unchanged and lose the
    // transform just folded in.
    w.changed = composed;
    // Comes last, once nothing can refuse any more and the session delta has been read.
    if (free_transform_.active) {
        reset_free_transform_session_state();
    }
    FreeTransformInternals::open_warp_session(*this, std::move(w));
    return true;
}

// The order matters: the session is stored first because prepare_warp_source reads it, and the
// caches are cleared before that call because an existing base would be kept.
void FreeTransformInternals::open_warp_session(CanvasWidget& canvas, CanvasWidget::WarpSession warp) {
    canvas.warp_ = std::move(warp);
    canvas.clear_warp_preview_caches();
    canvas.set_move_transform_controls_layer(std::nullopt);
    canvas.prepare_warp_source();
    canvas.setCursor(Qt::ArrowCursor);
    canvas.update();
    canvas.notify_transform_controls_changed();
    if (canvas.status_callback_) {
        canvas.status_callback_(CanvasWidget::tr(kWarpStatus));
    }
}

void CanvasWidget::reset_warp_state() {
    warp_ = WarpSession{};
    clear_warp_preview_caches();
}

// The session writes nothing to the layer before the commit, so dropping its state is enough to
// cancel. A free transform folded in at the start is dropped with it.
void CanvasWidget::cancel_warp_transform() {
    if (!warp_.active) {
        return;
    }
    reset_warp_state();
    update_tool_cursor();
    update();
    if (status_callback_) {
        status_callback_(tr(kWarpCancelled));
    }
    notify_transform_controls_changed();
}

void CanvasWidget::finish_warp_transform() {
    if (warp_.active) {
        commit_warp_transform();
    }
}

// Ends the session on every path. With no layer or no source image it acts as a cancel.
void CanvasWidget::commit_warp_transform() {
    Layer* layer = document_ != nullptr && warp_.layer_id ? document_->find_layer(*warp_.layer_id) : nullptr;
    if (!warp_.active || layer == nullptr || warp_.source_image.isNull()) {
        cancel_warp_transform();
        return;
    }
    // Measured before the bake, with effects, so the area the layer moves away from is repainted
    // too.
    const QRect old_bounds = qrect_of(layer_bounds_with_effects(*layer, layer->bounds()));
    // Nothing was bent or moved, so the layer is not resampled and no undo step is made.
    if (warp_unchanged(warp_)) {
        reset_warp_state();
        update_tool_cursor();
        document_changed(old_bounds);
        if (status_callback_) {
            status_callback_(tr(kWarpCancelled));
        }
        notify_transform_controls_changed();
        return;
    }
    // A copy, because the bake takes references to these fields and calls out through
    // notify_before_edit, during which warp_ itself might change.
    const WarpSession w = warp_;
    const std::uint64_t id = *w.layer_id;
    QRect baked;
    QString error;
    (void)FreeTransformInternals::bake_warp_step(*this, id, w.mesh, w.homography, w.source_size, w.source_image,
                                                 w.is_smart_object, baked, error);
    reset_warp_state();
    update_tool_cursor();
    document_changed(old_bounds.united(baked));
    if (!error.isEmpty()) {
        report_status_error(error);
    } else if (status_callback_) {
        status_callback_(tr("Warped layer"));
    }
    notify_transform_controls_changed();
}

// Bakes the warp as one undoable edit. A layer without smart filters announces the edit first and
// is then changed in place. One with smart filters is baked first, with a copy of the document
// kept aside, so a failed rebuild can be rolled back with no undo step left behind.
bool FreeTransformInternals::bake_warp_step(CanvasWidget& canvas, std::uint64_t id, const WarpMeshGrid& mesh,
                                            const Homography& homography, QSizeF source_size,
                                            const QImage& source_image, bool smart_object, QRect& baked,
                                            QString& error) {
    Document* document = canvas.document_;
    Layer* layer = document != nullptr ? document->find_layer(id) : nullptr;
    if (layer == nullptr) {
        return false;
    }
    // Smart filters render from a copy, so the undo snapshot is taken after a good bake.
    std::optional<Document> kept;
    if (move_layer_requires_smart_filter_rerender(*layer)) {
        kept = *document;
    } else {
        canvas.notify_before_edit(CanvasWidget::tr("Warp Transform"), 0);
        // Announcing the edit runs code that may rearrange the document's layers, so the pointer
        // from before is not relied on.
        layer = document->find_layer(id);
    }
    const bool ok =
        layer != nullptr && canvas.bake_warp_into_layer(*layer, mesh, homography, source_size.width(),
                                                        source_size.height(), source_image, smart_object, id, baked);
    if (kept) {
        if (!ok) {
            *document = std::move(*kept);
            error = CanvasWidget::tr(kRebuildFailed);
        } else {
            // Puts the unwarped document back just for the notification, so the undo step records
            // the state before the edit, then swaps the warped one in.
            Document warped = std::move(*document);
            *document = std::move(*kept);
            canvas.notify_before_edit(CanvasWidget::tr("Warp Transform"), 0);
            *document = std::move(warped);
        }
    }
    // Looked up again because the document may have been replaced by a move above. The effects
    // around the new pixels are added to the repaint area here, as the bake reports the bare
    // pixels.
    if (const Layer* now = document->find_layer(id)) {
        baked = baked.united(qrect_of(layer_bounds_with_effects(*now, now->bounds())));
    }
    // Moving the document out of `kept` leaves the optional itself engaged, so this test still
    // tells which of the two paths ran.
    return ok || !kept;
}

void CanvasWidget::clear_pending_warp() { pending_warp_ = PendingWarp{}; }

// Hands the layer over to free transform. An untouched warp is simply dropped; otherwise the bent
// pixels become the image being transformed and the warp is parked.
bool CanvasWidget::switch_warp_to_free_transform() {
    if (!warp_.active) {
        return false;
    }
    const Layer* layer = document_ != nullptr && warp_.layer_id ? document_->find_layer(*warp_.layer_id) : nullptr;
    if (layer == nullptr) {
        cancel_warp_transform();
        return false;
    }
    if (warp_unchanged(warp_)) {
        reset_warp_state();
        const bool ok = begin_free_transform();
        if (!ok) {
            update_tool_cursor();
            update();
            notify_transform_controls_changed();
        }
        return ok;
    }
    // The box transforms the bent pixels; the warp waits to be baked with it in one resample.
    const std::array<double, 8> quad = mapped_box_quad(warp_.mesh, warp_.homography);
    const std::optional<WarpSurfaceGrid> grid =
        build_warp_surface_grid(warp_.mesh, quad, warp_.source_image.width(), warp_.source_image.height(), 4.0, 128);
    // Both failure exits come before any state is touched, so the warp session carries on.
    if (!grid) {
        return false;
    }
    // No clip is passed: the box needs the whole bent layer, not just the part in view.
    TransformedImage warped = resample_warped_rgba8(warp_.source_image, *grid, transform_interpolation_);
    if (warped.image.isNull() || warped.rect.width <= 0 || warped.rect.height <= 0) {
        return false;
    }
    // Stored as changed, because the unchanged case has returned above. The image kept is the
    // unbent source, so the later bake does not resample the bent pixels a second time.
    pending_warp_ = PendingWarp{true,
                                true,
                                warp_.is_smart_object,
                                warp_.mesh,
                                warp_.start_mesh,
                                warp_.homography,
                                warp_.source_size,
                                warp_.style_preset,
                                warp_.style_bend,
                                warp_.source_image};
    // Copied out first, since the reset clears warp_ along with its layer id.
    const std::uint64_t id = *warp_.layer_id;
    reset_warp_state();
    // The session starts on the rectangle of the bent pixels, which can be larger than the layer's
    // own bounds and placed elsewhere.
    const QRectF rect(warped.rect.x, warped.rect.y, warped.rect.width, warped.rect.height);
    initialize_free_transform_session(rect);
    FreeTransformInternals::drop_preview_caches(*this);
    free_transform_.drag_start_rect = rect;
    free_transform_.target_layer_id = id;
    free_transform_.source_image = std::move(warped.image);
    free_transform_.source_local_rect = QRect(QPoint(0, 0), free_transform_.source_image.size());
    transform_needs_compositing_ = transform_preview_needs_compositing(*document_, *layer);
    transform_clip_group_possible_ = transform_clip_group_preview_possible(*document_, *layer);
    rebuild_transform_base_cache();
    if (transform_needs_compositing_) {
        refresh_transform_composited_preview_cache(false, false);
    }
    apply_arrow_cursor();
    update();
    notify_transform_controls_changed();
    if (status_callback_) {
        status_callback_(shift_keeps_transform_aspect_ ? tr("Drag handles to transform. Shift keeps aspect ratio.")
                                                       : tr("Drag handles to transform. Shift resizes freely."));
    }
    return true;
}

// The reverse of switch_warp_to_free_transform: whatever the box did is folded into the parked
// homography, and the mesh can be edited again.
bool CanvasWidget::resume_pending_warp_session() {
    if (!free_transform_.active || !pending_warp_.active || document_ == nullptr || !free_transform_.target_layer_id) {
        return false;
    }
    const std::uint64_t id = *free_transform_.target_layer_id;
    // The layer has disappeared meanwhile, so there is nothing to go back to and the free
    // transform ends as well.
    if (document_->find_layer(id) == nullptr) {
        reset_free_transform_session_state();
        update_tool_cursor();
        update();
        notify_transform_controls_changed();
        return false;
    }
    const QTransform session = transform_session_delta();
    Homography homography = pending_warp_.homography;
    const bool composed = !transform_delta_is_identity(session);
    if (composed) {
        // The box transform applies after the old placement. If source (0, 0) was placed at (30,
        // 40) and the box moved 10 to the right, it now lands on (40, 40).
        homography = compose_affine_over_homography(session, homography);
    }
    const std::optional<Homography> inverse = invert_homography(homography);
    if (!inverse) {
        return false;
    }
    // Filled in completely before the reset further down, which clears both the free transform and
    // the parked warp it is read from.
    WarpSession w;
    w.active = true;
    w.layer_id = id;
    w.is_smart_object = pending_warp_.is_smart_object;
    w.mesh = pending_warp_.mesh;
    w.start_mesh = pending_warp_.start_mesh;
    w.homography = homography;
    w.inverse_homography = *inverse;
    w.source_size = pending_warp_.source_size;
    w.style_preset = pending_warp_.style_preset;
    w.style_bend = pending_warp_.style_bend;
    w.source_image = pending_warp_.source_image;
    // Stays set once either the earlier warp or the box has changed something, even if the box is
    // back where it started.
    w.changed = composed || pending_warp_.changed;
    reset_free_transform_session_state();  // drops the pending warp as well
    FreeTransformInternals::open_warp_session(*this, std::move(w));
    return true;
}

// Applies a parked warp and the current box transform in a single bake from the unbent source. If
// the layer is gone, both sessions are closed and the document is left alone.
void CanvasWidget::commit_free_transform_with_pending_warp() {
    Layer* layer = document_ != nullptr && free_transform_.target_layer_id
                       ? document_->find_layer(*free_transform_.target_layer_id)
                       : nullptr;
    if (layer == nullptr) {
        if (free_transform_.active) {
            reset_free_transform_session_state();
        }
        clear_pending_warp();
        update_tool_cursor();
        update();
        notify_transform_controls_changed();
        return;
    }
    const std::uint64_t id = layer->id();
    const QRect old_bounds = qrect_of(layer_bounds_with_effects(*layer, layer->bounds()));
    // A copy, as the bake is given references and calls out through notify_before_edit.
    const PendingWarp pending = pending_warp_;
    const QTransform session = transform_session_delta();
    Homography homography = pending.homography;
    const bool composed = !transform_delta_is_identity(session);
    if (composed) {
        homography = compose_affine_over_homography(session, homography);
    }
    const bool changed = composed || pending.changed;
    QRect baked;
    QString error;
    if (changed) {
        if (FreeTransformInternals::bake_warp_step(*this, id, pending.mesh, homography, pending.source_size,
                                                   pending.source_image, pending.is_smart_object, baked, error)) {
            arm_transform_commit_hold();
        }
    }
    reset_free_transform_session_state();
    update_tool_cursor();
    // When nothing was baked the second rectangle is null, and united then returns the old bounds
    // unchanged.
    document_changed(old_bounds.united(baked));
    disarm_transform_commit_hold_if_settled();
    if (!error.isEmpty()) {
        report_status_error(error);
    } else if (status_callback_) {
        status_callback_(changed ? tr("Warped layer") : tr(kWarpCancelled));
    }
    notify_transform_controls_changed();
}

// Resamples the source through the mesh at full size and replaces the layer's pixels and bounds
// together, since a bend usually changes the size and position of the result. If no grid or image
// can be made, the layer is not written. `dirty` receives the bare pixel rectangle, without
// effects.
bool CanvasWidget::bake_warp_into_layer(Layer& layer, const WarpMeshGrid& mesh, const Homography& homography,
                                        double source_width, double source_height, const QImage& source_image,
                                        bool smart_object, std::uint64_t layer_id, QRect& dirty) {
    (void)source_width;
    (void)source_height;
    (void)layer_id;
    if (!mesh_has_points(mesh) || source_image.isNull()) {
        return false;
    }
    const std::array<double, 8> quad = mapped_box_quad(mesh, homography);
    const std::optional<WarpSurfaceGrid> grid =
        build_warp_surface_grid(mesh, quad, source_image.width(), source_image.height(), 4.0, 128);
    bool resampled = false;
    if (grid) {
        TransformedImage result = resample_warped_rgba8(source_image, *grid, transform_interpolation_);
        if (!result.image.isNull()) {
            layer.set_pixels(pixels_from_image_native(result.image));
            layer.set_bounds(result.rect);
            dirty = qrect_of(result.rect);
            resampled = true;
        }
    }
    return resampled || smart_object;
}

// The shorter array sets the count, so an index below it is valid for both x and y. Without a
// session it is 0, which also makes the position functions refuse every index.
int CanvasWidget::warp_handle_count() const noexcept {
    return warp_.active ? static_cast<int>(std::min(warp_.mesh.x.size(), warp_.mesh.y.size())) : 0;
}

// Handles are numbered row by row: with four columns, row 1, column 2 is index 6. A bad index
// gives (0, 0), which is also a possible position, so check the index first.
QPointF CanvasWidget::warp_handle_document_position(int index) const {
    if (index < 0 || index >= warp_handle_count()) {
        return {};
    }
    const auto [x, y] = apply_homography(warp_.homography, warp_.mesh.x[index], warp_.mesh.y[index]);
    return {x, y};
}

// Moves one mesh point so that it shows at the given document position. A point that cannot be
// mapped or fails the sanity check is ignored, and the handle stays at its last good place.
void CanvasWidget::set_warp_handle_document_position(int index, QPointF document_point) {
    if (index < 0 || index >= warp_handle_count()) {
        return;
    }
    // Back into source pixels: with the layer placed at (30, 40), a drop at (50, 90) stores the
    // mesh point (20, 50).
    const auto [sx, sy] = apply_homography(warp_.inverse_homography, document_point.x(), document_point.y());
    // Under perspective, a point on the horizon has no finite position in the source.
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return;
    }
    WarpMeshGrid candidate = warp_.mesh;
    candidate.x[index] = sx;
    candidate.y[index] = sy;
    if (!warp_mesh_placement_is_sane(candidate, warp_.mesh)) {
        return;
    }
    // Read before the preset is overwritten. During a drag the listeners are told just once, when
    // the mesh stops being a preset, and not on every mouse move.
    const bool was_custom = warp_.style_preset == QLatin1String("warpCustom") && warp_.style_bend == 0.0;
    warp_.mesh = std::move(candidate);
    warp_.style_preset = QStringLiteral("warpCustom");
    warp_.style_bend = 0.0;
    // Rendering is put off while dragging: the preview is marked stale and the widget is asked to
    // repaint.
    if (warp_.handle_drag_active) {
        warp_preview_stale_ = true;
        update();
        if (!was_custom) {
            notify_transform_controls_changed();
        }
        return;
    }
    refresh_warp_preview_cache();
    update();
    notify_transform_controls_changed();
}

// Decides whether a changed mesh may replace the current one. It rejects meshes that come too near
// the horizon of a perspective, map to non-finite numbers or stray far from the document. A mesh
// that is already beyond a limit may still move back towards a good state.
bool CanvasWidget::warp_mesh_placement_is_sane(const WarpMeshGrid& candidate, const WarpMeshGrid& current) const {
    if (!mesh_has_points(candidate) || !mesh_has_points(current)) {
        return false;
    }
    const Homography& h = warp_.homography;
    // The divisor of the perspective mapping. It is constant for an affine placement and passes
    // through zero at the horizon.
    const auto w = [&h](double x, double y) { return h[6] * x + h[7] * y + h[8]; };
    const auto candidate_corners = box_corners(mesh_box(candidate));
    const auto current_corners = box_corners(mesh_box(current));
    // The mean divisor over the current corners serves as the unit, so neither the sign nor the
    // scale of the homography affects the limits below.
    double d = 0.0;
    for (const auto& [x, y] : current_corners) {
        d += w(x, y) / 4.0;
    }
    if (std::abs(d) < 1e-12) {
        return false;
    }
    const auto depth = [&](const auto& corners) {
        double smallest = std::numeric_limits<double>::infinity();
        for (const auto& [x, y] : corners) {
            smallest = std::min(smallest, w(x, y) / d);
        }
        return smallest;
    };
    const double candidate_depth = depth(candidate_corners);
    // With a divisor of 1 − 0.001x and a mesh from x 0 to 200, the mean is 0.9 and the current
    // depth 0.8 / 0.9, about 0.89. Pulling a handle to x = 1000 makes the divisor 0 there, so the
    // move is refused. A mesh that is no worse than the current one passes.
    if (candidate_depth <= 0.001 && candidate_depth < depth(current_corners)) {
        return false;
    }
    const std::array<double, 8> mapped = mapped_box_quad(candidate, h);
    // Written as a negated comparison so that NaN, for which every comparison is false, is caught
    // along with infinity.
    if (std::any_of(mapped.begin(), mapped.end(),
                    [](double v) { return !(std::abs(v) < std::numeric_limits<double>::max()); })) {
        return false;
    }
    const double dw = document_ != nullptr ? document_->width() : 0.0;
    const double dh = document_ != nullptr ? document_->height() : 0.0;
    // The room allowed around the document is twice its longer side but at least 4096 pixels. A
    // 1000 x 800 document lets x run from −4096 to 5096; a 3000 pixel wide one gets a margin of
    // 6000.
    const double m = std::max(2.0 * std::max(dw, dh), 4096.0);
    bool inside = true;
    for (int i = 0; i < 4; ++i) {
        inside = inside && mapped[2 * i] >= -m && mapped[2 * i] <= dw + m && mapped[2 * i + 1] >= -m &&
                 mapped[2 * i + 1] <= dh + m;
    }
    if (inside) {
        return true;
    }
    const auto mapped_bounds = [](const std::array<double, 8>& q) {
        MeshBox b{q[0], q[1], q[0], q[1]};
        for (int i = 1; i < 4; ++i) {
            b.min_x = std::min(b.min_x, q[2 * i]);
            b.max_x = std::max(b.max_x, q[2 * i]);
            b.min_y = std::min(b.min_y, q[2 * i + 1]);
            b.max_y = std::max(b.max_y, q[2 * i + 1]);
        }
        return b;
    };
    const MeshBox c = mapped_bounds(mapped);
    const MeshBox r = mapped_bounds(mapped_box_quad(current, h));
    // Outside that room a mesh is still accepted if no side of its box moves outward, so a layer
    // that started far away can be edited and brought back.
    return c.min_x >= r.min_x && c.min_y >= r.min_y && c.max_x <= r.max_x && c.max_y <= r.max_y;
}

std::array<double, 8> CanvasWidget::warp_document_quad() const { return mapped_box_quad(warp_.mesh, warp_.homography); }

// Replaces the mesh with one generated for the preset, which discards earlier handle moves. An
// unknown preset or a failed generation leaves mesh, preset and bend as they were.
void CanvasWidget::apply_warp_style_preset(const QString& preset, double bend) {
    if (!warp_.active) {
        return;
    }
    // Taken before anything changes, as the state that undoing this step returns to.
    const TransformSessionStep before = current_transform_session_step();
    // The custom preset has no shape of its own: the current mesh stays and just the name and bend
    // change, so no new preview is needed.
    if (preset == QLatin1String("warpCustom")) {
        warp_.style_preset = preset;
        warp_.style_bend = bend;
        if (!warp_.style_drag_active) {
            record_transform_session_step(before, false);
            notify_transform_controls_changed();
        }
        return;
    }
    // The generator works in source pixels like the mesh it replaces, so the homography needs no
    // change.
    const double w = warp_.source_size.width();
    const double h = warp_.source_size.height();
    const std::optional<WarpMeshGrid> mesh = preset == QLatin1String("velmorCylinderWrap")
                                                 ? generate_cylinder_wrap_warp_mesh(bend, w, h)
                                                 : generate_style_warp_mesh(preset.toStdString(), bend, false, w, h);
    if (!mesh || !mesh_has_points(*mesh)) {
        return;
    }
    // Raised to 4 x 4 where possible, so the preset can go on being edited with the usual sixteen
    // handles.
    warp_.mesh = cubic_mesh(*mesh);
    warp_.style_preset = preset;
    warp_.style_bend = bend;
    // While the bend is being dragged no step is recorded and no preview is rendered here;
    // end_warp_style_drag does both once.
    if (warp_.style_drag_active) {
        warp_preview_stale_ = true;
        update();
        return;
    }
    record_transform_session_step(before, false);
    refresh_warp_preview_cache();
    update();
    notify_transform_controls_changed();
}

// Keeps the state from before the drag, so all bend values passed through on the way become one
// undo step. It does not start during a handle drag.
void CanvasWidget::begin_warp_style_drag() {
    if (!warp_.active || warp_.style_drag_active || warp_.handle_drag_active) {
        return;
    }
    warp_.style_drag_active = true;
    warp_.style_drag_start_step = current_transform_session_step();
}

void CanvasWidget::end_warp_style_drag() {
    if (!warp_.style_drag_active) {
        return;
    }
    // Cleared before the refresh, which would otherwise render at drag quality and leave that on
    // screen.
    warp_.style_drag_active = false;
    if (!warp_.active) {
        return;
    }
    record_transform_session_step(warp_.style_drag_start_step, false);
    refresh_warp_preview_cache();
    update();
    notify_transform_controls_changed();
}

// Compares in widget pixels, so handles are equally easy to hit at any zoom. A handle at (100,
// 100) takes points from 93 to 107 on both axes. Where handles overlap, the lowest index wins; −1
// means none was hit.
int CanvasWidget::warp_handle_at(QPointF widget_point) const {
    const int count = warp_handle_count();
    for (int i = 0; i < count; ++i) {
        const QPointF p = widget_position_f(warp_handle_document_position(i));
        if (std::abs(widget_point.x() - p.x()) <= kWarpHandleHalf &&
            std::abs(widget_point.y() - p.y()) <= kWarpHandleHalf) {
            return i;
        }
    }
    return -1;
}

bool CanvasWidget::begin_warp_handle_drag(QPointF widget_point) {
    const int handle = warp_handle_at(widget_point);
    if (handle < 0) {
        return false;
    }
    // Saved before the handle moves, for the single undo step recorded when the drag ends.
    warp_.drag_start_step = current_transform_session_step();
    warp_.handle_drag_active = true;
    warp_.drag_handle = handle;
    update();
    return true;
}

void CanvasWidget::finish_warp_handle_drag(QPointF document_point) {
    if (!warp_.handle_drag_active) {
        return;
    }
    const int handle = warp_.drag_handle;
    // Cleared before the last move, so set_warp_handle_document_position takes its settled path
    // and renders the preview at full quality.
    warp_.handle_drag_active = false;
    set_warp_handle_document_position(handle, document_point);
    // Still set if the final point was refused. The last accepted position has then not been
    // rendered yet, so that is done here.
    if (warp_preview_stale_) {
        refresh_warp_preview_cache();
    }
    warp_.drag_handle = -1;
    // Recorded after the final move, so the step spans the whole drag from press to release.
    record_transform_session_step(warp_.drag_start_step, false);
    update();
}

// Draws the mesh as curves with the handles on top. Positions are mapped to the widget first, so
// line widths and handle sizes do not change with the zoom.
void CanvasWidget::draw_warp_transform(QPainter& painter) const {
    const WarpMeshGrid& mesh = warp_.mesh;
    // The product check keeps every row and column index inside the arrays, and at least two rows
    // and columns guarantee that index 1 exists.
    if (!warp_.active || !mesh_has_points(mesh) || mesh.columns < 2 || mesh.rows < 2 ||
        static_cast<std::size_t>(mesh.columns) * mesh.rows != mesh.x.size()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QColor border = theme().canvas_layer_selection_border;
    painter.setPen(QPen(border, 1.0, Qt::SolidLine));
    const auto point = [&](int r, int c) {
        return widget_position_f(warp_handle_document_position(r * mesh.columns + c));
    };
    const auto curve = [&](QPointF a, QPointF b, QPointF c, QPointF d) {
        QPainterPath path(a);
        path.cubicTo(b, c, d);
        painter.drawPath(path);
    };
    const int last_column = mesh.columns - 1;
    const int last_row = mesh.rows - 1;
    // Each row is one cubic Bézier with the mesh points as control points, so a curve runs through
    // its end handles but usually just near the middle two. With three columns the last point is
    // used twice, as 0, 1, 2, 2.
    for (int r = 0; r < mesh.rows; ++r) {
        curve(point(r, 0), point(r, 1), point(r, std::min(last_column, 2)), point(r, last_column));
    }
    for (int c = 0; c < mesh.columns; ++c) {
        curve(point(0, c), point(1, c), point(std::min(last_row, 2), c), point(last_row, c));
    }
    painter.setPen(QPen(QColor(10, 14, 20, 255), 1.0));
    for (int r = 0; r < mesh.rows; ++r) {
        for (int c = 0; c < mesh.columns; ++c) {
            const int index = r * mesh.columns + c;
            const bool dragged = warp_.handle_drag_active && warp_.drag_handle == index;
            painter.setBrush(dragged ? border : QColor(245, 248, 252, 255));
            const QPointF p = point(r, c);
            const bool row_edge = r == 0 || r == last_row;
            const bool column_edge = c == 0 || c == last_column;
            // The shape tells the handles apart: squares at the corners, circles elsewhere,
            // slightly larger on the edges than inside.
            if (row_edge && column_edge) {
                painter.drawRect(QRectF(p.x() - 4.0, p.y() - 4.0, 8.0, 8.0));
            } else {
                const double radius = row_edge || column_edge ? 3.5 : 3.0;
                painter.drawEllipse(p, radius, radius);
            }
        }
    }
    painter.restore();
}

}  // namespace velmor::ui
