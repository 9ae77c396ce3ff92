#pragma once

// Finding a dialog's named child in tests: a missing one fails the test and
// ends the answer that looked for it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLatin1String>
#include <QWidget>

#include <stdexcept>

namespace velmor::test {

template <typename T>
T& dialog_child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        ADD_FAILURE() << "no " << name;
        throw std::runtime_error(name);
    }
    return *found;
}

// Clicks the dialog's button with that text; fails the test when there is none.
inline void click_button(QWidget& dialog, const QString& text) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

}  // namespace velmor::test
