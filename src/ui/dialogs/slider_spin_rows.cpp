// Curved sliders, the slider-and-spin rows of dialogs, step buttons, preset
// and link buttons.

#include <QAbstractSlider>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/localization.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Builds the slider, spin box and button widgets of dialog rows and keeps each slider and its spin
// box showing the same number. A curved slider does not hold the value itself: it holds a position
// on a squared scale, and two dynamic properties on the slider store the value range that turns
// positions into numbers. Binding writes those properties first, because reading or setting a
// slider by value looks them up and treats a slider without them as linear. The row builders all
// end in one shared function, which sets up the spin box before it connects the slider. Value
// changes then travel both ways, with signals blocked where a rounded or capped slider would
// overwrite the spin box.
constexpr char kCurvedMinimumProperty[] = "velmor.curvedSliderMinimum";
constexpr char kCurvedMaximumProperty[] = "velmor.curvedSliderMaximum";
// A curved slider has this many steps whatever its value range. Once the range is wider than about
// 500, neighbouring positions near the top differ by more than 1, so some whole values there have
// no position of their own.
constexpr int kPositions = 1000;

// Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The
// result must fit in an int.
[[nodiscard]] int round_int(double value) { return static_cast<int>(std::lround(value)); }

// Squares the slider fraction, which gives small values more of the travel. With lo 0 and hi 100,
// position 500 gives 0.5 * 0.5 * 100 = 25, while positions 0 to 70 all give 0 and 71 is the first
// to give 1. Positions outside the scale are clamped to its ends.
[[nodiscard]] int curved_whole_value(int position, int lo, int hi) {
    const double t = std::clamp(position, 0, kPositions) / static_cast<double>(kPositions);
    return round_int((hi - lo) * t * t + lo);
}

// Spin boxes of both kinds read as whole numbers for the curve.
[[nodiscard]] int whole_value(const QSpinBox& spin) { return spin.value(); }
[[nodiscard]] int whole_value(const QDoubleSpinBox& spin) { return round_int(spin.value()); }
[[nodiscard]] int whole_minimum(const QSpinBox& spin) { return spin.minimum(); }
[[nodiscard]] int whole_minimum(const QDoubleSpinBox& spin) { return round_int(spin.minimum()); }
[[nodiscard]] int whole_maximum(const QSpinBox& spin) { return spin.maximum(); }
[[nodiscard]] int whole_maximum(const QDoubleSpinBox& spin) { return round_int(spin.maximum()); }

// Ties a slider to a spin box of either kind. The range is read once and captured by value, so the
// spin box needs its final range before this call; a later setRange on it does not move the curve.
template <typename Spin>
void bind_curved(QSlider& slider, Spin& spin, int curve_maximum) {
    const int lo = whole_minimum(spin);
    // The curve may stop below the spin box's maximum, for finer control over the usual values.
    // The outer max keeps hi from falling under lo when curve_maximum is smaller than the minimum.
    const int hi = std::max(lo, std::min(curve_maximum, whole_maximum(spin)));
    // Both properties must be in place before set_slider_to_value runs below, or it would take the
    // slider for a linear one and use the value as a raw position.
    slider.setProperty(kCurvedMinimumProperty, lo);
    slider.setProperty(kCurvedMaximumProperty, hi);
    slider.setRange(0, kPositions);
    slider.setSingleStep(1);
    slider.setPageStep(50);
    {
        // Places the slider at the current value without telling listeners that may already be
        // connected to it.
        const QSignalBlocker blocker(&slider);
        set_slider_to_value(slider, whole_value(spin));
    }
    QSlider* slider_pointer = &slider;
    Spin* spin_pointer = &spin;
    QObject::connect(&slider, &QSlider::valueChanged, &spin, [spin_pointer, lo, hi](int position) {
        spin_pointer->setValue(curved_whole_value(position, lo, hi));
    });
    // The lambda is generic because the signal carries an int or a double depending on Spin.
    // Blocking matters when the number has no exact position or lies above hi: with hi at 300,
    // typing 1000 parks the slider at its end, and an unblocked signal would write 300 back into
    // the spin box.
    QObject::connect(&spin, &Spin::valueChanged, &slider, [slider_pointer](auto value) {
        const QSignalBlocker blocker(slider_pointer);
        set_slider_to_value(*slider_pointer, round_int(value));
    });
    // Qt emits actionTriggered after it has moved sliderPosition but before it updates value, so a
    // slot can still change where a key, wheel or page step lands. Here the step is stretched
    // until the number really changes.
    QObject::connect(&slider, &QAbstractSlider::actionTriggered, &spin,
                     [slider_pointer, spin_pointer, lo, hi](int action) {
                         // During a drag the handle has to follow the pointer, so positions are
                         // left as they are.
                         if (action == QAbstractSlider::SliderNoAction || slider_pointer->isSliderDown()) {
                             return;
                         }
                         const int old = slider_pointer->value();
                         int position = slider_pointer->sliderPosition();
                         if (position == old) {
                             return;
                         }
                         // The spin box may hold a number above hi or below lo, which the curve
                         // cannot produce, so it is clamped before it is compared with curve
                         // values.
                         const int target = std::clamp(whole_value(*spin_pointer), lo, hi);
                         const int direction = position > old ? 1 : -1;
                         // On the flat low end many positions give one value: move on until it changes.
                         while (curved_whole_value(position, lo, hi) == target && position + direction >= 0 &&
                                position + direction <= kPositions) {
                             // With a range of 0 to 100 and the slider at 0, one step up proposes
                             // position 1, which still gives 0; the loop walks on to 71, where the
                             // value becomes 1. The bounds in the condition stop it at 0 or 1000
                             // if no other value exists in that direction.
                             position += direction;
                         }
                         slider_pointer->setSliderPosition(position);
                     });
}

// Takes the common base class so that both public overloads share one look. The built-in arrows
// are switched off, and rows that want stepping add separate buttons beside the field. A null spin
// box is ignored.
void configure_dialog_spin(QAbstractSpinBox* spin, int minimum_width) {
    if (spin == nullptr) {
        return;
    }
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setMinimumWidth(ui_text_length(minimum_width));
    spin->setMinimumHeight(ui_text_length(24));
}

[[nodiscard]] QIcon compact_symbol_icon(bool plus) {
    return themed_glyph_icon(plus ? QStringLiteral("compact-plus") : QStringLiteral("compact-minus"), 32.0,
                             &ThemePalette::text_bright, [plus](QPainter& painter, const QColor& colour) {
                                 // The square caps lengthen each stroke by half the pen width, so
                                 // lines drawn from 8 to 24 reach from 6 to 26, centred on 16.
                                 QPen pen(colour, 4.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
                                 painter.setPen(pen);
                                 painter.drawLine(QPointF(8, 16), QPointF(24, 16));
                                 if (plus) {
                                     painter.drawLine(QPointF(16, 8), QPointF(16, 24));
                                 }
                             });
}

// The @ names are theme placeholders that Qt style sheets do not understand, so this text has to
// go through set_themed_style and not straight to setStyleSheet.
[[nodiscard]] QString step_button_style() {
    return QStringLiteral(
        "QPushButton { background: @button_bg; border: 1px solid @field_inset_border; "
        "border-top-color: @field_bevel_top; border-radius: 2px; padding: 0; }\n"
        "QPushButton:hover { background: @button_hover_bg; border-color: @button_hover_border; }\n"
        "QPushButton:pressed { background: @accent_pressed_bg; border-color: @accent_border_bright; }\n"
        "QPushButton:disabled { background: @spin_button_disabled_bg; border-top-color: @spin_button_disabled_bevel; }");
}

// Appends a minus and a plus button to the layout and wires them to the spin box. With a null spin
// box or layout nothing is created and both returned pointers are null, which sync accepts.
template <typename Spin>
SpinStepButtons add_step_buttons(Spin* spin, QBoxLayout* layout, const QString& label) {
    if (spin == nullptr || layout == nullptr) {
        return {};
    }
    // Direction marks are taken off first because one at the end would hide the colon from the
    // test below. A label such as "Opacity:" becomes "Opacity", which is then isolated again if
    // needed so that right-to-left text sits correctly inside the translated tip.
    QString name = without_direction_isolates(label).trimmed();
    if (name.endsWith(u':')) {
        name.chop(1);
    }
    name = isolate_rtl_text(name.trimmed());
    // The layout must already belong to a widget, directly or through an outer layout, for the
    // buttons to have a parent from the start.
    QWidget* owner = layout->parentWidget();
    const auto make = [&](const char* text, const QString& suffix, const char* tip) {
        auto* button = new QPushButton(QString::fromLatin1(text), owner);
        // The button names derive from the spin box's name, so that has to be set beforehand: a
        // spin box named "size" gives "sizeDecreaseButton".
        button->setObjectName(spin->objectName() + suffix);
        const QString tool_tip = QCoreApplication::translate("velmor::ui::MainWindow", tip).arg(name);
        button->setToolTip(tool_tip);
        // The visible sign is replaced by an icon further down, so the accessible name is what
        // tells a screen reader which button this is.
        button->setAccessibleName(tool_tip);
        // Holding the button emits clicked repeatedly, so the value keeps stepping until release.
        button->setAutoRepeat(true);
        configure_compact_symbol_button(button);
        set_themed_style(*button, step_button_style());
        layout->addWidget(button);
        return button;
    };
    SpinStepButtons buttons;
    // The tips reach translate through a variable, where the extraction tool cannot see them; the
    // macro marks the literals so they still enter the catalogue.
    buttons.decrease = make("-", QStringLiteral("DecreaseButton"), QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Decrease %1"));
    buttons.increase = make("+", QStringLiteral("IncreaseButton"), QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Increase %1"));
    QObject::connect(buttons.decrease, &QPushButton::clicked, spin, [spin] { spin->stepDown(); });
    QObject::connect(buttons.increase, &QPushButton::clicked, spin, [spin] { spin->stepUp(); });
    QObject::connect(spin, &Spin::valueChanged, buttons.decrease, [buttons, spin] { buttons.sync(*spin); });
    // Sets the first enabled state, since valueChanged fires only on later changes. A range change
    // that leaves the value alone does not emit it either, so after one the caller has to call
    // sync on the returned struct.
    buttons.sync(*spin);
    return buttons;
}

}  // namespace

// Disables the button that could go no further: at the minimum only increase is enabled, and when
// minimum equals maximum neither is. Null buttons are skipped, so a default-made struct can be
// synced.
void SpinStepButtons::sync(const QSpinBox& spin) const {
    if (decrease != nullptr) {
        decrease->setEnabled(spin.value() > spin.minimum());
    }
    if (increase != nullptr) {
        increase->setEnabled(spin.value() < spin.maximum());
    }
}

void SpinStepButtons::sync(const QDoubleSpinBox& spin) const {
    if (decrease != nullptr) {
        decrease->setEnabled(spin.value() > spin.minimum());
    }
    if (increase != nullptr) {
        increase->setEnabled(spin.value() < spin.maximum());
    }
}

// Reads the range that bind_curved stored. On a slider that was never bound the properties are
// missing, both conversions fail and valid is false, which is how callers tell a linear slider
// from a curved one.
SliderCurveRange curve_range(const QSlider& slider) {
    bool lo_ok = false;
    bool hi_ok = false;
    SliderCurveRange range;
    range.lo = slider.property(kCurvedMinimumProperty).toInt(&lo_ok);
    range.hi = slider.property(kCurvedMaximumProperty).toInt(&hi_ok);
    range.valid = lo_ok && hi_ok;
    return range;
}

// Fractional form of the curve, without rounding to whole numbers: position 500 between 0.0 and
// 1.0 gives 0.25.
double curved_slider_value(int position, double minimum, double maximum) {
    const double t = std::clamp(position, 0, kPositions) / static_cast<double>(kPositions);
    return minimum + t * ((maximum - minimum) * t);
}

// Inverse of the curve, so it takes the square root: 25 between 0 and 100 is a fraction of 0.25,
// whose root 0.5 gives position 500. An empty or reversed range gives 0, and values above the
// maximum give the last position.
int curved_slider_position(double value, double minimum, double maximum) {
    if (!(maximum > minimum)) {
        return 0;
    }
    const double u = (value - minimum) / (maximum - minimum);
    // Written as a negated comparison so that NaN, for which each comparison is false, ends at 0
    // along with values below the minimum instead of reaching the square root.
    if (!(u >= 0.0)) {
        return 0;
    }
    return round_int(kPositions * std::sqrt(std::min(u, 1.0)));
}

void bind_curved_slider(QSlider& slider, QSpinBox& spin, int curve_maximum) { bind_curved(slider, spin, curve_maximum); }

void bind_curved_slider(QSlider& slider, QDoubleSpinBox& spin, int curve_maximum) {
    bind_curved(slider, spin, curve_maximum);
}

// Gives the number the slider stands for, whichever kind it is. Calling value() on a curved slider
// would return its position instead.
int slider_value(const QSlider& slider) {
    const SliderCurveRange range = curve_range(slider);
    return range.valid ? curved_whole_value(slider.value(), range.lo, range.hi) : slider.value();
}

// Counterpart of slider_value. It does not block signals itself, so on a bound slider the caller
// must do so if rounding may not reach the spin box: in a range of 0 to 5000, 4995 has no position
// and lands on 999, which reads as 4990.
void set_slider_to_value(QSlider& slider, int value) {
    const SliderCurveRange range = curve_range(slider);
    if (!range.valid) {
        slider.setValue(value);
        return;
    }
    // std::clamp needs its upper bound not to be below the lower one, which the inner max
    // guarantees.
    const int target = std::clamp(value, range.lo, std::max(range.lo, range.hi));
    // Many positions can share one value. In a range of 0 to 100, dragging to 110 gives 1, and the
    // spin box's answer comes back here with 1; without this exit the handle would jump to 100
    // under the pointer.
    if (curved_whole_value(slider.value(), range.lo, range.hi) == target) {
        return;
    }
    const int position = range.hi > range.lo ? curved_slider_position(target, range.lo, range.hi) : 0;
    // Rounding to a position and back can miss the target by one step, so the neighbours are tried
    // as well, the nearest position first.
    for (const int candidate : {position, position - 1, position + 1}) {
        if (candidate >= 0 && candidate <= kPositions && curved_whole_value(candidate, range.lo, range.hi) == target) {
            slider.setValue(candidate);
            return;
        }
    }
    // No position near it gives the exact value, so the closest one is used.
    slider.setValue(position);
}

void configure_dialog_spinbox(QSpinBox* spin, int minimum_width) { configure_dialog_spin(spin, minimum_width); }

void configure_dialog_spinbox(QDoubleSpinBox* spin, int minimum_width) { configure_dialog_spin(spin, minimum_width); }

QSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                     const QString& slider_object_name, const QString& spin_object_name, int minimum,
                                     int maximum, int value, const QString& suffix, int spin_minimum_width, int spacing,
                                     bool step_buttons, int slider_maximum, SliderCurve curve) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(spin_object_name);
    if (!suffix.isEmpty()) {
        spin->setSuffix(suffix);
    }
    return add_dialog_slider_spin_row_with(form, parent, label, slider_object_name, spin, minimum, maximum, value,
                                           spin_minimum_width, spacing, step_buttons, slider_maximum, curve, nullptr);
}

// Puts a slider made by the caller into the row. It keeps its own object name, so the name passed
// on is empty; -1 keeps the style's default spacing, and the largest int lets the slider cover the
// spin box's whole range.
QSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label, QSlider* slider,
                                     const QString& spin_object_name, int minimum, int maximum, int value,
                                     const QString& suffix, int spin_minimum_width) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(spin_object_name);
    if (!suffix.isEmpty()) {
        spin->setSuffix(suffix);
    }
    return add_dialog_slider_spin_row_with(form, parent, label, QString(), spin, minimum, maximum, value,
                                           spin_minimum_width, -1, false, std::numeric_limits<int>::max(),
                                           SliderCurve::Linear, slider);
}

UnitIntSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                           const QString& slider_object_name, const QString& spin_object_name,
                                           int minimum, int maximum, int value, SpinUnit unit,
                                           std::function<UnitConversionContext()> context, int spin_minimum_width,
                                           int spacing, bool step_buttons, SliderCurve curve) {
    auto* spin = new UnitIntSpinBox(unit, parent);
    spin->setObjectName(spin_object_name);
    // The provider is installed before the shared builder sets range and value, so it is available
    // from the first value on.
    spin->set_context_provider(std::move(context));
    add_dialog_slider_spin_row_with(form, parent, label, slider_object_name, spin, minimum, maximum, value,
                                    spin_minimum_width, spacing, step_buttons, std::numeric_limits<int>::max(), curve,
                                    nullptr);
    // The shared builder returns a plain QSpinBox pointer, so the local pointer is returned to
    // keep the unit type for the caller.
    return spin;
}

// Common end of the row builders. The spin box and any existing slider are moved under a new row
// widget, which owns them from then on. The order is fixed: range, value, buttons, then the slider
// link, because each later step reads what the earlier ones set.
QSpinBox* add_dialog_slider_spin_row_with(QFormLayout* form, QWidget* parent, const QString& label,
                                          const QString& slider_object_name, QSpinBox* spin, int minimum,
                                          int maximum, int value, int spin_minimum_width, int spacing,
                                          bool step_buttons, int slider_maximum, SliderCurve curve,
                                          QSlider* existing_slider) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) {
        layout->setSpacing(spacing);
    }
    // Highest value the slider can show, never below the minimum. With a range of 0 to 5000 and
    // slider_maximum 300 the slider ends at 300 while larger numbers can still be typed.
    const int top = std::max(minimum, std::min(maximum, slider_maximum));
    QSlider* slider = existing_slider;
    if (slider != nullptr) {
        slider->setParent(row);
    } else {
        slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(slider_object_name);
    }
    spin->setParent(row);
    // The range comes before the value, since a new QSpinBox allows only 0 to 99 and would cut a
    // larger value.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    configure_dialog_spinbox(spin, spin_minimum_width);
    layout->addWidget(slider, 1);
    if (step_buttons) {
        auto* inner = new QHBoxLayout;
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(2);
        // The inner layout joins the row before the buttons are made, because they take their
        // parent from it.
        layout->addLayout(inner);
        inner->addWidget(spin);
        add_spin_step_buttons(spin, inner, label);
    } else {
        layout->addWidget(spin);
    }
    if (curve == SliderCurve::Curved) {
        bind_curved_slider(*slider, *spin, top);
    } else {
        slider->setRange(minimum, top);
        // Done before the connections below, so a start value above top only caps the slider and
        // leaves the spin box alone.
        slider->setValue(std::min(top, value));
        QObject::connect(slider, &QSlider::valueChanged, spin, [spin](int v) {
            if (spin->value() != v) {
                spin->setValue(v);
            }
        });
        QObject::connect(spin, &QSpinBox::valueChanged, slider, [slider, maximum, top](int v) {
            // When the slider covers the whole range nothing is cut, so its own valueChanged may
            // reach other listeners.
            if (maximum == top) {
                slider->setValue(v);
                return;
            }
            // Here the slider may be capped. With top at 300, typing 1000 moves it to 300, and
            // without the blocker that change would set the spin box to 300.
            const QSignalBlocker blocker(slider);
            slider->setValue(std::min(top, v));
        });
    }
    // Without a form the row stays a child of parent, and the caller can place it through the
    // parent widget of the returned spin box.
    if (form != nullptr) {
        form->addRow(label, row);
    }
    return spin;
}

// Turns a button whose text is a plus or minus sign into a fixed-size icon button. Other text
// stays, and a second call finds the text empty and leaves the icon in place.
void configure_compact_symbol_button(QPushButton* button) {
    if (button == nullptr) {
        return;
    }
    button->setProperty("compactSymbolButton", true);
    // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the button
    // is unpolished and polished again to make the new property count.
    button->style()->unpolish(button);
    button->style()->polish(button);
    const QString text = button->text().trimmed();
    if (text == u"+" || text == u"-") {
        button->setText(QString());
        button->setIcon(compact_symbol_icon(text == u"+"));
        button->setIconSize(QSize(16, 16));
    }
    button->setFixedSize(22, 22);
    button->update();
}

SpinStepButtons add_spin_step_buttons(QSpinBox* spin, QBoxLayout* layout, const QString& label) {
    return add_step_buttons(spin, layout, label);
}

SpinStepButtons add_spin_step_buttons(QDoubleSpinBox* spin, QBoxLayout* layout, const QString& label) {
    return add_step_buttons(spin, layout, label);
}

// Puts any spin box into a row of its own. A null one gives an empty row rather than a null
// result, and kinds other than the two handled here, such as a date edit, are placed without
// buttons.
QWidget* wrap_spin_with_step_buttons(QAbstractSpinBox* spin, QWidget* parent, const QString& label) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (spin == nullptr) {
        return row;
    }
    layout->addWidget(spin, 1);
    if (auto* whole = qobject_cast<QSpinBox*>(spin)) {
        add_spin_step_buttons(whole, layout, label);
    } else if (auto* fractional = qobject_cast<QDoubleSpinBox*>(spin)) {
        add_spin_step_buttons(fractional, layout, label);
    }
    return row;
}

// Makes a button whose menu sets the spin box to fixed values. With a null spin box the menu still
// opens but its items do nothing. The spin box must live as long as the menu, which uses its
// pointer on each opening.
QToolButton* make_spin_presets_button(QSpinBox* spin, QWidget* parent, const QString& object_name,
                                      const QString& menu_object_name, const QString& tool_tip,
                                      const std::vector<SpinPreset>& presets) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setProperty("spinPresetsButton", true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(themed_svg_icon(QStringLiteral("chevron-down")));
    button->setToolTip(tool_tip);
    button->setAccessibleName(tool_tip);
    auto* menu = new QMenu(button);
    menu->setObjectName(menu_object_name);
    for (const SpinPreset& preset : presets) {
        QAction* action = menu->addAction(preset.label);
        action->setCheckable(true);
        action->setData(preset.value);
        const int value = preset.value;
        if (spin != nullptr) {
            // setValue clamps to the spin box's range, so a preset outside it gives the nearest
            // limit and is not ticked afterwards.
            QObject::connect(action, &QAction::triggered, spin, [spin, value] { spin->setValue(value); });
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, spin] {
        if (spin == nullptr) {
            return;
        }
        // Takes over text still being typed, so that the ticks are compared with what the field
        // shows.
        spin->interpretText();
        for (QAction* action : menu->actions()) {
            // Ticks are rebuilt on each opening because clicking a checkable item toggles it:
            // picking the ticked preset again unticks it although the value is unchanged. Presets
            // with equal values are all ticked.
            action->setChecked(action->data().toInt() == spin->value());
        }
    });
    button->setMenu(menu);
    return button;
}

QToolButton* make_link_toggle_button(QWidget* parent, const QString& object_name, const QString& tool_tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setCheckable(true);
    // The selector in link_toggle_button_style matches this property, so the two names have to
    // stay the same.
    button->setProperty("linkToggleButton", true);
    button->setIcon(simple_icon(QStringLiteral("link")));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tool_tip);
    button->setAccessibleName(tool_tip);
    button->setFixedSize(24, 24);
    return button;
}

// Style for spin boxes that show their own buttons side by side inside the field. The right
// padding of 54px keeps the number clear of them, so it must change together with the button
// widths and offsets. The arrows' :off state applies when the value has reached a limit, which
// gives them the disabled picture there too.
QString dialog_spinbox_button_style() {
    return QStringLiteral(
        "QSpinBox, QDoubleSpinBox { background: @field_bg; border: 1px solid @field_inset_border; "
        "border-top-color: @field_bevel_top; border-radius: 2px; color: @text_bright; min-height: 26px; "
        "padding-left: 6px; padding-right: 54px; }\n"
        "QSpinBox:disabled, QDoubleSpinBox:disabled { background: @spinbox_disabled_bg; color: @spinbox_disabled_text; }\n"
        "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; "
        "subcontrol-position: center right; right: 27px; width: 24px; height: 24px; background: @button_bg; "
        "border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; border-radius: 2px; }\n"
        "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; "
        "subcontrol-position: center right; right: 1px; width: 24px; height: 24px; background: @button_bg; "
        "border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; border-radius: 2px; }\n"
        "QSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::up-button:hover, "
        "QDoubleSpinBox::down-button:hover { background: @button_hover_bg; border-color: @button_hover_border; }\n"
        "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed, QDoubleSpinBox::up-button:pressed, "
        "QDoubleSpinBox::down-button:pressed { background: @accent_pressed_bg; border-color: @accent_border_bright; }\n"
        "QSpinBox::up-button:disabled, QSpinBox::down-button:disabled, QDoubleSpinBox::up-button:disabled, "
        "QDoubleSpinBox::down-button:disabled { background: @spin_button_disabled_bg; "
        "border-top-color: @spin_button_disabled_bevel; }\n"
        "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(@icon(spin-plus)); width: 12px; height: 12px; }\n"
        "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(@icon(spin-minus)); width: 12px; height: 12px; }\n"
        "QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:disabled, "
        "QDoubleSpinBox::up-arrow:off { image: url(@icon(spin-plus-disabled)); }\n"
        "QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:disabled, "
        "QDoubleSpinBox::down-arrow:off { image: url(@icon(spin-minus-disabled)); }");
}

// Applies only to buttons carrying the spinPresetsButton property. The built-in menu indicator is
// hidden because the button already has a chevron icon and would otherwise show two arrows.
QString spin_presets_button_style() {
    return QStringLiteral(
        "QToolButton[spinPresetsButton=\"true\"] { background: @field_bg; border: 1px solid @field_inset_border; "
        "border-top-color: @field_bevel_top; border-radius: 0; padding: 0; min-width: 16px; max-width: 16px; "
        "min-height: 24px; }\n"
        "QToolButton[spinPresetsButton=\"true\"]:hover { border-color: @button_hover_border; }\n"
        "QToolButton[spinPresetsButton=\"true\"]::menu-indicator { image: none; width: 0; }");
}

QString link_toggle_button_style() {
    QString style = QStringLiteral(
        "QToolButton[linkToggleButton=\"true\"] { background: @dlg_button_bg; border: 1px solid @dlg_button_border; "
        "border-radius: 4px; padding: 0; min-width: @@INNER@@px; max-width: @@INNER@@px; min-height: @@INNER@@px; "
        "max-height: @@INNER@@px; }\n"
        "QToolButton[linkToggleButton=\"true\"]:checked { border-color: @dlg_focus_border; "
        "background: @dlg_anchor_active_bg; }");
    // The inner size excludes the border: 22 plus 1px on each side makes the 24 that
    // make_link_toggle_button fixes, so both numbers must change together.
    return style.replace(QStringLiteral("@@INNER@@"), QStringLiteral("22"));
}

}  // namespace velmor::ui
