#pragma once

// Length fields that keep their value in one unit (usually pixels) and let
// the user read and type it in another: "2 cm" typed into a pixel field
// stores pixels, a switchable field then shows centimetres, and its context
// menu picks the unit it shows. Conversions take the resolution and percent
// reference of a context provider (300 ppi and no reference without one).
// GUI thread only.

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

using UnitContextProvider = std::function<UnitConversionContext()>;

class UnitSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    UnitSpinBox(SpinUnit unit, QWidget* parent);

    [[nodiscard]] SpinUnit value_unit() const noexcept { return value_unit_; }
    [[nodiscard]] SpinUnit display_unit() const noexcept { return display_unit_; }
    [[nodiscard]] bool display_unit_switchable() const noexcept { return display_unit_switchable_; }
    [[nodiscard]] bool trim_trailing_zeros() const noexcept { return trim_trailing_zeros_; }

    // The suffix of the display unit.
    void refresh_suffix();
    // Replaces the provider; nothing is recomputed.
    void set_context_provider(UnitContextProvider provider);
    [[nodiscard]] UnitConversionContext conversion_context() const;
    // Ignored for the present unit and for angles; the decimals and step of
    // the value unit are saved when the display first leaves it.
    void set_display_unit(SpinUnit unit);
    // Decimals and step for the display unit in the present context.
    void refresh_display_metrics();
    void set_display_unit_switchable(bool switchable);
    // What the user picks: the display unit changes and display_unit_picked follows.
    void pick_display_unit(SpinUnit unit);
    // An entry without a unit is read in the display unit.
    [[nodiscard]] UnitEntry effective_entry(const UnitEntry& entry) const;
    void set_trim_trailing_zeros(bool trim);

    // Set by the creator: a plain number above the maximum reads as the maximum.
    bool accept_above_maximum = false;

signals:
    void display_unit_changed(velmor::ui::SpinUnit unit);
    void display_unit_picked(velmor::ui::SpinUnit unit);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    QValidator::State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

private:
    void apply_pending_typed_unit();
    [[nodiscard]] bool reads_plainly(const ParsedUnitEntry& parsed) const;
    [[nodiscard]] std::optional<double> entry_in_value_unit(const ParsedUnitEntry& parsed) const;

    SpinUnit value_unit_;
    SpinUnit display_unit_;
    bool display_unit_switchable_ = false;
    bool trim_trailing_zeros_ = false;
    std::optional<int> saved_decimals_;
    std::optional<double> saved_single_step_;
    UnitContextProvider context_provider_;
    // Set while reading text, which the framework does through const calls.
    mutable std::optional<SpinUnit> pending_typed_unit_;
};

// An integer field with a fixed unit that still takes typed units ("1.5 in").
class UnitIntSpinBox : public QSpinBox {
    Q_OBJECT

public:
    UnitIntSpinBox(SpinUnit unit, QWidget* parent);

    [[nodiscard]] SpinUnit unit() const noexcept { return unit_; }
    void refresh_suffix();
    void set_context_provider(UnitContextProvider provider);
    [[nodiscard]] UnitConversionContext conversion_context() const;

protected:
    void changeEvent(QEvent* event) override;
    QValidator::State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;

private:
    SpinUnit unit_;
    UnitContextProvider context_provider_;
};

// A double field without trailing decimal zeros.
class TrimmedDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit TrimmedDoubleSpinBox(QWidget* parent);

protected:
    QString textFromValue(double value) const override;
};

// Trailing "0"s and then a trailing decimal point removed, when the text has one.
[[nodiscard]] QString trim_trailing_decimal_zeros(QString text, const QLocale& locale);

// What a dialog knows about the document its fields measure.
struct DocumentFieldUnits {
    MeasurementUnit unit = MeasurementUnit::Pixels;
    double ppi = 300.0;
    double width = 0.0;
    double height = 0.0;
    std::function<void(MeasurementUnit)> unit_picked;
};

// The resolution sanitized, and the width (horizontal) or height as the
// percent reference when above 0 and finite.
[[nodiscard]] UnitConversionContext document_field_context(const DocumentFieldUnits& units, bool horizontal);
// The field becomes switchable and shows the unit (1 to 5, else pixels).
void set_field_display_unit(UnitSpinBox* box, MeasurementUnit unit);
// A fixed context from the units, their display unit, and picks reported to unit_picked.
void apply_document_field_units(UnitSpinBox* box, const DocumentFieldUnits& units, bool horizontal);
// A unit picked in one field switches the others (without picks of their own).
void link_field_unit_picks(const std::vector<UnitSpinBox*>& boxes);

}  // namespace velmor::ui
