#pragma once

// The shape tools' geometry options in the options bar: polygon sides, star
// inset and corner radius, the line's weight and arrowheads, the rectangle's
// corner radius and the shape style with its ratio and fixed size. One object
// per bar, a child of it; its values are what the next shape is drawn with.
// The style, ratio and size live in the window's ShapePixelOptions. GUI
// thread only.

#include <QObject>

#include <functional>
#include <vector>

#include "core/vector/live_shape.h"
#include "ui/canvas/canvas_tool.h"

class QDoubleSpinBox;
class QSettings;
class QSpinBox;
class QComboBox;
class QPushButton;
class QWidget;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;
class OptionsBar;

struct ShapeGeometrySettings {
    int polygon_sides = 5;           // 3..100
    int polygon_star_inset = 0;      // percent 0..99
    int polygon_corner_radius = 0;   // pixels 0..30000 (the field offers 0..512)
    int polygon_inner_radius = 0;    // pixels 0..30000; no field
    int polygon_left_curve = 0;      // -200..200; no field
    int polygon_right_curve = 0;     // -200..200; no field
    int shape_corner_radius = 0;     // pixels, 0 and above
    double line_weight = 4.0;        // pixels 1..1000
    bool arrow_start = false;
    bool arrow_end = false;
};

class ShapeToolOptions : public QObject {
    Q_OBJECT

public:
    ShapeToolOptions(OptionsBar& bar, MainWindow& window);
    ~ShapeToolOptions() override;

    // Sides and the line weight with the separator after it.
    void build_geometry();
    // Star inset, polygon radius, arrowheads and the rectangle's radius:
    // after the fill, stroke and combine controls, before the pixel opacity.
    void build_corner_options();
    // The style combo and its ratio and size fields: after the pixel group.
    void build_style();

    [[nodiscard]] const ShapeGeometrySettings& geometry() const noexcept { return geometry_; }
    // The radius the next rectangle gets; the field, the canvas and the selected shapes stay as they are.
    void set_shape_corner_radius_quietly(int radius) noexcept { geometry_.shape_corner_radius = radius > 0 ? radius : 0; }
    // The next line's weight (1..1000) and arrowheads; the fields and the selected lines stay as they are.
    void set_line_options_quietly(double weight, bool arrow_start, bool arrow_end) noexcept {
        geometry_.line_weight = weight < 1.0 ? 1.0 : (weight > 1000.0 ? 1000.0 : weight);
        geometry_.arrow_start = arrow_start;
        geometry_.arrow_end = arrow_end;
    }
    // The window's shape option rules (style, ratio and size, fill and stroke
    // fields), and the weight and arrowheads hidden in Pixels mode.
    [[nodiscard]] bool widget_visible(const QWidget* widget, CanvasTool tool, bool pixels_mode) const;
    [[nodiscard]] const std::vector<QWidget*>& non_pixel_widgets() const noexcept { return non_pixel_widgets_; }

    // A side count taken from elsewhere (the Create Shape dialog): kept and
    // shown without running the field's own change handling.
    void take_polygon_sides(int sides);

    void apply_to_canvas(CanvasWidget* canvas) const;
    void load(const QSettings& settings, CanvasWidget* canvas);
    void save(QSettings& settings) const;

private:
    // `edit` changes the selected live polygon as `field` asks.
    void polygon_value_changed(QSpinBox* field, const std::function<void(LiveShapeParams&)>& edit);
    void apply_polygon_to_canvas(CanvasWidget& canvas) const;
    void apply_style_from_controls();
    void sync_controls();
    void load_custom_shape(const QSettings& settings);

    OptionsBar& bar_;
    MainWindow& window_;
    ShapeGeometrySettings geometry_;
    std::vector<QWidget*> non_pixel_widgets_;
    QSpinBox* sides_spin_ = nullptr;
    QSpinBox* star_inset_spin_ = nullptr;
    QSpinBox* polygon_radius_spin_ = nullptr;
    QSpinBox* corner_radius_spin_ = nullptr;
    QDoubleSpinBox* line_weight_spin_ = nullptr;
    QPushButton* arrow_start_button_ = nullptr;
    QPushButton* arrow_end_button_ = nullptr;
    QComboBox* style_combo_ = nullptr;
    QDoubleSpinBox* ratio_width_spin_ = nullptr;
    QDoubleSpinBox* ratio_height_spin_ = nullptr;
};

// The bar's shape options; null before the build.
[[nodiscard]] ShapeToolOptions* shape_tool_options_of(const OptionsBar& bar);

}  // namespace velmor::ui
