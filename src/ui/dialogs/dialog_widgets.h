#pragma once

// Small widgets and font helpers that popups and dialogs share. GUI thread only.

#include <QFont>
#include <QSizeGrip>

namespace velmor::ui {

// The font with its pixel size (when it has one, rounded, at least 1) or point
// size (at least 1) multiplied by the factor; a factor that is not a finite
// positive number changes nothing.
[[nodiscard]] QFont scaled_font(QFont font, double factor);

// A 16 x 16 size grip drawn as three diagonal strokes in the theme's
// resize-grip colour; dragging it resizes its top-level window.
class VisibleSizeGrip : public QSizeGrip {
public:
    explicit VisibleSizeGrip(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmor::ui
