#pragma once

// Opening PDF files as documents. This build has no PDF page renderer: PDF
// import is not available, the loader always fails with its sentence and the
// import dialog answers no result, so callers keep one road for the build
// that has them.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/shell/open_records.h"

class QWidget;

namespace velmor::ui {

// The options of load_pdf_document; the open path sets the first two.
struct PdfImportOptions {
    int resolution = 300;  // pixels per inch of the rendered page
    bool white_background = true;
};

struct PdfLoadResult {
    Document document;
    std::vector<std::string> warnings;
};

// What the PDF import dialog chose.
struct PdfImportResult {
    Document document;
    std::vector<std::string> notes;
    QString first_page_name;
    std::vector<PdfImportedDocument> pages;
    PdfImportColorMode color_mode = 0;
    int bit_depth = 0;
    PdfPagesMerge pages_merge = 0;
    bool merge_flag = true;
    std::int64_t wait_ms = 0;
    std::optional<int> text_recognition;
    std::vector<PdfImportedImage> images;
};

// False in this build.
[[nodiscard]] bool pdf_import_is_available() noexcept;

// Nothing in this build, and `error` becomes "This build of Velmor cannot
// open PDF files." (translated).
[[nodiscard]] std::optional<PdfLoadResult> load_pdf_document(const QString& path, const PdfImportOptions& options,
                                                             const QString& text, QString& error);

// No result in this build. GUI thread.
[[nodiscard]] std::optional<PdfImportResult> run_pdf_import_dialog(QWidget* parent, const QString& path,
                                                                   const PdfImportDialogStart& start);

}  // namespace velmor::ui
