// Free Transform without a pointer: a script maps the layer's corner quad to
// a new one through an ordinary session, which commits by the same rules as
// a drag; the quad and its convexity rule live here too. GUI thread only.

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"

namespace velmor::ui {

namespace {

const char* const kSelectEditable = "Select an editable pixel layer to transform";
const char* const kNotConvex = "Transform corners must form a convex shape";

// The z part of the cross product of the edges a to b and b to c. With y pointing down, a positive
// value is a clockwise turn on screen: (0,0), (10,0), (10,10) gives 10 * 10 - 0 * 0 = 100.
[[nodiscard]] double cross(QPointF a, QPointF b, QPointF c) noexcept {
    return (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
}

}  // namespace

// Returns 1 when all four corners turn clockwise on screen, -1 when all turn the other way, and 0
// for anything not strictly convex, including repeated or collinear corners. The crossed quad
// (0,0), (10,10), (10,0), (0,10) turns by -100, -100 and then 100, so it gives 0.
int convex_quad_winding(const std::array<QPointF, 4>& quad) noexcept {
    // Starting at 1 keeps the tolerance from falling below 1e-9 for tiny quads. With a largest
    // coordinate of 10000 the tolerance becomes 1e-9 * 1e8 = 0.1.
    double largest = 1.0;
    for (const QPointF& p : quad) {
        largest = std::max({largest, std::abs(p.x()), std::abs(p.y())});
    }
    // Scaled with the coordinates, so large documents are judged like small ones.
    const double tolerance = 1e-9 * largest * largest;
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double turn = cross(quad[i], quad[(i + 1) % 4], quad[(i + 2) % 4]);
        // Infinite or NaN coordinates end up here as well, so such a quad counts as not convex.
        if (!std::isfinite(turn) || std::abs(turn) <= tolerance) {
            return 0;
        }
        const int s = turn > 0.0 ? 1 : -1;
        if (sign != 0 && s != sign) {
            return 0;
        }
        sign = s;
    }
    return sign;
}

// Maps the source rectangle onto the box. QTransform applies the last call to a point first, so
// read it upwards: centre on the origin, scale and flip, rotate, move to the box's centre. For a
// 100 x 50 source at (0,0) and an unrotated 200 x 100 box at (10,10), (100,50) becomes (50,25),
// (100,50) and finally (210,110).
QTransform CanvasWidget::transform_affine_delta() const {
    const FreeTransformSession& s = free_transform_;
    const QRectF& src = s.source_rect;
    const QRectF& box = s.rect;
    QTransform affine;
    affine.translate(box.x() + box.width() / 2.0, box.y() + box.height() / 2.0);
    affine.rotate(s.angle);
    // Sizes below 1 count as 1. That avoids a division by zero for an empty source and keeps a
    // collapsed box from producing a matrix without an inverse, which set_free_transform_quad
    // needs.
    affine.scale(std::max(box.width(), 1.0) * s.flip.x() / std::max(src.width(), 1.0),
                 std::max(box.height(), 1.0) * s.flip.y() / std::max(src.height(), 1.0));
    affine.translate(-(src.x() + src.width() / 2.0), -(src.y() + src.height() / 2.0));
    return affine;
}

// Offsets are in source space and are added before the affine map, so they scale and turn with the
// box: in a box twice the source's size, an offset of (5,0) moves the corner by 10. The order is
// top left, top right, bottom right, bottom left.
std::array<QPointF, 4> CanvasWidget::transform_quad_for_offsets(const std::array<QPointF, 4>& offsets) const {
    const QRectF& src = free_transform_.source_rect;
    const std::array<QPointF, 4> corners{src.topLeft(), src.topRight(), src.bottomRight(), src.bottomLeft()};
    const QTransform a = transform_affine_delta();
    std::array<QPointF, 4> quad{};
    for (std::size_t i = 0; i < 4; ++i) {
        quad[i] = a.map(corners[i] + offsets[i]);
    }
    return quad;
}

// Tells whether the session may take a shape that is not a parallelogram. A text layer anywhere
// among the targets rules it out, and so does a vector mask on a layer that takes part only with
// its mask.
bool CanvasWidget::free_transform_accepts_non_affine() const {
    const FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr) {
        return false;
    }
    if (s.targets_selection) {
        return true;
    }
    if (s.targets.empty()) {
        // For a single target a missing layer means no; in the loop over several targets a missing
        // layer is simply passed over.
        const Layer* layer = s.target_layer_id ? document_->find_layer(*s.target_layer_id) : nullptr;
        return layer != nullptr && !layer_is_text(*layer);
    }
    for (const TransformTarget& target : s.targets) {
        const Layer* layer = document_->find_layer(target.layer_id);
        if (layer != nullptr && layer_is_text(*layer)) {
            return false;
        }
    }
    return std::none_of(s.mask_only_ids.begin(), s.mask_only_ids.end(), [this](std::uint64_t id) {
        const Layer* layer = document_->find_layer(id);
        return layer != nullptr && layer->vector_mask() != nullptr;
    });
}

// Without a session the result is four points at (0,0), so callers should check for an active
// session before they trust the corners.
CanvasWidget::TransformQuad CanvasWidget::free_transform_quad() const {
    if (!free_transform_.active) {
        return {};
    }
    return transform_quad_for_offsets(free_transform_.corner_offsets);
}

// Reaches the requested corners through the offsets alone: box, angle and flip stay as they are,
// and each offset is the corner taken back through the affine map, minus the source corner. All
// refusals come before the first offset is written, so a refused quad leaves the geometry
// unchanged.
bool CanvasWidget::set_free_transform_quad(const TransformQuad& quad) {
    if (!free_transform_.active) {
        return false;
    }
    for (const QPointF& p : quad) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            return false;
        }
    }
    if (convex_quad_winding(quad) == 0) {
        report_status_error(tr(kNotConvex));
        return false;
    }
    // The tolerance follows the size of the coordinates: with a largest value of 1000, corners may
    // be off by 0.001 and still count as a parallelogram.
    const double scale = std::max({1.0, std::abs(quad[0].x()), std::abs(quad[0].y()), std::abs(quad[2].x()),
                                   std::abs(quad[2].y())});
    // The diagonals of a parallelogram share their midpoint, so opposite corners have equal sums.
    // For (0,0), (10,0), (13,5), (3,5) both sums are (13,5) and the difference is zero.
    const QPointF diagonal = (quad[0] + quad[2]) - (quad[1] + quad[3]);
    const bool parallelogram = std::abs(diagonal.x()) <= 1e-6 * scale && std::abs(diagonal.y()) <= 1e-6 * scale;
    // A parallelogram can be reached by scaling, rotating and skewing alone, so it is accepted
    // even for text; only a true distortion needs the permission.
    if (!parallelogram && !free_transform_accepts_non_affine()) {
        report_status_error(tr(free_transform_detail::kRasterizeToDistort));
        return false;
    }
    bool invertible = false;
    const QTransform inverse = transform_affine_delta().inverted(&invertible);
    // The source is cut only after the quad has passed every other check, so a refused one costs
    // no pixel copy.
    if (!invertible || !prepare_free_transform_source()) {
        return false;
    }
    // Both values must be taken before the offsets change: the recorded step needs the state to go
    // back to, and the repaint needs the area the old preview covered.
    const TransformSessionStep before = current_transform_session_step();
    const QRect previous = transform_preview_document_rect();
    const QRectF& src = free_transform_.source_rect;
    const std::array<QPointF, 4> corners{src.topLeft(), src.topRight(), src.bottomRight(), src.bottomLeft()};
    for (std::size_t i = 0; i < 4; ++i) {
        QPointF offset = inverse.map(quad[i]) - corners[i];
        // Rounding noise of the inverse is no distortion: the quad of the box itself changes nothing.
        offset.setX(std::abs(offset.x()) < 1e-9 ? 0.0 : offset.x());
        offset.setY(std::abs(offset.y()) < 1e-9 ? 0.0 : offset.y());
        free_transform_.corner_offsets[i] = offset;
    }
    record_transform_session_step(before, false);
    refresh_transform_composited_preview_cache(false, false);
    update_transform_preview_region(previous);
    update();
    notify_transform_controls_changed();
    return true;
}

// Runs a whole session in one call: open, map the quad, commit or cancel. An empty string means
// success; otherwise the text says why nothing was applied. Callbacks, interpolation, selection
// and flags are borrowed for the run and put back at the end, so a new early return after the swap
// would leave the canvas changed.
QString CanvasWidget::apply_scripted_free_transform(std::uint64_t layer_id,
                                                    const std::function<TransformQuad(const TransformQuad&)>& map_quad,
                                                    std::optional<TransformInterpolation> interpolation,
                                                    std::function<bool()> before_write) {
    const QString refused = tr(kSelectEditable);
    if (document_ == nullptr || free_transform_.active || path_transform_.active) {
        return refused;
    }
    // The session would fall back to the active layer for one it cannot take.
    const Layer* requested = document_->find_layer(layer_id);
    if (requested == nullptr || (requested->kind() != LayerKind::group && !layer_has_movable_pixels(*requested))) {
        return refused;
    }
    QStringList messages;
    // Errors are gathered instead of shown. The replacement refers to the local list, so the
    // owner's callback must be back in place before this function returns.
    auto error_status = std::exchange(error_status_callback_, [&messages](const QString& text) {
        if (!text.isEmpty()) {
            messages << text;
        }
    });
    // Emptied so that the session cannot reach the owner's status line, edit hook or missing-font
    // question during a scripted run.
    auto status = std::exchange(status_callback_, {});
    auto before_edit = std::exchange(before_edit_callback_, {});
    auto missing_font = std::exchange(missing_font_transform_confirm_callback_, {});
    const TransformInterpolation saved_interpolation = transform_interpolation_;
    if (interpolation) {
        transform_interpolation_ = *interpolation;
    }
    const std::vector<std::uint64_t> saved_selection = selected_layer_ids_;
    free_transform_before_write_ = std::move(before_write);
    // The earlier value is remembered and restored at the end, instead of assuming that it was
    // false.
    const bool suppressed = std::exchange(free_transform_committing_, true);
    bool committed = false;
    // begin_free_transform chooses its layer from the selection, so the requested layer has to be
    // the only one selected.
    set_selected_layer_ids({layer_id});
    const auto targets_layer = [this, layer_id] {
        const FreeTransformSession& s = free_transform_;
        return s.target_layer_id == layer_id ||
               std::any_of(s.targets.begin(), s.targets.end(),
                           [layer_id](const TransformTarget& t) { return t.layer_id == layer_id; });
    };
    // A layer the session cannot take must not hand the transform to another one.
    if (begin_free_transform() && !targets_layer()) {
        cancel_free_transform();
    } else if (free_transform_.active) {
        const TransformQuad mapped = map_quad(free_transform_quad());
        if (set_free_transform_quad(mapped)) {
            commit_free_transform();
            committed = true;
        } else {
            cancel_free_transform();
        }
    }
    // Catches a session that is still open after the commit, so that a script does not leave
    // transform handles behind.
    if (free_transform_.active) {
        cancel_free_transform();
    }
    free_transform_before_write_ = {};
    free_transform_committing_ = suppressed;
    if (document_ != nullptr) {
        // The run may have removed layers, so ids that no longer exist are filtered out before the
        // user's selection is restored.
        std::vector<std::uint64_t> kept = saved_selection;
        std::erase_if(kept, [this](std::uint64_t id) { return document_->find_layer(id) == nullptr; });
        set_selected_layer_ids(std::move(kept));
    }
    transform_interpolation_ = saved_interpolation;
    error_status_callback_ = std::move(error_status);
    status_callback_ = std::move(status);
    before_edit_callback_ = std::move(before_edit);
    missing_font_transform_confirm_callback_ = std::move(missing_font);
    // Every message the session gave is the answer: a commit that failed or put the document back is no success.
    if (!messages.isEmpty()) {
        return messages.join(QLatin1Char('\n'));
    }
    // Reached only when the session reported nothing. A run that did not commit still needs an
    // answer, so it gets the general refusal.
    return committed ? QString() : refused;
}

}  // namespace velmor::ui
