#pragma once

// A main window for benchmarks, its preferences and recovery copies in
// folders of their own.

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "bench_application.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

struct BenchWindow {
    explicit BenchWindow(const char* program_name) {
        (void)offscreen_application(program_name);
        setenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8().constData(), 1);
        setenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8().constData(), 1);
        window = std::make_unique<ui::MainWindow>();
    }
    QTemporaryDir settings;
    QTemporaryDir recovery;
    std::unique_ptr<ui::MainWindow> window;
};

}  // namespace velmor::bench
