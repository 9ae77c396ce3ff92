/*
 * Grows a brush stroke into a region of similar colour by a minimum cut over a grid of cells. The
 * stroke's usable pixels set a working region, which is shrunk to cells when it is large; colour
 * histograms of stroke and surroundings, together with distance from the stroke, then give each
 * undecided cell its pull towards either side. Contrast between neighbouring cells sets how
 * cheaply the cut may pass between them. After solving, the graph goes to
 * build_quick_select_result, which maps the cells back to pixels. The random sampling starts from
 * a seed in the parameters, so equal input gives equal samples.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/selection/quick_select_p.h"

namespace velmor {

namespace {

using Index = std::size_t;

// One cell colour; r, g and b premultiplied by alpha.
struct RgbaSample {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

// The working region reduced to cells of 2^shift pixels a side.
struct SolveGrid {
    // In image pixels, clipped to the image; cell (0, 0) starts at its top left corner.
    Rect region;
    int shift = 0;
    int width = 0;
    int height = 0;
    std::vector<RgbaSample> colors;
    // 1 where at least half of the cell's pixels are selected.
    std::vector<std::uint8_t> inside;
    // 1 where the cell holds at least one usable stroke pixel.
    std::vector<std::uint8_t> seeds;
};

// Counts over 16 × 16 × 16 colour bins; dividing a bin by total gives the share of samples in it.
struct ColorHistogram {
    std::array<float, 4096> bins{};
    double total = 0.0;

    void add(int bin) {
        bins[static_cast<Index>(bin)] += 1.0F;
        total += 1.0;
    }
};

// Stands in for a seed of 0, which would leave the xorshift state at 0 for good.
constexpr std::uint32_t kDefaultSeed = 2654435769U;
constexpr int kMaxCells = 600000;
// Far above real distances, yet low enough that adding a step of 4 cannot overflow an int.
constexpr int kFarDistance = 536870911;

// Integer scaling by alpha / 255 with rounding: value 200 at alpha 128 gives (25600 + 127) / 255 =
// 100.
[[nodiscard]] int premultiply(int value, int alpha) noexcept { return (value * alpha + 127) / 255; }

// Keeps the top four bits of each channel: (200, 100, 50) gives 12 * 256 + 6 * 16 + 3 = 3171.
// Channels within 0..255 stay inside the 4096 bins.
[[nodiscard]] int color_bin(int r, int g, int b) noexcept { return (r / 16) * 256 + (g / 16) * 16 + b / 16; }

// Rounds up so a partial cell at the end is counted: 13 pixels at shift 2 give (13 + 3) >> 2 = 4
// cells.
[[nodiscard]] int ceil_shift(int value, int shift) noexcept { return (value + (1 << shift) - 1) >> shift; }

[[nodiscard]] long long squared_difference(const RgbaSample& a, const RgbaSample& b) noexcept {
    const long long dr = a.r - b.r;
    const long long dg = a.g - b.g;
    const long long db = a.b - b.b;
    const long long da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da;
}

// The state must not be 0, as shifts and xors of 0 only ever yield 0.
struct Xorshift32 {
    std::uint32_t state;
    std::uint32_t next() noexcept {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Each channel averaged over the 3 × 3 cells around, edges clamped, truncated.
[[nodiscard]] std::vector<RgbaSample> box_filtered(const std::vector<RgbaSample>& in, int w, int h) {
    std::vector<RgbaSample> out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy) {
                // Clamped coordinates count the edge cell again, so nine samples are summed
                // everywhere and the division by 9 holds.
                const int yy = std::clamp(y + dy, 0, h - 1);
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1);
                    const RgbaSample& s = in[static_cast<Index>(yy) * static_cast<Index>(w) + static_cast<Index>(xx)];
                    sum[0] += s.r;
                    sum[1] += s.g;
                    sum[2] += s.b;
                    sum[3] += s.a;
                }
            }
            out[static_cast<Index>(y) * static_cast<Index>(w) + static_cast<Index>(x)] =
                RgbaSample{static_cast<std::uint8_t>(sum[0] / 9), static_cast<std::uint8_t>(sum[1] / 9),
                           static_cast<std::uint8_t>(sum[2] / 9), static_cast<std::uint8_t>(sum[3] / 9)};
        }
    }
    return out;
}

// Chamfer distance with steps 3 and 4 from the seed cells.
[[nodiscard]] std::vector<int> chamfer_distances(const SolveGrid& grid) {
    const int w = grid.width;
    const int h = grid.height;
    std::vector<int> dist(grid.seeds.size());
    for (Index i = 0; i < dist.size(); ++i) dist[i] = grid.seeds[i] != 0 ? 0 : kFarDistance;
    auto at = [&](int x, int y) -> int& { return dist[static_cast<Index>(y) * static_cast<Index>(w) + static_cast<Index>(x)]; };
    // The forward scan carries distances from the left and from the row above; the values it reads
    // are already final for this scan.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int d = at(x, y);
            if (x > 0) d = std::min(d, at(x - 1, y) + 3);
            if (y > 0) {
                d = std::min(d, at(x, y - 1) + 3);
                if (x > 0) d = std::min(d, at(x - 1, y - 1) + 4);
                if (x + 1 < w) d = std::min(d, at(x + 1, y - 1) + 4);
            }
            at(x, y) = d;
        }
    }
    // The backward scan brings in seeds lying to the right or below. Both scans are needed, and a
    // straight step of 3 means a distance divided by 3 is roughly a number of cells.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            int d = at(x, y);
            if (x + 1 < w) d = std::min(d, at(x + 1, y) + 3);
            if (y + 1 < h) {
                d = std::min(d, at(x, y + 1) + 3);
                if (x + 1 < w) d = std::min(d, at(x + 1, y + 1) + 4);
                if (x > 0) d = std::min(d, at(x - 1, y + 1) + 4);
            }
            at(x, y) = d;
        }
    }
    return dist;
}

}  // namespace

// Pixels are four bytes with alpha last, and stride is in bytes; selection and stroke hold one
// byte per pixel in rows of width. A null selection means nothing is selected. The result is empty
// when an input is unusable or the stroke has no pixel that the chosen mode could change.
QuickSelectResult quick_select_segment(const std::uint8_t* image, int width, int height, std::int64_t stride,
                                       const std::uint8_t* selection, const std::uint8_t* stroke, Rect stroke_rect,
                                       const QuickSelectParams& params) {
    if (height <= 0 || width <= 0 || image == nullptr || stroke == nullptr) return {};
    const Rect clipped = intersect_rect(stroke_rect, Rect::from_size(width, height));
    if (clipped.empty()) return {};
    const bool subtract = params.subtract;
    auto image_index = [&](int x, int y) {
        return static_cast<Index>(y) * static_cast<Index>(width) + static_cast<Index>(x);
    };
    auto selected = [&](Index i) { return selection != nullptr && selection[i] != 0; };
    auto changeable = [&](Index i) { return subtract ? selected(i) : !selected(i); };
    // Stroke pixels that are already in the wanted state are no seeds: painting over selected
    // pixels while adding says nothing new about colour.
    auto is_seed = [&](Index i) { return stroke[i] != 0 && changeable(i); };
    auto pixel = [&](int x, int y) { return image + static_cast<std::int64_t>(y) * stride + static_cast<std::int64_t>(x) * 4; };

    int seed_x0 = width;
    int seed_y0 = height;
    int seed_x1 = -1;
    int seed_y1 = -1;
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
            if (!is_seed(image_index(x, y))) continue;
            seed_x0 = std::min(seed_x0, x);
            seed_x1 = std::max(seed_x1, x);
            seed_y0 = std::min(seed_y0, y);
            seed_y1 = std::max(seed_y1, y);
        }
    }
    // The maximum is still at its starting value of -1, so the stroke holds no seed.
    if (seed_x1 < 0) return {};
    const Rect seed_box{seed_x0, seed_y0, seed_x1 - seed_x0 + 1, seed_y1 - seed_y0 + 1};

    // Distance in pixels at which the penalty turns steep. A brush radius of 10 at 50 percent
    // gives 1.0 * 10 * 2.5 + 8 = 33; the floor of 4 keeps it fit to divide by.
    const double spread = std::max(
        4.0, (std::clamp(params.spread_percent, 0, 100) / 50.0) * params.brush_radius * 2.5 + 8.0);
    // With that spread of 33 and radius 10, the region extends 33 + 20 = 53 pixels past the seeds,
    // or min_margin if that is more.
    const int margin = std::max(params.min_margin, static_cast<int>(std::lround(spread)) + 2 * params.brush_radius);
    SolveGrid grid;
    grid.region = intersect_rect(Rect{seed_box.x - margin, seed_box.y - margin, seed_box.width + 2 * margin,
                                      seed_box.height + 2 * margin},
                                 Rect::from_size(width, height));
    const Rect& w = grid.region;
    auto cells_at = [&](int shift) {
        return static_cast<long long>(ceil_shift(w.width, shift)) * ceil_shift(w.height, shift);
    };
    // Takes the finest level within the cell limit: a 1000 × 1000 region has 1000000 cells at
    // shift 0 and 250000 at shift 1, so 1 is used. Shift 3 is the last resort and is taken without
    // checking the limit.
    grid.shift = cells_at(0) <= kMaxCells ? 0 : cells_at(1) <= kMaxCells ? 1 : cells_at(2) <= kMaxCells ? 2 : 3;
    const int shift = grid.shift;
    grid.width = ceil_shift(w.width, shift);
    grid.height = ceil_shift(w.height, shift);
    const Index cell_count = static_cast<Index>(grid.width) * static_cast<Index>(grid.height);
    grid.colors.resize(cell_count);
    grid.inside.assign(cell_count, 0);
    grid.seeds.assign(cell_count, 0);
    const int cell_side = 1 << shift;
    for (int gy = 0; gy < grid.height; ++gy) {
        const int y0 = w.y + gy * cell_side;
        // The last row and column of cells may be cut short by the region, so the averages divide
        // by the pixels actually counted.
        const int y1 = std::min(w.y + w.height, y0 + cell_side);
        for (int gx = 0; gx < grid.width; ++gx) {
            const int x0 = w.x + gx * cell_side;
            const int x1 = std::min(w.x + w.width, x0 + cell_side);
            long long sum[4] = {0, 0, 0, 0};
            int count = 0;
            int selected_count = 0;
            bool seed = false;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* p = pixel(x, y);
                    // Premultiplying before averaging keeps the hidden colour of transparent
                    // pixels out of the cell.
                    sum[0] += premultiply(p[0], p[3]);
                    sum[1] += premultiply(p[1], p[3]);
                    sum[2] += premultiply(p[2], p[3]);
                    sum[3] += p[3];
                    ++count;
                    const Index i = image_index(x, y);
                    if (selected(i)) ++selected_count;
                    if (is_seed(i)) seed = true;
                }
            }
            const Index cell = static_cast<Index>(gy) * static_cast<Index>(grid.width) + static_cast<Index>(gx);
            grid.colors[cell] = RgbaSample{static_cast<std::uint8_t>(sum[0] / count),
                                           static_cast<std::uint8_t>(sum[1] / count),
                                           static_cast<std::uint8_t>(sum[2] / count),
                                           static_cast<std::uint8_t>(sum[3] / count)};
            grid.inside[cell] = selection != nullptr && 2 * selected_count >= count ? 1 : 0;
            grid.seeds[cell] = seed ? 1 : 0;
        }
    }
    // The twice blurred colours serve only the contrast between cells, where noise would look like
    // edges; the colour model reads the unblurred cells.
    const std::vector<RgbaSample> smoothed =
        box_filtered(box_filtered(grid.colors, grid.width, grid.height), grid.width, grid.height);

    // Built from full-resolution pixels, not cells, so small strokes still give as many samples as
    // they have seeds.
    ColorHistogram foreground;
    for (int y = seed_box.y; y < seed_box.y + seed_box.height; ++y) {
        for (int x = seed_box.x; x < seed_box.x + seed_box.width; ++x) {
            if (!is_seed(image_index(x, y))) continue;
            const std::uint8_t* p = pixel(x, y);
            foreground.add(color_bin(premultiply(p[0], p[3]), premultiply(p[1], p[3]), premultiply(p[2], p[3])));
        }
    }
    ColorHistogram background;
    auto is_background = [&](Index i) { return stroke[i] == 0 && changeable(i); };
    auto sample = [&](int x, int y) {
        // Draws that land on the stroke or on pixels this mode cannot change add nothing, though
        // the caller still counts the attempt.
        if (!is_background(image_index(x, y))) return;
        const std::uint8_t* p = pixel(x, y);
        background.add(color_bin(premultiply(p[0], p[3]), premultiply(p[1], p[3]), premultiply(p[2], p[3])));
    };
    const int wanted = params.background_samples;
    if (wanted > 0) {
        Xorshift32 random{params.seed == 0 ? kDefaultSeed : params.seed};
        // Bounds the loop when few pixels or none qualify as background.
        const long long attempts_allowed = 16LL * wanted;
        long long attempts = 0;
        do {
            const int x = w.x + static_cast<int>(random.next() % static_cast<std::uint32_t>(w.width));
            const int y = w.y + static_cast<int>(random.next() % static_cast<std::uint32_t>(w.height));
            sample(x, y);
            ++attempts;
        } while (attempts < attempts_allowed && background.total < wanted);
        // Too few samples near the stroke are topped up from the whole image. With 20 wanted, the
        // first loop stops at 20 and this one tries up to 320 more draws to reach 32.
        if (background.total < 32.0) {
            attempts = 0;
            while (attempts < attempts_allowed && background.total < 32.0) {
                const int x = static_cast<int>(random.next() % static_cast<std::uint32_t>(width));
                const int y = static_cast<int>(random.next() % static_cast<std::uint32_t>(height));
                sample(x, y);
                ++attempts;
            }
        }
    }
    // Without enough samples on both sides the histograms are ignored, and undecided cells are
    // settled by their links alone.
    const bool color_model = foreground.total >= 1.0 && background.total >= 32.0;

    const std::vector<int> distance = chamfer_distances(grid);

    double contrast_sum = 0.0;
    long long pairs = 0;
    for (int gy = 0; gy < grid.height; ++gy) {
        for (int gx = 0; gx < grid.width; ++gx) {
            const Index cell = static_cast<Index>(gy) * static_cast<Index>(grid.width) + static_cast<Index>(gx);
            if (gx + 1 < grid.width) {
                contrast_sum += static_cast<double>(squared_difference(smoothed[cell], smoothed[cell + 1]));
                ++pairs;
            }
            if (gy + 1 < grid.height) {
                contrast_sum += static_cast<double>(
                    squared_difference(smoothed[cell], smoothed[cell + static_cast<Index>(grid.width)]));
                ++pairs;
            }
        }
    }
    // The small constant keeps the division below defined on a flat image, where every difference
    // is 0.
    const double mean = 0.000001 + (pairs > 0 ? contrast_sum / static_cast<double>(pairs) : 0.0);

    detail::GridMaxflow graph(grid.width, grid.height);
    // Right, below, below right and below left: looking only forward visits each pair of adjacent
    // cells once. No row offset is negative, so ny needs no lower check.
    constexpr int kLinkDx[4] = {1, 0, 1, -1};
    constexpr int kLinkDy[4] = {0, 1, 1, 1};
    for (int gy = 0; gy < grid.height; ++gy) {
        for (int gx = 0; gx < grid.width; ++gx) {
            const int cell = gy * grid.width + gx;
            for (int k = 0; k < 4; ++k) {
                const int nx = gx + kLinkDx[k];
                const int ny = gy + kLinkDy[k];
                if (nx < 0 || nx >= grid.width || ny >= grid.height) continue;
                const int other = ny * grid.width + nx;
                // When subtracting, cells outside the selection take no part, so the cut cannot
                // spread through them.
                if (subtract && (grid.inside[static_cast<Index>(cell)] == 0 || grid.inside[static_cast<Index>(other)] == 0)) {
                    continue;
                }
                const double d = static_cast<double>(
                    squared_difference(smoothed[static_cast<Index>(cell)], smoothed[static_cast<Index>(other)]));
                // Smoothstep on contrast relative to the mean: up to 2 times the mean the link
                // keeps full strength, from 6 times it falls to 15 percent. At 4 times, t = 0.5
                // and s = 0.5, leaving 1 - 0.425 = 0.575 of edge_weight.
                const double t = std::clamp((d / mean - 2.0) * 0.25, 0.0, 1.0);
                const double s = t * t * (3.0 - 2.0 * t);
                double weight = params.edge_weight * (1.0 - 0.85 * s);
                // A diagonal neighbour is √2 times as far away, so its link is scaled by 1 / √2.
                if (k >= 2) weight *= 0.7071067811865475;
                graph.set_neighbor_cap(cell, other, static_cast<float>(weight));
            }
        }
    }

    // Dwarfs the colour terms below, which reach at most 10 towards the source and 10 + 0.35 + 20
    // = 30.35 towards the sink.
    constexpr float kFixed = 1000000.0F;
    for (int gy = 0; gy < grid.height; ++gy) {
        for (int gx = 0; gx < grid.width; ++gx) {
            const int cell = gy * grid.width + gx;
            const auto ci = static_cast<Index>(cell);
            // Only region sides that cut through the image are tied to the sink; at the true image
            // border growth may reach the last cell.
            const bool border = (gx == 0 && w.x > 0) || (gx == grid.width - 1 && w.x + w.width < width) ||
                                (gy == 0 && w.y > 0) || (gy == grid.height - 1 && w.y + w.height < height);
            const bool seed = grid.seeds[ci] != 0;
            const bool inside = grid.inside[ci] != 0;
            if (subtract) {
                if (!inside) continue;
                if (seed) {
                    graph.set_terminal_caps(cell, kFixed, 0.0F);
                    continue;
                }
            } else if (seed || inside) {
                // The source side is the one that ends up set. When adding, the existing selection
                // is tied to it along with the seeds.
                graph.set_terminal_caps(cell, kFixed, 0.0F);
                continue;
            }
            if (border) {
                graph.set_terminal_caps(cell, 0.0F, kFixed);
                continue;
            }
            if (!color_model) continue;
            const RgbaSample& c = grid.colors[ci];
            const auto bin = static_cast<Index>(color_bin(c.r, c.g, c.b));
            const double pf = static_cast<double>(foreground.bins[bin]) / foreground.total;
            const double pb = static_cast<double>(background.bins[bin]) / background.total;
            // Share of the evidence for the stroke's colours. A bin unseen on both sides gives
            // 0.0001 / 0.0002 = 0.5, so it favours neither.
            const double q = (pf + 0.0001) / (pf + pb + 0.0002);
            // The 1e-9 keeps the logarithm finite. For q = 0.5 this is about 0.69, while the sink
            // gets 0.69 + 0.35 plus the penalty, so doubtful cells lean towards staying out.
            const double source = std::min(10.0, -std::log(1.0 - q + 1e-9));
            // Converts chamfer units to pixels, then to multiples of spread: 30 units with 2-pixel
            // cells are 20 pixels, or about 0.61 of a spread of 33.
            const double dd = (static_cast<double>(distance[ci]) * static_cast<double>(cell_side)) / 3.0 / spread;
            const double near = std::min(1.0, dd);
            double penalty = 1.2 * near * near;
            // Beyond one spread the cost climbs quickly: dd = 2 gives 1.2 + 8 = 9.2, and the cap
            // of 20 is met near dd = 2.5.
            if (dd > 1.0) penalty += 8.0 * (dd - 1.0) * (dd - 1.0);
            penalty = std::min(penalty, 20.0);
            const double sink = std::min(10.0, -std::log(q + 1e-9)) + 0.35 + penalty;
            graph.set_terminal_caps(cell, static_cast<float>(source), static_cast<float>(sink));
        }
    }

    // Must come after the last capacity is set and before the result builder asks which side each
    // node is on.
    graph.solve();
    return build_quick_select_result(width, height, selection, stroke, seed_box, w, shift, grid.width, graph,
                                     subtract, params.enhance_edge);
}

}  // namespace velmor
