/*
 * Computes brush size and hardness steps as pure arithmetic, with no stored state.
 */
#include "ui/dialogs/brush_size_step.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui {

int proportional_brush_step(int size, int direction, bool coarse) noexcept {
    const double factor = coarse ? 0.3 : 0.1;
    const double divisor = direction > 0 ? 1.0 : 1.0 + factor;
    // Fine steps: 10 grows by 1 to 11, and 11 shrinks by 11 × 0.1 / 1.1 = 1.
    const long step = std::lround(static_cast<double>(size) * factor / divisor);
    return static_cast<int>(std::max<long>(step, coarse ? 2 : 1));
}

int stepped_brush_hardness(int hardness, int direction) noexcept {
    const int h = std::clamp(hardness, 0, 100);
    // Downwards, 50 gives 50 - 24 - 1 = 25 and 30 gives 30 - 4 - 1 = 25.
    const int next = direction >= 0 ? h - (h % 25) + 25 : h - ((h + 24) % 25) - 1;
    return std::clamp(next, 0, 100);
}

}  // namespace velmor::ui
