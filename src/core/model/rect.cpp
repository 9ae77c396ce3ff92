#include "core/model/rect.h"

#include <algorithm>
#include <climits>

namespace velmor {
namespace {

// Edges are summed in 64 bits, where no int input can overflow, then brought
// back into the int range.
constexpr int to_int(long long v) noexcept {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

Rect normalized_rect(Rect r) noexcept {
    if (r.width < 0) {
        r.x = to_int(static_cast<long long>(r.x) + r.width);
        r.width = to_int(-static_cast<long long>(r.width));
    }
    if (r.height < 0) {
        r.y = to_int(static_cast<long long>(r.y) + r.height);
        r.height = to_int(-static_cast<long long>(r.height));
    }
    return r;
}

Rect intersect_rect(Rect a, Rect b) noexcept {
    a = normalized_rect(a);
    b = normalized_rect(b);
    const long long left = std::max(a.x, b.x);
    const long long top = std::max(a.y, b.y);
    const long long right = std::min(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
    const long long bottom =
        std::min(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
    return {static_cast<int>(left), static_cast<int>(top), to_int(std::max(0LL, right - left)),
            to_int(std::max(0LL, bottom - top))};
}

Rect unite_rect(Rect a, Rect b) noexcept {
    a = normalized_rect(a);
    b = normalized_rect(b);
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const long long left = std::min(a.x, b.x);
    const long long top = std::min(a.y, b.y);
    const long long right = std::max(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
    const long long bottom =
        std::max(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
    return {static_cast<int>(left), static_cast<int>(top), to_int(right - left), to_int(bottom - top)};
}

}  // namespace velmor
