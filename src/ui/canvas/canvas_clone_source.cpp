// The clone source of the Clone Stamp and Healing Brush: the source point,
// offset, four slots and the source transform, the translucent preview of
// the source under the brush, the sampled-point mark, and the lazily filled
// sampling image of a clone stroke.

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// The side, in image pixels, of the square tiles in which the sampling image is filled.
// take_clone_source_snapshot sizes its tile flags with it and fill_clone_source_rect indexes them
// with it, so both must use the same value.
constexpr int kCloneTile = 64;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

}  // namespace

// ---- Source, slots, offset and transform.

void CanvasWidget::set_clone_source(QPoint document_point) {
    // A point outside the document works as a request to clear. That path does nothing during a
    // paint stroke, so the old source then stays.
    if (!document_contains(document_point)) {
        clear_clone_source();
        return;
    }
    clone_source_ = document_point;
    clone_source_point_ = document_point;
    // The old offset belonged to the old source point. Marking it invalid makes
    // begin_clone_stroke_source derive a new one from the next press, even in aligned mode.
    clone_offset_valid_ = false;
    update();
    update_tool_cursor();
    report_status_message((tool_ == CanvasTool::HealingBrush ? translated("Healing source set at %1, %2")
                                                             : translated("Clone source set at %1, %2"))
                              .arg(QString::number(document_point.x()), QString::number(document_point.y())));
    notify_clone_source_changed();
}

void CanvasWidget::clear_clone_source() {
    if (!clone_source_ || paint_stroke_active()) {
        return;
    }
    // This must run while clone_source_ still has a value, because clone_overlay_active is false
    // without one and the rectangle at the current brush position would not be added to the
    // repaint.
    invalidate_clone_overlay();
    clone_source_.reset();
    clone_source_offset_ = QPoint();
    clone_offset_valid_ = false;
    update();
    update_tool_cursor();
    invalidate_brush_hover_outline(QRect());
    report_status_message(tool_ == CanvasTool::HealingBrush ? translated("Healing source cleared")
                                                            : translated("Clone source cleared"));
    notify_clone_source_changed();
}

void CanvasWidget::notify_clone_source_changed() {
    if (on_clone_source_changed_) {
        // The copy keeps the callable alive for the length of the call, even if the handler
        // replaces or clears on_clone_source_changed_.
        const auto callback = on_clone_source_changed_;
        callback();
    }
}

CanvasWidget::CloneSourceSlotState CanvasWidget::clone_source_slot_state(int slot) const {
    // The slot in use lives in the clone_source_ members, and its array entry is stale until
    // set_clone_source_slot parks it. It is therefore assembled from the members here, while the
    // other slots come from the array and an index outside 0 to 3 gives a default state.
    if (slot == clone_source_slot_) {
        return CloneSourceSlotState{clone_source_.has_value(), clone_source_point_, clone_source_offset_,
                                    clone_offset_valid_, clone_source_transform_};
    }
    if (slot < 0 || slot > 3) {
        return CloneSourceSlotState{};
    }
    return clone_source_slots_[static_cast<std::size_t>(slot)];
}

void CanvasWidget::set_clone_source_slot(int slot) {
    // Out-of-range numbers are pulled to the nearest slot, so 7 selects slot 3 and -1 selects slot
    // 0. The switch is refused during a paint stroke, whose mapping was built from the current
    // slot.
    slot = std::clamp(slot, 0, 3);
    if (slot == clone_source_slot_ || paint_stroke_active()) {
        return;
    }
    invalidate_clone_overlay();
    // The live state is parked before clone_source_slot_ changes, because clone_source_slot_state
    // reads the members only for the slot that is current. After the change it would return the
    // old array entry of that slot.
    clone_source_slots_[static_cast<std::size_t>(clone_source_slot_)] = clone_source_slot_state(clone_source_slot_);
    clone_source_slot_ = slot;
    const CloneSourceSlotState& parked = clone_source_slots_[static_cast<std::size_t>(slot)];
    clone_source_ = parked.has_source ? std::optional<QPoint>(parked.source) : std::nullopt;
    clone_source_point_ = parked.source;
    clone_source_offset_ = parked.offset;
    clone_offset_valid_ = parked.offset_valid;
    clone_source_transform_ = parked.transform;
    update();
    update_tool_cursor();
    notify_clone_source_changed();
}

void CanvasWidget::set_clone_source_offset(QPoint offset) {
    // An equal offset is skipped only if it is also valid. Setting the same value on an invalid
    // offset still has to go through, since it turns the alignment on again.
    if (paint_stroke_active() || (clone_offset_valid_ && offset == clone_source_offset_)) {
        return;
    }
    // The preview is invalidated on both sides of the change, as the offset decides which part of
    // the source it shows.
    invalidate_clone_overlay();
    clone_source_offset_ = offset;
    clone_offset_valid_ = true;
    invalidate_clone_overlay();
    notify_clone_source_changed();
}

void CanvasWidget::set_clone_alignment_offset(std::optional<QPoint> offset) {
    if (offset) {
        // A value is handed to set_clone_source_offset with its checks. An empty optional drops
        // the validity but keeps the stored offset, so the preview and the next stroke work from
        // the source point again.
        set_clone_source_offset(*offset);
    } else if (clone_offset_valid_ && !paint_stroke_active()) {
        invalidate_clone_overlay();
        clone_offset_valid_ = false;
        invalidate_clone_overlay();
        notify_clone_source_changed();
    }
}

void CanvasWidget::set_clone_source_transform(const CloneSourceTransform& transform) {
    // The comparison and the stored member both use the normalized form, so two inputs that
    // normalize to the same transform cause no repaint and no notification.
    const CloneSourceTransform normal = transform.normalized();
    if (paint_stroke_active() || normal == clone_source_transform_) {
        return;
    }
    clone_source_transform_ = normal;
    invalidate_clone_overlay();
    notify_clone_source_changed();
}

void CanvasWidget::begin_clone_stroke_source(CanvasTool tool, QPoint press_point) {
    take_clone_source_snapshot();
    clone_deep_source_ =
        document_ != nullptr && document_->color_state().depth != BitDepth::u8 ? retouch_source_deep() : PixelBuffer();
    // The offset survives only when aligned mode is on and a valid one exists. Otherwise it is
    // source minus press: source (200, 100) and press (50, 80) give (150, 20), and painting at
    // (60, 80) then reads (210, 100) under an identity transform.
    const bool recomputed = !(clone_aligned_ && clone_offset_valid_);
    if (recomputed) {
        clone_source_offset_ = clone_source_point_ - press_point;
        // Without alignment the offset is left invalid although this stroke uses it, which forces
        // the next stroke to compute its own.
        clone_offset_valid_ = clone_aligned_;
    }
    // The mapping is built after the offset is settled and serves the whole stroke. The source
    // transform applies to the Clone tool; other tools get a default transform.
    clone_source_mapping_ = CloneSourceMapping(
        clone_source_point_.x(), clone_source_point_.y(), clone_source_offset_.x(), clone_source_offset_.y(),
        tool == CanvasTool::Clone ? clone_source_transform_ : CloneSourceTransform{});
    // The notification comes last, so that a handler sees the new offset and the mapping that
    // belongs to it.
    if (recomputed) {
        notify_clone_source_changed();
    }
}

// ---- The translucent source preview.

void CanvasWidget::set_clone_overlay_alt_held(bool held) {
    if (held == clone_overlay_alt_held_) {
        return;
    }
    // Holding Alt can switch clone_overlay_active on or off. The first call covers the state
    // before the flip, the second the state after it, so the preview is repainted both when it
    // vanishes and when it returns.
    invalidate_clone_overlay();
    clone_overlay_alt_held_ = held;
    invalidate_clone_overlay();
}

QPoint CanvasWidget::clone_overlay_center_widget() const { return brush_centre_point(); }

bool CanvasWidget::clone_overlay_active() const {
    // Alt hides the preview except while brush_adjust_ is active. The display image must match the
    // document size because draw_clone_source_overlay addresses it with document coordinates.
    return clone_overlay_shown() && retouch_source_tool_active() && clone_source_.has_value() &&
           !paint_stroke_active() && !has_transient_read_interaction() &&
           !(clone_overlay_alt_held_ && !brush_adjust_.active) && brush_hover_shown_ && !spacebar_panning_ &&
           document_ != nullptr && !display_image_.isNull() &&
           display_image_.size() == QSize(document_->width(), document_->height());
}

QRect CanvasWidget::clone_overlay_widget_rect() const {
    const QPoint c = clone_overlay_center_widget();
    // The half width is the zoomed brush radius rounded up, plus three pixels of margin. A size of
    // 25 at zoom 2 gives 25 + 3 = 28 widget pixels on each side of the centre.
    const int a = static_cast<int>(std::ceil(zoom_ * std::max(active_outline_brush_size(), 1) * 0.5));
    return QRect(QPoint(c.x() - a - 3, c.y() - a - 3), QPoint(c.x() + a + 3, c.y() + a + 3));
}

void CanvasWidget::invalidate_clone_overlay() {
    // The last drawn rectangle is joined with the current one, so a moved brush erases the old
    // preview and paints the new one in a single update. It counts even when the overlay is no
    // longer active, which is how the preview disappears.
    QRect r = clone_overlay_last_rect_;
    if (clone_overlay_active()) {
        r = r.united(clone_overlay_widget_rect());
    }
    if (!r.isEmpty()) {
        update(r);
    }
}

void CanvasWidget::draw_clone_source_overlay(QPainter& painter) {
    // The record is emptied first and set again only after drawing, so each early return leaves it
    // saying that nothing is on screen.
    clone_overlay_last_rect_ = QRect();
    if (!clone_overlay_active()) {
        return;
    }
    const QPoint q = clone_overlay_center_widget();
    const QPoint d = document_position(q);
    const QPoint s = clone_source_point_;
    // Without a valid aligned offset the preview takes the value that a press at this spot would
    // produce in begin_clone_stroke_source, so the source point appears under the brush centre.
    const QPoint offset = clone_aligned_ && clone_offset_valid_ ? clone_source_offset_ : s - d;
    const CloneSourceTransform transform =
        tool_ == CanvasTool::Clone ? clone_source_transform_.normalized() : CloneSourceTransform{};
    const double factor = transform.scale_percent / 100.0;
    // The centre of the source pixel goes to the origin, so that flip, scale and rotation pivot on
    // it, and then to source minus offset. Source (200, 100) with offset (150, 20) moves from
    // (200.5, 100.5) to (50.5, 80.5) in the document, before the view transform.
    QTransform t;
    // Qt composes left to right: the first step applied to a point comes first.
    t = QTransform::fromTranslate(-(s.x() + 0.5), -(s.y() + 0.5)) *
        QTransform::fromScale(transform.flip_horizontal ? -factor : factor,
                              transform.flip_vertical ? -factor : factor) *
        QTransform().rotate(transform.rotation_degrees) *
        QTransform::fromTranslate(s.x() - offset.x() + 0.5, s.y() - offset.y() + 0.5) * view_transform().to_widget();

    const EffectiveBrushInput input = effective_brush_input();
    // The radii have lower bounds so that the ellipse never collapses. Size 40 at zoom 1 with
    // roundness 50 gives 20 by 10 widget pixels, which the brush angle then turns.
    const double rx = std::max(std::max(1, input.size) * zoom_ * 0.5, 1.0);
    const double ry = std::max(rx * input.roundness / 100.0, 0.5);
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0.0, 0.0), rx, ry);
    const QPainterPath footprint = (QTransform().translate(q.x(), q.y()).rotate(input.angle_degrees)).map(ellipse);
    // The document edge in widget coordinates cuts the footprint, so the preview does not spill
    // beyond the canvas, where nothing would be painted.
    const QPointF a = widget_position_f(QPointF(0.0, 0.0));
    const QPointF b = widget_position_f(QPointF(document_->width(), document_->height()));
    QPainterPath frame;
    frame.addRect(QRectF(a, b).normalized());
    const QPainterPath clip = footprint.intersected(frame);
    if (clip.isEmpty()) {
        return;
    }
    const QRectF bounds = clip.boundingRect();
    bool invertible = false;
    const QTransform inverse = t.inverted(&invertible);
    if (!invertible) {
        return;
    }
    // Mapping the clip bounds back gives the part of the image that can be visible, so only that
    // is drawn. The extra pixel on each side feeds smooth scaling at the edges.
    const QRect source = inverse.mapRect(bounds)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(QRect(0, 0, display_image_.width(), display_image_.height()));
    if (source.isEmpty()) {
        return;
    }
    painter.save();
    // The clip path is in widget coordinates and must be set before setTransform, which would
    // otherwise carry it through the source transform.
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.setOpacity(clone_overlay_opacity() / 100.0);
    // An untransformed source at zoom 1 or more is drawn without smoothing, so enlarged pixels
    // keep their hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !transform.is_identity() || zoom_ < 1.0);
    painter.setTransform(t, false);
    painter.drawImage(QRectF(source), display_image_, QRectF(source));
    painter.restore();
    clone_overlay_last_rect_ = bounds.toAlignedRect().adjusted(-2, -2, 2, 2);
}

// ---- The sampled-point mark.

QRect CanvasWidget::retouch_source_indicator_widget_rect(QPoint document_point) const {
    // The half pixel aims at the centre of the document pixel. The rectangle is 20 pixels wide: a
    // centre of 100 covers 91 to 110.
    const QPointF centre = widget_position_f(QPointF(document_point.x() + 0.5, document_point.y() + 0.5));
    const QPoint m(static_cast<int>(std::floor(centre.x())), static_cast<int>(std::floor(centre.y())));
    return QRect(m - QPoint(9, 9), m + QPoint(10, 10));
}

void CanvasWidget::set_retouch_source_indicator(std::optional<QPoint> document_point) {
    if (document_point == retouch_source_indicator_) {
        return;
    }
    // When the mark appears or disappears the whole widget is repainted. A mark that merely moves
    // repaints its old and new rectangles, which keeps the update small during a stroke.
    if (!document_point || !retouch_source_indicator_) {
        retouch_source_indicator_ = document_point;
        update();
        return;
    }
    update(retouch_source_indicator_widget_rect(*retouch_source_indicator_));
    retouch_source_indicator_ = document_point;
    update(retouch_source_indicator_widget_rect(*document_point));
}

// ---- The stroke's sampling image.

void CanvasWidget::end_lazy_clone_source() { lazy_clone_source_.reset(); }

void CanvasWidget::take_clone_source_snapshot() {
    // Both the lazy state and the old image are dropped first, so an early return leaves a null
    // image, on which the 8-bit clone segment code gives up.
    end_lazy_clone_source();
    clone_source_image_ = QImage();
    if (document_ == nullptr) {
        return;
    }
    const QSize size(document_->width(), document_->height());
    const bool layer_mode = retouch_effective_sample_layers() == SampleLayers::current;
    QImage snapshot;
    if (!layer_mode) {
        snapshot = retouch_source_snapshot();
        // An equal cache key means that the snapshot shares its data with the display image. Such
        // a snapshot is copied tile by tile on demand; size and format are tested because the fill
        // copies rows of four-byte pixels at equal coordinates. Any other snapshot becomes the
        // sampling image at once.
        const bool shared = !display_image_.isNull() && !snapshot.isNull() &&
                            snapshot.cacheKey() == display_image_.cacheKey() && snapshot.size() == size &&
                            snapshot.format() == QImage::Format_RGBA8888;
        if (!shared) {
            clone_source_image_ = snapshot;
            return;
        }
    } else if (active_pixel_layer() == nullptr) {
        return;
    }
    // QImage leaves these pixels uninitialised, so a region may be read only after
    // fill_clone_source_rect has covered it. If the allocation fails, the complete snapshot is
    // used instead and no lazy state exists.
    QImage fresh(size, QImage::Format_RGBA8888);
    if (fresh.isNull()) {
        clone_source_image_ = layer_mode ? retouch_source_snapshot() : snapshot;
        return;
    }
    LazyCloneSource lazy;
    if (layer_mode) {
        lazy.layer = *active_pixel_layer();
    } else {
        lazy.composite = std::move(snapshot);
    }
    // Rounding up gives a partial tile at the edge its own flag: a width of 130 needs (130 + 63) /
    // 64 = 3 columns, the last one 2 pixels wide.
    lazy.tile_columns = (size.width() + kCloneTile - 1) / kCloneTile;
    lazy.tile_rows = (size.height() + kCloneTile - 1) / kCloneTile;
    lazy.tile_filled.assign(static_cast<std::size_t>(lazy.tile_columns) * lazy.tile_rows, 0);
    clone_source_image_ = std::move(fresh);
    lazy_clone_source_ = std::move(lazy);
}

void CanvasWidget::fill_clone_source_rect(const QRect& rect) {
    // No lazy state means that the sampling image is already complete, or absent, and there is
    // nothing to fill.
    if (!lazy_clone_source_) {
        return;
    }
    const QRect image_rect = clone_source_image_.rect();
    const QRect area = rect.intersected(image_rect);
    if (area.isEmpty()) {
        return;
    }
    LazyCloneSource& lazy = *lazy_clone_source_;
    // QRect edges are inclusive, hence the <= in both loops. An area from x 60 to 70 touches
    // columns 0 and 1.
    for (int row = area.top() / kCloneTile; row <= area.bottom() / kCloneTile; ++row) {
        for (int column = area.left() / kCloneTile; column <= area.right() / kCloneTile; ++column) {
            std::uint8_t& filled = lazy.tile_filled[static_cast<std::size_t>(row) * lazy.tile_columns + column];
            // A tile is copied once per stroke. Overlapping segments ask for the same tiles again
            // and must find the pixels unchanged.
            if (filled != 0) {
                continue;
            }
            filled = 1;
            ++clone_source_tiles_filled_;
            const QRect tile =
                QRect(column * kCloneTile, row * kCloneTile, kCloneTile, kCloneTile).intersected(image_rect);
            const auto row_bytes = static_cast<std::size_t>(tile.width()) * 4;
            if (lazy.layer) {
                // The sampled part is tile-sized and starts at row 0, while the composite below
                // shares coordinates with the target and is read at the same row and column.
                const QImage part = active_layer_sample_region(*lazy.layer, tile);
                for (int y = 0; y < tile.height(); ++y) {
                    std::memcpy(
                        clone_source_image_.scanLine(tile.top() + y) + static_cast<std::ptrdiff_t>(tile.left()) * 4,
                        part.constScanLine(y), row_bytes);
                }
            } else {
                for (int y = tile.top(); y <= tile.bottom(); ++y) {
                    std::memcpy(clone_source_image_.scanLine(y) + static_cast<std::ptrdiff_t>(tile.left()) * 4,
                                lazy.composite.constScanLine(y) + static_cast<std::ptrdiff_t>(tile.left()) * 4,
                                row_bytes);
                }
            }
        }
    }
}

void CanvasWidget::fill_clone_source_for_destination(const QRect& destination) {
    if (destination.isEmpty() || !lazy_clone_source_) {
        return;
    }
    // With an identity mapping the source area is the destination shifted by the offset, so no
    // corners need mapping.
    if (clone_source_mapping_.identity) {
        fill_clone_source_rect(destination.translated(clone_source_offset_));
        return;
    }
    std::int64_t min_x = INT64_MAX;
    std::int64_t min_y = INT64_MAX;
    std::int64_t max_x = INT64_MIN;
    std::int64_t max_y = INT64_MIN;
    for (const QPoint& corner :
         {destination.topLeft(), destination.topRight(), destination.bottomLeft(), destination.bottomRight()}) {
        const auto [qx, qy] = clone_source_mapping_.map_q8(corner.x(), corner.y());
        // The mapping returns 1/256 pixels, and the shift rounds down for negative values too:
        // 2600 becomes 10 and -1 becomes -1. The extremes of the four corners enclose the rotated
        // or scaled rectangle.
        min_x = std::min(min_x, qx >> 8);
        min_y = std::min(min_y, qy >> 8);
        max_x = std::max(max_x, qx >> 8);
        max_y = std::max(max_y, qy >> 8);
    }
    constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    // The bounds grow by 2 pixels downwards and 3 upwards to take in the neighbours that
    // interpolation reads, so 10 becomes 8 as a minimum and 13 as a maximum. Clamping before the
    // addition keeps the results within ±2^30, so the cast to int cannot overflow.
    const auto low = [](std::int64_t v) { return static_cast<int>(std::clamp(v, -kLimit + 2, kLimit + 2) - 2); };
    const auto high = [](std::int64_t v) { return static_cast<int>(std::clamp(v, -kLimit - 3, kLimit - 3) + 3); };
    fill_clone_source_rect(QRect(QPoint(low(min_x), low(min_y)), QPoint(high(max_x), high(max_y))));
}

}  // namespace velmor::ui
