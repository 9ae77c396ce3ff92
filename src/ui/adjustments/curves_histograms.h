#pragma once

// The per-channel histograms behind the curves and levels graphs, their bar
// heights, the channel colours and the channel tab swatches. Stateless; the
// colour and swatch functions read the theme and belong to the GUI thread.

#include <QColor>

#include <array>
#include <cstdint>
#include <span>

#include "core/adjust/adjustment_settings.h"

class QTabBar;

namespace velmor {
class PixelBuffer;
}

namespace velmor::ui {

// Tab order of the channel tab bars: composite, red, green, blue.
inline constexpr std::array<CurvesChannel, 4> kCurvesChannels{CurvesChannel::composite, CurvesChannel::red,
                                                              CurvesChannel::green, CurvesChannel::blue};

// Composite, red, green, blue; bin i counts samples of 8-bit level i. All
// zeros reads as no histogram.
struct CurvesHistograms {
    std::array<std::array<std::uint32_t, 256>, 4> bins{};

    [[nodiscard]] const std::array<std::uint32_t, 256>& of(CurvesChannel channel) const noexcept {
        return bins[static_cast<std::size_t>(channel) & 3U];
    }
    friend bool operator==(const CurvesHistograms&, const CurvesHistograms&) = default;
};

// One sample per channel for each 2 × 2 block: the mean of its counting
// pixels (mask byte set, or else alpha set). Zeros for a null, empty or gray
// buffer and for a mask whose length is not width × height.
[[nodiscard]] CurvesHistograms curves_histograms_from_pixels(const PixelBuffer* pixels,
                                                             std::span<const std::uint8_t> mask);

// The count drawn at full height: four times the mean of the non-empty bins.
[[nodiscard]] double histogram_display_ceiling(std::uint64_t total, std::uint64_t non_empty_bins) noexcept;
// One bar's height as a fraction of the plot, at most 1.
[[nodiscard]] double histogram_display_fraction(std::uint64_t count, double ceiling) noexcept;

// The channel's histogram colour (its base colour at alpha 150).
[[nodiscard]] QColor channel_histogram_color(CurvesChannel channel);
// The channel's base colour, opaque.
[[nodiscard]] QColor channel_base_color(CurvesChannel channel);
// Colour swatches on the red, green and blue tabs (1 to 3).
void set_channel_tab_swatches(QTabBar& tabs);

}  // namespace velmor::ui
