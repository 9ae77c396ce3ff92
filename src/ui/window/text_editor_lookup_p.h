#pragma once

// The inline text editor on a canvas, by its object name. GUI thread only.

#include <QTextEdit>

#include "ui/canvas/canvas_widget.h"
#include "ui/text/inline_text_editor_properties.h"

namespace velmor::ui {

// Finished or not; null without a canvas.
[[nodiscard]] inline QTextEdit* canvas_inline_editor(const CanvasWidget* canvas) {
    return canvas != nullptr ? canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
}

// The editor while its edit is still open.
[[nodiscard]] inline QTextEdit* canvas_open_inline_editor(const CanvasWidget* canvas) {
    QTextEdit* editor = canvas_inline_editor(canvas);
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

}  // namespace velmor::ui
