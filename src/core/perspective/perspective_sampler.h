#pragma once

// Drawing images onto perspective planes: a mip pyramid of one RGBA8 image,
// the placement of an image on a plane, and the renderer that draws it
// through the plane's perspective with mipmapped filtering and anti-aliased
// plane borders. Fixed-point integer work on premultiplied 8-bit data.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/perspective/plane_geometry.h"

namespace velmor {

// Premultiplied channels in 1/256 steps of an 8-bit value (65280 is full).
struct SampleColor {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    std::uint32_t a = 0;

    friend bool operator==(const SampleColor&, const SampleColor&) = default;
};

class PerspectiveSampler {
public:
    struct Level {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;  // premultiplied RGBA, rows tightly packed
    };

    PerspectiveSampler() = default;
    // Only a non-empty 8-bit four-channel buffer gives levels.
    explicit PerspectiveSampler(const PixelBuffer& image);

    // Refreshes the pyramid inside `rect` from a buffer of level 0's size.
    void update(const PixelBuffer& image, Rect rect);
    [[nodiscard]] int width() const noexcept { return levels_.empty() ? 0 : levels_.front().width; }
    [[nodiscard]] int height() const noexcept { return levels_.empty() ? 0 : levels_.front().height; }
    [[nodiscard]] const std::vector<Level>& levels() const noexcept { return levels_; }

    // At level-0 position (x, y); `footprint` is the level-0 pixels one
    // destination pixel covers.
    [[nodiscard]] SampleColor sample(double x, double y, double footprint) const noexcept;
    [[nodiscard]] static SampleColor sample_level(const Level& level, double x, double y) noexcept;

private:
    void rebuild_level(std::size_t index, Rect rect);

    std::vector<Level> levels_;
};

// Where an image sits on a plane.
struct PerspectivePlacement {
    PlanePoint center;      // plane position of the image's centre
    double scale = 1.0;     // plane units per image pixel along the image's x
    double rotation = 0.0;  // degrees
    double aspect = 1.0;    // y scale relative to x scale

    friend bool operator==(const PerspectivePlacement&, const PerspectivePlacement&) = default;
};

// Image pixels to plane units.
[[nodiscard]] Homography placement_to_plane(const PerspectivePlacement& placement, int width, int height) noexcept;
[[nodiscard]] Homography fill_plane_from_image(const PlaneGeometry& geometry, int width, int height) noexcept;
// The image stretched over the whole plane.
[[nodiscard]] PerspectivePlacement fill_placement(const PlaneGeometry& geometry, int width, int height) noexcept;
// The image upright (its top towards screen-up) inside at most 80 % of the plane.
[[nodiscard]] PerspectivePlacement fit_placement(const PlaneGeometry& geometry, int width, int height) noexcept;

// The pixels the points touch, with one pixel of margin on every side.
[[nodiscard]] Rect bounding_pixels(std::span<const PlanePoint> points) noexcept;
// What rendering visits: the plane's and the image's projected bounds inside
// the clip and the destination.
[[nodiscard]] Rect image_draw_bounds(const PixelBuffer& destination, const Homography& plane_to_destination,
                                     Rect clip, const PlaneGeometry& geometry, const Homography& image_to_plane,
                                     int image_width, int image_height) noexcept;
// Draws the sampler's image (placed by `image_to_plane`) through the plane
// into an RGBA8 destination; `view` maps image pixels to destination pixels.
// Returns the rectangle of destination pixels that changed.
Rect render_perspective_image(PixelBuffer& destination, const Homography& view, Rect clip,
                              const PlaneGeometry& geometry, const PerspectiveSampler& sampler,
                              const Homography& image_to_plane, int opacity);

namespace detail {

// Distance-to-border coverage of a plane position in destination pixels:
// 0 outside, 128 on the border, 256 a pixel inside.
[[nodiscard]] int plane_border_coverage(double u, double v, double grad_u, double grad_v, double width,
                                        double height) noexcept;
// The larger column length of the 2 × 2 product a·b.
[[nodiscard]] double footprint_of(const std::array<double, 4>& a, const std::array<double, 4>& b) noexcept;

}  // namespace detail

}  // namespace velmor
