// The unit fields that follow the ruler unit, and the active document's
// unit context for every other length field.

#include <QPointer>

#include <algorithm>

#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// The list holds the field as a QPointer, so a field destroyed with its dialog turns null there
// instead of dangling. It shows the current ruler unit at once. A unit picked in it runs through
// set_ruler_unit_preference and returns by apply_ruler_unit_to_fields to the live registered
// fields, itself included.
void MainWindow::register_ruler_unit_field(UnitSpinBox* field) {
    if (field == nullptr) {
        return;
    }
    ruler_unit_fields_.emplace_back(field);
    set_field_display_unit(field, view_.ruler_unit);
    connect(field, &UnitSpinBox::display_unit_picked, this, [this](SpinUnit picked) {
        // A picked unit with no matching measurement unit leaves the preference alone.
        if (const std::optional<MeasurementUnit> unit = measurement_unit_for(picked)) {
            set_ruler_unit_preference(*unit);
        }
    });
}

void MainWindow::apply_ruler_unit_to_fields() {
    // Dead entries are dropped only here; refresh_ruler_unit_field_metrics merely skips them.
    std::erase_if(ruler_unit_fields_, [](const QPointer<UnitSpinBox>& field) { return field.isNull(); });
    // A field may close its dialog while it follows; each step checks again.
    const std::vector<QPointer<UnitSpinBox>> fields = ruler_unit_fields_;
    for (const QPointer<UnitSpinBox>& field : fields) {
        if (field != nullptr) {
            set_field_display_unit(field, view_.ruler_unit);
        }
    }
}

void MainWindow::refresh_ruler_unit_field_metrics() {
    const std::vector<QPointer<UnitSpinBox>> fields = ruler_unit_fields_;
    for (const QPointer<UnitSpinBox>& field : fields) {
        if (field != nullptr) {
            field->refresh_display_metrics();
        }
    }
}

DocumentFieldUnits MainWindow::document_field_units() const {
    DocumentFieldUnits units;
    units.unit = view_.ruler_unit;
    // With no active document only the unit is filled in; ppi, width and height keep their
    // defaults.
    if (has_active_document()) {
        const Document& active = document();
        units.ppi = text_size_ppi(active);
        units.width = active.width();
        units.height = active.height();
    }
    return units;
}

DocumentFieldUnits MainWindow::dialog_field_units() {
    DocumentFieldUnits units = document_field_units();
    // The callback may outlive the window, so it holds a guarded pointer and a late pick does
    // nothing.
    units.unit_picked = [window = QPointer<MainWindow>(this)](MeasurementUnit unit) {
        if (window != nullptr) {
            window->set_ruler_unit_preference(unit);
        }
    };
    return units;
}

UnitConversionContext MainWindow::document_unit_context(bool horizontal) const {
    return document_field_context(document_field_units(), horizontal);
}

UnitContextProvider MainWindow::document_unit_context_provider(bool horizontal) const {
    // The document is looked up at each call, so a provider kept across a document switch converts
    // by the document active then.
    return [window = QPointer<const MainWindow>(this), horizontal] {
        return window != nullptr ? window->document_unit_context(horizontal) : UnitConversionContext{};
    };
}

}  // namespace velmor::ui
