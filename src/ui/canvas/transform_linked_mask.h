#pragma once

// A layer's linked raster mask moved by the transform of its layer: cropped
// to the part that differs from the mask's default value before resampling,
// so a small painted area of a large reveal-all mask costs only that area,
// and filled with the default value wherever the moved mask does not reach.

#include <QRect>
#include <QTransform>

#include <cstdint>
#include <optional>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/render/transform_resamplers.h"

namespace velmor::ui {

struct TransformLinkedMaskSource {
    std::uint64_t content_revision = 0;
    Rect rect{};  // document rectangle of `pixels`; zero when the mask is all default
    std::uint8_t default_value = 255;
    PixelBuffer pixels;  // empty when the mask is all default
};

// Buffer coordinates, inclusive corners, of the pixels that differ from
// `default_value`; null (0, 0, -1, -1) when none do.
[[nodiscard]] QRect non_default_mask_local_rect(const PixelBuffer& mask, std::uint8_t default_value);

// None for a layer without a linked one-channel mask with pixels.
[[nodiscard]] std::optional<TransformLinkedMaskSource> linked_mask_source(const Layer& layer);

// A copy of the layer's mask with the source resampled through `map`
// (document coordinates); none without a mask now or for an all-default
// source. `crop` trims the result to its non-default part.
[[nodiscard]] std::optional<LayerMask> transformed_linked_raster_mask(const Layer& layer,
                                                                      const TransformLinkedMaskSource& source,
                                                                      const QTransform& map,
                                                                      TransformInterpolation interpolation,
                                                                      bool crop);
// The source prepared uncached, resampled with cropping.
[[nodiscard]] std::optional<LayerMask> transformed_linked_raster_mask(const Layer& layer, const QTransform& map,
                                                                      TransformInterpolation interpolation);

}  // namespace velmor::ui
