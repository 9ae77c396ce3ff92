/*
 * Counts a picture's colour levels for the graphs and scales the counts to bar heights. The public
 * entry point rejects unusable buffers, brings deeper samples to 8 bits and passes the result to
 * the block sampler, which fills red, green and blue and then derives the composite. For drawing,
 * the ceiling is worked out first and then given to the fraction function for a bar. The tab
 * swatches take their fill from the same base colours as the histograms.
 */
#include "ui/adjustments/curves_histograms.h"

#include <QPainter>
#include <QPixmap>
#include <QTabBar>

#include <algorithm>
#include <limits>

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Expects 8-bit samples with at least three channels, which the caller has checked. The mask is
// read row by row without padding, and when present it replaces the alpha test.
CurvesHistograms histograms_8bit(const PixelBuffer& pixels, std::span<const std::uint8_t> mask) {
    CurvesHistograms result;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    if (!mask.empty() && mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return result;
    }
    auto& red = result.bins[1];
    auto& green = result.bins[2];
    auto& blue = result.bins[3];
    // A block at an odd right or bottom edge is cut short by the inner limits, so it averages one
    // or two pixels.
    for (int by = 0; by < height; by += 2) {
        for (int bx = 0; bx < width; bx += 2) {
            unsigned n = 0;
            unsigned r = 0;
            unsigned g = 0;
            unsigned b = 0;
            for (int y = by; y < std::min(by + 2, height); ++y) {
                for (int x = bx; x < std::min(bx + 2, width); ++x) {
                    const std::uint8_t* p = pixels.pixel(x, y);
                    const bool counts =
                        !mask.empty() ? mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(x)] != 0
                                      : channels < 4 || p[3] != 0;
                    if (!counts) {
                        continue;
                    }
                    ++n;
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            }
            if (n == 0) {
                continue;
            }
            // Adding n / 2 rounds to nearest: a red sum of 10 over 4 pixels gives (10 + 2) / 4 =
            // 3. Four pixels of 255 give 1022 / 4 = 255, so the index stays inside the bins.
            ++red[(r + n / 2) / n];
            ++green[(g + n / 2) / n];
            ++blue[(b + n / 2) / n];
        }
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // The composite bin is the sum of the three colour bins, added in 64 bits and capped so that
    // it can't wrap.
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint64_t sum = std::uint64_t{red[i]} + green[i] + blue[i];
        result.bins[0][i] = static_cast<std::uint32_t>(std::min(sum, kMax));
    }
    return result;
}

}  // namespace

CurvesHistograms curves_histograms_from_pixels(const PixelBuffer* pixels, std::span<const std::uint8_t> mask) {
    if (pixels == nullptr || pixels->empty() || pixels->format().channel_count < 3) {
        return {};
    }
    if (pixels->format().depth != BitDepth::u8) {
        const PixelBuffer eight = convert_pixel_buffer_depth(*pixels, BitDepth::u8, SampleKind::color);
        return histograms_8bit(eight, mask);
    }
    return histograms_8bit(*pixels, mask);
}

// With 1000 samples in 50 non-empty bins the mean is 20 and the ceiling 80; a bin of 40 is then
// drawn at half height.
double histogram_display_ceiling(std::uint64_t total, std::uint64_t non_empty_bins) noexcept {
    if (total == 0 || non_empty_bins == 0) {
        return 0.0;
    }
    return static_cast<double>(total) * 4.0 / static_cast<double>(non_empty_bins);
}

double histogram_display_fraction(std::uint64_t count, double ceiling) noexcept {
    // The negated comparison also turns away a NaN ceiling.
    if (count == 0 || !(ceiling > 0.0)) {
        return 0.0;
    }
    return std::min(static_cast<double>(count) / ceiling, 1.0);
}

QColor channel_base_color(CurvesChannel channel) {
    switch (channel) {
        case CurvesChannel::red:
            return {246, 92, 92};
        case CurvesChannel::green:
            return {82, 218, 126};
        case CurvesChannel::blue:
            return {94, 145, 255};
        default:
            return theme().curves_graph_ink;
    }
}

QColor channel_histogram_color(CurvesChannel channel) {
    QColor color = channel_base_color(channel);
    color.setAlpha(150);
    return color;
}

void set_channel_tab_swatches(QTabBar& tabs) {
    tabs.setIconSize(QSize(10, 10));
    if (tabs.count() < 2) {
        return;
    }
    const qreal ratio = std::max<qreal>(1.0, tabs.devicePixelRatioF());
    // The pixmap is sized in device pixels, 15 a side at ratio 1.5, while painting stays in a 10 ×
    // 10 logical square.
    const int side = static_cast<int>(10.0 * ratio + 0.5);
    for (int index = 1; index < std::min(tabs.count(), 4); ++index) {
        QPixmap swatch(side, side);
        swatch.setDevicePixelRatio(ratio);
        swatch.fill(Qt::transparent);
        QPainter painter(&swatch);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme().field_inset_border, 1.0));
        painter.setBrush(channel_base_color(kCurvesChannels[static_cast<std::size_t>(index)]));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 9.0, 9.0), 2.0, 2.0);
        painter.end();
        tabs.setTabIcon(index, QIcon(swatch));
    }
}

}  // namespace velmor::ui
