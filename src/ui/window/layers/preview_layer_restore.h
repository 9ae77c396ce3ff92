#pragma once

// What a dialog that previews in a layer arms while it is open: when the
// dialog is left by an exception, the preview is closed and the whole layer
// as it was put back into its session, the canvas refreshed. Clearing `copy`
// disarms it. GUI thread.

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

template <typename Request>
struct PreviewLayerRestoreGuard {
    QPointer<MainWindow> window;
    std::int64_t session_id = 0;
    std::shared_ptr<AsyncPixelPreviewState<Request>> state;
    std::optional<Layer> copy;

    ~PreviewLayerRestoreGuard() {
        if (!copy) {
            return;
        }
        close_async_pixel_preview(state);
        DocumentSession* session = window ? window->session_with_id(session_id) : nullptr;
        if (Layer* layer = session != nullptr ? session->document.find_layer(copy->id()) : nullptr) {
            *layer = *copy;
            if (session->canvas != nullptr) {
                session->canvas->document_changed();
            }
        }
    }
};

}  // namespace velmor::ui
