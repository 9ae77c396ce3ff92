// The Selection Brush: the stroke that paints coverage into its plane and is
// combined with the selection on release, its cursor, and the tinted overlay
// drawn from a bounded cache of 128 × 128 tiles at no more than device
// resolution, patched row by row while the brush paints. GUI thread only.

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Begin, extend and finish or cancel drive one stroke, and they meet in the stamp step, which adds
// coverage to the stroke object, re-renders the touched rows of cached tiles and requests a
// repaint. The selection is combined with the stroke at finish; until then the tint renderer
// blends the stroke plane over the selection's coverage as it draws. Tiles are keyed by their
// top-left corner in tile space, which is document space times tile_scale, so keys are meaningless
// under another scale. Drawing creates missing tiles and evicts old ones; cancelling drops the
// painted ones.
constexpr int kTile = 128;

[[nodiscard]] QRect to_qrect(const Rect& r) { return r.empty() ? QRect() : QRect(r.x, r.y, r.width, r.height); }

// The tile pixel that holds document coordinate c at scale s < 1.
[[nodiscard]] int tile_index(int c, double s) {
    // The product is a first guess that the two loops correct until n and tile_start agree. At s =
    // 0.3 and c = 3 the guess is 0, but pixel 1 starts at floor(1 / 0.3) = 3, so n becomes 1,
    // which covers 3 to 5. Without this, a patch could miss the pixel that really holds c.
    int n = static_cast<int>(std::floor(c * s));
    while (static_cast<int>(std::floor((n + 1) / s)) <= c) {
        ++n;
    }
    while (n > 0 && static_cast<int>(std::floor(n / s)) > c) {
        --n;
    }
    return std::max(n, 0);
}

// The first document coordinate tile pixel n covers.
[[nodiscard]] int tile_start(int n, double s) { return s >= 1.0 ? n : static_cast<int>(std::floor(n / s)); }

// Maps both inclusive corners, so the result holds each tile pixel the rectangle touches, even
// partly. At s = 0.5, document columns 3 to 6 give tile columns 1 to 3.
[[nodiscard]] QRect tile_space_rect(const QRect& rect, double s) {
    if (s >= 1.0 || rect.isEmpty()) {
        return rect;
    }
    return QRect(QPoint(tile_index(rect.left(), s), tile_index(rect.top(), s)),
                 QPoint(tile_index(rect.right(), s), tile_index(rect.bottom(), s)));
}

// The document rectangle a tile-space rectangle covers.
[[nodiscard]] QRect document_rect_of_tiles(const QRect& t, double s) {
    if (s >= 1.0 || t.isEmpty()) {
        return t;
    }
    // The far edge is one before the start of the next tile pixel, which makes neighbouring
    // rectangles meet without gap or overlap. At s = 0.3, tile pixel 1 alone gives 3 to 6 - 1 = 5.
    return QRect(QPoint(tile_start(t.left(), s), tile_start(t.top(), s)),
                 QPoint(tile_start(t.right() + 1, s) - 1, tile_start(t.bottom() + 1, s) - 1));
}

// Calls visit with the key of each tile that t touches; columns 100 to 300 give keys 0, 128 and
// 256. The division truncates toward zero, so t must not have negative coordinates; callers clip
// to the document first.
template <typename Visit>
void for_selection_tiles(const QRect& t, Visit&& visit) {
    if (t.isEmpty()) {
        return;
    }
    for (int ty = t.top() / kTile; ty <= t.bottom() / kTile; ++ty) {
        for (int tx = t.left() / kTile; tx <= t.right() / kTile; ++tx) {
            visit(QPoint(tx * kTile, ty * kTile));
        }
    }
}

// Reused per thread, only growing, so the renderer allocates nothing per call.
struct TintScratch {
    // xb and yb hold the document coordinates where tile columns and rows begin, plus one closing
    // entry; row holds a blended line of coverage and sums the running total for each column.
    std::vector<int> xb;
    std::vector<int> yb;
    std::vector<std::uint8_t> row;
    std::vector<std::uint32_t> sums;
};

TintScratch& tint_scratch() {
    thread_local TintScratch scratch;
    return scratch;
}

[[nodiscard]] int round_half_away(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ---- Stroke.

void CanvasWidget::begin_selection_brush_stroke(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    if (document_ == nullptr) {
        return;
    }
    // Captured before anything else, because finish records history from this snapshot and
    // restores it when nothing was painted.
    capture_selection_before_edit();
    // Modes other than Subtract act as Add. This must be set before the first stamp, since
    // patching tiles already blends by it.
    gesture_selection_operation_ =
        selection_operation(modifiers) == SelectionMode::Subtract ? SelectionMode::Subtract : SelectionMode::Add;
    selection_brush_.in_stroke = true;
    selection_brush_.stroke.emplace(document_->width(), document_->height(), selection_brush_size_,
                                    selection_brush_hardness_, selection_brush_opacity_);
    // The reset empties live_region, so the starting outline has to be assigned after it.
    reset_selection_brush_live_outline();
    selection_brush_.live_region = outlined_selection_region();
    selection_brush_.last_point = document_point;
    // A segment of zero length, so that a click without movement still stamps.
    stamp_selection_brush_segment(document_point, document_point);
}

void CanvasWidget::extend_selection_brush_stroke(QPoint document_point) {
    if (!selection_brush_.in_stroke || document_point == selection_brush_.last_point) {
        return;
    }
    stamp_selection_brush_segment(selection_brush_.last_point, document_point);
    selection_brush_.last_point = document_point;
}

void CanvasWidget::stamp_selection_brush_segment(QPoint from, QPoint to) {
    if (!selection_brush_.stroke) {
        return;
    }
    // The stamp replaces what last_changed reports, so the tile patch and the repaint below must
    // use it before the next stamp.
    selection_brush_.stroke->stamp(from.x(), from.y(), to.x(), to.y());
    const QRect changed = to_qrect(selection_brush_.stroke->last_changed());
    if (changed.isEmpty()) {
        return;
    }
    // Gathers the area of several stamps until the outline tracer takes it, because stamps can
    // arrive faster than traces finish.
    selection_brush_.live_dirty = selection_brush_.live_dirty.isNull() ? changed
                                                                       : selection_brush_.live_dirty.united(changed);
    patch_selection_brush_tiles();
    update(widget_rect_for_document_rect(changed));
}

void CanvasWidget::cancel_selection_brush_stroke() {
    if (!selection_brush_.stroke) {
        return;
    }
    // The bounds are read while the stroke exists; the tiles under them still show its paint and
    // have to be dropped once it is gone.
    const QRect painted = to_qrect(selection_brush_.stroke->stroke_bounds());
    selection_brush_.in_stroke = false;
    selection_brush_.stroke.reset();
    reset_selection_brush_live_outline();
    clear_selection_before_edit();
    invalidate_selection_brush_tiles(painted);
    if (!painted.isEmpty()) {
        update(widget_rect_for_document_rect(painted));
    }
}

void CanvasWidget::finish_selection_brush_stroke() {
    if (!selection_brush_.in_stroke) {
        return;
    }
    // Has to run before in_stroke is cleared, as the live paths are returned only during a stroke.
    std::optional<SelectionOutlineScreenPaths> bridge = selection_brush_live_outline_paths();
    selection_brush_.in_stroke = false;
    // With no live trace yet, as after a quick click, the cached outline can serve as the bridge,
    // provided it matches the current revision and was built for exactly this view.
    if (!bridge && outline_screen_valid_ && outline_cache_revision_ == selection_outline_revision_) {
        const OutlineScreenKey& k = outline_screen_key_;
        if (k.zoom == zoom_ && k.pan == pan_ && k.rotation == rotation_degrees_ &&
            k.widget_rect == QRect(0, 0, width(), height())) {
            bridge = outline_screen_paths_;
        }
    }
    // Moving from an optional leaves it engaged, so the member is also reset; drawing and patching
    // test it to see whether a stroke exists.
    std::optional<SelectionBrushStroke> stroke = std::move(selection_brush_.stroke);
    selection_brush_.stroke.reset();
    reset_selection_brush_live_outline();
    const QRect painted = stroke ? to_qrect(stroke->stroke_bounds()) : QRect();
    // Nothing was painted, so the selection goes back to the snapshot and no history entry is
    // recorded.
    if (document_ == nullptr || !stroke || painted.isEmpty()) {
        restore_selection_before_edit();
        clear_selection_before_edit();
        update();
        return;
    }
    QImage mask(painted.size(), QImage::Format_Grayscale8);
    const std::vector<std::uint8_t> coverage = stroke->painted_coverage();
    // Copied row by row because QImage pads scan lines to four bytes while the coverage is packed:
    // a width of 5 takes 5 bytes there but 8 in the image.
    for (int y = 0; y < painted.height(); ++y) {
        std::memcpy(mask.scanLine(y), coverage.data() + static_cast<std::size_t>(y) * painted.width(),
                    static_cast<std::size_t>(painted.width()));
    }
    // The old value is put back after the combine, so later selection changes clear the tiles
    // again.
    const bool kept = selection_brush_.keep_tiles;
    // The tiles already show this combination.
    selection_brush_.keep_tiles = true;
    combine_selection_from_mask(painted, std::move(mask));
    selection_brush_.keep_tiles = kept;
    show_status(gesture_selection_operation_ == SelectionMode::Subtract
                    ? tr("Selection Brush subtracted from the selection")
                    : tr("Selection Brush added to the selection"));
    // Uses the snapshot taken at the start of the stroke, so it must come before the snapshot is
    // cleared.
    record_selection_history(tr("Selection Brush"), selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    refresh_info_display();
    if (has_selection()) {
        // Started after the combine because it reads the new region and revision, and because a
        // selection change would discard the bridge. Without a bridge, empty paths are stored.
        trace_selection_outline_in_background(bridge.value_or(SelectionOutlineScreenPaths{}));
    }
    update(widget_rect_for_document_rect(painted));
}

QRect CanvasWidget::selection_brush_stroke_plane_for_testing() const {
    return selection_brush_.stroke ? to_qrect(selection_brush_.stroke->plane_rect()) : QRect();
}

// ---- Cursor.

QCursor CanvasWidget::selection_brush_cursor(SelectionMode mode) const {
    const int d = round_half_away(selection_brush_size_ * zoom_);
    const int side = d < 16 ? 21 : std::min(std::max(d, 3), 155) + 5;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    const int ring = std::min(std::max(d, 3), side - 5);
    const int r = std::max(ring / 2, 2);
    const int c = side / 2;
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        const auto pen = [](const QColor& colour, Qt::PenStyle style) {
            QPen p(colour, 1.0, style, Qt::SquareCap, Qt::BevelJoin);
            return p;
        };
        painter.setPen(pen(QColor(0, 0, 0), Qt::SolidLine));
        painter.drawEllipse(QRect(c - r, c - r, 2 * r, 2 * r));
        // A white ring one pixel inside the black one keeps the outline visible on both light and
        // dark images.
        painter.setPen(pen(QColor(255, 255, 255), Qt::SolidLine));
        painter.drawEllipse(QRect(c - r + 1, c - r + 1, 2 * r - 2, 2 * r - 2));
        if (selection_brush_hardness_ < 100 && ring >= 16) {
            // The dashed ring marks hardness as a share of the radius: radius 20 at hardness 50
            // gives 10. Below 3 pixels it is left out.
            const double h = std::max(r * selection_brush_hardness_ / 100.0, 1.0);
            if (h >= 3.0) {
                painter.setPen(pen(QColor(255, 255, 255), Qt::DashLine));
                painter.drawEllipse(QRectF(c - h, c - h, 2 * h, 2 * h));
            }
        }
        paint_selection_mode_badge(painter, mode == SelectionMode::Subtract ? SelectionMode::Subtract : SelectionMode::Add,
                                   QPointF(c, c));
    }
    return QCursor(pixmap, c, c);
}

// ---- Overlay tiles.

std::uint64_t CanvasWidget::selection_brush_overlay_pixels() const noexcept {
    return static_cast<std::uint64_t>(selection_brush_.tiles.size()) * kTile * kTile;
}

// Builds a table from coverage to premultiplied colour, the form the tile images use. Opacity is a
// percentage: at 50, coverage 255 gives alpha (50 * 255 + 50) / 100 = 128.
std::array<std::uint32_t, 256> CanvasWidget::selection_brush_overlay_colors() const {
    std::array<std::uint32_t, 256> colors{};
    const std::uint32_t p = static_cast<std::uint32_t>(selection_brush_overlay_opacity_);
    const std::uint32_t channels[3] = {static_cast<std::uint32_t>(selection_brush_overlay_color_.red()),
                                       static_cast<std::uint32_t>(selection_brush_overlay_color_.green()),
                                       static_cast<std::uint32_t>(selection_brush_overlay_color_.blue())};
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t a = (p * i + 50) / 100;
        std::uint32_t c[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t xa = channels[k] * a;
            // Divides by 255 with rounding, using shifts: 255 * 128 = 32640, plus 127 and 128 is
            // 32895, and shifted right by 8 that is 128.
            c[k] = (xa + (xa >> 8) + 128) >> 8;
        }
        colors[i] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
    return colors;
}

// Zoom 0.25 on a display with ratio 2 gives 0.5, so a tile pixel stands for 2 × 2 document pixels.
// From 1 upwards tiles stay at document resolution and the painter enlarges them.
double CanvasWidget::selection_brush_overlay_scale() const { return std::min(zoom_ * devicePixelRatioF(), 1.0); }

// Box-averages the coverage under each tile pixel and looks the mean up in colors. tile_rect and
// key are in tile space, coverage_rect in document space, and coverage must start at
// coverage_rect's top-left corner. Pixels of the tile outside tile_rect are left alone, which is
// what lets a patch redo a single row.
void CanvasWidget::render_selection_brush_tint(QImage& tile, QPoint key, QRect tile_rect,
                                               const std::array<std::uint32_t, 256>& colors,
                                               const PixelBuffer& coverage, QRect coverage_rect) const {
    if (tile_rect.isEmpty() || coverage_rect.isEmpty() || document_ == nullptr || tile.isNull()) {
        return;
    }
    const double s = selection_brush_.tile_scale;
    TintScratch& scratch = tint_scratch();
    const int columns = tile_rect.width();
    const int rows = tile_rect.height();
    scratch.xb.resize(std::max<std::size_t>(scratch.xb.size(), static_cast<std::size_t>(columns) + 1));
    scratch.yb.resize(std::max<std::size_t>(scratch.yb.size(), static_cast<std::size_t>(rows) + 1));
    scratch.sums.resize(std::max<std::size_t>(scratch.sums.size(), static_cast<std::size_t>(columns)));
    // Adjacent pixels share a boundary, so no document column is counted twice. At s = 0.3 the
    // starts are 0, 3, 6 and 10, giving widths 3, 3 and 4. The clamp makes pixels on the canvas
    // edge average just the columns that exist.
    for (int k = 0; k <= columns; ++k) {
        scratch.xb[k] = std::clamp(tile_start(tile_rect.left() + k, s), coverage_rect.left(), coverage_rect.right() + 1);
    }
    for (int k = 0; k <= rows; ++k) {
        scratch.yb[k] = std::clamp(tile_start(tile_rect.top() + k, s), coverage_rect.top(), coverage_rect.bottom() + 1);
    }
    const int x_first = scratch.xb[0];
    const int x_end = scratch.xb[columns];
    if (x_first >= x_end) {
        return;
    }
    const int span = x_end - x_first;
    scratch.row.resize(std::max<std::size_t>(scratch.row.size(), static_cast<std::size_t>(span)));
    const bool subtract = gesture_selection_operation_ == SelectionMode::Subtract;
    QRect plane;
    if (selection_brush_.stroke) {
        // Cropped to the rendered area so that x - x_first below stays inside the scratch row.
        plane = to_qrect(selection_brush_.stroke->plane_rect())
                    .intersected(QRect(QPoint(x_first, scratch.yb[0]), QPoint(x_end - 1, scratch.yb[rows] - 1)));
    }
    for (int k = 0; k < rows; ++k) {
        std::fill_n(scratch.sums.begin(), columns, 0u);
        for (int j = scratch.yb[k]; j < scratch.yb[k + 1]; ++j) {
            const std::uint8_t* values = coverage.row(j - coverage_rect.top()).data() + (x_first - coverage_rect.left());
            if (!plane.isEmpty() && j >= plane.top() && j <= plane.bottom()) {
                // The blend goes into a copy, as the coverage buffer is constant and a patch
                // reuses it for further tiles and rows.
                std::memcpy(scratch.row.data(), values, static_cast<std::size_t>(span));
                const std::span<const std::uint8_t> painted = selection_brush_.stroke->plane_row(j);
                // Plane rows are indexed from the uncropped left edge, not from the cropped
                // rectangle's left.
                const int plane_x = selection_brush_.stroke->plane_rect().x;
                for (int x = plane.left(); x <= plane.right(); ++x) {
                    std::uint8_t& v = scratch.row[static_cast<std::size_t>(x - x_first)];
                    const int b = painted[static_cast<std::size_t>(x - plane_x)];
                    // Subtracting scales the selection down, so 200 under paint of 128 becomes 200
                    // * 127 / 255 = 99; adding keeps the larger value, here 200.
                    v = static_cast<std::uint8_t>(subtract ? v * (255 - b) / 255 : std::max<int>(v, b));
                }
                values = scratch.row.data();
            }
            for (int kk = 0; kk < columns; ++kk) {
                std::uint32_t sum = 0;
                for (int x = scratch.xb[kk]; x < scratch.xb[kk + 1]; ++x) {
                    sum += values[x - x_first];
                }
                scratch.sums[kk] += sum;
            }
        }
        auto* line = reinterpret_cast<std::uint32_t*>(tile.scanLine(tile_rect.top() - key.y() + k));
        const int n_rows = scratch.yb[k + 1] - scratch.yb[k];
        for (int kk = 0; kk < columns; ++kk) {
            // A pixel clamped to nothing has n = 0 and turns transparent instead of dividing by
            // zero. Otherwise n / 2 rounds the mean: a sum of 510 over 4 pixels gives 512 / 4 =
            // 128.
            const int n = (scratch.xb[kk + 1] - scratch.xb[kk]) * n_rows;
            line[tile_rect.left() - key.x() + kk] =
                n == 0 ? 0u : colors[static_cast<std::size_t>((n / 2 + scratch.sums[kk]) / static_cast<unsigned>(n))];
        }
    }
}

QImage CanvasWidget::selection_brush_tile(QPoint key, const std::array<std::uint32_t, 256>& colors) const {
    if (document_ == nullptr) {
        return {};
    }
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull()) {
        return {};
    }
    // A new QImage is uninitialised, and a tile across the canvas edge is rendered only in part:
    // with a 200 pixel wide document at scale 1, the tile at 128 fills 72 columns.
    tile.fill(Qt::transparent);
    const double s = selection_brush_.tile_scale;
    const QRect canvas = document_rect();
    const QRect part = QRect(key, QSize(kTile, kTile)).intersected(tile_space_rect(canvas, s));
    if (!part.isEmpty()) {
        const QRect covered = document_rect_of_tiles(part, s).intersected(canvas);
        render_selection_brush_tint(tile, key, part, colors, selection_coverage_buffer(covered), covered);
    }
    return tile;
}

// Re-renders just the spans of the last stamp, in tiles that are already cached; others are
// rendered whole when next drawn. Working by row rather than by bounding box keeps a long slanted
// segment cheap.
void CanvasWidget::patch_selection_brush_tiles() {
    if (selection_brush_.tiles.isEmpty() || document_ == nullptr || !selection_brush_.stroke) {
        return;
    }
    const std::vector<SelectionBrushSpan>& spans = selection_brush_.stroke->spans();
    const QRect changed = to_qrect(selection_brush_.stroke->last_changed());
    if (spans.empty() || changed.isEmpty()) {
        return;
    }
    const double s = selection_brush_.tile_scale;
    const QRect t = tile_space_rect(changed, s);
    const QRect covered = document_rect_of_tiles(t, s).intersected(document_rect());
    // Fetched once for the whole changed area and shared by the rows below.
    const PixelBuffer coverage = selection_coverage_buffer(covered);
    const std::array<std::uint32_t, 256> colors = selection_brush_overlay_colors();
    const auto index = [s](int c) { return s >= 1.0 ? c : tile_index(c, s); };
    std::size_t i = 0;
    while (i < spans.size()) {
        const int n = index(spans[i].y);
        const int row_end = s >= 1.0 ? n + 1 : tile_start(n + 1, s);
        int lo = spans[i].x_begin;
        int hi = spans[i].x_end;
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].y < row_end) {
            lo = std::min(lo, spans[j].x_begin);
            hi = std::max(hi, spans[j].x_end);
            ++j;
        }
        const int first = index(lo);
        const int last = index(hi - 1);
        const int key_y = n / kTile * kTile;
        // The merged range may cross tile borders, so it is cut at each key.
        for (int key_x = first / kTile * kTile; key_x <= last; key_x += kTile) {
            const auto found = selection_brush_.tiles.find(QPoint(key_x, key_y));
            if (found != selection_brush_.tiles.end()) {
                const QRect one_row(QPoint(std::max(first, key_x), n), QPoint(std::min(key_x + kTile - 1, last), n));
                render_selection_brush_tint(found->image, found.key(), one_row, colors, coverage, covered);
            }
        }
        i = j;
    }
}

void CanvasWidget::invalidate_selection_brush_tiles(QRect document_rect_to_drop) {
    if (document_ == nullptr || selection_brush_.tiles.isEmpty()) {
        return;
    }
    // Uses the scale the tiles were rendered at, not the current view's, because the keys belong
    // to it. A tile touched by a single pixel is dropped whole.
    const QRect t = tile_space_rect(document_rect_to_drop.intersected(document_rect()), selection_brush_.tile_scale);
    for_selection_tiles(t, [this](QPoint key) { selection_brush_.tiles.remove(key); });
}

void CanvasWidget::selection_brush_selection_changed() {
    if (!selection_brush_.keep_tiles) {
        selection_brush_.tiles.clear();
    }
    // The bridge shows the outline from before the change, so it goes even when the tiles are
    // kept.
    selection_brush_.bridge_valid = false;
    selection_brush_.bridge_paths = SelectionOutlineScreenPaths{};
}

void CanvasWidget::draw_selection_brush_overlay(QPainter& painter, const QRectF& target, QRect exposed) {
    if (tool_ != CanvasTool::SelectionBrush || quick_mask_.active || !selection_edges_drawn() || document_ == nullptr ||
        selection_brush_overlay_opacity_ == 0 || document_->width() <= 0 || document_->height() <= 0 ||
        free_transform_floats_selection() || free_transform_targets_selection()) {
        return;
    }
    QRect bounds = selection_region_.boundingRect();
    if (selection_brush_.stroke) {
        const QRect painted = to_qrect(selection_brush_.stroke->stroke_bounds());
        // The stroke may reach beyond the selection, so both areas count; an empty one is left out
        // of the union.
        bounds = bounds.isEmpty() ? painted : (painted.isEmpty() ? bounds : bounds.united(painted));
    }
    if (bounds.isEmpty()) {
        return;
    }
    const double s = selection_brush_overlay_scale();
    // Keys and pixels both depend on the scale, so not one tile survives a change of it.
    if (s != selection_brush_.tile_scale) {
        selection_brush_.tiles.clear();
        selection_brush_.tile_scale = s;
    }
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / document_->width(), target.height() / document_->height());
    // The exposed area is taken back to document space and rounded outward, so partly exposed
    // pixels are drawn too.
    const QRect on_document = painter.worldTransform().inverted().mapRect(QRectF(exposed)).toAlignedRect();
    const QRect visible = bounds.intersected(on_document).intersected(document_rect());
    if (visible.isEmpty()) {
        painter.restore();
        return;
    }
    bool smooth = zoom_ < 1.0;
    if (s < 1.0) {
        painter.scale(1.0 / s, 1.0 / s);
        const QTransform world = painter.worldTransform();
        if (world.type() <= QTransform::TxScale && world.m11() > 0.0 && world.m22() > 0.0) {
            // One tile pixel on one device pixel.
            const double dpr = devicePixelRatioF();
            // For s < 1 the scale is zoom / s = 1 / dpr in theory; setting it exactly removes
            // rounding drift, so smoothing can be off. Rotated or mirrored views keep their
            // transform and the smoothing.
            painter.setWorldTransform(QTransform(1.0 / dpr, 0.0, 0.0, 1.0 / dpr, world.dx(), world.dy()));
            smooth = false;
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const std::array<std::uint32_t, 256> colors = selection_brush_overlay_colors();
    // Tiles drawn in this pass carry this number, which the eviction below uses to recognise them.
    const std::uint64_t clock = ++selection_brush_.draw_clock;
    for_selection_tiles(tile_space_rect(visible, s), [&](QPoint key) {
        auto found = selection_brush_.tiles.find(key);
        if (found == selection_brush_.tiles.end()) {
            found = selection_brush_.tiles.insert(key, SelectionBrushTile{selection_brush_tile(key, colors), clock});
        }
        found->used = clock;
        // A tile whose image could not be allocated stays cached as null and is skipped.
        if (!found->image.isNull()) {
            painter.drawImage(QPointF(key), found->image);
        }
    });
    painter.restore();
    // Bounded, least recently shown first; the tiles of this view stay.
    if (selection_brush_.tiles.size() > kSelectionBrushTileLimit) {
        std::vector<std::pair<std::uint64_t, QPoint>> old;
        for (auto it = selection_brush_.tiles.cbegin(); it != selection_brush_.tiles.cend(); ++it) {
            if (it->used != clock) {
                old.emplace_back(it->used, it.key());
            }
        }
        std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [used, key] : old) {
            if (selection_brush_.tiles.size() <= kSelectionBrushTileLimit) {
                break;
            }
            selection_brush_.tiles.remove(key);
        }
    }
}

}  // namespace velmor::ui
