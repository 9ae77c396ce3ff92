/*
 * Produces the gray plane with which a PSD writer stores a vector mask as a raster mask. A cached
 * raster that fits its rectangle is used directly; otherwise a scratch layer renders the path over
 * a limited box. Both routes meet at the density step, so the raster is treated as coverage
 * without density until then. An empty result means there is nothing to write.
 */
#include "formats/psd/write_services_p.h"

#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "core/vector/vector_mask_raster.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace velmor::psd::detail {

namespace {

// Feather at or below this amount adds no margin around the path's box.
constexpr double kFeatherThreshold = 0.05;

// The box of the path in whole pixels, or an empty rectangle when it is
// empty or too far out to address.
Rect path_pixel_box(const VectorPath& path) {
    // Edges round outwards so partly covered pixels are included: x from 2.3 to 5.1 gives left 2,
    // right 6 and width 4.
    const std::optional<VectorPathBounds> bounds = path.bounds();
    if (!bounds) {
        return {};
    }
    // A quarter of the int range keeps the width, a difference of two edges, within int and leaves
    // room for later growth. The negated test also rejects NaN, which fails every comparison.
    const double limit = static_cast<double>(std::numeric_limits<int>::max() / 4);
    const double left = std::floor(bounds->min_x);
    const double top = std::floor(bounds->min_y);
    const double right = std::ceil(bounds->max_x);
    const double bottom = std::ceil(bounds->max_y);
    if (!(std::abs(left) < limit && std::abs(top) < limit && std::abs(right) < limit && std::abs(bottom) < limit)) {
        return {};
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace

VectorMaskPlane vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas) {
    Rect rect{};
    PixelBuffer coverage;
    const bool cached = !mask.raster.empty() && mask.raster.format() == PixelFormat::gray8() &&
                        !mask.raster_bounds.empty() && mask.raster.width() == mask.raster_bounds.width &&
                        mask.raster.height() == mask.raster_bounds.height;
    if (cached) {
        rect = mask.raster_bounds;
        coverage = mask.raster;
    } else if (!mask.inverted && !mask.path.empty()) {
        Rect box = path_pixel_box(mask.path);
        if (box.empty()) {
            return {};
        }
        // The three box radii add up to the farthest distance the feather can carry coverage, so
        // radii of 2, 2 and 3 would grow the box by 7 pixels on each side.
        int reach = 0;
        if (mask.feather > kFeatherThreshold) {
            const std::array<int, 3> radii = mask_feather_box_radii(mask.feather);
            reach = radii[0] + radii[1] + radii[2];
            box = outset_rect(box, reach);
        }
        if (!canvas.empty()) {
            // A path reaching far beyond the canvas asks for no more than the
            // canvas and what the feather carries into it.
            box = intersect_rect(box, outset_rect(canvas, 1 + reach));
            if (box.empty()) {
                return {};
            }
        }
        // Rendering works on a layer, so a throwaway one takes a copy of the mask and the caller's
        // mask stays unchanged. The copy's raster is cleared first, leaving only a fresh rendering
        // to be read back.
        Layer scratch(0, std::string(), LayerKind::pixel);
        LayerVectorMask copy = mask;
        copy.raster = PixelBuffer{};
        copy.raster_bounds = Rect{};
        scratch.set_vector_mask(std::move(copy));
        update_vector_mask_raster(scratch, box);
        const LayerVectorMask* rendered = std::as_const(scratch).vector_mask();
        if (rendered == nullptr || rendered->raster.empty() || rendered->raster_bounds.empty()) {
            return {};
        }
        rect = rendered->raster_bounds;
        coverage = rendered->raster;
    } else {
        return {};
    }
    // Scales the hidden part, 255 - v, by the density and rounds to nearest. At density 128, v = 0
    // gives 255 - 128 = 127, while v = 255 stays 255; density 0 turns every pixel to 255.
    if (mask.density != 255) {
        const unsigned density = mask.density;
        for (std::uint8_t& v : coverage.data()) {
            v = static_cast<std::uint8_t>(255u - ((255u - v) * density + 127u) / 255u);
        }
    }
    return VectorMaskPlane{rect, std::move(coverage)};
}

}  // namespace velmor::psd::detail
