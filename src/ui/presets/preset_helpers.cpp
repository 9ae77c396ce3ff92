#include "ui/presets/preset_helpers.h"

#include <algorithm>

namespace velmor::ui::presets {

bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    if (a.width() != b.width() || a.height() != b.height() || !(a.format() == b.format())) {
        return false;
    }
    const auto& left = a.const_bytes();
    const auto& right = b.const_bytes();
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
}

}  // namespace velmor::ui::presets
