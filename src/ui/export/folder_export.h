#pragma once

// What the exports to a folder share: the policy for names already taken,
// the entries and the answer of the folder dialog, and the formats it
// offers. GUI thread.

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/export/image_sequence_naming.h"

class QWidget;

namespace velmor::ui {

enum class ExportDocumentsExistingFiles : int {
    add = 0,        // a taken name gets a number, or numbering skips taken numbers
    overwrite = 1,  // names stay as planned; replacing is confirmed once
};

// One row of the folder dialog: a session id for documents, a layer id for artboards.
struct DocumentOrderEntry {
    QString title;
    std::int64_t id = 0;
};

struct ExportDocumentsFolderChoice {
    std::vector<std::int64_t> ids;  // chosen, in the chosen order
    QString folder;
    QString extension;  // lower case, no dot
    ImageSequenceNaming naming;
    ExportDocumentsExistingFiles existing_files = ExportDocumentsExistingFiles::add;
};

// (translated display name, first save extension) per format a folder
// export writes: the Photoshop document, Aseprite and the flat export
// formats, without the template, SVG, icons and cursors; table order.
[[nodiscard]] QList<QPair<QString, QString>> export_documents_format_choices();

enum class ExportDocumentsFolderMode : int { documents = 0, artboards = 1 };

// "exportDocumentsFolderDialog": the entries to pick and order, the folder,
// prefix ("page_" unless given), start, digits, format and policy, each
// remembered under "exportDocumentsFolder/"; nothing when cancelled (and in
// an unattended window) or when no entry is picked.
[[nodiscard]] std::optional<ExportDocumentsFolderChoice> run_export_documents_folder_dialog(
    QWidget* parent, const std::vector<DocumentOrderEntry>& entries, std::int64_t preselected_id,
    const QList<QPair<QString, QString>>& formats, const QString& initial_folder, ExportDocumentsFolderMode mode,
    const QString& default_prefix);

}  // namespace velmor::ui
