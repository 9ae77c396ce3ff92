// The options bar's attention pulse: an accent outline and a faint fill over
// a control, fading out over one second.

#include "ui/tools/option_attention_pulse.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Dynamic property on the pulse widget, true from pulse() until the fade ends by itself.
constexpr char kPulseActiveProperty[] = "pulseActive";

// pulse_option_control() finds an existing pulse by this name, so sibling controls need distinct
// object names to get a pulse each.
[[nodiscard]] QString pulse_name(const QWidget& target) { return target.objectName() + QStringLiteral("AttentionPulse"); }

}  // namespace

OptionAttentionPulse::OptionAttentionPulse(QWidget& target) : QWidget(target.parentWidget()), target_(&target) {
    setObjectName(pulse_name(target));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::NoFocus);
    setProperty(kPulseActiveProperty, false);
    animation_.setDuration(1000);
    animation_.setStartValue(1.0);
    animation_.setEndValue(0.0);
    // InQuad squares the progress, so the outline stays strong at first and drops late: at 500 ms
    // the progress is 0.25 and the intensity still 0.75.
    animation_.setEasingCurve(QEasingCurve::InQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        intensity_ = value.toDouble();
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        setProperty(kPulseActiveProperty, false);
        hide();
    });
    hide();
}

OptionAttentionPulse::~OptionAttentionPulse() = default;

void OptionAttentionPulse::pulse() {
    if (target_ == nullptr || !target_->isVisible()) {
        return;
    }
    // start() does nothing on a running animation, so a repeat pulse has to stop it first;
    // stopping early does not emit finished, so the hide above is not triggered.
    animation_.stop();
    intensity_ = 1.0;
    // Both widgets share a parent, so the control's geometry can be used unmapped. It is read anew
    // on each pulse because the bar may have moved the control since.
    setGeometry(target_->geometry().adjusted(-2, -2, 2, 2));
    setProperty(kPulseActiveProperty, true);
    show();
    raise();
    update();
    animation_.start();
}

void OptionAttentionPulse::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor outline = theme().accent_bright;
    outline.setAlphaF(static_cast<float>(intensity_));
    QColor fill = theme().accent_bright;
    fill.setAlphaF(static_cast<float>(0.18 * intensity_));
    QPen pen(outline, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    // The 2 px pen is centred 1 px inside the edge and so covers 0 to 2, just the margin pulse()
    // added around the control.
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 4, 4);
}

OptionAttentionPulse* pulse_option_control(QWidget* control) {
    if (control == nullptr || control->parentWidget() == nullptr) {
        return nullptr;
    }
    QWidget* parent = control->parentWidget();
    auto* pulse = parent->findChild<OptionAttentionPulse*>(pulse_name(*control), Qt::FindDirectChildrenOnly);
    if (pulse == nullptr) {
        pulse = new OptionAttentionPulse(*control);
    }
    if (!control->isVisible()) {
        return nullptr;
    }
    pulse->pulse();
    return pulse;
}

}  // namespace velmor::ui
