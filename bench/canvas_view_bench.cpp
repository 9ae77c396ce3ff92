// The canvas view on a 4096 × 4096 document of 50 layers in a shown window:
// a left Brush press through its admission, the undo snapshot and the first
// dab, with the release that ends the stroke; a fit to the view; and 100
// zoom steps with the view-changed work each one ends in (scroll bars, the
// window's hook).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times a press, a fit and a run of zoom steps on the canvas of a real main window. Each benchmark
// builds its own Workspace, which first gets the process's single QApplication, then points
// settings and recovery at temporary folders, and only then creates the window and its document.
// The benchmarks drive the canvas borrowed from the window's session, by mouse events or direct
// calls. The workspace's destructor takes the window down before it clears the folder settings.
QApplication& application() {
    // QApplication holds on to argc by reference and to argv, so both are static and last as long
    // as it does.
    static int argc = 1;
    static char name[] = "canvas_view_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The 0 keeps a platform the environment already names. This must precede the constructor,
        // which loads the platform plugin.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A shown window with one 4096 × 4096 document of 50 full-size layers (the
// layers share their pixels until one is written).
class Workspace {
public:
    Workspace() {
        application();
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->resize(1600, 1000);
        window_->show();
        // Several passes, because handling show and resize events can post further ones; the
        // document is added and fitted after them.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        velmor::Document document(4096, 4096, velmor::PixelFormat::rgba8());
        // One buffer is 4096 × 4096 × 4 bytes, or 64 MiB; fifty separate copies would need 3,200
        // MiB.
        velmor::PixelBuffer pixels(4096, 4096, velmor::PixelFormat::rgba8());
        for (int i = 0; i < 50; ++i) {
            document.add_pixel_layer("Layer " + std::to_string(i + 1), pixels);
        }
        window_->add_document_session(std::move(document), "bench.png", QString(), "Open",
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
        canvas_ = window_->session().canvas;
        canvas_->set_tool(velmor::ui::CanvasTool::Brush);
        canvas_->fit_to_view();
    }
    ~Workspace() {
        // The window goes while its folders and variables still stand; the temporary folders are
        // removed only after this body, as members.
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }

    velmor::ui::MainWindow& window() { return *window_; }
    velmor::ui::CanvasWidget& canvas() { return *canvas_; }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
    // Borrowed from the window's session, not owned; not to be used once window_ is reset.
    velmor::ui::CanvasWidget* canvas_ = nullptr;
};

void BM_PressToFirstDab(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    const QPointF at = canvas.view_content_rect().center();
    const QPointF global = canvas.mapToGlobal(at);
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
        // Read between press and release, since the release ends the stroke.
        const bool admitted = canvas.pointer_interaction_active();
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &release);
        // Checked only after the release is sent, so a refused press still gets its matching
        // release before the loop ends.
        if (!admitted) {
            state.SkipWithError("the press was refused");
            break;
        }
    }
}
BENCHMARK(BM_PressToFirstDab)->Unit(benchmark::kMicrosecond);

void BM_Fit(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    for (auto _ : state) {
        // Leaves the fitted zoom outside the timed part, so that every timed fit has a view to
        // change.
        state.PauseTiming();
        canvas.set_zoom(1.0);
        state.ResumeTiming();
        canvas.fit_to_view();
    }
}
BENCHMARK(BM_Fit)->Unit(benchmark::kMicrosecond);

void BM_HundredZoomSteps(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    // Off the centre by 37 pixels right and 21 up, so the zoom is anchored at a point other than
    // the middle of the view.
    const QPointF at = canvas.view_content_rect().center() + QPointF(37, -21);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // The factors of one pass cancel: fifty steps of 1.1 multiply to about 117, and the
            // fifty inverse steps divide by the same amount.
            canvas.zoom_at_widget_point(at, i < 50 ? 1.1 : 1.0 / 1.1);
        }
    }
}
BENCHMARK(BM_HundredZoomSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
