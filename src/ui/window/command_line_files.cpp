/*
 * Carries out start-up requests on the running main window: opening paths, answering a second
 * program instance, exporting from the command line and saving a screenshot. A second instance's
 * request runs through the same opening code as the command line, after the window has been
 * brought forward. Opening, saving and waiting can process events in which the window or canvas
 * goes away, so these functions hold QPointers and test them again after such calls.
 */
#include "ui/window/command_line_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "ui/canvas/canvas_widget.h"
#include "ui/export/export_file_names.h"
#include "ui/export/image_save_options.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/file_output.h"
#include "ui/shell/single_instance_server.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// elapsed() counts whole milliseconds and the test is "greater than", so the wait gives up at
// 60000 ms.
constexpr qint64 kScreenshotSettleLimitMs = 59999;

// Ends the batch however the opens end.
class OpenBatch {
public:
    explicit OpenBatch(MainWindow& window) : window_(&window) { window.begin_open_batch(); }
    ~OpenBatch() {
        if (!window_.isNull()) {
            window_->end_open_batch();
        }
    }
    OpenBatch(const OpenBatch&) = delete;
    OpenBatch& operator=(const OpenBatch&) = delete;

private:
    // Turns null if the window is destroyed during the opens; the end call is then skipped.
    QPointer<MainWindow> window_;
};

}  // namespace

void open_command_line_files(MainWindow& window, const QList<QString>& paths) {
    const QPointer<MainWindow> guard(&window);
    const OpenBatch batch(window);
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir()) {
            (void)window.open_folder_path(info.absoluteFilePath());
        } else {
            window.open_document_path(info.absoluteFilePath(), MainWindow::OpenExisting::Activate,
                                      MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
        }
        // An open may end with the window gone, so this is tested before the next path; `batch`
        // makes the same test for itself on the way out.
        if (guard.isNull()) {
            return;
        }
    }
}

void bring_to_front_for_second_instance(MainWindow& window) {
    if (window.isMinimized()) {
        // Clearing just the minimised bit keeps a maximised or full-screen state.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    if (!window.isVisible()) {
        window.show();
    }
    window.raise();
    // A modal dialog blocks input to the window behind it, so the dialog has to be the one that
    // gets the focus.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != &window) {
        modal->raise();
        modal->activateWindow();
    } else {
        window.activateWindow();
    }
}

void activate_for_second_instance(MainWindow& window, const QList<QString>& paths) {
    bring_to_front_for_second_instance(window);
    open_command_line_files(window, paths);
}

void serve_second_instance_requests(MainWindow& window, SingleInstanceServer& server) {
    QPointer<MainWindow> guard(&window);
    QPointer<SingleInstanceServer> source(&server);
    QObject::connect(&server, &SingleInstanceServer::request_ready, &window, [guard, source] {
        if (guard.isNull() || source.isNull()) {
            return;
        }
        for (const QStringList& request : source->take_requests()) {
            activate_for_second_instance(*guard, request);
            // The window can go away while one request is being opened; the remaining requests are
            // then dropped.
            if (guard.isNull()) {
                return;
            }
        }
    });
}

void run_cli_export(MainWindow& window, const QString& output_path, const QString& append_text) {
    QPointer<MainWindow> guard(&window);
    QTimer::singleShot(0, &window, [guard, output_path, append_text] {
        if (guard.isNull() || !guard->has_active_document()) {
            std::fputs("Export failed: no document opened\n", stderr);
            exit_cli_application(2);
            return;
        }
        MainWindow& target = *guard;
        if (!append_text.isEmpty()) {
            const int changed = target.cli_append_text_to_text_layers(append_text);
            std::fprintf(stderr, "Appended text to %d text layer(s)\n", changed);
        }
        // Stays empty unless the output path has a TIFF extension; the save call receives it
        // either way.
        std::optional<ImageSaveOptions> options;
        if (is_tiff_extension(extension_for_path(output_path))) {
            options = target.image_save_defaults_for_document();
            // A command-line export writes a flat TIFF.
            options->tiff_keep_layers = false;
        }
        MainWindow::SaveToPathPolicy policy;
        policy.no_prompts = true;
        const bool saved = target.save_document_to_path(output_path, options, policy);
        if (!saved) {
            std::fprintf(stderr, "Export failed: could not save %s\n", output_path.toUtf8().constData());
        }
        // Saving may have destroyed the window, so `target` must not be touched before this test.
        if (guard.isNull()) {
            exit_cli_application(saved ? 0 : 3);
            return;
        }
        // Every session is marked saved even after a failed save; the failure shows in exit code 3
        // and on stderr.
        for (const auto& session : target.session_store().sessions()) {
            target.set_session_saved(*session);
        }
        exit_cli_application(saved ? 0 : 3);
    });
}

bool save_debug_screenshot(MainWindow& window, const QString& path, const QString& widget_object_name,
                           const QRect& area) {
    QPointer<CanvasWidget> canvas(window.active_canvas());
    if (!canvas.isNull() && canvas->vector_preview_enabled()) {
        canvas->update();
        QElapsedTimer waited;
        waited.start();
        while (!canvas.isNull() && !canvas->render_settled()) {
            if (waited.elapsed() > kScreenshotSettleLimitMs) {
                return false;
            }
            // Runs events for about 8 ms between two looks at the canvas, so that rendering can go
            // on. User input is held back, so a click cannot change the picture meanwhile.
            QEventLoop loop;
            QTimer::singleShot(8, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    QWidget* widget = &window;
    if (!widget_object_name.isEmpty()) {
        widget = window.findChild<QWidget*>(widget_object_name);
        if (widget == nullptr) {
            return false;
        }
    }
    // A default QRect is not valid and means the whole widget; a valid one is in that widget's own
    // coordinates.
    const QPixmap picture = area.isValid() ? widget->grab(area) : widget->grab();
    return save_qimage_atomically(picture.toImage(), path, nullptr);
}

}  // namespace velmor::ui
