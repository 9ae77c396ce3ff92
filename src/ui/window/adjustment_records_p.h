/*
 * Overloads one function on the record's type, so that type alone decides which kind is set and
 * which field is written. Settings are taken by value and returned, which leaves the caller's own
 * untouched and lets a dialog build each preview from the same start. A new record type needs an
 * overload here before the dialog template or settings_of can take it. The rest turns canvas
 * colours into plain RGB records.
 */
#pragma once

// An adjustment record put into whole settings: the kind set and the kind's
// record replaced, clamped or converted as the kind asks; every other record
// of `s` is kept. Shared by the adjustment layer commands and their editing.

#include <algorithm>

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/tonal_adjustments.h"
#include "core/adjust/vibrance.h"
#include "ui/adjustments/hue_saturation_settings.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

inline AdjustmentSettings settings_with(AdjustmentSettings s, const BrightnessContrastAdjustment& r) {
    s.kind = AdjustmentKind::brightness_contrast;
    s.brightness_contrast = clamp_brightness_contrast(r);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const ColorBalanceAdjustment& r) {
    s.kind = AdjustmentKind::color_balance;
    // Stored as given: unlike the brightness and contrast record, nothing bounds the values here,
    // so they must already be in range.
    s.color_balance = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const PosterizeAdjustment& r) {
    s.kind = AdjustmentKind::posterize;
    // Keeps the count within 2 to 255: 1 becomes 2 and 300 becomes 255.
    s.posterize.levels = std::clamp(r.levels, 2, 255);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const ThresholdAdjustment& r) {
    s.kind = AdjustmentKind::threshold;
    // The lowest level is 1, so a 0 is stored as 1.
    s.threshold.level = std::clamp(r.level, 1, 255);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const ExposureAdjustment& r) {
    s.kind = AdjustmentKind::exposure;
    s.exposure = clamp_exposure(r);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const ChannelMixerAdjustment& r) {
    s.kind = AdjustmentKind::channel_mixer;
    s.channel_mixer = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const PhotoFilterAdjustment& r) {
    s.kind = AdjustmentKind::photo_filter;
    s.photo_filter = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const ColorLookupAdjustment& r) {
    s.kind = AdjustmentKind::color_lookup;
    s.color_lookup = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const LevelsAdjustment& r) {
    s.kind = AdjustmentKind::levels;
    s.levels = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const CurvesAdjustment& r) {
    s.kind = AdjustmentKind::curves;
    s.curves = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const VibranceAdjustment& r) {
    s.kind = AdjustmentKind::vibrance;
    s.vibrance = clamp_vibrance(r);
    return s;
}

// Takes the dialog's form of the record, not the stored one, and converts it on the way in.
inline AdjustmentSettings settings_with(AdjustmentSettings s, const HueSaturationSettings& r) {
    s.kind = AdjustmentKind::hue_saturation;
    s.hue_saturation = to_hue_saturation_adjustment(r);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const BlackWhiteAdjustment& r) {
    s.kind = AdjustmentKind::black_white;
    s.black_white = clamp_black_white(r);
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const GradientMapAdjustment& r) {
    // Has to run before the record is assigned below, since afterwards the two gradients would
    // always be equal. A change to other fields of the record keeps the native form.
    if (!(s.gradient_map.gradient == r.gradient)) {
        s.native_gradient_map.reset();  // the file's own form no longer says the same
    }
    s.kind = AdjustmentKind::gradient_map;
    s.gradient_map = r;
    return s;
}

inline AdjustmentSettings settings_with(AdjustmentSettings s, const SelectiveColorAdjustment& r) {
    s.kind = AdjustmentKind::selective_color;
    s.selective_color = r;
    return s;
}

// The canvas's foreground and background colours, as the Gradient Map dialog
// takes them; black and white without a canvas.
struct CanvasRgbColors {
    // These defaults are what canvas_rgb_colors returns for a null canvas.
    RgbColor primary{0, 0, 0};
    RgbColor secondary{255, 255, 255};
};
// Drops the alpha. QColor gives each channel as 0 to 255, so the casts lose nothing.
[[nodiscard]] inline RgbColor rgb_of_color(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}
[[nodiscard]] inline CanvasRgbColors canvas_rgb_colors(const CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return {};
    }
    return {rgb_of_color(canvas->primary_color()), rgb_of_color(canvas->secondary_color())};
}

// Starts from default settings, so all other records have their defaults. The clamps still apply:
// a posterize record with 1 level comes out with 2.
template <typename T>
[[nodiscard]] AdjustmentSettings settings_of(const T& record) {
    return settings_with(AdjustmentSettings{}, record);
}

}  // namespace velmor::ui
