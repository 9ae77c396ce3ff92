#pragma once

// The New Document dialog: templates by category with search, recent settings
// and the clipboard's image as cards, the document's details and a summary,
// and the user's own presets. GUI thread only.

#include <QString>

#include <optional>

#include "ui/dialogs/new_document_settings.h"

class QWidget;

namespace velmor::ui {

// The settings chosen with Create; nothing when cancelled or unattended. An
// empty suggested name starts the Name field at "Untitled-1".
[[nodiscard]] std::optional<NewDocumentSettings> request_new_document_settings(QWidget* parent,
                                                                               const QString& suggested_name);

}  // namespace velmor::ui
