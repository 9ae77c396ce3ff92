#pragma once

// The display render of one rectangle of a 16- or 32-bit document: the
// layers composited in floating point (linear light for 32-bit documents),
// shown through the view exposure, sRGB-encoded where the samples are
// linear and returned as an 8-bit display image. Runs on the calling thread.

#include <QImage>

#include "core/model/rect.h"
#include "render/render_bounds.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

// RGBA8888 (straight alpha) with `preserve_alpha`, else RGB888 with white
// behind, mixed in the working domain. A null image for an empty rectangle.
// Sets no dots per metre. Exceptions of the compositor pass through.
[[nodiscard]] QImage render_document_rect_deep(const Document& document, Rect rect, bool preserve_alpha,
                                               const render_detail::LayerBoundsOverrides* overrides,
                                               const StrokePatchWindows& windows);

}  // namespace velmor::ui
