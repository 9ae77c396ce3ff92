#pragma once

// 8-bit masks as regions and regions as masks, and the feathering blur of
// selection masks. A mask holds 0 outside and any other value inside; masks
// made here use 255 for inside. Byte-vector masks are rows of `width` bytes
// without gaps; image masks are QImage::Format_Grayscale8. Pure functions,
// callable from any thread; none throws for bad geometry.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

class QPainterPath;

namespace velmor::ui {

// The non-zero bytes of the mask within the inclusive area left..right ×
// top..bottom (cut to the mask), one rectangle per run of a row. Empty for
// an inverted area, a non-positive size, an empty mask or an area outside it;
// bytes the vector does not hold count as 0.
[[nodiscard]] QRegion region_from_mask(const std::vector<std::uint8_t>& mask, int width, int height, int left,
                                       int top, int right, int bottom);

// A Grayscale8 image of the rectangle's size: 255 where the region covers
// it, 0 elsewhere. A null image for an empty region or an invalid rectangle.
[[nodiscard]] QImage hard_mask_from_region(const QRegion& region, const QRect& rect);

// How far a mask must reach beyond its shape so that feather_blur_mask with
// the same radius is not cut off: 0 for radius ≤ 0, else three blur
// half-widths plus one (radii above 1000 count as 1000).
[[nodiscard]] int feather_mask_padding(int radius) noexcept;

// Three horizontal-then-vertical box blurs approximating a Gaussian of the
// radius (above 1000 counts as 1000), pixels outside the image counting as
// 0. A radius ≤ 0, a null image or one not in Grayscale8 comes back as given.
// The cost per pixel does not depend on the radius.
[[nodiscard]] QImage feather_blur_mask(QImage mask, int radius);

// The path filled into the rectangle as Grayscale8 coverage (anti-aliased
// when asked), then feathered by feather_blur_mask; null for an empty rectangle.
[[nodiscard]] QImage shape_mask_from_path(const QPainterPath& path, QRect rect, int feather, bool antialias);

}  // namespace velmor::ui
