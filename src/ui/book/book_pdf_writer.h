#pragma once

// A book project as one PDF: every page of the book's page order becomes a
// page holding one image of it, 1-bit for black and white, and, when a text
// recognition engine is given, the recognized lines as invisible text over
// it. Pages are rendered, recognized and encoded by up to four worker
// threads (fewer for very large pages) while the calling thread writes them
// strictly in book order; recognition runs one page at a time. The target is
// replaced only when the whole file is written: a failure or a cancel leaves
// what stood there before.
//
// Blocks the calling thread; the progress callback runs on it alone.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ocr/recognition.h"
#include "ui/book/book_project.h"

namespace velmor::ui {

struct BookPdfRecognition {
    std::shared_ptr<ocr::Engine> engine;  // empty: no text layer
    std::string language;                 // handed to the engine's open
};

struct BookPdfResult {
    bool ok = false;
    bool cancelled = false;
    QString message;  // why, when neither ok nor cancelled
    int pages = 0;    // written, when ok
};

// (done, total) after every page written, and every 15 ms while recognition
// holds up the next page; answering false cancels. May be empty.
using BookPdfProgress = std::function<bool(int, int)>;

[[nodiscard]] BookPdfResult write_book_pdf(const BookProject& project, const QString& path,
                                           const BookPdfProgress& progress, const BookPdfRecognition& recognition);

// Page workers for pages of `page_pixels` pixels: four (narrowed by the
// blocking fan-out budget), fewer when that many such pages would not fit the
// writer's memory budget; at least 1.
[[nodiscard]] int book_pdf_page_workers(std::int64_t page_pixels);

}  // namespace velmor::ui
