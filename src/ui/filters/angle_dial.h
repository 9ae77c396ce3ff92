#pragma once

// A small round dial beside an angle field: it sets an angle in degrees by
// pointer, arrow keys or wheel, and in its second mode also an altitude (0 to
// 90 degrees) by the pointer's distance from the centre. The values belong to
// the spin boxes it is bound to: the dial's requests set the spin boxes and
// their changes come back through set_angle / set_altitude, which never
// request. A dial without a changed callback applies its requests itself.
// State is published as "angleDialAngle", "angleDialAltitude" and
// "angleDialDragging". GUI thread only.

#include <QPointF>
#include <QWidget>

#include <functional>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QSpinBox;

namespace velmor::ui {

class AngleDial : public QWidget {
    Q_OBJECT

public:
    enum class Mode { angle = 0, angle_and_altitude = 1 };

    explicit AngleDial(Mode mode = Mode::angle, QWidget* parent = nullptr);
    ~AngleDial() override;

    // The angle is clamped into the new range.
    void set_angle_range(double a, double b);
    void set_angle(double angle);
    // Clamped to 0..90.
    void set_altitude(double altitude);
    // Receives every request in whole degrees; empty removes it.
    void set_changed_callback(std::function<void(int angle, int altitude)> callback);

    [[nodiscard]] Mode mode() const noexcept { return mode_; }
    [[nodiscard]] double angle() const noexcept { return angle_; }
    [[nodiscard]] double altitude() const noexcept { return altitude_; }
    [[nodiscard]] double angle_minimum() const noexcept { return minimum_; }
    [[nodiscard]] double angle_maximum() const noexcept { return maximum_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The one way user input changes the dial: whole degrees, the angle
    // clamped into the range and the altitude to 0..90.
    void request(double angle, double altitude);
    void request_from_pointer(QPointF point);
    // Wrapped by whole turns when `wrap` and the range spans 360 degrees or
    // more, then clamped into the range.
    [[nodiscard]] double fit_angle(double angle, bool wrap) const;
    // Whole degrees, counter-clockwise from the right; straight left is 180.
    [[nodiscard]] static double angle_for_offset(QPointF offset);
    // 90 at the centre, 0 on and beyond the rim.
    [[nodiscard]] static double altitude_for_distance(double distance, double radius);
    [[nodiscard]] QPointF center() const;
    [[nodiscard]] double radius() const;
    [[nodiscard]] QPointF marker_position() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void publish_state();
    void set_dragging(bool dragging);

    Mode mode_;
    double minimum_ = -180.0;
    double maximum_ = 180.0;
    double angle_ = 0.0;
    double altitude_ = 30.0;
    bool dragging_ = false;
    std::function<void(int, int)> changed_;
};

// Binds the dial to an angle spin box (and an altitude one): the dial takes
// the range once and the values now, its requests set the spin boxes (held
// weakly), and their changes set the dial. Marks each spin box with
// "velmor.angleDial" and "velmor.angleDialAltitude".
void bind_angle_dial(AngleDial* dial, QSpinBox* angle, QSpinBox* altitude = nullptr);
void bind_angle_dial(AngleDial* dial, QDoubleSpinBox* angle);
// Brings the bound dial up to date after the spin box was set with signals blocked.
void sync_angle_dial(QAbstractSpinBox* spin_box);
// A container holding the spin box and a new bound angle dial beside it; the
// caller places it where the spin box would have gone.
[[nodiscard]] QWidget* wrap_angle_field_with_dial(QAbstractSpinBox* spin_box, QWidget* parent);
// "fooSpin" -> "fooDial", "foo" -> "fooDial".
[[nodiscard]] QString angle_dial_object_name(const QString& spin_box_name);

}  // namespace velmor::ui
