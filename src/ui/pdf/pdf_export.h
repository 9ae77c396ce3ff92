#pragma once

// The front door of PDF writing: which pages a document yields (the canvas,
// one per visible artboard, or one per top-level page group), which writer
// makes them, and the finishing pass for layers kept for reopening and a
// password. The target is either left untouched or replaced in one step by
// the complete file.
//
// Runs on the caller's thread. Failures throw std::runtime_error with a
// user-readable sentence; `notes` (null for none) collects one sentence per
// thing the user should know about the written file, never twice.

#include <QString>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/pdf/pdf_image_export.h"

namespace velmor::ui {

// One document, as one page or as the pages of its artboards or groups.
void write_pdf_document_file(const Document& document, const QString& path, const PdfExportOptions& options,
                             std::vector<std::string>* notes);

// Every page of every document, in order, into one file. False when
// `progress` cancelled (the target is untouched). "There are no pages to
// export." for an empty list; "The document could not be rendered for PDF
// export." for a null or empty document, before anything is written.
bool write_multipage_pdf_file(std::span<const Document* const> documents, const QString& path,
                              const PdfExportOptions& options, std::vector<std::string>* notes,
                              const PdfPageProgress& progress = {});

// The finishing pass around `write_to` (which writes a complete PDF at the
// path it is given and answers whether it did). `single` is the document
// when the file is one page of one whole canvas, else null.
bool write_finished(const QString& path, const PdfExportOptions& options, const Document* single,
                    std::vector<std::string>* notes, const std::function<bool(const QString&)>& write_to);

}  // namespace velmor::ui
