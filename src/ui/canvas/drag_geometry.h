#pragma once

// Point and rectangle helpers of the canvas drags. Rectangles are QRect
// values with inclusive right and bottom edges. Pure functions, callable
// from any thread.

#include <QPoint>
#include <QRect>

#include <QSize>

#include <cstdint>

#include "ui/selection/marquee_shape.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

// The rectangle with corners `a` and `b`, both inside it, whichever way round.
[[nodiscard]] QRect normalized_rect(QPoint a, QPoint b) noexcept;

// `rect` resized about its centre while a handle is dragged to `pointer`:
// the half extent follows the pointer along each axis whose flag is set and
// stays otherwise. With `aspect` (width over height) above 0 the result
// keeps that ratio and, with both flags, stays inside the pointer's box.
// Never smaller than 1 × 1.
[[nodiscard]] QRect center_anchored_handle_rect(const QRect& rect, bool horizontal, bool vertical, QPoint pointer,
                                                double aspect) noexcept;

// The box a shape drag from `start` to `current` makes, edges inclusive and
// never empty. Fixed Size: `fixed` pixels at the start (or centred on it);
// Fixed Ratio: `fixed` as width and height terms, the largest box of the
// ratio inside the drag, or from the centre the smallest reaching the
// pointer; Normal: the spanned box, square when asked. From the centre the
// size is even, centred on the start.
[[nodiscard]] QRect shape_drag_box(QPoint start, QPoint current, MarqueeStyle style, QSize fixed, bool square,
                                   bool from_center) noexcept;

// The point clamped into the document's pixels; (0, 0) for an empty document.
[[nodiscard]] QPoint clamped_document_point(const Document& document, QPoint point) noexcept;

// The key under which a stroke remembers a pixel: y in the upper 32 bits,
// x (as unsigned 32 bits) in the lower.
[[nodiscard]] constexpr std::uint64_t stroke_pixel_key(int x, int y) noexcept {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(x));
}

}  // namespace velmor::ui
