#pragma once

// Conversions between decoded QImages and the document model: images as
// pixel buffers at 8, 16 or 32 bits per channel, one-layer documents made
// from an image (with its resolution and, for indexed images, its palette
// and palette names), and the alpha of a flat image dropped or kept as a
// layer mask. Which depth an import lands at is decided here.
//
// Plain functions of their arguments; any thread may call them. A failed
// QImage allocation gives an empty buffer.

#include <QImage>

#include <optional>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor::ui {

// The image as 8-bit RGBA with straight alpha; a null image gives an empty buffer.
[[nodiscard]] PixelBuffer pixels_from_image_rgba(const QImage& image);
// At the image's own depth: 16-bit RGBA for the RGBX64/RGBA64 formats, 32-bit
// float RGBA (values unchanged) for the floating-point formats, else 8-bit RGBA.
[[nodiscard]] PixelBuffer pixels_from_image_native(const QImage& image);
// The native buffer converted as colour samples to `depth` when it differs.
[[nodiscard]] PixelBuffer pixels_from_image_at_depth(const QImage& image, BitDepth depth);

// The resolution in pixels per inch that the image states explicitly: none
// for a null image or one that carries Qt's default dots per metre on both
// axes; an axis that is not positive reads as 300.
[[nodiscard]] std::optional<std::pair<double, double>> explicit_qimage_density_ppi(const QImage& image);

// A document of the image's size with one pixel layer named `layer_name`
// (UTF-8; empty gives "Imported Image", translated). 16-bit and float images
// keep their depth when deep editing is on; an image with 1 to 256 colour
// table entries gives an indexed palette, named from its "VelmorPaletteNames"
// text when that is a JSON array of one short string per colour. Throws
// std::invalid_argument "Cannot import a null image".
[[nodiscard]] Document document_from_qimage(const QImage& image, const std::string& layer_name);

// For a document of one plain 4-channel pixel layer: an alpha that is opaque
// or transparent everywhere is dropped; any other alpha stays, or with
// `alpha_as_mask` becomes a layer mask marked as the document's alpha. The
// layer then holds RGB pixels and the document's format is RGB at the same
// depth. Returns whether a mask was made; other documents are left as they are.
bool prepare_flat_image_alpha(Document& document, bool alpha_as_mask);
// prepare_flat_image_alpha with the mask flag set.
bool promote_flat_alpha_to_layer_mask(Document& document);

}  // namespace velmor::ui
