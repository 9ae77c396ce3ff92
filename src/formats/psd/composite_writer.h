#pragma once

// The merged image of a file being written: built from a document, either
// straight from a flat document whose one layer carries the document's
// transparency as its mask, or flattened by the compositor, at 8 bits or at
// the document's deep depth; and the image data section that stores it
// (one compression code, then the colour planes and the extra planes).
//
// The section writers only append; after an exception the caller discards
// the partly written stream. They write RLE only when it is strictly smaller
// than the raw planes, counts included, and every RLE row they write has an
// even byte count whenever its PackBits form holds a literal of two or more
// bytes. RLE is never used at 32 bits.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// The names a composite gives its transparency.
inline constexpr const char* kDocumentAlphaName = "Alpha 1";
inline constexpr const char* kMergedTransparencyName = "Transparency";

struct DocumentAlphaComposite {
    PixelBuffer pixels;               // RGB8, canvas size
    std::vector<std::uint8_t> alpha;  // one byte per pixel, 255 opaque; empty when opaque
    const char* alpha_name = "";      // a constant: "Alpha 1", "Transparency" or ""
};

struct DeepDocumentComposite {
    PixelBuffer pixels;                     // RGB at the depth, canvas size
    PixelBuffer alpha;                      // gray at the depth; 0 × 0 when opaque
    std::vector<std::uint8_t> alpha_bytes;  // the alpha narrowed to 8 bits; empty when opaque
    const char* alpha_name = "";
};

// The 8-bit composite of a document that is one full-canvas RGB(A) 8-bit
// pixel layer with an enabled 8-bit mask marked as the document's alpha;
// none for any other document. The alpha is the mask placed on the canvas,
// its default colour outside it; named "Alpha 1".
[[nodiscard]] std::optional<DocumentAlphaComposite> document_alpha_composite(const Document& document);

// The document flattened by the compositor; the coverage becomes the alpha,
// named "Transparency", when any pixel is not fully covered.
[[nodiscard]] DocumentAlphaComposite merged_flatten_composite(const Document& document);

// As document_alpha_composite at depth 16 or 32: the layer may have 3 or 4
// channels at any depth and its mask any depth.
[[nodiscard]] std::optional<DeepDocumentComposite> deep_document_alpha_composite(const Document& document,
                                                                                 BitDepth depth);

// As merged_flatten_composite at depth 16 or 32, through the deep flatten.
[[nodiscard]] DeepDocumentComposite deep_merged_flatten_composite(const Document& document, BitDepth depth);

// The section of an RGB8 image without extra planes. Throws
// std::runtime_error "PSD composite export requires RGB8 pixels" for any
// other format.
void write_rgb8_image_data(BigEndianWriter& writer, const PixelBuffer& pixels, bool psb);

// The section of an 8-bit gray, RGB, CMYK (4 channels) or Lab image followed
// by extra planes of one byte per pixel. Throws "PSD composite export
// requires RGB8 pixels" for any other format, "PSD saved channel dimensions
// do not match the document" for a plane of the wrong size and "PSD
// PackBits row is too large".
void write_rgb8_image_data_with_extra_channels(BigEndianWriter& writer, const PixelBuffer& pixels,
                                               std::span<const std::span<const std::uint8_t>> extra_planes, bool psb);

// The section of a 16- or 32-bit image (pixels at `depth`) followed by
// extra planes already in big-endian samples at that depth. Throws
// std::invalid_argument "PSD deep composite pixels must match the written
// depth" when the depth is not 16 or 32 or the pixels are at another, and
// "PSD saved channel dimensions do not match the document" for a plane of
// the wrong size.
void write_deep_image_data(BigEndianWriter& writer, const PixelBuffer& pixels,
                           std::span<const std::vector<std::uint8_t>> extra_planes, BitDepth depth, bool psb);

}  // namespace velmor::psd
