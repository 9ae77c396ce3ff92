#pragma once

// The shape tools' fill and stroke controls, the active shape's W and H, the
// combine combo, Merge and Split Shapes and the Pen's Auto Add/Delete. One
// object per bar, a child of it; it holds the appearance the next shape is
// drawn with; the alignments for new shapes, the draw mode controls and the
// fill and stroke widgets are registered in the window's ShapePixelOptions.
// GUI thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/vector/stroke_dash_presets.h"
#include "core/vector/vector_content.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/tools/vector_option_mode_rules.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QSettings;
class QToolButton;
class QWidget;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;
class OptionsBar;

struct VectorPaintSettings {
    VectorFill fill{};  // kind solid, black
    QString fill_gradient_id;
    VectorFill stroke_paint{};
    QString stroke_gradient_id;
    bool stroke_enabled = false;
    double stroke_width = 3.0;  // pixels, 0.1..1000
    StrokeDashPreset dash_preset = StrokeDashPreset::solid;
    // The stroke style set from a stroke style preset ("tools/vectorStrokeStyle").
    std::optional<VectorStroke> new_shape_stroke;
    // The kind a draw mode button restores when the fill comes back on.
    VectorFillKind remembered_fill_kind = VectorFillKind::solid;
    int combine_index = 0;  // 0 New Layer, 1 Add, 2 Subtract, 3 Intersect, 4 Exclude; not stored
    bool pen_auto_add_delete = true;
};

class VectorPaintOptions : public QObject {
    Q_OBJECT

public:
    VectorPaintOptions(OptionsBar& bar, MainWindow& window);
    ~VectorPaintOptions() override;

    // Draw modes, fill, stroke, dashes, alignment, W and H, then the combine,
    // Merge and Split and Auto Add/Delete controls.
    void build_paint_and_combine();
    // The separator and the Shape Appearance button that end the shape stretch.
    void build_appearance_button();

    [[nodiscard]] const VectorPaintSettings& settings() const noexcept { return settings_; }
    // Changes the settings, then brings the swatches, draw modes and canvas up to date.
    void edit_settings(const std::function<void(VectorPaintSettings&)>& change);
    // Changes the settings to show the selection's values: the swatches and
    // the canvas follow through the window, the bar is not refreshed.
    void show_settings_quietly(const std::function<void(VectorPaintSettings&)>& change);
    // What the width field shows: the width while the stroke is on, else 0.
    [[nodiscard]] double stroke_field_value() const noexcept;
    // Above 0 turns the stroke on and takes the width (0.1..1000); 0 turns it off and keeps the width.
    void set_stroke_width_from_field(double value);
    // "stroke.enabled", and "stroke.width" while the stroke is on.
    [[nodiscard]] std::vector<std::string> stroke_width_fields() const;
    // The dash presets, the saved stroke style presets, "Custom" and "Manage Presets...".
    void rebuild_dash_combo();
    // Shows the stroke new shapes of the current tool get.
    void refresh_dash_combo();
    // The saved preset item named and matching the stroke, else the dash
    // preset's item, else "Custom"; signals blocked.
    void show_stroke_in_dash_combo(const VectorStroke& stroke);
    // The new-shape dash preset; a stroke style takes its pattern unless it already reads as it.
    void set_new_shape_stroke_dash_preset(StrokeDashPreset preset);
    // The stroke style for new shapes, both new-shape alignments and the
    // matching dash preset; "Stroke preset: %1" in the status bar.
    void apply_stroke_style_preset(const StrokeStylePreset& preset);
    // The dash preset for new shapes and the selected shape layers.
    void choose_dash_preset(StrokeDashPreset preset);
    // The Stroke Presets manager over `parent` (the window when null), opened
    // on the combo's preset; the combo is rebuilt afterwards and a chosen
    // preset applied.
    void manage_stroke_presets(QWidget* parent);
    // The stroke swatch, label, width field and dash combo work only on an
    // open document that no preview dialog locks.
    void refresh_stroke_controls();
    // The draw mode buttons and the alignment combo from the settings, signals blocked.
    void sync_draw_controls();
    // The alignment new shapes of the current tool get, if one was chosen.
    [[nodiscard]] std::optional<VectorStrokeAlignment> current_tool_alignment() const;
    // The vector tool and mode rule over the size, paint and combine controls.
    [[nodiscard]] bool widget_visible(const QWidget* widget, const VectorOptionModeRules& rules) const;
    // A key that decides the rows: fill shown and stroke shown.
    [[nodiscard]] int rows_key() const;

    void apply_to_canvas(CanvasWidget* canvas) const;
    void load(const QSettings& settings, CanvasWidget* canvas);
    void save(QSettings& settings) const;

private:
    void draw_mode_chosen(int id);
    void dash_chosen(int index);
    void alignment_chosen(int index);
    void combine_chosen(int index);
    void changed();
    [[nodiscard]] bool stroke_shown() const;
    // Tells the window's record whether the fill and stroke fields show.
    void note_shown_fields() const;

    OptionsBar& bar_;
    MainWindow& window_;
    VectorPaintSettings settings_;
    QButtonGroup* draw_group_ = nullptr;
    QDoubleSpinBox* width_spin_ = nullptr;
    QToolButton* fill_swatch_ = nullptr;
    QToolButton* stroke_swatch_ = nullptr;
    QComboBox* dash_combo_ = nullptr;
    QWidget* stroke_label_ = nullptr;
    // The stroke style presets the dash combo lists, read when it is filled.
    std::vector<StrokeStylePreset> listed_presets_;
    QComboBox* combine_combo_ = nullptr;
    QAbstractButton* auto_add_delete_ = nullptr;
    std::vector<QWidget*> draw_widgets_;
    std::vector<QWidget*> appearance_widgets_;
    std::vector<QWidget*> size_widgets_;
    std::vector<QWidget*> non_pixel_widgets_;
    QWidget* appearance_button_ = nullptr;
};

// The bar's fill and stroke options; null before the build.
[[nodiscard]] VectorPaintOptions* vector_paint_options_of(const OptionsBar& bar);

// Enables or disables the bar's stroke controls for the document and the preview lock.
void refresh_vector_stroke_controls(MainWindow& window);
// After the layer selection changed: the dash combo shows the selection's
// stroke, and the path selection tools' fill, stroke and size controls follow it.
void refresh_vector_stroke_dash_combo(MainWindow& window);
// The Stroke Presets manager through the bar's dash combo when the bar is built.
void open_stroke_preset_manager(MainWindow& window, QWidget* parent = nullptr);

// "none", "solid", "gradient", "pattern"; any other kind is "solid".
[[nodiscard]] QString vector_fill_kind_token(VectorFillKind kind);
// Exactly "gradient", "pattern" or "none"; anything else is solid.
[[nodiscard]] VectorFillKind vector_fill_kind_from_token(const QString& token);

}  // namespace velmor::ui
