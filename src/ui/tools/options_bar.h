#pragma once

// The tool options bar under the menu bar: its check box class, the count of
// control look-ups that missed the bar, and the builders the tool groups
// share. The bar itself is built and refreshed by the main window
// (options_bar*.cpp). GUI thread only, apart from the counter.

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "core/edit/edit_target.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/tools/options_bar_flow_layout.h"

class QLabel;
class QAction;
class QPushButton;
class QSettings;
class QToolButton;

namespace velmor::ui {

class CanvasWidget;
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

    explicit OptionsBar(MainWindow& window);
    ~OptionsBar() override;

    void build(ActionBuildContext& context);
    // Shows the active tool's controls, enables them and reads the
    // canvas-held values back with signals blocked.
    void refresh();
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

    void sync_brush_controls_from_canvas();
    void sync_mixer_combination_combo();
    void retranslate_mixer_combination_combo();
    void sync_transform_type_buttons();
    void sync_transform_controls_from_canvas();
    void apply_transform_controls_from_ui();

private:
    void build_move_options(ActionBuildContext& context);
    void build_transform_session_options();
    void build_brush_options(ActionBuildContext& context);
    void build_mixer_options(ActionBuildContext& context);
    void build_brush_smoothing_options();
    void refresh_automation_brush_presets();
    void select_brush_preset_item(int index);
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
    // The last built-in preset really applied; "tools/brushPreset".
    QString last_brush_preset_id_;
};

// The window's bar; null before the build.
[[nodiscard]] OptionsBar* options_bar_of(const MainWindow& window);
// Once per window, from the action build, after the tool palette.
void build_options_bar(MainWindow& window, ActionBuildContext& context);
// Nothing before the build.
void refresh_options_bar(MainWindow& window);

// Every check box of the bar: draws its own compact box, check mark and text.
class CheckGlyphBox : public QCheckBox {
    Q_OBJECT

public:
    CheckGlyphBox(const QString& text, QWidget* parent);
    ~CheckGlyphBox() override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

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

// The gear look of a tool button that opens its menu at once.
void make_options_menu_button(QToolButton* button);

}  // namespace velmor::ui
