#pragma once

// Rotated rectangles on a scan and cutting one detected photo out upright:
// by its bounds, straightened along its rectangle, or rectified from its
// perspective quadrilateral with the aspect ratio of a real print. Pure
// functions, any thread.

#include <array>
#include <cstdint>
#include <optional>

#include "core/edit/photo_regions.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/homography.h"

namespace velmor {

// Centre, extents along the width axis u = (cos a, sin a) and the height
// axis v = (−sin a, cos a), a in degrees (positive turns clockwise as shown).
struct OrientedBox {
    double cx = 0.0;
    double cy = 0.0;
    double w = 0.0;
    double h = 0.0;
    double angle = 0.0;
};

[[nodiscard]] bool operator==(const OrientedBox& a, const OrientedBox& b);

using CornerList = std::array<double, 8>;  // x0, y0 … x3, y3: o−a−b, o+a−b, o+a+b, o−a+b

[[nodiscard]] CornerList oriented_box_corners(const OrientedBox& box);
[[nodiscard]] OrientedBox oriented_box_from_quad(const CornerList& corners);
[[nodiscard]] Rect oriented_box_bounds(const OrientedBox& box);
[[nodiscard]] bool oriented_box_touches_edge(const OrientedBox& box, int image_width, int image_height, double margin);

enum class PhotoExtractMode : std::uint8_t {
    bounds = 0,       // the bounding rectangle, unrotated
    straighten = 1,   // the rotated rectangle, straightened
    perspective = 2,  // the quadrilateral rectified (the rectangle without one)
};

struct PhotoOutputGeometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    CornerList source_quad{};  // maps to the output's top-left, top-right, bottom-right, bottom-left
};

[[nodiscard]] CornerList corner_list(const std::array<PhotoPoint, 4>& points);

// Width over height of the real rectangle whose perspective image the quad
// is (principal point at the image centre); none when it cannot be told.
[[nodiscard]] std::optional<double> rectified_aspect_ratio(const CornerList& quad, double image_width,
                                                           double image_height);
// The nearest of 1:1, 5:4, 4:3, 7:5, 3:2 and 16:9 within 3 %, either way up.
[[nodiscard]] double snap_aspect_to_print_ratios(double ratio);
[[nodiscard]] PhotoOutputGeometry photo_output_geometry(const PhotoRegion& region, PhotoExtractMode mode,
                                                        double image_width, double image_height);
// The photo in the scan's own format; empty when nothing can be cut.
[[nodiscard]] PixelBuffer extract_photo_region(const PixelBuffer& scan, const PhotoRegion& region,
                                               PhotoExtractMode mode);
// Turned clockwise by turns & 3 quarter turns.
[[nodiscard]] PixelBuffer rotated_quarter_turns(const PixelBuffer& image, int turns);

namespace photo_detection {
// Bilinear resampling through `homography` (output pixel centres to source),
// edge pixels repeating, in row bands of at most `max_bands`.
void sample_quad(const PixelBuffer& source, const Homography& homography, PixelBuffer& output,
                 int max_bands);
}  // namespace photo_detection

}  // namespace velmor
