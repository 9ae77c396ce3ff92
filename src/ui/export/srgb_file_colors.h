#pragma once

// Colours for files that cannot name a colour profile. Every other program
// reads such a file as sRGB, so a document in another RGB profile reaches
// the writers of those files converted to sRGB (relative colorimetric with
// black point compensation), and the export says so in a note. The document
// itself is never changed. Functions of their inputs; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// The document's embedded profile is an RGB profile other than sRGB.
[[nodiscard]] bool document_needs_srgb_file_colors(const Document& document);

// "<files> hold sRGB colors: converted from the color profile <name>.", the
// files named in the plural ("Targa files"); or, when the conversion could
// not be made, that this file takes the colours as sRGB.
[[nodiscard]] std::string srgb_file_colors_note(std::string_view files, std::span<const std::uint8_t> profile,
                                                bool converted);

// For writers that store the flattened picture: a one-layer document of the
// picture flattened in the document's profile and converted to sRGB, at the
// document's depth, with its print settings, file information and palettes
// (the palette colours converted as well) and no profile. None when the
// document needs no conversion, and when it cannot be converted (a 32-bit
// document in a table-based profile); each case but the first appends its
// note to `notes` (when given).
[[nodiscard]] std::optional<Document> flattened_in_srgb(const Document& document, std::string_view files,
                                                        std::vector<std::string>* notes);

// For writers that keep layers: a copy whose pixel, smart-object and text
// pixels, palettes and kept composite are converted to sRGB, with no
// profile. Colours stored in text, shapes, fills, adjustments and layer
// styles keep their numbers, and a second note says so. None and the notes
// as for flattened_in_srgb.
[[nodiscard]] std::optional<Document> layers_in_srgb(const Document& document, std::string_view files,
                                                     std::vector<std::string>* notes);

}  // namespace velmor::ui
