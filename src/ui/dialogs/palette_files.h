#pragma once

// Palette files as the picker, the Palette panel and the palette commands see
// them: the Load Palette and Save Palette dialogs (the format follows the
// file's suffix, or the chosen filter when the name has none; the PNG swatch
// strip is written here), a silent reader for a remembered file, the prompt
// for an entry's name, a colour's tooltip text and the drawing of one framed
// swatch. Both dialogs start in "palettes/lastDirectory" and store the
// chosen file's folder there. GUI thread only; the dialogs are modal.

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_format.h"

class QPainter;
class QWidget;

namespace velmor::ui {

struct LoadedPaletteFile {
    std::vector<RgbColor> colors;  // never empty
    QString file_name;             // without folder: the palette's display name
    QString path;                  // as chosen or given
    std::vector<std::string> names;  // UTF-8, parallel to colors; may be shorter
};

// Nothing, and nothing shown, when the path is empty or the file cannot be
// read or holds no colours.
[[nodiscard]] std::optional<LoadedPaletteFile> read_palette_file_quietly(const QString& path);
// Nothing when cancelled or unattended; a warning box for a file that cannot be read.
[[nodiscard]] std::optional<LoadedPaletteFile> prompt_load_palette_file(QWidget* parent);
// The saved file's name without folder; nothing when cancelled or after the warning box.
[[nodiscard]] std::optional<QString> prompt_save_palette_file(QWidget* parent, const std::vector<RgbColor>& colors,
                                                              const std::vector<std::string>& names);
// The trimmed new name, possibly empty; asks again until it is one line of at
// most 4096 UTF-8 bytes without NUL. Nothing when cancelled.
[[nodiscard]] std::optional<QString> prompt_palette_color_name(QWidget* parent, const QString& current_name);
// Whether a trimmed entry name may be stored.
[[nodiscard]] bool acceptable_palette_color_name(const QString& name);
// "#RRGGBB\nRGB: r, g, b", after the name's line when there is one.
[[nodiscard]] QString palette_color_description(RgbColor color, std::string_view name);
// The strip Save Palette writes: 16 × 16 pixels per colour, side by side.
[[nodiscard]] QImage palette_swatch_strip(const std::vector<RgbColor>& colors);
// A frame of `frame_width` pixels around the fill, snapped to device pixels
// under a plain scaling.
void paint_swatch_cell(QPainter& painter, const QRect& cell, const QColor& fill, const QColor& frame, int frame_width);

}  // namespace velmor::ui
