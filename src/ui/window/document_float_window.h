#pragma once

// The window of a floating document: a top-level child of the main window
// that holds one session's canvas and nothing else, and hands every decision
// about the session (closing, activation, docking while dragged, its document
// menu) back to the main window. It owns no document state; the
// main window takes the canvas back with take_canvas before it disposes of
// the window. GUI thread only.

#include <QPointer>
#include <QWidget>

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

class DocumentFloatWindow : public QWidget {
    Q_OBJECT

public:
    DocumentFloatWindow(MainWindow& window, CanvasWidget* canvas);
    ~DocumentFloatWindow() override;

    [[nodiscard]] CanvasWidget* canvas() const noexcept { return canvas_; }
    // The canvas, out of the layout and without parent; null the second time.
    // The window notifies the main window of nothing afterwards.
    CanvasWidget* take_canvas();
    // Asks the main window for this document's menu at the global point.
    void show_document_menu(const QPoint& global_position);

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    [[nodiscard]] bool notifies() const noexcept { return main_window_ != nullptr && canvas_ != nullptr; }

    QPointer<MainWindow> main_window_;
    CanvasWidget* canvas_ = nullptr;
};

}  // namespace velmor::ui
