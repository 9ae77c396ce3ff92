#pragma once

// The pixels of image layers that a PDF page import left pending: every
// pending source decoded and drawn through its placement on worker threads, a
// bounded number at a time behind the open progress, then each document's PDF
// source page record stamped with the finished page. Also the pass over an
// import's documents that the open path runs on every open.
//
// GUI thread only; the workers read only what was copied to them and, for a
// stamp, the document once its last image was applied.

#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "ui/shell/open_records.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

// Tasks in flight together for pages of `page_bytes` each: min(cpu, n) with
// cpu = max(1, min(threads, 8) / 2) and n = budget / max(2 x page bytes, 1),
// the budget being max(RAM / 8, 1 GiB); at least 1.
[[nodiscard]] unsigned pdf_page_task_window(std::uint64_t page_bytes);
// The same rule for a given thread count and RAM in MiB (-1: unknown).
[[nodiscard]] unsigned pdf_page_task_window(std::uint64_t page_bytes, int hardware_threads, std::int64_t ram_mb);
// max(RAM / 8, 1 GiB) in bytes, the memory that pending images in flight may take.
[[nodiscard]] std::uint64_t pdf_page_images_memory_budget(std::int64_t ram_mb);

struct PendingPdfImagesOptions {
    bool stamp_sources = true;
    // Decoded sources and rendered results in flight together; 0 means
    // pdf_page_images_memory_budget of this machine.
    std::uint64_t memory_budget = 0;
    // One note per layer whose image needs more than the budget; may be null.
    QList<QString>* notes = nullptr;
};

// The pending image layers of one document, its record stamped.
void render_pending_pdf_image_layers(MainWindow& window, Document& document, QList<QString>* notes = nullptr);
void render_pending_pdf_image_layers(MainWindow& window, std::span<Document* const> documents,
                                     const PendingPdfImagesOptions& options);

// The pending layers of the document and of every page, in one image pass;
// records are stamped only when the pages are not merged (mode 0).
void render_imported_pdf_pages(MainWindow& window, Document& document, std::vector<PdfImportedDocument>& pages,
                               PdfPagesMerge mode, QList<QString>* notes = nullptr);

}  // namespace velmor::ui
