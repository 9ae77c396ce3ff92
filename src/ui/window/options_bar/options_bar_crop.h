#pragma once

// The Crop tool's options in the bar: presets, the ratio or pixel size of the
// crop box, the composition overlay and its menu of cropped-area, shield and
// move-image options, what a crop deletes, and Apply and Cancel. The window
// keeps the settings (this object, a child of the bar) and hands them to every
// canvas; the box itself is the active canvas's crop session. GUI thread only.

#include <QObject>
#include <QPointer>

#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/tools/crop_presets.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QMenu;
class QPushButton;
class QSettings;
class QSpinBox;
class QToolButton;
class QWidget;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;
class OptionsBar;
class UnitIntSpinBox;

struct CropToolSettings {
    int style = 0;             // 0 Ratio, 1 Size
    double ratio_width = 0.0;  // 0..10000, 0 free
    double ratio_height = 0.0;
    bool delete_pixels = true;
    bool delete_layers = false;
    int overlay_kind = 1;  // CanvasWidget::CropOverlay, 0..6
    int overlay_turn = 0;  // quarter turns 0..3
    bool overlay_while_dragging = false;
    CropOverlayOptions overlay_options;
};

class CropToolOptions : public QObject {
    Q_OBJECT

public:
    CropToolOptions(OptionsBar& bar, MainWindow& window);
    ~CropToolOptions() override;

    void build();
    // The Perspective Crop group, directly after the Crop group.
    void build_perspective();
    [[nodiscard]] bool perspective_show_grid() const noexcept { return perspective_show_grid_; }
    // The width, height and resolution fields the perspective crop's commit reads; 0 is not given.
    [[nodiscard]] int perspective_width() const;
    [[nodiscard]] int perspective_height() const;
    [[nodiscard]] double perspective_resolution() const;
    [[nodiscard]] const CropToolSettings& settings() const noexcept { return settings_; }
    // In Size style the box is free whatever ratio is stored.
    [[nodiscard]] double effective_ratio_width() const noexcept;
    [[nodiscard]] double effective_ratio_height() const noexcept;
    // The link button counts only in Size style.
    [[nodiscard]] bool size_link_active() const;
    // The ratio fields only in Ratio style, the size fields only in Size style.
    [[nodiscard]] bool widget_visible(const QWidget* widget) const;
    // The enabling and values that follow the canvas's crop box; from the bar's refresh.
    void refresh(bool allowed);
    void apply_preset_row(int index);
    // Refills the preset combo from the preset rows, the user's presets among them.
    void rebuild_preset_combo();
    // In Ratio style (0) or Size style (1) with the stored ratio, into the canvas and the settings.
    void set_style_and_ratio(int style, double width, double height);
    // A committed width (or height) of the box: the other side follows the link.
    void handle_size_value_changed(bool width, int value);
    // Clamped, made opaque, into every open canvas; the menu follows; saved after the debounce.
    void apply_overlay_options(const CropOverlayOptions& options);
    // The guide kind, turn and show mode into the active canvas, the combo and the menu.
    void apply_guide_options();
    void next_overlay();
    void choose_shield_color();
    void apply_to_canvas(CanvasWidget* canvas) const;
    void load(const QSettings& settings);
    void save(QSettings& settings) const;

private:
    void ratio_fields_changed();
    void swap_ratio();
    void swap_size();
    void sync_preset_combo();
    // Save Preset... (true) or Delete Preset, run once the combo's activation is over.
    void run_preset_command(bool save);
    void sync_overlay_controls();
    void sync_guide_entries_enabled(bool allowed);
    void store_overlay_settings();

    OptionsBar& bar_;
    MainWindow& window_;
    CropToolSettings settings_;
    std::vector<QWidget*> ratio_widgets_;
    std::vector<QWidget*> size_widgets_;
    QComboBox* preset_combo_ = nullptr;
    QDoubleSpinBox* ratio_width_spin_ = nullptr;
    QDoubleSpinBox* ratio_height_spin_ = nullptr;
    QToolButton* ratio_swap_button_ = nullptr;
    UnitIntSpinBox* width_spin_ = nullptr;
    UnitIntSpinBox* height_spin_ = nullptr;
    QToolButton* size_swap_button_ = nullptr;
    QPushButton* link_button_ = nullptr;
    QPushButton* straighten_button_ = nullptr;
    QComboBox* overlay_combo_ = nullptr;
    std::vector<QAbstractButton*> delete_checks_;  // Delete Cropped Pixels, Delete Off-Canvas Layers
    QPushButton* apply_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPointer<QMenu> menu_;
    QAction* next_action_ = nullptr;
    QAction* turn_action_ = nullptr;
    QAction* show_always_action_ = nullptr;
    QAction* show_while_dragging_action_ = nullptr;
    QAction* cropped_area_action_ = nullptr;
    QAction* shield_action_ = nullptr;
    QAction* move_image_action_ = nullptr;
    QPushButton* shield_color_button_ = nullptr;
    QSpinBox* shield_opacity_spin_ = nullptr;
    bool perspective_show_grid_ = true;
    UnitIntSpinBox* perspective_width_spin_ = nullptr;
    UnitIntSpinBox* perspective_height_spin_ = nullptr;
    QDoubleSpinBox* perspective_resolution_spin_ = nullptr;
    QAbstractButton* perspective_grid_check_ = nullptr;
    QToolButton* perspective_turn_button_ = nullptr;
    QPushButton* perspective_apply_button_ = nullptr;
    QPushButton* perspective_cancel_button_ = nullptr;
};

// The bar's crop options; null before the build.
[[nodiscard]] CropToolOptions* crop_tool_options_of(const OptionsBar& bar);

}  // namespace velmor::ui
