/*
 * Measures how closely the ink of two pictures agrees in shape. font_match_ink_from_rgba turns
 * pixels into ink values from 0 to 1, font_match_ink_box finds the inked area, and comparison_grid
 * resamples that area to a small normalised grid. font_match_prepare_target does this once for the
 * picture to match and fixes the grid size; font_match_score then puts each candidate on the same
 * grid. Use the same settings for both, because the threshold and blur are read again for the
 * candidate.
 */
#include "core/fonts/font_match.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

constexpr double kMinimumStrength = 8.0;

// Output cell i reads count[i] samples from first[i] on, with its weights starting at offset[i] in
// the one shared weights array.
struct AxisWeights {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> count;
    std::vector<std::uint64_t> offset;
    std::vector<double> weights;
};

// Weighs the samples under each of n cells by how much the cell overlaps them. For length 5 and n
// 2 a cell spans 2.5 samples: the first weighs samples 0, 1, 2 by 0.4, 0.4, 0.2 and the second
// weighs 2, 3, 4 by 0.2, 0.4, 0.4. With n above length, samples are repeated or blended.
AxisWeights axis_weights(int length, int n) {
    AxisWeights axis;
    axis.first.resize(static_cast<std::size_t>(n));
    axis.count.resize(static_cast<std::size_t>(n));
    axis.offset.resize(static_cast<std::size_t>(n));
    const double step = static_cast<double>(length) / n;
    for (int i = 0; i < n; ++i) {
        const double a = i * step;
        const double b = (i + 1) * step;
        const int first = std::clamp(static_cast<int>(std::floor(a)), 0, length - 1);
        const int end = std::max(std::min(static_cast<int>(std::ceil(b)), length), first + 1);
        const std::size_t start = axis.weights.size();
        double sum = 0.0;
        for (int j = first; j < end; ++j) {
            const double w = std::max(0.0, std::min(static_cast<double>(j + 1), b) - std::max(static_cast<double>(j), a));
            axis.weights.push_back(w);
            sum += w;
        }
        const int samples = end - first;
        for (std::size_t k = start; k < axis.weights.size(); ++k) {
            axis.weights[k] = sum > 0.0 ? axis.weights[k] / sum : 1.0 / samples;
        }
        axis.first[static_cast<std::size_t>(i)] = first;
        axis.count[static_cast<std::size_t>(i)] = samples;
        axis.offset[static_cast<std::size_t>(i)] = start;
    }
    return axis;
}

// Gaussian blur in two one-dimensional passes, rows then columns. sigma must be above 0, since it
// is a divisor; comparison_grid checks that.
void blur_grid(std::vector<double>& grid, int width, int height, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> taps(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int t = -radius; t <= radius; ++t) {
        const double tap = std::exp(-0.5 * (t / sigma) * (t / sigma));
        taps[static_cast<std::size_t>(t + radius)] = tap;
        sum += tap;
    }
    for (double& tap : taps) {
        tap /= sum;
    }
    std::vector<double> pass(grid.size(), 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double value = 0.0;
            for (int t = -radius; t <= radius; ++t) {
                const int sx = x + t;
                // Cells beyond the edge count as zero and the taps are not rescaled, so values
                // fade near the edges.
                if (sx >= 0 && sx < width) {
                    value += taps[static_cast<std::size_t>(t + radius)] * grid[static_cast<std::size_t>(y) * width + sx];
                }
            }
            pass[static_cast<std::size_t>(y) * width + x] = value;
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double value = 0.0;
            for (int t = -radius; t <= radius; ++t) {
                const int sy = y + t;
                if (sy >= 0 && sy < height) {
                    value += taps[static_cast<std::size_t>(t + radius)] * pass[static_cast<std::size_t>(sy) * width + x];
                }
            }
            grid[static_cast<std::size_t>(y) * width + x] = value;
        }
    }
}

std::vector<double> comparison_grid(const FontMatchInk& ink, const FontMatchBox& box, int columns, int rows,
                                    int margin, double blur_sigma) {
    const std::vector<double> cells = font_match_resample(ink, box, columns, rows);
    const int width = columns + 2 * margin;
    const int height = rows + 2 * margin;
    std::vector<double> grid(static_cast<std::size_t>(width) * height, 0.0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            grid[static_cast<std::size_t>(y + margin) * width + x + margin] =
                cells[static_cast<std::size_t>(y) * columns + x];
        }
    }
    if (blur_sigma > 0.0) {
        blur_grid(grid, width, height, blur_sigma);
    }
    // Subtracting the mean and dividing by the length makes the dot product of two such grids
    // their correlation, from -1 to 1, whatever the overall ink level.
    double mean = 0.0;
    for (const double cell : grid) {
        mean += cell;
    }
    mean /= static_cast<double>(grid.size());
    double squares = 0.0;
    for (double& cell : grid) {
        cell -= mean;
        squares += cell * cell;
    }
    // A flat grid, such as a solid block without margin, has no pattern to compare and would
    // divide by about zero. The negated test catches NaN too.
    if (!(squares > 1e-12)) {
        return {};
    }
    const double length = std::sqrt(squares);
    for (double& cell : grid) {
        cell /= length;
    }
    return grid;
}

}  // namespace

FontMatchInk font_match_ink_from_rgba(const std::uint8_t* rgba, int width, int height, std::uint64_t bytes_per_row) {
    if (rgba == nullptr || width < 1 || height < 1) {
        return {};
    }
    FontMatchInk ink{width, height, std::vector<float>(static_cast<std::size_t>(width) * height, 0.0F)};
    const auto pixel = [&](int x, int y) { return rgba + static_cast<std::uint64_t>(y) * bytes_per_row + 4ULL * x; };

    std::size_t samples = 0;
    std::size_t transparent = 0;
    std::vector<int> channels[3];
    const auto sample = [&](int x, int y) {
        const std::uint8_t* p = pixel(x, y);
        ++samples;
        if (p[3] < 128) {
            ++transparent;
            return;
        }
        for (int c = 0; c < 3; ++c) {
            channels[c].push_back(p[c]);
        }
    };
    // Walks the border, which stands for the background, taking each pixel once: a 4 × 3 picture
    // gives 4 + 4 + 2 = 10 samples. The size tests stop a single row or column from being counted
    // twice.
    for (int x = 0; x < width; ++x) {
        sample(x, 0);
        if (height >= 2) {
            sample(x, height - 1);
        }
    }
    if (height >= 3) {
        for (int y = 1; y < height - 1; ++y) {
            sample(0, y);
            if (width >= 2) {
                sample(width - 1, y);
            }
        }
    }
    // With 10 samples, 3 transparent ones switch to alpha mode and 2 do not. Otherwise at least
    // three quarters of the samples were opaque enough to store a colour, so the median lists
    // below are not empty.
    const bool alpha_mode = 4 * transparent > samples;
    double background[3] = {0.0, 0.0, 0.0};
    if (!alpha_mode) {
        for (int c = 0; c < 3; ++c) {
            auto& values = channels[c];
            // The median ignores a minority of border pixels touched by ink, which a mean would
            // mix in.
            const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            background[c] = *middle;
        }
    }

    std::vector<double> strengths(ink.values.size());
    double largest = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixel(x, y);
            double strength = p[3];
            if (!alpha_mode) {
                const double dr = p[0] - background[0];
                const double dg = p[1] - background[1];
                const double db = p[2] - background[2];
                strength = (p[3] / 255.0) * std::sqrt(dr * dr + dg * dg + db * db);
            }
            strengths[static_cast<std::size_t>(y) * width + x] = strength;
            largest = std::max(largest, strength);
        }
    }
    // ink is still all zeros here but has its full size, so font_match_ink_box finds nothing for a
    // positive threshold.
    if (largest < kMinimumStrength) {
        return ink;
    }
    std::vector<double> strong;
    for (const double strength : strengths) {
        if (strength >= largest / 2) {
            strong.push_back(strength);
        }
    }
    // Takes roughly the 90th percentile of the strong values, so a few extreme pixels do not set
    // the scale; with 6 values the index is 4, the second largest. The list holds at least the
    // largest strength.
    const auto rank = strong.begin() + static_cast<std::ptrdiff_t>(std::floor(0.9 * (strong.size() - 1)));
    std::nth_element(strong.begin(), rank, strong.end());
    const double scale = std::max(*rank, 1.0);
    for (std::size_t i = 0; i < strengths.size(); ++i) {
        ink.values[i] = static_cast<float>(std::min(strengths[i] / scale, 1.0));
    }
    return ink;
}

std::optional<FontMatchBox> font_match_ink_box(const FontMatchInk& ink, float threshold) {
    if (ink.width < 1 || ink.height < 1 ||
        ink.values.size() != static_cast<std::size_t>(ink.width) * static_cast<std::size_t>(ink.height)) {
        return std::nullopt;
    }
    // Starts inside out so that the first inked pixel sets all sides. Right and bottom are
    // exclusive: one pixel at (3, 5) gives 3, 5, 4, 6.
    FontMatchBox box{ink.width, ink.height, 0, 0};
    bool any = false;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            if (ink.values[static_cast<std::size_t>(y) * ink.width + x] >= threshold) {
                any = true;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return any ? std::optional<FontMatchBox>(box) : std::nullopt;
}

// Averages by area in two passes: across into by_row, which keeps the box's full height, then down
// into the result.
std::vector<double> font_match_resample(const FontMatchInk& ink, const FontMatchBox& box, int columns, int rows) {
    if (columns < 1 || rows < 1) {
        return {};
    }
    std::vector<double> out(static_cast<std::size_t>(columns) * rows, 0.0);
    const int box_width = box.width();
    const int box_height = box.height();
    // An empty box or one reaching outside the picture gives a grid of zeros, not an empty result.
    if (box_width <= 0 || box_height <= 0 || box.left < 0 || box.top < 0 || box.right > ink.width ||
        box.bottom > ink.height) {
        return out;
    }
    const AxisWeights across = axis_weights(box_width, columns);
    const AxisWeights down = axis_weights(box_height, rows);
    std::vector<double> by_row(static_cast<std::size_t>(box_height) * columns, 0.0);
    for (int y = 0; y < box_height; ++y) {
        const float* source = ink.values.data() + static_cast<std::size_t>(box.top + y) * ink.width + box.left;
        for (int c = 0; c < columns; ++c) {
            double sum = 0.0;
            const double* w = across.weights.data() + across.offset[static_cast<std::size_t>(c)];
            const int first = across.first[static_cast<std::size_t>(c)];
            for (int k = 0; k < across.count[static_cast<std::size_t>(c)]; ++k) {
                sum += source[first + k] * w[k];
            }
            by_row[static_cast<std::size_t>(y) * columns + c] = sum;
        }
    }
    for (int r = 0; r < rows; ++r) {
        const double* w = down.weights.data() + down.offset[static_cast<std::size_t>(r)];
        const int first = down.first[static_cast<std::size_t>(r)];
        for (int c = 0; c < columns; ++c) {
            double sum = 0.0;
            for (int k = 0; k < down.count[static_cast<std::size_t>(r)]; ++k) {
                sum += by_row[static_cast<std::size_t>(first + k) * columns + c] * w[k];
            }
            out[static_cast<std::size_t>(r) * columns + c] = sum;
        }
    }
    return out;
}

std::optional<FontMatchTarget> font_match_prepare_target(const FontMatchInk& ink, const FontMatchSettings& settings) {
    const std::optional<FontMatchBox> box = font_match_ink_box(ink, settings.ink_threshold);
    if (!box || box->width() < 2 || box->height() < 2) {
        return std::nullopt;
    }
    // The grid has no more rows than the box has pixels, and at least 2.
    const int rows = std::min(box->height(), settings.grid_rows < 3 ? 2 : settings.grid_rows);
    // Columns follow the box's proportions: 20 rows for a 90 × 30 box give 60, before the limits.
    long columns = std::lround(static_cast<double>(rows) * box->width() / box->height());
    columns = std::clamp(columns < 3 ? 2L : columns, 2L, static_cast<long>(kFontMatchMaxColumns));
    // Leaves room for the blur to spread past the ink: sigma 1 gives 3 cells on each side.
    const int margin = settings.blur_sigma > 0.0 ? static_cast<int>(std::ceil(2.0 * settings.blur_sigma)) + 1 : 0;
    std::vector<double> grid = comparison_grid(ink, *box, static_cast<int>(columns), rows, margin, settings.blur_sigma);
    if (grid.empty()) {
        return std::nullopt;
    }
    return FontMatchTarget{*box, static_cast<std::int32_t>(columns), rows, margin, std::move(grid),
                           static_cast<double>(box->width()) / box->height()};
}

std::optional<FontMatchScore> font_match_score(const FontMatchTarget& target, const FontMatchInk& candidate,
                                               const FontMatchSettings& settings) {
    const std::optional<FontMatchBox> box = font_match_ink_box(candidate, settings.ink_threshold);
    if (!box) {
        return std::nullopt;
    }
    // The candidate is stretched to the target's grid whatever its own proportions, so a
    // difference in proportions has to be scored separately below.
    const std::vector<double> grid =
        comparison_grid(candidate, *box, target.columns, target.rows, target.margin, settings.blur_sigma);
    if (grid.empty() || grid.size() != target.grid.size()) {
        return std::nullopt;
    }
    double correlation = 0.0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        correlation += grid[i] * target.grid[i];
    }
    // The squared logarithm treats too wide and too narrow alike: twice or half the target's
    // aspect both give about 0.48 before weighting. With a positive weight a lower score is a
    // better match, and an identical grid and aspect give about 0.
    const double proportion = std::log((static_cast<double>(box->width()) / box->height()) / target.aspect);
    return FontMatchScore{settings.aspect_weight * proportion * proportion + (1.0 - correlation), *box};
}

}  // namespace velmor
