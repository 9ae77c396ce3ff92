// Pixel preparation and colour labelling of the image tracer.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/retouch/image_trace_stages.h"
#include "core/retouch/palette_lut.h"

namespace velmor::image_trace_detail {
namespace {

// Reduces pixels to a small palette and a label map that holds one palette index per pixel, or -1
// for a pixel that is not traced. build_label_map picks the path by mode: distinct colours are
// counted, turned into a palette, optionally merged and assigned back to pixels, luminance levels
// go the same way through a histogram, and black and white needs just a threshold. The labelling
// helpers read one byte per channel, so deeper buffers must pass convert_deep_to_rgba8 first.
// Cancelling is not reported: the work stops early and leaves partial or unlabelled output, so a
// caller has to ask the cancel query again before using a result.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

// Grey is repeated into all three colour channels and a missing alpha reads as opaque, so later
// code handles a single pixel shape. Any count other than 1, 2 or 3 reads four bytes from p, which
// must therefore exist.
Rgba read_pixel(const std::uint8_t* p, int channels) noexcept {
    switch (channels) {
        case 1:
            return {p[0], p[0], p[0], 255};
        case 2:
            return {p[0], p[0], p[0], p[1]};
        case 3:
            return {p[0], p[1], p[2], 255};
        default:
            return {p[0], p[1], p[2], p[3]};
    }
}

// Tracing is all or nothing per pixel: alpha 128 is in, 127 is out, and partial opacity is not
// carried into the labels.
bool is_traced(const Rgba& px) noexcept { return px.a >= 128; }

// The weights add up to 1000 and the 500 rounds to nearest, so a grey pixel keeps its exact level:
// for 77, (77000 + 500) / 1000 = 77. The result stays within 0..255 and fits a byte or a histogram
// index.
int luminance(const Rgba& px) noexcept { return (299 * px.r + 587 * px.g + 114 * px.b + 500) / 1000; }

// Calls fn(index, pixel) for every pixel of an 8-bit buffer in raster order.
template <typename Fn>
void for_each_pixel(const PixelBuffer& pixels, Fn&& fn) {
    const int channels = pixels.format().channel_count;
    // The index runs on across rows and equals y * width + x, the layout of the label vector. In a
    // picture 10 wide, x = 3 and y = 2 gives 23.
    std::size_t index = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < pixels.width(); ++x, ++index) {
            fn(index, read_pixel(row + static_cast<std::size_t>(x) * channels, channels));
        }
    }
}

std::vector<PaletteColorCount> trace_color_counts(const PixelBuffer& pixels) {
    if (pixels.format().channel_count >= 3) {
        return collect_color_counts(pixels, 128);
    }
    std::array<std::uint64_t, 256> histogram{};
    for_each_pixel(pixels, [&](std::size_t, const Rgba& px) {
        if (is_traced(px)) {
            ++histogram[px.r];
        }
    });
    // Levels go out in ascending order and unused ones are dropped. The order matters because
    // label_colors runs a binary search over the keys of this list in the order given.
    std::vector<PaletteColorCount> counts;
    for (int level = 0; level < 256; ++level) {
        if (histogram[level] > 0) {
            const auto v = static_cast<std::uint8_t>(level);
            counts.push_back({RgbColor{v, v, v}, histogram[level]});
        }
    }
    return counts;
}

std::array<std::uint64_t, 256> luminance_histogram(const PixelBuffer& pixels) {
    std::array<std::uint64_t, 256> histogram{};
    for_each_pixel(pixels, [&](std::size_t, const Rgba& px) {
        if (is_traced(px)) {
            ++histogram[luminance(px)];
        }
    });
    return histogram;
}

// The exact least-squares partition of the sorted levels into k runs.
std::vector<RgbColor> optimal_gray_levels(const std::vector<int>& levels, const std::vector<std::uint64_t>& weights_in,
                                          std::size_t k) {
    const std::size_t m = levels.size();
    std::vector<std::uint64_t> w = weights_in;
    auto total = [&] {
        std::uint64_t sum = 0;
        for (const std::uint64_t v : w) {
            sum += v;
        }
        return sum;
    };
    // Capping the total at 2^23 keeps the square in cost within 64 bits: the moment is at most
    // 8388608 * 255, below 2^31, so its square is below 2^62. The floor of 1 keeps rare levels
    // present and run weights above zero, since cost divides by them; with at most 256 levels the
    // loop still ends.
    while (total() > 8388608U) {
        for (std::uint64_t& v : w) {
            v = std::max<std::uint64_t>(1, v / 2);
        }
    }
    // Prefix sums of weight, weight * level and weight * level², with a leading zero, so that sums
    // over a run a..b come from one subtraction each.
    std::vector<std::uint64_t> s0(m + 1, 0);
    std::vector<std::uint64_t> s1(m + 1, 0);
    std::vector<std::uint64_t> s2(m + 1, 0);
    for (std::size_t i = 0; i < m; ++i) {
        const auto level = static_cast<std::uint64_t>(levels[i]);
        s0[i + 1] = s0[i] + w[i];
        s1[i + 1] = s1[i] + w[i] * level;
        s2[i + 1] = s2[i] + w[i] * level * level;
    }
    // Squared error of replacing levels a..b by their weighted mean, as the sum of squares less
    // moment² / weight. Levels 10 and 14 with weight 1 each give 296 - (24 * 24 + 1) / 2 = 8,
    // which is 2² + 2² around the mean 12. The rounded quotient cannot exceed the integer sum of
    // squares, so the unsigned subtraction does not wrap.
    auto cost = [&](std::size_t a, std::size_t b) -> std::uint64_t {
        const std::uint64_t weight = s0[b + 1] - s0[a];
        const std::uint64_t moment = s1[b + 1] - s1[a];
        return (s2[b + 1] - s2[a]) - (moment * moment + weight / 2) / weight;
    };
    std::vector<std::uint64_t> previous(m);
    for (std::size_t j = 0; j < m; ++j) {
        previous[j] = cost(0, j);
    }
    std::vector<std::vector<std::uint16_t>> starts(k + 1);
    std::vector<std::uint64_t> current(m);
    // After pass t, previous[j] is the least error of covering levels 0..j with t runs. Each
    // candidate puts the last run at s..j and adds the best cover of 0..s-1 with t-1 runs from the
    // pass before; starts remembers the winning s for the walk back.
    for (std::size_t t = 2; t <= k; ++t) {
        starts[t].assign(m, 0);
        for (std::size_t j = 0; j < m; ++j) {
            // Too few levels for t non-empty runs. These entries are placeholders: s starts at t -
            // 1 and the walk back keeps end at or above t - 1, so neither reads them.
            if (j < t - 1) {
                current[j] = 0;
                starts[t][j] = static_cast<std::uint16_t>(j);
                continue;
            }
            std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
            std::size_t best_start = t - 1;
            for (std::size_t s = t - 1; s <= j; ++s) {
                const std::uint64_t sum = previous[s - 1] + cost(s, j);
                if (sum < best) {
                    best = sum;
                    best_start = s;
                }
            }
            current[j] = best;
            starts[t][j] = static_cast<std::uint16_t>(best_start);
        }
        std::swap(previous, current);
    }
    // The walk back starts at the last level and finds runs from brightest to darkest, hence the
    // reverse iteration below, which yields an ascending palette. With k = 2 and equally frequent
    // levels 0, 1, 200 and 201, the runs are 2..3 and then 0..1, and the rounded means give greys
    // 1 and 201. This needs k no larger than the number of levels.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t end = m - 1;
    for (std::size_t t = k; t >= 2; --t) {
        const std::size_t s = starts[t][end];
        runs.emplace_back(s, end);
        end = s - 1;
    }
    runs.emplace_back(0, end);
    std::vector<RgbColor> palette;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        const std::uint64_t weight = s0[it->second + 1] - s0[it->first];
        const auto grey = static_cast<std::uint8_t>((s1[it->second + 1] - s1[it->first] + weight / 2) / weight);
        if (palette.empty() || palette.back().r != grey) {
            palette.push_back({grey, grey, grey});
        }
    }
    return palette;
}

// A tie goes to the lower index: with greys 100 and 110, level 105 gets index 0. An empty palette
// also answers 0, so callers must rule that out before indexing with the result.
std::int32_t nearest_gray_index(const std::vector<RgbColor>& palette, int level) noexcept {
    std::int32_t best = 0;
    int best_difference = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int difference = std::abs(int{palette[i].r} - level);
        if (difference < best_difference) {
            best_difference = difference;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

void label_grayscale(LabelMap& map, const PixelBuffer& pixels, std::size_t k, std::uint32_t merge_distance,
                     const PixelBuffer* palette_source) {
    // Luminance is kept aside while label 0 serves as a temporary mark for traced pixels; the last
    // loop replaces the mark with the real index once the palette is known.
    std::vector<std::uint8_t> lum(map.labels.size(), 0);
    for_each_pixel(pixels, [&](std::size_t i, const Rgba& px) {
        if (is_traced(px)) {
            lum[i] = static_cast<std::uint8_t>(luminance(px));
            map.labels[i] = 0;
        }
    });
    const std::array<std::uint64_t, 256> histogram = luminance_histogram(palette_source ? *palette_source : pixels);
    std::vector<int> levels;
    std::vector<std::uint64_t> weights;
    for (int level = 0; level < 256; ++level) {
        if (histogram[level] > 0) {
            levels.push_back(level);
            weights.push_back(histogram[level]);
        }
    }
    // Reached when the picture that decides the levels has no traced pixel. The traced image may
    // still have some, so their temporary 0 labels must be withdrawn: there is no palette entry
    // for them to refer to.
    if (levels.empty()) {
        std::fill(map.labels.begin(), map.labels.end(), -1);
        return;
    }
    if (levels.size() <= k) {
        for (const int level : levels) {
            const auto v = static_cast<std::uint8_t>(level);
            map.palette.push_back({v, v, v});
        }
    } else {
        map.palette = optimal_gray_levels(levels, weights, k);
    }
    // The weights for merging come from the histogram that decided the palette, each level counted
    // at its nearest grey. The lookup table has to be built after this step, because merging moves
    // and removes entries.
    if (merge_distance > 0 && map.palette.size() > 1) {
        std::vector<std::uint64_t> totals(map.palette.size(), 0);
        for (int level = 0; level < 256; ++level) {
            totals[nearest_gray_index(map.palette, level)] += histogram[level];
        }
        merge_similar_palette(map.palette, totals, merge_distance);
    }
    std::array<std::int32_t, 256> table{};
    for (int level = 0; level < 256; ++level) {
        table[level] = nearest_gray_index(map.palette, level);
    }
    for (std::size_t i = 0; i < map.labels.size(); ++i) {
        if (map.labels[i] != -1) {
            map.labels[i] = table[lum[i]];
        }
    }
}

// Weighted distances within which a colour counts as a flat colour itself
// (a few levels of noise) or as an anti-aliased blend of two flat colours.
constexpr std::uint32_t kFlatNearDistance = 81;
// The distance is squared: a colour 2 levels off the nearest blend in all three channels gives 2 *
// 4 + 4 * 4 + 3 * 4 = 36 and still passes.
constexpr double kFlatBlendDistance = 36.0;
// Flat pictures with more colours than this go to the median cut.
constexpr std::size_t kFlatMaxColors = 32;

// The weighted distance from c to the nearest point of the segment a..b.
double distance_to_blend(RgbColor c, RgbColor a, RgbColor b) noexcept {
    constexpr std::array<double, 3> weight{2.0, 4.0, 3.0};
    const std::array<double, 3> from{double(c.r) - a.r, double(c.g) - a.g, double(c.b) - a.b};
    const std::array<double, 3> along{double(b.r) - a.r, double(b.g) - a.g, double(b.b) - a.b};
    double dot = 0.0;
    double length = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        dot += weight[i] * from[i] * along[i];
        length += weight[i] * along[i] * along[i];
    }
    // Clamping keeps the nearest point between a and b, so colours beyond an end are measured to
    // that end. If a equals b, the length is 0 and the result is the distance to a. For (130, 128,
    // 128) between black and white, t is about 0.504 and the distance about 6.2, well inside the
    // blend limit.
    const double t = length > 0.0 ? std::clamp(dot / length, 0.0, 1.0) : 0.0;
    double distance = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double off = from[i] - t * along[i];
        distance += weight[i] * off * off;
    }
    return distance;
}

}  // namespace

std::optional<std::vector<RgbColor>> flat_color_palette(const std::vector<PaletteColorCount>& counts,
                                                        std::size_t k) {
    std::uint64_t total = 0;
    for (const PaletteColorCount& entry : counts) {
        total += entry.count;
    }
    if (total == 0) {
        return std::nullopt;
    }
    // A flat colour needs 1/2000 of the counted pixels, but at least 4: 500 in a million, and 4
    // for totals below 8000.
    const std::uint64_t smallest_flat = std::max<std::uint64_t>(4, total / 2000);
    // Only colours that cover many pixels can be flat areas. A gradient is
    // made of blends and near colours too, but its colours cover few pixels
    // each: flat areas hold most pixels exactly, which settles photos and
    // gradients before any sorting.
    std::vector<std::size_t> large;
    std::uint64_t large_total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i].count >= smallest_flat) {
            large.push_back(i);
            large_total += counts[i].count;
        }
    }
    if (large_total < total / 2) {
        return std::nullopt;
    }
    // Most pixels first; counts are in key order, so a stable sort breaks ties by key.
    std::stable_sort(large.begin(), large.end(),
                     [&](std::size_t a, std::size_t b) { return counts[a].count > counts[b].count; });
    std::vector<RgbColor> flat;
    // A colour is explained if it lies near an accepted flat colour or near a blend of any two.
    // The answer depends on the colours accepted so far and can only turn from false to true as
    // flat grows, so large colours skipped in the loop below remain explained at the end.
    const auto explained = [&](RgbColor color) {
        for (std::size_t a = 0; a < flat.size(); ++a) {
            if (weighted_color_distance(color, flat[a]) <= kFlatNearDistance) {
                return true;
            }
        }
        for (std::size_t a = 0; a < flat.size(); ++a) {
            for (std::size_t b = a + 1; b < flat.size(); ++b) {
                if (distance_to_blend(color, flat[a], flat[b]) <= kFlatBlendDistance) {
                    return true;
                }
            }
        }
        return false;
    };
    const std::size_t most = std::min(k, kFlatMaxColors);
    std::uint64_t exact = 0;
    // Going from most to fewest pixels lets main areas enter first, so that the rarer blends along
    // their edges are explained by them instead of taking palette places. One more unexplained
    // large colour than the limit allows rejects the picture as not flat, and label_colors then
    // falls back to the median cut.
    for (const std::size_t index : large) {
        if (explained(counts[index].color)) {
            continue;
        }
        if (flat.size() == most) {
            return std::nullopt;
        }
        flat.push_back(counts[index].color);
        exact += counts[index].count;
    }
    // Stricter than the earlier test: only pixels that match an accepted colour exactly count
    // here, not large colours that were merely explained.
    if (exact < total / 2) {
        return std::nullopt;
    }
    // Every smaller colour must be one of them, a little off, or a blend of two.
    const std::uint64_t unexplained_limit = total / 100;
    // One percent of the pixels may stay unexplained, 500 of 50000; below 100 pixels the limit is
    // 0 and a single one rejects the picture. Large colours need no second look, as they were
    // accepted or explained above.
    std::uint64_t unexplained = 0;
    for (const PaletteColorCount& entry : counts) {
        if (entry.count < smallest_flat && !explained(entry.color)) {
            unexplained += entry.count;
            if (unexplained > unexplained_limit) {
                return std::nullopt;
            }
        }
    }
    // Key order makes palette indices depend on the colours alone and not on which of them covers
    // more pixels.
    std::sort(flat.begin(), flat.end(),
              [](RgbColor a, RgbColor b) { return palette_color_key(a) < palette_color_key(b); });
    return flat;
}

namespace {

void label_colors(LabelMap& map, const PixelBuffer& pixels, std::size_t k, std::uint32_t merge_distance,
                  const CancelQuery& cancel, int worker_count, const PixelBuffer* palette_source) {
    const std::vector<PaletteColorCount> image_counts = trace_color_counts(pixels);
    const std::vector<PaletteColorCount> source_counts =
        palette_source ? trace_color_counts(*palette_source) : std::vector<PaletteColorCount>{};
    // The palette comes from the source picture when there is one, but labels are looked up
    // through the image's own counts, since its colours need not occur in the source.
    const std::vector<PaletteColorCount>& palette_counts = palette_source ? source_counts : image_counts;
    std::optional<std::vector<RgbColor>> flat;
    // With at least as many palette places as distinct colours nothing has to be reduced, so the
    // flat test and the refinement are both skipped.
    if (k < palette_counts.size()) {
        flat = flat_color_palette(palette_counts, k);
    }
    if (flat) {
        map.palette = std::move(*flat);
    } else {
        map.palette = median_cut_palette(palette_counts, k);
        if (k < palette_counts.size()) {
            map.palette = refine_palette_weighted(palette_counts, map.palette, 8, cancel);
        }
    }
    // Labels are first written near the end, so each early return leaves all pixels at -1, even if
    // the palette is already filled.
    if (map.palette.empty() || cancel()) {
        return;
    }
    if (merge_distance > 0 && map.palette.size() > 1) {
        const std::vector<std::int32_t> nearest =
            assign_colors_exact(palette_counts, map.palette, cancel, worker_count);
        if (cancel()) {
            return;
        }
        std::vector<std::uint64_t> totals(map.palette.size(), 0);
        for (std::size_t i = 0; i < palette_counts.size(); ++i) {
            totals[static_cast<std::size_t>(nearest[i])] += palette_counts[i].count;
        }
        merge_similar_palette(map.palette, totals, merge_distance);
    }
    // The assignment made for merging cannot be reused: the merge changed colours and indices, and
    // those entries belonged to the palette counts, not necessarily to the image.
    const std::vector<std::int32_t> assigned = assign_colors_exact(image_counts, map.palette, cancel, worker_count);
    if (cancel()) {
        return;
    }
    // Many colours look up through a dense 16 MiB table (an index fits a byte: at most 256
    // colours); few through the key-sorted counts.
    if (image_counts.size() > 65536) {
        std::vector<std::uint8_t> table(std::size_t{1} << 24, 0);
        for (std::size_t i = 0; i < image_counts.size(); ++i) {
            table[palette_color_key(image_counts[i].color)] = static_cast<std::uint8_t>(assigned[i]);
        }
        for_each_pixel(pixels, [&](std::size_t i, const Rgba& px) {
            if (is_traced(px)) {
                map.labels[i] = table[palette_color_key(RgbColor{px.r, px.g, px.b})];
            }
        });
        return;
    }
    std::vector<std::uint32_t> keys(image_counts.size());
    for (std::size_t i = 0; i < image_counts.size(); ++i) {
        keys[i] = palette_color_key(image_counts[i].color);
    }
    // The start value lies outside the key range, which stays below 2^24, so the first traced
    // pixel does a real search. After that, a run of equal colours costs one search, and untraced
    // pixels in between do not disturb the remembered colour.
    std::uint32_t last_key = 0xFFFFFFFFU;
    std::int32_t last_label = -1;
    for_each_pixel(pixels, [&](std::size_t i, const Rgba& px) {
        if (!is_traced(px)) {
            return;
        }
        const std::uint32_t key = palette_color_key(RgbColor{px.r, px.g, px.b});
        if (key != last_key) {
            const auto it = std::lower_bound(keys.begin(), keys.end(), key);
            last_label = (it != keys.end() && *it == key) ? assigned[static_cast<std::size_t>(it - keys.begin())] : -1;
            last_key = key;
        }
        map.labels[i] = last_label;
    });
}

}  // namespace

PixelBuffer convert_deep_to_rgba8(const PixelBuffer& pixels) {
    PixelBuffer out(pixels.width(), pixels.height(), PixelFormat::rgba8());
    const PixelFormat format = pixels.format();
    const int channels = format.channel_count;
    const std::size_t sample_bytes = bytes_per_channel(format.depth);
    auto sample = [&](const std::uint8_t* p) -> std::uint8_t {
        if (format.depth == BitDepth::u8) {
            return *p;
        }
        if (format.depth == BitDepth::u16) {
            std::uint16_t v = 0;
            std::memcpy(&v, p, sizeof v);
            // Full scale is 65535 = 255 * 257, so dividing by 257 with half added rounds to
            // nearest: 65535 gives 255, 128 gives 0 and 129 gives 1.
            return static_cast<std::uint8_t>((v + 128U) / 257U);
        }
        float v = 0.0F;
        std::memcpy(&v, p, sizeof v);
        if (!(v > 0.0F)) {
            return 0;  // NaN reads as 0 too
        }
        return static_cast<std::uint8_t>(std::lround(std::min(1.0, static_cast<double>(v)) * 255.0));
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* src = pixels.row(y).data();
        std::uint8_t* dst = out.row(y).data();
        for (int x = 0; x < pixels.width(); ++x) {
            // The step uses the full channel count even though at most four channels are read, so
            // extra channels are skipped without shifting later pixels.
            const std::uint8_t* p = src + static_cast<std::size_t>(x) * channels * sample_bytes;
            std::array<std::uint8_t, 4> s{0, 0, 0, 255};
            for (int c = 0; c < std::min(channels, 4); ++c) {
                s[c] = sample(p + c * sample_bytes);
            }
            const Rgba px = read_pixel(s.data(), std::min(channels, 4));
            dst[4 * x] = px.r;
            dst[4 * x + 1] = px.g;
            dst[4 * x + 2] = px.b;
            dst[4 * x + 3] = px.a;
        }
    }
    return out;
}

// Running-sum box blur along one axis, in place, for tightly packed four-byte pixels. Colours are
// weighted by alpha so that transparent pixels do not bleed their hidden colour into visible ones,
// and alpha itself stays as it was, which keeps the set of traced pixels unchanged.
void box_blur_axis_alpha_weighted(PixelBuffer& pixels, int radius, bool along_rows) {
    const int n = along_rows ? pixels.width() : pixels.height();
    const int lines = along_rows ? pixels.height() : pixels.width();
    if (n <= 1 || radius < 0) {
        return;
    }
    std::span<std::uint8_t> bytes = pixels.data();
    const std::size_t step = along_rows ? 4 : static_cast<std::size_t>(pixels.width()) * 4;
    const std::size_t line_step = along_rows ? static_cast<std::size_t>(pixels.width()) * 4 : 4;
    std::vector<std::array<std::uint8_t, 4>> line(static_cast<std::size_t>(n));
    std::vector<std::array<std::uint8_t, 3>> output(static_cast<std::size_t>(n));
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* base = bytes.data() + static_cast<std::size_t>(l) * line_step;
        for (int k = 0; k < n; ++k) {
            std::memcpy(line[k].data(), base + static_cast<std::size_t>(k) * step, 4);
        }
        std::int64_t sum_a = 0;
        std::int64_t sum_r = 0;
        std::int64_t sum_g = 0;
        std::int64_t sum_b = 0;
        auto add = [&](int k, int sign) {
            const auto& px = line[static_cast<std::size_t>(k)];
            sum_a += sign * px[3];
            sum_r += sign * px[0] * px[3];
            sum_g += sign * px[1] * px[3];
            sum_b += sign * px[2] * px[3];
        };
        // The first window holds pixels 0..radius. Windows are cut at the ends of the line rather
        // than padded; dividing by the alpha actually summed keeps the average right there.
        for (int k = 0; k <= std::min(n - 1, radius); ++k) {
            add(k, 1);
        }
        for (int k = 0; k < n; ++k) {
            // A fully transparent window has no weight to divide by, so the pixel keeps its own
            // colour.
            if (sum_a <= 0) {
                output[k] = {line[k][0], line[k][1], line[k][2]};
            } else {
                output[k] = {static_cast<std::uint8_t>((sum_r + sum_a / 2) / sum_a),
                             static_cast<std::uint8_t>((sum_g + sum_a / 2) / sum_a),
                             static_cast<std::uint8_t>((sum_b + sum_a / 2) / sum_a)};
            }
            // Moves the window on to k + 1 after the output is taken. With radius 1 and three
            // pixels it covers 0..1, then 0..2, then 1..2. The sums read the copied line, so
            // nothing already blurred enters them.
            if (k - radius >= 0) {
                add(k - radius, -1);
            }
            if (k + radius + 1 < n) {
                add(k + radius + 1, 1);
            }
        }
        for (int k = 0; k < n; ++k) {
            std::memcpy(base + static_cast<std::size_t>(k) * step, output[k].data(), 3);
        }
    }
}

PixelBuffer smooth_pixels_for_trace(const PixelBuffer& pixels, int radius, const CancelQuery& cancel) {
    PixelBuffer out(pixels.width(), pixels.height(), PixelFormat::rgba8());
    std::span<std::uint8_t> bytes = out.data();
    for_each_pixel(pixels, [&](std::size_t i, const Rgba& px) {
        bytes[4 * i] = px.r;
        bytes[4 * i + 1] = px.g;
        bytes[4 * i + 2] = px.b;
        bytes[4 * i + 3] = px.a;
    });
    // Alternating rows and columns blurs each axis twice, which falls off more softly than a
    // single box. Cancelling between passes returns a picture blurred on fewer passes.
    for (int pass = 0; pass < 4; ++pass) {
        if (cancel()) {
            break;
        }
        box_blur_axis_alpha_weighted(out, radius, pass % 2 == 0);
    }
    return out;
}

// Repeatedly joins the closest pair until the closest is farther apart than the limit or one
// colour is left. All pairs are compared again each round, because a mixed colour can come within
// reach of others. counts must run parallel to palette and is shortened with it.
void merge_similar_palette(std::vector<RgbColor>& palette, std::vector<std::uint64_t>& counts,
                           std::uint32_t largest_distance) {
    while (palette.size() >= 2) {
        std::size_t best_i = 0;
        std::size_t best_j = 1;
        std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t i = 0; i < palette.size(); ++i) {
            for (std::size_t j = i + 1; j < palette.size(); ++j) {
                const std::uint32_t d = weighted_color_distance(palette[i], palette[j]);
                if (d < best) {
                    best = d;
                    best_i = i;
                    best_j = j;
                }
            }
        }
        if (best > largest_distance) {
            return;
        }
        const std::uint64_t sum = counts[best_i] + counts[best_j];
        // The mix is weighted by pixel count and rounded: level 10 with 3 pixels and level 20 with
        // 1 give (30 + 20 + 2) / 4 = 13. If neither colour has pixels, the first stays as it is
        // and the second is dropped.
        if (sum > 0) {
            auto mix = [&](std::uint8_t a, std::uint8_t b) {
                return static_cast<std::uint8_t>((counts[best_i] * a + counts[best_j] * b + sum / 2) / sum);
            };
            const RgbColor a = palette[best_i];
            const RgbColor b = palette[best_j];
            palette[best_i] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
            counts[best_i] = sum;
        }
        // best_j is larger than best_i, so erasing it leaves the merged entry in place while later
        // indices move down by one.
        palette.erase(palette.begin() + static_cast<std::ptrdiff_t>(best_j));
        counts.erase(counts.begin() + static_cast<std::ptrdiff_t>(best_j));
    }
}

std::vector<std::int32_t> assign_colors_exact(const std::vector<PaletteColorCount>& entries,
                                              const std::vector<RgbColor>& palette, const CancelQuery& cancel,
                                              int worker_count) {
    std::vector<std::int32_t> result(entries.size(), 0);
    if (palette.empty()) {
        return result;
    }
    // Each entry writes only its own result slot, so chunks need no locking. A cancelled chunk
    // leaves its remaining entries at 0, which looks like a valid index; callers must check cancel
    // before using the result. Equal distances go to the lowest palette index.
    parallel_chunks(entries.size(), 4096, worker_count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % 4096 == 0 && cancel()) {
                return;
            }
            std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
            for (std::size_t p = 0; p < palette.size(); ++p) {
                const std::uint32_t d = weighted_color_distance(entries[i].color, palette[p]);
                if (d < best) {
                    best = d;
                    result[i] = static_cast<std::int32_t>(p);
                }
            }
        }
    });
    return result;
}

// pixels and palette_source must already be 8-bit. An unknown mode returns an empty palette with
// all labels at -1, and black and white ignores palette_source.
LabelMap build_label_map(const PixelBuffer& pixels, const ImageTraceOptions& options, const CancelQuery& cancel,
                         int worker_count, const PixelBuffer* palette_source) {
    LabelMap map;
    map.width = pixels.width();
    map.height = pixels.height();
    map.labels.assign(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height), -1);
    const auto k = static_cast<std::size_t>(std::clamp(options.colors, 2, 256));
    const auto merge_distance = static_cast<std::uint32_t>(image_trace_merge_distance(options.merge_colors));
    switch (options.mode) {
        case 0:
            label_colors(map, pixels, k, merge_distance, cancel, worker_count, palette_source);
            break;
        case 1:
            label_grayscale(map, pixels, k, merge_distance, palette_source);
            break;
        case 2: {
            map.palette = {RgbColor{0, 0, 0}, RgbColor{255, 255, 255}};
            const int threshold = std::clamp(options.threshold, 1, 255);
            for_each_pixel(pixels, [&](std::size_t i, const Rgba& px) {
                if (is_traced(px)) {
                    map.labels[i] = luminance(px) >= threshold ? 1 : 0;
                }
            });
            break;
        }
        default:
            return map;
    }
    // Only the labels are withdrawn; the near-white entries stay in the palette so that the
    // remaining indices still point at the right colours.
    if (options.ignore_white) {
        std::vector<bool> marked(map.palette.size(), false);
        bool any = false;
        for (std::size_t i = 0; i < map.palette.size(); ++i) {
            const RgbColor c = map.palette[i];
            marked[i] = c.r >= 240 && c.g >= 240 && c.b >= 240;
            any = any || marked[i];
        }
        if (any) {
            for (std::int32_t& label : map.labels) {
                if (label >= 0 && marked[static_cast<std::size_t>(label)]) {
                    label = -1;
                }
            }
        }
    }
    return map;
}

}  // namespace velmor::image_trace_detail
