#pragma once

// A tool window owned by the main window, deleted on close: the open one of
// that object name, skipping a closed one that lingers, hidden, until its
// deferred deletion.

#include <QString>
#include <QWidget>

namespace velmor::ui {

template <class Window>
[[nodiscard]] Window* open_child_window(const QWidget& owner, const QString& object_name) {
    for (Window* window : owner.findChildren<Window*>(object_name, Qt::FindDirectChildrenOnly)) {
        if (!window->isHidden()) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui
