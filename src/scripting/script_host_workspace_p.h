#pragma once

// What the workspace state and the previews read of the host, the window and
// the canvases. The saved-brush library and a few canvas counters arrive in
// stages: each helper calls the owner's operation when it exists and
// otherwise answers from what the window and the canvas hold today (or the
// neutral value), so the state stays a function of what is visible. GUI
// thread only.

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
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui::workspace_access {

// The rectangle object of the workspace state: "height", "width", "x", "y".
[[nodiscard]] QJsonObject rect_json(const QRect& rect);
[[nodiscard]] inline QJsonObject rect_json(const Rect& rect) {
    return rect_json(QRect(rect.x, rect.y, rect.width, rect.height));
}

// ---- The saved-brush library and the current brush.

// The library's revision text after an optional refresh; "0" while the
// window has no library.
template <typename Window>
[[nodiscard]] QString brush_library_revision(Window& window, bool refresh) {
    if constexpr (requires { window.brush_automation_library().revision(); }) {
        auto& library = window.brush_automation_library();
        if (refresh) {
            library.refresh();
        }
        return QString(library.revision());
    } else {
        (void)window;
        (void)refresh;
        return QStringLiteral("0");
    }
}

template <typename Window>
[[nodiscard]] QString last_brush_preset_id(Window& window) {
    if constexpr (requires { window.automation_brush_preset_id(); }) {
        return QString(window.automation_brush_preset_id());
    } else {
        (void)window;
        return QString();
    }
}

template <typename Canvas>
[[nodiscard]] QString current_brush_tip_id(Canvas& canvas) {
    if constexpr (requires { canvas.current_script_brush().tip_id; }) {
        return QString(canvas.current_script_brush().tip_id);
    } else {
        return canvas.brush_tip_id();
    }
}

// The current brush's settings as JSON: the library's settings object of the
// canvas's script brush, or, until both exist, the canvas's own brush values.
template <typename Window, typename Canvas>
[[nodiscard]] QJsonObject current_brush_settings(Window& window, Canvas& canvas) {
    if constexpr (requires { window.brush_automation_library().settings(canvas.current_script_brush()); }) {
        return QJsonObject(window.brush_automation_library().settings(canvas.current_script_brush()));
    } else {
        (void)window;
        return QJsonObject{
            {QStringLiteral("tool"), static_cast<int>(canvas.tool())},
            {QStringLiteral("color"), canvas.primary_color().name(QColor::HexArgb)},
            {QStringLiteral("backgroundColor"), canvas.secondary_color().name(QColor::HexArgb)},
            {QStringLiteral("size"), canvas.brush_size()},
            {QStringLiteral("opacity"), canvas.brush_opacity()},
            {QStringLiteral("flow"), canvas.brush_flow()},
            {QStringLiteral("softness"), canvas.brush_softness()},
            {QStringLiteral("buildUp"), canvas.brush_build_up()},
            {QStringLiteral("mode"), script_paint_mode_id(canvas.brush_paint_mode())},
            {QStringLiteral("tipId"), canvas.brush_tip_id()},
            {QStringLiteral("shape"), canvas.brush_shape()},
            {QStringLiteral("roundness"), canvas.brush_base_roundness()},
            {QStringLiteral("mixer"),
             QJsonObject{{QStringLiteral("wet"), canvas.mixer_wet()},
                         {QStringLiteral("load"), canvas.mixer_load()},
                         {QStringLiteral("mix"), canvas.mixer_mix()},
                         {QStringLiteral("flow"), canvas.mixer_flow()},
                         {QStringLiteral("sampleAllLayers"), canvas.mixer_sample_all_layers()}}},
            {QStringLiteral("smoothing"),
             QJsonObject{{QStringLiteral("amount"), canvas.brush_smoothing()},
                         {QStringLiteral("pulledString"), canvas.brush_smoothing_pulled_string()},
                         {QStringLiteral("catchUp"), canvas.brush_smoothing_catch_up()},
                         {QStringLiteral("catchUpOnEnd"), canvas.brush_smoothing_catch_up_end()},
                         {QStringLiteral("adjustForZoom"), canvas.brush_smoothing_zoom_adjust()}}},
        };
    }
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
