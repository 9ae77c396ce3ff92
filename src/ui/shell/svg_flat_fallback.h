#pragma once

// The second road for an SVG file that the SVG importer refuses (over its
// budgets, or with data it cannot read): the framework's image reader renders
// the file into one flat layer, and a notice says why the file is not layered.
// A file whose references expand beyond kMaxFlatSvgElements is not handed to
// that renderer, which would take minutes over it.
//
// Any thread; touches no widgets.

#include "core/model/document.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

namespace velmor::ui {

inline constexpr std::uint64_t kMaxFlatSvgElements = 10'000'000;

// Throws std::runtime_error "SVG expands to more than 10000000 elements, too
// many to render as a flattened raster" for SVG data over that budget; data
// the parser refuses passes (the renderer refuses it too).
void refuse_svg_beyond_flat_budget(std::span<const std::uint8_t> bytes);

// True for "svg" and "svgz", in any case, with or without the leading dot.
[[nodiscard]] bool is_svg_extension(QString extension);

// The file rendered flat by the image reader, its layer named after the
// file's complete base name, with "SVG was imported as flattened raster: %1"
// (%1 the importer's failure, untranslated) appended to `notes`, and the
// note on the images and style sheets outside the file's folder that were
// left out (ui/shell/svg_confinement.h). Throws OperationCancelled when the
// caller's cancel check says so before the render. None, with
// `notes` unchanged, when the image reader cannot read it either. Throws
// std::runtime_error "SVG expands to more than 10000000 elements, too many to
// render as a flattened raster" for a file over that budget.
[[nodiscard]] std::optional<Document> read_svg_as_flat_raster(const QString& path, const QString& importer_failure,
                                                              QStringList& notes);

}  // namespace velmor::ui
