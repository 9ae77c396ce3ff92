#pragma once

// The saturation-value plane and the hue strip of the colour widgets. Neither
// holds a colour: both read hue, saturation and value from an owner through
// `HsvFieldSource` and report every press, drag and release back to it; the
// owner changes its colour and calls update() on them. GUI thread only.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QWidget>

class QPainter;

namespace velmor::ui {

// What the plane and the hue slider drive. It must outlive the widgets that
// hold it (in every use it belongs to one of their ancestors).
class HsvFieldSource {
public:
    virtual ~HsvFieldSource() = default;
    [[nodiscard]] virtual int hue() const = 0;         // 0 ... 359
    [[nodiscard]] virtual int saturation() const = 0;  // 0 ... 255
    [[nodiscard]] virtual int value() const = 0;       // 0 ... 255
    // True when a pick may start with this press.
    virtual bool begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) = 0;
    virtual void end_field_pick() = 0;
    // Points are in the widget's own coordinates and may lie outside it; the owner clamps them.
    virtual void set_saturation_value_from_point(const QPoint& point, const QSize& size) = 0;
    virtual void set_hue_from_point(const QPoint& point, const QSize& size) = 0;
};

// maximum × position ÷ span rounded half away from zero and clamped to
// 0 ... maximum; 0 when span is 0 or less. Every colour widget maps positions
// to channels with it.
[[nodiscard]] int rounded_scaled_channel(int position, int span, int maximum);

// The plane's mapping: the three outermost pixels on each side reach the exact
// extremes, and the left and top snaps win where they overlap.
[[nodiscard]] int plane_saturation_at(int x, int width);
[[nodiscard]] int plane_value_at(int y, int height);
// The hue strip's mapping: the top row is 0 and the bottom row 359.
[[nodiscard]] int slider_hue_at(int y, int height);

// The plane's pixels at `hue`: white top left, the pure hue top right, black
// along the bottom; opaque RGB32 of exactly `size`, null when either side is
// 0 or less.
[[nodiscard]] QImage render_saturation_value_image(int hue, const QSize& size);

// A light crosshair in a dark halo, visible on any colour. Turns antialiasing
// on and leaves the pen changed: draw it last.
void draw_crosshair_marker(QPainter& painter, const QPointF& centre);

class ColorPlaneWidget : public QWidget {
    Q_OBJECT

public:
    ColorPlaneWidget(HsvFieldSource& source, QWidget* parent = nullptr);
    ~ColorPlaneWidget() override;

    [[nodiscard]] QSize sizeHint() const override;
    // How many times the plane's pixels were rendered; a saturation or value
    // change alone renders nothing.
    [[nodiscard]] int image_render_count() const noexcept { return render_count_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HsvFieldSource& source_;
    Qt::MouseButton drag_button_ = Qt::NoButton;
    QImage image_;
    int image_hue_ = -1;
    int render_count_ = 0;
};

class HueSliderWidget : public QWidget {
    Q_OBJECT

public:
    HueSliderWidget(HsvFieldSource& source, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HsvFieldSource& source_;
    Qt::MouseButton drag_button_ = Qt::NoButton;
};

}  // namespace velmor::ui
