#pragma once

// The canvas's Selection Brush state: the stroke plane of the stroke in
// progress, the tint tile cache of its overlay, the live outline that
// follows the stroke and the bridge paths shown while the outline of a
// committed stroke is traced. GUI thread only; workers get copies.

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <optional>

#include "core/edit/selection_brush_stroke.h"
#include "ui/selection/selection_outline.h"

namespace velmor::ui {

struct SelectionBrushTile {
    QImage image;              // 128 × 128 premultiplied ARGB32; null when it could not be allocated
    std::uint64_t used = 0;    // the draw that last showed it
};

struct SelectionBrushCanvasState {
    bool in_stroke = false;
    std::optional<SelectionBrushStroke> stroke;
    QPoint last_point;

    // Keyed by the tile's top-left corner in tile space (multiples of 128).
    QHash<QPoint, SelectionBrushTile> tiles;
    double tile_scale = 1.0;
    bool keep_tiles = false;
    std::uint64_t draw_clock = 0;

    QRegion live_region;
    QRect live_dirty;
    std::uint64_t live_generation = 0;
    bool live_pending = false;
    SelectionOutlineScreenPaths live_paths;
    QTransform live_transform;
    QRect live_widget_rect;
    bool live_valid = false;

    SelectionOutlineScreenPaths bridge_paths;
    QTransform bridge_transform;
    bool bridge_valid = false;
};

}  // namespace velmor::ui
