/*
 * Reduces a pixel buffer to the row ranges that carry ink and rates how far one such list lies
 * from another. A single pass down the rows keeps the open band's top, the last row dense enough
 * to count and the last row with any ink, and closes a band from those three. The score then works
 * only on the resulting lists, so neither buffer is needed by that time.
 */
#include "ui/text/alpha_row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"

namespace velmor::ui {

std::vector<AlphaRowBand> alpha_row_bands(const PixelBuffer& buffer) {
    std::vector<AlphaRowBand> bands;
    const int width = buffer.width();
    const int height = buffer.height();
    const int channels = buffer.format().channel_count;
    if (buffer.empty() || width <= 0 || height <= 0 || (channels != 1 && channels < 4)) {
        return bands;
    }
    // Below width 540 the floor of 2 applies; a buffer 900 wide needs 5 pixels in a row.
    const int min_count = std::max(2, width / 180);
    const bool eight_bit = buffer.format().depth == BitDepth::u8;
    const DeepDomain domain = deep_domain_for(buffer.format().depth);
    std::vector<float> deep_row;
    if (!eight_bit) {
        deep_row.resize(static_cast<std::size_t>(width) * 4);
    }
    int open_top = -1;
    int last_on = -1;
    int last_inked = -1;
    const auto close = [&] {
        // The bottom is exclusive, so a band opened at row 10 whose last dense row is 10 has
        // height 1 and is dropped.
        if (last_on + 1 - open_top >= 2) {
            bands.push_back({open_top, last_on + 1});
        }
        open_top = -1;
    };
    for (int y = 0; y < height; ++y) {
        int count = 0;
        if (eight_bit) {
            const std::span<const std::uint8_t> row = buffer.row(y);
            const int alpha = channels == 1 ? 0 : channels - 1;
            // Counting stops at min_count because only reaching it matters.
            for (int x = 0; x < width && count < min_count; ++x) {
                count += row[static_cast<std::size_t>(x) * channels + alpha] >= 12 ? 1 : 0;
            }
        } else {
            load_rgba_row(buffer, y, 0, width, domain, deep_row);
            for (int x = 0; x < width && count < min_count; ++x) {
                count += deep_row[static_cast<std::size_t>(x) * 4 + 3] >= 12.0f ? 1 : 0;
            }
        }
        // A row with too few pixels still keeps an open band alive, though it does not extend its
        // bottom.
        if (count > 0) {
            last_inked = y;
        }
        if (count >= min_count) {
            if (open_top < 0) {
                open_top = y;
            }
            // With ink last seen in row 20, rows 21 and 22 leave the band open and row 23 closes
            // it.
            last_on = y;
        } else if (open_top >= 0 && y >= last_inked + 3) {
            close();
        }
    }
    // Ink that reaches the last rows has no empty rows after it to close its band.
    if (open_top >= 0) {
        close();
    }
    return bands;
}

int alpha_row_band_span(const std::vector<AlphaRowBand>& bands) noexcept {
    if (bands.empty()) {
        return 0;
    }
    const long long span = static_cast<long long>(bands.back().bottom) - bands.front().top;
    return static_cast<int>(std::clamp<long long>(span, 0, std::numeric_limits<int>::max()));
}

double alpha_row_band_score(const std::vector<AlphaRowBand>& target, const std::vector<AlphaRowBand>& candidate,
                            double width_scale) noexcept {
    if (target.empty() || candidate.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    const double na = static_cast<double>(target.size());
    const double nb = static_cast<double>(candidate.size());
    const double sa = std::max(1, alpha_row_band_span(target));
    const double sb = std::max(1, alpha_row_band_span(candidate));
    // For 2 target and 3 candidate bands with spans 100 and 110 this gives 1000 + 18.
    double score = std::fabs(na - nb) * (nb > na ? 1000.0 : 650.0) + std::fabs(sb - sa) / sa * 180.0;
    const std::size_t pairs = std::min(target.size(), candidate.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const double ha = std::max(1.0, static_cast<double>(target[i].bottom) - target[i].top);
        const double hb = std::max(1.0, static_cast<double>(candidate[i].bottom) - candidate[i].top);
        // Bands are paired by index; heights 20 and 25 add 3.
        score += std::fabs(hb - ha) / ha * 12.0;
    }
    return score + std::max(0.0, 1.0 - width_scale) * 20.0;
}

}  // namespace velmor::ui
