#pragma once

// Driving the Layer Style dialog in tests: its parts by object name, its
// button box and the window's Layer menu entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <stdexcept>

#include "ui/window/main_window.h"

namespace velmor::ui::style_dialog_test {

template <typename T>
T& part(QWidget& dialog, const QString& name) {
    T* found = dialog.findChild<T*>(name);
    if (found == nullptr) {
        ADD_FAILURE() << "no " << name.toStdString();
        throw std::runtime_error(name.toStdString());
    }
    return *found;
}

inline void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    auto& box = *dialog.findChild<QDialogButtonBox*>();
    QTest::mouseClick(box.button(which), Qt::LeftButton);
}

// A command id, or a menu entry's object name.
inline void trigger_entry(MainWindow& window, const char* name) {
    const QString id = QString::fromLatin1(name);
    QAction* action = window.registered_action(id);
    if (action == nullptr) {
        action = window.findChild<QAction*>(id);
    }
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

}  // namespace velmor::ui::style_dialog_test
