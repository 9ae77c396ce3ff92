// The Move tool's layer-selection gesture: a box dragged from empty canvas
// (or with Control) selects every layer it touches, with a live highlight of
// what it would select; a press on one of several selected layers waits for
// the release (select that one) or a drag (move them all). GUI thread only.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QPoint rounded(QPointF p) { return p.toPoint(); }

[[nodiscard]] bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Manhattan distance in widget pixels: with a start distance of 10, a move by (6, 4) is already a
// drag, one by (5, 4) still a click.
[[nodiscard]] bool past_drag_distance(QPoint from, QPoint to) {
    return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

// Appends one entry per leaf, carrying the id that would be selected for it. In group mode that is
// the outermost group around the leaf that is not an artboard; otherwise it is the leaf itself.
// Several entries can therefore share an id.
void collect_candidates(const std::vector<Layer>& layers, unsigned inherited_locks, bool group_mode,
                        std::optional<std::uint64_t> owner, std::vector<CanvasWidget::MoveSelectionCandidate>& out) {
    // Goes from the end of each list, so the last layer's entries come first.
    // finish_move_layer_selection relies on this order when it takes the first match as anchor.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const Layer& layer = *it;
        // Locks add up on the way down: a position lock on a group rules out everything in it,
        // while a locked child only removes its own area from the group's.
        const unsigned locks = inherited_locks | layer.lock_flags();
        if (!layer.visible() || layer.opacity() <= 0.0f || (locks & kLayerLockPosition) != 0) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            // Once an owner is set, nested groups pass it on unchanged. Artboards never own, so a
            // group directly inside one can still become the owner.
            const bool owns = group_mode && !owner && !layer.artboard();
            collect_candidates(layer.children(), locks, group_mode, owns ? std::optional(layer.id()) : owner, out);
            continue;
        }
        if (const std::optional<Rect> bounds = move_layer_outline_bounds(layer); bounds && !bounds->empty()) {
            out.push_back({owner.value_or(layer.id()), QRectF(bounds->x, bounds->y, bounds->width, bounds->height)});
        }
    }
}

}  // namespace

std::vector<CanvasWidget::MoveSelectionCandidate> CanvasWidget::collect_move_selection_candidates() const {
    std::vector<MoveSelectionCandidate> candidates;
    if (document_ != nullptr) {
        collect_candidates(document_->layers(), 0, auto_select_target_ == MoveAutoSelectTarget::Group, std::nullopt,
                           candidates);
    }
    return candidates;
}

std::vector<std::uint64_t> CanvasWidget::move_selection_matches(const std::vector<MoveSelectionCandidate>& candidates,
                                                                const QRectF& box) {
    std::vector<std::uint64_t> ids;
    for (const MoveSelectionCandidate& candidate : candidates) {
        // The test for a known id is needed because the leaves of one group share theirs.
        // Rectangles that only meet at an edge do not intersect: a layer spanning x 10 to 20 is
        // missed by a box starting at 20.
        if (candidate.rect.intersects(box) && !contains(ids, candidate.id)) {
            ids.push_back(candidate.id);
        }
    }
    return ids;
}

// Works for a drag in any direction, and is cut to the canvas. A box lying wholly outside comes
// back without area, which the callers treat as selecting nothing.
QRectF CanvasWidget::move_layer_selection_box(QPointF a, QPointF b) const {
    if (document_ == nullptr) {
        return QRectF();
    }
    return QRectF(a, b).normalized().intersected(QRectF(0, 0, document_->width(), document_->height()));
}

void CanvasWidget::begin_move_layer_selection(const QMouseEvent& event, const Layer* pick, bool marquee) {
    if (document_ == nullptr || event.button() != Qt::LeftButton) {
        return;
    }
    MoveLayerSelectionGesture gesture;
    gesture.press_widget_point = rounded(event.position());
    gesture.start_document_point = document_position_f(event.position());
    gesture.current_document_point = gesture.start_document_point;
    gesture.press_active_id = document_->active_layer_id();
    gesture.base_selection = selected_layer_ids_;
    // With no explicit selection the active layer stands in, so that Shift adds to it instead of
    // replacing it.
    if (gesture.base_selection.empty() && gesture.press_active_id) {
        gesture.base_selection = {*gesture.press_active_id};
    }
    if (pick != nullptr) {
        gesture.press_target_id = pick->id();
    }
    gesture.marquee = marquee;
    gesture.shift_held = event.modifiers().testFlag(Qt::ShiftModifier);
    // The ids to duplicate are fixed at the press, pressed layer included. They are used only if
    // the press turns into a move, not for a box or a click.
    if (event.modifiers().testFlag(Qt::AltModifier) && move_duplicate_requested_callback_) {
        gesture.duplicate_ids = gesture.base_selection;
        if (gesture.press_target_id && !contains(gesture.duplicate_ids, *gesture.press_target_id)) {
            gesture.duplicate_ids.push_back(*gesture.press_target_id);
        }
    }
    move_layer_selection_ = std::move(gesture);
    // Called after the gesture is stored; from then on move_hover_outline_rect_at gives no outline
    // until the gesture ends.
    clear_move_hover_outline();
}

// True means the event was used up here. False comes back when there is no gesture, and also once
// begin_move_drag has taken over from this one.
bool CanvasWidget::update_move_layer_selection(const QMouseEvent& event) {
    if (!move_layer_selection_) {
        return false;
    }
    MoveLayerSelectionGesture& g = *move_layer_selection_;
    // Tested only until the drag has started, so moving back near the press point does not turn a
    // box into a click again.
    if (!g.dragging && !past_drag_distance(g.press_widget_point, rounded(event.position()))) {
        return true;
    }
    if (g.marquee) {
        // Taken before dragging is set and the point moves on: it is empty on the first step and
        // afterwards the box last drawn, which has to be erased.
        const QRect before = move_layer_selection_widget_rect();
        g.dragging = true;
        g.current_document_point = document_position_f(event.position());
        update(before.united(move_layer_selection_widget_rect()));
        update_move_layer_selection_preview();
        return true;
    }
    // A dragged click on a selected layer moves the whole selection.
    MoveLayerSelectionGesture ended = std::move(g);
    move_layer_selection_.reset();
    // A Shift press on an unselected layer joins it to the selection first, so that
    // movable_layer_ids below can take it into the move.
    if (ended.shift_held && ended.press_target_id && !contains(ended.base_selection, *ended.press_target_id)) {
        ended.base_selection.push_back(*ended.press_target_id);
        request_layer_selection(ended.base_selection, *ended.press_target_id);
    }
    const std::vector<std::uint64_t> ids = movable_layer_ids();
    if (ids.empty()) {
        return true;
    }
    begin_move_drag(ids, document_position(ended.press_widget_point), ended.press_widget_point, ended.duplicate_ids);
    return false;
}

void CanvasWidget::update_move_layer_selection_preview() {
    if (!move_layer_selection_ || !move_layer_selection_->dragging) {
        return;
    }
    MoveLayerSelectionGesture& g = *move_layer_selection_;
    // Candidates are collected once per gesture, on the first preview, so that later moves only
    // compare rectangles. The rects of entries sharing an id are united here, giving one frame per
    // group.
    if (!g.candidates_ready) {
        g.candidates = collect_move_selection_candidates();
        for (const MoveSelectionCandidate& candidate : g.candidates) {
            QRect& united = g.candidate_rects[candidate.id];
            united = united.united(candidate.rect.toAlignedRect());
        }
        g.candidates_ready = true;
    }
    const QRectF box = move_layer_selection_box(g.start_document_point, g.current_document_point);
    std::vector<std::uint64_t> ids;
    if (box.width() > 0.0 && box.height() > 0.0) {
        ids = move_selection_matches(g.candidates, box);
    }
    // Both lists follow candidate order, so equal sets also compare equal.
    if (ids == g.preview_ids) {
        return;
    }
    QRegion changed;
    const auto add_differences = [&](const std::vector<std::uint64_t>& from, const std::vector<std::uint64_t>& to) {
        for (const std::uint64_t id : from) {
            if (!contains(to, id)) {
                changed +=
                    widget_rect_for_document_rect(QRectF(g.candidate_rects[id])).toAlignedRect().adjusted(-2, -2, 2, 2);
            }
        }
    };
    // Run in both directions to cover the frames that appear and those that vanish; frames present
    // in both lists need no repaint. The two extra pixels leave room for the pen.
    add_differences(ids, g.preview_ids);
    add_differences(g.preview_ids, ids);
    g.preview_ids = std::move(ids);
    update(changed);
}

void CanvasWidget::finish_move_layer_selection(const QMouseEvent& event) {
    if (!move_layer_selection_) {
        return;
    }
    // The gesture is moved out and reset first, so the selection requests below run with no
    // gesture active.
    const MoveLayerSelectionGesture g = std::move(*move_layer_selection_);
    move_layer_selection_.reset();
    update();
    if (document_ == nullptr) {
        return;
    }
    const QPoint release = rounded(event.position());
    // Also tests the release point, since the button may come up far away without an earlier move
    // event having started the drag.
    const bool box_drag = g.marquee && (g.dragging || past_drag_distance(g.press_widget_point, release));
    if (box_drag) {
        const QRectF box = move_layer_selection_box(g.start_document_point, document_position_f(event.position()));
        // A box without area on the canvas leaves the selection alone, unlike one on the canvas
        // that touches nothing, which clears it unless Shift is held.
        if (!(box.width() > 0.0 && box.height() > 0.0)) {
            return;
        }
        // Collected afresh from the document instead of taken from the preview's list.
        const std::vector<std::uint64_t> matches = move_selection_matches(collect_move_selection_candidates(), box);
        if (matches.empty()) {
            if (!g.shift_held) {
                request_layer_deselection();
            }
            return;
        }
        std::vector<std::uint64_t> selection = matches;
        if (g.shift_held) {
            selection = g.base_selection;
            for (const std::uint64_t id : matches) {
                if (!contains(selection, id)) {
                    selection.push_back(id);
                }
            }
        }
        // The layer active at the press stays the anchor if it is still selected; otherwise the
        // first match takes over.
        const std::uint64_t anchor =
            g.press_active_id && contains(selection, *g.press_active_id) ? *g.press_active_id : matches.front();
        request_layer_selection(selection, anchor);
        return;
    }
    if (!g.press_target_id) {
        if (!g.shift_held) {
            request_layer_deselection();
        }
        return;
    }
    const std::uint64_t target = *g.press_target_id;
    if (!g.shift_held) {
        request_layer_selection({target}, target);
        return;
    }
    // Shift toggles the pressed layer, never emptying the selection.
    std::vector<std::uint64_t> selection = g.base_selection;
    std::uint64_t anchor = target;
    // With 3, 5 and 7 selected and 5 active, Shift on 5 leaves 3 and 7; as 5 is gone, 3 becomes
    // the anchor. A sole selected layer is kept.
    if (contains(selection, target)) {
        if (selection.size() == 1) {
            return;
        }
        std::erase(selection, target);
        anchor = g.press_active_id && contains(selection, *g.press_active_id) ? *g.press_active_id : selection.front();
    } else {
        selection.push_back(target);
    }
    request_layer_selection(selection, anchor);
}

void CanvasWidget::cancel_move_layer_selection() {
    if (!move_layer_selection_) {
        return;
    }
    // The area is gathered before the reset because it reads the gesture. The selection itself was
    // never touched during the drag, so there is nothing to restore.
    QRegion area = move_layer_selection_widget_rect();
    for (const std::uint64_t id : move_layer_selection_->preview_ids) {
        area += widget_rect_for_document_rect(QRectF(move_layer_selection_->candidate_rects[id]))
                    .toAlignedRect()
                    .adjusted(-2, -2, 2, 2);
    }
    move_layer_selection_.reset();
    update(area);
}

QRect CanvasWidget::move_layer_selection_widget_rect() const {
    if (!move_layer_selection_ || !move_layer_selection_->dragging) {
        return QRect();
    }
    // The corners are kept in document coordinates and mapped on each call. Unlike the box used
    // for matching, this one is not cut to the canvas, just as it is drawn.
    return QRectF(widget_position_f(move_layer_selection_->start_document_point),
                  widget_position_f(move_layer_selection_->current_document_point))
        .normalized()
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

std::vector<std::uint64_t> CanvasWidget::move_layer_selection_preview_ids() const {
    if (!move_layer_selection_ || !move_layer_selection_->dragging) {
        return {};
    }
    return move_layer_selection_->preview_ids;
}

void CanvasWidget::draw_move_layer_selection(QPainter& painter) const {
    if (!move_layer_selection_ || !move_layer_selection_->dragging) {
        return;
    }
    const MoveLayerSelectionGesture& g = *move_layer_selection_;
    painter.save();
    QPen pen(theme().canvas_layer_selection_border, 1.0, Qt::SolidLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    // The layers the box would select.
    painter.setBrush(Qt::NoBrush);
    for (const std::uint64_t id : g.preview_ids) {
        // Looks up with find because indexing could insert, which a const gesture does not allow.
        if (const auto it = g.candidate_rects.find(id); it != g.candidate_rects.end()) {
            painter.drawRect(widget_rect_for_document_rect(QRectF(it->second)));
        }
    }
    painter.setBrush(theme().canvas_layer_selection_fill);
    painter.drawRect(
        QRectF(widget_position_f(g.start_document_point), widget_position_f(g.current_document_point)).normalized());
    painter.restore();
}

}  // namespace velmor::ui
