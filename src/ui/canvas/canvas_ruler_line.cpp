// The Ruler's measuring line: the canvas only keeps it; the window measures
// it for the options bar through the ruler hook.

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

void CanvasWidget::set_ruler_changed_callback(std::function<void()> callback) {
    // The old hook is released before the new one is stored.
    ruler_changed_callback_ = nullptr;
    ruler_changed_callback_ = std::move(callback);
}

}  // namespace velmor::ui
