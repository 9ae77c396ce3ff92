#pragma once

// What a layer style looks like: the style on a dark sample ("Aa" or a
// square) over a grey card, flattened by the compositor as a real layer
// would be, framed. Library thumbnails, the Styles manager's preview and
// the Layer Style dialog's swatch use it. GUI thread only (application font,
// painter and pixmaps).

#include <optional>
#include <span>

#include <QPixmap>
#include <QString>

#include "core/model/layer_style.h"
#include "core/model/pattern_store.h"
#include "formats/presets/asl_file.h"

namespace velmor::ui {

struct StyleLibraryEntry;

enum class StylePreviewSample : int {
    text = 0,    // the letters "Aa"
    square = 1,
};

// A size × size pixmap, or a null one on any failure. Sizes below 24 are
// rendered at 24 and scaled down. The supplied patterns come first; ids
// still missing are filled from the built-in patterns.
[[nodiscard]] QPixmap render_style_preview(const LayerStyle& style,
                                           const std::optional<psd::AslBlendSettings>& blend,
                                           std::span<const PatternResource> patterns, int size,
                                           StylePreviewSample sample);

// A built-in style under its English name shows the translated name; any
// other entry shows its own name.
[[nodiscard]] QString style_library_entry_display_name(const StyleLibraryEntry& entry);
// The folder translated, direction isolates removed; empty for a null or empty text.
[[nodiscard]] QString style_preset_folder_display_name(const char* folder);

}  // namespace velmor::ui
