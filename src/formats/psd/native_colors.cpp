/*
 * Tells which colour modes keep their planes and wraps a merged image's planes in a shared,
 * read-only colour record.
 */
#include "formats/psd/native_colors.h"

#include <utility>

namespace velmor::psd {

bool native_colors_kept_for_mode(std::uint16_t mode) noexcept {
    return mode == 1 || mode == 4 || mode == 8 || mode == 9;
}

std::shared_ptr<const PsdNativeLayerColors> merged_image_native_colors(std::int32_t width, std::int32_t height,
                                                                       std::array<std::vector<std::uint8_t>, 4> planes) {
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->width = width;
    colors->height = height;
    // The array came by value, so moving it on spares a second copy of the samples.
    colors->planes = std::move(planes);
    colors->from_merged_image = true;
    return colors;
}

}  // namespace velmor::psd
