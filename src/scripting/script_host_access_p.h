#pragma once

// Canvas, window and host operations the script host calls that their owners
// add in stages. Each helper calls the operation when its owner has it and
// otherwise does the nearest existing thing (or nothing), so the host builds
// against whatever its neighbours offer today.

#include <QRegion>
#include <QString>

#include <functional>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui::script_host_access {

// ---- Canvas.

template <typename Canvas>
void tick_processing_operation(Canvas& canvas) {
    canvas.tick_processing_operation();
}

// ---- Window refreshes of the flush.

template <typename Window>
void refresh_layer_list(Window& window) {
    if constexpr (requires { window.refresh_layer_list(true, std::function<void()>{}); }) {
        window.refresh_layer_list(true, std::function<void()>{});
    } else if constexpr (requires { window.refresh_layer_list(true); }) {
        window.refresh_layer_list(true);
    }
}

template <typename Window>
void refresh_layer_controls(Window& window) {
    if constexpr (requires { window.refresh_layer_controls(); }) {
        window.refresh_layer_controls();
    }
}

template <typename Window>
void refresh_document_info(Window& window) {
    if constexpr (requires { window.refresh_document_info(); }) {
        window.refresh_document_info();
    }
}

template <typename Window>
void refresh_layer_thumbnails(Window& window) {
    if constexpr (requires { window.refresh_layer_thumbnails(); }) {
        window.refresh_layer_thumbnails();
    }
}

template <typename Window>
void refresh_palette_panel(Window& window) {
    window.refresh_palette_panel();
}

template <typename Window>
void schedule_palette_compliance_check(Window& window) {
    window.schedule_palette_compliance_check();
}

}  // namespace velmor::ui::script_host_access
