#pragma once

// A colour image rendered through a transform onto a raster laid out in
// target (document) pixels: each target pixel samples the source at its
// inverse-mapped centre, premultiplied, with one of the interpolation modes.
// 8-bit colour sources only (everything is converted to RGBA8888). Pure
// functions; any thread; rows run in bands on the worker pool.

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <optional>

#include "core/model/rect.h"

namespace velmor::ui {

// The values of the options-bar choice, in its order.
enum class TransformInterpolation : int {
    nearest_neighbor = 0,
    bilinear = 1,
    bicubic = 2,
    bicubic_smoother = 3,
    bicubic_sharper = 4,
    bicubic_automatic = 5,
};

struct TransformedImage {
    QImage image;  // null for an empty result
    Rect rect;     // target area the image covers
    std::uint64_t tested_pixels = 0;
};

// The source mapped into the bounding box of its transformed rectangle (at
// least 1 × 1, left and top rounded down), transparent outside the source; a
// transform that cannot be inverted gives that box cleared. With `clip`, only
// the part of the box inside it is drawn (empty result when none is); the
// caller checks the size it asks for against its own budget.
[[nodiscard]] TransformedImage resample_transformed_rgba8(const QImage& image, const QTransform& transform,
                                                          TransformInterpolation interpolation,
                                                          const std::optional<Rect>& clip = std::nullopt);

// The bounding box `resample_transformed_rgba8` draws into, before any clip.
[[nodiscard]] Rect transformed_target_rect(const QImage& image, const QTransform& transform);

}  // namespace velmor::ui
