/*
 * Answers the PDF import calls without reading the path or opening a window; a failed load leaves
 * a sentence in the caller's error string, while the dialog's empty result carries no message, so
 * only the loader explains the refusal.
 */
#include "ui/open/pdf_import.h"

#include <QCoreApplication>

namespace velmor::ui {

bool pdf_import_is_available() noexcept { return false; }

std::optional<PdfLoadResult> load_pdf_document(const QString& path, const PdfImportOptions& options,
                                               const QString& text, QString& error) {
    (void)path;
    (void)options;
    (void)text;
    error = QCoreApplication::translate("QObject", "This build of Velmor cannot open PDF files.");
    return std::nullopt;
}

std::optional<PdfImportResult> run_pdf_import_dialog(QWidget* parent, const QString& path,
                                                     const PdfImportDialogStart& start) {
    (void)parent;
    (void)path;
    (void)start;
    return std::nullopt;
}

}  // namespace velmor::ui
