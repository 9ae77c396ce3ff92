#pragma once

// The one QApplication of a benchmark program, on the offscreen platform
// unless the environment names another.

#include <QApplication>

#include <cstdlib>

namespace velmor::bench {

inline QApplication& offscreen_application(const char* program_name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program_name), nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace velmor::bench
