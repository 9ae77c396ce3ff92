/*
 * Turns pointer positions into HSV channel values and paints the saturation-value square and the
 * hue strip. An accepted press starts a pick through the source, remembers its button and passes
 * the point on; moves repeat that while the button is held, and its release ends the pick. The
 * widgets hand over raw points with their size, and painting reads the channels back from the
 * source, so a new position shows only once the source has changed and a repaint follows. The
 * square keeps a rendered image between paints, while the strip is drawn afresh each time.
 */
#include "ui/dialogs/color_plane.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmor::ui {
namespace {

// The first pixel maps to 0 and the last to the channel's maximum.
int span_of(int extent) { return std::max(extent, 2) - 1; }

QPoint rounded_point(const QPointF& position) {
    return {static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y()))};
}

void draw_outline(QPainter& painter, const QWidget& widget) {
    painter.setPen(QPen(QColor(26, 26, 26), 1));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its QRect, so the size is
    // reduced by 1 to keep the right and bottom edges inside the widget.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, widget.width() - 1, widget.height() - 1));
}

void set_up(QWidget& widget, const char* object_name, Qt::CursorShape cursor, QSize size) {
    widget.setObjectName(QString::fromLatin1(object_name));
    widget.setCursor(cursor);
    widget.setMinimumSize(size);
    widget.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget.setFocusPolicy(Qt::ClickFocus);
}

// The press, move and release rule both widgets share; `pick` calls the widget's setter.
template <typename Pick>
bool handle_press(QMouseEvent* event, HsvFieldSource& source, Qt::MouseButton& drag_button, Pick pick) {
    // The source decides which buttons and modifiers start a pick. After a refusal no drag button
    // is recorded, and the caller passes the event to QWidget.
    if (!source.begin_field_pick(event->modifiers(), event->button())) {
        return false;
    }
    drag_button = event->button();
    pick(rounded_point(event->position()));
    event->accept();
    return true;
}

template <typename Pick>
bool handle_move(QMouseEvent* event, Qt::MouseButton drag_button, Pick pick) {
    // Testing the held buttons as well as the stored one stops the drag from following the pointer
    // when the button came up without a release reaching this widget.
    if (drag_button == Qt::NoButton || !(event->buttons() & drag_button)) {
        return false;
    }
    pick(rounded_point(event->position()));
    event->accept();
    return true;
}

bool handle_release(QMouseEvent* event, HsvFieldSource& source, Qt::MouseButton& drag_button) {
    if (drag_button == Qt::NoButton || event->button() != drag_button) {
        return false;
    }
    // Cleared before the source is told, so anything end_field_pick() sets off already finds the
    // drag over.
    drag_button = Qt::NoButton;
    source.end_field_pick();
    event->accept();
    return true;
}

constexpr QSize kPlaneSize(188, 188);
constexpr QSize kSliderSize(16, 188);

}  // namespace

// The product is computed in double, so large arguments cannot overflow int. For example, position
// 94 of span 187 with maximum 255 gives 128.18, hence 128.
int rounded_scaled_channel(int position, int span, int maximum) {
    if (span <= 0) {
        return 0;
    }
    // std::lround rounds halves away from zero.
    const long scaled = std::lround(static_cast<double>(maximum) * position / span);
    return static_cast<int>(std::clamp<long>(scaled, 0, std::max(maximum, 0)));
}

// At width 188, x 0 to 2 give 0 and x 185 to 187 give 255. The first position past the snap, x =
// 3, gives round(255 × 3 / 187) = 4, so saturations 1 to 3 cannot be reached from here at that
// width.
int plane_saturation_at(int x, int width) {
    const int w = std::max(width, 2);
    x = std::clamp(x, 0, w - 1);
    if (x < 3) {
        return 0;
    }
    if (x >= w - 3) {
        return 255;
    }
    return rounded_scaled_channel(x, w - 1, 255);
}

// The same snaps as for saturation, turned over because value falls downwards: at height 188, y =
// 2 gives 255, y = 3 gives 251 and y = 185 gives 0.
int plane_value_at(int y, int height) {
    const int h = std::max(height, 2);
    y = std::clamp(y, 0, h - 1);
    if (y < 3) {
        return 255;
    }
    if (y >= h - 3) {
        return 0;
    }
    return 255 - rounded_scaled_channel(y, h - 1, 255);
}

int slider_hue_at(int y, int height) {
    const int h = std::max(height, 2);
    return rounded_scaled_channel(std::clamp(y, 0, h - 1), h - 1, 359);
}

QImage render_saturation_value_image(int hue, const QSize& size) {
    if (size.width() <= 0 || size.height() <= 0) {
        return {};
    }
    // RGB32 stores each pixel as one 32-bit QRgb, which is what allows the row pointer cast below;
    // another format would need different writing code.
    QImage image(size, QImage::Format_RGB32);
    const int width = size.width();
    const double x_span = span_of(width);
    const double y_span = span_of(size.height());
    for (int y = 0; y < size.height(); ++y) {
        const int value = 255 - std::clamp(static_cast<int>(std::lround(y * 255.0 / y_span)), 0, 255);
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Linear across the whole width, without the edge snaps of plane_saturation_at: at
            // width 188, column 2 is painted with saturation 3 although a pick there gives 0.
            const int saturation = std::clamp(static_cast<int>(std::lround(x * 255.0 / x_span)), 0, 255);
            row[x] = QColor::fromHsv(hue, saturation, value).rgb();
        }
    }
    return image;
}

void draw_crosshair_marker(QPainter& painter, const QPointF& centre) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QLineF arms[] = {QLineF(centre.x() - 8, centre.y(), centre.x() + 8, centre.y()),
                           QLineF(centre.x(), centre.y() - 8, centre.x(), centre.y() + 8)};
    // The order matters: the 3-pixel dark lines go first and the 1-pixel light lines cover their
    // middle, leaving a dark rim.
    for (const auto& [color, width] : {std::pair{QColor(10, 10, 10), 3}, std::pair{QColor(245, 245, 245), 1}}) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLines(arms, 2);
    }
}

ColorPlaneWidget::ColorPlaneWidget(HsvFieldSource& source, QWidget* parent) : QWidget(parent), source_(source) {
    set_up(*this, "velmorColorPlane", Qt::CrossCursor, kPlaneSize);
}

ColorPlaneWidget::~ColorPlaneWidget() = default;

QSize ColorPlaneWidget::sizeHint() const { return kPlaneSize; }

void ColorPlaneWidget::mousePressEvent(QMouseEvent* event) {
    if (!handle_press(event, source_, drag_button_,
               [this](QPoint point) { source_.set_saturation_value_from_point(point, size()); })) {
        QWidget::mousePressEvent(event);
    }
}

void ColorPlaneWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!handle_move(event, drag_button_, [this](QPoint point) { source_.set_saturation_value_from_point(point, size()); })) {
        QWidget::mouseMoveEvent(event);
    }
}

void ColorPlaneWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!handle_release(event, source_, drag_button_)) {
        QWidget::mouseReleaseEvent(event);
    }
}

void ColorPlaneWidget::paintEvent(QPaintEvent*) {
    if (width() < 1 || height() < 1) {
        return;
    }
    const int hue = source_.hue();
    // Hue and size are the only inputs of the image, so moving the crosshair reuses it. The
    // initial image_hue_ of -1 matches no hue in range, which forces the first render.
    if (hue != image_hue_ || image_.size() != size()) {
        image_ = render_saturation_value_image(hue, size());
        image_hue_ = hue;
        ++render_count_;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    draw_outline(painter, *this);
    const double x_span = span_of(width());
    const double y_span = span_of(height());
    // The linear inverse of the picking map: at 188 × 188, saturation 255 with value 255 puts the
    // centre at (187, 0), the top right pixel.
    draw_crosshair_marker(painter, QPointF(x_span * source_.saturation() / 255.0,
                                           y_span * (255 - source_.value()) / 255.0));
}

HueSliderWidget::HueSliderWidget(HsvFieldSource& source, QWidget* parent) : QWidget(parent), source_(source) {
    set_up(*this, "velmorHueSlider", Qt::PointingHandCursor, kSliderSize);
}

QSize HueSliderWidget::sizeHint() const { return kSliderSize; }

void HueSliderWidget::mousePressEvent(QMouseEvent* event) {
    if (!handle_press(event, source_, drag_button_, [this](QPoint point) { source_.set_hue_from_point(point, size()); })) {
        QWidget::mousePressEvent(event);
    }
}

void HueSliderWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!handle_move(event, drag_button_, [this](QPoint point) { source_.set_hue_from_point(point, size()); })) {
        QWidget::mouseMoveEvent(event);
    }
}

void HueSliderWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!handle_release(event, source_, drag_button_)) {
        QWidget::mouseReleaseEvent(event);
    }
}

void HueSliderWidget::paintEvent(QPaintEvent*) {
    if (width() < 1 || height() < 1) {
        return;
    }
    QPainter painter(this);
    const int span = span_of(height());
    for (int y = 0; y < height(); ++y) {
        const int hue = std::clamp(static_cast<int>(std::lround(y * 359.0 / span)), 0, 359);
        painter.setPen(QColor::fromHsv(hue, 255, 255));
        painter.drawLine(0, y, width() - 1, y);
    }
    draw_outline(painter, *this);
    // Inverse of slider_hue_at: at height 188, hue 180 gives 187 × 180 / 359 = 93.76, so the
    // marker sits on row 94.
    const int marker = std::clamp(static_cast<int>(std::lround(span * source_.hue() / 359.0)), 0, span);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(0, marker, width() - 1, marker);
    painter.setPen(QPen(QColor(245, 245, 245), 1));
    painter.drawLine(0, marker, width() - 1, marker);
}

}  // namespace velmor::ui
