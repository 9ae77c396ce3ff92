#pragma once

// The option prompts that run before a flat image is written: the
// per-format prompt with its optional export section (resize, pixel-art
// scale, transparency, trim, metadata, colour form, reveal), and the TIFF
// and GIF dialogs. Each returns the edited record on OK and nothing on
// Cancel or in an unattended window. GUI thread.

#include <QSize>
#include <QString>

#include <optional>

#include "ui/export/image_save_options.h"

class QWidget;

namespace velmor {
class Document;
}

namespace velmor::ui {

// Each format with a page of its own shows it, the export section under it
// when asked; other formats show the export section alone, or nothing (the
// record comes back at once) when the section is not asked for.
[[nodiscard]] std::optional<ImageSaveOptions> prompt_image_save_options(QWidget* parent, const QString& extension,
                                                                        ImageSaveOptions options,
                                                                        bool show_export_section, QSize canvas_size,
                                                                        const Document* document);
[[nodiscard]] std::optional<ImageSaveOptions> prompt_tiff_save_options(QWidget* parent, ImageSaveOptions options);
[[nodiscard]] std::optional<ImageSaveOptions> prompt_gif_save_options(QWidget* parent, ImageSaveOptions options,
                                                                      bool offer_animation_choice,
                                                                      bool show_export_section,
                                                                      bool animation_available, QSize canvas_size);

// The largest resize percentage for a canvas: no side passes 30000 pixels.
[[nodiscard]] int export_resize_percent_limit(QSize canvas_size);

}  // namespace velmor::ui
