#pragma once

// The clipping display the Levels and Curves dialogs switch on: every
// sample of the displayed image mapped through a table that shows which
// pixels sit at level 0 or 255 in which channel. A pure lookup per sample;
// stateless, any thread.

#include <QImage>

#include <cstdint>
#include <optional>

#include "core/adjust/adjustment_settings.h"

namespace velmor::ui {

enum class CurvesClippingMode : std::int32_t {
    shadows = 0,                 // 0 stays 0, everything else white
    highlights = 1,              // 255 stays 255, everything else black
    shadows_and_highlights = 2,  // 0 and 255 stay, everything else mid grey
};

// An RGB888 or RGBA8888 image of the same size (alpha copied); channels not
// shown read the mode's neutral value. Null for a null or unconvertible
// image. Rows run in bands of at least 64 rows, at most `worker_count` and 16.
[[nodiscard]] QImage render_curves_clipping_preview(const QImage& image, CurvesClippingMode mode,
                                                    std::optional<CurvesChannel> channel, int worker_count);
// The bands an image of `height` rows asks for: one per 64 rows, at most
// `worker_count` and 16; 1 means the calling thread alone.
[[nodiscard]] int curves_clipping_band_count(int height, int worker_count) noexcept;
[[nodiscard]] QImage render_curves_clipping_preview(const QImage& image, CurvesClippingMode mode,
                                                    std::optional<CurvesChannel> channel);

}  // namespace velmor::ui
