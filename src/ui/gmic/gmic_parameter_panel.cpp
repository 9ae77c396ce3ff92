/*
 * Holds the form rows of one filter and converts between their controls and a list of value texts.
 * Filling the panel clears the old rows, builds the new ones, then writes the defaults and after
 * them the given values. The bindings keep the value-carrying parameters in filter order, and
 * value lists and status entries are matched to them by position. While values are written the
 * updating flag holds back change reports, and the point positions are announced separately
 * afterwards.
 */
#include "ui/gmic/gmic_parameter_panel.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/gmic/gmic_display_text.h"
#include "ui/gmic/gmic_parameter_values_p.h"
#include "ui/shell/hex_digits.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace velmor::ui {

namespace gmic_values {

// Writes fixed notation with a decimal point in every locale and trims it: 2.50 becomes 2.5 and
// 3.00 becomes 3. Zeros are only cut after a point, so 100 stays 100. A tiny negative such as
// -0.001 at 2 decimals would end as -0 and is turned into 0.
std::string number_text(double value, int decimals) {
    QString text = QString::number(value, 'f', std::max(0, decimals));
    if (!text.isEmpty() && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    if (text == QLatin1String("-0")) {
        text = QStringLiteral("0");
    }
    return text.toStdString();
}

std::string to_gmic(const QString& text) {
    return text.toStdString();
}

QStringList value_parts(const std::string& value) {
    return QString::fromStdString(value).split(QLatin1Char(','));
}

QString unquoted_text(const std::string& value) {
    // Text that is not quoted at both ends is taken as it is. The length test keeps a single quote
    // character from counting as both ends.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return QString::fromStdString(value);
    }
    const std::string_view inner(value.data() + 1, value.size() - 2);
    // Bytes are collected first and decoded as UTF-8 at the end, since one character may be spread
    // over several escaped bytes.
    std::string bytes;
    bytes.reserve(inner.size());
    const auto hex_digit = [](char c) { return hex_digit_value(QLatin1Char(c)).value_or(-1); };
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept.
        if (inner[i] != '\\' || i + 1 == inner.size()) {
            bytes.push_back(inner[i]);
            continue;
        }
        // quoted_text_value writes line breaks, tabs and control bytes as
        // escapes; they come back as the bytes they stand for.
        const char next = inner[++i];
        if (next == 'n') {
            bytes.push_back('\n');
        } else if (next == 'r') {
            bytes.push_back('\r');
        } else if (next == 't') {
            bytes.push_back('\t');
        } else if (next == 'x' && i + 2 < inner.size() && hex_digit(inner[i + 1]) >= 0 && hex_digit(inner[i + 2]) >= 0) {
            // Two hex digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A. Without two
            // valid digits the x is kept as an ordinary character by the last branch.
            bytes.push_back(static_cast<char>(hex_digit(inner[i + 1]) * 16 + hex_digit(inner[i + 2])));
            i += 2;
        } else {
            // Drops the backslash and keeps the character, which restores escaped quotes and
            // backslashes.
            bytes.push_back(next);
        }
    }
    return QString::fromStdString(bytes);
}

// Reads a decimal point in every locale and gives 0 for text that is not entirely a number.
double number_of(const QString& text) {
    return text.toDouble();
}

}  // namespace gmic_values

GmicParameterPanel::GmicParameterPanel(QWidget* parent) : QWidget(parent), form(new QFormLayout(this)) {
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
}

GmicParameterPanel::~GmicParameterPanel() = default;

void GmicParameterPanel::set_changed_callback(std::function<void(bool)> callback) {
    changed_callback = std::move(callback);
}

void GmicParameterPanel::set_points_changed_callback(std::function<void()> callback) {
    points_changed_callback = std::move(callback);
}

void GmicParameterPanel::changed(bool updates_preview) {
    if (!updating && changed_callback) {
        changed_callback(updates_preview);
    }
}

// Does not test the updating flag, unlike changed(), so a caller has to wait until all its values
// are written.
void GmicParameterPanel::points_changed() {
    if (points_changed_callback) {
        points_changed_callback();
    }
}

void GmicParameterPanel::clear() {
    // A row may be cleared from inside one of its own signals (a filter's
    // button), so its widgets leave the form now and are deleted later; the
    // handlers of a taken row check that their widget is still in a row.
    *rows_alive = false;
    // The old handlers keep the old flag, which must stay false, so the new rows get a flag of
    // their own.
    rows_alive = std::make_shared<bool>(true);
    // takeRow hands the widgets over alive, whereas removeRow would delete them at once. The
    // layout items now belong to this loop and are deleted in it.
    while (form->rowCount() > 0) {
        const QFormLayout::TakeRowResult taken = form->takeRow(form->rowCount() - 1);
        for (QLayoutItem* item : {taken.labelItem, taken.fieldItem}) {
            if (item == nullptr) {
                continue;
            }
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    bindings.clear();
    point_controls.clear();
}

void GmicParameterPanel::set_filter(const gmic::Filter& filter, const std::vector<std::string>& values) {
    clear();
    int index = 0;
    for (const gmic::Parameter& parameter : filter.parameters) {
        const QString row_name = QStringLiteral("gmicParameter%1").arg(index++);
        const QString label = gmic_display_text(filter.id, parameter.name);
        Binding binding;
        binding.default_value = parameter.default_value;
        const BuiltControl built = build_control(filter, parameter, label, row_name, binding);
        if (built.widget != nullptr) {
            built.widget->setObjectName(row_name);
            if (built.spans) {
                form->addRow(built.widget);
            } else if (parameter.type == gmic::ParameterType::Button) {
                // The button already shows the parameter's name, so its row has no label.
                form->addRow(static_cast<QWidget*>(nullptr), built.widget);
            } else {
                form->addRow(label + QLatin1Char(':'), built.widget);
            }
            set_row_state(built.widget, parameter.visibility);
        }
        // Parameters without a value take no slot, so a position in a value list can differ from
        // the number in the row name.
        if (parameter.carries_value()) {
            binding.widget = built.widget;
            bindings.push_back(std::move(binding));
        }
    }
    // The defaults go in first, so when the given list is shorter than the bindings, the remaining
    // controls still hold a defined value.
    std::vector<std::string> defaults;
    defaults.reserve(bindings.size());
    for (const Binding& binding : bindings) {
        defaults.push_back(binding.default_value);
    }
    write_all(defaults);
    points_changed();
    if (!values.empty()) {
        write_all(values);
        points_changed();
    }
    install_scrub_labels_in(this);
    points_changed();
}

void GmicParameterPanel::write_all(const std::vector<std::string>& values) {
    updating = true;
    // Surplus values are ignored, and controls beyond the end of a short list keep what they have.
    const std::size_t count = std::min(values.size(), bindings.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (bindings[k].write) {
            bindings[k].write(values[k]);
        }
    }
    updating = false;
}

// 0 hides the row, 1 shows it disabled and 2 shows it enabled. Rows that span both columns have no
// label, hence the null test.
void GmicParameterPanel::set_row_state(QWidget* widget, int visibility) {
    QWidget* label = form->labelForField(widget);
    for (QWidget* part : {widget, label}) {
        if (part != nullptr) {
            part->setVisible(visibility != 0);
            part->setEnabled(visibility != 1);
        }
    }
}

std::vector<std::string> GmicParameterPanel::values() const {
    std::vector<std::string> result;
    result.reserve(bindings.size());
    for (const Binding& binding : bindings) {
        result.push_back(binding.read ? binding.read() : binding.default_value);
    }
    return result;
}

void GmicParameterPanel::set_values(const std::vector<std::string>& values) {
    write_all(values);
    points_changed();
}

void GmicParameterPanel::reset_to_defaults() {
    std::vector<std::string> defaults;
    defaults.reserve(bindings.size());
    for (const Binding& binding : bindings) {
        defaults.push_back(binding.default_value);
    }
    write_all(defaults);
    points_changed();
}

std::vector<QPointF> GmicParameterPanel::points() const {
    std::vector<QPointF> result;
    result.reserve(point_controls.size());
    for (const PointControl& control : point_controls) {
        result.emplace_back(control.x->value(), control.y->value());
    }
    return result;
}

void GmicParameterPanel::set_point(int index, const QPointF& point) {
    if (index < 0 || static_cast<std::size_t>(index) >= point_controls.size()) {
        return;
    }
    // A copy, because a callback run by the changes below may rebuild the rows and empty
    // point_controls.
    const PointControl control = point_controls[static_cast<std::size_t>(index)];
    const double old_x = control.x->value();
    const double old_y = control.y->value();
    {
        // x moves silently so that a move of both coordinates is reported once, by y, when both
        // are in place.
        const QSignalBlocker blocker(control.x);
        control.x->setValue(point.x());
    }
    control.y->setValue(point.y());
    // If y did not change it emitted nothing, so x's signal is sent by hand: 10,20 to 30,20
    // reports through x, 10,20 to 30,40 through y. The values are read back because the fields
    // round, so 20.04 still counts as 20.
    if (control.y->value() == old_y && control.x->value() != old_x) {
        emit control.x->valueChanged(control.x->value());
    }
}

bool GmicParameterPanel::apply_status(const std::string& status) {
    if (status.empty()) {
        return false;
    }
    struct Entry {
        std::string value;
        int visibility = -1;
    };
    // The whole status is parsed before anything is written, so a malformed one leaves the
    // controls untouched. For example, {5}_1{0} gives the value 5 with visibility 1, then the
    // value 0 with its row state unchanged.
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (at < status.size()) {
        if (status[at] != '{') {
            return false;
        }
        // A value ends at the first closing brace, so it cannot contain one itself.
        const std::size_t close = status.find('}', at + 1);
        if (close == std::string::npos) {
            return false;
        }
        Entry entry;
        entry.value = status.substr(at + 1, close - at - 1);
        at = close + 1;
        if (at + 1 < status.size() && status[at] == '_' && status[at + 1] >= '0' && status[at + 1] <= '2') {
            entry.visibility = status[at + 1] - '0';
            at += 2;
        }
        entries.push_back(std::move(entry));
    }
    // Entries are matched by position alone, so a different count rejects the whole status.
    if (entries.empty() || entries.size() != bindings.size()) {
        return false;
    }
    updating = true;
    for (std::size_t k = 0; k < bindings.size(); ++k) {
        Binding& binding = bindings[k];
        if (binding.write) {
            binding.write(entries[k].value);
        }
        if (binding.widget != nullptr && entries[k].visibility != -1) {
            set_row_state(binding.widget, entries[k].visibility);
        }
    }
    updating = false;
    points_changed();
    return true;
}

// Sets the buttons back to 0 without a report, so one click does not appear again in later values.
void GmicParameterPanel::release_buttons() {
    updating = true;
    for (Binding& binding : bindings) {
        if (binding.is_button && binding.write) {
            binding.write("0");
        }
    }
    updating = false;
}

}  // namespace velmor::ui
