#pragma once

// Pointer history and coalesced input: the positions a high-rate pointer
// produced between two delivered move events, and the scope that switches
// the merging of pointer events off while a paint stroke runs. The platform
// history source answers no positions here, so a move paints from its own
// position. GUI thread only.

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QAbstractNativeEventFilter;
class QMouseEvent;
class QWidget;

namespace velmor::ui {

// One entry of a platform pointer history. Times are a pointer timestamp
// that may wrap: they are compared by their signed 32-bit difference.
struct PointerHistoryPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t time = 0;

    friend bool operator==(const PointerHistoryPoint&, const PointerHistoryPoint&) = default;
};
static_assert(sizeof(PointerHistoryPoint) == 12);

// The entries of `history` (newest first; entry 0 is the current event's
// point) delivered since `anchor`, oldest first, without consecutive
// repeats and without a first entry at the anchor's own position. Empty with
// fewer than two entries or without an anchor.
[[nodiscard]] std::vector<PointerHistoryPoint> pointer_history_since(std::span<const PointerHistoryPoint> history,
                                                                     std::optional<PointerHistoryPoint> anchor);

// Per canvas: the last delivered history point.
struct CoalescedMouseState {
    std::optional<PointerHistoryPoint> anchor;
};

// A stroke's press starts tracking afresh.
void begin_coalesced_mouse_tracking(const QWidget& widget, const QMouseEvent& event, CoalescedMouseState& state);

// Widget positions merged into `event`, oldest first; always empty without a
// platform history source.
[[nodiscard]] std::vector<QPointF> coalesced_mouse_positions(const QWidget& widget, const QMouseEvent& event,
                                                             CoalescedMouseState& state);

// Turns off Qt's compression of high-frequency and tablet events (and the
// platform's mouse coalescing) while engaged, restoring what it saved when
// disengaged or destroyed. The attributes are process-wide: a second scope
// engaged meanwhile saves the already-cleared state and restores that.
class UncompressedPointerInputScope {
public:
    UncompressedPointerInputScope() = default;
    UncompressedPointerInputScope(const UncompressedPointerInputScope&) = delete;
    UncompressedPointerInputScope& operator=(const UncompressedPointerInputScope&) = delete;
    ~UncompressedPointerInputScope();

    void set_engaged(bool on);
    [[nodiscard]] bool engaged() const noexcept { return engaged_; }

private:
    void restore();

    bool engaged_ = false;
    bool saved_compress_high_frequency_ = true;
    bool saved_compress_tablet_ = true;
    bool saved_platform_coalescing_ = true;
};

// Sets the platform's mouse coalescing and answers its previous state. Off
// macOS the switch is Qt's compression of high-frequency events: the value is
// kept, Qt::AA_CompressHighFrequencyEvents follows it, and the first answer
// is that attribute's state.
bool set_mac_mouse_coalescing_enabled(bool enabled);

// Moves the pointer to a point in global screen coordinates.
void move_pointer_to_global_position(QPoint global_position);

// The Alt+Space drag filter exists only on platforms whose window manager
// takes that drag (its installer is in canvas_input_setup.h); here none.
[[nodiscard]] QAbstractNativeEventFilter* alt_space_drag_native_filter();

}  // namespace velmor::ui
