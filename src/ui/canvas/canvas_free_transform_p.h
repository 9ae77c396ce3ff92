#pragma once

// Helpers shared by the Free Transform preview, handle, commit and script
// files; GUI thread only.

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QStringList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/rect.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/transform_linked_mask.h"

namespace velmor::ui {

namespace free_transform_detail {

// R(degrees), clockwise on screen: (x, y) -> (x cos a - y sin a, x sin a + y cos a).
[[nodiscard]] inline QPointF rotated(QPointF p, double degrees) {
    const double a = degrees * M_PI / 180.0;
    return {p.x() * std::cos(a) - p.y() * std::sin(a), p.x() * std::sin(a) + p.y() * std::cos(a)};
}
// The reference point's offset from the box centre for a half size: the
// anchor's column and row of the 3 x 3 grid; the centre outside 0..8.
[[nodiscard]] inline QPointF anchor_offset(int anchor, double hx, double hy) {
    return anchor_offset_from_center(QSizeF(2.0 * hx, 2.0 * hy), anchor);
}
// Handle geometry in widget pixels, shared by the hit tests of the box and of its distorted quad.
inline constexpr double kHandleHalf = 7.0;       // a handle answers within a 14 x 14 square
inline constexpr double kRotateDistance = 32.0;  // the rotate handle above the top edge
inline constexpr double kEdgeBandOutside = 6.0;  // an edge answers this far outside the box
inline constexpr double kRotateZone = 28.8;      // rotation answers this far from a corner

[[nodiscard]] inline bool is_corner(CanvasWidget::TransformHandle h) noexcept {
    using Handle = CanvasWidget::TransformHandle;
    return h == Handle::TopLeft || h == Handle::TopRight || h == Handle::BottomRight || h == Handle::BottomLeft;
}
[[nodiscard]] inline bool is_edge(CanvasWidget::TransformHandle h) noexcept {
    using Handle = CanvasWidget::TransformHandle;
    return h == Handle::Top || h == Handle::Right || h == Handle::Bottom || h == Handle::Left;
}
// The corner handles at the two ends of an edge handle.
[[nodiscard]] inline std::pair<CanvasWidget::TransformHandle, CanvasWidget::TransformHandle> edge_corner_handles(
    CanvasWidget::TransformHandle h) noexcept {
    using Handle = CanvasWidget::TransformHandle;
    switch (h) {
        case Handle::Top:
            return {Handle::TopLeft, Handle::TopRight};
        case Handle::Right:
            return {Handle::TopRight, Handle::BottomRight};
        case Handle::Bottom:
            return {Handle::BottomRight, Handle::BottomLeft};
        case Handle::Left:
            return {Handle::BottomLeft, Handle::TopLeft};
        default:
            return {Handle::None, Handle::None};
    }
}
[[nodiscard]] inline bool in_handle_square(QPointF p, QPointF centre) noexcept {
    return std::abs(p.x() - centre.x()) <= kHandleHalf && std::abs(p.y() - centre.y()) <= kHandleHalf;
}

// The selected layers that exist, else the active layer; empty when neither.
[[nodiscard]] inline std::vector<std::uint64_t> existing_selected_or_active_ids(const Document& document,
                                                                                std::vector<std::uint64_t> ids) {
    std::erase_if(ids, [&document](std::uint64_t id) { return document.find_layer(id) == nullptr; });
    if (ids.empty() && document.active_layer_id()) {
        ids = {*document.active_layer_id()};
    }
    return ids;
}

// Every edge on the nearest whole pixel, at least 1 x 1.
[[nodiscard]] inline QRectF snap_transform_rect_to_pixel_grid(const QRectF& r) {
    const double left = std::floor(r.x() + 0.5);
    const double top = std::floor(r.y() + 0.5);
    const double right = std::max(std::floor(r.x() + r.width() + 0.5), left + 1.0);
    const double bottom = std::max(std::floor(r.y() + r.height() + 0.5), top + 1.0);
    return {left, top, right - left, bottom - top};
}
inline constexpr const char* kRasterizeToDistort = "Rasterize the layer to distort it";

// Rounded half away from zero on every side value (x, y, width, height).
[[nodiscard]] inline QRect rounded_rect(const QRectF& r) {
    return {static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())),
            static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))};
}
[[nodiscard]] inline Rect rect_of(const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }
[[nodiscard]] inline QRect qrect_of(const Rect& r) {
    return r.empty() ? QRect() : QRect(r.x, r.y, r.width, r.height);
}
// (m11, m12, m21, m22, dx, dy) of the map's affine part.
[[nodiscard]] inline LayerAffineTransform affine_of(const QTransform& t) {
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}
// Row-major column-vector form of the map's 3 × 3 matrix.
[[nodiscard]] inline std::array<double, 9> homography_of(const QTransform& t) {
    return {t.m11(), t.m21(), t.dx(), t.m12(), t.m22(), t.dy(), t.m13(), t.m23(), t.m33()};
}

}  // namespace free_transform_detail

// The stored text transform: "velmor.text.transform", else the PSD one.
[[nodiscard]] std::optional<LayerAffineTransform> stored_text_transform_for_layer(const Layer& layer);
// Vector data through the map (projective when it is), an unlinked vector
// mask left where it was; throws as the vector transforms do.
void transform_keeping_unlinked_vector_mask(const Document& document, Layer& layer, const QTransform& map);
[[nodiscard]] bool transform_delta_is_identity(const QTransform& t) noexcept;
[[nodiscard]] Homography compose_affine_over_homography(const QTransform& affine, const Homography& h) noexcept;
// 1 or -1 for a strictly convex quad of that winding, 0 otherwise.
[[nodiscard]] int convex_quad_winding(const std::array<QPointF, 4>& quad) noexcept;
// The compositing decision of a single target's preview and its helpers.
[[nodiscard]] bool transform_preview_needs_compositing(const Document& document, const Layer& layer);
[[nodiscard]] bool visible_content_composites_above(const std::vector<Layer>& layers, std::uint64_t id, bool& seen);
[[nodiscard]] bool layer_has_visible_content_above(const Document& document, std::uint64_t id);
[[nodiscard]] bool raster_mask_affects_render(const LayerMask& mask);
[[nodiscard]] bool layer_has_rendered_advanced_blending(const Layer& layer);
// The layers clipped to a pixel base: those directly above it, clipped and not groups.
[[nodiscard]] std::vector<const Layer*> clip_run_members(const Document& document, const Layer& layer);
// The base's clipped members may be drawn once over the transformed base instead of composited again.
[[nodiscard]] bool transform_clip_group_preview_possible(const Document& document, const Layer& layer);
// The layer alone with its style over `rect` (pixels off the canvas too), at most 4,000,000 pixels.
[[nodiscard]] QImage render_transform_styled_proxy(const Document& document, std::uint64_t layer_id, const QRect& rect);

// One composited preview render: what it needs is copied, so it may run on a worker.
struct TransformCompositeJob {
    std::shared_ptr<const Document> document;  // the snapshot or the live document (not owned then)
    std::uint64_t layer_id = 0;
    QImage source;
    std::optional<TransformLinkedMaskSource> mask_source;
    struct Floating {
        std::shared_ptr<const Document> preview;  // the document with the float's hole
        PixelBuffer base_pixels;
        Rect layer_bounds{};
        bool fill_hole = false;
    };
    std::optional<Floating> floating;
    QTransform to_document;
    QTransform delta;
    bool single_patch = false;
    TransformInterpolation interpolation = TransformInterpolation::bicubic_automatic;
};
struct TransformCompositeResult {
    std::vector<RenderedDocumentPatch> patches;
    QRect rect;  // null when there are none
};
// The patches of the layer with its transformed pixels in place; none when
// the layer or the resampled image is missing. May throw.
[[nodiscard]] TransformCompositeResult render_transform_composite(const TransformCompositeJob& job);

// Private steps of the canvas's transform code.
struct FreeTransformInternals {
    static void commit_single(CanvasWidget& canvas);
    // The before-edit announcement of a commit; false when a scripted gate
    // refused it, and the session was closed unwritten.
    static bool announce_edit(CanvasWidget& canvas, const QString& label);
    // The session did not change the box.
    [[nodiscard]] static bool session_unchanged(const CanvasWidget& canvas);
    static void drop_preview_caches(CanvasWidget& canvas);
    // Empties the base and ends a base render in flight.
    static void drop_base(CanvasWidget& canvas);
    // Starts the composited render of `job` on a worker for that generation.
    static void start_composite_worker(CanvasWidget& canvas, TransformCompositeJob job);
    // Closes the session without writing: reset, cursor, repaint, notification.
    static void close_unwritten(CanvasWidget& canvas);
    // The warp baked into the layer as one "Warp Transform" step (a smart-filter layer from a copy of the
    // document); `baked` grows by the changed area; false only when a copy failed and was put back.
    static bool bake_warp_step(CanvasWidget& canvas, std::uint64_t id, const WarpMeshGrid& mesh,
                               const Homography& homography, QSizeF source_size, const QImage& source_image,
                               bool smart_object, QRect& baked, QString& error);
    // Installs a filled warp state: caches dropped, the source prepared, the status hint shown.
    static void open_warp_session(CanvasWidget& canvas, CanvasWidget::WarpSession warp);
    [[nodiscard]] static bool preview_suppressed(const CanvasWidget& canvas) {
        return canvas.free_transform_committing_;
    }
    // The single-target drag shows the styled proxy.
    [[nodiscard]] static bool styled_proxy_shown(const CanvasWidget& canvas) {
        return canvas.transform_proxy_preview_active_ && canvas.free_transform_.targets.empty() &&
               !canvas.transform_styled_proxy_image_.isNull() && canvas.transform_styled_proxy_rect_.isValid();
    }
};

}  // namespace velmor::ui
