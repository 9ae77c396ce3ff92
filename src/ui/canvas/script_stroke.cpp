#include "ui/canvas/script_stroke.h"

#include <QtGlobal>

namespace velmor::ui {

const char* script_stroke_tool_source(const ScriptStroke& stroke) noexcept {
    // Translated where the stroke's progress is shown, in the host's context.
    if (stroke.mixer) {
        return QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "Mixer Brush");
    }
    return stroke.eraser ? QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "Eraser")
                         : QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "Brush");
}

}  // namespace velmor::ui
