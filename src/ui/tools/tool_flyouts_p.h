#pragma once

// The flyout machinery around a palette group button and its menu: the menu
// class that draws keys in their own column, the marker of the group's
// current tool, the placement right of the button, and the opener that
// implements the click, hold and hover modes, closes a hover flyout when the
// pointer leaves, moves straight to a neighbouring group's flyout and hands a
// press on another palette tool over to that tool once the menu has closed.
// None of them owns the menu or the button. GUI thread only.

#include <QDeadlineTimer>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "ui/shell/popup_input.h"
#include "ui/shell/preferences.h"

class QToolBar;
class QToolButton;

namespace velmor::ui {

// The style sheet of every flyout menu for that icon size in pixels.
[[nodiscard]] QString tool_flyout_menu_style(int icon_size);

class ToolFlyoutMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    bool painting_ = false;
};

// Marks the action `current` answers with a small square in the open menu.
class ToolFlyoutCurrentMarker : public QObject {
    Q_OBJECT

public:
    ToolFlyoutCurrentMarker(QMenu* menu, std::function<QAction*()> current);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QAction*()> current_;
    bool painting_ = false;
};

// Opens the menu two pixels right of the button, top-aligned, kept on screen.
class ToolFlyoutMenuPlacement : public QObject {
    Q_OBJECT

public:
    ToolFlyoutMenuPlacement(QMenu* menu, QToolButton* button);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QToolButton> button_;
};

class ToolFlyoutOpener : public QObject {
    Q_OBJECT

public:
    // A child of the button named "toolFlyoutOpener"; installs itself on the
    // button and the menu.
    ToolFlyoutOpener(QToolButton* button, QMenu* menu, ToolFlyoutOpenMode mode);

    void set_mode(ToolFlyoutOpenMode mode);
    [[nodiscard]] ToolFlyoutOpenMode mode() const noexcept { return mode_; }
    [[nodiscard]] bool hover_open() const noexcept { return hover_open_; }

    void open_by_hover(bool forced);
    [[nodiscard]] bool pointer_on_button() const;
    void update_opener_hover(const QPoint& global_pos);
    [[nodiscard]] QToolBar* palette() const;
    [[nodiscard]] ToolFlyoutOpener* other_opener_under_pointer() const;
    [[nodiscard]] bool handed_press_held() const;
    void clear_stale_palette_hover();
    void click_pending(int loop_level, QDeadlineTimer give_up);
    void watch_handed_press();

    // The direct child "toolFlyoutOpener" of the widget, or null.
    [[nodiscard]] static ToolFlyoutOpener* of(const QObject* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply_popup_mode();
    void track_tick();
    bool menu_event(QEvent* event);
    void button_event(QEvent* event);

    QPointer<QToolButton> button_;
    QPointer<QMenu> menu_;
    ToolFlyoutOpenMode mode_;
    QTimer hover_timer_;
    QTimer track_timer_;
    QTimer hold_timer_;
    bool armed_ = true;
    bool hover_open_ = false;
    bool press_on_button_ = false;
    bool scrolled_closed_ = false;
    bool reopen_fast_ = false;
    int outside_ms_ = 0;
    QPointer<ToolFlyoutOpener> next_opener_;
    QPointer<QToolButton> handed_target_;
    int menu_loop_level_ = 0;
};

}  // namespace velmor::ui
