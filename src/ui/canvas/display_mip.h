#pragma once

// The display pyramid: half-size copies of the canvas's display image,
// drawn instead of the full image below 100 percent, and the rectangle
// mappings between its levels. RGB32, ARGB32, ARGB32_Premultiplied,
// RGBX8888, RGBA8888 and RGBA8888_Premultiplied images are halved as they
// are (each 2 × 2 block averaged, rounded half up; straight-alpha formats
// weight colour by alpha); other formats are halved through
// ARGB32_Premultiplied. Edge pixels of odd sizes average fewer pixels.
//
// Plain functions of their arguments; any thread. A destination that cannot
// be allocated gives a null image.

#include <QImage>
#include <QRect>

namespace velmor::ui {

// The image one level down, max(1, (w + 1) / 2) × max(1, (h + 1) / 2), on
// the calling thread. A null image gives a null image.
[[nodiscard]] QImage halved_display_mip(const QImage& image);
// The same result in up to `max_threads` bands (at most 16, each at least 64
// destination rows), each on a thread of its own; exceptions of a band reach
// the caller after the bands before it have been waited for.
[[nodiscard]] QImage halved_display_mip(const QImage& image, int max_threads);

// The rectangle of the next level that covers `rect`; null for an invalid one.
[[nodiscard]] QRect halved_display_mip_rect(const QRect& rect) noexcept;
// Recomputes `rect` of `next` (the halved size of `source`) from `source`.
void refresh_halved_display_mip(const QImage& source, QImage& next, const QRect& rect);

// `rect` grown outwards to whole cells of 2^level pixels.
[[nodiscard]] QRect rect_aligned_to_mip_grid(const QRect& rect, int level) noexcept;
// A rectangle of document pixels in pixels of `level`.
[[nodiscard]] QRect preview_scaled_document_rect(const QRect& rect, int level) noexcept;

}  // namespace velmor::ui
