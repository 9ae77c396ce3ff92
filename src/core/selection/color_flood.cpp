/*
 * Collects the pixels of an RGBA image that resemble a reference colour into a byte mask with one
 * entry per pixel, along with their count and bounding box. One tolerance test decides every
 * match; the searches differ only in which pixels they offer it: those connected to a point, the
 * whole image, or the surroundings of an existing mask. A caller first obtains a reference, from a
 * point and its surroundings or as the mean under a mask, and then passes it to a search. No state
 * survives between calls, and image rows may be padded while mask rows are packed, so the two are
 * addressed differently.
 */
#include "core/selection/color_flood.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmor {

namespace {

// Pixel states during a contiguous flood.
constexpr std::uint8_t kUnvisited = 0;
// The final value of a selected pixel, and the only non-zero state left once a flood has finished.
constexpr std::uint8_t kAccepted = 1;
// Set when a pixel is pushed, not when it is popped, so a pixel reached from several neighbours
// still enters the stack once.
constexpr std::uint8_t kQueued = 2;
// Remembers a failed colour test so that other neighbours do not queue the pixel again.
constexpr std::uint8_t kRejected = 3;

// Caps the memory reserved up front; a larger region still works because the vectors grow past it.
constexpr std::size_t kReservedEntries = 1000000;

// Grows an inclusive bounding box one pixel at a time. The starting state right < left means
// empty, so the first pixel has to set all four edges instead of being merged with the zeros.
struct BoundsTracker {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = -1;
    std::int32_t bottom = -1;

    void add(std::int32_t x, std::int32_t y) noexcept {
        if (right < left) {
            left = right = x;
            top = bottom = y;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    [[nodiscard]] Rect rect() const noexcept {
        // The edges are inclusive, hence the + 1: left 2 and right 5 give a width of 4.
        return right < left ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
    }
};

// Guards every search before a pixel is read. A row may be longer than width × 4 bytes but not
// shorter, which also rules out a negative stride; the product is taken in 64 bits so that a large
// width cannot overflow.
[[nodiscard]] bool usable(const FloodSampleImage& image) noexcept {
    return image.pixels != nullptr && image.width > 0 && image.height > 0 &&
           image.bytes_per_row >= static_cast<std::int64_t>(image.width) * 4;
}

[[nodiscard]] std::size_t pixel_count(const FloodSampleImage& image) noexcept {
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

// The work stack holds 32-bit indices whenever they fit, halving its memory.
template <typename Index>
void contiguous_flood(const FloodSampleImage& image, std::int32_t x, std::int32_t y, const std::uint8_t* reference,
                      std::int32_t tolerance, const FloodTick& tick, ColorFloodMask& out) {
    const std::int32_t w = image.width;
    const std::int32_t h = image.height;
    std::vector<std::uint8_t>& mask = out.mask;
    std::vector<Index> stack;
    stack.reserve(std::min(pixel_count(image), kReservedEntries));
    const auto seed = static_cast<Index>(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                         static_cast<std::size_t>(x));
    stack.push_back(seed);
    // The seed is marked before the loop, otherwise its first accepted neighbour would push it a
    // second time.
    mask[seed] = kQueued;
    BoundsTracker bounds;
    std::uint64_t visits = 0;
    bool rejected = false;
    while (!stack.empty()) {
        const Index index = stack.back();
        stack.pop_back();
        // Visits are counted only when a tick is set, and the mask of 4095 lets every 4096th one
        // through: 4096, 8192 and so on.
        if (tick && (++visits & 4095u) == 0) {
            tick();
        }
        const auto px = static_cast<std::int32_t>(index % static_cast<Index>(w));
        const auto py = static_cast<std::int32_t>(index / static_cast<Index>(w));
        // The seed is tested like any other pixel, so a reference that differs too much from it
        // yields a mask of zeros with count 0.
        if (!color_within_tolerance(image.pixel(px, py), reference, 4, tolerance)) {
            mask[index] = kRejected;
            rejected = true;
            continue;
        }
        mask[index] = kAccepted;
        ++out.count;
        bounds.add(px, py);
        const auto push = [&](Index next) {
            if (mask[next] == kUnvisited) {
                mask[next] = kQueued;
                stack.push_back(next);
            }
        };
        // The edge tests use the coordinates because the index alone does not show a row's end: in
        // an image 10 wide, index 9 + 1 is the first pixel of the next row.
        if (px + 1 < w) {
            push(index + 1);
        }
        if (px > 0) {
            push(index - 1);
        }
        if (py + 1 < h) {
            push(index + static_cast<Index>(w));
        }
        if (py > 0) {
            push(index - static_cast<Index>(w));
        }
    }
    // Every queued pixel was popped; rejected ones are cleared so that the
    // mask holds the accepted pixels only.
    if (rejected) {
        // This pass runs over the whole mask, so it is skipped when no pixel was rejected.
        std::replace(mask.begin(), mask.end(), kRejected, kUnvisited);
    }
    out.bounds = bounds.rect();
}

}  // namespace

bool color_within_tolerance(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t channels,
                            std::int32_t tolerance) noexcept {
    const int count = std::min<int>(channels, 4);
    int first = 0;
    // A fully transparent pixel has no visible colour, so its colour bytes are left out: two
    // pixels with alpha 0 match whatever their red, green and blue.
    if (channels >= 4 && (a[3] == 0 || b[3] == 0)) {
        first = 3;
    }
    if (tolerance <= 0) {
        for (int i = first; i < count; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    // The limit is (2t)². A tolerance of 10 allows 400: a difference of 20 in one channel, or of
    // 10 in all four. At 255 the limit of 260100 equals the largest possible distance, so
    // everything matches.
    const std::int64_t t = std::min(tolerance, 255);
    std::int64_t distance = 0;
    for (int i = first; i < count; ++i) {
        const std::int64_t d = static_cast<std::int64_t>(a[i]) - static_cast<std::int64_t>(b[i]);
        distance += d * d;
    }
    return distance <= 4 * t * t;
}

std::uint32_t wand_seed_color(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                              std::uint64_t bytes_per_row, std::int32_t x, std::int32_t y,
                              std::int32_t size) noexcept {
    const auto pack = [](std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t a) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(r, 255) | std::min<std::uint64_t>(g, 255) << 8 |
                                          std::min<std::uint64_t>(b, 255) << 16 |
                                          std::min<std::uint64_t>(a, 255) << 24);
    };
    const auto at = [&](std::int32_t px, std::int32_t py) {
        return pixels + static_cast<std::uint64_t>(py) * bytes_per_row + static_cast<std::uint64_t>(px) * 4;
    };
    if (size <= 1) {
        const std::uint8_t* p = at(x, y);
        return pack(p[0], p[1], p[2], p[3]);
    }
    // An even size widens to the next odd one: size 4 gives half 2 and a 5 × 5 square centred on
    // the pixel.
    const std::int32_t half = size / 2;
    // Near an edge the square is cut off, not shifted, so fewer pixels enter the mean.
    const std::int32_t x0 = std::max(x - half, 0);
    const std::int32_t x1 = std::min(x + half, width - 1);
    const std::int32_t y0 = std::max(y - half, 0);
    const std::int32_t y1 = std::min(y + half, height - 1);
    std::uint64_t alpha = 0;
    std::uint64_t plain[3] = {0, 0, 0};
    std::uint64_t weighted[3] = {0, 0, 0};
    std::uint64_t n = 0;
    for (std::int32_t py = y0; py <= y1; ++py) {
        for (std::int32_t px = x0; px <= x1; ++px) {
            const std::uint8_t* p = at(px, py);
            alpha += p[3];
            for (int c = 0; c < 3; ++c) {
                plain[c] += p[c];
                // Weighting by alpha keeps the colour hidden in transparent pixels from tinting
                // the result.
                weighted[c] += static_cast<std::uint64_t>(p[c]) * p[3];
            }
            ++n;
        }
    }
    if (n == 0) {
        return 0;
    }
    std::uint64_t colour[3];
    for (int c = 0; c < 3; ++c) {
        // Adding half the divisor rounds to nearest. Red 200 at alpha 255 beside red 0 at alpha 0
        // gives (51000 + 127) / 255 = 200, not 100. When all pixels are transparent the plain mean
        // is used, which avoids dividing by zero.
        colour[c] = alpha > 0 ? (weighted[c] + alpha / 2) / alpha : (plain[c] + n / 2) / n;
    }
    return pack(colour[0], colour[1], colour[2], (alpha + n / 2) / n);
}

ColorFloodMask flood_color_region(const FloodSampleImage& image, std::int32_t x, std::int32_t y,
                                  const std::uint8_t* reference, std::int32_t tolerance, const FloodTick& tick) {
    ColorFloodMask out;
    // A refused call returns a mask of size 0, which differs from the full-size mask of zeros left
    // when nothing matches.
    if (!usable(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return out;
    }
    out.mask.assign(pixel_count(image), kUnvisited);
    // The largest index is one less than the pixel count, so a count of 0xffffffff still fits 32
    // bits.
    if (pixel_count(image) <= 0xffffffffu) {
        contiguous_flood<std::uint32_t>(image, x, y, reference, tolerance, tick, out);
    } else {
        contiguous_flood<std::uint64_t>(image, x, y, reference, tolerance, tick, out);
    }
    return out;
}

ColorFloodMask select_color_everywhere(const FloodSampleImage& image, const std::uint8_t* reference,
                                       std::int32_t tolerance, const FloodTick& tick) {
    ColorFloodMask out;
    if (!usable(image)) {
        return out;
    }
    out.mask.assign(pixel_count(image), kUnvisited);
    BoundsTracker bounds;
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Mask rows follow each other without padding, so the step is the width and not
        // bytes_per_row.
        std::uint8_t* row = out.mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (color_within_tolerance(image.pixel(x, y), reference, 4, tolerance)) {
                row[x] = kAccepted;
                ++out.count;
                bounds.add(x, y);
            }
        }
        if (tick) {
            tick();
        }
    }
    out.bounds = bounds.rect();
    return out;
}

void grow_color_region(const FloodSampleImage& image, ColorFloodMask& seeds, const std::uint8_t* reference,
                       std::int32_t tolerance) {
    // On a mismatch the seeds keep their mask, count and bounds as they were.
    if (!usable(image) || seeds.mask.size() != pixel_count(image)) {
        return;
    }
    const std::int32_t w = image.width;
    const std::int32_t h = image.height;
    std::vector<std::uint8_t>& mask = seeds.mask;
    // A flat work list read in place while it grows: every marked pixel is
    // listed once.
    std::vector<std::uint64_t> list;
    list.reserve(std::min(pixel_count(image), kReservedEntries));
    BoundsTracker bounds;
    // Any non-zero byte counts as a seed and becomes 1. The count and bounds passed in are ignored
    // and rebuilt from the mask.
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 0) {
            mask[i] = kAccepted;
            list.push_back(i);
            bounds.add(static_cast<std::int32_t>(i % static_cast<std::size_t>(w)),
                       static_cast<std::int32_t>(i / static_cast<std::size_t>(w)));
        }
    }
    // The loop goes by position and copies each entry, since push_back may move the list's storage
    // and would invalidate iterators or references.
    for (std::size_t at = 0; at < list.size(); ++at) {
        const std::uint64_t index = list[at];
        const auto px = static_cast<std::int32_t>(index % static_cast<std::uint64_t>(w));
        const auto py = static_cast<std::int32_t>(index / static_cast<std::uint64_t>(w));
        const auto visit = [&](std::int32_t nx, std::int32_t ny) {
            const std::uint64_t next =
                static_cast<std::uint64_t>(ny) * static_cast<std::uint64_t>(w) + static_cast<std::uint64_t>(nx);
            // A pixel that fails stays 0 and may be tested again from another neighbour, up to
            // four times in all; in return no rejected marks need clearing afterwards.
            if (mask[next] == 0 && color_within_tolerance(image.pixel(nx, ny), reference, 4, tolerance)) {
                mask[next] = kAccepted;
                list.push_back(next);
                bounds.add(nx, ny);
            }
        };
        if (px + 1 < w) {
            visit(px + 1, py);
        }
        if (px > 0) {
            visit(px - 1, py);
        }
        if (py + 1 < h) {
            visit(px, py + 1);
        }
        if (py > 0) {
            visit(px, py - 1);
        }
    }
    seeds.count = static_cast<std::int64_t>(list.size());
    seeds.bounds = bounds.rect();
}

bool mean_color_of_mask(const FloodSampleImage& image, const std::vector<std::uint8_t>& mask, std::uint8_t* mean) {
    if (!usable(image) || mask.size() != pixel_count(image)) {
        return false;
    }
    std::uint64_t sums[4] = {0, 0, 0, 0};
    std::uint64_t count = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (row[x] != 0) {
                const std::uint8_t* p = image.pixel(x, y);
                // Alpha is averaged like the colours and does not weight them, unlike in
                // wand_seed_color.
                for (int c = 0; c < 4; ++c) {
                    sums[c] += p[c];
                }
                ++count;
            }
        }
    }
    // With nothing marked, mean is left unwritten.
    if (count == 0) {
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        // The division truncates: bytes 10 and 11 average to 10.
        mean[c] = static_cast<std::uint8_t>(sums[c] / count);
    }
    return true;
}

}  // namespace velmor
