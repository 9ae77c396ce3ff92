// The brush rows of a canvas context menu: size, softness, tip roundness and
// angle, and smoothing, mirroring the options bar's controls both ways.

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QWidgetAction>

#include <cmath>
#include <vector>

#include "ui/brushes/brush_context_preview.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// A click on the panel's empty space neither reaches the menu nor closes it.
class BrushContextRowsPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // QWidget's own handler ignores a mouse event, and Qt then offers an ignored event to the
    // parent, which is the menu here. Both the press and the release have to be accepted for a
    // click to stop at the panel.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// Looks the label up under the translation context of BrushDynamicsPanel, so the roundness and
// angle rows use the wording translated for that class instead of going through window_text.
[[nodiscard]] QString dynamics_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushDynamicsPanel", source);
}

// Folds an angle into (-180, 180]. std::fmod keeps the sign of its argument, so the remainder lies
// between -360 and 360 and one added or removed turn is enough: 270 becomes -90, -190 becomes 170
// and -180 becomes 180.
[[nodiscard]] double half_turn_angle(double degrees) {
    double angle = std::fmod(degrees, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

// Lays out one setting per add() call as glyph, label, slider and spin box. It owns nothing
// itself: the widgets are children of the panel and go with it.
struct RowGrid {
    QWidget* panel;
    QGridLayout* grid;
    // add() counts up before it places anything, so the first setting lands in grid row 2, below
    // the preview in row 0 and the narrow gap in row 1.
    int row = 1;

    // The returned spin box holds the row's value, while the slider and the glyph follow it.
    // Callers therefore connect to the spin box alone.
    QSpinBox* add(BrushSettingGlyphKind kind, const QString& label_text, const QString& name, int minimum, int maximum,
                  int value, const QString& suffix, bool curved) {
        ++row;
        auto* glyph = new BrushSettingGlyph(kind, value, panel);
        glyph->setObjectName(name + QStringLiteral("Glyph"));
        auto* label = new QLabel(label_text, panel);
        label->setIndent(0);
        auto* spin = new QSpinBox(panel);
        spin->setObjectName(name);
        // The range has to come before the value. A new QSpinBox covers 0 to 99, so a size of 300
        // set first would be cut to 99.
        spin->setRange(minimum, maximum);
        spin->setValue(value);
        spin->setSuffix(suffix);
        configure_toolbar_spinbox(spin, 58);
        label->setBuddy(spin);
        auto* slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(name + QStringLiteral("Slider"));
        slider->setMinimumWidth(120);
        // For a curved row the slider's range and position are left to bind_curved_slider. A
        // linear row gives both controls the same range, so a slider position equals the value.
        if (curved) {
            bind_curved_slider(*slider, *spin, maximum);
        } else {
            slider->setRange(minimum, maximum);
            slider->setValue(value);
            // The two links do not chase each other, because setValue emits valueChanged only when
            // the value really differs.
            QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            QObject::connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        }
        QObject::connect(spin, &QSpinBox::valueChanged, glyph, &BrushSettingGlyph::set_value);
        grid->addWidget(glyph, row, 0, Qt::AlignCenter);
        grid->addWidget(label, row, 1);
        grid->addWidget(slider, row, 2);
        grid->addWidget(spin, row, 3);
        install_scrub_label(label, spin);
        return spin;
    }
};

}  // namespace

void OptionsBar::add_brush_context_rows(QMenu& menu, CanvasTool tool) {
    CanvasWidget* canvas = this->canvas();
    // Without a canvas, or for a tool that has no brush footprint cursor, the menu stays as it was
    // and no panel is created.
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
    auto* preview = new BrushContextPreview(panel);
    grid->addWidget(preview, 0, 0, 1, 4);
    RowGrid rows{panel, grid};
    QSpinBox* smoothing_row = nullptr;
    std::vector<QSpinBox*> row_spins;

    // A row that mirrors an options bar spin box, linked both ways.
    const auto mirrored = [&](BrushSettingGlyphKind kind, const char* label, const char* name, const char* source,
                              bool curved) -> QSpinBox* {
        // The options bar control is found by object name. If it is absent the row is left out;
        // otherwise its range and suffix are copied, so neither end of the link clamps a value the
        // other accepts.
        auto* bar_spin = qobject_cast<QSpinBox*>(window_.findChild<QSpinBox*>(QLatin1String(source)));
        if (bar_spin == nullptr) {
            return nullptr;
        }
        QSpinBox* spin = rows.add(kind, window_text(label), QLatin1String(name), bar_spin->minimum(),
                                  bar_spin->maximum(), bar_spin->value(), bar_spin->suffix(), curved);
        // The enabled state is copied once, when the menu is built; the links below carry values
        // only.
        spin->setEnabled(bar_spin->isEnabled());
        connect(spin, &QSpinBox::valueChanged, bar_spin, &QSpinBox::setValue);
        connect(bar_spin, &QSpinBox::valueChanged, spin, &QSpinBox::setValue);
        row_spins.push_back(spin);
        return spin;
    };
    mirrored(BrushSettingGlyphKind::Size, "Size:", "canvasBrushSizeSpin", "brushSizeSpin", true);
    mirrored(BrushSettingGlyphKind::Softness, "Soft:", "canvasBrushSoftnessSpin", "brushSoftnessSpin", false);
    // Roundness and angle are not mirrored from a bar control. They start from the canvas and are
    // written back through set_brush_tip_base_shape.
    if (tool_stroke_uses_tip_shape(tool)) {
        QSpinBox* roundness = rows.add(BrushSettingGlyphKind::Roundness, dynamics_text("Roundness:"),
                                       QStringLiteral("canvasBrushRoundnessSpin"), 1, 100,
                                       canvas->brush_base_roundness(), percent_suffix(), false);
        // The range includes -180 although half_turn_angle never returns it, since rounding can
        // still produce it: -179.6 becomes -180.
        QSpinBox* angle = rows.add(
            BrushSettingGlyphKind::Angle, dynamics_text("Angle:"), QStringLiteral("canvasBrushAngleSpin"), -180, 180,
            static_cast<int>(std::lround(half_turn_angle(canvas->brush_base_angle_degrees()))), degree_suffix(), false);
        // Stepping up from 180 continues at -180, so the angle can be turned past the half circle
        // without stopping.
        angle->setWrapping(true);
        // The setter takes the pair, so a change of either box sends both current values.
        const auto reshape = [this, angle, roundness] { set_brush_tip_base_shape(angle->value(), roundness->value()); };
        connect(roundness, &QSpinBox::valueChanged, this, reshape);
        connect(angle, &QSpinBox::valueChanged, this, reshape);
        row_spins.push_back(roundness);
        row_spins.push_back(angle);
    }
    if (tool == T::Brush || tool == T::Eraser || tool == T::MixerBrush) {
        smoothing_row = mirrored(BrushSettingGlyphKind::Smoothing, "Smooth:", "canvasBrushSmoothingSpin",
                                 "brushSmoothingSpin", false);
    }
    const bool smoothing_shown = smoothing_row != nullptr;
    // The preview reads the canvas, not the rows. The guarded pointer covers a canvas that is
    // destroyed while the menu still exists.
    const auto refresh_preview = [canvas = QPointer<CanvasWidget>(canvas), preview, tool, smoothing_shown] {
        if (canvas == nullptr) {
            return;
        }
        BrushContextPreviewState state;
        state.diameter = canvas->brush_size();
        state.softness = canvas->brush_softness();
        state.shape_applies = tool_stroke_uses_tip_shape(tool);
        if (state.shape_applies) {
            state.roundness = canvas->brush_base_roundness();
            state.angle = half_turn_angle(canvas->brush_base_angle_degrees());
        }
        if (tool_paints_with_brush_tip(tool)) {
            state.tip = canvas->brush_tip();
            // A library tip takes precedence: the square shape, number 1, counts only while the
            // canvas has no tip object.
            state.square = state.tip == nullptr && canvas->brush_shape() == 1;
        }
        if (tool == T::Brush || tool == T::MixerBrush || tool == T::ColorReplacement) {
            QColor color = canvas->primary_color();
            color.setAlpha(255);
            state.color = color;
        }
        state.smoothing_shown = smoothing_shown;
        state.smoothing = canvas->brush_smoothing();
        preview->set_state(state);
    };
    // Connected after the links to the bar and to reshape. Qt runs slots in the order of
    // connection, so the preview reads the canvas after those have run.
    for (QSpinBox* spin : row_spins) {
        connect(spin, &QSpinBox::valueChanged, preview, refresh_preview);
    }
    // Nothing has changed yet at this point, so the first picture has to be requested by hand.
    refresh_preview();
    auto* action = new QWidgetAction(&menu);
    action->setObjectName(QStringLiteral("canvasBrushSettingsAction"));
    action->setDefaultWidget(panel);
    menu.addAction(action);
}

}  // namespace velmor::ui
