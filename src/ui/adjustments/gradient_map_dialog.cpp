/*
 * Runs the gradient map dialog by placing the shared gradient controls in a form and hiding those
 * a map has no use for. One shared state object ties the two callbacks together: the builder
 * creates the controls in it, and the reader takes the record from them. The reader returns the
 * initial record until a change has been reported, so opening the dialog and pressing OK alters
 * nothing.
 */
#include "ui/adjustments/gradient_map_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <memory>
#include <string>
#include <vector>

#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_gradient_controls.h"
#include "ui/appearance/layer_style_settings.h"

namespace velmor::ui {

namespace {

using layer_style_detail::LayerStyleGradientContext;
using layer_style_detail::LayerStyleGradientControls;

// Owns what the controls point into, so it has to outlive them; both callbacks hold it through a
// shared pointer. The context is declared before the controls and is therefore destroyed after
// them.
struct GradientMapState {
    std::vector<std::string> names;
    std::function<void()> callback;
    std::shared_ptr<AppearanceEdits<LayerStyleSettings>> edits = std::make_shared<AppearanceEdits<LayerStyleSettings>>();
    std::unique_ptr<LayerStyleGradientContext> context;
    std::unique_ptr<LayerStyleGradientControls> controls;
    // A noise gradient stays noise unless the user changed something.
    bool edited = false;
};

// The form knows just the widget placed directly in a cell, so the search climbs from a nested
// control through its parents until one has a row. Hiding the row takes its label along. If no
// ancestor is in the form, nothing happens.
void hide_form_row(QFormLayout* form, QWidget* widget) {
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(at, &row, &role);
        if (row >= 0) {
            form->setRowVisible(row, false);
            return;
        }
    }
}

}  // namespace

std::optional<GradientMapAdjustment> request_gradient_map_settings(
    QWidget* parent, const AdjustmentPreview<GradientMapAdjustment>& on_preview, GradientMapAdjustment initial,
    GradientLibrary* gradient_library, RgbColor primary, RgbColor secondary) {
    const auto state = std::make_shared<GradientMapState>();
    const std::function<GradientMapAdjustment(const RowSpinBoxes&)> read_settings =
        [state, initial](const RowSpinBoxes&) {
            GradientMapAdjustment record = initial;
            if (!state->controls || !state->edited) {
                return record;
            }
            const LayerStyleGradient value = state->controls->value();
            // The definition, reverse, dither and interpolation come from the controls; other
            // fields keep their initial values. The form is then set to solid, since the row that
            // chooses it is hidden.
            record.gradient.definition = value.definition;
            record.gradient.definition.form = GradientForm::solid;
            record.gradient.reverse = value.reverse;
            record.gradient.dither = value.dither;
            record.gradient.interpolation = value.interpolation;
            return record;
        };
    const auto build_extra = [state, initial, gradient_library, primary, secondary](
                                 QDialog& dialog, QFormLayout* form, const RowSpinBoxes&,
                                 const std::function<void()>& preview_now) {
        auto context = std::make_unique<LayerStyleGradientContext>();
        context->dialog = &dialog;
        context->gradient_library = gradient_library;
        context->foreground = primary;
        context->background = secondary;
        context->report_forced_keys = false;
        context->edits = state->edits;
        // These are addresses inside the shared state, not copies, which is why the context must
        // not outlive it.
        context->forced_keys = &state->names;
        context->on_edits_restored = &state->callback;
        context->gradient_key = [](bool) { return std::string(); };
        // The controls are built over the context, so old ones go before their context is
        // replaced.
        state->controls.reset();
        state->context = std::move(context);
        state->controls = layer_style_detail::make_gradient_controls(
            *state->context, form, &dialog, QStringLiteral("gradientMap"), initial.gradient,
            QCoreApplication::translate("QObject", "Gradient Stop Color"), false);
        LayerStyleGradientControls& c = *state->controls;
        for (QWidget* widget : std::initializer_list<QWidget*>{c.form_combo, c.style_combo, c.angle_spin, c.scale_spin,
                                                               c.offset_x_spin, c.offset_y_spin,
                                                               c.reset_alignment_button, c.noise_panel}) {
            if (widget != nullptr) {
                hide_form_row(form, widget);
            }
        }
        // These are hidden alone, leaving the rest of their form row in view.
        for (QWidget* widget : std::initializer_list<QWidget*>{c.align_check, c.opacity_label, c.opacity_spin}) {
            if (widget != nullptr) {
                widget->hide();
            }
        }
        if (c.stops_editor != nullptr) {
            c.stops_editor->set_opacity_track_enabled(false);
        }
        // Set after building and trimming, so nothing done during setup counts as an edit. The
        // flag is raised before the preview, because the reader ignores the controls until then.
        // The state owns the controls that hold this callback, so capturing the shared pointer
        // here would form a cycle and keep both alive; the raw pointer avoids that.
        c.on_changed = [state_ptr = state.get(), preview_now](bool) {
            state_ptr->edited = true;
            preview_now();
        };
    };
    return request_adjustment_settings_dialog<GradientMapAdjustment>(
        parent, QStringLiteral("velmorGradientMapDialog"), QCoreApplication::translate("QObject", "Gradient Map"),
        QStringLiteral("gradientMapPreviewCheck"), {}, read_settings, on_preview, build_extra);
}

}  // namespace velmor::ui
