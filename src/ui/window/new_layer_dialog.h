#pragma once

// The New Layer dialog: the name, clipping, colour label, blend mode,
// opacity and optional fill of a new layer. GUI thread.

#include <QColor>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/bit_depth.h"

class QWidget;

namespace velmor::ui {

struct NewLayerSettings {
    QString name;  // trimmed; the proposed default when left empty
    bool clip_to_layer_below = false;
    std::uint16_t color_label = 0;  // 0..11, 0 none
    BlendMode blend_mode = BlendMode::normal;
    float opacity = 1.0f;
    // The blend mode's neutral colour: 0 white, 1 black, 2 50 % gray. Wins
    // over `fill_color`; with neither the layer is transparent.
    std::optional<int> neutral_fill;
    std::optional<QColor> fill_color;
};

// One entry of the colour label choice.
struct NewLayerColorChoice {
    QString text;
    QIcon icon;
    std::uint16_t color_label = 0;
};

// The neutral fill of a blend mode (0 white, 1 black, 2 gray), none for
// modes without one.
[[nodiscard]] std::optional<int> neutral_fill_for_blend_mode(BlendMode mode) noexcept;

// Runs the dialog ("newLayerDialog"); none when it is cancelled or skipped
// because its window works unattended. `can_clip` enables "Clip to the layer
// below"; the mode list disables what `depth` cannot render; the fill row
// offers transparent, the primary, secondary and a chosen colour, black,
// gray, white and, for modes that have one, the neutral colour.
[[nodiscard]] std::optional<NewLayerSettings> request_new_layer_settings(
    QWidget* parent, const QString& default_name, bool can_clip, BitDepth depth,
    const std::vector<NewLayerColorChoice>& colors, const QColor& primary, const QColor& secondary);

}  // namespace velmor::ui
