#pragma once

// Separate photos on one scan: their regions (a rotated rectangle and a
// perspective quadrilateral in image pixels), the reading order of a list
// of them, and cutting one out. Detection is not built: it finds no region,
// so regions are drawn by hand. Pure functions, any thread.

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
    // Top-left, top-right, bottom-right, bottom-left of the photo.
    std::array<PhotoPoint, 4> corners{};
    std::array<PhotoPoint, 4> quad{};  // the perspective quadrilateral, same order
    double angle = 0.0;                // of the top edge, degrees
    Rect bounds{};                     // whole pixels around the region
    bool has_quad = false;             // quad is valid and used for perspective
    bool manual = false;               // drawn, added or edited by hand
};

enum class PhotoExtractMode : std::uint8_t {
    bounds = 0,       // the bounding rectangle, unrotated
    straighten = 1,   // the rotated rectangle, straightened
    perspective = 2,  // the quadrilateral rectified (the rectangle without one)
};

struct PhotoDetectOptions {
    int sensitivity = 50;         // 0..100
    double resolution_dpi = 0.0;  // 0 or less when unknown
};

// The photos found, in reading order; none until detection is built.
[[nodiscard]] std::vector<PhotoRegion> detect_photo_regions(const PixelBuffer& image,
                                                            const PhotoDetectOptions& options,
                                                            const std::function<bool()>& cancelled);

// Rows from the top (a region whose vertical centre lies within a row's
// first region joins that row), left to right within a row.
void order_photo_regions_reading_order(std::vector<PhotoRegion>& regions);

// The photo cut out in the buffer's format, bilinear where it is turned or
// rectified; empty when nothing of it lies on the image. 8-bit buffers only
// for the turned modes (std::invalid_argument otherwise).
[[nodiscard]] PixelBuffer extract_photo_region(const PixelBuffer& image, const PhotoRegion& region,
                                               PhotoExtractMode mode);

// Turned clockwise by that many quarter turns (modulo 4).
[[nodiscard]] PixelBuffer rotated_quarter_turns(const PixelBuffer& image, int turns);

// The rectangle of whole pixels around four points, each side at least 1.
[[nodiscard]] Rect enclosing_photo_rect(const std::array<PhotoPoint, 4>& points);

}  // namespace velmor
