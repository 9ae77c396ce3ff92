/*
 * Spin boxes that hold their value in one unit while the user may type another. UnitSpinBox keeps
 * the value in value_unit_: textFromValue converts it to display_unit_ for showing, and validate
 * and valueFromText parse typed text and convert it back. A unit typed with a number is only noted
 * at first and becomes the display unit when editing finishes. UnitIntSpinBox takes typed units
 * but keeps showing its own. The functions at the end tie fields to a document's resolution and
 * size and pass unit picks between linked fields.
 */
#include "ui/dialogs/unit_spin_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace velmor::ui {

namespace {

[[nodiscard]] ParsedUnitEntry parse_field_text(const QAbstractSpinBox& box, const QString& text,
                                               const QString& prefix, const QString& suffix) {
    return parse_unit_entry(text, box.locale(), prefix, suffix);
}

}  // namespace

// ---- UnitSpinBox.

UnitSpinBox::UnitSpinBox(SpinUnit unit, QWidget* parent)
    : QDoubleSpinBox(parent), value_unit_(unit), display_unit_(unit) {
    setSuffix(spin_unit_suffix(unit));
    connect(this, &QAbstractSpinBox::editingFinished, this, &UnitSpinBox::apply_pending_typed_unit);
}

void UnitSpinBox::refresh_suffix() { setSuffix(spin_unit_suffix(display_unit_)); }

void UnitSpinBox::set_context_provider(UnitContextProvider provider) { context_provider_ = std::move(provider); }

// The provider is asked again at every conversion. Without one, 300 pixels per inch apply and the
// reference size is 0, the same value document_field_context uses for an unusable size.
UnitConversionContext UnitSpinBox::conversion_context() const {
    return context_provider_ ? context_provider_() : UnitConversionContext{300.0, 0.0};
}

void UnitSpinBox::set_display_unit(SpinUnit unit) {
    // An angle has no counterpart among the length units, so degrees on either side rule out a
    // switch.
    if (unit == display_unit_ || unit == SpinUnit::Degrees || value_unit_ == SpinUnit::Degrees) {
        return;
    }
    // Saved only when leaving the value unit. Going from pixels to inches and on to centimeters
    // must keep the pixel settings, not overwrite them with those for inches.
    if (display_unit_ == value_unit_) {
        saved_decimals_ = decimals();
        saved_single_step_ = singleStep();
    }
    // The unit has to change first: both refreshes read it, and setting the suffix redraws the
    // number through textFromValue.
    display_unit_ = unit;
    refresh_display_metrics();
    refresh_suffix();
    emit display_unit_changed(unit);
}

void UnitSpinBox::refresh_display_metrics() {
    // Back in the value unit, the field's own decimals and step return and the saved copies are
    // dropped, so the next switch saves fresh ones.
    if (display_unit_ == value_unit_) {
        if (saved_decimals_ && *saved_decimals_ != decimals()) {
            // setDecimals rounds the value again, which could emit valueChanged; the blocker keeps
            // a mere change of display from looking like an edit.
            const QSignalBlocker blocker(this);
            setDecimals(*saved_decimals_);
        }
        saved_decimals_.reset();
        if (saved_single_step_) {
            setSingleStep(*saved_single_step_);
            saved_single_step_.reset();
        }
        return;
    }
    const std::optional<MeasurementUnit> unit = measurement_unit_for(display_unit_);
    if (!unit || !saved_decimals_) {
        return;
    }
    // The decimals also round the stored value, so they never fall below the field's own count.
    // With 2 saved and 0 for the unit the result is 2; with 0 saved and 3 for the unit it is 3.
    const int wanted = std::max(measurement_unit_decimals(*unit), *saved_decimals_);
    if (wanted != decimals()) {
        const QSignalBlocker blocker(this);
        setDecimals(wanted);
    }
    // Stepping adds to the stored value, so a step meant in the display unit is converted to the
    // value unit. At 300 pixels per inch, a step of 0.1 inch would be 30 pixels. A failed or zero
    // conversion leaves the previous step.
    const std::optional<double> step = convert_unit_entry(
        UnitEntry{measurement_unit_single_step(*unit), display_unit_, true}, value_unit_, conversion_context());
    if (step && *step > 0.0) {
        setSingleStep(*step);
    }
}

void UnitSpinBox::set_display_unit_switchable(bool switchable) { display_unit_switchable_ = switchable; }

// The route for a choice by the user. It emits display_unit_picked even if the unit was already
// showing, while set_display_unit never emits that signal.
void UnitSpinBox::pick_display_unit(SpinUnit unit) {
    if (unit == SpinUnit::Degrees || !display_unit_switchable_ || value_unit_ == SpinUnit::Degrees) {
        return;
    }
    set_display_unit(unit);
    emit display_unit_picked(unit);
}

// A bare number counts in the unit on screen: with inches showing over a pixel value, "2" means 2
// inches.
UnitEntry UnitSpinBox::effective_entry(const UnitEntry& entry) const {
    if (entry.has_unit || display_unit_ == value_unit_) {
        return entry;
    }
    return UnitEntry{entry.value, display_unit_, true};
}

void UnitSpinBox::set_trim_trailing_zeros(bool trim) {
    if (trim == trim_trailing_zeros_) {
        return;
    }
    trim_trailing_zeros_ = trim;
    // The value has not changed, so the text is rewritten directly. textFromValue returns the bare
    // number, hence the prefix and suffix added here.
    if (QLineEdit* edit = lineEdit()) {
        edit->setText(prefix() + textFromValue(value()) + suffix());
    }
}

// True when the base class can handle the text alone: no unit was typed and the number on screen
// is the stored value. validate, fixup and valueFromText all branch on this and must agree.
bool UnitSpinBox::reads_plainly(const ParsedUnitEntry& parsed) const {
    return !parsed.has_unit_text && display_unit_ == value_unit_;
}

std::optional<double> UnitSpinBox::entry_in_value_unit(const ParsedUnitEntry& parsed) const {
    if (parsed.state != QValidator::Acceptable) {
        return std::nullopt;
    }
    return convert_unit_entry(effective_entry(parsed.entry), value_unit_, conversion_context());
}

QValidator::State UnitSpinBox::validate(QString& text, int& position) const {
    const ParsedUnitEntry parsed = parse_field_text(*this, text, prefix(), suffix());
    if (!reads_plainly(parsed)) {
        // An unfinished entry passes its own state on, so typing can continue. A complete one is
        // refused only if it can't be converted; the range is not tested here, because
        // valueFromText clamps the result.
        if (parsed.state != QValidator::Acceptable) {
            return parsed.state;
        }
        return entry_in_value_unit(parsed) ? QValidator::Acceptable : QValidator::Invalid;
    }
    const QValidator::State own = QDoubleSpinBox::validate(text, position);
    // The base class rejects numbers above the maximum. With the flag set and a maximum of 100,
    // "250" is accepted here and valueFromText turns it into 100.
    if (own == QValidator::Invalid && accept_above_maximum && parsed.state == QValidator::Acceptable &&
        parsed.entry.value > maximum()) {
        return QValidator::Acceptable;
    }
    return own;
}

void UnitSpinBox::fixup(QString& text) const {
    const ParsedUnitEntry parsed = parse_field_text(*this, text, prefix(), suffix());
    if (!reads_plainly(parsed)) {
        text = text.simplified();
        return;
    }
    QDoubleSpinBox::fixup(text);
}

double UnitSpinBox::valueFromText(const QString& text) const {
    const ParsedUnitEntry parsed = parse_field_text(*this, text, prefix(), suffix());
    if (reads_plainly(parsed)) {
        if (accept_above_maximum && parsed.state == QValidator::Acceptable && parsed.entry.value > maximum()) {
            return maximum();
        }
        return QDoubleSpinBox::valueFromText(text);
    }
    const std::optional<double> converted = entry_in_value_unit(parsed);
    // Text that has no usable value keeps the current one.
    if (!converted) {
        return value();
    }
    // A bare number in a switched field also gets here but names no unit, so it must not count as
    // a choice. The unit is only noted, because this method can run while the user is still typing
    // and a switch would rewrite the field under the cursor.
    if (parsed.has_unit_text && parsed.entry.has_unit && display_unit_switchable_) {
        pending_typed_unit_ = parsed.entry.unit;
    }
    return std::clamp(*converted, minimum(), maximum());
}

QString UnitSpinBox::textFromValue(double value) const {
    QString text;
    if (display_unit_ == value_unit_) {
        text = QDoubleSpinBox::textFromValue(value);
    } else if (const std::optional<double> shown =
                   convert_unit_entry(UnitEntry{value, value_unit_, true}, display_unit_, conversion_context())) {
        text = locale().toString(*shown, 'f', decimals());
        // QLocale groups digits from 1000 on, while a spin box shows separators only on request:
        // "1,234.50" becomes "1234.50".
        if (!isGroupSeparatorShown() && std::abs(*shown) >= 1000.0) {
            text.remove(locale().groupSeparator());
        }
    } else {
        text = QDoubleSpinBox::textFromValue(value);
    }
    return trim_trailing_zeros_ ? trim_trailing_decimal_zeros(text, locale()) : text;
}

void UnitSpinBox::apply_pending_typed_unit() {
    if (!pending_typed_unit_) {
        return;
    }
    const SpinUnit unit = *pending_typed_unit_;
    // Cleared before the switch, since set_display_unit emits a signal and code it reaches must
    // not find the same unit still pending. A typed unit changes this field alone; no
    // display_unit_picked goes out to linked fields.
    pending_typed_unit_.reset();
    if (display_unit_switchable_) {
        set_display_unit(unit);
    }
}

void UnitSpinBox::contextMenuEvent(QContextMenuEvent* event) {
    // A field that can't switch units keeps the standard edit menu; for the others the unit menu
    // replaces it.
    if (!display_unit_switchable_ || value_unit_ == SpinUnit::Degrees) {
        QDoubleSpinBox::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(objectName() + QStringLiteral("UnitMenu"));
    // A percentage needs something to refer to: either the value is itself a percentage or the
    // provider gives a positive reference size.
    const bool percent_offered =
        value_unit_ == SpinUnit::Percent || (context_provider_ && conversion_context().reference_pixels > 0.0);
    for (const MeasurementUnit unit : {MeasurementUnit::Pixels, MeasurementUnit::Inches, MeasurementUnit::Centimeters,
                                       MeasurementUnit::Millimeters, MeasurementUnit::Points,
                                       MeasurementUnit::Percent}) {
        if (unit == MeasurementUnit::Percent && !percent_offered) {
            continue;
        }
        QAction* action = menu.addAction(measurement_unit_name(unit));
        action->setObjectName(objectName() + QStringLiteral("Unit") + measurement_unit_settings_token(unit));
        action->setCheckable(true);
        // Compares across two enums by number, and the choice is cast back the same way below.
        // MeasurementUnit and SpinUnit must therefore keep the same numbers for the units listed.
        action->setChecked(static_cast<int>(unit) == static_cast<int>(display_unit_));
        action->setData(static_cast<int>(unit));
    }
    const QPointer<UnitSpinBox> self(this);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen != nullptr && self) {
        pick_display_unit(static_cast<SpinUnit>(chosen->data().toInt()));
    }
    event->accept();
}

void UnitSpinBox::changeEvent(QEvent* event) {
    QDoubleSpinBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh_suffix();
    }
}

// ---- UnitIntSpinBox.

UnitIntSpinBox::UnitIntSpinBox(SpinUnit unit, QWidget* parent) : QSpinBox(parent), unit_(unit) {
    setSuffix(spin_unit_suffix(unit));
}

void UnitIntSpinBox::refresh_suffix() { setSuffix(spin_unit_suffix(unit_)); }

void UnitIntSpinBox::set_context_provider(UnitContextProvider provider) { context_provider_ = std::move(provider); }

UnitConversionContext UnitIntSpinBox::conversion_context() const {
    return context_provider_ ? context_provider_() : UnitConversionContext{300.0, 0.0};
}

void UnitIntSpinBox::changeEvent(QEvent* event) {
    QSpinBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh_suffix();
    }
}

QValidator::State UnitIntSpinBox::validate(QString& text, int& position) const {
    const ParsedUnitEntry parsed = parse_field_text(*this, text, prefix(), suffix());
    // Only text with a unit needs converting; a bare number is already in the box's unit and goes
    // to QSpinBox.
    if (parsed.has_unit_text) {
        if (parsed.state != QValidator::Acceptable) {
            return parsed.state;
        }
        return convert_unit_entry(parsed.entry, unit_, conversion_context()) ? QValidator::Acceptable
                                                                              : QValidator::Invalid;
    }
    const QValidator::State own = QSpinBox::validate(text, position);
    // A decimal number may be typed on its way to a unit word.
    if (own == QValidator::Invalid && parsed.state != QValidator::Invalid &&
        (text.contains(u'.') || text.contains(locale().decimalPoint()))) {
        return QValidator::Intermediate;
    }
    return own;
}

void UnitIntSpinBox::fixup(QString& text) const {
    if (parse_field_text(*this, text, prefix(), suffix()).has_unit_text) {
        text = text.simplified();
        return;
    }
    QSpinBox::fixup(text);
}

int UnitIntSpinBox::valueFromText(const QString& text) const {
    const ParsedUnitEntry parsed = parse_field_text(*this, text, prefix(), suffix());
    if (!parsed.has_unit_text) {
        return QSpinBox::valueFromText(text);
    }
    if (parsed.state != QValidator::Acceptable) {
        return value();
    }
    const std::optional<double> converted = convert_unit_entry(parsed.entry, unit_, conversion_context());
    if (!converted) {
        return value();
    }
    // Clamping before rounding brings an oversized entry into the int range before the cast.
    // Halves round away from zero, so 2.5 gives 3.
    const double clamped = std::clamp(*converted, static_cast<double>(minimum()), static_cast<double>(maximum()));
    return static_cast<int>(std::lround(clamped));
}

// ---- TrimmedDoubleSpinBox.

TrimmedDoubleSpinBox::TrimmedDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

QString TrimmedDoubleSpinBox::textFromValue(double value) const {
    // Only the shown text gets shorter; the value and the decimals setting stay.
    return trim_trailing_decimal_zeros(QDoubleSpinBox::textFromValue(value), locale());
}

QString trim_trailing_decimal_zeros(QString text, const QLocale& locale) {
    const QString point = locale.decimalPoint();
    // Without this test "100" would shrink to "1". With a decimal point, "2.50" becomes "2.5", and
    // "3.00" becomes "3." and then "3".
    if (point.isEmpty() || !text.contains(point)) {
        return text;
    }
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(point)) {
        text.chop(point.size());
    }
    return text;
}

// ---- Document fields.

UnitConversionContext document_field_context(const DocumentFieldUnits& units, bool horizontal) {
    const double reference = horizontal ? units.width : units.height;
    // A zero, negative or non-finite size becomes 0, for which the unit menu offers no percent
    // unless the value itself is a percentage.
    return UnitConversionContext{sanitized_document_ppi(units.ppi),
                                 std::isfinite(reference) && reference > 0.0 ? reference : 0.0};
}

void set_field_display_unit(UnitSpinBox* box, MeasurementUnit unit) {
    if (box == nullptr) {
        return;
    }
    box->set_display_unit_switchable(true);
    const int value = static_cast<int>(unit);
    // Numbers 1 to 5 carry over to SpinUnit unchanged; everything else falls back to pixels.
    const SpinUnit wanted = value >= 1 && value <= 5 ? static_cast<SpinUnit>(value) : SpinUnit::Pixels;
    if (wanted == box->display_unit()) {
        // set_display_unit would return at once for the same unit, but the resolution may have
        // changed, and the step depends on it.
        box->refresh_display_metrics();
    } else {
        box->set_display_unit(wanted);
    }
}

void apply_document_field_units(UnitSpinBox* box, const DocumentFieldUnits& units, bool horizontal) {
    if (box == nullptr) {
        return;
    }
    const UnitConversionContext context = document_field_context(units, horizontal);
    // Set before the unit, because switching computes the step and text from this context. The
    // lambda holds a copy, so later changes to units do not reach the field.
    box->set_context_provider([context] { return context; });
    set_field_display_unit(box, units.unit);
    if (units.unit_picked) {
        QObject::connect(box, &UnitSpinBox::display_unit_picked, box, [picked = units.unit_picked](SpinUnit unit) {
            if (const std::optional<MeasurementUnit> length = measurement_unit_for(unit)) {
                picked(*length);
            }
        });
    }
}

void link_field_unit_picks(const std::vector<UnitSpinBox*>& boxes) {
    // Guarded pointers turn null when a box is deleted, so a pick skips boxes that are gone.
    std::vector<QPointer<UnitSpinBox>> guarded(boxes.begin(), boxes.end());
    for (UnitSpinBox* box : boxes) {
        if (box == nullptr) {
            continue;
        }
        QObject::connect(box, &UnitSpinBox::display_unit_picked, box, [guarded, box](SpinUnit unit) {
            for (const QPointer<UnitSpinBox>& other : guarded) {
                if (other != nullptr && other != box) {
                    // set_display_unit and not pick_display_unit: a second picked signal would
                    // make the linked fields answer each other without end.
                    other->set_display_unit(unit);
                }
            }
        });
    }
}

}  // namespace velmor::ui
