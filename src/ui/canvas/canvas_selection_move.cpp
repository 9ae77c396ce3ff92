// Moving the selection outline: a drag that starts inside the selection with
// a selection tool shows the selection held at the press moved by the
// pointer's travel (shifting the cached outline while nothing is clipped),
// and the arrow keys nudge it. Drags and nudges record mergeable "Move
// Selection" steps, so a run of them is one undo step.

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/selection/selection_alpha.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// The tools whose press inside the selection moves it, and those the arrows nudge it with.
[[nodiscard]] bool moves_selection(CanvasTool tool) noexcept {
    switch (tool) {
        case Marquee:
        case EllipticalMarquee:
        case Lasso:
        case MagneticLasso:
        case MagicWand:
        case PolygonalLasso: return true;
        default: return false;
    }
}

// The polygonal lasso can drag a selection but is left out for the arrow keys.
[[nodiscard]] bool nudges_selection(CanvasTool tool) noexcept { return moves_selection(tool) && tool != PolygonalLasso; }

[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

[[nodiscard]] QString translated(const char* text) {
    // The context names the class explicitly because these free functions have no tr() of their
    // own; it has to match the class name for the translations to be found.
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Shifts a copy and leaves the snapshot's shape alone. A selection that had no marquee shape still
// has none after the move.
[[nodiscard]] std::optional<MarqueeShape> moved_shape(const std::optional<MarqueeShape>& shape, QPoint offset) {
    if (!shape) {
        return std::nullopt;
    }
    MarqueeShape moved = *shape;
    moved.rect.translate(offset);
    return moved;
}

}  // namespace

bool CanvasWidget::can_move_selection_at(QPoint document_point, Qt::KeyboardModifiers modifiers) const {
    // A press moves the selection only in New mode without Shift or the subtract modifier, since
    // those combine selections instead. A polygonal or magnetic lasso under way also rules it out,
    // so that its presses are not taken for a move.
    return moves_selection(tool_) &&
           !polygon_lasso_active() && !magnetic_lasso_active() && has_selection() &&
           !modifiers.testFlag(Qt::ShiftModifier) &&
           !tool_modifier_held(ToolModifierRole::SelectionSubtract, tool_, modifiers) &&
           selection_mode_ == SelectionMode::New && selection_region_.contains(document_point);
}

// The offset is the total travel since the press, and each preview starts again from the snapshot
// taken then. Parts pushed off the canvas therefore come back when the pointer returns.
void CanvasWidget::preview_selection_move(QPoint offset) {
    if (offset == selection_move_.offset) {
        return;
    }
    const QPoint previous = selection_move_.offset;
    selection_move_.offset = offset;

    const SelectionSnapshot& before = selection_before_edit_;
    QRegion moved = before.region.translated(offset);
    QRegion moved_outline = (before.outline_region.isEmpty() ? before.region : before.outline_region).translated(offset);
    QImage mask = before.mask;
    QRect mask_rect = mask.isNull() ? QRect() : before.mask_rect.translated(offset);
    bool clipped = false;
    if (document_ != nullptr) {
        const QRect canvas = document_rect();
        // The mask rectangle is tested as well as the region, because it can reach past the canvas
        // when the region does not.
        if (!canvas.contains(moved.boundingRect()) || (!mask.isNull() && !canvas.contains(mask_rect))) {
            clipped = true;
            moved = moved.intersected(canvas);
            moved_outline = moved_outline.intersected(canvas);
            const QRect kept = mask_rect.intersected(canvas);
            if (mask.isNull() || kept.isEmpty()) {
                mask = QImage();
                mask_rect = QRect();
            } else {
                // The part kept is expressed in mask coordinates. A 100 by 50 mask moved to (-20,
                // 10) keeps the document rectangle (0, 10) of 80 by 50, copied from (20, 0) in the
                // mask.
                mask = mask.copy(kept.translated(-mask_rect.topLeft()));
                mask_rect = kept;
            }
        }
    }
    // Unclipped previews move the cached outline; a clipped one changes its shape.
    if (!clipped && !selection_move_.clipped) {
        // The cached outline already includes the previous offset, so it moves by the difference
        // only: going from 5 to 8 shifts it by 3. The preview before must have been unclipped too,
        // or the cache would still hold a cut shape.
        shift_selection_outline(offset - previous);
    } else {
        selection_changed();
    }
    selection_move_.clipped = clipped;

    selection_region_ = moved;
    // After clipping, a mask without partial alpha adds nothing to the region and is dropped. The
    // outline then follows the clipped region exactly.
    if (!moved.isEmpty() && !mask.isNull() && (!clipped || mask_has_partial_alpha(mask))) {
        selection_outline_region_ = moved_outline.isEmpty() ? moved : moved_outline;
        selection_mask_ = mask;
        selection_mask_rect_ = mask_rect;
    } else {
        selection_outline_region_ = moved;
        selection_mask_ = QImage();
        selection_mask_rect_ = QRect();
    }
    // The marquee shape is dropped first and put back only if part of the selection is still on
    // the canvas.
    active_marquee_shape_.reset();
    if (!selection_region_.isEmpty()) {
        active_marquee_shape_ = moved_shape(before.marquee_shape, offset);
    }
}

// Shared by the finished drag and the nudge. Only positions change, so the mask image is passed on
// as it is and still fits its translated rectangle.
void CanvasWidget::set_selection_moved_from(const SelectionSnapshot& source, QPoint offset) {
    if (source.mask.isNull()) {
        set_selection_from_region(source.region.translated(offset));
    } else {
        set_selection_from_mask(source.region.translated(offset), source.mask_rect.translated(offset), source.mask);
    }
    // The shape is assigned after the selection is set, and only if the move left something
    // selected.
    if (has_selection()) {
        active_marquee_shape_ = moved_shape(source.marquee_shape, offset);
    }
}

// Starts from the snapshot of the press, not from the previewed selection, which may already have
// been clipped.
void CanvasWidget::apply_selection_move(QPoint offset) {
    const SelectionSnapshot before = selection_before_edit_;
    set_selection_moved_from(before, offset);
}

void CanvasWidget::nudge_selection(QPoint offset) {
    if (!has_selection()) {
        return;
    }
    // Each nudge starts from the current selection and records its own step. The true passed below
    // lets a run of them merge into one undo step.
    const SelectionSnapshot before = capture_selection_snapshot();
    set_selection_moved_from(before, offset);
    emit_info_for_widget_position(last_widget_position_);
    update();
    record_selection_history(translated("Move Selection"), before, true);
}

// Returns true only if the arrow key was used, so on false the caller can still give the key
// another meaning. Nudges are refused during a drag, which works from its own snapshot.
bool CanvasWidget::nudge_selection_with_arrow(QPoint step) {
    if (step.isNull() || selection_move_.active || !has_selection() ||
        !nudges_selection(tool_)) {
        return false;
    }
    nudge_selection(step);
    return true;
}

bool CanvasWidget::press_selection_move(const QMouseEvent& event, QPoint document_point) {
    if (event.button() != Qt::LeftButton || !can_move_selection_at(document_point, event.modifiers())) {
        return false;
    }
    selection_move_.active = true;
    set_selection_edges_visible(true);
    // The press is kept twice: in widget pixels for the click test on release, which must not
    // depend on zoom, and in document pixels for the offset.
    selection_move_.press_widget = rounded(event.position());
    selection_move_.start = document_point;
    selection_move_.offset = QPoint();
    selection_move_.clipped = false;
    // The snapshot has to exist before the first preview, because previews, the release and a
    // cancel all start from it.
    capture_selection_before_edit();
    gesture_selection_operation_ = SelectionMode::New;
    setCursor(Qt::SizeAllCursor);
    update();
    return true;
}

void CanvasWidget::drag_selection_move(const QMouseEvent& event) {
    preview_selection_move(document_position(rounded(event.position())) - selection_move_.start);
    setCursor(Qt::SizeAllCursor);
    update();
}

void CanvasWidget::release_selection_move(const QMouseEvent& event) {
    selection_move_.active = false;
    const QPoint point = rounded(event.position());
    // A release close to the press counts as a click, even if the pointer went further in between.
    // With Qt's default distance of 10, ending 3 right and 4 down gives 7 and is a click.
    if ((point - selection_move_.press_widget).manhattanLength() < QApplication::startDragDistance()) {
        // A click inside the selection: the tool's own click.
        restore_selection_before_edit();
        // Each click acts at the press point, not the release point. Snapshots for the history are
        // taken after the preview has been undone, so undo does not return to a slightly shifted
        // selection.
        if (tool_ == MagicWand) {
            const SelectionSnapshot before = capture_selection_snapshot();
            begin_processing_operation(QString(), -1);
            magic_wand_select(selection_move_.start, gesture_selection_operation_);
            end_processing_operation();
            record_selection_history(translated("Magic Wand"), before, false);
        } else if (tool_ == Marquee || tool_ == EllipticalMarquee || tool_ == Lasso) {
            const SelectionSnapshot before = capture_selection_snapshot();
            clear_selection();
            record_selection_history(translated("Deselect"), before, false);
        } else if (tool_ == PolygonalLasso) {
            start_polygon_lasso(QPolygon({selection_move_.start}), false);
        } else if (tool_ == MagneticLasso && document_ != nullptr) {
            start_magnetic_lasso(clamped_document_point(*document_, selection_move_.start), Qt::NoModifier);
        }
    } else {
        // Computed again from the release position, since the last preview may have been for an
        // earlier pointer position.
        apply_selection_move(document_position(point) - selection_move_.start);
        record_selection_history(translated("Move Selection"), selection_snapshot_before_edit(), true);
    }
    // Must come after the history step above, which still reads the snapshot.
    clear_selection_before_edit();
    refresh_info_display();
    update_tool_cursor();
    update();
}

void CanvasWidget::cancel_selection_move() {
    if (!selection_move_.active) {
        return;
    }
    selection_move_.active = false;
    // The restore needs the snapshot that the next call discards. A cancelled drag records no
    // history.
    restore_selection_before_edit();
    clear_selection_before_edit();
    update_tool_cursor();
    update();
}

}  // namespace velmor::ui
