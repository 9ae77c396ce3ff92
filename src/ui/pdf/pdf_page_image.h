#pragma once

// Page images of PDF export: the page geometry of a document (size in
// points, capped at 14,400 points a side, and the resolution a Qt PDF writer
// gets), how far a page image is downsampled, and the encoding of one RGBA
// raster into a page image stream (gray, RGB or CMYK; Flate with the Up
// predictor, JPEG or JPEG 2000) with a lossless soft mask for transparency.
//
// Plain functions without shared state: worker tasks encode different pages
// at once. Encoding failures throw std::runtime_error "The document could
// not be rendered for PDF export.".

#include <QImage>
#include <QPageSize>
#include <QSize>

#include <vector>

#include "core/model/document.h"
#include "formats/pdf/pdf_image_page.h"
#include "ui/pdf/pdf_export_options.h"

class QPdfWriter;

namespace velmor::ui {

// Points = pixels ÷ resolution × 72 per axis (300 for a resolution that is not
// a positive finite number), scaled down so neither side exceeds 14,400, each
// at least 1.
[[nodiscard]] QPageSize document_page_size(const Document& document);
// Creator, page size, zero margins and the horizontal resolution clamped to 72..2400.
void configure_document_page(QPdfWriter& writer, const Document& document);
// The canvas width over the page width in inches; 0 when the page has no width.
[[nodiscard]] double document_page_pixels_per_inch(const Document& document);
// The size at `target_ppi`; unchanged when the target is off, the size is
// empty, or the image is not denser than the target by more than 0.5 ppi.
// Never enlarges, never gives a zero side.
[[nodiscard]] QSize downsampled_size(int width, int height, double current_ppi, int target_ppi);
// Bicubic resampling to `target` in RGBA8888; the image itself when it is
// null, the target is empty or already its size.
[[nodiscard]] QImage resampled_page_image(const QImage& image, QSize target);

// Walks visible layers (a hidden group hides all it holds), counting visible
// leaves and clearing `all_raster` at any leaf that is not plain pixels.
void count_visible_leaves(const std::vector<Layer>& layers, int& count, bool& all_raster);
// Exactly one visible leaf, and that one plain pixels.
[[nodiscard]] bool document_is_single_raster_layer(const Document& document);

// One page image over the whole page. Rotation 0, no placement, no text lines.
[[nodiscard]] pdf::ImagePage encode_page_image(const QImage& image, double width_pt, double height_pt,
                                               const PdfExportOptions& options);

}  // namespace velmor::ui
