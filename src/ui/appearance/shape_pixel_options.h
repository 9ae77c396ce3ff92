#pragma once

// The option rules the shape tools share: which tools offer the fill,
// stroke and both draw modes, the stored tokens of draw modes and stroke
// alignments, the pixel-shape keys older settings files used, and the
// record of the shape options that are not part of a shape's appearance
// (drag style, ratio and size, follow-foreground flags, the alignments for
// new shapes and the options-bar widgets they show or hide). GUI thread only.

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/vector/stroke_dash_presets.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/shape_tool_settings.h"
#include "ui/selection/marquee_shape.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QObject;
class QSettings;
class QSpinBox;
class QWidget;

namespace velmor::ui {

class CanvasWidget;

enum class ShapeDrawMode : std::uint8_t { stroke = 0, fill = 1, both = 2 };

// "tools.rect", "tools.ellipse", "tools.polygon" and "tools.custom_shape".
[[nodiscard]] bool shape_tool_has_draw_modes(CanvasTool tool) noexcept;
// Those and "tools.line".
[[nodiscard]] bool shape_tool_has_draw_mode_buttons(CanvasTool tool) noexcept;
// "fill", "both", else "stroke".
[[nodiscard]] const char* shape_draw_mode_token(ShapeDrawMode mode) noexcept;
// Exact, case-sensitive; anything else gives the fallback.
[[nodiscard]] ShapeDrawMode shape_draw_mode_from_token(std::string_view token, ShapeDrawMode fallback) noexcept;
// "inside", "outside", else "center".
[[nodiscard]] const char* stroke_alignment_token(VectorStrokeAlignment alignment) noexcept;
[[nodiscard]] VectorStrokeAlignment stroke_alignment_from_token(std::string_view token,
                                                                VectorStrokeAlignment fallback) noexcept;

// What the keys older versions wrote give.
struct LegacyShapePixelStyle {
    ShapeDrawMode draw_mode = ShapeDrawMode::stroke;
    std::optional<QColor> fill_color;    // opaque when present
    std::optional<QColor> stroke_color;  // opaque when present
    StrokeDashPreset dash_preset = StrokeDashPreset::solid;
    VectorStrokeAlignment alignment = VectorStrokeAlignment::center;
};

// True without "tools/vectorFillFollowsForeground".
[[nodiscard]] bool shape_settings_predate_shared_style(const QSettings& settings);
// "tools/shapeFill", then "tools/shapeDrawMode" (which wins), the two pixel
// colours, dashes and alignment.
[[nodiscard]] LegacyShapePixelStyle legacy_shape_pixel_style(const QSettings& settings);

// Fixed ratio: the ratio scaled by min(30000 / max(0.01, w, h), 1000), each
// side rounded and at least 1; otherwise the fixed size.
[[nodiscard]] QSize shape_fixed_size_for_canvas(MarqueeStyle style, int fixed_width, int fixed_height,
                                                double ratio_width, double ratio_height);

struct ShapePixelOptions {
    bool fill_follows_foreground = false;
    bool stroke_follows_foreground = false;
    std::optional<VectorStrokeAlignment> stroke_alignment;       // new shapes but lines
    std::optional<VectorStrokeAlignment> line_stroke_alignment;  // new lines
    bool predates_shared_style = true;
    // The patterns the pixel shape style paints with and the ids they were gathered for.
    std::shared_ptr<const PatternStore> style_cache_patterns;
    QString style_cache_key;
    // The style last sent and the canvas it went to.
    ShapePixelStyle applied_style;
    QPointer<CanvasWidget> applied_canvas;
    // The bar state last seen: fill on, stroke on and the size fields live
    // (`size_shows_active_shape`); unknown before the first look.
    bool bar_state_known = false;
    bool bar_fill_on = false;
    bool bar_stroke_on = false;
    MarqueeStyle shape_style = MarqueeStyle::Normal;
    int fixed_width = 1024;
    int fixed_height = 768;
    double ratio_width = 1.0;
    double ratio_height = 1.0;
    std::vector<QWidget*> vector_widgets;
    std::vector<QWidget*> fill_widgets;
    std::vector<QWidget*> stroke_widgets;
    std::vector<QWidget*> ratio_widgets;
    std::vector<QWidget*> fixed_size_widgets;
    QSpinBox* fixed_width_spin = nullptr;
    QSpinBox* fixed_height_spin = nullptr;
    bool fill_fields_shown = true;
    bool stroke_fields_shown = true;
    bool size_shows_active_shape = false;
    QButtonGroup* draw_mode_group = nullptr;
    std::array<QAbstractButton*, 3> draw_mode_buttons{};  // by ShapeDrawMode
    QComboBox* alignment_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* softness_spin = nullptr;

    // Widgets in none of the lists are always visible.
    [[nodiscard]] bool widget_visible(const QWidget* widget, CanvasTool tool) const;
    [[nodiscard]] QSize fixed_size_for_canvas() const;
    void apply_to_canvas(CanvasWidget& canvas) const;
    void load(const QSettings& settings);
    // Both follow flags as false, whatever they hold; an absent alignment removes its key.
    void save(QSettings& settings) const;
    // Checks the one draw mode button of the pair, none for neither; selects
    // the alignment (the first item when absent). Emits nothing.
    void sync_draw_controls(bool fill, bool stroke, VectorStrokeAlignment alignment) const;
    void sync_brush_fields(const CanvasWidget& canvas) const;
};

// The window's record, made on first use and destroyed with the window (a
// child of it); the options bar registers its widgets in it and reads and
// writes its values.
[[nodiscard]] ShapePixelOptions& shape_pixel_options_of(QObject& window);
// Null before anything made it.
[[nodiscard]] const ShapePixelOptions* find_shape_pixel_options(const QObject& window);

}  // namespace velmor::ui
