#pragma once

// The one public face of the layer compositor: flattens a document into an
// 8-bit RGB image composited over black, or into a deep RGBA image.
//
// Compositor holds no state; both operations are const and may run on any
// thread, several at once. They only read the document, which must not change
// while a flatten runs. Large documents (at least 1,000,000 pixels, unless
// "VELMOR_RENDER_SINGLE_THREADED" is set) are cut into many more horizontal
// bands than workers (each about 65,536 pixels, so that a band's pixels stay
// in a core's cache from layer to layer), which at most one worker per
// worker thread and per 64 rows takes in order from one queue on the
// process's worker pool (the calling thread taking part); each band writes
// straight into its rows of the result. The result is the same bytes as a
// render on the calling thread.
//
// Exceptions from the render tree propagate unchanged (strict mode raises
// std::invalid_argument "The starter compositor currently supports RGB/RGBA
// 8-bit layers only" for layer pixels it cannot composite). In band mode the
// workers take no more bands once one has failed, and the exception of the
// first failed band is rethrown once every worker has ended; a worker thread
// that cannot be started only leaves its bands to the threads there are.
// Memory exhaustion raises std::bad_alloc.

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Compositor {
public:
    // An RGB8 buffer of the canvas size, straight colour over black; a pixel
    // nothing covers stays (0, 0, 0). When `coverage` is not null it becomes
    // exactly width × height bytes, row-major, the composite's alpha as
    // 0..255. A null pointer saves that work.
    [[nodiscard]] PixelBuffer flatten_rgb8(const Document& document, std::vector<std::uint8_t>* coverage) const;

    // An RGBA buffer of the canvas size with straight alpha: 32-bit float
    // samples in linear light for 32-bit documents, 16-bit display-encoded
    // samples otherwise.
    [[nodiscard]] PixelBuffer flatten_rgba_deep(const Document& document) const;
};

namespace render_detail {

// The render tree over `area` of the document (inside the canvas) as a new
// RGBA8 picture of the area's size, straight alpha over transparent black,
// without the native renders: what the flat RGBA exports composite. The
// pieces are full-width rows of `area` in document space that cover it (the
// process's band layout when not given), taken from one queue by `workers`
// threads of the worker pool; any pieces give the same bytes. Throws as
// flatten_rgb8 does.
[[nodiscard]] PixelBuffer composite_document_rgba8(const Document& document, Rect area);
[[nodiscard]] PixelBuffer composite_document_rgba8(const Document& document, Rect area,
                                                   const std::vector<Rect>& pieces, int workers);

}  // namespace render_detail

}  // namespace velmor
