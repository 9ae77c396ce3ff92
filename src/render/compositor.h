#pragma once

// The one public face of the layer compositor: flattens a document into an
// 8-bit RGB image composited over black, or into a deep RGBA image.
//
// Compositor holds no state; both operations are const and may run on any
// thread, several at once. They only read the document, which must not change
// while a flatten runs. Large documents (at least 4,000,000 pixels, unless
// "VELMOR_RENDER_SINGLE_THREADED" is set) are cut into horizontal strips of
// at least about 128 rows, at most 16 and at most one per worker thread, that
// render on threads of their own and are joined in order; the result is the
// same bytes as a render on the calling thread.
//
// Exceptions from the render tree propagate unchanged (strict mode raises
// std::invalid_argument "The starter compositor currently supports RGB/RGBA
// 8-bit layers only" for layer pixels it cannot composite). In strip mode the
// first failed strip's exception is rethrown once every started strip has
// finished. A strip thread that cannot be started raises std::system_error
// with the message "thread constructor failed", after the strips already
// started have finished. Memory exhaustion raises std::bad_alloc.

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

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

}  // namespace velmor
