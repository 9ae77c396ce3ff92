#pragma once

// Geometry of the Move drag's proxy image: where the moving layers are
// rendered so that a union partly off the canvas still comes out whole, and
// the size cap of the image.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace velmor::ui {

inline constexpr std::int64_t kMoveProxyMaxPixels = 4'000'000;
inline constexpr std::int64_t kMoveProxyMaxRenderPixels = 80'000'000;

// The shift that brings `united` inside a document of `size` on each axis (or
// over the whole axis when it is larger), rounded away from zero to whole
// cells of `cell` pixels.
[[nodiscard]] QPoint move_proxy_shift(const QRect& united, QSize size, int cell) noexcept;

// `image` scaled down smoothly to at most kMoveProxyMaxPixels pixels, as
// premultiplied ARGB32; a null image stays null.
[[nodiscard]] QImage move_proxy_capped(const QImage& image);

}  // namespace velmor::ui
