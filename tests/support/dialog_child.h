#pragma once

// Finding a dialog's named child in tests: a missing one fails the test and
// ends the answer that looked for it.

#include <gtest/gtest.h>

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

}  // namespace velmor::test
