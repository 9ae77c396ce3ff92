#pragma once

// What the workspace state and the previews read of the host, the window and
// the canvases: the saved-brush library and the current brush, and canvas
// counters that arrive in stages (each helper calls the canvas's operation
// when it exists and otherwise answers with the neutral value, so the state
// stays a function of what is visible). GUI thread only.

#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui::workspace_access {

// The rectangle object of the workspace state: "height", "width", "x", "y".
[[nodiscard]] QJsonObject rect_json(const QRect& rect);
[[nodiscard]] inline QJsonObject rect_json(const Rect& rect) {
    return rect_json(QRect(rect.x, rect.y, rect.width, rect.height));
}

// ---- The saved-brush library and the current brush.

// The library's revision text after an optional refresh.
[[nodiscard]] inline QString brush_library_revision(MainWindow& window, bool refresh) {
    BrushAutomationLibrary& library = window.brush_automation_library();
    if (refresh) {
        library.refresh();
    }
    return library.revision();
}

[[nodiscard]] inline QString last_brush_preset_id(const MainWindow& window) {
    return window.automation_brush_preset_id();
}

[[nodiscard]] inline QString current_brush_tip_id(const CanvasWidget& canvas) {
    return canvas.current_script_brush().tip_id;
}

// The current brush's settings as JSON: the library's description of the canvas's script brush.
[[nodiscard]] inline QJsonObject current_brush_settings(const CanvasWidget& canvas) {
    return BrushAutomationLibrary::settings(canvas.current_script_brush());
}

// ---- Canvas counters of the fingerprint.

template <typename Canvas>
[[nodiscard]] std::int64_t quick_mask_revision(Canvas& canvas) {
    if constexpr (requires { canvas.quick_mask_revision(); }) {
        return static_cast<std::int64_t>(canvas.quick_mask_revision());
    } else {
        (void)canvas;
        return 0;
    }
}

}  // namespace velmor::ui::workspace_access
