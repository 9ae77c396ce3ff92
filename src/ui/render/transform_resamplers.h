#pragma once

// Rasters rendered through a geometric mapping onto a raster laid out in
// target (document) pixels: each target pixel samples the source at its
// inverse-mapped centre with one of the interpolation modes. Colour is
// sampled premultiplied: 16-bit sources in floats and come back as
// Format_RGBA64, float sources stay Format_RGBA32FPx4 (values above 1 kept),
// everything else is sampled and returned as RGBA8888. Masks are sampled as
// one value with a fill for what the mask does not cover. Pure functions;
// any thread; rows run in bands on the worker pool (one band below 65536
// result pixels). A result past 30000 pixels a side or the memory budget
// throws TransformResultTooLarge before anything is allocated; one that
// cannot be allocated throws std::bad_alloc.

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <new>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/warp_mesh.h"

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

// The refusal of a result too large to make; a bad_alloc, so that every
// caller that survives a failed allocation survives this too.
class TransformResultTooLarge : public std::bad_alloc {
public:
    [[nodiscard]] const char* what() const noexcept override;
};

struct TransformedImage {
    QImage image;  // null for an empty result
    Rect rect;     // target area the image covers
    // Target pixels the warp resampler tested against a surface cell.
    std::uint64_t tested_pixels = 0;
};

struct TransformedMask {
    PixelBuffer pixels;
    Rect rect;
};

// The source mapped into the bounding box of its transformed rectangle (at
// least 1 × 1, left and top rounded down), transparent outside the source; a
// transform that cannot be inverted gives that box cleared. With `clip`, only
// the part of the box inside it is drawn (empty result when none is).
[[nodiscard]] TransformedImage resample_transformed_rgba8(const QImage& image, const QTransform& transform,
                                                          TransformInterpolation interpolation,
                                                          const std::optional<Rect>& clip = std::nullopt);

// The bounding box `resample_transformed_rgba8` draws into, before any clip.
[[nodiscard]] Rect transformed_target_rect(const QImage& image, const QTransform& transform);

// The source drawn through the surface: every target pixel belongs to the
// first cell (row-major) that contains its centre, so folds show the earlier
// cell. Empty result (null image, zero rect) for an empty grid, a grid with
// positions that are not finite, or a clip that leaves nothing.
[[nodiscard]] TransformedImage resample_warped_rgba8(const QImage& image, const WarpSurfaceGrid& grid,
                                                     TransformInterpolation interpolation,
                                                     const std::optional<Rect>& clip = std::nullopt);

// The area `resample_warped_rgba8` draws into (the surface's box widened by
// a pixel, then clipped); none when it would give the empty result.
[[nodiscard]] std::optional<Rect> warped_target_rect(const WarpSurfaceGrid& grid,
                                                     const std::optional<Rect>& clip = std::nullopt);

// A single-channel mask of 8, 16 or 32 bits (channel 0 of anything else)
// through the transform into the bounding box of its mapped rectangle; taps
// outside the mask read `fill`. An 8-bit source gives a gray8 result, a deep
// one a result of its own format. A transform that cannot be inverted, or an
// empty mask, gives the box filled with `fill`.
[[nodiscard]] TransformedMask resample_transformed_gray8(const PixelBuffer& mask, std::uint8_t fill,
                                                         const QTransform& transform,
                                                         TransformInterpolation interpolation);

// Whole-pixel translations are copied instead of sampled while this is on
// (it is at start); the counter counts the calls that copied.
void set_transform_whole_pixel_move_copy_for_testing(bool enabled) noexcept;
[[nodiscard]] std::uint64_t transform_whole_pixel_move_copies_for_testing() noexcept;

}  // namespace velmor::ui
