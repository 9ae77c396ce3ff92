/*
 * Estimates the text colour, background colour and slant of a line of text in an image, and picks
 * readable colours for setting that text on paper. Pixels are composited over white and sampled on
 * a grid that coarsens with area. The background is worked out first, from the pixels around the
 * line and the main colours inside it; what lies farthest from it is then taken as ink. Colour and
 * slant estimates both go through that step. Pixel reading assumes four-byte RGBA, so the format
 * is checked before any pixel is read, and a default is returned when it does not fit.
 */
#include "ui/text/text_appearance_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace velmor::ui {

namespace {

using Rgb = std::array<int, 3>;

// Squared distances at or below this are one colour.
constexpr int kSameColor = 3071;
// The ink must stand farther than this from every background colour.
constexpr int kInkDistance = 1727;
constexpr double kSamplesPerArea = 20000.0;
// Zero comes first because a later angle must clearly beat the best score so far, which lets
// upright win near ties. Positive angles are for text whose top leans to the right.
constexpr std::array<int, 15> kTriedDegrees{0, -2, 2, -4, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};

struct LineBackground {
    std::vector<Rgb> colors;  // never empty
    Rgb color{};
};

struct MainColor {
    Rgb rgb{};
    std::uint64_t count = 0;
};

struct Sample {
    int distance = 0;
    Rgb rgb{};
};

// Blends over white with rounding: black at alpha 128 gives (127 * 255 + 127) / 255 = 127, and a
// fully transparent pixel gives 255. The caller must have checked the format and kept x and y
// inside the image.
Rgb composited(const QImage& image, int x, int y) {
    const uchar* pixel = image.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * 4;
    const int alpha = pixel[3];
    Rgb rgb{};
    for (int c = 0; c < 3; ++c) {
        rgb[static_cast<std::size_t>(c)] = (pixel[c] * alpha + (255 - alpha) * 255 + 127) / 255;
    }
    return rgb;
}

int squared_distance(const Rgb& p, const Rgb& q) {
    const int r = p[0] - q[0];
    const int g = p[1] - q[1];
    const int b = p[2] - q[2];
    return r * r + g * g + b * b;
}

int nearest_distance(const Rgb& p, const std::vector<Rgb>& colors) {
    int best = std::numeric_limits<int>::max();
    for (const Rgb& color : colors) {
        best = std::min(best, squared_distance(p, color));
    }
    return best;
}

// Aims at roughly 20000 samples on large areas: 2,000,000 pixels give sqrt(100) = 10. Truncation
// makes the grid finer, not coarser, so 60,000 pixels still use step 1.
int grid_step(double area) { return std::max(1, static_cast<int>(std::sqrt(area / kSamplesPerArea))); }

Rgb mean_of(const std::vector<Rgb>& samples) {
    std::array<std::int64_t, 3> sums{};
    for (const Rgb& sample : samples) {
        for (std::size_t c = 0; c < 3; ++c) {
            sums[c] += sample[c];
        }
    }
    const auto k = static_cast<std::int64_t>(samples.size());
    Rgb mean{};
    for (std::size_t c = 0; c < 3; ++c) {
        mean[c] = static_cast<int>((sums[c] + k / 2) / k);
    }
    return mean;
}

std::vector<Rgb> box_samples(const QImage& image, const QRect& rect) {
    std::vector<Rgb> samples;
    const int step = grid_step(static_cast<double>(rect.width()) * static_cast<double>(rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); y += step) {
        for (int x = rect.left(); x <= rect.right(); x += step) {
            samples.push_back(composited(image, x, y));
        }
    }
    return samples;
}

// Takes the median per channel of the one-pixel frame just outside the rectangle, so a few stray
// pixels hardly shift it. Where the line touches the image border, clipping moves the frame onto
// the line's own edge. The result can be a colour that no single pixel has.
Rgb ring_median(const QImage& image, const QRect& rect) {
    const QRect ring = rect.adjusted(-1, -1, 1, 1).intersected(image.rect());
    std::array<std::vector<int>, 3> channels;
    const auto add = [&](int x, int y) {
        const Rgb rgb = composited(image, x, y);
        for (std::size_t c = 0; c < 3; ++c) {
            channels[c].push_back(rgb[c]);
        }
    };
    if (!ring.isEmpty()) {
        for (int x = ring.left(); x <= ring.right(); ++x) {
            add(x, ring.top());
        }
        for (int x = ring.left(); x <= ring.right(); ++x) {
            add(x, ring.bottom());
        }
        for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
            add(ring.left(), y);
            add(ring.right(), y);
        }
    }
    Rgb median{255, 255, 255};
    for (std::size_t c = 0; c < 3; ++c) {
        std::vector<int>& values = channels[c];
        if (values.empty()) {
            continue;
        }
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        median[c] = *middle;
    }
    return median;
}

// Starts from the frame's median and replaces it only when the main colours inside the box,
// compared with a wider surround, show a different dominant background. When that evidence is
// missing or agrees, the frame colour is returned alone.
LineBackground line_background(const QImage& image, const QRect& rect, const std::vector<Rgb>& box) {
    const Rgb ring = ring_median(image, rect);
    const LineBackground plain{{ring}, ring};
    // A quarter of the shorter side: a 200 by 40 line gets a margin of 10. A line filling the
    // image has no surround left, which the area test catches before the grid step is computed.
    const int margin = std::max(1, std::min(rect.width(), rect.height()) / 4);
    const QRect outer = rect.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
    const double surround_area = static_cast<double>(outer.width()) * static_cast<double>(outer.height()) -
                                 static_cast<double>(rect.width()) * static_cast<double>(rect.height());
    if (surround_area <= 0.0) {
        return plain;
    }
    std::vector<Rgb> surround;
    const int step = grid_step(surround_area);
    for (int y = outer.top(); y <= outer.bottom(); y += step) {
        for (int x = outer.left(); x <= outer.right(); x += step) {
            if (rect.contains(x, y)) {
                continue;
            }
            surround.push_back(composited(image, x, y));
        }
    }
    if (surround.empty() || box.empty()) {
        return plain;
    }

    const std::size_t n = box.size();
    // 15 percent of the samples, rounded up: 10 samples need 2. The minimum is 1, so no empty
    // cluster gets averaged.
    const std::size_t min_count = (15 * n + 99) / 100;
    std::vector<Rgb> work = box;
    std::vector<MainColor> main_colors;
    for (int pass = 0; pass < 6 && !work.empty() && work.size() >= min_count; ++pass) {
        std::vector<std::uint32_t> bins(512, 0);
        // Eight levels per channel make 512 bins; (200, 100, 50) falls in 6 * 64 + 3 * 8 + 1 =
        // 409.
        const auto bin_of = [](const Rgb& rgb) { return (rgb[0] / 32) * 64 + (rgb[1] / 32) * 8 + rgb[2] / 32; };
        for (const Rgb& sample : work) {
            ++bins[static_cast<std::size_t>(bin_of(sample))];
        }
        const auto fullest = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
        std::vector<Rgb> in_bin;
        for (const Rgb& sample : work) {
            if (bin_of(sample) == fullest) {
                in_bin.push_back(sample);
            }
        }
        // Regathering around the mean picks up like colours that fell into neighbouring bins.
        // Samples in one bin differ by at most 31 per channel, 3 * 31 * 31 = 2883, so the whole
        // bin is within the limit and every pass shrinks the work list, even when the cluster is
        // too small to keep.
        const Rgb first = mean_of(in_bin);
        std::vector<Rgb> near;
        std::vector<Rgb> rest;
        for (const Rgb& sample : work) {
            (squared_distance(sample, first) <= kSameColor ? near : rest).push_back(sample);
        }
        if (near.size() >= min_count) {
            main_colors.push_back(MainColor{mean_of(near), near.size()});
        }
        work = std::move(rest);
    }

    std::vector<MainColor> ink_like;
    std::vector<MainColor> background_like;
    const std::uint64_t m = surround.size();
    // A colour is ink when its share of the surround is under half its share of the box. With 300
    // of 1000 box samples and 400 samples around, 40 matches give 80000 < 120000, ink; 80 matches
    // give 160000, background.
    for (const MainColor& color : main_colors) {
        std::uint64_t v = 0;
        for (const Rgb& sample : surround) {
            if (squared_distance(sample, color.rgb) <= kSameColor) {
                ++v;
            }
        }
        (2 * n * v < m * color.count ? ink_like : background_like).push_back(color);
    }
    if (ink_like.empty() || background_like.empty()) {
        return plain;
    }
    const MainColor* best = &background_like.front();
    for (const MainColor& color : background_like) {
        if (color.count > best->count) {
            best = &color;
        }
    }
    // Only a dominant colour clearly unlike the frame overrides it; then all background colours
    // are kept, so a second background shade is not mistaken for ink.
    if (squared_distance(best->rgb, ring) > kSameColor) {
        LineBackground found;
        for (const MainColor& color : background_like) {
            found.colors.push_back(color.rgb);
        }
        found.color = best->rgb;
        return found;
    }
    return plain;
}

QColor to_color(const Rgb& rgb) { return QColor(rgb[0], rgb[1], rgb[2]); }

QRect line_rect(const QImage& image, const QRectF& box) { return box.toAlignedRect().intersected(image.rect()); }

double relative_luminance(const QColor& color) {
    const auto linear = [](int value) {
        const double x = value / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

}  // namespace

SampledLineColors sampled_line_colors(const QImage& image, const QRectF& line_box) {
    const QRect rect = line_rect(image, line_box);
    if (image.format() != QImage::Format_RGBA8888 || rect.width() < 2 || rect.height() < 2) {
        return SampledLineColors{Qt::black, Qt::white};
    }
    const std::vector<Rgb> box = box_samples(image, rect);
    const LineBackground background = line_background(image, rect, box);
    SampledLineColors colors{Qt::black, to_color(background.color)};
    if (box.empty()) {
        return colors;
    }
    std::vector<Sample> samples;
    samples.reserve(box.size());
    for (const Rgb& rgb : box) {
        samples.push_back(Sample{nearest_distance(rgb, background.colors), rgb});
    }
    const std::size_t n = samples.size();
    // The farthest fifth of the samples counts as ink: of 1000, nth_element leaves the 200 most
    // distant at the end without sorting the rest.
    const std::size_t t = std::max<std::size_t>(n / 5, 1);
    const auto split = samples.begin() + static_cast<std::ptrdiff_t>(n - t);
    std::nth_element(samples.begin(), split, samples.end(),
                     [](const Sample& a, const Sample& b) { return a.distance < b.distance; });
    int largest = 0;
    std::vector<Rgb> ink;
    ink.reserve(t);
    for (auto it = split; it != samples.end(); ++it) {
        largest = std::max(largest, it->distance);
        ink.push_back(it->rgb);
    }
    // At least one sample must stand out enough, or the text stays black. A difference of 24 on
    // each channel gives 1728 and passes; 23 gives 1587 and does not.
    if (largest > kInkDistance) {
        colors.text = to_color(mean_of(ink));
    }
    return colors;
}

QColor sampled_text_color(const QImage& image, const QRectF& line_box) {
    return sampled_line_colors(image, line_box).text;
}

// The order of the arguments does not matter: the lighter goes on top, giving 1 for equal colours
// and 21 for black against white.
double color_contrast_ratio(const QColor& first, const QColor& second) {
    const double a = relative_luminance(first);
    const double b = relative_luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// White text sampled on black has ratio 1 against white paper, so the black background colour is
// used instead. If neither reaches 3, black or white is taken, whichever contrasts more; one of
// them reaches more than 4 on any paper.
QColor recognized_text_color_on_paper(const SampledLineColors& colors, const QColor& paper) {
    if (color_contrast_ratio(colors.text, paper) >= 3.0) {
        return colors.text;
    }
    if (color_contrast_ratio(colors.background, paper) >= 3.0) {
        return colors.background;
    }
    return color_contrast_ratio(Qt::black, paper) >= color_contrast_ratio(Qt::white, paper) ? QColor(Qt::black)
                                                                                            : QColor(Qt::white);
}

QColor recognized_text_paper_color(const QImage& page) {
    if (page.format() != QImage::Format_RGBA8888 || page.width() < 1 || page.height() < 1) {
        return Qt::white;
    }
    std::array<std::array<std::uint64_t, 256>, 3> histograms{};
    std::uint64_t n = 0;
    const int step = grid_step(static_cast<double>(page.width()) * static_cast<double>(page.height()));
    for (int y = 0; y < page.height(); y += step) {
        for (int x = 0; x < page.width(); x += step) {
            const Rgb rgb = composited(page, x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                ++histograms[c][static_cast<std::size_t>(rgb[c])];
            }
            ++n;
        }
    }
    Rgb median{255, 255, 255};
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint64_t running = 0;
        for (int v = 0; v < 256; ++v) {
            running += histograms[c][static_cast<std::size_t>(v)];
            if (2 * running > n) {
                median[c] = v;
                break;
            }
        }
    }
    // Weighted brightness in thousandths: grey 128 gives 128000 and turns into plain white, grey
    // 127 gives 127000 and keeps its own colour.
    if (299 * median[0] + 587 * median[1] + 114 * median[2] > 127999) {
        return Qt::white;
    }
    return to_color(median);
}

double measured_slant_degrees(const QImage& image, const QRectF& line_box) {
    const QRect rect = line_rect(image, line_box);
    if (image.format() != QImage::Format_RGBA8888 || rect.height() < 12 || rect.width() < 3 * rect.height()) {
        return 0.0;
    }
    const LineBackground background = line_background(image, rect, box_samples(image, rect));
    // A height of 96 gives step 2 and 48 rows; below 96 each pixel row is used.
    const int step = std::max(1, rect.height() / 48);
    const int rows = (rect.height() + step - 1) / step;
    const int cols = (rect.width() + step - 1) / step;
    std::vector<int> grid(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    int largest = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const int value =
                nearest_distance(composited(image, rect.left() + j * step, rect.top() + i * step), background.colors);
            grid[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j)] = value;
            largest = std::max(largest, value);
        }
    }
    if (largest < kInkDistance + 1) {
        return 0.0;
    }
    // Distances are squared, so a quarter of the largest means half the greatest colour
    // difference.
    const int ink = largest / 4;
    // The spare columns on both sides take up the row shifts, which stay under a quarter of the
    // row count at 24 degrees.
    std::vector<double> histogram(static_cast<std::size_t>(cols) + 2 * static_cast<std::size_t>(rows));
    int best_angle = kTriedDegrees.front();
    double best_score = -1.0;
    for (const int angle : kTriedDegrees) {
        std::fill(histogram.begin(), histogram.end(), 0.0);
        const double slope = std::tan(angle * std::numbers::pi / 180.0);
        for (int i = 0; i < rows; ++i) {
            // Undoes the slant by sliding each row about the middle: with 48 rows at 12 degrees
            // the top row moves 5 columns left and the last one 5 right.
            const long shift = std::lround((i - rows / 2.0) * slope);
            for (int j = 0; j < cols; ++j) {
                if (grid[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j)] <
                    ink) {
                    continue;
                }
                const long index = rows + shift + j;
                if (index >= 0 && index < static_cast<long>(histogram.size())) {
                    histogram[static_cast<std::size_t>(index)] += 1.0;
                }
            }
        }
        // Squares reward ink gathered in few columns, as when stems stand upright: 10 in one
        // column scores 100, 5 and 5 in two score 50.
        double score = 0.0;
        for (const double entry : histogram) {
            score += entry * entry;
        }
        if (best_score < 0.0 || score > best_score * 1.001) {
            best_angle = angle;
            best_score = score;
        }
    }
    return best_angle;
}

}  // namespace velmor::ui
