#pragma once

// What the drag-move coalescer needs of the scrub gestures: the held move of
// the gesture that holds one, applied before a button or key event.

namespace velmor::ui::detail {

void apply_pending_scrub_move();

}  // namespace velmor::ui::detail
