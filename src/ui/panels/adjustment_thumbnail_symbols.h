#pragma once

// Small pictures of adjustments for layer thumbnails and adjustment menu
// icons. Every painter draws into a 28 × 28 unit square; the caller scales the
// painter and sets antialiasing. Painters set the pens and brushes they need
// and leave them set. GUI thread only.

#include <QColor>
#include <QString>

#include <string_view>

#include "core/adjust/adjustment_settings.h"

class QPainter;

namespace velmor::ui {

// The dark vertical gradient every adjustment thumbnail starts from.
void draw_adjustment_thumbnail_background(QPainter& painter, int unused = 0);
// The symbol of the settings' kind, shaped by its values where the kind has a
// shape; nothing for a kind above 15.
void draw_adjustment_kind_thumbnail_symbol(QPainter& painter, const AdjustmentSettings& settings,
                                           const QColor& accent);
// The three balance sliders; the knobs follow the values (each −100 to 100).
void draw_color_balance_adjustment_thumbnail_symbol(QPainter& painter, int cyan_red, int magenta_green,
                                                    int yellow_blue);
// Symbols of the adjustments kept but not interpreted ("grain", "vibrance",
// ...); nothing for a kind it does not know.
void draw_placeholder_adjustment_thumbnail_symbol(QPainter& painter, std::string_view placeholder_kind);
// "Grain", "Black & White", ...; "Adjustment" for any other kind.
[[nodiscard]] QString adjustment_placeholder_display_name(std::string_view placeholder_kind);

}  // namespace velmor::ui
