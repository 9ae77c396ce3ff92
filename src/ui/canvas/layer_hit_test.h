#pragma once

// Which layers count as hit at a document pixel. A pixel layer hits where it
// is visible and both its pixel alpha and its mask reach 8 of 255; gray
// buffers never hit. Clipped layers hit only where their clipping base
// covers the point. Lists are bottom first, as the document keeps them.
//
// Plain functions over const layers; any thread.

#include <QPoint>
#include <QRect>

#include <cstddef>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/rect.h"

namespace velmor::ui {

// The pixel hit of a visible pixel layer of opacity above 0; without
// `test_alpha` anywhere inside its buffer.
[[nodiscard]] bool pixel_layer_contains_document_point(const Layer& layer, QPoint point, bool test_alpha);
// Pixel layers (and text layers with rendered pixels) whose RGB pixels a
// Move drag may carry; not unparsed smart objects, nor smart filters the
// program cannot render.
[[nodiscard]] bool layer_has_movable_pixels(const Layer& layer);
// A smart object whose smart filters the program renders itself.
[[nodiscard]] bool move_layer_requires_smart_filter_rerender(const Layer& layer);
// The visible-alpha bounds in layer pixels (right and bottom inclusive).
[[nodiscard]] std::optional<QRect> opaque_pixel_local_rect(const Layer& layer);
// The document rectangle a move outline draws: a text layer's bounds, else
// its visible-alpha bounds.
[[nodiscard]] std::optional<Rect> move_layer_outline_bounds(const Layer& layer);
// A text layer hits inside its bounds, other layers by the pixel hit.
[[nodiscard]] bool move_layer_contains_document_point(const Layer& layer, QPoint point);
// The point lies inside the outline bounds.
[[nodiscard]] bool move_layer_rect_contains_document_point(const Layer& layer, QPoint point);
// Whether a layer covers the point as a clipping base: by the pixel hit with
// `deep`, else by its visible-alpha rectangle; groups through their children.
[[nodiscard]] bool clip_base_covers_document_point(const Layer& layer, QPoint point, bool deep);

// Answers, while one sibling list is scanned from the top, whether a clipped
// layer's base covers the point; one answer is kept per clipping run.
class MoveClipRunCoverage {
public:
    MoveClipRunCoverage(const std::vector<Layer>& layers, QPoint point, bool deep) noexcept
        : layers_(layers), point_(point), deep_(deep) {}

    // True for layers that are not clipped, clipped groups, runs without a
    // base or on a base that is neither a pixel layer nor a group.
    [[nodiscard]] bool layer_shows(std::size_t index);

private:
    const std::vector<Layer>& layers_;
    QPoint point_;
    bool deep_;
    bool cached_ = false;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
    bool answer_ = true;
};

}  // namespace velmor::ui
