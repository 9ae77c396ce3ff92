/*
 * Turns a layer's vector mask path into an 8-bit coverage raster and stores it back in the mask
 * together with its rectangle. A full update rasterises the path, inverts it if asked, then
 * feathers and crops it. A regional update redraws only the changed rectangles in the existing
 * raster and falls back to the full update when patching cannot work. Both edit a copy of the mask
 * and hand it to the layer as the last step, so raster and raster_bounds change together.
 * Rectangles are in canvas coordinates throughout.
 */
#include "core/vector/vector_mask_raster.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor {

namespace {

// A feather up to this value counts as none. Both update functions compare against it, so a mask
// that one leaves unblurred is also one that the other may patch.
constexpr double kFeatherThreshold = 0.05;

// The intersection, or nothing at all when it has no area.
Rect overlap(Rect a, Rect b) {
    const Rect r = intersect_rect(a, b);
    return r.empty() ? Rect{} : r;
}

std::size_t span_of(int count) { return static_cast<std::size_t>(count); }

// Copies the pixels of `source` over `area` (canvas coordinates, inside both
// rectangles) into `target`.
void copy_gray_area(const PixelBuffer& source, Rect source_bounds, PixelBuffer& target, Rect target_bounds,
                    Rect area) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        // Subtracting the origin of the bounds turns canvas coordinates into buffer offsets, one
        // byte per pixel: with bounds starting at x 10, canvas x 14 is byte 4.
        const std::uint8_t* from = source.row(y - source_bounds.y).data() + (area.x - source_bounds.x);
        std::uint8_t* to = target.row(y - target_bounds.y).data() + (area.x - target_bounds.x);
        std::memcpy(to, from, span_of(area.width));
    }
}

CoverageBuffer crop_coverage(CoverageBuffer coverage, Rect rect) {
    const Rect kept = overlap(rect, coverage.bounds);
    if (kept.empty()) {
        return CoverageBuffer{};
    }
    if (kept == coverage.bounds) {
        return coverage;
    }
    CoverageBuffer cropped{kept, PixelBuffer(kept.width, kept.height, PixelFormat::gray8())};
    copy_gray_area(coverage.pixels, coverage.bounds, cropped.pixels, kept, kept);
    return cropped;
}

// Blurs the coverage over its rectangle grown by the reach, within `limit`.
CoverageBuffer feather_coverage(CoverageBuffer coverage, const std::array<int, 3>& radii, int reach, Rect limit) {
    // The growth gives the blur empty room to spread into, since coverage bounds may fit tightly
    // around the path. Whatever would fall outside the limit is dropped.
    const Rect area = overlap(outset_rect(coverage.bounds, reach), limit);
    if (area.empty()) {
        return coverage;
    }
    const std::size_t width = span_of(area.width);
    std::vector<std::uint16_t> plane(width * span_of(area.height), 0);
    const Rect inner = overlap(coverage.bounds, area);
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint8_t* from = coverage.pixels.row(y - coverage.bounds.y).data() + (inner.x - coverage.bounds.x);
        std::uint16_t* to = plane.data() + span_of(y - area.y) * width + span_of(inner.x - area.x);
        for (int x = 0; x < inner.width; ++x) {
            // The blur works on 16 bits to lose less to rounding. The factor 257 maps 0..255 onto
            // 0..65535 exactly, as 255 * 257 = 65535; on the way back, adding 128 before dividing
            // by 257 rounds to the nearest value.
            to[x] = static_cast<std::uint16_t>(from[x] * 257);
        }
    }
    mask_feather_blur(plane, area.width, area.height, radii);
    CoverageBuffer feathered{area, PixelBuffer(area.width, area.height, PixelFormat::gray8())};
    for (int y = 0; y < area.height; ++y) {
        const std::uint16_t* from = plane.data() + span_of(y) * width;
        std::uint8_t* to = feathered.pixels.row(y).data();
        for (std::size_t x = 0; x < width; ++x) {
            to[x] = static_cast<std::uint8_t>((from[x] + 128) / 257);
        }
    }
    return feathered;
}

}  // namespace

// Without inversion the returned bounds may be smaller than the rectangle. With it the result
// spans the rectangle given to full_coverage, and only pixels inside the path's own bounds are
// overwritten, so 255 becomes 0 and 64 becomes 191.
CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect) {
    VectorRasterOptions options;
    options.clip_rect = rect;
    CoverageBuffer coverage = rasterize_vector_path(mask.path, options);
    if (!mask.inverted) {
        return coverage;
    }
    CoverageBuffer inverted = raster_detail::full_coverage(rect);
    const Rect covered = overlap(coverage.bounds, inverted.bounds);
    for (int y = covered.y; y < covered.y + covered.height; ++y) {
        const std::uint8_t* from = coverage.pixels.row(y - coverage.bounds.y).data() + (covered.x - coverage.bounds.x);
        std::uint8_t* to = inverted.pixels.row(y - inverted.bounds.y).data() + (covered.x - inverted.bounds.x);
        for (int x = 0; x < covered.width; ++x) {
            to[x] = static_cast<std::uint8_t>(255 - from[x]);
        }
    }
    return inverted;
}

void update_vector_mask_raster(Layer& layer, Rect rect) {
    const LayerVectorMask* current = std::as_const(layer).vector_mask();
    if (current == nullptr) {
        return;
    }
    LayerVectorMask mask = *current;
    std::array<int, 3> radii{};
    int reach = 0;
    if (mask.feather > kFeatherThreshold) {
        radii = mask_feather_box_radii(mask.feather);
        // Successive box blurs carry coverage as far as the sum of their radii: 2, 2 and 3 reach 7
        // pixels.
        reach = radii[0] + radii[1] + radii[2];
    }
    CoverageBuffer coverage;
    if (reach <= 0 || rect.empty()) {
        coverage = rasterize_vector_mask_coverage(mask, rect);
    } else {
        // Parts of the path just outside the rectangle still bleed into it once blurred, so the
        // work is done on a rectangle grown by the reach. The crop comes last; cropping before the
        // blur would lose that contribution and falsify the edges.
        const Rect grown = outset_rect(rect, reach);
        coverage = rasterize_vector_mask_coverage(mask, grown);
        if (!coverage.bounds.empty()) {
            coverage = feather_coverage(std::move(coverage), radii, reach, grown);
        }
        coverage = crop_coverage(std::move(coverage), rect);
    }
    mask.raster_bounds = coverage.bounds;
    mask.raster = std::move(coverage.pixels);
    layer.set_vector_mask(std::move(mask));
}

// Reads the path as it stands on the layer, so a changed path has to be set before this call.
// Regions are clipped to the rectangle first, and if none is left the mask stays untouched.
void update_vector_mask_raster_region(Layer& layer, Rect rect, std::span<const Rect> regions) {
    const LayerVectorMask* current = std::as_const(layer).vector_mask();
    if (current == nullptr || regions.empty()) {
        return;
    }
    std::vector<Rect> dirty;
    Rect dirty_union{};
    for (const Rect region : regions) {
        const Rect d = overlap(region, rect);
        if (!d.empty()) {
            dirty.push_back(d);
            dirty_union = unite_rect(dirty_union, d);
        }
    }
    if (dirty.empty()) {
        return;
    }
    // A raster whose size disagrees with its rectangle cannot be patched
    // safely either.
    const bool raster_fits = current->raster.width() == current->raster_bounds.width &&
                             current->raster.height() == current->raster_bounds.height;
    // A feathered mask is redone in full because a change spreads beyond its region. The other
    // cases leave no usable gray raster or no path to patch from.
    if (current->feather > kFeatherThreshold || current->path.empty() || current->raster.empty() ||
        current->raster_bounds.empty() || current->raster.format() != PixelFormat::gray8() || !raster_fits) {
        update_vector_mask_raster(layer, rect);
        return;
    }

    // The old rectangle widens to take in the changes: x 0..100 with a change at 90..120 gives
    // 0..120, clipped to the given rectangle. It does not shrink to fit when the path withdraws.
    const Rect target = current->inverted ? rect : overlap(unite_rect(current->raster_bounds, dirty_union), rect);
    LayerVectorMask mask = *current;
    if (target != mask.raster_bounds) {
        PixelBuffer grown(target.width, target.height, PixelFormat::gray8());
        const Rect kept = overlap(mask.raster_bounds, target);
        if (!kept.empty()) {
            copy_gray_area(mask.raster, mask.raster_bounds, grown, target, kept);
        }
        mask.raster = std::move(grown);
        mask.raster_bounds = target;
    }
    for (const Rect d : dirty) {
        // The path is rasterised for this region alone, and its coverage may be smaller than the
        // region. Clearing the area first removes old coverage where the path no longer reaches;
        // the copy then fills in what is there now.
        const CoverageBuffer coverage = rasterize_vector_mask_coverage(mask, d);
        const Rect area = overlap(d, target);
        for (int y = area.y; y < area.y + area.height; ++y) {
            std::uint8_t* row = mask.raster.row(y - target.y).data() + (area.x - target.x);
            std::memset(row, 0, span_of(area.width));
        }
        const Rect covered = overlap(coverage.bounds, area);
        if (!covered.empty()) {
            copy_gray_area(coverage.pixels, coverage.bounds, mask.raster, target, covered);
        }
    }
    layer.set_vector_mask(std::move(mask));
}

}  // namespace velmor
