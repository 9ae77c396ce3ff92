#pragma once

// A 16 x 16 turning arc shown while background work runs; its owner turns it
// on and off. GUI thread only.

#include <QTimer>
#include <QWidget>

namespace velmor::ui {

class ActivitySpinner : public QWidget {
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    ~ActivitySpinner() override;

    // Shows and starts turning from 0 degrees, or stops and hides; turning on
    // while on keeps the angle.
    void set_active(bool on);
    [[nodiscard]] bool active() const { return timer_.isActive(); }
    // One step of 30 degrees clockwise.
    void advance();
    [[nodiscard]] int angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace velmor::ui
