#pragma once

// Two request widgets for filter parameters: a round dial with a needle for
// one integer angle, and a sine-wave plot for amplitude, wavelength and phase.
// A gesture never changes the shown value itself: it hands the requested
// value, limited to the range, to the owner's callback with a flag saying
// whether the gesture is finished; the owner sets the shown value back with
// set_angle / set_values, which never call the callback. State is published
// as dynamic properties ("filterAngleDegrees", "filterWaveAmplitude", …).
// GUI thread only.

#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace velmor::ui {

struct FilterWaveformValues {
    int amplitude = 0;
    int wavelength = 0;
    int phase = 0;

    friend bool operator==(const FilterWaveformValues&, const FilterWaveformValues&) = default;
};

class FilterAngleDial : public QWidget {
public:
    explicit FilterAngleDial(QWidget* parent = nullptr);
    ~FilterAngleDial() override;

    void set_range(int a, int b);
    void set_angle(int angle);
    void set_default_angle(int angle);
    [[nodiscard]] int minimum() const { return min_angle_; }
    [[nodiscard]] int maximum() const { return max_angle_; }
    [[nodiscard]] int angle() const { return current_angle_; }
    void set_angle_changed_callback(std::function<void(int, bool)> callback) { angle_changed_ = std::move(callback); }
    void request_angle(int angle, bool final);

    [[nodiscard]] QSize sizeHint() const override { return {104, 104}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] double side() const;
    [[nodiscard]] QPointF centre() const;
    [[nodiscard]] double pointer_angle(QPointF point) const;
    [[nodiscard]] int limited(double angle) const;
    int drag_step(QPointF point);
    void publish_state();
    void drop_cache();

    std::function<void(int, bool)> angle_changed_;
    QPixmap cache_;
    double cache_ratio_ = 0.0;
    int min_angle_ = -180;
    int max_angle_ = 180;
    int current_angle_ = 0;
    int default_angle_ = 0;
    int requested_angle_ = 0;
    double drag_angle_ = 0.0;
    double pointer_angle_last_ = 0.0;
    bool dragging_ = false;
    bool drag_changed_ = false;
};

class FilterWaveformControl : public QWidget {
public:
    explicit FilterWaveformControl(QWidget* parent = nullptr);
    ~FilterWaveformControl() override;

    void set_ranges(FilterWaveformValues a, FilterWaveformValues b);
    [[nodiscard]] FilterWaveformValues normalized_values(FilterWaveformValues values) const;
    void set_values(FilterWaveformValues values);
    [[nodiscard]] FilterWaveformValues values() const { return current_values_; }
    void set_default_values(FilterWaveformValues values);
    void set_values_changed_callback(std::function<void(FilterWaveformValues, bool)> callback) {
        values_changed_ = std::move(callback);
    }
    void request_values(FilterWaveformValues values, bool final);

    [[nodiscard]] QSize sizeHint() const override { return {260, 104}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] FilterWaveformValues drag_values(QPointF point) const;
    void drag_step(QPointF point);
    void request_if_changed(FilterWaveformValues values);
    void publish_state();
    void drop_cache();

    std::function<void(FilterWaveformValues, bool)> values_changed_;
    QPixmap cache_;
    double cache_ratio_ = 0.0;
    FilterWaveformValues minimums_{0, 4, 0};
    FilterWaveformValues maximums_{64, 256, 360};
    FilterWaveformValues current_values_{12, 48, 0};
    FilterWaveformValues defaults_{12, 48, 0};
    FilterWaveformValues drag_start_values_{12, 48, 0};
    FilterWaveformValues settled_values_{12, 48, 0};
    QPointF press_position_;
    bool dragging_ = false;
    bool drag_changed_ = false;
};

// A transparent pixmap of the widget's size at its device pixel ratio.
[[nodiscard]] QPixmap empty_device_pixmap(const QWidget& widget);

}  // namespace velmor::ui
