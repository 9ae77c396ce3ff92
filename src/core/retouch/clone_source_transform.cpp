/*
 * Turns a user's scale, rotation and flips into a fixed-point inverse matrix, then uses it to find
 * and blend source pixels. A mapping is built once from a normalised transform. After that, map_q8
 * gives a source position in 1/256 pixel, clone_source_taps turns it into four clamped neighbours
 * with fractions, and sample_clone_source_rgba8 blends those. Floating point ends with the
 * constructor, so the per-pixel steps are integer arithmetic.
 */
#include "core/retouch/clone_source_transform.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

constexpr double kOne = 16777216.0;  // 1.0 with 24 fraction bits
constexpr double kPi = 3.14159265358979323846;

}  // namespace

CloneSourceTransform CloneSourceTransform::normalized() const noexcept {
    CloneSourceTransform out = *this;
    if (!std::isfinite(out.scale_percent)) {
        out.scale_percent = 100.0;
    } else {
        out.scale_percent = std::clamp(out.scale_percent, kMinScalePercent, kMaxScalePercent);
    }
    if (!std::isfinite(out.rotation_degrees)) {
        out.rotation_degrees = 0.0;
    } else {
        // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction
        // is enough: 270 becomes -90, and -180 becomes 180.
        double r = std::fmod(out.rotation_degrees, 360.0);
        if (r > 180.0) {
            r -= 360.0;
        } else if (r <= -180.0) {
            r += 360.0;
        }
        out.rotation_degrees = r == 0.0 ? 0.0 : r;  // -0 becomes 0
    }
    return out;
}

// Compares after normalising, so a rotation of 720 degrees or a non-finite scale also counts as
// identity.
bool CloneSourceTransform::is_identity() const noexcept {
    const CloneSourceTransform n = normalized();
    return n.scale_percent == 100.0 && n.rotation_degrees == 0.0 && !n.flip_horizontal && !n.flip_vertical;
}

CloneSourceMapping::CloneSourceMapping(int source_x_in, int source_y_in, int offset_x_in, int offset_y_in,
                                       const CloneSourceTransform& transform)
    : source_x(source_x_in), source_y(source_y_in), offset_x(offset_x_in), offset_y(offset_y_in) {
    const CloneSourceTransform n = transform.normalized();
    identity = n.is_identity();
    if (identity) {
        return;
    }
    // The mapping runs from destination to source, so the scale is inverted: at 200 % one
    // destination pixel advances half a source pixel.
    const double s = 100.0 / n.scale_percent;
    double sine = 0.0;
    double cosine = 1.0;
    const double quarters = n.rotation_degrees / 90.0;
    if (quarters == std::trunc(quarters)) {
        // Exact at quarter turns, so that 90 degrees maps pixels onto pixels.
        static constexpr double kSin[] = {0.0, 1.0, 0.0, -1.0};
        static constexpr double kCos[] = {1.0, 0.0, -1.0, 0.0};
        // Normalised quarters are -1, 0, 1 or 2; the unsigned mask wraps -1 to 3, which selects
        // sine -1 and cosine 0.
        const auto k = static_cast<unsigned>(static_cast<int>(quarters)) & 3U;
        sine = kSin[k];
        cosine = kCos[k];
    } else {
        sine = std::sin(n.rotation_degrees * kPi / 180.0);
        cosine = std::cos(n.rotation_degrees * kPi / 180.0);
    }
    const std::int64_t r = std::llround(cosine * s * kOne);
    const std::int64_t t = std::llround(s * sine * kOne);
    // This is the inverse of a clockwise turn with y pointing down. At 90 degrees, one pixel below
    // the source point reads one pixel to its right.
    m00 = r;
    m01 = t;
    m10 = -t;
    m11 = r;
    // Each flip negates a whole row, mirroring the source axis after the inverse rotation; the
    // content therefore appears flipped first and rotated second.
    if (n.flip_horizontal) {
        m00 = -r;
        m01 = -t;
    }
    if (n.flip_vertical) {
        m10 = t;
        m11 = -r;
    }
}

std::pair<std::int64_t, std::int64_t> CloneSourceMapping::map_q8(int x, int y) const noexcept {
    if (identity) {
        return {(static_cast<std::int64_t>(x) + offset_x) * 256, (static_cast<std::int64_t>(y) + offset_y) * 256};
    }
    // Distance from the source point, which is the fixed point of scale and rotation; widened
    // before adding so the sum cannot overflow int.
    const std::int64_t ex = static_cast<std::int64_t>(offset_x) + x - source_x;
    const std::int64_t ey = static_cast<std::int64_t>(offset_y) + y - source_y;
    // Dropping 16 of the 24 fraction bits leaves Q8. The shift rounds down for negative products
    // too.
    return {static_cast<std::int64_t>(source_x) * 256 + ((ex * m00 + ey * m01) >> 16),
            static_cast<std::int64_t>(source_y) * 256 + ((ex * m10 + ey * m11) >> 16)};
}

std::pair<int, int> CloneSourceMapping::map_nearest(int x, int y) const noexcept {
    const auto [qx, qy] = map_q8(x, y);
    return {static_cast<int>((qx + 128) >> 8), static_cast<int>((qy + 128) >> 8)};
}

std::optional<CloneSourceTaps> clone_source_taps(long long qx, long long qy, int width, int height) noexcept {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // Rounds as map_nearest does, so both agree on which pixel is nearest.
    const long long nx = (qx + 128) >> 8;
    const long long ny = (qy + 128) >> 8;
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
        return std::nullopt;
    }
    // Near an edge the floor may fall outside: qx = -100 has nearest pixel 0 but floor -1, so both
    // x taps clamp to 0 and the edge pixel repeats.
    const long long x = qx >> 8;
    const long long y = qy >> 8;
    CloneSourceTaps taps;
    taps.x0 = static_cast<int>(std::clamp<long long>(x, 0, width - 1));
    taps.x1 = static_cast<int>(std::clamp<long long>(x + 1, 0, width - 1));
    taps.y0 = static_cast<int>(std::clamp<long long>(y, 0, height - 1));
    taps.y1 = static_cast<int>(std::clamp<long long>(y + 1, 0, height - 1));
    // The mask matches the floor above for negative positions: -100 is -1 pixel plus 156/256.
    taps.fx = static_cast<int>(qx & 255);
    taps.fy = static_cast<int>(qy & 255);
    return taps;
}

std::array<std::uint8_t, 4> sample_clone_source_rgba8(const unsigned char* data, std::size_t stride,
                                                      const CloneSourceTaps& taps) noexcept {
    const auto pixel = [data, stride](int x, int y) {
        return data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    };
    const unsigned char* p00 = pixel(taps.x0, taps.y0);
    const unsigned char* p10 = pixel(taps.x1, taps.y0);
    const unsigned char* p01 = pixel(taps.x0, taps.y1);
    const unsigned char* p11 = pixel(taps.x1, taps.y1);
    const std::uint64_t fx = static_cast<std::uint64_t>(taps.fx);
    const std::uint64_t fy = static_cast<std::uint64_t>(taps.fy);
    // Position weights sum to 65536; multiplying by each tap's alpha makes w the blended alpha
    // times 65536.
    const std::uint64_t w00 = (256 - fx) * (256 - fy) * p00[3];
    const std::uint64_t w10 = fx * (256 - fy) * p10[3];
    const std::uint64_t w01 = (256 - fx) * fy * p01[3];
    const std::uint64_t w11 = fx * fy * p11[3];
    const std::uint64_t w = w00 + w10 + w01 + w11;
    // All contributing taps are transparent; returning here also avoids dividing by zero below.
    if (w == 0) {
        return {0, 0, 0, 0};
    }
    std::array<std::uint8_t, 4> out{};
    for (int c = 0; c < 3; ++c) {
        const std::uint64_t sum = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
        out[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum + w / 2) / w));
    }
    out[3] = static_cast<std::uint8_t>((w + 32768) / 65536);
    return out;
}

}  // namespace velmor
