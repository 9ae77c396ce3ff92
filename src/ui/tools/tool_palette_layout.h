#pragma once

// What the tool palette shows and where: one slot per tool group or single
// tool, turned into tool-bar items in one or two columns, tools the user hid
// left out, and overflow handled by scrolling whole items (with arrows, the
// wheel and an expand band) or by the tool bar's own extension button. The
// expanded state is that button's checked state. When buttons move under a
// resting pointer the layout sends the leave, enter and status-tip events the
// framework would only send on the next mouse move.
//
// Every widget is held through a guarded pointer; an operation whose object
// is gone does nothing (queries answer false, 0 or -1). GUI thread only;
// deferred work runs from zero-delay calls bound to the layout.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "ui/tools/tool_palette_customization.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidgetAction;

namespace velmor::ui {

// The up arrow, the down arrow and the expand band of a scrolling palette.
class ToolPaletteScrollArrow : public QWidget {
    Q_OBJECT

public:
    enum class Direction : int { Up = 0, Down = 1, Expand = 2 };

    ToolPaletteScrollArrow(Direction direction, QWidget* parent);

    [[nodiscard]] QSize sizeHint() const override;

    std::function<void()> on_click;
    Direction direction;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ToolPaletteLayout : public QObject {
    Q_OBJECT

public:
    struct Slot {
        int section = 0;
        QToolButton* button = nullptr;
        QMenu* menu = nullptr;  // null for a single tool
        QList<QAction*> members;
        QAction* cycle_action = nullptr;
        QWidgetAction* group_action = nullptr;
        // One plain button per member, for ungrouped display; empty when the
        // slot has no menu or the counts differ.
        QList<QToolButton*> member_buttons;
        QList<QWidgetAction*> member_actions;
    };

    struct Item {
        QAction* action = nullptr;
        bool separator = false;
        QWidget* row = nullptr;  // the two-column row, or null
    };

    // Installs itself on the tool bar and its extension button; the stash
    // owns every button not shown.
    ToolPaletteLayout(QToolBar* toolbar, QWidget* stash);

    // Once per group or single tool, in palette order, before the first apply.
    void add_slot(int section, QToolButton* button, QMenu* menu, const QList<QAction*>& members,
                  QAction* cycle_action, const QList<QToolButton*>& member_buttons);
    void prepare_button(QToolButton* button);

    [[nodiscard]] bool tool_hidden(const QAction* action) const;
    [[nodiscard]] QList<QAction*> visible_members(const Slot& slot) const;
    [[nodiscard]] std::vector<std::pair<QToolButton*, QWidgetAction*>> shown_buttons(const Slot& slot) const;
    // The visible members of the slot of that button, all of them when none
    // is visible; empty when no slot has that button.
    [[nodiscard]] QList<QAction*> cycle_members(const QToolButton* button) const;
    void refresh_flyout(const Slot& slot);

    // Rebuilds the palette for the customization, collapsed and unscrolled.
    void apply(const ToolPaletteCustomization& customization);

    void clear_items();
    void build_items();
    void apply_scroll();
    void update_extension_band();
    void update_bottom_reserve();
    void schedule_scroll_update();
    void update_scroll_state();
    void place_arrows();
    void expand();
    void sync_hover_to_pointer();

    [[nodiscard]] bool scroll_mode() const noexcept { return customization_.wheel_scroll; }
    [[nodiscard]] bool scroll_arrows_shown() const noexcept {
        return scroll_mode() && customization_.show_scroll_arrows;
    }
    [[nodiscard]] bool expand_row_shown() const noexcept { return scroll_mode() && customization_.show_expand_button; }
    [[nodiscard]] bool expanded() const;
    [[nodiscard]] int scrollable_count() const;
    [[nodiscard]] bool can_scroll_up() const;
    [[nodiscard]] bool can_scroll_down() const;
    // Positive steps scroll down; true when something moved.
    bool scroll_by(int steps);
    // One step per 120 of angle delta, the rest kept; a positive delta
    // scrolls toward the top. False outside scroll mode.
    bool scroll_by_wheel(int delta);

    // The tool bar's direct child named "toolPaletteLayout"; null otherwise.
    [[nodiscard]] static ToolPaletteLayout* of(const QToolBar* toolbar);
    // Widgets below the tool bar marked under the mouse that are hidden or
    // do not contain the global point.
    [[nodiscard]] static QList<QWidget*> stale_hover_widgets(const QToolBar* toolbar, const QPoint& global_pos);

    // The two-column rows' centre in tool-bar coordinates; -1 when unset.
    [[nodiscard]] double footer_center_x() const;
    // The bottom of the last tool row in two columns without overflow; -1 otherwise.
    [[nodiscard]] int tools_bottom() const;

    [[nodiscard]] int scroll_offset() const noexcept { return scroll_offset_; }
    [[nodiscard]] int bottom_reserve() const noexcept { return bottom_reserve_; }
    [[nodiscard]] const ToolPaletteCustomization& customization() const noexcept { return customization_; }
    [[nodiscard]] const std::vector<Slot>& slots_list() const noexcept { return slots_; }
    [[nodiscard]] const std::vector<Item>& items() const noexcept { return items_; }
    [[nodiscard]] QToolButton* extension_button() const { return extension_button_.data(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Called after every scroll-state update and whenever the bottom reserve changes.
    std::function<void()> on_geometry_changed;

private:
    [[nodiscard]] const Slot* slot_of(const QToolButton* button) const;
    [[nodiscard]] int spacing() const;
    void scroll_down_one();

    QPointer<QToolBar> toolbar_;
    QPointer<QWidget> stash_;
    QPointer<QToolButton> extension_button_;
    QAction* up_arrow_action_ = nullptr;
    QPointer<ToolPaletteScrollArrow> up_arrow_;
    QPointer<ToolPaletteScrollArrow> down_arrow_;
    QPointer<ToolPaletteScrollArrow> expand_arrow_;
    std::vector<Slot> slots_;
    std::vector<Item> items_;
    ToolPaletteCustomization customization_;
    int scroll_offset_ = 0;
    int wheel_remainder_ = 0;
    int bottom_reserve_ = 0;
    bool update_scheduled_ = false;
    bool hover_resync_pending_ = false;
};

}  // namespace velmor::ui
