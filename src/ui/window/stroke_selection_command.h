#pragma once

// Edit > Stroke Selection: a solid band of the chosen width and colour along
// the selection's edge (inside, centred or outside), painted onto the active
// pixel layer with hard edges as one undo step. GUI thread.

#include <QColor>

#include <optional>

#include "ui/selection/selection_region.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

struct StrokeSelectionSettings {
    int width = 2;  // pixels, 1..250
    SelectionStrokeLocation location = SelectionStrokeLocation::Center;
    QColor color;
};

// Starts from the remembered width and location and the given colour;
// nothing on Cancel. Accepting remembers the width and the location.
[[nodiscard]] std::optional<StrokeSelectionSettings> request_stroke_selection_settings(QWidget* parent,
                                                                                       const QColor& color);

void stroke_selection(MainWindow& window);

}  // namespace velmor::ui
