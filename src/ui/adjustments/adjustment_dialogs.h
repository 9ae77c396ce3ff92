#pragma once

// The settings dialogs of the slider-row adjustment kinds. Each shows its
// record with a live preview and blocks until closed: the edited record on
// OK, nothing on Cancel or when the window runs unattended. GUI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/adjustment_dialog_frame.h"

class QWidget;

namespace velmor::ui {

[[nodiscard]] std::optional<BrightnessContrastAdjustment> request_brightness_contrast_settings(
    QWidget* parent, const AdjustmentPreview<BrightnessContrastAdjustment>& on_preview,
    BrightnessContrastAdjustment initial);
[[nodiscard]] std::optional<PosterizeAdjustment> request_posterize_settings(
    QWidget* parent, const AdjustmentPreview<PosterizeAdjustment>& on_preview, PosterizeAdjustment initial);
[[nodiscard]] std::optional<ThresholdAdjustment> request_threshold_settings(
    QWidget* parent, const AdjustmentPreview<ThresholdAdjustment>& on_preview, ThresholdAdjustment initial);
[[nodiscard]] std::optional<ExposureAdjustment> request_exposure_settings(
    QWidget* parent, const AdjustmentPreview<ExposureAdjustment>& on_preview, ExposureAdjustment initial);
[[nodiscard]] std::optional<ColorBalanceAdjustment> request_color_balance_settings(
    QWidget* parent, const AdjustmentPreview<ColorBalanceAdjustment>& on_preview, ColorBalanceAdjustment initial);
[[nodiscard]] std::optional<ChannelMixerAdjustment> request_channel_mixer_settings(
    QWidget* parent, const AdjustmentPreview<ChannelMixerAdjustment>& on_preview, ChannelMixerAdjustment initial);
[[nodiscard]] std::optional<SelectiveColorAdjustment> request_selective_color_settings(
    QWidget* parent, const AdjustmentPreview<SelectiveColorAdjustment>& on_preview,
    SelectiveColorAdjustment initial);
[[nodiscard]] std::optional<PhotoFilterAdjustment> request_photo_filter_settings(
    QWidget* parent, const AdjustmentPreview<PhotoFilterAdjustment>& on_preview, PhotoFilterAdjustment initial);
[[nodiscard]] std::optional<ColorLookupAdjustment> request_color_lookup_settings(
    QWidget* parent, const AdjustmentPreview<ColorLookupAdjustment>& on_preview, ColorLookupAdjustment initial);

// Fixed-point record values shown with `decimals` places: value / 10^decimals,
// and back rounded half away from zero.
// A lookup file's bytes: a regular file of at most the parser's limit,
// nothing for anything else (a pipe or a device is never read).
[[nodiscard]] std::vector<std::uint8_t> read_color_lookup_file(const QString& path);

[[nodiscard]] int fixed_point_from_shown(double shown, int scale) noexcept;

}  // namespace velmor::ui
