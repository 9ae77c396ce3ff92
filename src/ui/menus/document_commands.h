#pragma once

// The File menu's own document commands beside the save and export road:
// new documents, documents from the clipboard, the file information and its
// removal. GUI thread only.

#include <QColor>
#include <QString>

#include <optional>

#include "ui/dialogs/new_document_settings.h"

namespace velmor::ui {

class MainWindow;

// Opens a plain document in a new session: a "Background" of the colour
// (RGB locked for position and transparent pixels when opaque, transparent
// RGBA locked for position when its alpha is 0) and, when asked (no value:
// the preference "newDocument/addEmptyLayer"), an active "Paint Layer". A
// finite resolution above 0 is clamped to 1..9999; an empty name takes the
// next untitled name.
void reset_document(MainWindow& window, int width, int height, const QColor& background,
                    const QString& history_label, double ppi, const QString& name,
                    std::optional<bool> add_empty_layer);

}  // namespace velmor::ui
