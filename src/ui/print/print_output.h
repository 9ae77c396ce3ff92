#pragma once

// Printed pages: on a printer chosen by name, or in a PDF file that replaces
// its target only once it is complete. GUI thread only; each call is one job.

#include <QString>

#include <memory>

#include "core/model/document.h"
#include "ui/print/print_layout.h"

class QPrinter;

namespace velmor::ui {

// The named printer when the print support knows it, else the system's
// default; high resolution either way.
[[nodiscard]] std::unique_ptr<QPrinter> create_selected_printer(const QString& printer_name);
// Every page and copy of the job on a prepared printer; true when all were
// painted and the painter finished.
[[nodiscard]] bool paint_printer_page(QPrinter& printer, const Document& document, const PrintSettings& settings,
                                      int copies);
// True when the PDF is in place at `path`; on any failure the target is untouched.
[[nodiscard]] bool write_print_pdf(const QString& path, const Document& document, const PrintSettings& settings,
                                   const QPageLayout& layout, const QString& document_name);

}  // namespace velmor::ui
