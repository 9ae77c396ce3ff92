#pragma once

// The canvas's own cursor images: the pen cursors with their action badges,
// the selection and magic wand cursors with the selection-mode badge, the
// zoom, retouch source and gradient stop cursors, and the brush footprint.
// Each fixed set is painted once; the footprint once per key. GUI thread only.

#include <QCursor>
#include <QPainter>
#include <QPointF>
#include <QSize>

#include <optional>

#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/selection/selection_mode.h"

namespace velmor::ui {

void paint_pen_action_badge(QPainter& painter, PenHoverAction action, QPointF centre);
[[nodiscard]] QCursor pen_tool_cursor(PenHoverAction action);
[[nodiscard]] QCursor selection_tool_cursor(SelectionMode mode);
[[nodiscard]] QCursor magic_wand_cursor(SelectionMode mode);
// Drawn anew on each call.
[[nodiscard]] QCursor zoom_tool_cursor(bool zoom_out);
[[nodiscard]] QCursor retouch_source_cursor();
// add: the add-stop cursor, else remove-stop; scale 1 or 2 (the pixmap's device pixel ratio).
[[nodiscard]] QCursor gradient_stop_cursor(bool add, int scale);

// What the brush footprint cursor is drawn from.
struct FootprintCursorSettings {
    CanvasTool tool = CanvasTool::Brush;
    int brush_size = 1;
    int softness = 0;           // percent
    double logical_zoom = 1.0;  // 1 is 100 %
    double view_rotation = 0.0; // degrees
    double brush_angle = 0.0;   // degrees
    int roundness = 100;        // percent
    bool square_tip = false;
    QSize outline_screen_size;  // the brush outline's on-screen size, empty when none
};

// The side of the square pixmap the footprint is drawn in.
[[nodiscard]] int footprint_cursor_pixmap_side(const FootprintCursorSettings& settings);
[[nodiscard]] QCursor build_footprint_cursor(const FootprintCursorSettings& settings);

// The last footprint cursor and what it was drawn from. The brush angle and
// roundness are part of the key, so a changed brush shape draws anew.
class FootprintCursorCache {
public:
    // The cached cursor when it was drawn from these settings, else a new one stored.
    [[nodiscard]] const QCursor& cursor_for(const FootprintCursorSettings& settings);
    [[nodiscard]] int draw_count() const noexcept { return draws_; }
    void clear() noexcept { key_.reset(); }

private:
    struct Key {
        CanvasTool tool;
        int brush_size;
        int softness;
        QSize outline;
        int pixmap_side;
        bool square;
        double view_rotation;
        double brush_angle;
        int roundness;
        double logical_zoom;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    QCursor cursor_;
    int draws_ = 0;
};

// The cache the canvases share (the key decides the image whichever canvas asks).
[[nodiscard]] FootprintCursorCache& shared_footprint_cursor_cache();

}  // namespace velmor::ui
