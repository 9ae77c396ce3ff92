#pragma once

// Recognized text over PDF page images: the lines of the text layers inside
// recognized-text groups, placed on the canvas from the corner points stored
// with each layer (while they still fit its bounds) or spread evenly over the
// layer's box, then carried into page points for the hidden text layer. Also
// the line-place text stored under "velmor.ocr.line".
//
// Nothing here throws on bad data: what cannot be placed is left out. Plain
// functions; any thread.

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/model/rect.h"
#include "formats/pdf/pdf_image_page.h"
#include "ocr/recognition.h"

namespace velmor::ui {

// Corners in document pixels: top-left, top-right, bottom-right, bottom-left
// of the line's box as the text reads (for a vertical line, of its column).
struct RecognizedLinePlace {
    std::array<QPointF, 4> corners;
    bool vertical = false;
};

struct RecognizedLinePlaces {
    Rect reference;  // the text layer's bounds when the places were recorded
    std::vector<RecognizedLinePlace> places;
};

struct RecognizedTextLine {
    QString text;
    std::array<QPointF, 4> corners;
    bool vertical = false;
};

// "1|x,y,w,h|" then per line eight two-decimal numbers and the flag 0 or 1.
[[nodiscard]] std::string serialize_recognized_line_places(Rect reference,
                                                           const std::vector<RecognizedLinePlace>& places);
// Empty for anything but complete line-place text with at least one line.
[[nodiscard]] std::optional<RecognizedLinePlaces> parse_recognized_line_places(std::string_view text);

[[nodiscard]] bool document_has_recognized_text(const Document& document);
[[nodiscard]] bool document_has_hidden_recognized_text(const Document& document);
// Top of the stack first, hidden layers included; blank lines and lines whose
// centre lies off the canvas are left out.
[[nodiscard]] std::vector<RecognizedTextLine> recognized_text_lines(const Document& document);

// Document pixels to page points (origin lower left, y up) for a page image of
// `image` pixels on a page of `page` points turned by `rotation` degrees; the
// identity for an empty image or page.
[[nodiscard]] QTransform document_to_pdf_page(QSize image, QSizeF page, int rotation);
// Lines of zero width or height are left out.
[[nodiscard]] std::vector<pdf::TextLine> pdf_text_lines(const std::vector<RecognizedTextLine>& lines,
                                                        const QTransform& to_page);
// An OCR result of an image placed unrotated over the whole page; white space
// is simplified and blank lines left out.
[[nodiscard]] std::vector<pdf::TextLine> pdf_text_lines(const ocr::Result& result, QSize image, QSizeF page);

}  // namespace velmor::ui
