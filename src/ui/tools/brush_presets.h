#pragma once

// The six built-in brush presets and their application to a canvas. The
// table is constant; every function is safe to call from the GUI thread.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace velmor::ui {

class CanvasWidget;

struct BrushPreset {
    QString id;
    QString name;
    int size = 25;
    int opacity = 100;
    int flow = 100;
    int softness = 0;
    bool airbrush = false;
    // Empty: the built-in round tip.
    QString tip_id;
};

// "soft_round", "hard_round", "square", "pencil", "ink", "airbrush", in that order.
[[nodiscard]] std::span<const BrushPreset> builtin_brush_presets();
// "hard_round" for "round", any other id unchanged.
[[nodiscard]] QString canonical_brush_preset_id(QStringView id);
// The built-in preset of that id ("round" is "hard_round"); none for any other.
[[nodiscard]] std::optional<BrushPreset> find_brush_preset(QStringView id);
// The name translated in the "QObject" context for the six built-in ids;
// any other preset's stored name unchanged.
[[nodiscard]] QString brush_preset_display_name(const BrushPreset& preset);
// "hard_round": the preset selected while no brush has been chosen.
[[nodiscard]] QString default_startup_brush_preset_id();
// Sets build-up, size, opacity, flow and softness, in that order, through the
// canvas setters (which clamp); the preset's tip is not applied here.
void apply_brush_preset(CanvasWidget& canvas, const BrushPreset& preset);

}  // namespace velmor::ui
