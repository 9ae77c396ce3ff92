// Guides: the hit test, dragging a new guide out of a ruler, moving, flipping
// or removing an existing one by dragging it, and the commands that add,
// clear and delete guides. Each change of the list takes an undo snapshot
// through the before-edit hook first and ends in a document change.

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

namespace {

// Keeps the document's guides, whose positions are counted in 1/32 of a pixel, and turns pointer
// movement into changes of that list. A drag starts on an existing guide or from a ruler, is
// recomputed from the pointer on each update, and lives in a separate drag state until the
// release. The list is written only at the finish, so cancelling has nothing to restore. The
// selected guide is an index into the list, and it also tells the finish which guide to move or
// remove.
constexpr double kGuideHitWidgetPixels = 4.0;
constexpr double kSnapWidgetPixels = 8.0;
constexpr double kPositionLimitPixels = 300000.0;
// The same limit in stored units: 300000 pixels times 32.
constexpr std::int32_t kPositionLimitUnits = 9600000;
// Both ruler sizes are in widget pixels and do not scale with the zoom.
constexpr int kTopRulerHeight = 24;
constexpr int kLeftRulerWidth = 32;
constexpr double kMinTickSpacing = 52.0;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] GuideOrientation flipped(GuideOrientation orientation) noexcept {
    return orientation == GuideOrientation::vertical ? GuideOrientation::horizontal : GuideOrientation::vertical;
}

}  // namespace

void CanvasWidget::add_guide(GuideOrientation orientation, std::int32_t position) {
    if (document_ == nullptr) {
        return;
    }
    notify_before_edit(translated("New Guide"), 0);
    // The position arrives in 1/32 pixel, so 64 stands for pixel 2. Adding does not look at the
    // guide lock, unlike the two clearing commands.
    const std::int32_t clamped = std::clamp(position, -kPositionLimitUnits, kPositionLimitUnits);
    document_->guides().push_back(DocumentGuide{orientation, clamped});
    guide_selection_index_ = static_cast<int>(document_->guides().size()) - 1;
    notify_document_changed(DocumentChangeReason::Edit);
    update();
}

void CanvasWidget::clear_guides() {
    if (document_ == nullptr || document_->guides().empty() || view_aids_.guides_locked) {
        return;
    }
    notify_before_edit(translated("Clear Guides"), 0);
    document_->guides().clear();
    guide_selection_index_ = -1;
    notify_document_changed(DocumentChangeReason::Edit);
    update();
}

void CanvasWidget::clear_selected_guides() {
    if (!has_selected_guides() || view_aids_.guides_locked) {
        return;
    }
    notify_before_edit(translated("Clear Selected Guide"), 0);
    std::vector<DocumentGuide>& guides = document_->guides();
    // The check at the top has proved the index to be inside the list, which this iterator
    // arithmetic needs.
    guides.erase(guides.begin() + guide_selection_index_);
    guide_selection_index_ = -1;
    notify_document_changed(DocumentChangeReason::Edit);
    update();
}

// The index is compared with the present size of the list, so one left over from a longer list
// counts as no selection.
bool CanvasWidget::has_selected_guides() const noexcept {
    return document_ != nullptr && guide_selection_index_ >= 0 &&
           guide_selection_index_ < static_cast<int>(document_->guides().size());
}

void CanvasWidget::clear_guide_selection() {
    if (guide_selection_index_ >= 0) {
        guide_selection_index_ = -1;
        update();
    }
}

int CanvasWidget::guide_at_widget_position(QPoint widget_point) const {
    if (document_ == nullptr || !view_aids_.guides_visible || !extra_shown(ViewExtra::Guides)) {
        return -1;
    }
    if (!rect().contains(widget_point) ||
        (view_aids_.rulers_visible && (widget_point.x() < kLeftRulerWidth || widget_point.y() < kTopRulerHeight))) {
        return -1;
    }
    const QPointF d = document_position_f(QPointF(widget_point));
    // The reach is fixed on screen and converted to document pixels: 4 widget pixels are 2
    // document pixels at zoom 2 and 8 at zoom 0.5. The lower bound on the zoom keeps the division
    // finite.
    const double tolerance = kGuideHitWidgetPixels / std::max(zoom_, 0.0001);
    const std::vector<DocumentGuide>& guides = document_->guides();
    // Searching from the end lets the guide later in the list win when several are within reach,
    // even if another one is closer.
    for (int i = static_cast<int>(guides.size()) - 1; i >= 0; --i) {
        const DocumentGuide& guide = guides[static_cast<std::size_t>(i)];
        const double coordinate = guide.orientation == GuideOrientation::vertical ? d.x() : d.y();
        if (std::abs(guide.position / 32.0 - coordinate) <= tolerance) {
            return i;
        }
    }
    return -1;
}

GuideOrientation CanvasWidget::guide_orientation_from_ruler(QPoint widget_point) const {
    // The corner where both rulers meet counts as the left ruler and gives a vertical guide.
    const bool top_bar = widget_point.y() < kTopRulerHeight && widget_point.x() >= kLeftRulerWidth;
    const GuideOrientation orientation = top_bar ? GuideOrientation::horizontal : GuideOrientation::vertical;
    // With the view turned by about a quarter in either direction, a line that looks horizontal on
    // screen runs vertically in the document, so the orientation is swapped. At exactly 45 or 135
    // degrees it is not.
    const double turn = std::abs(view_rotation());
    return turn > 45.0 && turn < 135.0 ? flipped(orientation) : orientation;
}

void CanvasWidget::begin_guide_drag(int index, QPoint widget_point) {
    if (document_ == nullptr || index < 0 || index >= static_cast<int>(document_->guides().size())) {
        return;
    }
    guide_selection_index_ = index;
    // A locked guide can still be selected, but no drag begins.
    if (view_aids_.guides_locked) {
        update();
        return;
    }
    const DocumentGuide& guide = document_->guides()[static_cast<std::size_t>(index)];
    const QPointF d = document_position_f(QPointF(widget_point));
    guide_drag_ = true;
    guide_drag_state_ = GuideDragState{};
    guide_drag_state_.current = GuideLine{guide.orientation, guide.position};
    guide_drag_state_.starting = guide_drag_state_.current;
    guide_drag_state_.press_point = widget_point;
    // Remembers how far the press was from the line, so that the guide does not jump to the
    // pointer. A guide at 3200, which is pixel 100, pressed at 101.5 gives -1.5, and each update
    // adds that back.
    guide_drag_state_.grab_offset =
        guide.position / 32.0 - (guide.orientation == GuideOrientation::vertical ? d.x() : d.y());
    update_guide_drag(widget_point, Qt::NoModifier);
}

// No guide is selected during this drag; the finish goes by the new_guide flag instead. The first
// update already marks a press on a visible ruler for removal, so a click that never leaves the
// ruler adds nothing.
void CanvasWidget::begin_new_guide_drag(QPoint widget_point) {
    if (document_ == nullptr) {
        return;
    }
    guide_selection_index_ = -1;
    guide_drag_ = true;
    guide_drag_state_ = GuideDragState{};
    guide_drag_state_.new_guide = true;
    guide_drag_state_.current = GuideLine{guide_orientation_from_ruler(widget_point), 0};
    guide_drag_state_.starting = guide_drag_state_.current;
    guide_drag_state_.press_point = widget_point;
    update_guide_drag(widget_point, Qt::NoModifier);
}

void CanvasWidget::apply_guide_drag_cursor() {
    setCursor(guide_drag_state_.current.orientation == GuideOrientation::vertical ? Qt::SplitHCursor
                                                                                  : Qt::SplitVCursor);
}

void CanvasWidget::update_guide_drag(QPoint widget_point, Qt::KeyboardModifiers modifiers) {
    if (!guide_drag_ || document_ == nullptr) {
        return;
    }
    GuideDragState& drag = guide_drag_state_;
    const bool flip = modifiers.testFlag(Qt::AltModifier);
    // The orientation is derived from the starting one each time, so holding Alt over many updates
    // flips it once, and releasing Alt restores it.
    drag.current.orientation = flip ? flipped(drag.starting.orientation) : drag.starting.orientation;
    apply_guide_drag_cursor();
    // Back at the press point the exact stored position returns. The rounding below would shift
    // it: a guide at 50, or 1.5625 pixels, would become pixel 2. A plain click therefore ends with
    // no change.
    if (!drag.new_guide && widget_point == drag.press_point && !flip) {
        drag.remove_on_release = false;
        drag.current.position = drag.starting.position;
        update();
        return;
    }
    const bool vertical = drag.current.orientation == GuideOrientation::vertical;
    const QPointF d = document_position_f(QPointF(widget_point));
    // The grab offset was measured along the original axis and means nothing on the other one, so
    // a flipped guide follows the pointer itself.
    const double c = (vertical ? d.x() : d.y()) + (flip ? 0.0 : drag.grab_offset);
    const double extent = vertical ? document_->width() : document_->height();
    const double zoom = std::max(zoom_, 0.0001);
    double position = 0.0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        // The finest tick of the ruler along this axis.
        const double per_unit = ruler_pixels_per_unit(vertical);
        // Shift replaces both pixel rounding and snapping. With a major step of 100, 10 divisions
        // and one pixel per unit the tick is 10, and a pointer at 47 gives 50.
        const auto [divisions, major] = ruler_tick_steps(view_aids_.ruler_unit, zoom_ * per_unit, kMinTickSpacing);
        const double tick = std::max(major / std::max(divisions, 1) * per_unit, 0.000001);
        position = std::round(c / tick) * tick;
    } else {
        // Halves round upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2. This whole
        // pixel stands unless a snap line is close enough.
        position = std::floor(c + 0.5);
        if (view_aids_.snap_enabled) {
            // The snap reach also shrinks with the zoom: 8 widget pixels are 4 document pixels at
            // zoom 2. Each accepted line lowers the limit for the next, so the nearest wins, and
            // of two equally near lines the one offered later. Distances are taken from the
            // unrounded coordinate.
            double best = kSnapWidgetPixels / zoom + 0.0001;
            const auto offer = [&](double line) {
                const double distance = std::abs(line - c);
                if (distance <= best) {
                    best = distance;
                    position = line;
                }
            };
            if (const std::optional<double> grid = nearest_snap_grid_line(c, vertical)) {
                offer(*grid);
            }
            if (view_aids_.snap_to_document) {
                for (const double line : {0.0, extent / 2.0, extent}) {
                    offer(line);
                }
            }
            std::vector<SnapCandidate> cx;
            std::vector<SnapCandidate> cy;
            collect_snap_candidates({}, cx, cy);
            for (const SnapCandidate& candidate : vertical ? cx : cy) {
                if (candidate.kind == SnapMatch::Kind::Selection || candidate.kind == SnapMatch::Kind::Layer) {
                    offer(candidate.value);
                }
            }
        }
    }
    // Letting go outside the widget or over a visible ruler deletes an existing guide and discards
    // a new one.
    drag.remove_on_release =
        !rect().contains(widget_point) ||
        (view_aids_.rulers_visible && (widget_point.x() < kLeftRulerWidth || widget_point.y() < kTopRulerHeight));
    // Limiting before the multiplication keeps the result within 9600000 either way, which fits
    // the 32-bit position.
    const double limited = std::clamp(position, -kPositionLimitPixels, kPositionLimitPixels);
    drag.current.position = static_cast<std::int32_t>(std::round(limited * 32.0));
    update();
    update_drag_readout_region();
}

void CanvasWidget::finish_guide_drag(QPoint widget_point, Qt::KeyboardModifiers modifiers) {
    if (!guide_drag_ || document_ == nullptr) {
        return;
    }
    // One more update makes the release point and the modifiers held at that moment decide the
    // outcome, rather than those of the last move.
    update_guide_drag(widget_point, modifiers);
    pointer_over_rulers_ = rect().contains(widget_point) && over_ruler_bars(widget_point);
    const GuideDragState drag = guide_drag_state_;
    std::vector<DocumentGuide>& guides = document_->guides();
    bool changed = false;
    if (drag.new_guide) {
        if (!drag.remove_on_release) {
            notify_before_edit(translated("New Guide"), 0);
            guides.push_back(DocumentGuide{drag.current.orientation, drag.current.position});
            guide_selection_index_ = static_cast<int>(guides.size()) - 1;
            changed = true;
        }
    } else if (guide_selection_index_ >= 0 && guide_selection_index_ < static_cast<int>(guides.size())) {
        if (drag.remove_on_release) {
            notify_before_edit(translated("Clear Selected Guide"), 0);
            guides.erase(guides.begin() + guide_selection_index_);
            guide_selection_index_ = -1;
            changed = true;
        } else if (!(drag.current == drag.starting)) {
            // A guide dropped where it started, with the same orientation, comes through neither
            // branch, so no undo step is taken.
            notify_before_edit(translated("Move Guide"), 0);
            guides[static_cast<std::size_t>(guide_selection_index_)] =
                DocumentGuide{drag.current.orientation, drag.current.position};
            changed = true;
        }
    }
    // The drag is ended before the change is announced, so whatever reacts to the announcement
    // finds no drag in progress.
    cancel_guide_drag();
    if (changed) {
        notify_document_changed(DocumentChangeReason::Edit);
    }
}

void CanvasWidget::cancel_guide_drag() {
    if (!guide_drag_) {
        return;
    }
    guide_drag_ = false;
    guide_drag_state_.remove_on_release = false;
    guide_drag_state_.new_guide = false;
    clear_drag_readout();
    unsetCursor();
    update_tool_cursor();
    update();
}

}  // namespace velmor::ui
