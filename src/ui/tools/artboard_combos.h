#pragma once

// The artboard background and size choices shared by the options bar and
// the new-artboard dialog.

#include <QString>

#include "core/model/layer.h"

class QComboBox;

namespace velmor::ui {

// White, Black, Transparent and Other..., with the keys "white", "black",
// "transparent" and "other" as data; clears the combo first.
void populate_artboard_background_combo(QComboBox* combo);
// The same in the current language, the signals blocked and the chosen row kept.
void retranslate_artboard_background_combo(QComboBox* combo);
// "transparent", "black" and "other" give their backgrounds; anything else white.
[[nodiscard]] ArtboardBackground artboard_background_of_key(const QString& key) noexcept;
// The stored key of a background.
[[nodiscard]] QString artboard_background_key(ArtboardBackground background);
// "Custom" (an invalid size as data), then every artboard size preset as
// "name (w x h)" with its size as data, a separator before each group.
void populate_artboard_size_presets(QComboBox* combo);

}  // namespace velmor::ui
