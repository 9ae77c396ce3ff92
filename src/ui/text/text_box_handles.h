#pragma once

// The handles of an open text box on the canvas: where the eight resize
// handles, the four edge bands and the four rotate zones sit around the
// editor's widget rectangle (canvas pixels), the box a resize drag makes
// (document pixels), and the angle a rotate drag turns by. The widgets
// themselves are the main window's (main_window_text_handles.cpp). GUI
// thread only; nothing throws.

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

class QPainter;

namespace velmor::ui {

// Smallest box side the handles leave, in document pixels.
inline constexpr int kTextBoxMinimumSide = 16;

struct TextBoxHandleLayout {
    bool small = false;  // narrower or lower than 50 pixels: corners only
    // Top, bottom, left and right edge bands.
    std::array<QRect, 4> bands;
    // Top-left, top-right, bottom-left and bottom-right corner points.
    std::array<QPoint, 4> corners;
    // Centres in handle order: the four corners, then top, bottom, left, right.
    std::array<QPoint, 8> handle_centres;
};

// For the editor's rectangle in the canvas (inclusive right and bottom).
[[nodiscard]] TextBoxHandleLayout text_box_handle_layout(const QRect& editor_rect);

// The box after a drag of (dx, dy) document pixels on the named corner or
// side ("topLeft", "right", … compared without case): the moved edges stop
// 16 pixels from the fixed ones. Answers (left, top, width, height).
[[nodiscard]] QRect text_box_resized(const QString& corner, const QRect& start, int dx, int dy);

// The turn of a rotate drag in degrees, in −180..180: the pointer's angle
// minus the start angle; with `snap` the box's absolute angle (base + turn)
// goes to the nearest multiple of 15 degrees.
[[nodiscard]] double text_box_rotate_delta(double pointer_angle, double start_angle, double base_angle, bool snap);

// A plus sign in the resize-handle border colour, centred in the rectangle.
void draw_text_overflow_marker(QPainter& painter, const QRectF& rect);

// A resize handle of the text box: its styled background and, while
// "velmor.textOverflowMarker" is true, the overflow plus sign.
class TextBoxResizeHandle : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmor::ui
