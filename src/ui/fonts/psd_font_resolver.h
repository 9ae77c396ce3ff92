#pragma once

// Photoshop documents name the font of each text run by its PostScript name.
// These resolvers let the PSD text code read and write those names against
// the installed fonts: a PostScript name becomes an installed family, style
// and bold and italic flags, and a run's family, style and flags become the
// PostScript name of the face that draws it. Either may answer nothing; the
// PSD code then guesses from the names alone. Safe from any thread.

#include <optional>
#include <string_view>

#include "formats/psd/photoshop_font_names.h"

namespace velmor::ui {

// Installs both resolvers for the whole process; calling it again installs
// the same two again. Called once at start-up, before any document is read.
void install_font_database_psd_font_resolver();

// The installed family a PostScript name stands for, with an empty style
// where bold and italic flags express the face.
[[nodiscard]] std::optional<psd::ResolvedPhotoshopFont> font_database_resolved_photoshop_font(std::string_view name);

// The PostScript name of the installed face that draws the family with the
// style and flags; nothing when the platform would draw another family.
[[nodiscard]] std::optional<std::string> font_database_face_postscript_name(std::string_view family,
                                                                           std::string_view style, bool bold,
                                                                           bool italic);

}  // namespace velmor::ui
