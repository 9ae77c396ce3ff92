/*
 * Multiplies a layer's vector mask coverage with its existing layer mask and stores the product as
 * a plain 8-bit layer mask, after which the vector mask and its PSD blocks are removed. Both
 * inputs are read through PlacedPlane, which answers for any canvas position, so the row loop
 * needs no bounds handling. The layer is changed only after the new pixels are complete, since the
 * inputs point into it.
 */
#include "ui/layers/vector_mask_bake.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

namespace {

// Passed to parallel_for_row_bands as the smallest band, so short masks are not cut into tiny
// pieces.
constexpr int kMinRowsPerBand = 32;

// An 8-bit plane placed in the document, with the value that holds beyond it.
struct PlacedPlane {
    const PixelBuffer* pixels = nullptr;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint8_t outside = 0;

    // The subtraction is done in 64 bits, so a mask placed far off the canvas cannot overflow it.
    // Positions outside the plane, or a plane with no pixels, give the outside value.
    [[nodiscard]] std::uint8_t at(int dx, int dy) const noexcept {
        if (pixels == nullptr) {
            return outside;
        }
        const std::int64_t lx = dx - x;
        const std::int64_t ly = dy - y;
        if (lx < 0 || ly < 0 || lx >= pixels->width() || ly >= pixels->height()) {
            return outside;
        }
        return pixels->row(static_cast<int>(ly))[static_cast<std::size_t>(lx)];
    }
};

PixelBuffer as_gray8(const PixelBuffer& pixels) {
    return pixels.format().depth == BitDepth::u8 ? pixels
                                                 : convert_pixel_buffer_depth(pixels, BitDepth::u8, SampleKind::coverage);
}

}  // namespace

void erase_vector_mask_blocks(Layer& layer) {
    // The search goes through the const accessor, and the mutable one is used only when there is
    // something to erase.
    const auto is_mask_block = [](const UnknownPsdBlock& block) { return block.key == "vmsk" || block.key == "vsms"; };
    const std::vector<UnknownPsdBlock>& kept = std::as_const(layer).unknown_psd_blocks();
    if (std::any_of(kept.begin(), kept.end(), is_mask_block)) {
        std::erase_if(layer.unknown_psd_blocks(), is_mask_block);
    }
    mark_layer_vector_block_dirty(layer);
}

void bake_vector_mask(Layer& layer, int width, int height) {
    const LayerVectorMask* vector_mask = std::as_const(layer).vector_mask();
    if (vector_mask == nullptr || vector_mask->disabled) {
        layer.clear_vector_mask();
        erase_vector_mask_blocks(layer);
        return;
    }
    const LayerVectorMask& mask = *vector_mask;

    // Beyond its raster the mask shows what the renderer shows there: all of
    // the layer for an empty path that is not inverted, nothing otherwise.
    PlacedPlane coverage;
    coverage.outside = mask.path.empty() && !mask.inverted ? 255 : 0;
    if (!mask.raster.empty() && !mask.raster_bounds.empty() && mask.raster.format() == PixelFormat::gray8()) {
        coverage.pixels = &mask.raster;
        coverage.x = mask.raster_bounds.x;
        coverage.y = mask.raster_bounds.y;
    }
    // From here density is a floor under the mask: 255 leaves it unchanged and 0 makes it fully
    // open.
    const int density = mask.density;

    std::optional<PlacedPlane> raster_mask;
    // Declared out here because raster_mask keeps a pointer to it that the row loop still uses.
    PixelBuffer mask_pixels;
    int mask_density = 255;
    if (const std::optional<LayerMask>& old = std::as_const(layer).mask(); old && !old->disabled) {
        raster_mask.emplace();
        raster_mask->outside = old->default_color;
        mask_density = old->density;
        // The shared pointer keeps the feathered pixels alive while source refers to them. Their
        // offset is added to the mask's origin below.
        const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
        const PixelBuffer& source = feathered ? feathered->pixels : old->pixels;
        if (!source.empty() && source.format().channel_count == 1) {
            mask_pixels = as_gray8(source);
            raster_mask->pixels = &mask_pixels;
            raster_mask->x = std::int64_t{old->bounds.x} + (feathered ? feathered->offset_x : 0);
            raster_mask->y = std::int64_t{old->bounds.y} + (feathered ? feathered->offset_y : 0);
        }
    }

    PixelBuffer baked(width, height, PixelFormat::gray8());
    if (width > 0 && height > 0) {
        std::span<std::uint8_t> bytes = baked.data();
        const std::size_t stride = baked.stride_bytes();
        // Each band writes only its own rows and the planes are just read, so the workers need no
        // locking.
        parallel_for_row_bands(height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x) {
                    int v = coverage.at(x, y);
                    if (density < 255) {
                        // With density 128, a hidden pixel (0) becomes 127 and a full one stays
                        // 127 + 255 * 128 / 255 = 255.
                        v = (255 - density) + v * density / 255;
                    }
                    if (raster_mask) {
                        // The same floor is applied to the old mask, then the two multiply: 255
                        // from the vector mask and 127 from the old one give 127.
                        const int m = raster_mask->at(x, y) * mask_density / 255 + (255 - mask_density);
                        v = v * m / 255;
                    }
                    row[x] = static_cast<std::uint8_t>(v);
                }
            }
        });
    }

    LayerMask result;
    result.bounds = Rect{0, 0, width, height};
    result.pixels = std::move(baked);
    result.default_color = 255;
    // mask and old are references into the layer, so it may be changed only now that both have
    // been read for the last time.
    layer.set_mask(std::move(result));
    layer.clear_vector_mask();
    erase_vector_mask_blocks(layer);
}

}  // namespace velmor::ui
