// The Ruler's measuring line: the canvas only keeps it; the window measures
// it for the options bar through the ruler hook.

#include <QTransform>

#include <cmath>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/gradient_handles.h"
#include "ui/canvas/ruler_part_p.h"

namespace velmor::ui {
namespace {

constexpr double kEndReach = 6.0;
constexpr double kBodyReach = 4.0;

[[nodiscard]] double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

int ruler_part_at(const RulerLine& widget_line, QPointF point) {
    const RulerLine& l = widget_line;
    if (l.second_end && distance(point, *l.second_end) <= kEndReach) {
        return 3;
    }
    if (distance(point, l.end) <= kEndReach) {
        return 2;
    }
    if (distance(point, l.start) <= kEndReach) {
        return 1;
    }
    if (distance_to_segment(point, l.start, l.end) <= kBodyReach ||
        (l.second_end && distance_to_segment(point, l.start, *l.second_end) <= kBodyReach)) {
        return 4;
    }
    return 0;
}

void CanvasWidget::set_ruler_line(std::optional<RulerLine> line) {
    ruler_line_ = std::move(line);
    update();
    if (ruler_changed_callback_) {
        ruler_changed_callback_();
    }
}

void CanvasWidget::clear_ruler_line() {
    if (ruler_line_.has_value()) {
        set_ruler_line(std::nullopt);
    }
}

bool CanvasWidget::straighten_layer(std::uint64_t layer_id, double degrees) {
    if (document_ == nullptr || free_transform_active() || warp_transform_active()) {
        return false;
    }
    if (std::abs(degrees) < 0.01) {
        return true;
    }
    // The transform's undo step carries this command's name.
    std::function<void(const QString&)> previous = before_edit_callback_;
    before_edit_callback_ = [previous](const QString&) {
        if (previous) {
            previous(QStringLiteral("Straighten Layer"));
        }
    };
    const std::vector<std::uint64_t> selected = selected_layer_ids_;
    const bool suppressed = suppress_selection_float_;
    suppress_selection_float_ = true;
    set_selected_layer_ids({layer_id});
    bool done = false;
    if (begin_free_transform()) {
        const TransformQuad quad = free_transform_quad();
        QPointF centre;
        for (const QPointF& corner : quad) {
            centre += corner / 4.0;
        }
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(-degrees);
        turn.translate(-centre.x(), -centre.y());
        TransformQuad turned{};
        for (std::size_t i = 0; i < quad.size(); ++i) {
            turned[i] = turn.map(quad[i]);
        }
        if (set_free_transform_quad(turned)) {
            commit_free_transform();
            done = true;
        } else {
            cancel_free_transform();
        }
    }
    suppress_selection_float_ = suppressed;
    set_selected_layer_ids(selected);
    before_edit_callback_ = std::move(previous);
    return done;
}

void CanvasWidget::set_ruler_changed_callback(std::function<void()> callback) {
    // The old hook is released before the new one is stored.
    ruler_changed_callback_ = nullptr;
    ruler_changed_callback_ = std::move(callback);
}

}  // namespace velmor::ui
