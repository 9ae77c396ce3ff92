// The deep neighbourhood kernels (Box Blur, Sharpen, Pixelate, Emboss) and
// the noise of Add Noise.

#include "filters/kernels/deep_kernels.h"

#include "filters/kernels/deep_kernels_p.h"
#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::deep_has_pixels;

// Passes the height as both done and total, so that an image without pixels still gets the closing
// report a full run ends with.
void report_rows_of_nothing(const DeepImage& image, const FilterProgress* progress, FilterProgressStage stage) {
    report_deep_filter_progress(progress, image.height, image.height, stage);
}

}  // namespace

// Averages a square of 2r + 1 pixels a side with two running sums, one along each row and one down
// the columns, so the work per pixel hardly depends on the radius. Colours are weighted by alpha,
// and pixels beyond an edge repeat the edge pixel.
void deep_box_blur(DeepImage& image, int radius, const FilterProgress* progress) {
    if (!deep_has_pixels(image)) {
        return;
    }
    const int r = std::max(radius, 1);
    const int width = image.width;
    const int height = image.height;
    // Rows leaving the window are read again after their output has been written, so the sums must
    // come from an unfiltered copy.
    const std::vector<float> source = image.samples;
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;

    // (red · a, green · a, blue · a, a) summed over the clamped window of each column.
    const auto horizontal = [&](int sy, std::vector<double>& out) {
        const float* row = source.data() + static_cast<std::size_t>(std::clamp(sy, 0, height - 1)) * row_values;
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        const auto add = [&](int x, double sign) {
            const float* p = row + static_cast<std::size_t>(std::clamp(x, 0, width - 1)) * 4;
            const double a = p[3] / 255.0;
            sums[0] += sign * (p[0] * a);
            sums[1] += sign * (p[1] * a);
            sums[2] += sign * (p[2] * a);
            sums[3] += sign * a;
        };
        // Fills the window of column 0, where the clamp counts the first pixel r + 1 times or
        // more.
        for (int k = -r; k <= r; ++k) {
            add(k, 1.0);
        }
        // Writes the sums first, then slides the window by one. With r = 1 and width 3, column 0
        // sums columns 0, 0, 1; adding column 2 and removing the clamped column −1 leaves 0, 1, 2
        // for column 1.
        for (int x = 0; x < width; ++x) {
            std::copy(sums, sums + 4, out.begin() + static_cast<std::ptrdiff_t>(x) * 4);
            add(x + r + 1, 1.0);
            add(x - r, -1.0);
        }
    };
    // The edge rows are summed once and kept, because a window reaching past the top or bottom
    // asks for them repeatedly.
    std::vector<double> first(row_values);
    std::vector<double> last(row_values);
    std::vector<double> scratch(row_values);
    horizontal(0, first);
    horizontal(height - 1, last);
    const auto row_sums = [&](int sy) -> const std::vector<double>& {
        if (sy <= 0) {
            return first;
        }
        if (sy >= height - 1) {
            return last;
        }
        // Inner rows share one scratch row, so a returned reference holds only until the next
        // call; callers use up one row before asking for another.
        horizontal(sy, scratch);
        return scratch;
    };

    std::vector<double> vertical(row_values, 0.0);
    // Builds the window of row 0, from row −r to row r, which the main loop expects to find ready.
    for (int k = -r; k <= r; ++k) {
        const std::vector<double>& h = row_sums(k);
        for (std::size_t i = 0; i < row_values; ++i) {
            vertical[i] += h[i];
        }
    }
    const double window = static_cast<double>(2 * r + 1) * static_cast<double>(2 * r + 1);
    for (int y = 0; y < height; ++y) {
        report_deep_filter_progress(progress, y, height, FilterProgressStage::Blurring);
        float* out = image.samples.data() + static_cast<std::size_t>(y) * row_values;
        for (std::size_t i = 0; i < row_values; i += 4) {
            // The summed alpha is the divisor for colour, so transparent pixels add nothing to it.
            // With r = 1, one opaque pixel of red 200 among eight transparent ones gives red 200
            // and alpha 1 / 9 · 255 ≈ 28.3. The threshold avoids dividing by zero or by a rounding
            // remainder of the running sums.
            const double t = vertical[i + 3];
            const bool visible = t > 0.000001;
            out[i] = visible ? static_cast<float>(vertical[i] / t) : 0.0f;
            out[i + 1] = visible ? static_cast<float>(vertical[i + 1] / t) : 0.0f;
            out[i + 2] = visible ? static_cast<float>(vertical[i + 2] / t) : 0.0f;
            out[i + 3] = static_cast<float>(t / window * 255.0);
        }
        // The window for row y spans y − r to y + r, so the next one gains row y + r + 1 and loses
        // row y − r.
        const std::vector<double>& entering = row_sums(y + r + 1);
        for (std::size_t i = 0; i < row_values; ++i) {
            vertical[i] += entering[i];
        }
        const std::vector<double>& leaving = row_sums(y - r);
        for (std::size_t i = 0; i < row_values; ++i) {
            vertical[i] -= leaving[i];
        }
    }
    report_deep_filter_progress(progress, height, height, FilterProgressStage::Blurring);
}

// Adds k times the difference between four times the pixel and its four direct neighbours. Alpha
// is left alone, and colours are not clamped, so they may fall below 0 or rise above 255.
void deep_sharpen(DeepImage& image, int amount, const FilterProgress* progress) {
    if (!deep_has_pixels(image)) {
        report_rows_of_nothing(image, progress, FilterProgressStage::Sharpening);
        return;
    }
    const float k = static_cast<float>(std::clamp(amount, 0, 300)) / 100.0f;
    const int width = image.width;
    const int height = image.height;
    // Neighbours to the left and above have already been overwritten when a pixel is reached, so
    // all reads go to this copy.
    const std::vector<float> source = image.samples;
    const auto at = [&](int x, int y, int c) {
        return source[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)];
    };
    for (int y = 0; y < height; ++y) {
        report_deep_filter_progress(progress, y, height, FilterProgressStage::Sharpening);
        // At an edge the pixel stands in for its missing neighbour, which then adds no difference.
        const int up = std::max(y - 1, 0);
        const int down = std::min(y + 1, height - 1);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, width - 1);
            float* out = image.samples.data() + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                const float v = at(x, y, c);
                // With v = 100, four neighbours of 90 and k = 1 this is (500 − 360 − 100) + 100 =
                // 140; a flat area keeps its value.
                out[c] = (v * 5.0f - at(left, y, c) - at(right, y, c) - at(x, up, c) - at(x, down, c) - v) * k + v;
            }
        }
    }
    report_deep_filter_progress(progress, height, height, FilterProgressStage::Sharpening);
}

// Replaces each cell with its alpha-weighted mean colour and its mean alpha. It works in place
// without a copy because cells do not overlap and each is read completely before it is written.
void deep_pixelate(DeepImage& image, int cell, const FilterProgress* progress) {
    if (!deep_has_pixels(image)) {
        report_rows_of_nothing(image, progress, FilterProgressStage::Pixelating);
        return;
    }
    const int size = std::max(cell, 1);
    const int width = image.width;
    const int height = image.height;
    float* s = image.samples.data();
    const auto pixel = [&](int x, int y) { return s + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4; };
    for (int y0 = 0; y0 < height; y0 += size) {
        report_deep_filter_progress(progress, y0, height, FilterProgressStage::Pixelating);
        const int y1 = std::min(y0 + size, height);
        for (int x0 = 0; x0 < width; x0 += size) {
            // Cells at the right and bottom edges may be smaller: width 10 with size 4 gives
            // columns of 4, 4 and 2 pixels.
            const int x1 = std::min(x0 + size, width);
            double colour[3] = {0.0, 0.0, 0.0};
            double alpha = 0.0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const float* p = pixel(x, y);
                    const double a = p[3] / 255.0;
                    colour[0] += p[0] * a;
                    colour[1] += p[1] * a;
                    colour[2] += p[2] * a;
                    alpha += a;
                }
            }
            // Counts the pixels really in the cell, so a cut-off edge cell does not come out more
            // transparent.
            const double count = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
            const bool visible = alpha > 0.000001;
            const float result[4] = {visible ? static_cast<float>(colour[0] / alpha) : 0.0f,
                                     visible ? static_cast<float>(colour[1] / alpha) : 0.0f,
                                     visible ? static_cast<float>(colour[2] / alpha) : 0.0f,
                                     static_cast<float>(alpha / count * 255.0)};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    std::copy(result, result + 4, pixel(x, y));
                }
            }
        }
    }
    report_deep_filter_progress(progress, height, height, FilterProgressStage::Pixelating);
}

// Turns colour into a gray relief: the luminance on one side of the pixel minus that on the
// opposite side, scaled and centred on 128. Alpha stays as it was.
void deep_emboss(DeepImage& image, int angle, int height, int amount, const FilterProgress* progress) {
    if (!deep_has_pixels(image)) {
        report_rows_of_nothing(image, progress, FilterProgressStage::Embossing);
        return;
    }
    const double h = std::clamp(height, 1, 100);
    const double radians = angle * std::numbers::pi / 180.0;
    const double dx = std::cos(radians) * h;
    // Rows count downwards, so the sine is negated to make angles turn counter-clockwise; at 90
    // degrees the point ahead lies h rows above.
    const double dy = -std::sin(radians) * h;
    const double k = std::clamp(amount, 0, 500) / 100.0;
    const int w = image.width;
    const int rows = image.height;
    // Each pixel's luminance, computed once from the unfiltered samples.
    std::vector<double> luminance(static_cast<std::size_t>(w) * rows);
    // Must be finished before the main loop, which overwrites the colours that later pixels would
    // otherwise sample.
    for (std::size_t i = 0; i < luminance.size(); ++i) {
        const float* p = image.samples.data() + i * 4;
        luminance[i] = ((30.0 * p[0] + 59.0 * p[1]) + 11.0 * p[2]) / 100.0;
    }
    const auto sample = [&](double x, double y) {
        const double cx = kernel_detail::clamp_position(x, w);
        const double cy = kernel_detail::clamp_position(y, rows);
        const int x0 = static_cast<int>(std::floor(cx));
        const int y0 = static_cast<int>(std::floor(cy));
        // Keeps the second column and row of the bilinear mix inside the image; on the last column
        // both reads hit the same pixel.
        const int x1 = std::min(x0 + 1, w - 1);
        const int y1 = std::min(y0 + 1, rows - 1);
        const double fx = cx - x0;
        const double fy = cy - y0;
        const auto l = [&](int px, int py) { return luminance[static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)]; };
        return (l(x1, y1) * fx + l(x0, y1) * (1.0 - fx)) * fy + (l(x1, y0) * fx + l(x0, y0) * (1.0 - fx)) * (1.0 - fy);
    };
    for (int y = 0; y < rows; ++y) {
        report_deep_filter_progress(progress, y, rows, FilterProgressStage::Embossing);
        for (int x = 0; x < w; ++x) {
            const double behind = sample(x - dx, y - dy);
            const double ahead = sample(x + dx, y + dy);
            // A flat area gives 128; with k = 1, 100 behind and 60 ahead give 168. The value is
            // not clamped here.
            const float v = static_cast<float>((behind - ahead) * k + 128.0);
            float* out = image.samples.data() + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
            out[0] = v;
            out[1] = v;
            out[2] = v;
        }
    }
    report_deep_filter_progress(progress, rows, rows, FilterProgressStage::Embossing);
}

// Depends only on its arguments, so a pixel gets the same noise in whatever order pixels are
// visited. An amount of 10 scales e by 25.5. The negated comparison at the end also sends NaN to
// the minimum, which equals the scale at amount 0.1.
double add_noise_delta(int x, int y, int seed, unsigned channel, double amount, bool gaussian) noexcept {
    // Spaces the keys so that channels 0 to 3 of a seed do not share any within one noise type:
    // seed 5, channel 2 gives 88, used directly for uniform noise, while Gaussian noise uses 89 to
    // 92. The unsigned product wraps for large seeds.
    const std::uint32_t s = static_cast<std::uint32_t>(std::clamp(seed, 0, 999999999)) * 16u + channel * 4u;
    const auto unit = [&](std::uint32_t key) { return position_noise_hash(x, y, key) * (1.0 / 2147483648.0) - 1.0; };
    // Four uniform values added up approximate a bell curve; halving the sum gives it the variance
    // of a single one, 4 · 1/3 · 1/4 = 1/3, if the four are independent.
    const double e = gaussian ? (((unit(s + 1) + unit(s + 2)) + unit(s + 3)) + unit(s + 4)) * 0.5 : unit(s);
    // A missing or tiny amount still gives the faintest noise.
    return !(amount >= 0.1) ? e * 0.255 : e * std::min(amount, 400.0) * 2.55;
}

}  // namespace velmor
