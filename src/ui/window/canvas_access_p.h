#pragma once

// The canvas gains its operations and hooks in stages. The window reaches the
// ones it needs through these helpers: each calls the canvas operation when
// the canvas has it and does nothing (or answers the neutral value) when it
// does not, so that an absent operation is skipped like any other absent
// neighbour.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui::canvas_access {

template <typename Canvas>
[[nodiscard]] bool editing_document_channel(const Canvas& canvas) {
    if constexpr (requires { canvas.editing_document_channel(); }) {
        return canvas.editing_document_channel();
    } else {
        return canvas.layer_edit_target() == LayerEditTarget::DocumentChannel;
    }
}

// The edited document channel exists and is an alpha channel.
template <typename Canvas>
[[nodiscard]] bool document_channel_is_editable(const Canvas& canvas) {
    if constexpr (requires { canvas.document_channel_is_editable(); }) {
        return canvas.document_channel_is_editable();
    } else {
        return false;
    }
}

template <typename Canvas>
[[nodiscard]] bool transform_in_progress(const Canvas& canvas) {
    return canvas.free_transform_active() || canvas.warp_transform_active() || canvas.path_transform_active();
}

// A pointer gesture, a transform, an unapplied crop or perspective crop.
template <typename Canvas>
[[nodiscard]] bool interaction_in_progress(const Canvas& canvas) {
    if (canvas.pointer_gesture_active() || transform_in_progress(canvas)) {
        return true;
    }
    if constexpr (requires { canvas.crop_session_has_changes(); }) {
        if (canvas.crop_session_has_changes()) {
            return true;
        }
    }
    if constexpr (requires { canvas.perspective_crop_session_pending(); }) {
        if (canvas.perspective_crop_session_pending()) {
            return true;
        }
    }
    return false;
}

template <typename Canvas>
[[nodiscard]] bool processing_operation_active(const Canvas& canvas) {
    return canvas.processing_operation_active() || canvas.processing_wait_active();
}

}  // namespace velmor::ui::canvas_access
