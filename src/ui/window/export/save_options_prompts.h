#pragma once

// The option prompts as the window's saves and exports run them: which
// dialog a format gets, seeded from the document's defaults, and the
// confirmed choices stored as the next defaults. GUI thread.

#include <QSize>
#include <QString>

#include <optional>

#include "ui/export/image_save_options.h"

namespace velmor::ui {

class MainWindow;

// Save As: the TIFF dialog for a layered document, the GIF dialog for a GIF,
// and the WebP and JPEG XL pages with their animation choice, for a document
// of several layers or frames.
// Outer empty: the format asks nothing here; inner empty: the user cancelled.
[[nodiscard]] std::optional<std::optional<ImageSaveOptions>> ask_save_as_options(MainWindow& window,
                                                                                 const QString& extension);
// Save As, when nothing above asked: the format's own page (PDF has its own
// dialog and Photoshop documents none).
[[nodiscard]] std::optional<std::optional<ImageSaveOptions>> ask_format_save_options(MainWindow& window,
                                                                                     const QString& extension);
// The exports: with the export section, the GIF dialog (when the export can
// animate) or the per-format prompt, for a result of the given size; the
// confirmed choices become the defaults. Empty when cancelled.
[[nodiscard]] std::optional<ImageSaveOptions> ask_export_options(MainWindow& window, const QString& extension,
                                                                 QSize canvas_size, bool offer_gif_animation);

}  // namespace velmor::ui
