#pragma once

// The canvas's processing operation for the length of a scope: begun with
// the canvas's own text and delay, ended however the scope is left, unless
// the canvas is gone by then. A null canvas does nothing. GUI thread.

#include <QPointer>
#include <QString>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

class CanvasProcessingScope {
public:
    explicit CanvasProcessingScope(CanvasWidget* canvas) : canvas_(canvas) {
        if (canvas_ != nullptr) {
            canvas_->begin_processing_operation(QString(), -1);
        }
    }
    ~CanvasProcessingScope() {
        if (canvas_ != nullptr) {
            canvas_->end_processing_operation();
        }
    }
    CanvasProcessingScope(const CanvasProcessingScope&) = delete;
    CanvasProcessingScope& operator=(const CanvasProcessingScope&) = delete;

private:
    QPointer<CanvasWidget> canvas_;
};

}  // namespace velmor::ui
