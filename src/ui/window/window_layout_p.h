#pragma once

// The window's arrangement: the panel column's width and floors, the window
// geometry kept on screen, the screen modes' chrome record and hint, the
// saved panel layout and the Window menu's panel entries. The state lives in
// one companion object of the window, made on first use.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QSplitter;
class QToolBar;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace velmor::ui {

class MainWindow;
class PanelColumn;

// What Standard mode showed, taken when a full-screen mode is entered.
struct StandardScreenChrome {
    bool maximized = false;
    QRect normal_geometry;
    bool menu_bar_visible = true;
    bool panel_column_visible = true;
    int panel_column_width = 0;
    bool tab_bar_visible = true;
    bool status_bar_visible = true;
    std::vector<std::pair<QPointer<QToolBar>, bool>> toolbars;
};

// The translucent note that tells how to leave full screen; it fades out.
class ScreenModeHint : public QWidget {
public:
    explicit ScreenModeHint(QWidget* parent);
    void show_text(const QString& text, QWidget* anchor);
    void hide_hint();
    [[nodiscard]] QString text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QString text_;
    QPointer<QWidget> anchor_;
    QTimer* timer_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    double opacity_ = 1.0;
};

class WindowLayoutState : public QObject {
public:
    explicit WindowLayoutState(MainWindow& window);

    MainWindow& window;

    // Column width and floors.
    int right_column_width = 0;
    bool right_column_follows_default = true;
    int right_column_default_width = 0;
    int layers_panel_scroll_room = -1;
    int layers_panel_floor = 240;
    int layers_panel_layout_height = 0;

    // The arrangement panel creation made, captured once.
    bool defaults_captured = false;
    QStringList default_hidden_panels;
    QStringList default_collapsed_panels;
    QStringList default_section_order;
    QList<QStringList> default_tab_groups;

    // Window menu entries.
    QList<QPointer<QAction>> window_panel_actions;
    QList<QPointer<QAction>> window_toolbar_actions;
    QPointer<QAction> toolbar_separator;
    QPointer<QAction> titles_separator;
    QPointer<QAction> show_panel_titles_action;
    QPointer<QAction> reset_panels_action;

    // Screen modes.
    std::optional<StandardScreenChrome> standard_chrome;
    QPointer<ScreenModeHint> screen_mode_hint;
    bool screen_mode_switching = false;
    bool screen_mode_sync_pending = false;
    // The platform left full screen: back to Standard without changing the window's state.
    bool screen_mode_syncing = false;
    int panels_hidden_column_width = 0;
    bool shortcut_host_on = false;
    QList<QPointer<QAction>> shortcut_host_actions;
    QElapsedTimer screen_mode_timer;

    // Wayland: a stored maximised state waits for the first show, whose
    // size check runs once.
    bool pending_maximize = false;
    bool wayland_first_show_done = false;

    // The menu bar's empty part as the title bar: drags move the window,
    // double clicks maximise, restore or leave full screen. Kept as a plain
    // object: the filter compares it with every watched object, also while
    // the bar is being destroyed and no longer is a QMenuBar.
    QPointer<QObject> title_bar;
    bool title_bar_pressed = false;
    bool title_bar_moving = false;
    QPoint title_bar_press;
    QPoint title_bar_window_start;

protected:
    // Close handling, Escape out of full screen, the column's show and the title bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle_title_bar_event(QEvent* event);
    void handle_first_wayland_show();
    // The layers panel asked for a new layout: its floor follows its layout's minimum height.
    void handle_layers_panel_layout_request(QWidget& panel);
};

[[nodiscard]] WindowLayoutState& window_layout_state(MainWindow& window);

// ---- The platform's frame: the window draws no edges or buttons of its own.
// No window edge to drag by hand: never consumes the event.
[[nodiscard]] bool handle_window_resize_event(MainWindow& window, QObject* watched, QEvent* event);
// There are no window control buttons to place in the menu bar.
void position_window_chrome_controls(MainWindow& window);
// No edge-resize cursor is ever set, so the application's cursor stays as it is.
void clear_window_resize_cursor(MainWindow& window);

// ---- Geometry and column width.
// Menu bar coordinates; false over menu titles and the overflow button.
[[nodiscard]] bool title_bar_drag_area_contains(MainWindow& window, const QPoint& point);
// Shows a maximised window normal with the pointer at the same share of its width.
void restore_maximized_under_cursor(MainWindow& window, const QPoint& global);
[[nodiscard]] QSplitter* workspace_splitter(const MainWindow& window);
[[nodiscard]] bool wayland_platform();
[[nodiscard]] int available_window_height(const MainWindow& window);
void clamp_window_to_available_screen(MainWindow& window);
void save_window_geometry(MainWindow& window);
bool restore_window_geometry(MainWindow& window);
// The column width inside [120, max(120, window width - 260)].
[[nodiscard]] int clamped_right_column_width(const MainWindow& window, int width);
void apply_right_column_width(MainWindow& window, int width);
// Gives the column this width without recording it.
void restore_panel_column_width(MainWindow& window, int width);
void reapply_right_dock_stack_width(MainWindow& window);
void refresh_layers_panel_floor(MainWindow& window);
// The layers panel's layout requests reach the companion from now on.
void watch_layers_panel_layout(MainWindow& window);

// ---- Panel layout.
[[nodiscard]] bool panel_layout_persists();
void capture_default_panel_arrangement(MainWindow& window);
[[nodiscard]] QStringList collapsed_panel_names(const PanelColumn* column);
void apply_collapsed_panels(PanelColumn* column, const QStringList& names);
void set_panel_titles_visible(MainWindow& window, bool visible);
void write_panel_layout(MainWindow& window);
void read_panel_layout(MainWindow& window);
void save_panel_layout(MainWindow& window);
void restore_panel_layout(MainWindow& window);
void reset_panels(MainWindow& window);
// Panels shown, standard chrome back, geometry then layout saved.
void run_window_close_handling(MainWindow& window);

// ---- Window menu panel entries.
void install_window_panel_entries(MainWindow& window);
void sort_window_panel_entries(MainWindow& window);
[[nodiscard]] QList<QAction*> sorted_window_panel_actions(MainWindow& window);
void toggle_window_panel(MainWindow& window, const QString& id);
void show_panel(MainWindow& window, const QString& id);
// With a document: the brush tips window, the Brush chosen first unless the
// tool paints with a tip.
void show_brush_tips_window(MainWindow& window);
// The Brush Dynamics and Effects window, with the Brush made the active tool.
void show_brush_settings_window(MainWindow& window);
// The sorted entries, the toolbar toggles and the two layout commands.
void add_window_panel_menu_tail(MainWindow& window, QMenu& menu);

// ---- Screen modes.
// Hides the hint and shows the bars Standard mode had, staying in the mode.
void restore_standard_screen_chrome(MainWindow& window);
void show_screen_mode_hint(MainWindow& window);
void hide_screen_mode_hint(MainWindow& window);
// The tool palette's "screenModeButton", when there is one: the mode's icon
// and a tool tip naming the mode and the cycle key.
void refresh_screen_mode_button(MainWindow& window, const QAction* mode_action);
// Whether a yielding command's key is left to the focused widget: always on
// the start screen and inside a dialog; not on a canvas, a window, a button
// or a tab bar.
[[nodiscard]] bool canvas_key_command_yields(MainWindow& window, const QKeyEvent& event);
// Outside Standard, with no popup and no modal widget: back to Standard.
bool exit_full_screen_on_escape(MainWindow& window);
// While bars are hidden every registered command's action is also the
// window's own, so that its shortcut stays active.
void set_screen_mode_shortcut_host(MainWindow& window, bool on);
// After a window state change outside Standard: when the platform took the
// window out of full screen, the mode follows, 300 ms later and never sooner
// than 1500 ms after the last mode change.
void schedule_screen_mode_window_state_sync(MainWindow& window);

// ---- Properties panel: the shape size, layer size and live shape rows, added
// to the panel's layout; their fields start disabled.
void build_properties_editing_rows(MainWindow& window, QWidget* panel, QVBoxLayout* layout);

}  // namespace velmor::ui
