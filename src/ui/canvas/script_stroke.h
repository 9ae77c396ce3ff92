#pragma once

// One scripted brush stroke: its timed input samples and its whole brush.
// Scripts and the connector describe strokes this way, the canvas replays
// them through its painting engine, and the saved-brush library reads,
// stores and serialises the same record.
//
// Both types are plain values. A stroke shares only its immutable custom tip
// image, so copies are cheap and independent; a batch is a list of strokes.

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target.h"

namespace velmor::ui {

// One input sample. Every optional value carries its own presence flag.
struct ScriptStrokePoint {
    double x = 0.0;  // document pixels
    double y = 0.0;
    float pressure = 1.0f;  // 0..1
    bool has_pressure = false;
    float x_tilt = 0.0f;  // degrees, −90..90; both or neither
    float y_tilt = 0.0f;
    bool has_tilt = false;
    float tangential_pressure = 0.0f;  // −1..1
    bool has_tangential_pressure = false;
    double rotation = 0.0;  // degrees, −360..360
    bool has_rotation = false;
    int time_ms = 0;  // milliseconds since the stroke's first point
    bool has_time_ms = false;

    // Any of pressure, tilt, tangential pressure or rotation is present.
    [[nodiscard]] bool has_pen_values() const noexcept {
        return has_pressure || has_tilt || has_tangential_pressure || has_rotation;
    }
};

struct ScriptStroke {
    std::vector<ScriptStrokePoint> points;
    QColor color{Qt::black};
    int size = 1;  // diameter in pixels
    int opacity = 100;  // percent
    int flow = 100;  // percent; the mixer brush's flow for a mixer stroke
    int softness = 0;  // percent
    bool eraser = false;
    bool mixer = false;  // wins over `eraser`
    QColor background_color{Qt::white};
    QString tip_id;
    QString preset_id;
    QString preset_name;  // the stroke's progress label when not empty
    std::shared_ptr<const BrushTip> tip;  // custom tip image, or none
    std::optional<double> spacing;  // none: the tip's own spacing
    double angle = 0.0;  // degrees
    int roundness = 100;  // percent
    bool airbrush = false;  // brush only
    int wet = 50;
    int load = 50;
    int mix = 50;
    bool sample_all_layers = false;
    int smoothing_amount = 0;  // stabiliser distance
    bool pulled_string = false;
    bool catch_up = true;
    bool catch_up_on_end = true;
    bool adjust_for_zoom = true;  // false: the distance is in view pixels at `reference_zoom`
    double reference_zoom = 100.0;  // percent
    bool pressure_size = true;
    bool pressure_opacity = true;
    bool tilt_shape = false;
    int size_minimum = 20;  // percent of size at zero pressure
    int opacity_minimum = 15;  // percent of opacity at zero pressure
    int tilt_minimum_roundness = 35;  // percent roundness at full tilt
    BrushDynamics dynamics;  // its stroke_seed is the stroke's random seed
    PaintMode paint_mode;

    // Whether the record is timed: every point carries a time.
    [[nodiscard]] bool timed() const noexcept { return !points.empty() && points.front().has_time_ms; }
};

// The untranslated name of the stroke's tool: "Mixer Brush", "Eraser" or
// "Brush" (the mixer wins over the eraser), marked for translation in the
// script host's context.
[[nodiscard]] const char* script_stroke_tool_source(const ScriptStroke& stroke) noexcept;

}  // namespace velmor::ui
