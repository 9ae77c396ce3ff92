/*
 * Turns pixels into a list of distinct colours with their counts, sorted by key, and does the rest
 * of the work on that list without reading the image again. collect_color_counts chooses between
 * two counters that give the same list for the same pixels. exact_palette_from_pixels and
 * quantize_to_palette both start there; the second falls back on median_cut_palette when the
 * colours exceed its limit. refine_palette_weighted is a separate step: its caller passes the
 * count list together with a starting palette, and gets that palette moved towards the colours
 * nearest to it. Nothing is kept between calls.
 */
#include "core/retouch/palette_quantize.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "core/retouch/palette_lut.h"

namespace velmor {

namespace {

constexpr std::uint64_t kDenseCountingMinPixels = std::uint64_t{1} << 20;
// The dense table has 32-bit counters. Staying below 2^32 pixels means that even an image of a
// single colour cannot wrap one.
constexpr std::uint64_t kDenseCountingEndPixels = std::uint64_t{1} << 32;
constexpr std::size_t kColorKeyCount = std::size_t{1} << 24;
// Marks a free hash slot. Colour keys use only the low 24 bits, so no real key can equal it.
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// Calls fn(key) for every counted pixel, row by row.
template <typename Fn>
void for_each_counted_key(const PixelBuffer& pixels, std::uint8_t alpha_threshold, Fn&& fn) {
    // One byte per channel is assumed here, as is a buffer of at least three channels;
    // has_countable_colors must have passed first.
    const std::size_t step = pixels.format().channel_count;
    const bool has_alpha = step >= 4;
    const std::size_t stride = pixels.stride_bytes();
    const std::uint8_t* bytes = pixels.data().data();
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        // Each row starts from the stride rather than from where the last row ended, so padding
        // after a row is never read as pixels.
        const std::uint8_t* p = bytes + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += step) {
            if (has_alpha && p[3] < alpha_threshold) {
                continue;
            }
            // Red takes the high byte, so ascending keys sort by red, then green, then blue: (18,
            // 52, 86) gives 0x123456.
            fn(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]});
        }
    }
}

// Uses the key itself as the index, so the table costs the same for any image size. Walking it
// from 0 upwards yields sorted output without a sort.
std::vector<PaletteColorCount> count_dense(const PixelBuffer& pixels, std::uint8_t alpha_threshold) {
    std::vector<std::uint32_t> table(kColorKeyCount, 0);
    for_each_counted_key(pixels, alpha_threshold, [&](std::uint32_t key) { ++table[key]; });
    std::vector<PaletteColorCount> out;
    for (std::size_t key = 0; key < kColorKeyCount; ++key) {
        if (table[key] != 0) {
            out.push_back({palette_color_from_key(static_cast<std::uint32_t>(key)), table[key]});
        }
    }
    return out;
}

// Open addressing sized once up front, so counting allocates nothing per pixel.
std::vector<PaletteColorCount> count_hashed(const PixelBuffer& pixels, std::uint8_t alpha_threshold,
                                            std::uint64_t pixel_count) {
    // There can be no more distinct colours than pixels, nor more than 2^24. pixel_count must
    // therefore not be less than the pixels visited, or the table could fill up.
    const std::uint64_t entries = std::min<std::uint64_t>(pixel_count, kColorKeyCount);
    std::size_t capacity = 16;
    // Keeps the table at most half full, so the probe loop below always reaches a free slot and
    // ends. For 100 pixels the capacity doubles from 16 to 256, the first power of two that is at
    // least 200.
    while (capacity < 2 * entries) {
        capacity <<= 1;
    }
    const std::size_t mask = capacity - 1;
    std::vector<std::uint32_t> keys(capacity, kNoKey);
    std::vector<std::uint64_t> counts(capacity, 0);
    for_each_counted_key(pixels, alpha_threshold, [&](std::uint32_t key) {
        // The 32-bit product wraps on purpose. The shift drops its low 8 bits, and the mask stands
        // in for a modulo, which works only because the capacity is a power of two.
        std::size_t slot = static_cast<std::size_t>((key * 2654435761u) >> 8) & mask;
        while (keys[slot] != key && keys[slot] != kNoKey) {
            slot = (slot + 1) & mask;
        }
        // The slot holds either this key already or kNoKey, so one store covers both a repeated
        // and a new colour.
        keys[slot] = key;
        ++counts[slot];
    });
    std::vector<PaletteColorCount> out;
    for (std::size_t slot = 0; slot < capacity; ++slot) {
        if (keys[slot] != kNoKey) {
            out.push_back({palette_color_from_key(keys[slot]), counts[slot]});
        }
    }
    // Slots come out in hash order. Sorting by key restores the order count_dense produces, and as
    // keys are distinct the result is fully determined.
    std::sort(out.begin(), out.end(), [](const PaletteColorCount& a, const PaletteColorCount& b) {
        return palette_color_key(a.color) < palette_color_key(b.color);
    });
    return out;
}

// Guards the raw byte reads in for_each_counted_key, which takes three 8-bit samples from every
// pixel.
[[nodiscard]] bool has_countable_colors(const PixelBuffer& pixels) noexcept {
    return pixels.format().channel_count >= 3 && pixels.format().depth == BitDepth::u8 && !pixels.empty();
}

// A group of colours with its pixel total and its extent on each channel. The extents describe
// `colors` as make_box saw it, so a changed list needs a new box.
struct ColorBox {
    std::vector<PaletteColorCount> colors;
    std::uint64_t total = 0;
    std::uint8_t red_min = 0, red_max = 0;
    std::uint8_t green_min = 0, green_max = 0;
    std::uint8_t blue_min = 0, blue_max = 0;

    [[nodiscard]] int red_range() const noexcept { return red_max - red_min; }
    [[nodiscard]] int green_range() const noexcept { return green_max - green_min; }
    [[nodiscard]] int blue_range() const noexcept { return blue_max - blue_min; }
    [[nodiscard]] int largest_range() const noexcept { return std::max({red_range(), green_range(), blue_range()}); }
};

ColorBox make_box(std::vector<PaletteColorCount> colors) {
    ColorBox box;
    box.colors = std::move(colors);
    // The minimums start at the top and the maximums at 0, so the first entry sets both.
    box.red_min = box.green_min = box.blue_min = 255;
    for (const PaletteColorCount& entry : box.colors) {
        box.total += entry.count;
        box.red_min = std::min(box.red_min, entry.color.r);
        box.red_max = std::max(box.red_max, entry.color.r);
        box.green_min = std::min(box.green_min, entry.color.g);
        box.green_max = std::max(box.green_max, entry.color.g);
        box.blue_min = std::min(box.blue_min, entry.color.b);
        box.blue_max = std::max(box.blue_max, entry.color.b);
    }
    return box;
}

[[nodiscard]] RgbColor weighted_mean(std::uint64_t red_sum, std::uint64_t green_sum, std::uint64_t blue_sum,
                                     std::uint64_t count) noexcept {
    // Adding half the divisor rounds to nearest instead of down: a sum of 5 over 2 pixels gives (5
    // + 1) / 2 = 3. A count of 0 divides by 1, which avoids a division by zero.
    const std::uint64_t t = count == 0 ? 1 : count;
    return RgbColor{static_cast<std::uint8_t>((red_sum + t / 2) / t), static_cast<std::uint8_t>((green_sum + t / 2) / t),
                    static_cast<std::uint8_t>((blue_sum + t / 2) / t)};
}

// Drops the two low bits of each channel and packs the rest into 18 bits: (255, 128, 3) becomes
// 63, 32 and 0, so the key is 260096.
[[nodiscard]] std::uint32_t six_bit_key(RgbColor c) noexcept {
    return (std::uint32_t{c.r} >> 2) << 12 | (std::uint32_t{c.g} >> 2) << 6 | (std::uint32_t{c.b} >> 2);
}

// Keeps exact sums beside the rounded mean. The mean serves only to find the nearest palette
// colour; new palette colours come from the sums, so the rounding of cells does not add up.
struct Cell {
    std::uint32_t key = 0;
    RgbColor mean;
    std::uint64_t count = 0;
    std::uint64_t red_sum = 0;
    std::uint64_t green_sum = 0;
    std::uint64_t blue_sum = 0;
};

}  // namespace

std::vector<PaletteColorCount> collect_color_counts(const PixelBuffer& pixels, std::uint8_t alpha_threshold) {
    if (!has_countable_colors(pixels)) {
        return {};
    }
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(pixels.width(), 0)) *
                            static_cast<std::uint64_t>(std::max(pixels.height(), 0));
    // The choice affects time and memory, not the result. 1000 x 1000 pixels fall just short of
    // 2^20 and are hashed, while 1024 x 1024 use the dense table.
    if (n >= kDenseCountingMinPixels && n < kDenseCountingEndPixels) {
        return count_dense(pixels, alpha_threshold);
    }
    return count_hashed(pixels, alpha_threshold, n);
}

std::vector<RgbColor> median_cut_palette(const std::vector<PaletteColorCount>& counts, std::size_t max_colors) {
    if (counts.empty() || max_colors == 0) {
        return {};
    }
    std::vector<ColorBox> boxes;
    boxes.push_back(make_box(counts));
    while (boxes.size() < max_colors) {
        // An index equal to the number of boxes means that no box has been chosen yet.
        std::size_t chosen = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with one colour cannot be split, however many pixels it holds.
            if (boxes[i].colors.size() < 2) {
                continue;
            }
            if (chosen == boxes.size()) {
                chosen = i;
                continue;
            }
            const int range = boxes[i].largest_range();
            const int best_range = boxes[chosen].largest_range();
            // The widest box is split first, and the larger pixel total breaks a tie. If both are
            // equal the earlier box stays chosen, so the result is repeatable.
            if (range > best_range || (range == best_range && boxes[i].total > boxes[chosen].total)) {
                chosen = i;
            }
        }
        // Every box is down to one colour, so the palette ends up smaller than max_colors.
        if (chosen == boxes.size()) {
            break;
        }

        ColorBox& box = boxes[chosen];
        int axis = 2;
        // Cuts across the widest channel; on a tie red goes before green, and green before blue.
        if (box.red_range() >= box.green_range() && box.red_range() >= box.blue_range()) {
            axis = 0;
        } else if (box.green_range() >= box.blue_range()) {
            axis = 1;
        }
        const auto value_on_axis = [axis](const PaletteColorCount& e) {
            return axis == 0 ? e.color.r : axis == 1 ? e.color.g : e.color.b;
        };
        std::stable_sort(box.colors.begin(), box.colors.end(),
                         [&](const PaletteColorCount& a, const PaletteColorCount& b) {
                             const auto va = value_on_axis(a);
                             const auto vb = value_on_axis(b);
                             if (va != vb) {
                                 return va < vb;
                             }
                             // Colours level on the axis are ordered by key, so the cut does not
                             // depend on the order an earlier split left behind.
                             return palette_color_key(a.color) < palette_color_key(b.color);
                         });

        // The cut goes where about half the pixels, not half the colours, lie below it. Counts of
        // 6, 1 and 1 give half = 4 and k = 1, leaving the first colour alone. The minimum of 1
        // makes the loop take at least one colour.
        const std::uint64_t half = box.total / 2 == 0 ? 1 : box.total / 2;
        std::size_t k = 0;
        std::uint64_t running = 0;
        while (k < box.colors.size() && running < half) {
            running += box.colors[k].count;
            ++k;
        }
        // Leaves at least one colour for the upper part. Counts of 1, 1 and 8 run to k = 3, which
        // is brought back to 2.
        k = std::min(k, box.colors.size() - 1);

        // The upper part must be copied out before the next line moves the list away.
        std::vector<PaletteColorCount> upper(box.colors.begin() + static_cast<std::ptrdiff_t>(k), box.colors.end());
        std::vector<PaletteColorCount> lower(std::move(box.colors));
        lower.resize(k);
        if (lower.empty() || upper.empty()) {
            throw std::runtime_error("Cannot quantize an empty color box");
        }
        // Write through `box` before the push_back: growing `boxes` can reallocate it and leave
        // the reference dangling.
        box = make_box(std::move(lower));
        boxes.push_back(make_box(std::move(upper)));
    }

    std::stable_sort(boxes.begin(), boxes.end(), [](const ColorBox& a, const ColorBox& b) {
        return palette_color_key(a.colors.front().color) < palette_color_key(b.colors.front().color);
    });
    std::vector<RgbColor> palette;
    palette.reserve(boxes.size());
    for (const ColorBox& box : boxes) {
        std::uint64_t red = 0, green = 0, blue = 0;
        for (const PaletteColorCount& e : box.colors) {
            red += std::uint64_t{e.color.r} * e.count;
            green += std::uint64_t{e.color.g} * e.count;
            blue += std::uint64_t{e.color.b} * e.count;
        }
        palette.push_back(weighted_mean(red, green, blue, box.total));
    }
    return palette;
}

std::vector<RgbColor> refine_palette_weighted(const std::vector<PaletteColorCount>& counts,
                                              std::vector<RgbColor> palette, int iterations,
                                              const std::function<bool()>& cancel) {
    if (counts.empty() || iterations < 1 || palette.size() < 2) {
        return palette;
    }
    std::vector<Cell> cells;
    for (const PaletteColorCount& e : counts) {
        const std::uint32_t key = six_bit_key(e.color);
        if (cells.empty() || cells.back().key != key) {
            cells.push_back(Cell{key, {}, 0, 0, 0, 0});
        }
        Cell& cell = cells.back();
        cell.count += e.count;
        cell.red_sum += std::uint64_t{e.color.r} * e.count;
        cell.green_sum += std::uint64_t{e.color.g} * e.count;
        cell.blue_sum += std::uint64_t{e.color.b} * e.count;
    }
    for (Cell& cell : cells) {
        cell.mean = weighted_mean(cell.red_sum, cell.green_sum, cell.blue_sum, cell.count);
    }

    std::vector<std::size_t> assignment(cells.size(), 0);
    struct Sums {
        std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    };
    std::vector<Sums> sums(palette.size());
    for (int pass = 0; pass < iterations; ++pass) {
        // Asked only between passes, so a cancelled run still returns the palette of the last
        // finished pass, sorted and without duplicates.
        if (cancel && cancel()) {
            break;
        }
        bool changed = false;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            std::size_t best = 0;
            std::uint32_t best_distance = weighted_color_distance(cells[c].mean, palette[0]);
            for (std::size_t i = 1; i < palette.size(); ++i) {
                const std::uint32_t d = weighted_color_distance(cells[c].mean, palette[i]);
                // The strict comparison gives a cell at equal distance to the palette colour with
                // the lower index, which keeps assignments from swinging between equals.
                if (d < best_distance) {
                    best_distance = d;
                    best = i;
                }
            }
            if (assignment[c] != best) {
                assignment[c] = best;
                changed = true;
            }
        }
        // Unchanged assignments would give the same means again. The first pass is exempt because
        // the assignments start at 0: if every cell belongs to colour 0 nothing changes, yet the
        // means have still to be computed.
        if (pass > 0 && !changed) {
            break;
        }
        std::fill(sums.begin(), sums.end(), Sums{});
        for (std::size_t c = 0; c < cells.size(); ++c) {
            Sums& s = sums[assignment[c]];
            s.red += cells[c].red_sum;
            s.green += cells[c].green_sum;
            s.blue += cells[c].blue_sum;
            s.count += cells[c].count;
        }
        for (std::size_t i = 0; i < palette.size(); ++i) {
            // A palette colour that attracted no cells keeps its value and may win some in a later
            // pass.
            if (sums[i].count != 0) {
                palette[i] = weighted_mean(sums[i].red, sums[i].green, sums[i].blue, sums[i].count);
            }
        }
    }

    // std::unique removes only neighbouring duplicates, so the sort has to come first. Duplicates
    // arise when two means round to the same colour.
    std::sort(palette.begin(), palette.end(),
              [](RgbColor a, RgbColor b) { return palette_color_key(a) < palette_color_key(b); });
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

std::optional<Palette> exact_palette_from_pixels(const PixelBuffer& pixels, std::size_t max_colors,
                                                 std::uint8_t alpha_threshold) {
    const std::vector<PaletteColorCount> counts = collect_color_counts(pixels, alpha_threshold);
    // With max_colors of 0 this yields none for any image, since a list that is not empty has at
    // least one colour.
    if (counts.empty() || counts.size() > max_colors) {
        return std::nullopt;
    }
    Palette palette;
    palette.colors.reserve(counts.size());
    for (const PaletteColorCount& e : counts) {
        palette.colors.push_back(e.color);
    }
    return palette;
}

Palette quantize_to_palette(const PixelBuffer& pixels, std::size_t max_colors, std::uint8_t alpha_threshold) {
    const std::size_t limit = std::clamp<std::size_t>(max_colors, 1, kPaletteLutMaxColors);
    const std::vector<PaletteColorCount> counts = collect_color_counts(pixels, alpha_threshold);
    Palette palette;
    // An empty list takes this branch too, and median_cut_palette returns an empty palette for it.
    if (counts.empty() || counts.size() > limit) {
        palette.colors = median_cut_palette(counts, limit);
        return palette;
    }
    palette.colors.reserve(counts.size());
    for (const PaletteColorCount& e : counts) {
        palette.colors.push_back(e.color);
    }
    return palette;
}

}  // namespace velmor
