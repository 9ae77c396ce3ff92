// The control of each G'MIC parameter type: its row widgets, how its value is
// read and written as a value text, and when a change is reported.

#include "filters/gmic/gmic_command_line.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/gmic/gmic_display_text.h"
#include "ui/gmic/gmic_parameter_panel.h"
#include "ui/gmic/gmic_parameter_values_p.h"
#include "ui/shell/themed_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace velmor::ui {

using namespace gmic_values;

namespace {

// Links in G'MIC texts come from the library text; only web addresses open.
void open_web_link(const QString& link) {
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        QDesktopServices::openUrl(url);
    }
}

QHBoxLayout* row_layout(QWidget* container) {
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Rounds to the nearest int, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The clamp comes
// before the cast because casting a double outside the int range is undefined. NaN and the
// infinities give 0, not one of the limits.
int clamped_int(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::round(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Starts from 3 decimals for a span of up to 2 and from 2 for a wider one, then raises that to the
// longest fraction written in the first three arguments, counting at most 6 digits. With a span of
// 10 and an argument of 0.0005 the result is 4. Arguments in exponent notation are skipped,
// because the characters after their point are not all decimals.
int float_decimals(const gmic::Parameter& parameter, double span) {
    int decimals = span <= 2.0 ? 3 : 2;
    const std::size_t count = std::min<std::size_t>(3, parameter.arguments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& argument = parameter.arguments[i];
        const std::size_t point = argument.find('.');
        if (point == std::string::npos || argument.find_first_of("eE") != std::string::npos) {
            continue;
        }
        const int after = static_cast<int>(std::min<std::size_t>(6, argument.size() - point - 1));
        decimals = std::max(decimals, after);
    }
    return decimals;
}

}  // namespace

// Creates the widgets of one parameter and fills the binding with the closures that read and write
// its value text. Links, notes and separators leave both closures unset. A Value parameter has
// closures but no widget, so built.widget stays null and set_filter adds no row for it.
GmicParameterPanel::BuiltControl GmicParameterPanel::build_control(const gmic::Filter& filter,
                                                                   const gmic::Parameter& parameter,
                                                                   const QString& label, const QString& row_name,
                                                                   Binding& binding) {
    using gmic::ParameterType;
    // The handlers share the flag of the rows they were built with. clear() sets it to false
    // before it takes the rows away, so a signal that arrives later from an old widget reports
    // nothing.
    const std::shared_ptr<bool> alive = rows_alive;
    const bool updates_preview = parameter.updates_preview;
    const auto report = [this, alive, updates_preview] {
        if (*alive) {
            changed(updates_preview);
        }
    };
    BuiltControl built;

    switch (parameter.type) {
    case ParameterType::Bool: {
        auto* box = new QCheckBox(this);
        binding.read = [box] { return std::string(box->isChecked() ? "1" : "0"); };
        // Both 1 and true check the box and other texts clear it, but read only gives back 1 or 0.
        binding.write = [box](const std::string& value) { box->setChecked(value == "1" || value == "true"); };
        connect(box, &QCheckBox::toggled, this, [report](bool) { report(); });
        built.widget = box;
        break;
    }
    case ParameterType::Button: {
        // A plain push button keeps no state of its own, so the click is remembered here. It reads
        // as 1 until release_buttons() or another write sets it back.
        auto pressed = std::make_shared<bool>(false);
        auto* button = new QPushButton(label, this);
        binding.is_button = true;
        binding.read = [pressed] { return std::string(*pressed ? "1" : "0"); };
        binding.write = [pressed](const std::string& value) { *pressed = value == "1"; };
        // The flag is set before the report, so a callback that asks for the values at once
        // already sees the 1.
        connect(button, &QPushButton::clicked, this, [pressed, report] {
            *pressed = true;
            report();
        });
        built.widget = button;
        break;
    }
    case ParameterType::Choice: {
        auto* box = new QComboBox(this);
        for (const std::string& choice : parameter.choices) {
            box->addItem(gmic_display_text(filter.id, choice));
        }
        fit_combo_to_entries(*box);
        // An empty box has the current index -1, which is reported as 0.
        binding.read = [box] { return std::to_string(std::max(0, box->currentIndex())); };
        binding.write = [box](const std::string& value) {
            bool whole = false;
            // Only whole numbers inside the list count. With three entries, 2 selects the last
            // one, while 3, -1 and 2.0 all select entry 0.
            const int index = QString::fromStdString(value).toInt(&whole);
            box->setCurrentIndex(whole && index >= 0 && index < box->count() ? index : 0);
        };
        connect(box, &QComboBox::currentIndexChanged, this, [report](int) { report(); });
        built.widget = box;
        break;
    }
    case ParameterType::Color: {
        // Shared by the closures below, so it outlives the row if a colour dialog is still open.
        // The guarded pointers turn null once their widgets are deleted. A null alpha also marks a
        // colour without an alpha part, which read and write test for.
        struct ColorState {
            QColor color = Qt::black;
            QPointer<QPushButton> button;
            QPointer<QSpinBox> alpha;
        };
        auto state = std::make_shared<ColorState>();
        auto* container = new QWidget(this);
        QHBoxLayout* layout = row_layout(container);
        state->button = new QPushButton(container);
        state->button->setAccessibleName(label);
        layout->addWidget(state->button);
        if (parameter.has_alpha) {
            layout->addSpacing(8);
            auto* alpha_label = new QLabel(tr("Alpha:"), container);
            state->alpha = new QSpinBox(container);
            state->alpha->setRange(0, 255);
            configure_dialog_spinbox(state->alpha.data(), 64);
            alpha_label->setBuddy(state->alpha);
            layout->addWidget(alpha_label);
            layout->addWidget(state->alpha);
            connect(state->alpha.data(), &QSpinBox::valueChanged, this, [report](int) { report(); });
        }
        layout->addStretch();
        const auto restyle = [state] {
            if (state->button) {
                set_themed_style(*state->button, color_button_style(state->color));
            }
        };
        // The row may be gone by the time a colour dialog opened from it answers.
        const auto apply = [state, alive, restyle, report](const QColor& color) {
            // A colour equal to the current one stops here, so a repeated answer with the same
            // colour causes no second report.
            if (!state->button || !*alive || color.rgba() == state->color.rgba()) {
                return;
            }
            // The colour is stored before the report, because a callback may read the values back
            // and would otherwise get the old one.
            state->color = color;
            restyle();
            report();
        };
        // The alpha part comes from the spin box and not from the QColor: orange with the box at
        // 200 reads as 255,128,0,200. Without an alpha box the text has three parts.
        binding.read = [state] {
            std::string text = std::to_string(state->color.red()) + "," + std::to_string(state->color.green()) + "," +
                               std::to_string(state->color.blue());
            if (state->alpha) {
                text += "," + std::to_string(state->alpha->value());
            }
            return text;
        };
        binding.write = [state, restyle](const std::string& value) {
            const QStringList parts = value_parts(value);
            // Rounds and clamps each part and fills in the missing ones, 0 for a colour part and
            // 255 for alpha. The text 300,12.6 thus gives red 255, green 13, blue 0 and full
            // alpha.
            const auto component = [&parts](int i, int missing) {
                return i < parts.size() ? std::clamp(clamped_int(number_of(parts[i])), 0, 255) : missing;
            };
            state->color = QColor(component(0, 0), component(1, 0), component(2, 0));
            if (state->alpha) {
                state->alpha->setValue(component(3, 255));
            }
            restyle();
        };
        connect(state->button.data(), &QPushButton::clicked, this, [this, state, label, apply] {
            // The start colour is kept because apply may change the state while the dialog is
            // open. If no colour is chosen, applying the start colour takes those changes back; if
            // nothing changed, apply does nothing.
            const QColor start = state->color;
            const std::optional<QColor> chosen = request_velmor_color(this, start, label, apply);
            apply(chosen.value_or(start));
        });
        built.widget = container;
        break;
    }
    case ParameterType::Point: {
        auto* container = new QWidget(this);
        QHBoxLayout* layout = row_layout(container);
        const auto add_field = [container, layout](const QString& text) {
            auto* field_label = new QLabel(text, container);
            auto* field = new QDoubleSpinBox(container);
            field->setDecimals(1);
            // The values are percentages of the image, so a point may lie up to one whole image
            // size outside it on either side.
            field->setRange(-100.0, 200.0);
            field->setSuffix(percent_suffix());
            configure_dialog_spinbox(field, 84);
            field_label->setBuddy(field);
            layout->addWidget(field_label);
            layout->addWidget(field);
            return field;
        };
        QDoubleSpinBox* x = add_field(tr("X:"));
        layout->addSpacing(8);
        QDoubleSpinBox* y = add_field(tr("Y:"));
        layout->addStretch();
        // One decimal is kept and trailing zeros go: 50.0 and 33.3 read as 50,33.3.
        binding.read = [x, y] { return number_text(x->value(), 1) + "," + number_text(y->value(), 1); };
        // A missing second part falls back to 50, the middle of the image, so the text 20 places
        // the point at 20,50.
        binding.write = [x, y](const std::string& value) {
            const QStringList parts = value_parts(value);
            x->setValue(parts.size() > 0 ? number_of(parts[0]) : 50.0);
            y->setValue(parts.size() > 1 ? number_of(parts[1]) : 50.0);
        };
        const auto moved = [this, alive, report](double) {
            // A write sets x and y one after the other, and a report in between would show a
            // half-moved point. Handlers stay silent while updating is set, and the writing method
            // calls points_changed() once both fields are done.
            if (updating || !*alive) {
                return;
            }
            report();
            if (!updating) {
                points_changed();
            }
        };
        connect(x, &QDoubleSpinBox::valueChanged, this, moved);
        connect(y, &QDoubleSpinBox::valueChanged, this, moved);
        // Points with visibility 0 get no entry, so the index used by points() and set_point()
        // counts only the remaining points, not the parameters.
        if (parameter.visibility != 0) {
            point_controls.push_back(PointControl{x, y});
        }
        built.widget = container;
        break;
    }
    case ParameterType::File:
    case ParameterType::Folder: {
        auto* container = new QWidget(this);
        QHBoxLayout* layout = row_layout(container);
        auto* line = new QLineEdit(container);
        auto* browse = new QPushButton(tr("Browse..."), container);
        layout->addWidget(line, 1);
        layout->addWidget(browse, 0);
        // The path is passed as a quoted value. unquoted_text undoes the quoting when a value is
        // written back.
        binding.read = [line] { return gmic::quoted_text_value(to_gmic(line->text())); };
        binding.write = [line](const std::string& value) { line->setText(unquoted_text(value)); };
        // textEdited is emitted for typing but not for setText, so writing a value into the line
        // does not look like a user's change.
        connect(line, &QLineEdit::textEdited, this, [report](const QString&) { report(); });
        const bool folder = parameter.type == ParameterType::Folder;
        connect(browse, &QPushButton::clicked, this, [this, line, label, folder, report] {
            const QString start = line->text();
            const QString path = folder ? QFileDialog::getExistingDirectory(this, label, start,
                                                                            QFileDialog::ShowDirsOnly)
                                        : get_open_file_name(this, label, start, QString());
            // An empty path leaves the line as it was and reports nothing. A chosen path needs its
            // own report, since setText does not emit textEdited.
            if (!path.isEmpty()) {
                line->setText(QDir::fromNativeSeparators(path));
                report();
            }
        });
        built.widget = container;
        break;
    }
    case ParameterType::Float: {
        // The bounds may come in either order; the slider arithmetic and the ranges below need the
        // smaller one first.
        const double lower = std::min(parameter.minimum, parameter.maximum);
        const double upper = std::max(parameter.minimum, parameter.maximum);
        const double span = upper - lower;
        const int decimals = float_decimals(parameter, span);
        const double step = std::pow(10.0, -decimals);
        const double raw_steps = std::round(span / step);
        // The slider only knows whole positions, one for each smallest step the spin box shows: a
        // span of 10 with 2 decimals gives 1000. At least one position is kept, so the handlers
        // can divide by steps, and at most a million.
        const int steps = raw_steps < 2.0 ? 1 : raw_steps > 1000000.0 ? 1000000 : static_cast<int>(raw_steps);
        auto* container = new QWidget(this);
        QHBoxLayout* layout = row_layout(container);
        auto* slider = new QSlider(Qt::Horizontal, container);
        slider->setObjectName(row_name + QStringLiteral("Slider"));
        slider->setRange(0, steps);
        auto* spin = new QDoubleSpinBox(container);
        spin->setObjectName(row_name + QStringLiteral("Spin"));
        spin->setDecimals(decimals);
        spin->setRange(lower, upper);
        // One step is a hundredth of the span, 0.1 for a span of 10, but never smaller than the
        // last decimal shown, which would round away to no change.
        spin->setSingleStep(std::max(span / 100.0, step));
        configure_dialog_spinbox(spin, 116);
        spin->setFixedWidth(116);
        layout->addWidget(slider, 1);
        layout->addWidget(spin, 0);
        // Maps a position back to a value: with a lower bound of -1, a span of 2 and 2000 steps,
        // position 500 gives -0.5. The slider does not report by itself; the spin box does so when
        // its value changes.
        connect(slider, &QSlider::valueChanged, this, [spin, lower, span, steps](int position) {
            spin->setValue(position * span / steps + lower);
        });
        connect(spin, &QDoubleSpinBox::valueChanged, this, [slider, lower, span, steps, report](double value) {
            {
                // The slider follows silently. Otherwise its own handler would write the value
                // back to the spin box, rounded to a slider position.
                const QSignalBlocker blocker(slider);
                // With equal bounds the span is 0, and the division has to be avoided.
                slider->setValue(span > 0.0 ? clamped_int(steps * (value - lower) / span) : 0);
            }
            report();
        });
        binding.read = [spin, decimals] { return number_text(spin->value(), decimals); };
        binding.write = [spin](const std::string& value) { spin->setValue(number_of(QString::fromStdString(value))); };
        built.widget = container;
        break;
    }
    case ParameterType::Int: {
        // Fractional bounds are rounded and those beyond the int range are clamped, so the slider
        // and the spin box get the same limits.
        const int lower = clamped_int(std::min(parameter.minimum, parameter.maximum));
        const int upper = clamped_int(std::max(parameter.minimum, parameter.maximum));
        auto* container = new QWidget(this);
        QHBoxLayout* layout = row_layout(container);
        auto* slider = new QSlider(Qt::Horizontal, container);
        slider->setObjectName(row_name + QStringLiteral("Slider"));
        slider->setRange(lower, upper);
        auto* spin = new QSpinBox(container);
        spin->setObjectName(row_name + QStringLiteral("Spin"));
        spin->setRange(lower, upper);
        configure_dialog_spinbox(spin, 116);
        spin->setFixedWidth(116);
        layout->addWidget(slider, 1);
        layout->addWidget(spin, 0);
        // Dragging goes through the spin box, whose handler below makes the one report. It blocks
        // the slider's signals while setting it, so the two do not call each other.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, this, [slider, report](int value) {
            {
                const QSignalBlocker blocker(slider);
                slider->setValue(value);
            }
            report();
        });
        binding.read = [spin] { return std::to_string(spin->value()); };
        // Fractions are rounded, 3.7 to 4. Text that is not a number counts as 0, which the spin
        // box then moves into its range: with 1 to 10 it ends at 1.
        binding.write = [spin](const std::string& value) {
            spin->setValue(clamped_int(number_of(QString::fromStdString(value))));
        };
        built.widget = container;
        break;
    }
    case ParameterType::Link: {
        auto* link = new QLabel(this);
        link->setTextFormat(Qt::RichText);
        // If QLabel opened links itself, it would not emit linkActivated, and the scheme test in
        // open_web_link would be skipped.
        link->setOpenExternalLinks(false);
        const QString text = gmic_note_rich_text(gmic_display_text(filter.id, parameter.text));
        // The address is escaped because it stands inside an HTML attribute, while the text is
        // already rich text. Both go in through one arg() call, so a %2F within the address is not
        // mistaken for the second placeholder.
        set_themed_label_text(*link, QStringLiteral("<a style=\"color:@accent\" href=\"%1\">%2</a>")
                                         .arg(QString::fromStdString(parameter.url).toHtmlEscaped(), text));
        connect(link, &QLabel::linkActivated, this, &open_web_link);
        built.widget = link;
        built.spans = true;
        break;
    }
    case ParameterType::Note: {
        auto* note = new QLabel(this);
        note->setTextFormat(Qt::RichText);
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                      Qt::LinksAccessibleByKeyboard);
        // Links are left to open_web_link here too, as in the link row.
        note->setOpenExternalLinks(false);
        note->setText(gmic_note_rich_text(gmic_display_note(filter.id, parameter.text)));
        connect(note, &QLabel::linkActivated, this, &open_web_link);
        built.widget = note;
        built.spans = true;
        break;
    }
    case ParameterType::Text: {
        if (parameter.multiline) {
            auto* editor = new QPlainTextEdit(this);
            editor->setMaximumHeight(96);
            binding.read = [editor] { return gmic::quoted_text_value(to_gmic(editor->toPlainText())); };
            binding.write = [editor](const std::string& value) {
                // QPlainTextEdit has no textEdited signal, and textChanged is also emitted for
                // setPlainText, so the signals are blocked during a write.
                const QSignalBlocker blocker(editor);
                editor->setPlainText(unquoted_text(value));
            };
            connect(editor, &QPlainTextEdit::textChanged, this, report);
            built.widget = editor;
        } else {
            auto* line = new QLineEdit(this);
            binding.read = [line] { return gmic::quoted_text_value(to_gmic(line->text())); };
            // Needs no blocker, unlike the multiline editor, because setText does not emit
            // textEdited.
            binding.write = [line](const std::string& value) { line->setText(unquoted_text(value)); };
            connect(line, &QLineEdit::textEdited, this, [report](const QString&) { report(); });
            built.widget = line;
        }
        break;
    }
    // Only a line across both columns; it has no value, so the binding stays without read and
    // write.
    case ParameterType::Separator: {
        auto* frame = new QFrame(this);
        frame->setFixedHeight(1);
        set_themed_style(*frame, QStringLiteral("background: @option_separator; border: none;"));
        built.widget = frame;
        built.spans = true;
        break;
    }
    case ParameterType::Value: {
        // A value without a control. The text is kept exactly as written, starting from the
        // default, so what a status or a value list puts here comes back unchanged from values().
        auto stored = std::make_shared<std::string>(parameter.default_value);
        binding.read = [stored] { return *stored; };
        binding.write = [stored](const std::string& value) { *stored = value; };
        break;
    }
    }
    return built;
}

}  // namespace velmor::ui
