#pragma once

// Bands of rows that hold visible pixels, compared between the pixels a PSD
// file stored for a text and the pixels rendered here, so that imported text
// can be calibrated to look as the file showed it.

#include <vector>

namespace velmor {
class PixelBuffer;
}

namespace velmor::ui {

// Rows [top, bottom); lists run from top to bottom without overlap.
struct AlphaRowBand {
    int top = 0;
    int bottom = 0;

    friend bool operator==(const AlphaRowBand&, const AlphaRowBand&) = default;
};

// Rows holding at least max(2, width / 180) pixels of alpha 12 or more
// (0..255 scale) form bands; three rows without any such pixel end a band and
// bands under 2 rows are dropped. Empty for an empty buffer or one with 2 or
// 3 channels.
[[nodiscard]] std::vector<AlphaRowBand> alpha_row_bands(const PixelBuffer& buffer);

// From the first band's top to the last band's bottom, at least 0; 0 for none.
[[nodiscard]] int alpha_row_band_span(const std::vector<AlphaRowBand>& bands) noexcept;

// Lower is better; +infinity when either list is empty. Extra candidate
// bands cost more than missing ones, then the span, the band heights and a
// width scale below 1 add to the score.
[[nodiscard]] double alpha_row_band_score(const std::vector<AlphaRowBand>& target,
                                          const std::vector<AlphaRowBand>& candidate, double width_scale) noexcept;

}  // namespace velmor::ui
