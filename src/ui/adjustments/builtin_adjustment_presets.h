#pragma once

// The shipped Curves, Hue/Saturation and Levels presets, the rules by which a
// dialog sees that its settings equal one, and the synthetic thumbnail that
// shows what a curves value does. The tables are built once on first use, from
// any thread, and never change.

#include <QImage>
#include <QSize>
#include <QString>

#include <span>

#include "core/adjust/adjustment_settings.h"

namespace velmor::ui {

struct CurvesPreset {
    QString id;            // stable key, "curves.matte"
    QString display_name;  // English source text
    CurvesAdjustment adjustment;
};

struct HueSaturationPreset {
    const char* id;
    const char* display_name;
    HueSaturationAdjustment settings;
};

struct LevelsPreset {
    const char* id;
    const char* display_name;
    LevelsAdjustment settings;
};

[[nodiscard]] std::span<const CurvesPreset> builtin_curves_presets();
[[nodiscard]] std::span<const HueSaturationPreset> builtin_hue_saturation_presets();
[[nodiscard]] std::span<const LevelsPreset> builtin_levels_presets();

// Master levels in the tables' column order; every other field neutral.
[[nodiscard]] LevelsAdjustment levels_preset(int black_input, int gamma_percent, int white_input, int black_output,
                                             int white_output);

// The first preset with exactly this id (case matters), or null.
[[nodiscard]] const CurvesPreset* find_curves_preset(const QString& id);
// The first preset whose five lists equal the value's, or null.
[[nodiscard]] const CurvesPreset* find_curves_preset(const CurvesAdjustment& curves);
// The translated name for the shipped ids; a stored name otherwise.
[[nodiscard]] QString curves_preset_display_name(const CurvesPreset& preset);

// Colorize values alone when colorizing (hue modulo 360), else master values and bands.
[[nodiscard]] bool hue_saturation_presets_match(const HueSaturationAdjustment& a, const HueSaturationAdjustment& b);
// Equal whichever channel each shows.
[[nodiscard]] bool levels_presets_match(const LevelsAdjustment& a, const LevelsAdjustment& b);

// An RGB888 image: a dark frame around a cool band, a warm band and a grey
// ramp, passed through the curves. Null below 3 × 3.
[[nodiscard]] QImage curves_adjustment_thumbnail(const CurvesAdjustment& curves, QSize size);

}  // namespace velmor::ui
