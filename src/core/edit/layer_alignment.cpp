/*
 * Converts align and distribute choices to and from their tokens, and works out how far each
 * rectangle has to move. Both computations reduce a rectangle to one coordinate along one axis,
 * find the target for that coordinate and round the difference to whole pixels. Nothing is moved
 * here: the offsets come back at the same indices as the input, and empty rectangles keep a zero
 * offset.
 */
#include "core/edit/layer_alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmor {

namespace {

// The order must match the numeric values of both enumerations, since the id functions cast an
// enumerator to an index here and the parsers cast the index back.
constexpr std::array<std::string_view, 8> kTokens{"left", "hcenter", "right", "top",
                                                   "vcenter", "bottom", "hspacing", "vspacing"};

// Searches only the first count tokens, which is how the align parser, passing 6, rejects the two
// spacing tokens; count must not exceed the table size.
std::optional<std::size_t> token_index(std::string_view id, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (kTokens[i] == id) {
            return i;
        }
    }
    return std::nullopt;
}

// The edge or centre of `rect` that `edge` names (0..5, as the align edges).
[[nodiscard]] double edge_position(const Rect& rect, std::uint32_t edge) noexcept {
    switch (edge) {
        case 1:
            return rect.x + rect.width * 0.5;
        case 2:
            // Widening before the addition keeps a rectangle near the integer limit from
            // overflowing.
            return static_cast<double>(rect.x) + rect.width;
        case 3:
            return rect.y;
        case 4:
            return rect.y + rect.height * 0.5;
        case 5:
            return static_cast<double>(rect.y) + rect.height;
        default:
            return rect.x;
    }
}

// Halves away from zero, clamped to the pixel range.
[[nodiscard]] std::int32_t whole_pixels(double value) noexcept {
    // The clamp has to precede the cast, because converting an out-of-range double to an integer
    // is undefined.
    const double rounded = std::round(value);
    return static_cast<std::int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

[[nodiscard]] AlignmentOffset offset_along(bool horizontal, double move) noexcept {
    return horizontal ? AlignmentOffset{whole_pixels(move), 0} : AlignmentOffset{0, whole_pixels(move)};
}

}  // namespace

std::string_view align_edge_id(AlignEdge edge) noexcept {
    const auto index = static_cast<std::size_t>(edge);
    return index < 6 ? kTokens[index] : kTokens[0];
}

std::string_view distribute_mode_id(DistributeMode mode) noexcept {
    const auto index = static_cast<std::size_t>(mode);
    return index < kTokens.size() ? kTokens[index] : kTokens[0];
}

std::vector<AlignmentOffset> compute_align_deltas(const std::vector<Rect>& rects, const Rect& reference,
                                                  AlignEdge edge) {
    std::vector<AlignmentOffset> offsets(rects.size());
    if (reference.empty()) {
        return offsets;
    }
    // A value outside the enumeration is treated as left, the same fallback as in align_edge_id.
    const auto e = static_cast<std::uint32_t>(edge) < 6 ? static_cast<std::uint32_t>(edge) : 0U;
    const double target = edge_position(reference, e);
    const bool horizontal = e < 3;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (!rects[i].empty()) {
            // Centring a rectangle at x 10, width 25, on a reference at x 0, width 100, gives 50 -
            // 22.5 = 27.5, rounded to a move of 28.
            offsets[i] = offset_along(horizontal, target - edge_position(rects[i], e));
        }
    }
    return offsets;
}

std::vector<AlignmentOffset> compute_distribute_deltas(const std::vector<Rect>& rects, DistributeMode mode) {
    std::vector<AlignmentOffset> offsets(rects.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (!rects[i].empty()) {
            order.push_back(i);
        }
    }
    // The first and last in order stay put, so with fewer than three there is no inner rectangle
    // to move.
    if (order.size() < 3) {
        return offsets;
    }
    const auto m = static_cast<std::uint32_t>(mode);
    const bool spacing = mode == DistributeMode::hspacing || mode == DistributeMode::vspacing;
    const bool horizontal = distribute_mode_is_horizontal(mode);
    // Spacing orders by the near edge: left along x, top along y.
    const std::uint32_t key = spacing ? (horizontal ? 0U : 3U) : (m < 6 ? m : 0U);
    // Sorts indices rather than rectangles so that offsets can be stored at the caller's
    // positions; rectangles with equal keys keep their input order.
    std::stable_sort(order.begin(), order.end(), [&rects, key](std::size_t a, std::size_t b) {
        return edge_position(rects[a], key) < edge_position(rects[b], key);
    });
    const std::size_t n = order.size();
    const Rect& first = rects[order.front()];
    const Rect& last = rects[order.back()];
    if (!spacing) {
        const double f = edge_position(first, key);
        const double l = edge_position(last, key);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // Key lines at 0, 10 and 100 put the middle target at 1 * 100 / 2 + 0 = 50, a move of
            // 40.
            const double target = static_cast<double>(i) * (l - f) / static_cast<double>(n - 1) + f;
            offsets[order[i]] = offset_along(horizontal, target - edge_position(rects[order[i]], key));
        }
        return offsets;
    }
    const auto near_edge = [horizontal](const Rect& r) { return static_cast<double>(horizontal ? r.x : r.y); };
    const auto size = [horizontal](const Rect& r) { return static_cast<double>(horizontal ? r.width : r.height); };
    const double span = near_edge(last) + size(last) - near_edge(first);
    double total = 0.0;
    for (const std::size_t index : order) {
        total += size(rects[index]);
    }
    // Widths 10, 20 and 30 at x 0, 15 and 90 span 120 and fill 60, so the gap is 30 and the middle
    // one goes to x 40, a move of 25. When the sizes add up to more than the span, the gap is
    // negative and the rectangles overlap evenly.
    const double gap = (span - total) / static_cast<double>(n - 1);
    double position = near_edge(first) + size(first) + gap;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Rect& r = rects[order[i]];
        offsets[order[i]] = offset_along(horizontal, position - near_edge(r));
        // Advances by the exact, unrounded position, so the rounding of one offset does not shift
        // the rectangles after it.
        position += size(r) + gap;
    }
    return offsets;
}

std::optional<AlignEdge> align_edge_from_id(std::string_view id) noexcept {
    const std::optional<std::size_t> index = token_index(id, 6);
    return index ? std::optional<AlignEdge>(static_cast<AlignEdge>(*index)) : std::nullopt;
}

std::optional<DistributeMode> distribute_mode_from_id(std::string_view id) noexcept {
    const std::optional<std::size_t> index = token_index(id, kTokens.size());
    return index ? std::optional<DistributeMode>(static_cast<DistributeMode>(*index)) : std::nullopt;
}

}  // namespace velmor
