#pragma once

// The file names and filters that the save and export dialogs share. Pure
// functions over the file-format table; GUI thread for the translated texts.

#include <QString>

#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// The complete base name of the name (or of the fallback when the name is
// empty): after the last folder separator, up to its last dot, without
// direction isolates. May be empty.
[[nodiscard]] QString suggested_file_base_name(const QString& name, const QString& fallback);

// The flat image formats the export dialogs offer, "Name (*.a *.b)" entries
// joined with ";;"; no catch-all entry.
[[nodiscard]] QString export_image_filter();

// The path unchanged when its extension is one the format table knows;
// otherwise the path plus the first save extension of the first format whose
// pattern the selected filter holds (not followed by a letter or digit), else
// plus ".psd". A name such as "Report v1.2" therefore gains an extension.
[[nodiscard]] QString path_with_default_extension(QString path, const QString& selected_filter);

// The lower-case extension without the dot; "xcf" for compressed GIMP names;
// empty when there is none.
[[nodiscard]] QString extension_for_path(const QString& path);

// The Save As filter entry of the path's format; empty when the path has no
// extension or no savable format has it.
[[nodiscard]] QString save_file_filter_for_path(const QString& path);

// Whether the document has a visible top-level layer that an animation
// export makes a frame of; what enables the animation choice of the GIF,
// WebP and JPEG XL options.
[[nodiscard]] bool has_visible_top_level_layer(const Document& document);

// Direction isolates removed, \ / : * ? " < > | and control characters
// replaced by "_", trailing dots and spaces dropped, white space trimmed.
// May be empty: callers supply their own fallback.
[[nodiscard]] QString sanitized_file_name(const QString& name);

// The note suffix of a save's or export's final message: a blank and the
// first note translated, with "(+N more export note(s))" for the rest;
// empty without notes.
[[nodiscard]] QString export_notes_suffix(const std::vector<std::string>& notes);

}  // namespace velmor::ui
