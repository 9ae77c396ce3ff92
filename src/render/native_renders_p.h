#pragma once

// What the native CMYK renders share: the cached transform pairs of a
// document's colour space and the test of the layers they support.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/color/icc_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::render_detail {

struct InkTransforms {
    std::optional<CmykToRgbTransform> to_rgb;  // absent when the profile cannot be used
    std::optional<RgbToCmykTransform> to_cmyk;
};

// The pair of the colour space, built from `profile` on first use; the eight
// most recently used pairs are kept.
[[nodiscard]] std::shared_ptr<const InkTransforms> ink_transforms(
    const std::shared_ptr<const PsdNativeColorSpace>& space, std::span<const std::uint8_t> profile);

// Every layer, through the children, is one the ink render composites.
[[nodiscard]] bool supported_native_layers(const std::vector<Layer>& layers);

}  // namespace velmor::render_detail
