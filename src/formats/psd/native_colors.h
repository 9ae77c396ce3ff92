#pragma once

// The records that keep, beside the RGB pixels the editor works on, the
// colour planes of a grayscale, CMYK, duotone or Lab file as the file stored
// them (PsdNativeColorSpace in the document, PsdNativeLayerColors on each
// layer; both shared and immutable once made), so that unchanged layers can
// be written back in the source colour mode.

#include "core/model/document.h"
#include "core/model/layer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::psd {

// The four modes whose colours the reader keeps: 1, 4, 8 and 9.
[[nodiscard]] bool native_colors_kept_for_mode(std::uint16_t mode) noexcept;

// The record of a file without layer records: the canvas size, the colour
// planes as given (planes past the mode's plane count should be empty) and
// the flag that they came from the merged image; the rest is completed after
// the layer tree is built.
[[nodiscard]] std::shared_ptr<const PsdNativeLayerColors> merged_image_native_colors(
    std::int32_t width, std::int32_t height, std::array<std::vector<std::uint8_t>, 4> planes);

}  // namespace velmor::psd
