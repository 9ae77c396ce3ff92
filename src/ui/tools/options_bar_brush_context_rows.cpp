// The brush rows of a canvas context menu: size, softness, tip roundness and
// angle, and smoothing, mirroring the options bar's controls both ways.

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QWidgetAction>

#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/tools/options_bar.h"
#include "ui/tools/options_bar_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// A click on the panel's empty space neither reaches the menu nor closes it.
class BrushContextRowsPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// Looks the label up in the translation context of BrushDynamicsPanel instead of the window's, so
// the source text must match an entry there to be translated.
[[nodiscard]] QString dynamics_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushDynamicsPanel", source);
}

// Folds an angle into (−180, 180]. fmod keeps the sign of its input, hence the two branches: 270
// becomes −90, −270 becomes 90 and −180 becomes 180.
[[nodiscard]] double half_turn_angle(double degrees) {
    double angle = std::fmod(degrees, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

// Adds label, slider and spin box as one grid row. The counter is raised before use, so the first
// row lands on grid row 2, below the thin spacer row 1. The spin box is returned for the caller to
// connect.
struct RowGrid {
    QWidget* panel;
    QGridLayout* grid;
    int row = 1;

    QSpinBox* add(const QString& label_text, const QString& name, int minimum, int maximum, int value,
                  const QString& suffix, bool curved) {
        ++row;
        auto* label = new QLabel(label_text, panel);
        label->setIndent(0);
        auto* spin = new QSpinBox(panel);
        spin->setObjectName(name);
        spin->setRange(minimum, maximum);
        spin->setValue(value);
        spin->setSuffix(suffix);
        configure_toolbar_spinbox(spin, 58);
        label->setBuddy(spin);
        auto* slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(name + QStringLiteral("Slider"));
        slider->setMinimumWidth(120);
        if (curved) {
            bind_curved_slider(*slider, *spin, maximum);
        } else {
            slider->setRange(minimum, maximum);
            slider->setValue(value);
            // The two signals do not chase each other: setValue() with the value already held
            // emits nothing, so the echo ends after one round.
            QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            QObject::connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        }
        grid->addWidget(label, row, 1);
        grid->addWidget(slider, row, 2);
        grid->addWidget(spin, row, 3);
        return spin;
    }
};

}  // namespace

// Adds nothing without a canvas or for a tool that has no brush footprint cursor. The rows start
// from the current values and are connected only afterwards, so opening the menu changes no brush
// setting.
void OptionsBar::add_brush_context_rows(QMenu& menu, CanvasTool tool) {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || !tool_uses_brush_footprint_cursor(tool)) {
        return;
    }
    auto* panel = new BrushContextRowsPanel(&menu);
    panel->setObjectName(QStringLiteral("canvasBrushSettingsPanel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setRowMinimumHeight(1, 2);
    grid->setColumnStretch(2, 1);
    RowGrid rows{panel, grid};

    // A row that mirrors an options bar spin box, linked both ways.
    const auto mirrored = [&](const char* label, const char* name, const char* source, bool curved) {
        // The bar's spin box supplies range, value, suffix and enabled state, so the limits are
        // kept in one place. If the window has no such control, the row is left out.
        auto* bar_spin = qobject_cast<QSpinBox*>(window_.findChild<QSpinBox*>(QLatin1String(source)));
        if (bar_spin == nullptr) {
            return;
        }
        QSpinBox* spin = rows.add(window_text(label), QLatin1String(name), bar_spin->minimum(), bar_spin->maximum(),
                                  bar_spin->value(), bar_spin->suffix(), curved);
        spin->setEnabled(bar_spin->isEnabled());
        // Linked both ways so that a change made in the bar while the menu is open shows here too.
        // Qt drops the links when either spin box is destroyed, so a closed menu needs no
        // disconnecting.
        connect(spin, &QSpinBox::valueChanged, bar_spin, &QSpinBox::setValue);
        connect(bar_spin, &QSpinBox::valueChanged, spin, &QSpinBox::setValue);
    };
    mirrored("Size:", "canvasBrushSizeSpin", "brushSizeSpin", true);
    mirrored("Soft:", "canvasBrushSoftnessSpin", "brushSoftnessSpin", false);
    // These two rows have no bar control to mirror; they read the canvas directly and write
    // through set_brush_tip_base_shape().
    if (tool_stroke_uses_tip_shape(tool)) {
        QSpinBox* roundness = rows.add(dynamics_text("Roundness:"), QStringLiteral("canvasBrushRoundnessSpin"), 1, 100,
                                       canvas->brush_base_roundness(), percent_suffix(), false);
        QSpinBox* angle =
            rows.add(dynamics_text("Angle:"), QStringLiteral("canvasBrushAngleSpin"), -180, 180,
                     static_cast<int>(std::lround(half_turn_angle(canvas->brush_base_angle_degrees()))),
                     degree_suffix(), false);
        // Stepping past 180 continues at −180, which is the same direction, so the angle can be
        // turned on without a stop.
        angle->setWrapping(true);
        // Angle and roundness are set together, so a change to either spin box sends the current
        // value of both.
        const auto reshape = [this, angle, roundness] { set_brush_tip_base_shape(angle->value(), roundness->value()); };
        connect(roundness, &QSpinBox::valueChanged, this, reshape);
        connect(angle, &QSpinBox::valueChanged, this, reshape);
    }
    if (tool == T::Brush || tool == T::Eraser || tool == T::MixerBrush) {
        mirrored("Smooth:", "canvasBrushSmoothingSpin", "brushSmoothingSpin", false);
    }
    // The menu owns the action, and the action takes ownership of the panel with
    // setDefaultWidget(), so the rows live no longer than the menu.
    auto* action = new QWidgetAction(&menu);
    action->setObjectName(QStringLiteral("canvasBrushSettingsAction"));
    action->setDefaultWidget(panel);
    menu.addAction(action);
}

}  // namespace velmor::ui
