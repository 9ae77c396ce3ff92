#pragma once

// A short fading outline over one options bar control, to draw the eye to a
// value a key has just changed. GUI thread only.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace velmor::ui {

// A child of the control's parent, laid over the control; hidden while idle.
class OptionAttentionPulse : public QWidget {
    Q_OBJECT

public:
    explicit OptionAttentionPulse(QWidget& target);
    ~OptionAttentionPulse() override;

    // From full strength, fading out over a second; a pulse under way starts again.
    void pulse();
    [[nodiscard]] double intensity() const noexcept { return intensity_; }
    [[nodiscard]] QVariantAnimation& animation() noexcept { return animation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> target_;
    double intensity_ = 0.0;
    QVariantAnimation animation_;
};

// Pulses the control: its parent's pulse for it is reused, or made. Nothing
// for a null, parentless or hidden control. Returns the pulse, or null.
OptionAttentionPulse* pulse_option_control(QWidget* control);

}  // namespace velmor::ui
