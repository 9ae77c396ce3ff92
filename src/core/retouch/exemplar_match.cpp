/*
 * Works on a masked area of an image with four bytes per pixel. One entry evens out slow tone
 * drift in an area that is already filled: it averages the fill around each pixel, lets
 * solve_heal_membrane spread the averages at the mask's edge inwards, and adds the difference. The
 * other leaves the image alone and looks for one shift that takes the whole hole to a place with
 * similar surroundings. Both read a mask laid out over a rectangle in image coordinates, and
 * neither keeps state between calls.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "core/retouch/exemplar_inpaint.h"
#include "core/retouch/heal_membrane.h"

namespace velmor {
namespace {

// The bounding box [x0, x1) × [y0, y1) of a mask's non-zero bytes, in image coordinates.
struct Box {
    // The extents start inside out, so the first set byte fixes all four through min and max, and
    // a mask with no set byte leaves a box that empty() reports.
    int x0 = std::numeric_limits<int>::max();
    int y0 = std::numeric_limits<int>::max();
    int x1 = std::numeric_limits<int>::min();
    int y1 = std::numeric_limits<int>::min();

    [[nodiscard]] bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
    [[nodiscard]] bool overlaps(int ax0, int ay0, int ax1, int ay1) const noexcept {
        return ax0 < x1 && x0 < ax1 && ay0 < y1 && y0 < ay1;
    }
};

Box mask_box(const std::uint8_t* mask, Rect rect) {
    Box box;
    for (int r = 0; r < rect.height; ++r) {
        for (int c = 0; c < rect.width; ++c) {
            if (mask[static_cast<std::size_t>(r) * rect.width + c] != 0) {
                box.x0 = std::min(box.x0, rect.x + c);
                box.y0 = std::min(box.y0, rect.y + r);
                box.x1 = std::max(box.x1, rect.x + c + 1);
                box.y1 = std::max(box.y1, rect.y + r + 1);
            }
        }
    }
    return box;
}

}  // namespace

// Moves the local average of the filled pixels towards the level it has at the mask's edge. Fine
// detail stays, because each pixel only receives the difference of two smooth averages. strength
// is a percentage, capped at 100, and 0 or less does nothing; the fourth channel is left as it is.
void exemplar_match_tone(std::uint8_t* pixels, int width, int height, const std::uint8_t* mask, Rect rect, int radius,
                         int strength) {
    if (strength <= 0 || width <= 0 || height <= 0 || pixels == nullptr || mask == nullptr || rect.width <= 0 ||
        rect.height <= 0) {
        return;
    }
    const int s = std::min(strength, 100);
    // A radius of at least 1 guarantees that a known pixel touching a masked image pixel has it in
    // its window, so the values bordering the solve are real averages.
    const int r = std::max(radius, 1);
    // One pixel is added on each side, clipped to the image, because the solve needs known pixels
    // around the mask even where the mask fills its rectangle.
    const int gx0 = std::max(rect.x - 1, 0);
    const int gx1 = std::min(rect.x + rect.width + 1, width);
    const int gy0 = std::max(rect.y - 1, 0);
    const int gy1 = std::min(rect.y + rect.height + 1, height);
    const int RW = gx1 - gx0;
    const int RH = gy1 - gy0;
    if (RW <= 0 || RH <= 0) {
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(rect.width) + 1;
    std::vector<std::int64_t> sums(stride * (static_cast<std::size_t>(rect.height) + 1) * 3, 0);
    std::vector<std::int32_t> counts(stride * (static_cast<std::size_t>(rect.height) + 1), 0);
    const auto in_mask = [&](int c, int row) {
        const int x = rect.x + c;
        const int y = rect.y + row;
        return mask[static_cast<std::size_t>(row) * rect.width + c] != 0 && x >= 0 && y >= 0 && x < width && y < height;
    };
    for (int row = 0; row < rect.height; ++row) {
        std::int64_t line[3] = {0, 0, 0};
        std::int32_t line_count = 0;
        for (int c = 0; c < rect.width; ++c) {
            if (in_mask(c, row)) {
                const std::uint8_t* p =
                    pixels +
                    (static_cast<std::size_t>(rect.y + row) * width + static_cast<std::size_t>(rect.x + c)) * 4;
                for (int k = 0; k < 3; ++k) {
                    line[k] += p[k];
                }
                ++line_count;
            }
            const std::size_t at = (row + 1) * stride + c + 1;
            const std::size_t above = row * stride + c + 1;
            for (int k = 0; k < 3; ++k) {
                sums[at * 3 + k] = sums[above * 3 + k] + line[k];
            }
            counts[at] = counts[above] + line_count;
        }
    }
    const std::size_t region = static_cast<std::size_t>(RW) * RH;
    std::vector<unsigned char> interior(region, 0);
    std::vector<short> mean(region * 3, 0);
    std::vector<short> field(region * 3, 0);
    for (int y = gy0; y < gy1; ++y) {
        for (int x = gx0; x < gx1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y - gy0) * RW + (x - gx0);
            const int c0 = std::max(0, x - rect.x - r);
            const int c1 = std::min(rect.width - 1, x - rect.x + r);
            const int r0 = std::max(0, y - rect.y - r);
            const int r1 = std::min(rect.height - 1, y - rect.y + r);
            if (c0 <= c1 && r0 <= r1) {
                const auto corner = [&](int c, int row) { return static_cast<std::size_t>(row) * stride + c; };
                const std::int64_t n = static_cast<std::int64_t>(counts[corner(c1 + 1, r1 + 1)]) -
                                       counts[corner(c0, r1 + 1)] - counts[corner(c1 + 1, r0)] + counts[corner(c0, r0)];
                // Only masked pixels count towards the mean, so known colours never enter it, and
                // n can be 0 for an unmasked pixel far from the mask.
                if (n > 0) {
                    for (int k = 0; k < 3; ++k) {
                        const std::int64_t sum = sums[corner(c1 + 1, r1 + 1) * 3 + k] -
                                                 sums[corner(c0, r1 + 1) * 3 + k] - sums[corner(c1 + 1, r0) * 3 + k] +
                                                 sums[corner(c0, r0) * 3 + k];
                        mean[i * 3 + k] = static_cast<short>(sum / n);
                    }
                }
            }
            const bool inside =
                rect.contains(x, y) && mask[static_cast<std::size_t>(y - rect.y) * rect.width + (x - rect.x)] != 0;
            interior[i] = inside ? 1 : 0;
            // Unmasked pixels are the fixed values of the solve and carry the mean of the fill
            // near them, not their own colour. Masked ones are left for the solve to compute.
            if (!inside) {
                for (int k = 0; k < 3; ++k) {
                    field[i * 3 + k] = mean[i * 3 + k];
                }
            }
        }
    }
    solve_heal_membrane(interior.data(), RW, RH, field.data());
    for (int y = gy0; y < gy1; ++y) {
        for (int x = gx0; x < gx1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y - gy0) * RW + (x - gx0);
            if (interior[i] == 0) {
                continue;
            }
            std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int k = 0; k < 3; ++k) {
                const int d = field[i * 3 + k] - mean[i * 3 + k];
                const int v = d * s;
                // Integer division cuts towards zero, so half is added with the sign of d: with s
                // = 50, d = 3 gives 200 / 100 = 2 and d = -3 gives -2.
                const int change = d < 0 ? (v - 50) / 100 : (v + 50) / 100;
                p[k] = static_cast<std::uint8_t>(std::clamp(p[k] + change, 0, 255));
            }
        }
    }
}

// Tries the shifts of up to radius in both directions and returns the one whose pixels best match
// the known ring around the hole, judged by summed colour differences plus a charge for distance.
// The result keeps its defaults on bad arguments or an empty mask.
ExemplarBlockMatch exemplar_block_match(const std::uint8_t* pixels, int width, int height, const std::uint8_t* mask,
                                        Rect rect, int ring, int radius, const std::uint8_t* exclude_mask,
                                        Rect exclude_rect) {
    ExemplarBlockMatch result;
    if (radius <= 0 || ring <= 0 || height <= 0 || width <= 0 || pixels == nullptr || mask == nullptr ||
        rect.width <= 0 || rect.height <= 0) {
        return result;
    }
    const Box hole = mask_box(mask, rect);
    if (hole.empty()) {
        return result;
    }
    const int gx0 = std::max(0, hole.x0 - ring);
    const int gx1 = std::min(width, hole.x1 + ring);
    const int gy0 = std::max(0, hole.y0 - ring);
    const int gy1 = std::min(height, hole.y1 + ring);
    const int GW = gx1 - gx0;
    const int GH = gy1 - gy0;
    if (GW <= 0 || GH <= 0) {
        return result;
    }
    const auto masked = [&](int x, int y) {
        return rect.contains(x, y) && mask[static_cast<std::size_t>(y - rect.y) * rect.width + (x - rect.x)] != 0;
    };
    const std::size_t area = static_cast<std::size_t>(GW) * GH;
    // Spreading the mask sideways and then up and down marks the full square around each masked
    // pixel. Each pass writes to its own array, since marks made in place would be spread again.
    std::vector<std::uint8_t> wide(area, 0);
    for (int y = 0; y < GH; ++y) {
        for (int x = 0; x < GW; ++x) {
            if (!masked(gx0 + x, gy0 + y)) {
                continue;
            }
            for (int u = std::max(0, x - ring); u <= std::min(GW - 1, x + ring); ++u) {
                wide[static_cast<std::size_t>(y) * GW + u] = 1;
            }
        }
    }
    std::vector<std::uint8_t> near(area, 0);
    for (int x = 0; x < GW; ++x) {
        for (int y = 0; y < GH; ++y) {
            if (wide[static_cast<std::size_t>(y) * GW + x] == 0) {
                continue;
            }
            for (int v = std::max(0, y - ring); v <= std::min(GH - 1, y + ring); ++v) {
                near[static_cast<std::size_t>(v) * GW + x] = 1;
            }
        }
    }
    std::int64_t n = 0;
    for (int y = 0; y < GH; ++y) {
        for (int x = 0; x < GW; ++x) {
            std::uint8_t& cell = near[static_cast<std::size_t>(y) * GW + x];
            cell = (cell != 0 && !masked(gx0 + x, gy0 + y)) ? 1 : 0;
            n += cell;
        }
    }
    if (n == 0) {
        return result;
    }
    std::int64_t k = 1;
    // Thins a large ring by taking every k-th row and column: 20000 ring pixels give 5000 at k = 2
    // and 2222 at k = 3, so k becomes 3.
    while (n / (k * k) > 4096) {
        ++k;
    }
    std::vector<std::pair<int, int>> samples;
    for (std::int64_t y = 0; y < GH; y += k) {
        for (std::int64_t x = 0; x < GW; x += k) {
            if (near[static_cast<std::size_t>(y) * GW + static_cast<std::size_t>(x)] != 0) {
                samples.emplace_back(gx0 + static_cast<int>(x), gy0 + static_cast<int>(y));
            }
        }
    }
    if (samples.empty()) {
        return result;
    }
    const auto pixel = [&](int x, int y) { return pixels + (static_cast<std::size_t>(y) * width + x) * 4; };
    for (const auto& [x, y] : samples) {
        const std::uint8_t* p = pixel(x, y);
        // At the last column or row the pixel is compared with itself and adds 0. texture is
        // summed before any shift is tried, so it is set even when no match is found.
        const std::uint8_t* right = pixel(std::min(x + 1, width - 1), y);
        const std::uint8_t* below = pixel(x, std::min(y + 1, height - 1));
        for (int c = 0; c < 3; ++c) {
            result.texture += std::abs(right[c] - p[c]) + std::abs(below[c] - p[c]);
        }
    }
    Box object;
    if (exclude_mask != nullptr && exclude_rect.width > 0 && exclude_rect.height > 0) {
        object = mask_box(exclude_mask, exclude_rect);
    }
    const auto count = static_cast<std::int64_t>(samples.size());
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (hole.y0 + dy < 0 || hole.y1 + dy > height || hole.x0 + dx < 0 || hole.x1 + dx > width) {
                continue;
            }
            // Tests the shifted ring box and not just the shifted hole, so no sample is compared
            // with a masked pixel. This also drops the zero shift.
            if (hole.overlaps(gx0 + dx, gy0 + dy, gx1 + dx, gy1 + dy)) {
                continue;
            }
            if (!object.empty() && object.overlaps(hole.x0 + dx, hole.y0 + dy, hole.x1 + dx, hole.y1 + dy)) {
                continue;
            }
            // Distance costs one eighth per sample and pixel moved: 800 samples at a shift of (10,
            // -6) give 800 * 16 / 8 = 1600. The cost only grows from there, so a penalty that
            // reaches best cannot win.
            const std::int64_t penalty = (count * (std::abs(dx) + std::abs(dy))) >> 3;
            if (penalty >= best) {
                continue;
            }
            std::int64_t cost = penalty;
            for (const auto& [x, y] : samples) {
                const int sx = x + dx;
                const int sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                    // A sample outside the image has nothing to compare with, so it is charged
                    // 255, a third of the greatest possible difference of 765.
                    cost += 255;
                } else {
                    const std::uint8_t* a = pixel(sx, sy);
                    const std::uint8_t* b = pixel(x, y);
                    cost += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                }
                if (cost >= best) {
                    break;
                }
            }
            // Strictly less, so among equal costs the first shift in scan order stays. score
            // includes the distance charge, difference leaves it out.
            if (cost < best) {
                best = cost;
                result.found = true;
                result.dx = dx;
                result.dy = dy;
                result.score = cost;
                result.samples = count;
                result.difference = cost - penalty;
            }
        }
    }
    return result;
}

}  // namespace velmor
