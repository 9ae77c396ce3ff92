#pragma once

// The Stroke Presets manager: the eight built-in stroke presets (used and
// copied, never changed) above the saved ones, which are renamed, edited,
// reordered, duplicated and deleted. Every edit is written to the
// preferences at once, so closing undoes nothing. GUI thread only.

#include <QString>

#include <optional>

#include "core/vector/stroke_dash_presets.h"
#include "ui/appearance/stroke_style_presets.h"

class QWidget;

namespace velmor::ui {

// What "Use Preset" chose: at most one part is set, none when closed.
struct StrokePresetChoice {
    std::optional<StrokeDashPreset> builtin;
    std::optional<StrokeStylePreset> saved;
};

// `current_name` picks the row selected first (built-in rows first).
[[nodiscard]] StrokePresetChoice request_stroke_preset_manager(QWidget* parent, const QString& current_name);

}  // namespace velmor::ui
