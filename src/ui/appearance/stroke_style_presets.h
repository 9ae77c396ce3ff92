#pragma once

// Stroke style presets: the alignment, cap, join, dash list and dash offset
// of a stroke under a name, the eight built-in ones made from the dash
// presets, the user's own kept as compact JSON under
// "shapeAppearance/strokeStylePresets", and the editable text form of a dash
// list. Free functions without state; the stored ones touch the preferences
// and belong to the GUI thread, the others are reentrant.

#include <QString>

#include <optional>
#include <vector>

#include "core/vector/stroke_dash_presets.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

struct StrokeStylePreset {
    QString name;
    VectorStrokeAlignment alignment = VectorStrokeAlignment::inside;
    VectorStrokeCap cap = VectorStrokeCap::butt;
    VectorStrokeJoin join = VectorStrokeJoin::miter;
    std::vector<double> dashes;  // in stroke widths; empty is a solid line
    double dash_offset = 0.0;    // 0 whenever `dashes` is empty

    friend bool operator==(const StrokeStylePreset&, const StrokeStylePreset&) = default;
};

// The translated menu label; empty for 3 and values outside 0..8.
[[nodiscard]] QString stroke_dash_preset_label(StrokeDashPreset preset);

// Each value in the default locale's 'g' form with 6 digits and no group
// separators, joined by single spaces.
[[nodiscard]] QString dash_pattern_text(const std::vector<double>& dashes);
// ";" and "," (unless the locale's decimal point is a comma) part values as
// white space does; 1..64 values in the default or the C locale, each finite
// in 0..10000, one above 0; an odd count of at most 32 is doubled. None for
// anything else.
[[nodiscard]] std::optional<std::vector<double>> parse_dash_pattern_text(const QString& text);

// The name as given; the offset only when the stroke has dashes.
[[nodiscard]] StrokeStylePreset stroke_style_preset_from(const VectorStroke& stroke, const QString& name);
// Alignment, cap, join, dashes and offset; nothing else of the stroke.
void apply_stroke_style_preset(VectorStroke& stroke, const StrokeStylePreset& preset);
// Equal alignment, cap and join, dash lists of one length within 1e-9 each,
// effective offsets within 1e-9; names play no part.
[[nodiscard]] bool stroke_matches_style_preset(const VectorStroke& stroke, const StrokeStylePreset& preset);
// The first matching preset's index, or -1.
[[nodiscard]] int matching_stroke_style_preset(const VectorStroke& stroke,
                                               const std::vector<StrokeStylePreset>& presets);

// A default stroke given the dash preset, under its label.
[[nodiscard]] StrokeStylePreset builtin_stroke_style_preset(StrokeDashPreset preset);
// The name, without isolates and trimmed, equals a menu label ignoring case.
[[nodiscard]] bool stroke_preset_name_is_builtin(const QString& name);

// The compact JSON array of the stored form.
[[nodiscard]] QString stroke_style_presets_json(const std::vector<StrokeStylePreset>& presets);
// The acceptable elements in order; empty for text that is not a JSON array.
[[nodiscard]] std::vector<StrokeStylePreset> parse_stroke_style_presets_json(const QString& text);
[[nodiscard]] std::vector<StrokeStylePreset> load_stroke_style_presets();
// An empty list removes the key; synchronised at once.
void save_stroke_style_presets(const std::vector<StrokeStylePreset>& presets);

}  // namespace velmor::ui
