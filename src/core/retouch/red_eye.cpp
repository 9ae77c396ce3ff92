/*
 * Scores in integer arithmetic how pupil-red a pixel is, grows a region of such pixels from a
 * seed, and takes the red out of the pixels under the resulting mask. A click or box in document
 * coordinates is first translated to buffer coordinates and then searched. The correction scores
 * each pixel again with the thresholds of its own options, so search and correction agree only
 * when given the same pupil size. The mask lies on the searched buffer's pixel grid, and the
 * correction reads it by those coordinates. Nothing is kept between calls.
 */
#include "core/retouch/red_eye.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

namespace {

// Maps pupil size 1..100 to a tolerance of 51..90 that loosens the thresholds below: 50 gives 70,
// 100 gives 90, and 1 gives 70 + (-98 / 5) = 51 because the division truncates. Sizes out of range
// are clamped here, so callers may pass them raw.
[[nodiscard]] int tolerance_of(int pupil_size) noexcept { return 70 + (2 * std::clamp(pupil_size, 1, 100) - 100) / 5; }

// 0 at or below `low`, 256 above `high` (or at or above with `inclusive_top`), linear between.
[[nodiscard]] int ramp(int value, int low, int high, int span, bool inclusive_top) noexcept {
    if (value <= low) {
        return 0;
    }
    if (inclusive_top ? value >= high : value > high) {
        return 256;
    }
    // The division truncates, so the ramp stops just short of full: over 300..449 with span 150, a
    // value of 449 gives 149 * 256 / 150 = 254, and 450 takes the branch above.
    return (value - low) * 256 / span;
}

// Multiplies three weights of 0..256: enough saturation, a hue close to red, and a clear lead of
// red over the stronger other channel. With t = 70, (200, 50, 60) has hue 40, saturation 750 and
// excess 140 and scores 256, while the orange (220, 160, 130) has hue 200 on the green side and
// scores 0.
[[nodiscard]] int redness(int r, int g, int b, int t) noexcept {
    // Red must lead strictly, which also keeps both divisions below from dividing by zero. Very
    // dark pixels drop out because their ratios are mostly noise.
    if (r <= g || r <= b || r < 16) {
        return 0;
    }
    const int lo = std::min(g, b);
    // The distance from pure red in tenths of a degree, 0..600, without its sign; which side it
    // lies on comes from comparing g with b.
    const int hue = std::abs(g - b) * 600 / (r - lo);
    const int sat = (r - lo) * 1000 / r;
    // Here the weight counts against redness. The blue side is tolerated up to 30 degrees and the
    // green side only up to 8, so orange tones such as skin fall out sooner.
    const int h = g < b ? ramp(hue, 300, 449, 150, false) : ramp(hue, 80, 179, 100, false);
    const int s = ramp(sat, 450 - 2 * t, 650 - 2 * t, 200, true);
    const int excess = r - std::max(g, b);
    // A larger tolerance lowers both ends of the excess ramp: t = 51 gives 24..64, t = 70 gives
    // 20..58 and t = 90 gives 16..51. The span z - a stays positive over that whole range, as the
    // division in the ramp needs.
    const int a = 24 + (50 - t) / 5;
    const int z = 64 - (t - 50) / 3;
    const int e = ramp(excess, a, z, z - a, true);
    return ((s * (256 - h)) / 256 * e) / 256;
}

// The loose saturation weight of the correction, from thousandths.
[[nodiscard]] int loose_saturation(int sat) noexcept { return ramp(sat, 60, 219, 160, false); }

struct Encoded {
    int r = 0;
    int g = 0;
    int b = 0;
    bool opaque = false;
};

// Brings a channel to the 0..255 sRGB-encoded scale the redness thresholds are written for. 32-bit
// float samples are linear and must be encoded first; the other depths are only clamped and
// rounded.
[[nodiscard]] int encoded_channel(BitDepth depth, float v) noexcept {
    if (depth == BitDepth::f32) {
        const double e = srgb_encode(std::clamp(static_cast<double>(v) / 255.0, 0.0, 1.0)) * 255.0;
        return static_cast<int>(std::lroundf(static_cast<float>(std::clamp(e, 0.0, 255.0))));
    }
    return static_cast<int>(std::lroundf(std::clamp(v, 0.0f, 255.0f)));
}

// Gives all depths the same integer input, so one set of thresholds serves them. Opaque here means
// at least half covered: 128 of 255 at 8 bits, 127.5 on the float scale.
[[nodiscard]] Encoded encoded_sample(PixelFormat format, const std::uint8_t* p) noexcept {
    if (format.depth == BitDepth::u8) {
        return {p[0], p[1], p[2], format.channel_count < 4 || p[3] >= 128};
    }
    const std::array<float, 4> v = load_pixel(format, p);
    return {encoded_channel(format.depth, v[0]), encoded_channel(format.depth, v[1]),
            encoded_channel(format.depth, v[2]), v[3] >= 127.5f};
}

}  // namespace

// Takes buffer coordinates, not offsets into the mask, and gives 0 outside the bounds, so callers
// need no range check of their own.
std::uint8_t RedEyeMask::at(int x, int y) const noexcept {
    if (!bounds.contains(x, y) || values.empty()) {
        return 0;
    }
    return values[static_cast<std::size_t>(y - bounds.y) * static_cast<std::size_t>(bounds.width) +
                  static_cast<std::size_t>(x - bounds.x)];
}

int red_eye_click_box_size(int width, int height) noexcept {
    const unsigned s = static_cast<unsigned>(std::max({width, height, 0}));
    // 192 / 3 is 64, so the size has no jump where the lower limit ends. A 1920 by 1080 document
    // gives 640, and the upper limit takes over from 3000 on.
    if (s < 192) {
        return 64;
    }
    return static_cast<int>(std::min(s / 3u, 1000u));
}

int red_eye_redness(std::uint8_t r, std::uint8_t g, std::uint8_t b, int pupil_size) noexcept {
    return redness(r, g, b, tolerance_of(pupil_size));
}

bool red_eye_is_red(std::uint8_t r, std::uint8_t g, std::uint8_t b, int pupil_size) noexcept {
    // The same limit a pixel must reach to become a seed in the search; change the two together.
    return red_eye_redness(r, g, b, pupil_size) >= 160;
}

// Works in four steps: score the box, pick the seed, grow a region with rising thresholds until
// its shape is plausible, then fill and feather it. An empty mask with zero pupil pixels means no
// seed was found or the input could not be searched.
RedEyeMask find_red_eye(const PixelBuffer& pixels, Rect box, int click_x, int click_y, int max_distance,
                        RedEyeOptions options, bool circle) {
    if (pixels.empty() || pixels.format().channel_count < 3 || box.empty()) {
        return {};
    }
    const Rect image = Rect::from_size(pixels.width(), pixels.height());
    // The working area is 4 pixels wider than the box on each side, which leaves room for the
    // three feather rings, but it never leaves the image.
    const Rect work = intersect_rect(Rect{box.x - 4, box.y - 4, box.width + 8, box.height + 8}, image);
    const Rect inner = intersect_rect(box, image);
    if (work.empty() || inner.empty()) {
        return {};
    }
    const int t = tolerance_of(options.pupil_size);
    const int ww = work.width;
    const int wh = work.height;
    const auto index = [ww](int x, int y) { return static_cast<std::size_t>(y) * ww + x; };
    // Sixteen bits, because a score can be 256. Only pixels inside the box are scored; the padding
    // and pixels less than half opaque stay 0, so the region cannot grow into them.
    std::vector<std::uint16_t> red(static_cast<std::size_t>(ww) * wh, 0);
    const PixelFormat format = pixels.format();
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        for (int x = inner.x; x < inner.x + inner.width; ++x) {
            const Encoded s = encoded_sample(format, pixels.pixel(x, y));
            if (s.opaque) {
                red[index(x - work.x, y - work.y)] = static_cast<std::uint16_t>(redness(s.r, s.g, s.b, t));
            }
        }
    }
    // The squared diameter, to match the doubled coordinates of the test below.
    const long long circle_limit =
        static_cast<long long>(std::min(box.width, box.height)) * std::min(box.width, box.height);
    // Work coordinates; the test is on buffer coordinates.
    const auto in_circle = [&](int x, int y) {
        if (!circle) {
            return true;
        }
        // Coordinates are doubled so that pixel centres and the box centre stay whole numbers. In
        // a 64-pixel box at the origin, pixel (0, 32) gives 63² + 1² = 3970, within 4096, while
        // the corner (0, 0) gives 7938 and is out.
        const long long dx = 2LL * (x + work.x) + 1 - 2LL * box.x - box.width;
        const long long dy = 2LL * (y + work.y) + 1 - 2LL * box.y - box.height;
        return dx * dx + dy * dy <= circle_limit;
    };

    // A negative distance counts as 0, which leaves only the clicked pixel as a possible seed.
    const long long reach = std::max(max_distance, 0);
    const long long reach2 = reach * reach;
    int seed_x = -1;
    int seed_y = -1;
    long long seed_d2 = 0;
    for (int y = 0; y < wh; ++y) {
        for (int x = 0; x < ww; ++x) {
            if (red[index(x, y)] < 160 || !in_circle(x, y)) {
                continue;
            }
            const long long dx = static_cast<long long>(x + work.x) - click_x;
            const long long dy = static_cast<long long>(y + work.y) - click_y;
            const long long d2 = dx * dx + dy * dy;
            // The strict comparison keeps the first of equally distant pixels in row order, so the
            // result is repeatable.
            if (d2 <= reach2 && (seed_x < 0 || d2 < seed_d2)) {
                seed_x = x;
                seed_y = y;
                seed_d2 = d2;
            }
        }
    }
    if (seed_x < 0) {
        return {};
    }

    std::vector<std::uint8_t> region(red.size(), 0);
    std::vector<std::pair<int, int>> queue;
    queue.reserve(1024);
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
    std::uint64_t n = 0;
    // With tolerance 70 the first threshold is 80, generous enough to take in the reddish rim. The
    // higher ones are for when that region leaks into skin or other red areas.
    const std::array<int, 3> thresholds = {std::max(150 - t, 32), 140, 192};
    // Each attempt starts over from the seed alone. If no attempt gives a compact region, the one
    // from the last threshold stays in use.
    for (std::size_t attempt = 0; attempt < thresholds.size(); ++attempt) {
        const int threshold = thresholds[attempt];
        std::fill(region.begin(), region.end(), 0);
        queue.clear();
        queue.emplace_back(seed_x, seed_y);
        // The seed joins without a threshold test, so a seed of 170 still starts the attempt at
        // 192 and the region always holds at least one pixel.
        region[index(seed_x, seed_y)] = 1;
        min_x = max_x = seed_x;
        min_y = max_y = seed_y;
        // The queue is read by index while it grows, so it ends up listing every pixel of the
        // region once, and its size is the pixel count. Marking a pixel when it is queued prevents
        // duplicates.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const auto [x, y] = queue[head];
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= ww || ny >= wh) {
                        continue;
                    }
                    const std::size_t i = index(nx, ny);
                    if (region[i] != 0 || red[i] < threshold || !in_circle(nx, ny)) {
                        continue;
                    }
                    region[i] = 1;
                    queue.emplace_back(nx, ny);
                }
            }
        }
        n = queue.size();
        const long long bw = max_x - min_x + 1;
        const long long bh = max_y - min_y + 1;
        // Compact means the region fills at least 45% of its bounding box, is at most 2.2 times as
        // long as it is wide (22 by 10 passes, 23 by 10 fails) and, in circle mode, covers at most
        // 55% of the squared diameter, about 2252 pixels for a side of 64.
        const bool compact = static_cast<long long>(n) * 100 >= bw * bh * 45 &&
                             10 * std::max(bw, bh) <= 22 * std::min(bw, bh) &&
                             (!circle || static_cast<long long>(n) * 100 <= 55 * circle_limit);
        if (compact) {
            break;
        }
    }

    // Gaps the region encloses (a catch-light) join the pupil.
    std::vector<std::uint8_t> values(red.size(), 0);
    // One pixel more than the region's bounding box, so the flood from the border can run all the
    // way around it. At the edge of the working area there is no such pixel, and gaps touching
    // that edge count as outside.
    const int hx0 = std::max(min_x - 1, 0);
    const int hy0 = std::max(min_y - 1, 0);
    const int hx1 = std::min(max_x + 1, ww - 1);
    const int hy1 = std::min(max_y + 1, wh - 1);
    std::vector<std::uint8_t> outside(red.size(), 0);
    queue.clear();
    for (int y = hy0; y <= hy1; ++y) {
        for (int x = hx0; x <= hx1; ++x) {
            const bool border = x == hx0 || x == hx1 || y == hy0 || y == hy1;
            if (border && region[index(x, y)] == 0) {
                outside[index(x, y)] = 1;
                queue.emplace_back(x, y);
            }
        }
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [x, y] = queue[head];
        // The outside spreads in four directions while the region grew in eight, so it cannot slip
        // through a diagonal joint in the region's rim and drain an enclosed gap.
        static constexpr std::array<std::array<int, 2>, 4> kSteps = {{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
        for (const auto& step : kSteps) {
            const int nx = x + step[0];
            const int ny = y + step[1];
            if (nx < hx0 || ny < hy0 || nx > hx1 || ny > hy1) {
                continue;
            }
            const std::size_t i = index(nx, ny);
            if (outside[i] == 0 && region[i] == 0) {
                outside[i] = 1;
                queue.emplace_back(nx, ny);
            }
        }
    }
    for (int y = hy0; y <= hy1; ++y) {
        for (int x = hx0; x <= hx1; ++x) {
            if (region[index(x, y)] != 0 || outside[index(x, y)] == 0) {
                values[index(x, y)] = 255;
            }
        }
    }

    // Three feather rings, each decided from the map before its pass.
    for (const int ring : {192, 112, 40}) {
        const std::vector<std::uint8_t> before = values;
        for (int y = 0; y < wh; ++y) {
            for (int x = 0; x < ww; ++x) {
                if (before[index(x, y)] != 0) {
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        // The strict comparison makes each ring grow only from stronger values:
                        // 192 from the pupil, 112 from 192, 40 from 112. Each is one pixel wide,
                        // and they may leave the box and the circle.
                        near = nx >= 0 && ny >= 0 && nx < ww && ny < wh && before[index(nx, ny)] > ring;
                    }
                }
                if (near) {
                    values[index(x, y)] = static_cast<std::uint8_t>(ring);
                }
            }
        }
    }

    RedEyeMask mask;
    // Keeps the three rings plus one pixel of zeros where the working area allows it, and shifts
    // the result back to buffer coordinates.
    const int bx0 = std::max(min_x - 4, 0);
    const int by0 = std::max(min_y - 4, 0);
    const int bx1 = std::min(max_x + 4, ww - 1);
    const int by1 = std::min(max_y + 4, wh - 1);
    mask.bounds = Rect{work.x + bx0, work.y + by0, bx1 - bx0 + 1, by1 - by0 + 1};
    mask.values.resize(static_cast<std::size_t>(mask.bounds.width) * mask.bounds.height);
    for (int y = by0; y <= by1; ++y) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(index(bx0, y)), mask.bounds.width,
                    mask.values.begin() + static_cast<std::ptrdiff_t>(y - by0) * mask.bounds.width);
    }
    mask.pupil_pixels = n;
    return mask;
}

// Example: in a 1920 by 1080 document with the layer at (100, 50), a click at (400, 300) searches
// a 640 square from (80, -20), which is (-20, -70) in the layer, with the click at (300, 250) and
// a reach of 106.
RedEyeMask find_red_eye_at(const PixelBuffer& pixels, Rect layer_bounds, int document_width, int document_height, int x,
                           int y, const std::optional<Rect>& box, RedEyeOptions options) {
    Rect search;
    int hint = 0;
    if (box) {
        search = *box;
        // In a given box the seed may lie as far from the point as the longer side; for a plain
        // click it must lie within a sixth of the search square.
        hint = std::max(search.width, search.height);
    } else {
        const int side = red_eye_click_box_size(document_width, document_height);
        search = Rect{x - side / 2, y - side / 2, side, side};
        hint = side / 6;
    }
    const RedEyeOptions bounded{std::clamp(options.pupil_size, 1, 100), std::clamp(options.darken_amount, 1, 100)};
    // The circle applies only to the square made up around a click; a box given by the caller is
    // used to its corners.
    return find_red_eye(pixels, Rect{search.x - layer_bounds.x, search.y - layer_bounds.y, search.width, search.height},
                        x - layer_bounds.x, y - layer_bounds.y, hint, bounded, !box.has_value());
}

// Works pixel by pixel on its own mask value and colour, so the order of the pixels does not
// matter. Options are clamped here too, since callers can come here without the document-level
// search.
Rect apply_red_eye(PixelBuffer& pixels, const RedEyeMask& mask, RedEyeOptions options,
                   const std::function<float(int, int)>& weight, const PaletteSnapContext* palette) {
    if (mask.pupil_pixels == 0 || pixels.empty() || pixels.format().channel_count < 3) {
        return {};
    }
    const Rect area = intersect_rect(mask.bounds, Rect::from_size(pixels.width(), pixels.height()));
    if (area.empty()) {
        return {};
    }
    const int t = tolerance_of(options.pupil_size);
    // The largest possible darkening in 256ths: amount 50 gives 96 and amount 100 gives 192, so
    // even full strength leaves a quarter of the brightness.
    const int dark = std::clamp(options.darken_amount, 1, 100) * 192 / 100;
    const PixelFormat format = pixels.format();
    const bool deep = format.depth != BitDepth::u8;
    int min_x = 0;
    int min_y = 0;
    int max_x = -1;
    int max_y = -1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int v = mask.at(x, y);
            if (v == 0) {
                continue;
            }
            // 255 becomes 256 so that a full mask survives the divisions by 256 without loss.
            int m = v == 255 ? 256 : v;
            if (weight) {
                m = static_cast<int>(static_cast<float>(m) * std::clamp(weight(x, y), 0.0f, 1.0f) + 0.5f);
                if (m == 0) {
                    continue;
                }
            }
            // An indexed pixel cannot hold a partial blend, so coverage becomes a yes or no: below
            // the minimum the pixel is left alone, otherwise it gets the full correction.
            if (palette != nullptr) {
                if (static_cast<float>(m) < palette->min_coverage * 256.0f) {
                    continue;
                }
                m = 256;
            }
            const std::uint8_t* read = std::as_const(pixels).pixel(x, y);
            const Encoded s = encoded_sample(format, read);
            if (!deep && format.channel_count >= 4 && read[3] == 0) {
                continue;
            }
            const int f = redness(s.r, s.g, s.b, t) * m / 256;
            // A second, wider score for pixels where red leads but that the strict score rates
            // low, such as a dull or more purple rim. It removes colour without darkening.
            int weak = 0;
            if (s.r > s.g && s.r > s.b) {
                const int lo = std::min(s.g, s.b);
                const int hue = std::abs(s.g - s.b) * 600 / (s.r - lo);
                const int sat = (s.r - lo) * 1000 / s.r;
                const int u = s.g < s.b ? ramp(hue, 400, 599, 200, false) : ramp(hue, 150, 299, 150, false);
                weak = (((256 - u) * loose_saturation(sat)) >> 8) * m / 256;
            }
            int core = 0;
            // Inside the pupil any clear colour is removed, whatever its hue. A neutral
            // catch-light has almost no saturation, so it scores 0 here and keeps its look.
            if (v == 255) {
                const int mx = std::max({s.r, s.g, s.b});
                const int mn = std::min({s.r, s.g, s.b});
                core = mx == 0 ? 0 : loose_saturation((mx - mn) * 1000 / mx) * m / 256;
            }
            const int strength = std::max({f, weak, core});
            if (strength == 0) {
                continue;
            }
            // Only the strict score darkens, and by its square, so the effect fades quickly
            // towards the rim: at amount 50 a score of 256 leaves 160/256 of the brightness, and
            // 128 leaves 232/256.
            const int darken = 256 - (((f * f) >> 8) * dark >> 8);
            std::uint8_t* p = pixels.pixel(x, y);
            if (!deep) {
                // The grey comes from green and blue because red is the spoiled channel, and it is
                // taken before the loop overwrites them. At full strength and amount 50, (200, 50,
                // 60) has the average 55 and ends at 55 * 160 / 256 = 34 in all three channels.
                const int avg = (p[1] + p[2]) >> 1;
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<std::uint8_t>(((p[c] * (256 - strength) + avg * strength) / 256) * darken / 256);
                }
                if (palette != nullptr) {
                    snap_pixel_to_palette(p, format.channel_count, *palette);
                }
            } else {
                std::array<float, 4> value = load_pixel(format, p);
                // Written as a negation so that a NaN alpha is skipped as well.
                if (!(value[3] > 0.0f)) {
                    continue;
                }
                const float n = static_cast<float>(strength) / 256.0f;
                const float d = static_cast<float>(darken) / 256.0f;
                const bool f32 = format.depth == BitDepth::f32;
                // Linear float pixels within the normal range are encoded, corrected and decoded
                // again, so they follow the 8-bit result closely.
                if (f32 && std::max({value[0], value[1], value[2]}) <= 255.0f) {
                    std::array<float, 3> e{};
                    for (int c = 0; c < 3; ++c) {
                        e[c] =
                            static_cast<float>(srgb_encode(std::min(std::max(value[c], 0.0f) / 255.0f, 1.0f)) * 255.0);
                    }
                    const float target = (e[1] + e[2]) * 0.5f;
                    for (int c = 0; c < 3; ++c) {
                        value[c] = static_cast<float>(srgb_decode(((target - e[c]) * n + e[c]) * d / 255.0f) * 255.0);
                    }
                } else {
                    // Float pixels brighter than 255 stay linear, since encoding would clip them.
                    // The darkening factor is raised to 2.2 to approximate its effect on encoded
                    // values.
                    const float factor = f32 ? std::pow(d, 2.2f) : d;
                    const float target = (value[1] + value[2]) * 0.5f;
                    for (int c = 0; c < 3; ++c) {
                        value[c] = ((target - value[c]) * n + value[c]) * factor;
                    }
                }
                store_pixel(format, p, value);
            }
            // The rectangle starts with its maximum below its minimum, which marks that no pixel
            // has been written yet; the check after the loops relies on the same sign.
            if (max_x < min_x) {
                min_x = max_x = x;
                min_y = max_y = y;
            } else {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    if (max_x < min_x) {
        return {};
    }
    return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

}  // namespace velmor
