#pragma once

// The tool options bar under the menu bar: its check box class, the count of
// control look-ups that missed the bar, and the builders the tool groups
// share. The bar itself is built and refreshed by the main window
// (options_bar*.cpp). GUI thread only, apart from the counter.

#include <QCheckBox>
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QColor>
#include <QMargins>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/brush_dynamics.h"
#include "core/edit/color_match_options.h"
#include "core/edit/edit_target.h"
#include "core/retouch/clone_source_transform.h"
#include "core/model/layer_tree.h"
#include "ui/selection/selection_mode.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_paint_settings.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/retouch_options.h"
#include "ui/tools/options_bar_flow_layout.h"

class QIcon;
class QLabel;
class QAction;
class QMenu;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;
class QSettings;
class QSlider;
class QTimer;
class QToolButton;

namespace velmor::ui {

class BrushTipLibrary;
class BrushDynamicsButton;
class BrushTipPicker;
struct ScriptStroke;
struct GradientLibraryEntry;
class CanvasWidget;
class CloneSourcePanel;
struct OptionsBarBuilder;
class MainWindow;
struct ActionBuildContext;

// The bar of one window: a child object of the window that owns the
// registrations, the session lists and the values the window keeps for the
// bar's controls (the others live in the canvas).
class OptionsBar : public QObject {
    Q_OBJECT

public:
    // One entry per registered control, in build order; an empty tool list
    // matches every tool.
    struct Registration {
        QWidget* widget = nullptr;
        std::vector<CanvasTool> tools;
    };
    struct ToolSettings {
        PaintMode paint_mode;
        int smudge_strength = 50;
        int smoothing = 0;
        bool pulled_string = false;
        bool catch_up = true;
        bool catch_up_end = false;
        bool zoom_adjust = true;
        int mixer_wet = 50;
        int mixer_load = 50;
        int mixer_mix = 50;
        int mixer_flow = 100;
        int transform_interpolation = 2;
    };

    // The window's values of the selection tools and the Eyedropper; the
    // per-tool arrays are indexed by CanvasWidget::selection_tool_index.
    struct SelectionSettings {
        std::array<int, 11> modes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        std::array<int, 11> tool_feather{};
        std::array<bool, 11> tool_antialias{true, true, true, true, true, true, true, true, true, true, true};
        int feather = 0;
        bool antialias = true;
        int corner_radius = 0;
        int marquee_style = 0;  // MarqueeStyle
        int fixed_width = 1024;
        int fixed_height = 768;
        double ratio_width = 1.0;
        double ratio_height = 1.0;
        int brush_size = 40;
        int brush_hardness = 100;
        int brush_opacity = 100;
        QColor overlay_color{255, 0, 0};
        int overlay_opacity = 50;
        int eyedropper_sample_size = 1;
        SampleLayers eyedropper_sample_layers = SampleLayers::all;
        bool picks_background = false;
        bool show_sample_ring = true;
    };
    // The Red Eye and toning tools' values, kept by the window.
    struct ToningSettings {
        int pupil_size = 50;
        int darken_amount = 50;
        int strength = 50;
        int tone_range = 1;  // LocalToneRange
        bool protect_tones = true;
        int sponge_mode = 1;  // SpongeMode
        bool vibrance = true;
    };
    // The canvas-held options a canvas that becomes active takes over from
    // the one active before.
    struct CanvasHeldSettings {
        bool auto_select = true;
        MoveAutoSelectTarget auto_select_target = MoveAutoSelectTarget::Layer;
        bool mixer_sample_all_layers = false;
        int wand_tolerance = 24;
        bool wand_contiguous = true;
        bool wand_sample_all_layers = false;
        int wand_sample_size = 1;
        int quick_select_size = 32;
        bool quick_select_sample_all_layers = false;
        bool quick_select_enhance_edge = false;
        bool object_select_sample_all_layers = true;
        int magnetic_lasso_width = 10;
        int magnetic_lasso_edge_contrast = 10;
        int magnetic_lasso_frequency = 57;
        int content_aware_move_mode = 0;
        int content_aware_move_destination = 0;
        bool content_aware_move_object_selection = false;
        HealingMode healing_mode = HealingMode::Normal;
        bool clone_aligned = true;
        SampleLayers retouch_sample_layers = SampleLayers::all;
        bool retouch_ignore_adjustments = false;
        PatchToolMode patch_tool_mode = PatchToolMode::Source;
        bool patch_tool_transparent = false;
    };
    // The colour-matching tools' records, kept by the window.
    struct ColorEraserSettings {
        ColorReplaceOptions color_replace;
        ColorMatchSampling color_replace_sampling = ColorMatchSampling::continuous;
        BackgroundEraserOptions background_eraser;
        ColorMatchSampling background_eraser_sampling = ColorMatchSampling::continuous;
        MagicEraserOptions magic_eraser;
    };
    // The retouching values the window keeps.
    struct RetouchSettings {
        int healing_diffusion = 5;  // 1..7
        bool clone_overlay_shown = true;
        int clone_overlay_opacity = 100;  // 1..100
        // The canvas has no source slots or source transform yet: the panel's slot and transform live here.
    };

    explicit OptionsBar(MainWindow& window);
    ~OptionsBar() override;

    void build(ActionBuildContext& context);
    // Shows the active tool's controls, enables them and reads the
    // canvas-held values back with signals blocked.
    void refresh();
    // True while a refresh runs.
    [[nodiscard]] bool refreshing() const noexcept { return refreshing_; }
    // One refresh from the event loop; none while a refresh runs or one is queued.
    void queue_refresh();
    [[nodiscard]] bool refresh_queued() const noexcept { return refresh_queued_; }
    void register_option(QWidget* widget, std::vector<CanvasTool> tools);
    // A control by object name: the bar first; a miss there is counted and
    // the whole window searched.
    [[nodiscard]] QWidget* find_control(const QString& name) const;
    [[nodiscard]] OptionsFlowContainer* content() const noexcept { return content_.data(); }
    [[nodiscard]] const std::vector<Registration>& registrations() const noexcept { return registrations_; }
    [[nodiscard]] const std::vector<QWidget*>& transform_field_widgets() const noexcept { return transform_fields_; }
    [[nodiscard]] const std::vector<QWidget*>& warp_field_widgets() const noexcept { return warp_fields_; }
    [[nodiscard]] const std::vector<QWidget*>& transform_session_widgets() const noexcept {
        return transform_session_;
    }
    [[nodiscard]] const ToolSettings& tool_settings() const noexcept { return settings_; }

    // The window's values into a canvas; the stored keys in and out.
    void apply_to_canvas(CanvasWidget* canvas);
    void load(const QSettings& settings);
    void save(QSettings& settings) const;

    [[nodiscard]] const SelectionSettings& selection_settings() const noexcept { return selection_; }
    [[nodiscard]] const ToningSettings& toning_settings() const noexcept { return toning_; }
    [[nodiscard]] const RetouchSettings& retouch_settings() const noexcept { return retouch_; }
    [[nodiscard]] const ColorEraserSettings& color_eraser_settings() const noexcept { return color_eraser_; }
    // The records into the active canvas, then a save (at once without a document).
    // The clone overlay's switch and opacity (1..100) into every canvas, then a save.
    void apply_clone_overlay_settings(bool shown, int opacity);
    // Shows the window's overlay and, with a document, the canvas's clone source in the panel.
    void refresh_clone_source_panel();
    [[nodiscard]] CloneSourcePanel* clone_source_panel() const noexcept;
    void apply_color_replace_settings();
    void apply_eraser_tool_settings();
    // The three records and both samplings into one canvas.
    void apply_color_eraser_records_to_canvas(CanvasWidget* canvas) const;
    void sync_color_replace_controls();
    void sync_eraser_tool_controls();
    // The sample combo, the healing mode combo and Ignore Adjustment Layers
    // from the canvas, signals blocked.
    void sync_retouch_sample_controls_from_canvas();
    // Clamped to 1..100, into the window, the canvas and the four controls; saved after the debounce.
    void set_red_eye_pupil_size(int percent);
    void set_red_eye_darken_amount(int percent);
    // In Fixed Ratio the parts times 1000 (at least 1 each), else the fixed size.
    [[nodiscard]] QSize marquee_fixed_size_for_canvas() const;
    [[nodiscard]] const std::vector<QWidget*>& marquee_ratio_widgets() const noexcept { return marquee_ratio_widgets_; }
    // What the shape tools show only while they draw pixels.
    [[nodiscard]] const std::vector<QWidget*>& vector_pixel_mode_widgets() const noexcept {
        return vector_pixel_mode_widgets_;
    }
    [[nodiscard]] const std::vector<QWidget*>& marquee_fixed_size_widgets() const noexcept {
        return marquee_fixed_size_widgets_;
    }
    // The tool's feather and anti-alias into the bar and the active canvas.
    void apply_selection_edge_settings_for_tool(CanvasTool tool);
    void apply_selection_modes_to_canvas(CanvasWidget* canvas) const;
    void update_selection_mode_buttons(SelectionMode mode);
    // Every open canvas gets the colour (kept opaque) and the opacity (0..100).
    void apply_selection_brush_overlay(const QColor& color, int opacity);
    // Remembers the canvas-held options of the canvas that stops being active.
    void stash_from_canvas(const CanvasWidget* canvas);

    [[nodiscard]] bool option_widget_serves_tool(const QWidget* widget, CanvasTool tool) const;
    // The brush keys' effects on the active tool's fields.
    void step_brush_size(int direction, bool large, int amount);
    void step_tool_opacity(int delta);
    void step_brush_hardness(int direction);
    // By the step in degrees, kept in (-180, 180]; false when the tool's strokes have no tip shape.
    bool rotate_brush_tip(int step);
    void step_active_tool_preset(int direction, bool to_end);
    void activate_brush_preset_tool(const QString& preset_id);

    // ---- The active brush tip (options_bar_brush_tip.cpp). Built-in tips
    // have no library entry: their shape is the window's session values.
    struct BrushTipSession {
        BrushDynamics dynamics;
        double angle = 0.0;
        double roundness = 100.0;
    };
    struct BrushOverlaySettings {
        bool overlay_shown = false;
        int overlay_opacity = 100;  // 1..100
        bool outline_shown = true;
    };
    // Empty means the built-in round tip; an unknown id falls back to it.
    // `announce` names the tip in the status bar; `apply_tool_settings`
    // takes over the entry's stored flow and airbrush.
    void set_active_brush_tip(const QString& id, bool announce, bool apply_tool_settings);
    [[nodiscard]] const QString& active_brush_tip_id() const noexcept { return active_tip_id_; }
    [[nodiscard]] const BrushTipSession& brush_tip_session() const noexcept { return tip_session_; }
    // The tip, shape kind, dynamics and base shape; nothing for null.
    void apply_brush_tip_to_canvas(CanvasWidget* canvas);
    // Writes a pending library tip angle now.
    void flush_pending_brush_rotation();
    [[nodiscard]] bool brush_rotation_pending() const noexcept { return pending_rotation_.pending; }
    // Angle wrapped into (-180, 180], roundness 1..100; a library tip stores both.
    void set_brush_tip_base_shape(double angle, int roundness);
    // An edit of a tip's dynamics and base shape: a library tip stores it, a
    // built-in tip keeps it for the session; the canvas takes it while that tip paints.
    void apply_brush_dynamics_edit(const QString& tip_id, const BrushDynamics& dynamics, double angle,
                                   double roundness);
    [[nodiscard]] const BrushOverlaySettings& brush_overlay_settings() const noexcept { return overlay_; }
    void apply_brush_overlay_settings(bool shown, int opacity);
    void apply_brush_outline_shown(bool shown);
    void sync_brush_overlay_menu();
    // The overlay and outline switches into one canvas.
    void apply_brush_overlay_to_canvas(CanvasWidget* canvas) const;
    // The brush rows of a canvas context menu (size, softness, tip roundness
    // and angle, smoothing); nothing without a canvas or for a tool without
    // the brush footprint.
    void add_brush_context_rows(QMenu& menu, CanvasTool tool);
    // Asks for an ABR file and imports its tips; the first becomes active.
    void import_brush_tips_from_abr();
    // Why the tip picker cannot be used now; empty when it can.
    [[nodiscard]] QString brush_tip_picker_reason() const;

    void sync_brush_controls_from_canvas();
    // The preset box: the window's saved-brush library (the built-in presets
    // until it is made), a separator and the two command entries; the
    // selection stays on the same id and nothing is activated.
    void refresh_automation_brush_presets();
    // A brush made the working brush: its tip, its shape for a built-in tip,
    // its mixer and smoothing values and, for a plain brush, its paint mode
    // become the window's; the preset box shows its preset when it lists it.
    void adopt_automation_brush(const ScriptStroke& stroke);
    void sync_mixer_combination_combo();
    void retranslate_mixer_combination_combo();
    void sync_transform_type_buttons();
    void sync_transform_controls_from_canvas();
    void apply_transform_controls_from_ui();

    // ---- The Gradient tool and Pattern Stamp groups (options_bar_gradient.cpp).
    // The gradient controls from the canvas, signals blocked, and the preview swatch.
    void refresh_gradient_controls_from_canvas();
    void edit_gradient_stops();
    void choose_gradient_preset();
    void apply_gradient_preset_entry(const GradientLibraryEntry& entry);
    // Steps through the gradient library in its popup order; false when the
    // presets button does not serve the active tool.
    bool step_gradient_preset(int direction, bool to_end);
    struct PatternStampSettings {
        QString pattern_id;
        bool aligned = true;
    };
    [[nodiscard]] const PatternStampSettings& pattern_stamp_settings() const noexcept { return pattern_stamp_; }
    void set_pattern_stamp_pattern_id(const QString& id) { pattern_stamp_.pattern_id = id; }
    // Only once the window's pattern library exists; an unknown id becomes the first pattern's.
    void refresh_pattern_stamp_pattern_combo();
    // Nothing for null; no pattern when the library is not made or lacks the id.
    void apply_pattern_stamp_settings_to_canvas(CanvasWidget* canvas);

    // ---- The Paint Bucket, Zoom, Rotate View and Ruler groups
    // (options_bar_view_fill.cpp, options_bar_ruler.cpp).
    // The Zoom tool's values as the window keeps them for every canvas it activates.
    struct ZoomSettings {
        bool scrubby = false;
        bool zooms_out = false;
    };
    [[nodiscard]] const ZoomSettings& zoom_settings() const noexcept { return zoom_; }
    // The angle field from the active canvas (0 without one) when they differ by 0.05 degrees or more.
    void sync_view_angle_from_canvas();
    // The seven ruler readouts and the enabling of the three ruler buttons.
    void refresh_ruler_readout();
    // The artboard fields and background from the artboard that holds the
    // active layer, else the stored new-artboard values (options_bar_artboard.cpp).
    void sync_artboard_controls();
    // A size for that artboard (a run of merged edits is one undo step), else for new artboards.
    void apply_artboard_size_option(QSize size, bool merge);
    // "white", "black", "transparent" or "other" (which asks for the colour);
    // from the Properties section it sets the selected top-level artboard's.
    void apply_artboard_background_option(const QString& key, bool from_properties = false);
    // An artboard of the stored size and background beside the others.
    void add_artboard_beside();

private:
    void build_gradient_options();
    void build_pattern_stamp_options();
    void build_move_options(ActionBuildContext& context);
    void build_transform_session_options();
    void build_brush_options(ActionBuildContext& context);
    void build_mixer_options(ActionBuildContext& context);
    void build_brush_smoothing_options();
    // The pixel opacity and softness of the box shape tools (options_bar_shape_pixels.cpp).
    void build_shape_pixel_options();
    void build_selection_options(ActionBuildContext& context);
    void build_selection_tool_options(ActionBuildContext& context);
    void build_wand_eyedropper_options(ActionBuildContext& context);
    void build_brush_key_actions();
    void build_toning_options();
    void build_artboard_options(ActionBuildContext& context);
    // The next artboard field edit makes a new undo step.
    void end_artboard_size_run();
    void build_fill_options();
    void build_view_options();
    void build_ruler_options();
    void sync_fill_and_zoom_controls();
    void load_fill_and_zoom(const QSettings& settings, CanvasWidget* canvas);
    void save_fill_and_zoom(QSettings& settings, const CanvasWidget& canvas) const;
    void build_retouch_options(ActionBuildContext& context);
    void build_clone_source_button(const OptionsBarBuilder& build);
    void sync_retouch_controls();
    void build_color_replace_mode_option();
    void build_color_eraser_options();
    void load_color_eraser(const QSettings& settings);
    void save_color_eraser(QSettings& settings) const;
    void load_retouch(const QSettings& settings, CanvasWidget* canvas);
    void save_retouch(QSettings& settings) const;
    void build_healing_mode_options(const CanvasWidget* defaults);
    void build_vector_mode_options();
    void sync_vector_mode_combo();
    void load_vector_mode(const QSettings& settings);
    void sync_red_eye_controls();
    void sync_toning_controls();
    void apply_toning_to_canvas(CanvasWidget* canvas) const;
    void load_toning(const QSettings& settings);
    void save_toning(QSettings& settings) const;
    // The debounced save with a document, at once without one.
    void schedule_window_tool_settings_save();
    void apply_marquee_style_controls();
    void apply_selection_edge_controls(bool save_at_once);
    void apply_selection_to_canvas(CanvasWidget* canvas);
    void choose_selection_brush_overlay_color();
    void load_selection(const QSettings& settings, CanvasWidget* canvas);
    void save_selection(QSettings& settings) const;
    void save_window_tool_settings();
    void sync_selection_controls();
    [[nodiscard]] bool marquee_option_widget_visible(const QWidget* widget) const;
    // The pixel-mode widgets show for the shape tools only in Pixels mode.
    [[nodiscard]] bool vector_option_widget_visible(const QWidget* widget, CanvasTool tool) const;
    void select_brush_preset_item(int index);
    void attach_brush_tip_picker(BrushTipPicker* picker);
    void sync_brush_tip_picker();
    void attach_brush_dynamics_button(BrushDynamicsButton* button);
    // The active tip (entry or built-in session) and the tool's support into the Dynamics button.
    void sync_brush_dynamics_button();
    void build_brush_overlay_entries(QMenu* menu);
    void load_brush_tip(const QSettings& settings);
    void save_brush_tip(QSettings& settings) const;
    [[nodiscard]] bool brush_tip_uses_session() const;
    [[nodiscard]] BrushTipLibrary* brush_tip_library_if_made() const;
    [[nodiscard]] CanvasWidget* canvas() const;

    MainWindow& window_;
    QPointer<OptionsFlowContainer> content_;
    std::vector<Registration> registrations_;
    std::vector<QWidget*> transform_fields_;
    std::vector<QWidget*> warp_fields_;
    std::vector<QWidget*> transform_session_;
    std::vector<QPushButton*> transform_type_buttons_;
    QPushButton* warp_mode_button_ = nullptr;
    bool syncing_transform_controls_ = false;
    ToolSettings settings_;
    SelectionSettings selection_;
    ToningSettings toning_;
    RetouchSettings retouch_;
    QPointer<CloneSourcePanel> clone_source_panel_;
    ColorEraserSettings color_eraser_;
    QSpinBox* red_eye_pupil_spin_ = nullptr;
    QSlider* red_eye_pupil_slider_ = nullptr;
    QSpinBox* red_eye_darken_spin_ = nullptr;
    QSlider* red_eye_darken_slider_ = nullptr;
    QSpinBox* local_strength_spin_ = nullptr;
    QComboBox* tone_range_combo_ = nullptr;
    QCheckBox* protect_tones_check_ = nullptr;
    QComboBox* sponge_mode_combo_ = nullptr;
    QCheckBox* vibrance_check_ = nullptr;
    QSpinBox* artboard_width_spin_ = nullptr;
    QSpinBox* artboard_height_spin_ = nullptr;
    QComboBox* artboard_background_combo_ = nullptr;
    QCheckBox* show_transform_controls_check_ = nullptr;
    QCheckBox* snap_check_ = nullptr;
    QCheckBox* auto_nest_check_ = nullptr;
    QSpinBox* fill_opacity_spin_ = nullptr;
    QSlider* fill_opacity_slider_ = nullptr;
    QSpinBox* fill_softness_spin_ = nullptr;
    QSlider* fill_softness_slider_ = nullptr;
    QSpinBox* fill_tolerance_spin_ = nullptr;
    QCheckBox* fill_contiguous_check_ = nullptr;
    ZoomSettings zoom_;
    QAction* zoom_in_action_ = nullptr;
    QAction* zoom_out_action_ = nullptr;
    QCheckBox* zoom_scrubby_check_ = nullptr;
    QDoubleSpinBox* view_angle_spin_ = nullptr;
    // True only while the window writes the canvas's angle into the field.
    bool syncing_view_angle_ = false;
    std::array<QLabel*, 7> ruler_values_{};
    QPushButton* ruler_straighten_layer_button_ = nullptr;
    QPushButton* ruler_straighten_image_button_ = nullptr;
    QPushButton* ruler_clear_button_ = nullptr;
    // The state the rows were computed for (all bits: none yet) and each tool's row.
    bool refreshing_ = false;
    bool refresh_queued_ = false;
    std::uint64_t rows_key_ = ~0ULL;
    // The tool and vector mode the shape controls were last brought up to date for.
    int vector_sync_tool_ = -1;
    int vector_sync_mode_ = -1;
    std::vector<int> row_of_tool_;
    std::optional<CanvasHeldSettings> held_;
    std::array<QAction*, 4> mode_actions_{};
    std::vector<QWidget*> marquee_ratio_widgets_;
    std::vector<QWidget*> vector_pixel_mode_widgets_;
    std::vector<QWidget*> marquee_fixed_size_widgets_;
    QSpinBox* mixer_mix_spin_ = nullptr;
    QSpinBox* feather_spin_ = nullptr;
    QCheckBox* antialias_check_ = nullptr;
    QSpinBox* corner_radius_spin_ = nullptr;
    QComboBox* style_combo_ = nullptr;
    QDoubleSpinBox* ratio_width_spin_ = nullptr;
    QDoubleSpinBox* ratio_height_spin_ = nullptr;
    QSpinBox* fixed_width_spin_ = nullptr;
    QSpinBox* fixed_height_spin_ = nullptr;
    QComboBox* wand_sample_combo_ = nullptr;
    QPushButton* overlay_button_ = nullptr;
    QPushButton* foreground_button_ = nullptr;
    QPushButton* background_button_ = nullptr;
    // The last built-in preset really applied; "tools/brushPreset".
    QString last_brush_preset_id_;
    QString active_tip_id_;
    BrushTipSession tip_session_;
    BrushOverlaySettings overlay_;
    struct PendingRotation {
        QString tip_id;
        double angle = 0.0;
        bool pending = false;
    } pending_rotation_;
    QTimer* rotation_timer_ = nullptr;
    QPointer<BrushTipLibrary> tip_library_;
    QPointer<BrushTipPicker> tip_picker_;
    QPointer<BrushDynamicsButton> dynamics_button_;
    PatternStampSettings pattern_stamp_;
    QString current_gradient_preset_id_;  // the library entry last applied
    QPointer<QObject> watched_pattern_library_;
};

// The window's bar; null before the build.
[[nodiscard]] OptionsBar* options_bar_of(const MainWindow& window);
// Once per window, from the action build, after the tool palette.
void build_options_bar(MainWindow& window, ActionBuildContext& context);
// Nothing before the build.
void refresh_options_bar(MainWindow& window);
// While one lives (they nest), a refresh of the bar is noted on the window
// as inside a batch of panel refreshes; the batch's closing runs it once.
class OptionsBarRefreshHold {
public:
    OptionsBarRefreshHold() noexcept;
    ~OptionsBarRefreshHold();
    OptionsBarRefreshHold(const OptionsBarRefreshHold&) = delete;
    OptionsBarRefreshHold& operator=(const OptionsBarRefreshHold&) = delete;
};

// Every check box of the bar: draws its own compact box, check mark and text.
class CheckGlyphBox : public QCheckBox {
    Q_OBJECT

public:
    CheckGlyphBox(const QString& text, QWidget* parent);
    ~CheckGlyphBox() override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    mutable QString measured_text_;
    mutable int measured_advance_ = -1;
};

// The crop preset combo: the closed box elides its current text at the right.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ElidingComboBox(QWidget* parent);
    ~ElidingComboBox() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Runs its callback once, at the first mouse press, key press or wheel turn
// on the watched widget (its parent), then lets the event go on.
class FirstUseHook : public QObject {
    Q_OBJECT

public:
    FirstUseHook(QWidget* watched, std::function<void()> callback);
    ~FirstUseHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> callback_;
};

// "normal", "replace", "multiply", "screen", "darken", "lighten", "color",
// "luminosity"; any other text (case matters) is normal.
[[nodiscard]] QString healing_mode_token(HealingMode mode);
[[nodiscard]] HealingMode healing_mode_from_token(const QString& token);

// "shape" (0), "path" (1), "pixels" (2); any other text is shape.
[[nodiscard]] QString vector_tool_mode_token(int mode);
[[nodiscard]] int vector_tool_mode_from_token(const QString& token);

// "Point Sample" for 1, "%1 by %1 Average" otherwise, translated.
[[nodiscard]] QString eyedropper_sample_size_text(int size);
// The seven sample sizes 1, 3, 5, 11, 31, 51 and 101; the size's item, else the first.
void fill_sample_size_combo(QComboBox* combo, int size);
// The item whose data equals the value, else the first; signals blocked.
void select_combo_data(QComboBox* combo, const QVariant& value);

// How far a control's visible ink lies inside its left and right edges (top
// and bottom stay 0); the flow centres separators between these.
[[nodiscard]] QMargins options_bar_ink_insets(const QWidget& widget);
// The first and last columns of the area in which the control, rendered over
// the bar's background, differs from it by more than 30; none while such a
// rendering is already under way.
[[nodiscard]] std::optional<std::pair<int, int>> painted_ink_columns(const QWidget& widget, const QRect& area);
// The first and last columns with an alpha of 17 or more; the whole width when none (cached).
[[nodiscard]] std::pair<int, int> icon_ink_columns(const QIcon& icon, const QSize& size);

// One more look-up that had to search the whole window.
void note_options_bar_window_search();
[[nodiscard]] long long options_bar_window_searches_for_testing();

// Runs at the start of the bar's build, before any group: tests register the
// menu actions the bar mirrors there. Null removes it.
void set_options_bar_prebuild_hook_for_testing(std::function<void(MainWindow&)> hook);

// The bar's property names.
inline constexpr char kOptionsBarButtonProperty[] = "optionsBarButton";
inline constexpr char kOptionsBarMirrorsActionProperty[] = "optionsBarMirrorsAction";
inline constexpr char kOptionsSessionButtonProperty[] = "optionsSessionButton";
inline constexpr char kOptionsBarAllowedWhileLockedProperty[] = "optionsBarAllowedWhileLocked";
inline constexpr char kOptionsBarMenuButtonProperty[] = "optionsBarMenuButton";
inline constexpr char kOptionLabelProperty[] = "optionLabel";
inline constexpr char kOptionsBarKeyboardFocusProperty[] = "optionsKeyboardFocus";
inline constexpr char kOptionsBarFocusTextProperty[] = "velmor.optionsFocusText";
inline constexpr char kOptionsBarFramedButtonProperty[] = "optionsBarFramedButton";
inline constexpr char kOptionsBarSwatchProperty[] = "optionsBarSwatch";

// The gear look of a tool button that opens its menu at once.
void make_options_menu_button(QToolButton* button);

}  // namespace velmor::ui
