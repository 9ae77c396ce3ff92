/*
 * Hosts one canvas in a top-level window and turns activation, moves and close requests into calls
 * on the main window. These calls are gated by notifies(), so they stop once take_canvas() has
 * cleared the canvas pointer or the main window is gone. Take the canvas out before deleting the
 * window, because a canvas still in the layout is a child widget and is destroyed with it.
 */
#include "ui/window/document_float_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/open/dropped_files.h"

namespace velmor::ui {

DocumentFloatWindow::DocumentFloatWindow(MainWindow& window, CanvasWidget* canvas)
    : QWidget(&window, Qt::Window), main_window_(&window), canvas_(canvas) {
    setObjectName(QStringLiteral("documentFloatWindow"));
    setWindowIcon(velmor_app_icon());
    // Files dropped on the window go where drops on the main window go.
    install_file_drop_filter(window, this);
    setMinimumSize(200, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (canvas_ != nullptr) {
        layout->addWidget(canvas_);
        canvas_->show();
    }
}

DocumentFloatWindow::~DocumentFloatWindow() = default;

CanvasWidget* DocumentFloatWindow::take_canvas() {
    CanvasWidget* canvas = canvas_;
    // Cleared before the reparenting below, so notifies() is already false for any event that it
    // raises.
    canvas_ = nullptr;
    if (canvas != nullptr) {
        if (QLayout* box = layout()) {
            box->removeWidget(canvas);
        }
        // From here the canvas has no owner; the caller must give it a new parent or delete it.
        canvas->setParent(nullptr);
    }
    return canvas;
}

void DocumentFloatWindow::show_document_menu(const QPoint& global_position) {
    if (notifies()) {
        main_window_->show_float_window_context_menu(this, global_position);
    }
}

bool DocumentFloatWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && notifies()) {
        main_window_->handle_float_window_activated(this);
    }
    return QWidget::event(event);
}

void DocumentFloatWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (notifies()) {
        main_window_->handle_float_window_drag_moved(this);
    }
}

void DocumentFloatWindow::closeEvent(QCloseEvent* event) {
    // A desktop session that is shutting down is never asked to wait.
    if (!notifies() || qApp->isSavingSession()) {
        event->accept();
        return;
    }
    // The main window has the last word: false keeps the window open with its canvas in place.
    if (main_window_->handle_float_window_close_request(this)) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace velmor::ui
