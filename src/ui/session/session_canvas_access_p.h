#pragma once

// The canvas operations that recording and restoring history use. The
// canvas gains them in stages: each helper calls the operation when the
// canvas has it and otherwise does nothing or answers the neutral value, so
// an absent operation is skipped like any other absent neighbour.

#include <QRegion>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "ui/session/selection_snapshot.h"

namespace velmor::ui::session_canvas {

template <typename Canvas>
[[nodiscard]] bool path_transform_active(const Canvas& canvas) {
    return canvas.path_transform_active();
}

template <typename Canvas>
void cancel_path_transform(Canvas& canvas) {
    canvas.cancel_path_transform();
}

template <typename Canvas>
[[nodiscard]] bool free_transform_active(const Canvas& canvas) {
    return canvas.free_transform_active();
}

template <typename Canvas>
[[nodiscard]] bool warp_transform_active(const Canvas& canvas) {
    return canvas.warp_transform_active();
}

template <typename Canvas>
[[nodiscard]] bool undo_transform_session_step(Canvas& canvas) {
    return canvas.undo_transform_session_step();
}

template <typename Canvas>
void redo_transform_session_step(Canvas& canvas) {
    canvas.redo_transform_session_step();
}

template <typename Canvas>
[[nodiscard]] bool transform_session_has_changes(const Canvas& canvas) {
    return canvas.transform_session_has_changes();
}

template <typename Canvas>
[[nodiscard]] int transform_session_redo_step_count(const Canvas& canvas) {
    return canvas.transform_session_redo_step_count();
}

template <typename Canvas>
void cancel_free_transform(Canvas& canvas) {
    canvas.cancel_free_transform();
}

template <typename Canvas>
void cancel_warp_transform(Canvas& canvas) {
    canvas.cancel_warp_transform();
}

// Runs `ready` until it answers true behind the canvas's busy indicator, or
// polls it plainly when the canvas cannot.
template <typename Canvas>
void wait_for_processing(Canvas& canvas, const std::function<bool()>& ready) {
    if constexpr (requires { canvas.wait_for_processing_operation(ready, true); }) {
        canvas.wait_for_processing_operation(ready, true);
    } else {
        while (!ready()) {
        }
    }
}

template <typename Canvas>
[[nodiscard]] std::optional<std::uint64_t> smart_filter_mask_owner_id(const Canvas& canvas) {
    if constexpr (requires { std::optional<std::uint64_t>(canvas.smart_filter_mask_owner_id()); }) {
        return canvas.smart_filter_mask_owner_id();
    } else {
        return std::nullopt;
    }
}

// The canvas's inline text editor while it is shown and not finished.
[[nodiscard]] inline QWidget* open_inline_text_editor(const QWidget& canvas) {
    QWidget* editor = canvas.findChild<QWidget*>(QStringLiteral("inlineTextEditor"));
    if (editor == nullptr || !editor->isVisible() || editor->property("velmor.textEditorFinished").toBool()) {
        return nullptr;
    }
    return editor;
}

}  // namespace velmor::ui::session_canvas
