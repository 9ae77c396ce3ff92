/*
 * Sets up a main window's surroundings in the order they depend on each other: application object,
 * settings and recovery folders, window, then document. The destructor takes the window down while
 * its folders still exist, then clears the settings. The text helper stands apart and makes filler
 * of an exact length.
 */
#pragma once

// A shown main window with one 800 × 600 document at 100 %, its settings and
// recovery folders in temporary places: the workspace of the text benchmarks.

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

// words repeated and cut to length characters.
inline QString repeated_text(const QString& words, int length) {
    // Whole copies are added, then the excess is cut: a 45-character sentence needs 45 copies,
    // 2025 characters, to give 2000. words must not be empty when length is above zero, or the
    // loop has no end.
    QString text;
    while (text.size() < length) {
        text += words;
    }
    text.truncate(length);
    return text;
}

class TextBenchWindow {
public:
    explicit TextBenchWindow(const char* name) {
        velmor::bench::offscreen_application(name);
        // The folders are named before the window is built, so that its constructor already finds
        // them.
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->resize(1200, 900);
        window_->show();
        QCoreApplication::processEvents();
        window_->add_document_session(velmor::Document(800, 600, velmor::PixelFormat::rgba8()), "bench.png",
                                      QString(), "Open", velmor::ui::MainWindow::SessionActivation::activate, {});
        window_->session().canvas->set_zoom(1.0);
    }
    ~TextBenchWindow() {
        // The window goes first, while the variables still name its folders; the folders
        // themselves are removed after this body, with the members.
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    TextBenchWindow(const TextBenchWindow&) = delete;
    TextBenchWindow& operator=(const TextBenchWindow&) = delete;

    velmor::ui::MainWindow& window() { return *window_; }
    velmor::ui::CanvasWidget& canvas() { return *window_->session().canvas; }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
};

}  // namespace velmor::bench
