#pragma once

// The modal Perspective Planes workspace: the user marks flat surfaces of a
// layer's image as perspective planes and puts the layer itself, pasted
// images, cloned pixels or paint onto them in perspective. It works on the
// copies it is given; its work leaves it only through the result. GUI thread
// only.

#include <QColor>
#include <QKeySequence>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/perspective/plane_geometry.h"
#include "ui/perspective/perspective_planes_view.h"

class QWidget;

namespace velmor::ui {

struct PerspectiveWorkspaceInput {
    PixelBuffer layer_pixels;  // 8-bit RGBA
    Rect layer_bounds;
    int document_width = 0;
    int document_height = 0;
    std::vector<PerspectivePlane> planes;
    std::vector<PerspectivePasteSource> paste_sources;
    PixelBuffer other_layers_pixels;     // the layers below, document size; also the backdrop
    PixelBuffer excluded_layers_pixels;  // the layers above
    int sample_layers = 2;
    QString layer_name;
    PixelBuffer selection_mask;  // one channel, document size; empty without a selection
    bool can_place_layer = false;
    QColor paint_color = Qt::black;
    bool replace_preferred = false;
    bool replace_allowed = true;
};

struct PerspectiveWorkspaceResult {
    bool accepted = false;
    std::vector<PerspectivePlane> planes;
    std::optional<std::pair<PixelBuffer, Rect>> edits;
    std::optional<PixelBuffer> remaining_layer;
    bool replace_layer = false;
    int sample_layers = 2;
};

// "%1 (%2)" with the key sequence in the platform's native text.
[[nodiscard]] QString with_key(const QString& text, const QKeySequence& keys);
// The reason text after "This shape cannot be a plane: %1"; empty for other numbers.
[[nodiscard]] QString perspective_plane_problem_text(int problem);

[[nodiscard]] PerspectiveWorkspaceResult run_perspective_planes_workspace(QWidget* parent,
                                                                          PerspectiveWorkspaceInput input);

}  // namespace velmor::ui
