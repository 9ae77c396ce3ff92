#pragma once

// Sprite sheets: equally sized frames on a grid. Slicing cuts a sheet into
// cells and keeps the non-empty ones as layers; composing places each
// visible top-level layer, rendered alone, into a grid. Both are held to the
// document limits: 30,000 pixels a side, 2^30 pixels over all layers, and at
// most 20,000 frames from one sheet. GUI thread (translated texts).

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

#include "core/model/document.h"

class QWidget;

namespace velmor::ui {

inline constexpr int kSpriteSheetMaxFrames = 20000;

struct SpriteSheetImportOptions {
    std::int32_t cell_width = 32;
    std::int32_t cell_height = 32;
    std::int32_t margin = 0;   // from the top and left edges to the first cell
    std::int32_t spacing = 0;  // between neighbouring cells
};

struct SpriteSheetExportOptions {
    std::int32_t columns = 1;
    std::int32_t padding = 0;  // the outer margin and the gap between cells
    bool transparent_background = true;
};

// One layer per non-empty whole cell, row by row from the top (the first
// frame the bottom layer and alone visible), named by `name_pattern` with %1
// the frame's number. Nothing for a null sheet, cells under 1 pixel or no
// non-empty cell; std::length_error when the frames pass the limits.
[[nodiscard]] std::optional<Document> slice_sprite_sheet(const QImage& sheet, const SpriteSheetImportOptions& options,
                                                         const QString& name_pattern);

// The grid readout of the import dialog: columns and rows of whole cells
// with the margin kept on all four sides; 0 when negative.
[[nodiscard]] QSize sprite_sheet_grid(QSize sheet, const SpriteSheetImportOptions& options);

// The visible top-level layers, bottom first, in cells that fill row by
// row: RGBA8888, transparent or opaque white between them. A null image when
// no top-level layer is visible; std::length_error past the limits and
// std::runtime_error when the sheet's memory cannot be had.
[[nodiscard]] QImage compose_sprite_sheet(const Document& document, const SpriteSheetExportOptions& options);

// "spriteSheetImportDialog"; nothing when cancelled.
[[nodiscard]] std::optional<SpriteSheetImportOptions> prompt_sprite_sheet_import_options(QWidget* parent,
                                                                                         QSize sheet_size);
// "spriteSheetExportDialog"; nothing when cancelled.
[[nodiscard]] std::optional<SpriteSheetExportOptions> prompt_sprite_sheet_export_options(QWidget* parent,
                                                                                         int frame_count);
// The export dialog's first column count: ceil(sqrt(n)) within 1 .. 64.
[[nodiscard]] int sprite_sheet_default_columns(int frame_count);

}  // namespace velmor::ui
