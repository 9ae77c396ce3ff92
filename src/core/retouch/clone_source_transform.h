#pragma once

// The transform the Clone Stamp and Healing Brush apply to the cloned
// content (scale, clockwise rotation and flips), the fixed-point mapping from
// a destination pixel to its source position built from it once per stroke,
// and the bilinear taps and sample of an 8-bit RGBA source. Plain values and
// pure functions: strokes call them for every pixel on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace velmor {

struct CloneSourceTransform {
    static constexpr double kMinScalePercent = 10.0;
    static constexpr double kMaxScalePercent = 400.0;

    double scale_percent = 100.0;
    double rotation_degrees = 0.0;  // clockwise
    bool flip_horizontal = false;
    bool flip_vertical = false;

    // Scale into 10..400 (100 when not finite), rotation into (-180, 180]
    // (0 when not finite, never -0); the flips as they are.
    [[nodiscard]] CloneSourceTransform normalized() const noexcept;
    // 100 %, 0 degrees and no flips once normalised.
    [[nodiscard]] bool is_identity() const noexcept;

    friend bool operator==(const CloneSourceTransform&, const CloneSourceTransform&) = default;
};

// Destination pixel to source position in 1/256 pixel ("Q8"); the matrix has
// 24 fraction bits. Scale and rotation act about the source point.
struct CloneSourceMapping {
    int source_x = 0;
    int source_y = 0;
    int offset_x = 0;  // source minus the destination where the stroke began
    int offset_y = 0;
    bool identity = true;
    std::int64_t m00 = std::int64_t{1} << 24;
    std::int64_t m01 = 0;
    std::int64_t m10 = 0;
    std::int64_t m11 = std::int64_t{1} << 24;

    CloneSourceMapping() = default;
    CloneSourceMapping(int source_x, int source_y, int offset_x, int offset_y, const CloneSourceTransform& transform);

    [[nodiscard]] std::pair<std::int64_t, std::int64_t> map_q8(int x, int y) const noexcept;
    // The source pixel nearest to map_q8; halves go to the higher pixel.
    [[nodiscard]] std::pair<int, int> map_nearest(int x, int y) const noexcept;
};

// The bilinear neighbourhood of one source position, inside the source.
struct CloneSourceTaps {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int fx = 0;  // 0..255, in 1/256 pixel
    int fy = 0;
};

// None when the nearest pixel of (qx, qy) lies outside a width × height source.
[[nodiscard]] std::optional<CloneSourceTaps> clone_source_taps(long long qx, long long qy, int width,
                                                               int height) noexcept;
// Alpha-weighted bilinear sample of straight RGBA bytes: transparent taps lend no colour.
[[nodiscard]] std::array<std::uint8_t, 4> sample_clone_source_rgba8(const unsigned char* data, std::size_t stride,
                                                                    const CloneSourceTaps& taps) noexcept;

}  // namespace velmor
