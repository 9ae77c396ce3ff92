#pragma once

// The step by which brush size controls grow and shrink.

namespace velmor::ui {

// lround(size × f / (1 when growing, else 1 + f)) with f = 0.1, or 0.3 when
// coarse, and at least 1 (2 when coarse): a step up followed by a step down
// returns to the size it started from.
[[nodiscard]] int proportional_brush_step(int size, int direction, bool coarse) noexcept;

}  // namespace velmor::ui
