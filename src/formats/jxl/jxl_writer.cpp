/*
 * Saves a document as a single still JPEG XL image. The layers are flattened to RGBA, in 8 bits or
 * through the deep path depending on the document's depth, and handed to the encoder with the
 * options and an RGB profile if there is one.
 */
#include "formats/jxl/jxl_codec.h"

#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/jxl/jxl_encode_p.h"
#include "render/compositor.h"

#include <cstring>
#include <stdexcept>

namespace velmor::jxl {
namespace {

// Only an RGB profile can describe the RGB samples written.
std::vector<std::uint8_t> rgb_profile_of(const Document& document) {
    const std::vector<std::uint8_t>& icc = document.color_state().icc_profile;
    // An ICC header names its colour space in bytes 16 to 19, so at least 20 bytes are needed. A
    // GRAY or CMYK profile yields an empty result.
    if (icc.size() > 19 && std::memcmp(icc.data() + 16, "RGB ", 4) == 0) {
        return icc;
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> write_jxl(const Document& document, const WriteOptions& options) {
    // The flattening refuses an empty canvas with its own words; this format's come first.
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error("The document has no pixels to save");
    }
    const PixelBuffer flat = document.color_state().depth == BitDepth::u8 ? flatten_document_rgba8(document)
                                                                          : Compositor{}.flatten_rgba_deep(document);
    return detail::encode_still_image(flat, options, rgb_profile_of(document));
}

std::vector<std::uint8_t> write_jxl(const Document& document) { return write_jxl(document, WriteOptions{}); }

void write_jxl_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options) {
    const std::vector<std::uint8_t> bytes = write_jxl(document, options);
    formats::write_file_bytes(file, bytes, "JPEG XL");
}

}  // namespace velmor::jxl
