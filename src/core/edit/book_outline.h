#pragma once

// Where an open book lies on a flatbed scan: its outline (the largest
// photo-like region), whether to trust it against earlier scans of the same
// book, the gutter between its pages, and the halves of a spread or a cover
// laid out flat. Pure functions, any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/edit/photo_extract.h"
#include "core/model/pixel_buffer.h"

namespace velmor {

struct BookDetectOptions {
    std::int32_t sensitivity = 50;
    double resolution = 0.0;  // pixels per inch
};

// A book box already established on another scan, in this scan's pixels.
struct BookBoxSize {
    double w = 0.0;
    double h = 0.0;
};

struct SpreadLayout {
    OrientedBox box;
    double gutter = 0.5;  // fraction of box.w from its left edge
};

struct CoverLayout {
    OrientedBox outline;
    double spine_left = 0.49;  // fractions of outline.w from its left edge
    double spine_right = 0.51;
};

enum class BookPageSide : std::uint8_t { left = 0, right = 1 };

[[nodiscard]] std::optional<OrientedBox> detect_book_outline(const PixelBuffer& scan, const BookDetectOptions& options,
                                                             const std::function<bool()>& cancelled);
// The previous box (or the whole scan) unless a plausible outline is found,
// with the gutter measured inside whichever box is kept.
[[nodiscard]] SpreadLayout detect_spread(const PixelBuffer& scan, const BookDetectOptions& options,
                                         const std::optional<OrientedBox>& previous,
                                         const std::function<bool()>& cancelled,
                                         const std::vector<BookBoxSize>& known_sizes);
// The darkest clear band in the middle 30 % of the box, 0.5 when there is none.
[[nodiscard]] double detect_gutter_fraction(const PixelBuffer& scan, const OrientedBox& box);
[[nodiscard]] CoverLayout default_cover_layout(const OrientedBox& box);
[[nodiscard]] OrientedBox cover_half_box(const CoverLayout& cover, BookPageSide side, double binding_margin);
[[nodiscard]] OrientedBox spread_page_box(const SpreadLayout& spread, BookPageSide side);

}  // namespace velmor
