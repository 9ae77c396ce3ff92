#pragma once

// Text recognition of freshly imported PDF pages: every page without an
// editable text layer of its own is read with the chosen engine and gets a
// "Recognized Text" group, shown over the scan, replacing it, or hidden so
// the page only carries searchable text. Runs inside the open, before the
// pages are merged, on the window's open progress; every outcome is a note
// of the import and no undo step is taken. Interface thread.

#include <QList>
#include <QString>

#include <vector>

#include "ui/dialogs/recognize_text_dialog.h"
#include "ui/shell/open_records.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

// The choice's source and clipboard switch are not used; a layer mode of
// "none" reads as "hidden". Pages recognized before a cancel or a failure
// keep their groups.
void recognize_imported_pdf_pages(MainWindow& window, Document& document, std::vector<PdfImportedDocument>& pages,
                                  const RecognizeTextChoice& choice, QList<QString>& notes);

}  // namespace velmor::ui
