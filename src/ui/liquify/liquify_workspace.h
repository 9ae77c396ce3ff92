#pragma once

// The modal Liquify workspace: a reduced copy of one layer's pixels warped
// through a liquify mesh by brush strokes, with undo inside the workspace.
// It never edits the document; the caller renders the returned mesh over the
// full-resolution pixels. GUI thread only.

#include <QRegion>
#include <QSize>

#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/retouch/liquify_mesh.h"

class QWidget;

namespace velmor::ui {

// The preview's size: the image fitted into 720 x 720 when larger, else its own.
[[nodiscard]] QSize liquify_preview_size(int width, int height);
// 50 below 200 pixels on the shorter side, else a quarter of it up to 300.
[[nodiscard]] int liquify_initial_brush_size(int width, int height);
// The held-still repeat interval in milliseconds for a rate of 1..100.
[[nodiscard]] int liquify_rate_interval_ms(int rate);
// The brush diameter in preview pixels for a size in full-resolution pixels.
[[nodiscard]] double liquify_brush_diameter(int preview_width, int brush_size, int source_width);

// The preview's mesh when the dialog is accepted (possibly the identity);
// nothing when it is cancelled or the pixels cannot be shown. `pixels` are
// 8-bit RGB or RGBA at `bounds` (document pixels); an empty `selection`
// leaves the whole layer editable.
[[nodiscard]] std::optional<LiquifyMesh> request_liquify(QWidget* parent, const PixelBuffer& pixels, Rect bounds,
                                                         const QRegion& selection, double ppi);

}  // namespace velmor::ui
