#pragma once

// How a stroke style preset is shown to the user: a five-line summary (the
// tool tip of saved presets in the dash combos), the compact text of its dash
// pairs, the free name for a copy, and a small picture of a stroked zig-zag.
// No state; GUI thread (the picture reads the active theme).

#include <QPixmap>
#include <QString>

#include <vector>

#include "ui/appearance/stroke_style_presets.h"

namespace velmor::ui {

// Align, Caps, Corners, Dashes and Dash offset lines, joined by line feeds.
[[nodiscard]] QString stroke_style_preset_summary(const StrokeStylePreset& preset);
// The dash preset's label, with the stored values in parentheses when it has
// dashes, or the values followed by "x width" when they form no preset.
[[nodiscard]] QString stroke_style_preset_dash_text(const StrokeStylePreset& preset);
// The dashes in (dash, gap) pairs parted by " | ", then the offset when it is
// not zero; empty for a solid line.
[[nodiscard]] QString stroke_style_preset_dash_values(const StrokeStylePreset& preset);
// "<base> copy", then "<base> copy 2", 3, ... : the first that is no built-in
// label and no saved preset's exact name.
[[nodiscard]] QString stroke_preset_copy_name(const QString& base, const std::vector<StrokeStylePreset>& saved);
// A transparent picture of at least 1 x 1 with a zig-zag drawn in the theme's
// text colour, so caps, corners and dashes show.
[[nodiscard]] QPixmap stroke_style_preset_sample(const StrokeStylePreset& preset, int width, int height,
                                                 double line_width);

}  // namespace velmor::ui
