#pragma once

// What the camera raw dialogs share: the histogram of a preview, its regions,
// a model of the raw develop's tone pipeline on single values, and the
// automatic settings measured from a histogram. Pure, callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QString>

#include "formats/raw/raw_develop_params.h"

namespace velmor::ui {

// Counts of the 8-bit values; each sample adds one to each array. No samples
// means no histogram.
struct RawPreviewHistogram {
    std::array<std::uint32_t, 256> red{};
    std::array<std::uint32_t, 256> green{};
    std::array<std::uint32_t, 256> blue{};
    std::array<std::uint32_t, 256> luma{};
    std::uint64_t sample_count = 0;
};

enum class RawHistogramRegion : std::int32_t { None = 0, Shadows = 1, Exposure = 2, Highlights = 3 };
enum class RawHistogramDragPhase : std::int32_t { Start = 0, Move = 1, Finish = 2 };

// Tightly packed 8-bit RGB rows, sampled on a grid whose step keeps at most
// 2^20 samples; short or empty input gives an empty histogram.
[[nodiscard]] RawPreviewHistogram raw_preview_histogram(std::span<const std::uint8_t> rgb, int width, int height);
// A Gaussian smoothing (σ = 3) of bins 1..254 for drawing; the end bins stay,
// so clipped pixels still show.
[[nodiscard]] RawPreviewHistogram raw_histogram_display_bins(const RawPreviewHistogram& histogram);

// Fractions of the plot width: shadows 0..0.3, exposure 0.3..0.65,
// highlights 0.65..1; each edge belongs to the region on its right.
[[nodiscard]] std::pair<double, double> raw_histogram_region_span(RawHistogramRegion region);
[[nodiscard]] RawHistogramRegion raw_histogram_region_at(double fraction);
[[nodiscard]] QString raw_histogram_region_token(RawHistogramRegion region);

struct RawToneAutoValues {
    double exposure_ev = 0.0;
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
};

// The raw develop's tone on one display value: exposure with highlight
// preservation, the rendering profile, then the tone curve.
class RawToneModel {
public:
    RawToneModel(raw::RenderingProfile profile, int processing_version);

    [[nodiscard]] double profile(double v) const;
    // The value the profile maps onto v (its inverse on the table).
    [[nodiscard]] double before_profile(double v) const;
    [[nodiscard]] static double expose(double v, double ev);
    [[nodiscard]] double map(double v, const RawToneAutoValues& values) const;

private:
    std::vector<std::uint16_t> table_;  // empty: the identity
};

// Exposure, contrast, highlights and shadows fitted so that the develop
// reproduces an auto-levels stretch of the luma; none without clip points.
[[nodiscard]] std::optional<RawToneAutoValues> raw_auto_tone(const RawPreviewHistogram& histogram,
                                                             const RawToneModel& model);

// The new absolute slider value for a histogram rendered at `current`.
[[nodiscard]] std::optional<double> raw_auto_exposure_ev(const RawPreviewHistogram& histogram, double current);
[[nodiscard]] std::optional<double> raw_auto_contrast(const RawPreviewHistogram& histogram, double current);
[[nodiscard]] std::optional<double> raw_auto_highlights(const RawPreviewHistogram& histogram, double current);
[[nodiscard]] std::optional<double> raw_auto_shadows(const RawPreviewHistogram& histogram, double current);

}  // namespace velmor::ui
