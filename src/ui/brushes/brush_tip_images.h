#pragma once

// What the brush tip library and the brush controls share about tip images:
// the ids of the two procedural built-in tips, the conversion between a
// `velmor::BrushTip` and the 8-bit gray image it is stored as (gray value =
// coverage, white paints fully; alpha is not consulted), the tip thumbnail,
// the signature by which a preset folder is recognised as changed from
// outside, and the user-facing pieces of the Photoshop brush import.
//
// The conversions, the thumbnail image and the signature touch no shared
// state and may run on any thread; the pixmap, the prompt and the summary
// belong to the GUI thread. Nothing here throws.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

#include "core/edit/brush_tip.h"

class QWidget;

namespace velmor::ui {

// "builtin.round" and "builtin.square": the painting code's procedural tips,
// which no library entry or file carries.
[[nodiscard]] const QString& builtin_round_brush_tip_id();
[[nodiscard]] const QString& builtin_square_brush_tip_id();
// Exactly one of the two (case-sensitive).
[[nodiscard]] bool is_builtin_brush_tip_id(const QString& id);

// A spacing clamped to 0.01..10; a NaN takes the default 0.25.
[[nodiscard]] double clamped_brush_tip_spacing(double spacing) noexcept;

// The image's gray values (the framework's standard conversion to 8-bit
// gray) as coverage, with the spacing clamped; an empty tip with that
// spacing for a null image.
[[nodiscard]] BrushTip brush_tip_from_coverage_image(const QImage& image, double spacing);
// The exact inverse for every valid tip; null for an empty or malformed one.
[[nodiscard]] QImage coverage_image_from_brush_tip(const BrushTip& tip);

// A square tile of `size` pixels with the tip drawn black, scaled to fit
// inside a margin of max(size / 12, 2).
[[nodiscard]] QImage brush_tip_thumbnail_image(const BrushTip& tip, int size);
[[nodiscard]] QPixmap brush_tip_thumbnail(const BrushTip& tip, int size);

// Path, size and modification time of every visible "*.json" and "*.png"
// file in the folder (any letter case, name order), plus the SHA-256 of
// each lower-case ".json" file of at most 32 MiB; empty for a missing or
// empty folder. Compare byte for byte.
[[nodiscard]] QByteArray preset_storage_signature(const QString& folder);

// "brushes/lastImportDirectory" when it names an existing folder, else empty.
[[nodiscard]] QString brush_tip_import_directory();
// The open-file prompt starting in the remembered folder; remembers the
// chosen file's folder, or the folder the dialog showed when cancelled.
// Empty when cancelled or unattended.
[[nodiscard]] QString get_abr_import_file_name(QWidget* parent, const QString& caption, const QString& filter,
                                               const QString& object_name);
// "Imported %n brush tip(s)." and, when the notes tell of them, a line on
// brushes that were skipped and one on static texture depths.
[[nodiscard]] QString abr_import_summary(int imported, const QList<QString>& notes);

}  // namespace velmor::ui
