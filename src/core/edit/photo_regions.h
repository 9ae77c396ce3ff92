#pragma once

// Separate photos on one scan: finding them (the bed colour from the border,
// everything the bed cannot reach from the border is photo), their regions
// (a least-area rectangle and a perspective quadrilateral in image pixels),
// and the reading order of a list of them. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct PhotoPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PhotoPoint&, const PhotoPoint&) = default;
};

struct PhotoRegion {
    // o − a − b, o + a − b, o + a + b, o − a + b of the rectangle: top-left,
    // top-right, bottom-right, bottom-left when it is not turned.
    std::array<PhotoPoint, 4> corners{};
    std::array<PhotoPoint, 4> quad{};  // the perspective quadrilateral, same order
    double angle = 0.0;                // of the first axis from +x towards +y, degrees, in [-45, 45)
    Rect bounds{};                     // whole pixels around the region
    bool has_quad = false;             // quad was fitted
    bool user_edited = false;          // drawn or reshaped by hand
};

struct PhotoDetectOptions {
    int sensitivity = 50;     // 0..100: how closely a pixel must match the bed
    double resolution = 0.0;  // pixels per inch, 0 or less when unknown
};

struct PhotoDetectResult {
    std::vector<PhotoRegion> regions;  // in reading order
    std::int32_t analysis_width = 0;   // of the reduced image the search ran on
    std::int32_t analysis_height = 0;
};

inline constexpr double kMinPhotoEdgeFloorPx = 24.0;

// The photos on a scan in reading order. Empty, with sizes 0, for an image
// smaller than 4 × 4 or not gray/RGB with 1, 3 or 4 channels, and when
// `cancelled` answers true (an empty query never cancels).
[[nodiscard]] PhotoDetectResult detect_photo_regions(const PixelBuffer& image, const PhotoDetectOptions& options,
                                                     const std::function<bool()>& cancelled);

// Rows from the top, a region joining a row while its centre lies no more
// than half the median height below the row's first centre; left to right
// within a row.
void order_photo_regions_reading_order(std::vector<PhotoRegion>& regions);

// The rectangle of whole pixels around four points, each side at least 1.
[[nodiscard]] Rect enclosing_photo_rect(const std::array<PhotoPoint, 4>& points);

namespace photo_detection {

// The scan reduced by `factor` to 8-bit RGB (alpha over white), block means,
// in row bands of at most `max_bands`.
[[nodiscard]] std::vector<std::uint8_t> reduced_scan(const PixelBuffer& image, int factor, int width, int height,
                                                     int max_bands);
// Every channel replaced by its 3 × 3 median, edges clamped.
[[nodiscard]] std::vector<std::uint8_t> median_filtered(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                        int max_bands);

}  // namespace photo_detection

}  // namespace velmor
