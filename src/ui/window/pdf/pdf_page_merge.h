#pragma once

// The pages of a multi-page PDF import merged into one document: mode 1 puts
// each page in a pass-through page folder (only the first visible), mode 2 on
// an artboard of a grid with 100-pixel gaps; the first page ends on top. Each
// merged page with a kept source page is stamped on workers. GUI thread.

#include <QPoint>
#include <QString>

#include <vector>

#include "ui/shell/open_records.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

struct PdfMergeLayout {
    int page_width = 1;  // the widest page, at least 1
    int page_height = 1;
    int columns = 1;
    int rows = 1;
    int width = 1;  // the merged canvas
    int height = 1;
};

[[nodiscard]] PdfMergeLayout pdf_merge_layout(int pages, int page_width, int page_height, PdfPagesMerge mode);
// Where the page of that index (from 0) lands.
[[nodiscard]] QPoint pdf_merge_page_offset(const PdfMergeLayout& layout, int index, PdfPagesMerge mode);

// Replaces the document by the merge of itself and the pages; the page list is
// empty afterwards. Called with a mode other than 0. A stamp's exception is
// thrown to the caller after the waits.
void merge_imported_pdf_pages(MainWindow& window, Document& document, const QString& first_page_name,
                              std::vector<PdfImportedDocument>& pages, PdfPagesMerge mode, bool white_background);

}  // namespace velmor::ui
