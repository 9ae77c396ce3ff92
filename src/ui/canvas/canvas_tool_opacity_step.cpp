// The options bar's opacity steps: the value the number keys set for the
// active tool, moved by a fixed amount.

#include <QCoreApplication>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// The source literal stays marked with QT_TRANSLATE_NOOP at each call, and the translation is
// looked up here at run time, so the context string must match the one in those marks. Only %1 is
// replaced: "Brush opacity: %1%" with 40 reads "Brush opacity: 40%".
[[nodiscard]] QString step_text(const char* source, int value) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", source).arg(value);
}

}  // namespace

// Returns false for a tool without a stepped value; nothing is then changed, reported or notified.
bool CanvasWidget::step_tool_opacity(int delta) {
    QString report;
    switch (tool_) {
        case CanvasTool::Brush:
        case CanvasTool::Clone:
        case CanvasTool::Eraser:
        case CanvasTool::Line:
        case CanvasTool::Rect:
        case CanvasTool::Ellipse:
        case CanvasTool::HealingBrush:
        case CanvasTool::PatternStamp:
            set_brush_opacity(brush_opacity() + delta);
            // The value is read back after the setter has run, so the message shows what was
            // stored and not the plain sum of old value and delta.
            report = step_text(QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Brush opacity: %1%"), brush_opacity());
            break;
        case CanvasTool::Smudge:
            set_smudge_strength(smudge_strength() + delta);
            report =
                step_text(QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Smudge strength: %1%"), smudge_strength());
            break;
        case CanvasTool::Gradient:
            set_gradient_opacity(gradient_opacity() + delta);
            report =
                step_text(QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Gradient opacity: %1%"), gradient_opacity());
            break;
        default: return false;
    }
    show_status(report);
    notify_brush_settings_changed();
    return true;
}

}  // namespace velmor::ui
