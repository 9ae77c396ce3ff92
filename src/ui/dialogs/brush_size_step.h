#pragma once

// The steps by which brush size and hardness controls grow and shrink.

namespace velmor::ui {

// lround(size × f / (1 when growing, else 1 + f)) with f = 0.1, or 0.3 when
// coarse, and at least 1 (2 when coarse): a step up followed by a step down
// returns to the size it started from.
[[nodiscard]] int proportional_brush_step(int size, int direction, bool coarse) noexcept;

// The next hardness on the 25-point grid (0, 25, 50, 75, 100): strictly above
// the clamped hardness for a direction of zero or more, strictly below for a
// negative one, then clamped to 0..100.
[[nodiscard]] int stepped_brush_hardness(int hardness, int direction) noexcept;

}  // namespace velmor::ui
