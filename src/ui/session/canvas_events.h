#pragma once

// Records the canvas hands to the hooks through which the main window
// observes it.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velmor::ui {

// One paint stroke, sent when it begins (phase 0) and when it ends (phase 1).
struct PaintStrokeHistoryEvent {
    std::uint32_t phase = 0;
    // The edit target when the stroke began: 0 content, 1 layer mask, 2 document channel.
    std::uint32_t edit_target_kind = 0;
    std::uint64_t layer_id = 0;    // the active layer when the stroke began, 0 when none
    std::uint64_t channel_id = 0;  // the targeted document channel, for kind 2
    // Null at first; the union of every edit-target change of the stroke.
    QRect dirty_rect;
    // Every writer of the stroke keeps a tile's pre-stroke pixels before its
    // first write there and hands them to the canvas's stroke pixels keeper.
    bool writers_keep_tiles = false;
};

// A sampling gesture of a dialog that borrows the canvas.
struct CanvasReadGesture {
    QPoint document_position;
    QPoint global_position;
    std::uint32_t modifiers = 0;
    std::uint32_t phase = 0;  // 0 press, 1 drag move, 2 release, 3 cancelled, 4 Escape while none ran
};

// The pointer and selection readout sent to the Info hook.
struct CanvasInfoState {
    bool inside = false;  // the pointer is over a document pixel
    int x = 0;  // the document pixel under the pointer, also when outside
    int y = 0;
    QColor color{Qt::transparent};  // the composited colour there; transparent outside
    // Red, green, blue of the linear composite; 32-bit documents only.
    std::optional<std::array<float, 3>> linear_color;
    std::optional<QRect> rect;  // document pixels
    QString rect_label;  // "Selection", "Selection bounds"…; empty without a rectangle
};

}  // namespace velmor::ui
