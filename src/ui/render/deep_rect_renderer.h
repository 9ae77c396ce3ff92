#pragma once

// The render of one rectangle of a 16- or 32-bit document for the
// interface: the layers composited in floating point (linear light for
// 32-bit documents). Without a document-depth scope on the calling thread
// (ScopedDocumentDepthRender) the result is an 8-bit display image, shown
// through the view exposure and sRGB-encoded where the samples are linear;
// inside one it keeps the document's precision. Large rectangles render in
// horizontal strips on threads of their own, byte for byte as one pass.
//
// The document and the override list are only read and must not change
// while the render runs; strips share them by reference.

#include <QImage>

#include "core/model/rect.h"
#include "render/render_bounds.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

// Display output: RGBA8888 (straight alpha) with `preserve_alpha`, else
// RGB888 with white behind, mixed in the working domain. Document-depth
// output: RGBA32FPx4 for 32-bit documents (alpha 1 without
// `preserve_alpha`), RGBA64 or (without `preserve_alpha`) RGBX64 for 16-bit
// ones. The rectangle is used as given; a null image for an empty one. Sets
// no dots per metre. Exceptions of the compositor or of a strip pass through
// after every started strip has finished.
[[nodiscard]] QImage render_document_rect_deep(const Document& document, Rect rect, bool preserve_alpha,
                                               const render_detail::LayerBoundsOverrides* overrides,
                                               const StrokePatchWindows& windows);

}  // namespace velmor::ui
