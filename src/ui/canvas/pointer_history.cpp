/*
 * Filters a newest-first pointer history down to the points after an anchor, and switches event
 * compression off and back on around a stroke. The scope saves the process-wide Qt attributes when
 * engaged and writes them back on release, going through the same coalescing switch both times.
 * The coalesced position query returns an empty list.
 */
#include "ui/canvas/pointer_history.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace velmor::ui {

std::vector<PointerHistoryPoint> pointer_history_since(std::span<const PointerHistoryPoint> history,
                                                       std::optional<PointerHistoryPoint> anchor) {
    std::vector<PointerHistoryPoint> kept;
    if (history.size() < 2 || !anchor) {
        return kept;
    }
    // With x positions 9, 7, 7, 5 at times 30, 20, 15, 10 and the anchor at the last, only the 7
    // at time 20 is kept: the second 7 repeats its newer neighbour and the 5 ends the loop.
    for (std::size_t i = 1; i < history.size(); ++i) {
        const PointerHistoryPoint& entry = history[i];
        // The difference wraps as the counter does.
        const auto age = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.time) -
                                                   static_cast<std::uint32_t>(anchor->time));
        // The age test also ends the walk when the anchor itself is no longer in the history.
        if (entry == *anchor || age < 0) {
            break;
        }
        const PointerHistoryPoint& newer = history[i - 1];
        if (entry.x != newer.x || entry.y != newer.y) {
            kept.push_back(entry);
        }
    }
    std::reverse(kept.begin(), kept.end());
    // Neighbouring repeats are already gone, so removing one entry is enough.
    if (!kept.empty() && kept.front().x == anchor->x && kept.front().y == anchor->y) {
        kept.erase(kept.begin());
    }
    return kept;
}

void begin_coalesced_mouse_tracking(const QWidget& widget, const QMouseEvent& event, CoalescedMouseState& state) {
    Q_UNUSED(widget);
    Q_UNUSED(event);
    state.anchor.reset();
}

std::vector<QPointF> coalesced_mouse_positions(const QWidget& widget, const QMouseEvent& event,
                                               CoalescedMouseState& state) {
    Q_UNUSED(widget);
    Q_UNUSED(event);
    Q_UNUSED(state);
    return {};
}

UncompressedPointerInputScope::~UncompressedPointerInputScope() {
    if (engaged_) {
        restore();
        engaged_ = false;
    }
}

void UncompressedPointerInputScope::set_engaged(bool on) {
    // Engaging twice must not save again, or the cleared attributes would replace the real ones.
    if (on == engaged_) {
        return;
    }
    if (on) {
        // Both attributes are read before the switch below clears the first; read later, it would
        // be restored as off.
        saved_compress_high_frequency_ = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        saved_compress_tablet_ = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
        // The switch first: off macOS it writes the high-frequency attribute too.
        saved_platform_coalescing_ = set_mac_mouse_coalescing_enabled(false);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
        QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    } else {
        restore();
    }
    engaged_ = on;
}

void UncompressedPointerInputScope::restore() {
    (void)set_mac_mouse_coalescing_enabled(saved_platform_coalescing_);
    // Written after the switch, which sets this attribute too, so that the saved value wins.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, saved_compress_high_frequency_);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, saved_compress_tablet_);
}

bool set_mac_mouse_coalescing_enabled(bool enabled) {
    // Read from the attribute on the first call only; later changes made directly to the attribute
    // are not noticed here.
    static bool coalescing = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    const bool previous = coalescing;
    coalescing = enabled;
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, enabled);
    return previous;
}

void move_pointer_to_global_position(QPoint global_position) {
    QCursor::setPos(global_position.x(), global_position.y());
}

QAbstractNativeEventFilter* alt_space_drag_native_filter() { return nullptr; }

}  // namespace velmor::ui
