#pragma once

// The per-pixel loops of the image service's blending, run in row bands (and
// column bands for the vertical passes) on the worker pool. A band limit of 1
// runs the same loops on the calling thread alone: the reference the banded
// answers are compared with.

#include <QImage>

namespace velmor::ui::openai {

inline constexpr int kAllBands = 64;
inline constexpr int kMinRowsPerBand = 32;

[[nodiscard]] QImage dilate_coverage_in_bands(const QImage& coverage, int radius, int max_bands);
[[nodiscard]] QImage feather_coverage_in_bands(const QImage& coverage, double radius, int max_bands);
[[nodiscard]] QImage blend_with_weight_in_bands(const QImage& base, const QImage& top, const QImage& weight,
                                                int max_bands);

}  // namespace velmor::ui::openai
