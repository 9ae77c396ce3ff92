#pragma once

// Kept image streams of imported PDF pages: the stamp that ties a record to
// the document it produced (canvas size, print resolution and a fingerprint
// of the composite), the test that the document is still unchanged, and the
// page built from the kept stream.
//
// A kept stream goes back into a file only when it is safe to frame as read:
// its filter is exactly DCTDecode or JPXDecode, its colour space a device
// space or an ICC profile, and its Decode array rebuilt from numbers. Any
// other record never matches, so its page is encoded again from the pixels.
//
// Nothing here throws on a record. Records are immutable once stamped; any thread.

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "formats/pdf/pdf_image_page.h"

namespace velmor::ui {

// A 64-bit fingerprint of the RGBA8888 pixels seeded with the size; detects
// change, nothing more.
[[nodiscard]] std::uint64_t pdf_composite_hash(const QImage& image);

// A stamped copy for this document; null for a null record, a record without
// data, or a document that cannot be rendered.
[[nodiscard]] std::shared_ptr<const PdfSourcePage> stamped_pdf_source_page(
    const Document& document, const std::shared_ptr<const PdfSourcePage>& record);
// Stores the stamped record as the document's source page; no change when stamping fails.
void attach_pdf_source_page(Document& document, const std::shared_ptr<const PdfSourcePage>& record);
// Stamps the record against the page document of the top-level artboard or
// group and stores it under that layer's id; no change for a missing layer.
void attach_pdf_page_source(Document& document, std::uint64_t layer_id,
                            const std::shared_ptr<const PdfSourcePage>& record);

// The record's Decode text rebuilt from its numbers, "" for none; nothing
// when it does not read as an array of numbers, two per component.
[[nodiscard]] std::optional<std::string> rebuilt_pdf_decode(const PdfSourcePage& record);
// The record may be framed as read (see above).
[[nodiscard]] bool pdf_source_page_passable(const PdfSourcePage& record);

// The document's stamped, passable source page still describes `composite`
// (the document's flattened image) at the stamped size and resolution.
[[nodiscard]] bool document_matches_pdf_source(const Document& document, const QImage& composite);

// The page of the kept stream; the record must be passable.
[[nodiscard]] pdf::ImagePage source_image_page(const PdfSourcePage& record);

}  // namespace velmor::ui
