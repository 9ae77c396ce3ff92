#pragma once

// A shown main window with one 4096 × 4096 document of 50 full-size layers
// (the layers share their pixels until one is written), fitted to the view
// with the Brush chosen: the workspace of the canvas benchmarks.

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

inline QApplication& application() { return velmor::bench::offscreen_application("canvas_bench"); }

// The shown window holding the benchmark document.
class Workspace {
public:
    Workspace() : Workspace(fifty_layers()) {}
    // The shown window holding `document`.
    explicit Workspace(velmor::Document document) {
        application();
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->resize(1600, 1000);
        window_->show();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        window_->add_document_session(std::move(document), "bench.png", QString(), "Open",
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
        canvas_ = window_->session().canvas;
        canvas_->set_tool(velmor::ui::CanvasTool::Brush);
        canvas_->fit_to_view();
    }
    ~Workspace() {
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }

    velmor::ui::MainWindow& window() { return *window_; }
    velmor::ui::CanvasWidget& canvas() { return *canvas_; }

private:
    static velmor::Document fifty_layers() {
        velmor::Document document(4096, 4096, velmor::PixelFormat::rgba8());
        velmor::PixelBuffer pixels(4096, 4096, velmor::PixelFormat::rgba8());
        for (int i = 0; i < 50; ++i) {
            document.add_pixel_layer("Layer " + std::to_string(i + 1), pixels);
        }
        return document;
    }

    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
    velmor::ui::CanvasWidget* canvas_ = nullptr;
};

// One mouse event sent straight to the canvas at a widget position.
inline void send_mouse(velmor::ui::CanvasWidget& canvas, QEvent::Type type, QPointF at, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&canvas, &event);
}

}  // namespace velmor::bench
