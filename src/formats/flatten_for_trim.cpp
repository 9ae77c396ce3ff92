/*
 * Picks the picture by depth: 8-bit documents take the RGBA8 flatten, deeper ones skip the
 * conversion to 8 bits.
 */
#include "formats/flatten_for_trim.h"

#include "formats/flatten.h"
#include "render/compositor.h"

namespace velmor {

PixelBuffer flatten_document_for_trim(const Document& document) {
    if (document.color_state().depth == BitDepth::u8) {
        return flatten_document_rgba8(document);
    }
    return Compositor{}.flatten_rgba_deep(document);
}

}  // namespace velmor
