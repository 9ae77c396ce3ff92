#pragma once

// Helpers of the canvas's display pyramids shared by the paint pass, the
// cache patches and the background refresh. Plain functions of their
// arguments; any thread, over images no other thread writes.

#include <QImage>
#include <QRect>

#include <vector>

namespace velmor::ui {

// `image` halved `level` times, stopping early at an empty or 1 × 1 image.
[[nodiscard]] QImage downscaled_to_mip_level(QImage image, int level);
// Appends banded halvings until `levels` holds `wanted` of them or the last
// one is 1 × 1.
void extend_display_mips(const QImage& image, std::vector<QImage>& levels, int wanted);
// Recomputes the part of every level that `rect` of `image` (already
// rewritten) reaches.
void patch_display_mip_levels(const QImage& image, std::vector<QImage>& levels, const QRect& rect);
// Whether a value of "VELMOR_DISPLAY_MIP_PATCH" keeps patching on: unset
// (null) or a non-zero integer.
[[nodiscard]] bool display_mip_patching_from_setting(const char* value) noexcept;

}  // namespace velmor::ui
