#pragma once

// Image-page PDF export: an ordered list of documents, one page each,
// rendered flat, downsampled as asked, encoded on threads of their own while
// the next page renders, and written strictly in document order with the
// recognized text as a hidden layer. An unchanged imported page keeps its
// read image stream. At most four pages, and no more than 2^30 pixels of
// rendered pages beyond a single one, are in flight at once.
//
// Runs on the caller's thread, which alone touches the file; the target is
// replaced only by a complete file, and a cancel or failure leaves it as it
// was. Failures throw std::runtime_error with a user-readable sentence.

#include <QSizeF>
#include <QString>

#include <functional>
#include <span>
#include <vector>

#include "core/model/document.h"
#include "formats/pdf/pdf_image_page.h"
#include "ui/pdf/pdf_export_options.h"

namespace velmor::ui {

// Called before each page with its 1-based number and the page count;
// answering false cancels.
using PdfPageProgress = std::function<bool(int page, int total)>;

// True when the file was written; false when `progress` cancelled.
// "There are no pages to export." for an empty list.
bool write_image_pages(std::span<const Document* const> documents, const QString& path,
                       const PdfExportOptions& options, const PdfPageProgress& progress = {});

// The document's recognized text in page points, none unless `searchable_text`.
[[nodiscard]] std::vector<pdf::TextLine> page_text_lines(const Document& document, bool searchable_text,
                                                         QSizeF page_points, int rotation);

}  // namespace velmor::ui
