#pragma once

// Drag-edge auto-scroll: while a drag holds the pointer at or past the edge
// of a view, the view scrolls by itself every 25 ms, faster the deeper the
// pointer is past the edge (4 pixels a step at the edge, up to 18), and the
// client replays its drag after each step. The scroller knows nothing of the
// view: a client of four callbacks supplies the area, the pointer, the
// scrolling and the replay. GUI thread only.

#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor::ui {

enum class DragEdgeScrollReach : std::int32_t {
    WithinEdgeBand = 0,  // only while the pointer stays inside `outer`
    Unlimited = 1,       // wherever the pointer is outside `inner`
};

struct DragEdgeScrollArea {
    QRectF inner;  // scrolling starts when the pointer leaves it
    QRectF outer;
    DragEdgeScrollReach reach = DragEdgeScrollReach::WithinEdgeBand;
};

enum class DragEdgeScrollState : std::int32_t { Idle = 0, Tracking = 1, Armed = 2 };

// The step for a pointer position: per axis sign(d) × min(4 + |d| / 2, 18)
// with d the depth past `inner`; (0, 0) inside it or outside the band.
[[nodiscard]] QPointF drag_edge_scroll_step(const DragEdgeScrollArea& area, QPointF point) noexcept;

class DragEdgeScroller {
public:
    struct Client {
        std::function<DragEdgeScrollArea()> area;
        // Empty when the drag is over.
        std::function<std::optional<QPointF>()> pointer_position;
        // False when nothing moved.
        std::function<bool(QPointF step)> scroll_by;
        std::function<void(QPointF pointer)> after_scroll;
    };

    DragEdgeScroller();

    // Takes the client (replacing any other) and evaluates the pointer.
    void begin(Client client);
    void pointer_moved();
    // One scroll step; false when none was made (the scroller then disarms).
    bool step();
    void stop();
    void set_armed(bool armed);
    [[nodiscard]] DragEdgeScrollState state() const noexcept;
    [[nodiscard]] bool timer_running() const noexcept { return timer_.isActive(); }

    void set_timer_enabled_for_testing(bool enabled);
    // One step when armed.
    bool step_for_testing();

private:
    QTimer timer_;
    std::optional<Client> client_;
    bool armed_ = false;
    bool timer_enabled_ = true;
};

}  // namespace velmor::ui
