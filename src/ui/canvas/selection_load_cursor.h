#pragma once

// The load-selection pointer over a thumbnail while Control is held: a
// Control-click there loads the layer's or channel's pixels as a selection,
// and Shift, Alt or both choose how it combines with the current one. The
// cursor follows the modifier keys at once, also while the mouse rests.
// GUI thread only.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmor::ui {

// 3 (intersect) for Shift+Alt, 2 (subtract) for Alt, 1 (add) for Shift,
// else 0 (new); Control and Meta do not count.
[[nodiscard]] int thumbnail_click_selection_operation(Qt::KeyboardModifiers modifiers);

class SelectionLoadCursor {
public:
    // The widget under a global position that can load a selection, or null.
    using WidgetAt = std::function<QWidget*(QPoint)>;
    // A widget whose cursor another feature controls; never unset here.
    using CursorOwner = std::function<const QWidget*()>;
    using ModifiersChanged = std::function<void(Qt::KeyboardModifiers)>;

    SelectionLoadCursor(WidgetAt widget_at, CursorOwner cursor_owner, ModifiersChanged modifiers_changed);
    ~SelectionLoadCursor();
    SelectionLoadCursor(const SelectionLoadCursor&) = delete;
    SelectionLoadCursor& operator=(const SelectionLoadCursor&) = delete;

    void update(QPoint global_position, Qt::KeyboardModifiers modifiers);
    void clear();
    // An application-wide watcher of Shift, Control and Alt.
    void watch_modifier_keys(bool on);

    [[nodiscard]] int operation() const noexcept { return operation_; }
    [[nodiscard]] QWidget* widget() const noexcept { return widget_.data(); }
    [[nodiscard]] bool watching() const noexcept { return watcher_ != nullptr; }

private:
    void release_widget();

    WidgetAt widget_at_;
    CursorOwner cursor_owner_;
    ModifiersChanged modifiers_changed_;
    QPointer<QWidget> widget_;
    int operation_ = -1;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace velmor::ui
