/*
 * Builds a row of widgets for each control of a filter description and moves values between those
 * widgets, a filter invocation and a change callback. rebuild discards the old rows and makes one
 * binding per control, holding raw widget pointers and the functions that read and reset it; the
 * other methods work through bindings_. A user's edit ends in fire with the key and new value,
 * while sync_control writes silently. In numeric rows the spin box holds the value and the slider
 * follows or drives it. Pointers into bindings_ last until the next rebuild or clear.
 */
#include "ui/filters/filter_parameter_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_angle_waveform_controls.h"

namespace velmor::ui {

namespace {

using Presentation = FilterParameterPresentation;

// Only the integer and real alternatives count as numbers; a boolean is not read as 0 or 1 and,
// like text, gives nullopt.
std::optional<double> numeric(const FilterParameterValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    return std::nullopt;
}

// A missing step means 0.01. The floor keeps a zero or negative step out of the divisions by step,
// and matches the six decimals that step_decimals gives at most.
double effective_step(const FilterControlDescription& description) {
    return std::max(description.step.value_or(0.01), 0.000001);
}

// Spin boxes of the dialogs: no step buttons unless asked, text on the right.
void configure_spinbox(QAbstractSpinBox& spin, int width, bool buttons) {
    spin.setButtonSymbols(buttons ? QAbstractSpinBox::PlusMinus : QAbstractSpinBox::NoButtons);
    spin.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin.setMinimumWidth(width);
}

// Counts steps from origin and pins to the slider's ends, as the spin box may accept values
// outside the slider's range. With origin 0.1, step 0.1 and 499 steps, 2.6 gives position 25 and
// 200 gives 499.
int slider_position(double value, double origin, double step, int steps) {
    return std::clamp(static_cast<int>(std::lround((value - origin) / step)), 0, steps);
}

}  // namespace

FilterParameterPanel::FilterParameterPanel(QWidget* parent) : QWidget(parent) {}

// The base class deletes the child widgets after this body, so the callback is dropped first and
// the owner is not called during teardown.
FilterParameterPanel::~FilterParameterPanel() {
    values_changed_ = nullptr;
    bindings_.clear();
}

void FilterParameterPanel::set_values_changed_callback(std::function<void(const Changes&)> callback) {
    values_changed_ = std::move(callback);
}

void FilterParameterPanel::fire(const Changes& changes) const {
    if (values_changed_) {
        values_changed_(changes);
    }
}

// A key given by the description is used as it is. Otherwise it is derived from the widget name: a
// leading "filter" goes and each later capital starts a new word, so "filterBlurRadius" becomes
// "blur_radius". Invocations are looked up by this key, so a changed rule would no longer find
// values stored under the old one.
std::string FilterParameterPanel::stable_key(const FilterControlDescription& description) {
    if (!description.key.empty()) {
        return description.key;
    }
    QString name = description.object_name;
    if (name.startsWith(QStringLiteral("filter"))) {
        name.remove(0, 6);
    }
    QString key;
    for (const QChar c : name) {
        const bool capital = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c.unicode() > 127 && c.category() == QChar::Letter_Uppercase);
        // The first letter gets no underscore, while each further letter in a run of capitals gets
        // its own: "filterRGBMix" becomes "r_g_b_mix".
        if (capital && !key.isEmpty()) {
            key += QLatin1Char('_');
        }
        key += c.toLower();
    }
    return key.toStdString();
}

// Finds the fewest decimals that show the step exactly: 0.25 is tried as 0.25, 2.5 and 25, so it
// needs 2. The tolerance absorbs binary rounding in the scaled value, and a step not settled by
// five decimals gets 6. With too few decimals the spin box would round the steps away.
int FilterParameterPanel::step_decimals(double step) {
    for (int d = 0; d <= 5; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) <= 0.0000001) {
            return d;
        }
    }
    return 6;
}

// A form on the panel becomes its layout at once; the other kind has no parent until rebuild adds
// it to the column layout. A negative option leaves the style's value, and the left margin alone
// decides for all four.
QFormLayout* FilterParameterPanel::make_form(const FilterParameterPanelOptions& options, bool on_panel) {
    auto* form = on_panel ? new QFormLayout(this) : new QFormLayout;
    if (options.form_margins.left() >= 0) {
        form->setContentsMargins(options.form_margins);
    }
    if (options.horizontal_spacing >= 0) {
        form->setHorizontalSpacing(options.horizontal_spacing);
    }
    if (options.vertical_spacing >= 0) {
        form->setVerticalSpacing(options.vertical_spacing);
    }
    return form;
}

// Clears bindings_ before the widgets go, as its entries point at them. The layout is deleted too,
// because a widget that still has a layout does not take a new one. Detaching the old widgets also
// keeps the findChild lookups in build_companion_rows from finding an old spin box of the same
// name.
void FilterParameterPanel::delete_generated_children() {
    bindings_.clear();
    angle_dial_ = nullptr;
    delete layout();
    // The owner may rebuild from inside a signal of one of these widgets, so
    // they are detached now and deleted once that signal has returned.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

void FilterParameterPanel::rebuild(const FilterDialogDescription& description, const FilterInvocation& invocation,
                                   const FilterParameterPanelOptions& options) {
    delete_generated_children();
    const std::size_t count = description.controls.size();
    QFormLayout* left = nullptr;
    QFormLayout* right = nullptr;
    // A threshold of 0 turns the second column off.
    if (options.two_column_threshold != 0 && count >= options.two_column_threshold) {
        auto* columns = new QHBoxLayout(this);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(24);
        left = make_form(options, false);
        right = make_form(options, false);
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
    } else {
        left = make_form(options, true);
    }
    bindings_.reserve(count);
    // The left column takes the odd control: 5 controls split into 3 and 2.
    const std::size_t left_count = right != nullptr ? (count + 1) / 2 : count;
    for (std::size_t i = 0; i < count; ++i) {
        build_control(i < left_count ? *left : *right, description.controls[i], invocation, options);
    }
    // Comes after the loop, because it holds pointers into bindings_ while it works and a further
    // push_back could move the entries. The rows go right unless that column is empty, as it is
    // with a single control.
    if (options.companion_rows) {
        build_companion_rows(right != nullptr && count > left_count ? *right : *left);
    }
    install_scrub_labels_in(this);
}

// Leaves a message in place of the controls. With no bindings left, read_into adds nothing and
// control_for gives null.
void FilterParameterPanel::clear(const QString& message, const FilterParameterPanelOptions& options) {
    delete_generated_children();
    QFormLayout* form = make_form(options, true);
    auto* label = new QLabel(message, this);
    label->setWordWrap(true);
    form->addRow(label);
}

// Makes the row for one control by kind: 2 is a check box, 3 a combo box, 1 a real slider with
// spin box, and anything else the integer pair. The starting value is set before the signals are
// connected, so building a row fires no change. reset_value goes through the widget's normal
// setter, so a reset that alters the value does fire.
void FilterParameterPanel::build_control(QFormLayout& form, const FilterControlDescription& description,
                                         const FilterInvocation& invocation,
                                         const FilterParameterPanelOptions& options) {
    ControlBinding binding;
    binding.description = description;
    binding.key = stable_key(description);
    // The lambdas capture this copy, since binding itself is moved into bindings_ at the end.
    const std::string key = binding.key;
    const auto found = invocation.parameters.find(key);
    // The invocation's value wins over the default, and a description without a key takes
    // int_default as its default. fallback below ignores the invocation, so a reset returns to the
    // default and not to the value the panel opened with.
    const FilterParameterValue current =
        found != invocation.parameters.end()
            ? found->second
            : (!description.key.empty() ? description.default_value
                                        : FilterParameterValue(std::int64_t{description.int_default}));
    const FilterParameterValue fallback = !description.key.empty()
                                              ? description.default_value
                                              : FilterParameterValue(std::int64_t{description.int_default});

    if (description.kind == 2) {
        auto* check = new QCheckBox(this);
        check->setObjectName(description.object_name + QStringLiteral("Check"));
        // Anything but a true boolean reads as unchecked.
        const auto is_true = [](const FilterParameterValue& v) {
            const bool* flag = std::get_if<bool>(&v);
            return flag != nullptr && *flag;
        };
        check->setChecked(is_true(current));
        form.addRow(description.label, check);
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { fire({{key, on}}); });
        binding.read_value = [check] { return FilterParameterValue(check->isChecked()); };
        binding.reset_value = [check, is_true, fallback] { check->setChecked(is_true(fallback)); };
        bindings_.push_back(std::move(binding));
        return;
    }
    if (description.kind == 3) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(description.object_name + QStringLiteral("Combo"));
        // The label is translated, while the untranslated option value goes into the item data,
        // which is what gets matched, read and fired.
        for (const FilterParameterOption& option : description.options) {
            combo->addItem(QCoreApplication::translate("QObject", option.label.c_str()),
                           QString::fromStdString(option.value));
        }
        const auto select = [combo](const FilterParameterValue& v) {
            // An unknown or non-text value selects the first option; an empty list has no
            // selection.
            int index = combo->count() > 0 ? 0 : -1;
            if (const auto* text = std::get_if<std::string>(&v)) {
                const int match = combo->findData(QString::fromStdString(*text), Qt::UserRole, Qt::MatchExactly);
                if (match >= 0) {
                    index = match;
                }
            }
            combo->setCurrentIndex(index);
        };
        select(current);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        form.addRow(description.label, combo);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo](int) {
            fire({{key, combo->currentData().toString().toStdString()}});
        });
        binding.read_value = [combo] { return FilterParameterValue(combo->currentData().toString().toStdString()); };
        binding.reset_value = [select, fallback] { select(fallback); };
        bindings_.push_back(std::move(binding));
        return;
    }

    auto* row = new QWidget(this);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    if (options.row_spacing >= 0) {
        row_layout->setSpacing(options.row_spacing);
    }
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(description.object_name + QStringLiteral("Slider"));
    row_layout->addWidget(slider, 1);
    binding.slider = slider;

    if (description.kind == 1) {
        // lo and hi bound the value, smin and smax only the slider, which is kept inside them.
        // With bounds 0.1 and 250 and a slider range of 0 to 50, the slider runs from 0.1 to 50;
        // at step 0.1 that is 499 steps, and the spin box still accepts 200.
        const double lo = description.minimum.value_or(description.int_minimum);
        const double hi = description.maximum.value_or(description.int_maximum);
        double smin = description.range_minimum.value_or(description.int_minimum);
        smin = smin < lo ? lo : std::min(smin, hi);
        double smax = description.range_maximum.value_or(description.int_maximum);
        smax = smax < smin ? smin : std::min(smax, hi);
        const double step = effective_step(description);
        const long raw = std::lround((smax - smin) / step);
        // The slider counts whole steps, not values. The lower limit keeps its range from being
        // empty when both ends are equal, and the upper one bounds the count for very fine steps.
        const int steps = static_cast<int>(std::clamp<long>(raw, 1, 1000000));
        auto* spin = new QDoubleSpinBox(row);
        spin->setObjectName(description.object_name + QStringLiteral("Spin"));
        // The decimals come before the range and the value, because Qt rounds those to the
        // decimals in force.
        spin->setDecimals(step_decimals(step));
        spin->setRange(lo, hi);
        spin->setSingleStep(step);
        if (!description.suffix.isEmpty()) {
            spin->setSuffix(description.suffix);
        }
        configure_spinbox(*spin, options.real_spin_width, options.plus_minus_buttons);
        slider->setRange(0, steps);
        // On a long slider a single step covers 1/200 of the way and a page 1/10: 5000 steps give
        // 25 and 500.
        if (raw >= 2001) {
            slider->setSingleStep(steps / 200);
            slider->setPageStep(steps / 10);
        }
        double shown = numeric(current).value_or(numeric(description.default_value).value_or(0.0));
        shown = shown < lo ? lo : std::min(shown, hi);
        spin->setValue(shown);
        slider->setValue(slider_position(shown, smin, step, steps));
        // The clamp matters at the top end: 0 to 1 with step 0.6 has 2 steps, and position 2 would
        // give 1.2 instead of 1.
        connect(slider, &QSlider::valueChanged, spin, [spin, smin, smax, step](int position) {
            spin->setValue(std::clamp(position * step + smin, smin, smax));
        });
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, slider, key, smin, step, steps](double value) {
            {
                // Without the blocker the slider would send its rounded position back. With origin
                // 0 and step 0.25, a typed 0.30 gives position 1, and the spin box would jump to
                // 0.25.
                const QSignalBlocker blocker(slider);
                slider->setValue(slider_position(value, smin, step, steps));
            }
            fire({{key, value}});
        });
        row_layout->addWidget(spin, 0);
        binding.real_spin = spin;
        binding.slider_origin = smin;
        binding.slider_step = step;
        binding.slider_steps = steps;
        binding.read_value = [spin] { return FilterParameterValue(spin->value()); };
        // A default that is not a number resets to the lowest value.
        binding.reset_value = [spin, fallback] { spin->setValue(numeric(fallback).value_or(spin->minimum())); };
    } else {
        // Slider positions are the values themselves here, while the spin box takes its own,
        // possibly wider, bounds.
        slider->setRange(description.int_minimum, description.int_maximum);
        if (description.int_maximum - description.int_minimum >= 2001) {
            slider->setSingleStep((description.int_maximum - description.int_minimum) / 200);
            slider->setPageStep((description.int_maximum - description.int_minimum) / 10);
        }
        auto* spin = new QSpinBox(row);
        spin->setObjectName(description.object_name + QStringLiteral("Spin"));
        const int lower =
            description.minimum ? static_cast<int>(std::lround(*description.minimum)) : description.int_minimum;
        const int upper =
            description.maximum ? static_cast<int>(std::lround(*description.maximum)) : description.int_maximum;
        spin->setRange(std::min(lower, upper), std::max(lower, upper));
        const std::optional<double> value = numeric(current);
        const int shown = std::clamp(value ? static_cast<int>(std::lround(*value)) : description.int_default,
                                     spin->minimum(), spin->maximum());
        // The two are not linked yet, so a value of 500 with a slider ending at 100 leaves the
        // slider at 100 and the spin box at 500.
        slider->setValue(shown);
        spin->setValue(shown);
        if (!description.suffix.isEmpty()) {
            spin->setSuffix(description.suffix);
        }
        configure_spinbox(*spin, options.integer_spin_width, options.plus_minus_buttons);
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, this, [this, slider, key](int v) {
            {
                // Blocked for the same reason as in the real row: a slider stopped at its end
                // would pull the spin box back to that end.
                const QSignalBlocker blocker(slider);
                slider->setValue(v);
            }
            fire({{key, std::int64_t{v}}});
        });
        row_layout->addWidget(spin, 0);
        if (description.presentation == Presentation::Seed) {
            // The slider is hidden rather than left out, so the binding and the handlers above
            // still have one to write to.
            slider->hide();
            auto* randomize = new QPushButton(QCoreApplication::translate("QObject", "Randomize"), row);
            randomize->setObjectName(description.object_name + QStringLiteral("Randomize"));
            randomize->setToolTip(QCoreApplication::translate("QObject", "Pick a new random seed"));
            // Keeps Enter in the dialog from pressing this button.
            randomize->setAutoDefault(false);
            randomize->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            randomize->setMinimumWidth(randomize->sizeHint().width());
            row_layout->addWidget(randomize);
            row_layout->addStretch(1);
            // Picks any value except the current one. r lies in 0 to span - 1, and the new offset
            // from lo is the old one plus r + 1, wrapped at span + 1. For 0 to 9 with 7 shown and
            // r = 4, that is (7 + 4 + 1) % 10 = 2. The sums are 64-bit because the span of a full
            // int range does not fit an int.
            connect(randomize, &QPushButton::clicked, spin, [spin] {
                const std::int64_t lo = spin->minimum();
                const std::int64_t span = std::int64_t{spin->maximum()} - lo;
                if (span <= 0) {
                    return;
                }
                const std::int64_t r =
                    static_cast<std::int64_t>((static_cast<std::uint64_t>(span) * QRandomGenerator::global()->generate()) >> 32);
                spin->setValue(static_cast<int>(lo + (spin->value() + r - lo + 1) % (span + 1)));
            });
        }
        binding.integer_spin = spin;
        binding.slider_origin = description.int_minimum;
        binding.slider_step = 1.0;
        binding.slider_steps = description.int_maximum - description.int_minimum;
        binding.read_value = [spin] { return FilterParameterValue(std::int64_t{spin->value()}); };
        const int reset_to =
            numeric(fallback) ? static_cast<int>(std::lround(*numeric(fallback))) : description.int_default;
        binding.reset_value = [spin, reset_to] { spin->setValue(reset_to); };
    }
    form.addRow(description.label, row);
    bindings_.push_back(std::move(binding));
}

// Adds a dial for the first angle control, and one waveform for the first amplitude, wavelength
// and phase together. Neither gets a binding of its own, so read_into still reads their rows.
void FilterParameterPanel::build_companion_rows(QFormLayout& form) {
    const auto first_with = [this](Presentation presentation) -> const ControlBinding* {
        for (const ControlBinding& binding : bindings_) {
            if (binding.description.presentation == presentation) {
                return &binding;
            }
        }
        return nullptr;
    };
    // Finds integer spin boxes only; a real control has a QDoubleSpinBox and gives null, which the
    // code below allows for.
    const auto spin_of = [this](const ControlBinding* binding) -> QSpinBox* {
        return binding != nullptr ? findChild<QSpinBox*>(binding->description.object_name + QStringLiteral("Spin"))
                                  : nullptr;
    };
    if (const ControlBinding* angle = first_with(Presentation::Angle)) {
        auto* dial = new FilterAngleDial(this);
        dial->setObjectName(QStringLiteral("filterAngleDial"));
        dial->set_range(angle->description.int_minimum, angle->description.int_maximum);
        dial->set_default_angle(angle->description.int_default);
        QSpinBox* spin = spin_of(angle);
        dial->set_angle(spin != nullptr ? spin->value() : angle->description.int_default);
        dial->set_angle_changed_callback([dial, spin](int requested, bool) {
            if (spin == nullptr) {
                return;
            }
            // The spin box may clamp the request, so the dial is set back to what was accepted:
            // 200 against a maximum of 180 leaves both at 180. The spin box's own handler moves
            // the slider and fires.
            spin->setValue(requested);
            dial->set_angle(spin->value());
        });
        if (spin != nullptr) {
            connect(spin, &QSpinBox::valueChanged, dial, &FilterAngleDial::set_angle);
        }
        form.addRow(dial);
        angle_dial_ = dial;
    }
    const ControlBinding* amplitude = first_with(Presentation::Amplitude);
    const ControlBinding* wavelength = first_with(Presentation::Wavelength);
    const ControlBinding* phase = first_with(Presentation::Phase);
    // The waveform needs all three controls; with one missing it is not built.
    if (amplitude == nullptr || wavelength == nullptr || phase == nullptr) {
        return;
    }
    auto* wave = new FilterWaveformControl(this);
    wave->setObjectName(QStringLiteral("filterWaveformControl"));
    // The order amplitude, wavelength, phase is shared by spins, sliders, keys and parts_of below.
    const std::array<const ControlBinding*, 3> parts{amplitude, wavelength, phase};
    wave->set_ranges(
        {amplitude->description.int_minimum, wavelength->description.int_minimum, phase->description.int_minimum},
        {amplitude->description.int_maximum, wavelength->description.int_maximum, phase->description.int_maximum});
    const FilterWaveformValues defaults{amplitude->description.int_default, wavelength->description.int_default,
                                        phase->description.int_default};
    wave->set_default_values(defaults);
    std::array<QSpinBox*, 3> spins{};
    std::array<QSlider*, 3> sliders{};
    std::array<std::string, 3> keys;
    for (std::size_t i = 0; i < 3; ++i) {
        spins[i] = spin_of(parts[i]);
        sliders[i] = findChild<QSlider*>(parts[i]->description.object_name + QStringLiteral("Slider"));
        keys[i] = parts[i]->key;
    }
    const auto shown = [spins, defaults] {
        return FilterWaveformValues{spins[0] != nullptr ? spins[0]->value() : defaults.amplitude,
                                    spins[1] != nullptr ? spins[1]->value() : defaults.wavelength,
                                    spins[2] != nullptr ? spins[2]->value() : defaults.phase};
    };
    wave->set_values(shown());
    // Blocking the spin boxes turns one drag step into a single change with all three keys, rather
    // than up to three changes that mix new and old values. The blocked signals would also have
    // moved the sliders, so those are set by hand.
    wave->set_values_changed_callback([this, wave, spins, sliders, keys](FilterWaveformValues values, bool) {
        const std::array<int, 3> parts_of{values.amplitude, values.wavelength, values.phase};
        for (std::size_t i = 0; i < 3; ++i) {
            if (spins[i] != nullptr) {
                const QSignalBlocker blocker(spins[i]);
                spins[i]->setValue(parts_of[i]);
            }
            if (sliders[i] != nullptr) {
                const QSignalBlocker blocker(sliders[i]);
                sliders[i]->setValue(parts_of[i]);
            }
        }
        wave->set_values(values);
        fire({{keys[0], std::int64_t{values.amplitude}},
              {keys[1], std::int64_t{values.wavelength}},
              {keys[2], std::int64_t{values.phase}}});
    });
    // The other direction: an edit in one row redraws the waveform from all three spin boxes.
    for (QSpinBox* spin : spins) {
        if (spin != nullptr) {
            connect(spin, &QSpinBox::valueChanged, wave, [wave, shown](int) { wave->set_values(shown()); });
        }
    }
    form.addRow(wave);
}

// Overwrites the entries of the bound keys and leaves the invocation's other parameters as they
// are. If two controls share a key, the later one wins.
void FilterParameterPanel::read_into(FilterInvocation& invocation) const {
    for (const ControlBinding& binding : bindings_) {
        invocation.parameters[binding.key] = binding.read_value();
    }
}

// The setters run one by one, so the callback is called for each control whose value changes, not
// once for the whole reset.
void FilterParameterPanel::reset_to_defaults() {
    for (const ControlBinding& binding : bindings_) {
        binding.reset_value();
    }
}

// The first match in description order wins.
const FilterControlDescription* FilterParameterPanel::control_for(FilterParameterPresentation presentation) const {
    for (const ControlBinding& binding : bindings_) {
        if (binding.description.presentation == presentation) {
            return &binding.description;
        }
    }
    return nullptr;
}

// Matches by widget name, so a caller may pass its own copy of the description. Names must
// therefore be unique within a panel, or the first one is taken.
const FilterParameterPanel::ControlBinding* FilterParameterPanel::binding_for(
    const FilterControlDescription& description) const {
    for (const ControlBinding& binding : bindings_) {
        if (binding.description.object_name == description.object_name) {
            return &binding;
        }
    }
    return nullptr;
}

// A control that is not on the panel reports its default, and a check box or combo box reports 0.
double FilterParameterPanel::control_numeric_value(const FilterControlDescription& description) const {
    const ControlBinding* binding = binding_for(description);
    if (binding == nullptr) {
        return numeric(description.default_value).value_or(0.0);
    }
    if (binding->real_spin != nullptr) {
        return binding->real_spin->value();
    }
    if (binding->integer_spin != nullptr) {
        return binding->integer_spin->value();
    }
    return numeric(binding->read_value()).value_or(0.0);
}

// Returns what the control holds afterwards, which may differ from value after clamping and
// stepping. Check boxes and combo boxes are left alone and report their current value.
FilterParameterValue FilterParameterPanel::sync_control(const FilterControlDescription& description, double value) {
    const ControlBinding* binding = binding_for(description);
    if (binding == nullptr) {
        return description.default_value;
    }
    if (QDoubleSpinBox* spin = binding->real_spin) {
        const double step = effective_step(binding->description);
        double v = std::clamp(value, spin->minimum(), spin->maximum());
        // Steps are counted from the spin box's minimum, not from 0: minimum 0.1, step 0.25 and
        // value 1.0 give 3.6 steps, rounded to 4, hence 1.1. Rounding up can pass the maximum, so
        // the value is clamped again.
        v = spin->minimum() + std::round((v - spin->minimum()) / step) * step;
        v = std::clamp(v, spin->minimum(), spin->maximum());
        {
            const QSignalBlocker blocker(spin);
            spin->setValue(v);
        }
        if (binding->slider != nullptr) {
            const QSignalBlocker blocker(binding->slider);
            // Taken from the spin box rather than v, as the box rounds to its decimals.
            binding->slider->setValue(slider_position(spin->value(), binding->slider_origin, binding->slider_step,
                                                      binding->slider_steps));
        }
        return spin->value();
    }
    if (QSpinBox* spin = binding->integer_spin) {
        const int v = std::clamp(static_cast<int>(std::lround(value)), spin->minimum(), spin->maximum());
        {
            const QSignalBlocker blocker(spin);
            spin->setValue(v);
        }
        if (binding->slider != nullptr) {
            const QSignalBlocker blocker(binding->slider);
            binding->slider->setValue(v);
        }
        // The dial normally turns on the spin box's signal, which was blocked above.
        if (binding->description.presentation == Presentation::Angle && angle_dial_ != nullptr) {
            angle_dial_->set_angle(v);
        }
        return std::int64_t{v};
    }
    return binding->read_value();
}

}  // namespace velmor::ui
