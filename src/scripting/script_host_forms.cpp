// Form dialogs that scripts describe as plain objects: one row per field,
// the entered values answered by field key. Unattended runs build the form
// and answer its initial values without showing it.

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJSEngine>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scripting/script_engine_host.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Each type needs a matching branch in run_form_dialog. The last branch there takes whatever is
// left as a folder or file row, so a type added only to this list would be built as a file picker.
constexpr std::array<const char*, 8> kKnownTypes{"number", "slider", "checkbox", "choice",
                                                 "text",   "color",  "folder",   "file"};

// One row of the form between parsing and building. A run argument may replace the value, while
// the original script object stays at hand for options that only some types read, such as min,
// choices or filter.
struct FormField {
    QString key;
    QString label;
    QString type;
    QJSValue value;
    QJSValue description;
};

using ValueReader = std::function<QJSValue()>;

// The comparison is exact, so "Slider" with a capital is refused.
[[nodiscard]] bool known_type(const QString& type) {
    return std::any_of(kKnownTypes.begin(), kKnownTypes.end(),
                       [&type](const char* known) { return type == QLatin1String(known); });
}

// Whole under a relative test, so that 0 counts and 0.5 does not.
[[nodiscard]] bool whole_number(double x) {
    const double floor = std::floor(x);
    // For 0.5 the floor is 0 and 0.5 * 1e12 <= 0 fails; for 0 both sides are 0 and it holds. A
    // value a hair above a whole number also counts: 3.0000000000001 gives about 0.1 <= 3.
    return std::abs(x - floor) * 1e12 <= std::min(std::abs(x), std::abs(floor));
}

// Does not convert: the string "5" yields the fallback, not 5.
[[nodiscard]] double number_or(const QJSValue& value, double fallback) {
    return value.isNumber() ? value.toNumber() : fallback;
}

[[nodiscard]] QString color_text(const QColor& color) {
    // Opaque colors keep the short form; otherwise alpha comes first, so half-transparent red
    // reads #80ff0000.
    return color.alpha() < 255 ? color.name(QColor::HexArgb) : color.name(QColor::HexRgb);
}

void paint_color_button(QPushButton& button, const QColor& color) {
    button.setText(color_text(color));
    // Picks light text for dark colors and dark text for light ones; white, at lightness 255, gets
    // the dark text.
    const QString text_color = color.lightness() < 128 ? QStringLiteral("#e8e8e8") : QStringLiteral("#202020");
    button.setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(color.name(QColor::HexRgb), text_color));
}

// A field of the description: key, type, label and value read as the form reads them.
[[nodiscard]] FormField read_field(const QJSValue& field) {
    FormField entry;
    // A missing key becomes the text "undefined" here, which is why run_form_dialog also tests the
    // raw property.
    entry.key = field.property(QStringLiteral("key")).toString();
    entry.type = field.property(QStringLiteral("type")).toString();
    const QJSValue label = field.property(QStringLiteral("label"));
    // Without a label, the key itself is shown.
    entry.label = label.isUndefined() ? entry.key : label.toString();
    entry.value = field.property(QStringLiteral("value"));
    entry.description = field;
    return entry;
}

// The argument text in the field's own kind; an unparsable number keeps the value.
void apply_run_argument(FormField& entry, const QString& text) {
    // An argument given without a value ticks the box, like 1, true, on and yes in any case. Other
    // text, "no" included, clears it.
    if (entry.type == QLatin1String("checkbox")) {
        const QString flag = text.trimmed().toLower();
        entry.value = QJSValue(flag.isEmpty() || flag == QLatin1String("1") || flag == QLatin1String("true") ||
                              flag == QLatin1String("on") || flag == QLatin1String("yes"));
    } else if (entry.type == QLatin1String("number") || entry.type == QLatin1String("slider")) {
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        // An argument such as "12px" does not parse, so the value from the script's description
        // stays.
        if (ok) {
            entry.value = QJSValue(number);
        }
    } else {
        // The value stays a string even when it looks like a number, so for a choice field the
        // argument "2" selects the entry with the text 2, not an entry by its index.
        entry.value = QJSValue(text);
    }
}

}  // namespace

// This variant ignores the run's arguments: the fields start from the script's own values.
QJSValue ScriptEngineHost::show_form_dialog(const QJSValue& description) {
    return run_form_dialog(description, false);
}

// Here arguments passed to the run override the initial values of fields with the same key.
QJSValue ScriptEngineHost::show_options_dialog(const QJSValue& description) {
    return run_form_dialog(description, true);
}

// Works in two passes: the first reads and checks all the fields, the second builds the widgets
// and a reader for each. The answers are then taken from the widgets. Returns undefined after
// throwing a script error, null on cancel, and otherwise an object of answers by key.
QJSValue ScriptEngineHost::run_form_dialog(const QJSValue& description, bool use_run_arguments) {
    QJSEngine* engine = engine_.get();
    if (engine == nullptr) {
        return QJSValue(QJSValue::NullValue);
    }
    const QJSValue fields = description.property(QStringLiteral("fields"));
    if (!fields.isArray()) {
        throw_js_error(tr("showDialog: the dialog's fields must be an array"));
        return QJSValue(QJSValue::UndefinedValue);
    }
    std::vector<FormField> entries;
    const auto length = fields.property(QStringLiteral("length")).toUInt();
    // The fields are all checked before a widget exists, so a mistake in the last one means no
    // dialog appears at all.
    for (quint32 index = 0; index < length; ++index) {
        const QJSValue field = fields.property(index);
        FormField entry = read_field(field);
        const QJSValue key = field.property(QStringLiteral("key"));
        // The raw property must be a string: a numeric key 5 is refused even though its text, "5",
        // is not empty.
        if (!key.isString() || entry.key.isEmpty()) {
            throw_js_error(tr("showDialog: every field needs a non-empty \"key\""));
            return QJSValue(QJSValue::UndefinedValue);
        }
        if (!known_type(entry.type)) {
            throw_js_error(tr("showDialog: unknown field type \"%1\" (use number, slider, checkbox, choice, text, "
                              "color, folder, or file)")
                               .arg(entry.type));
            return QJSValue(QJSValue::UndefinedValue);
        }
        entries.push_back(std::move(entry));
    }
    // Arguments that match no field are ignored, and fields without an argument keep their value.
    if (use_run_arguments && run_ != nullptr && !entries.empty() && !run_->arguments.empty()) {
        for (FormField& entry : entries) {
            if (const auto found = run_->arguments.find(entry.key); found != run_->arguments.end()) {
                apply_run_argument(entry, found->second);
            }
        }
    }

    // Held until the function returns, so it covers building the form, the time the dialog is open
    // and the reading of the answers.
    const ModalWatchdogPause pause(*this);
    // Lives on the stack and owns the widgets below through Qt's parent links. The readers hold
    // plain pointers to those widgets, so they may run only while this object exists.
    QDialog dialog(&window_);
    dialog.setObjectName(QStringLiteral("scriptFormDialog"));
    const QJSValue title = description.property(QStringLiteral("title"));
    dialog.setWindowTitle(title.isString() && !title.toString().isEmpty() ? title.toString() : tr("Script"));
    auto* layout = new QVBoxLayout(&dialog);
    const QJSValue text = description.property(QStringLiteral("description"));
    if (text.isString() && !text.toString().isEmpty()) {
        auto* label = new QLabel(text.toString(), &dialog);
        label->setObjectName(QStringLiteral("scriptFormDescription"));
        // Shows markup in the script's text literally instead of rendering it.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMaximumWidth(440);
        layout->addWidget(label);
        layout->addSpacing(8);
    }
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // Matched to the entries by index when the answers are collected, so each branch of the loop
    // must add exactly one reader.
    std::vector<ValueReader> readers;
    readers.reserve(entries.size());
    for (const FormField& entry : entries) {
        const QString name = QStringLiteral("scriptFormField_") + entry.key;
        const QJSValue& field = entry.description;
        if (entry.type == QLatin1String("number")) {
            const double value = number_or(entry.value, 0.0);
            const double minimum = number_or(field.property(QStringLiteral("min")), -1e9);
            const double maximum = number_or(field.property(QStringLiteral("max")), 1e9);
            const double step = number_or(field.property(QStringLiteral("step")), 1.0);
            const QJSValue decimals_value = field.property(QStringLiteral("decimals"));
            int decimals = 2;
            if (decimals_value.isNumber()) {
                // An explicit count wins over the guess below, held to between 0 and 15.
                decimals = std::clamp(decimals_value.toInt(), 0, 15);
            } else if (whole_number(minimum) && whole_number(maximum) && whole_number(step) && whole_number(value)) {
                // With min 0, max 10, step 1 and value 3 the box shows whole numbers; a step of
                // 0.5 keeps the two decimals. Missing limits default to whole numbers and do not
                // force decimals.
                decimals = 0;
            }
            auto* spin = new QDoubleSpinBox(&dialog);
            spin->setObjectName(name);
            configure_dialog_spinbox(spin, 92);
            // Must precede the range and the value, because the spin box rounds both to its
            // current decimals: at the default of two, 0.125 would be stored as 0.13.
            spin->setDecimals(decimals);
            // Set before the value, which would otherwise be clamped to the box's default range,
            // whose top is 99.99.
            spin->setRange(minimum, maximum);
            spin->setSingleStep(step);
            spin->setValue(value);
            form->addRow(entry.label, spin);
            readers.emplace_back([spin] { return QJSValue(spin->value()); });
        } else if (entry.type == QLatin1String("slider")) {
            const QJSValue min_value = field.property(QStringLiteral("min"));
            const QJSValue max_value = field.property(QStringLiteral("max"));
            // Sliders work in whole numbers, so a limit of 2.7 becomes 2. Without a numeric value
            // the slider starts at its minimum.
            const int minimum = min_value.isNumber() ? min_value.toInt() : 0;
            const int maximum = max_value.isNumber() ? max_value.toInt() : 100;
            const int value = entry.value.isNumber() ? entry.value.toInt() : minimum;
            auto* row = new QWidget(&dialog);
            auto* row_layout = new QHBoxLayout(row);
            row_layout->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, row);
            slider->setObjectName(name + QStringLiteral("Slider"));
            auto* spin = new QSpinBox(row);
            spin->setObjectName(name);
            configure_dialog_spinbox(spin, 72);
            slider->setRange(minimum, maximum);
            spin->setRange(minimum, maximum);
            slider->setValue(value);
            spin->setValue(value);
            // The two controls drive each other without looping, because Qt emits valueChanged
            // only when the value really changes.
            QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            QObject::connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            row_layout->addWidget(slider, 1);
            row_layout->addWidget(spin);
            form->addRow(entry.label, row);
            // Reading the spin box is enough, as the slider is kept equal to it.
            readers.emplace_back([spin] { return QJSValue(spin->value()); });
        } else if (entry.type == QLatin1String("checkbox")) {
            // The label belongs to the box itself, so the row's own label is left empty.
            auto* box = new QCheckBox(entry.label, &dialog);
            box->setObjectName(name);
            box->setChecked(entry.value.toBool());
            form->addRow(QString(), box);
            readers.emplace_back([box] { return QJSValue(box->isChecked()); });
        } else if (entry.type == QLatin1String("choice")) {
            auto* box = new QComboBox(&dialog);
            box->setObjectName(name);
            box->setEditable(false);
            const QJSValue choices = field.property(QStringLiteral("choices"));
            if (choices.isArray()) {
                const auto count = choices.property(QStringLiteral("length")).toUInt();
                for (quint32 index = 0; index < count; ++index) {
                    box->addItem(choices.property(index).toString());
                }
            }
            // A number selects by index and other values by text: for the choices Low and High,
            // both 1 and "High" pick the second. Text that is not found gives index -1, which
            // leaves nothing selected and an empty answer. With no value, the first choice stays
            // current.
            if (entry.value.isNumber()) {
                box->setCurrentIndex(entry.value.toInt());
            } else if (!entry.value.isUndefined()) {
                box->setCurrentIndex(box->findText(entry.value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
            }
            form->addRow(entry.label, box);
            readers.emplace_back([box] { return QJSValue(box->currentText()); });
        } else if (entry.type == QLatin1String("text")) {
            auto* edit = new QLineEdit(entry.value.isUndefined() ? QString() : entry.value.toString(), &dialog);
            edit->setObjectName(name);
            form->addRow(entry.label, edit);
            readers.emplace_back([edit] { return QJSValue(edit->text()); });
        } else if (entry.type == QLatin1String("color")) {
            QColor initial = entry.value.isUndefined() ? QColor() : QColor::fromString(entry.value.toString());
            // Missing or unreadable color text starts the field at white.
            if (!initial.isValid()) {
                initial = QColor(Qt::white);
            }
            // Shared by the click handler and the reader, so the answer is whatever color the
            // handler stored last.
            auto color = std::make_shared<QColor>(initial);
            auto* button = new QPushButton(&dialog);
            button->setObjectName(name);
            paint_color_button(*button, *color);
            QObject::connect(button, &QPushButton::clicked, button, [button, color, &dialog] {
                const QColor before = *color;
                const int alpha = before.alpha();
                // The field's alpha outlives the choice of a new color: starting from #80ff0000,
                // picking blue gives #800000ff.
                const auto keep_alpha = [alpha](QColor picked) {
                    picked.setAlpha(alpha);
                    return picked;
                };
                // The callback applies colors live while the picker is open. When it returns
                // without a color, the one from before the click is put back.
                const std::optional<QColor> picked = request_velmor_color(
                    &dialog, before, ScriptEngineHost::tr("Choose Color"), [button, color, keep_alpha](const QColor& live) {
                        *color = keep_alpha(live);
                        paint_color_button(*button, *color);
                    });
                *color = picked ? keep_alpha(*picked) : before;
                // Needed after a cancel as well, when the button still shows the last live color.
                paint_color_button(*button, *color);
            });
            form->addRow(entry.label, button);
            readers.emplace_back([color] { return QJSValue(color_text(*color)); });
        } else {
            // Reached by the two remaining types, since others were refused during the first pass.
            const bool folder = entry.type == QLatin1String("folder");
            const QJSValue filter_value = field.property(QStringLiteral("filter"));
            const QString filter = filter_value.isString() ? filter_value.toString() : QString();
            auto* row = new QWidget(&dialog);
            auto* row_layout = new QHBoxLayout(row);
            row_layout->setContentsMargins(0, 0, 0, 0);
            // Paths are shown with the platform's separators but handled and answered with forward
            // slashes, so on Windows C:/art appears as C:\art. A value that is not a string leaves
            // the box empty.
            auto* edit = new QLineEdit(entry.value.isString() ? QDir::toNativeSeparators(entry.value.toString()) : QString(),
                                       row);
            edit->setObjectName(name);
            edit->setMinimumWidth(220);
            auto* browse = new QPushButton(tr("Browse..."), row);
            browse->setObjectName(name + QStringLiteral("Browse"));
            row_layout->addWidget(edit, 1);
            row_layout->addWidget(browse);
            const QString caption = entry.label;
            QObject::connect(browse, &QPushButton::clicked, edit, [edit, folder, filter, caption, &dialog] {
                const QString start = QDir::fromNativeSeparators(edit->text());
                const QString chosen =
                    folder ? get_existing_directory(&dialog, caption, start, QStringLiteral("scriptFormBrowseDialog"))
                           : get_open_file_name(&dialog, caption, start, filter.isEmpty() ? ScriptEngineHost::tr("All files (*)") : filter,
                                                nullptr, QStringLiteral("scriptFormBrowseDialog"));
                // An empty result means nothing was chosen, and the path already in the box is
                // kept.
                if (!chosen.isEmpty()) {
                    edit->setText(QDir::toNativeSeparators(chosen));
                }
            });
            form->addRow(entry.label, row);
            // Typed paths are trimmed but not checked for existence, so the script may receive one
            // that points nowhere.
            readers.emplace_back([edit] { return QJSValue(QDir::fromNativeSeparators(edit->text().trimmed())); });
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // In an unattended run the first test is false, so the dialog is not opened and control goes
    // straight to the answers.
    if (!unattended_run() && exec_dialog(dialog) != QDialog::Accepted) {
        return QJSValue(QJSValue::NullValue);
    }
    QJSValue result = engine->newObject();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Answers come from the widgets, even unattended, so their limits apply: a number of 150
        // with max 100 is answered as 100. If two fields share a key, the later one's answer
        // replaces the earlier.
        result.setProperty(entries[index].key, readers[index]());
    }
    return result;
}

}  // namespace velmor::ui
