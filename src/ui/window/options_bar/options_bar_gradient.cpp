// The Gradient tool group (mode, style, opacity, Reverse, preview swatch,
// presets and the stops editor) and the Pattern Stamp group (pattern, manager,
// Aligned). The gradient lives in the canvas; the stamp's pattern id and
// Aligned flag are kept by the bar. The pattern list is filled only once the
// window's pattern library exists, so showing the bar never loads it.

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "ui/appearance/layer_style_gradient_controls.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/gradient_preset_popup.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/preset_manager_openers.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// The numbers are item data, cast straight to GradientToolMode when the user picks a row, so they
// must match that enum's values. The texts are only marked for translation here.
const std::vector<Choice> kModeChoices{{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pixels"), 0},
                                       {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fill Layer"), 1}};
// The numbers are matched by value, not by row: the handler casts them to GradientMethod and the
// refresh looks them up with findData. Rows can be reordered as long as each label keeps its
// number.
const std::vector<Choice> kMethodChoices{{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Linear"), 0},
                                         {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Radial"), 1},
                                         {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Angle"), 2},
                                         {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Reflected"), 3},
                                         {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Diamond"), 4}};

// The single %1 takes the text from preview_stops_text. The gradient runs from x 0 to x 1, so a
// stop's location reads from left to right across the button. The names starting with @ are left
// for set_themed_style.
constexpr const char* kPreviewStyle =
    "QPushButton { background: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, %1); border: 1px solid "
    "@swatch_border; border-radius: 2px; min-width: 78px; min-height: 22px; padding: 0; }"
    "QPushButton:hover { border: 2px solid @accent_bright; }";

// Selects by item data with signals blocked, so showing the canvas's state does not run the
// combo's handler, which would write it back and save it. A value that is not in the list gives -1
// from findData and falls back to the first row.
void select_data_quietly(QComboBox* combo, int value) {
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const int index = combo->findData(value);
    combo->setCurrentIndex(std::max(index, 0));
}

// Alpha is dropped. QColor's integer channels run from 0 to 255, so the narrowing casts lose
// nothing.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

// The preview swatch's stop list: midpoints made real stops, alpha scaled by the opacity.
[[nodiscard]] QString preview_stops_text(const CanvasWidget& canvas) {
    // A style sheet gradient blends evenly between neighbouring stops and has no notion of a
    // midpoint, so each one has to become a stop of its own before the text is built.
    const std::vector<GradientStop> stops =
        gradient_stops_with_explicit_midpoints(normalized_gradient_stops(canvas.effective_gradient_stops()));
    const float factor = static_cast<float>(std::clamp(canvas.gradient_opacity(), 0, 100)) / 100.0f;
    QStringList parts;
    for (const GradientStop& stop : stops) {
        // Reversing mirrors the positions but keeps the list order: stops at 0, 0.25 and 1 are
        // written as 1, 0.75 and 0.
        const double location = canvas.gradient_reverse() ? 1.0 - stop.location : stop.location;
        // A stop opacity of 200 at a tool opacity of 50 percent gives 200 * 0.5 = 100. The clamp
        // keeps the number within what rgba() accepts.
        const long alpha = std::clamp(std::lround(static_cast<float>(stop.opacity) * factor), 0L, 255L);
        // QString::number writes a decimal point whatever the user's locale is. A decimal comma
        // would break the comma-separated stop syntax.
        parts << QStringLiteral("stop:%1 rgba(%2, %3, %4, %5)")
                     .arg(QString::number(location, 'f', 3))
                     .arg(stop.color.r)
                     .arg(stop.color.g)
                     .arg(stop.color.b)
                     .arg(alpha);
    }
    return parts.join(QStringLiteral(", "));
}

// Hides the form row holding the widget: walks up until the form knows it.
void hide_form_row(QFormLayout& form, QWidget* widget) {
    // A control may sit inside a container that is the form's real field, so the parents are tried
    // in turn. If no ancestor is in the form, nothing is hidden.
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form.getWidgetPosition(at, &row, &role);
        // getWidgetPosition reports row -1 for a widget the form does not hold directly. Hiding
        // the whole row takes its label along with the field.
        if (row >= 0) {
            form.setRowVisible(row, false);
            return;
        }
    }
}

// Empty: cancelled, closed or unattended. Holds an empty definition for the
// default gradient, else the definition to store.
std::optional<std::optional<GradientDefinition>> request_gradient_stops_dialog(
    QWidget* parent, const std::optional<GradientDefinition>& current, const LayerStyleGradient& resolved,
    const LayerStyleGradient& default_gradient, const QColor& foreground, const QColor& background,
    GradientLibrary* library, bool hdr) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("gradientStopsDialog"));
    dialog.resize(560, 430);
    QVBoxLayout* body = install_dark_dialog_chrome(dialog, new QVBoxLayout(&dialog), window_text("Edit Gradient Stops"),
                                                   DialogChromeCloseMode::Close);
    auto* form = new QFormLayout();
    body->addLayout(form);

    layer_style_detail::LayerStyleGradientContext context;
    // The context points at this stack dialog and at the caller's library, so it is only good for
    // the length of this call.
    context.dialog = &dialog;
    context.gradient_library = library;
    context.foreground = rgb_of(foreground);
    context.background = rgb_of(background);
    context.gradient_key = [](bool) { return std::string(); };
    // Gives fixed values to settings that are not edited in this dialog. They do not travel back
    // to the tool, because only the definition is read from the controls at the end. The reset
    // button uses the same function, so both loads start alike.
    const auto tool_value = [](LayerStyleGradient gradient) {
        gradient.type = LayerStyleGradientType::linear;
        gradient.reverse = false;
        gradient.dither = false;
        gradient.interpolation = GradientInterpolationMethod::classic;
        return gradient;
    };
    std::unique_ptr<layer_style_detail::LayerStyleGradientControls> controls = layer_style_detail::make_gradient_controls(
        context, form, &dialog, QStringLiteral("gradient"), tool_value(resolved), window_text("Gradient Stop Color"),
        false);
    // These rows belong to a layer style's gradient and are hidden, not removed, so the shared
    // controls keep working on them. The casts give the list one element type, and controls that
    // were not made are skipped.
    for (QWidget* widget : {static_cast<QWidget*>(controls->style_combo), static_cast<QWidget*>(controls->angle_spin),
                            static_cast<QWidget*>(controls->scale_spin), static_cast<QWidget*>(controls->offset_x_spin),
                            static_cast<QWidget*>(controls->offset_y_spin),
                            static_cast<QWidget*>(controls->reset_alignment_button),
                            static_cast<QWidget*>(controls->reverse_check),
                            static_cast<QWidget*>(controls->method_combo)}) {
        if (widget != nullptr) {
            hide_form_row(*form, widget);
        }
    }
    auto* hdr_controls = new HdrColorControls(HdrColorControls::Form::Compact, &dialog);
    hdr_controls->setObjectName(QStringLiteral("gradientStopHdrControls"));
    // The controls are made even when hidden, so the lambdas below can use them without a null
    // check.
    hdr_controls->setVisible(hdr);
    body->addWidget(hdr_controls);
    // The lambdas below keep this reference, so the controls must live until the dialog has
    // finished running. The unique_ptr holds them to the end of the function.
    layer_style_detail::LayerStyleGradientControls& c = *controls;
    // Shows the selected stop in the HDR controls. The row is checked against the list because
    // there may be no selection; the controls are then disabled and keep their last colour.
    const auto sync_hdr = [&c, hdr_controls] {
        const int row = c.current_color_stop;
        const bool inside = row >= 0 && row < static_cast<int>(c.color_stops.size());
        hdr_controls->setEnabled(inside);
        if (inside) {
            const GradientColorStop& stop = c.color_stops[static_cast<std::size_t>(row)];
            // Without the blocker, a signal from set_color could reach the intensity handler
            // below, which would mark the gradient as edited merely because a stop was selected.
            const QSignalBlocker blocker(hdr_controls);
            hdr_controls->set_color(QColor(stop.color.r, stop.color.g, stop.color.b), stop.intensity);
        }
    };
    // The selected-stop refresh keeps its own work and then shows the stop's intensity.
    c.sync = [own = std::move(c.sync), sync_hdr] {
        // The controls' own refresh goes first, so that sync_hdr reads the selected row and the
        // stops as that refresh leaves them.
        own();
        sync_hdr();
    };
    auto* reset_row = new QHBoxLayout();
    reset_row->addStretch(1);
    auto* reset = new QPushButton(window_text("Reset to FG/BG"), &dialog);
    reset->setObjectName(QStringLiteral("gradientResetStopsButton"));
    reset_row->addWidget(reset);
    body->addLayout(reset_row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    body->addWidget(buttons);

    // Two flags decide the result. use_default starts true when the tool has no gradient of its
    // own, so pressing OK without an edit keeps it on the default instead of freezing the present
    // colours into a custom gradient.
    bool use_default = !current.has_value();
    bool edited = false;
    // Whatever the argument says, a reported change turns the result into a custom gradient, even
    // after a reset.
    controls->on_changed = [&](bool) {
        edited = true;
        use_default = false;
    };
    QObject::connect(hdr_controls, &HdrColorControls::intensity_changed, &dialog, [&](double stops) {
        const int row = c.current_color_stop;
        // The selection is checked again at the moment of the edit, since an index outside the
        // list would write past its end.
        if (row < 0 || row >= static_cast<int>(c.color_stops.size())) {
            return;
        }
        c.color_stops[static_cast<std::size_t>(row)].intensity = static_cast<float>(stops);
        edited = true;
        use_default = false;
        // Refreshes the stop controls with the new intensity. This also runs sync_hdr, whose
        // signal blocker keeps the update from coming back into this handler.
        c.sync();
    });
    QObject::connect(reset, &QPushButton::clicked, &dialog, [&] {
        // Load first, then set the flags: if loading reports a change, on_changed clears
        // use_default, and the assignment below must have the last word.
        controls->load(tool_value(default_gradient));
        edited = true;
        use_default = true;
    });

    // The wrapped sync may not have run yet, so the HDR controls are filled once by hand before
    // the dialog opens.
    sync_hdr();
    remember_dialog_position(dialog);
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Tested before edited, because a reset sets both flags and must return the empty definition,
    // not a copy of the default stops.
    if (use_default) {
        return std::optional<GradientDefinition>();
    }
    // The second test also guards the dereference of current in the last return.
    if (edited || !current.has_value()) {
        GradientDefinition definition = controls->value().definition;
        // An edited gradient no longer is the preset it came from, so it does not keep that
        // preset's name.
        definition.name = "Custom";
        return std::optional<GradientDefinition>(std::move(definition));
    }
    // OK without an edit hands back the definition as it came in, name included, without a round
    // trip through the controls.
    return std::optional<GradientDefinition>(*current);
}

// Looks for an existing library among the window's direct children and gives null when there is
// none. Callers that must not cause a load use this instead of window_.pattern_library().
[[nodiscard]] PatternLibrary* pattern_library_if_made(const MainWindow& window) {
    return window.findChild<PatternLibrary*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Starting values come from the canvas, or are plain defaults without one: the first mode and
// style, 100 percent and not reversed. The handlers ask for the canvas each time they run instead
// of capturing it, since it can change or be missing later.
void OptionsBar::build_gradient_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const CanvasWidget* canvas = this->canvas();
    const ToolList tools{T::Gradient};

    QComboBox* mode = build.choice_combo(
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Mode:"), "gradientModeCombo",
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                          "What a drag makes: painted pixels, or a Gradient Fill layer (a new one, or the selected "
                          "Gradient Fill layer redrawn)"),
        kModeChoices, canvas != nullptr ? static_cast<int>(canvas->gradient_tool_mode()) : 0, T::Gradient);
    mode->setFixedWidth(ui_text_length(86));
    use_scrolling_list_popup(*mode, 2);
    connect(mode, &QComboBox::currentIndexChanged, this, [this, mode](int index) {
        CanvasWidget* active = this->canvas();
        // The index is -1 when the combo has no current row, and there is then no item data to
        // cast.
        if (active == nullptr || index < 0) {
            return;
        }
        active->set_gradient_tool_mode(static_cast<GradientToolMode>(mode->itemData(index).toInt()));
        window_.save_tool_settings();
    });
    build.separator(tools);

    QComboBox* method = build.choice_combo(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Style:"),
                                           "gradientMethodCombo", nullptr, kMethodChoices,
                                           canvas != nullptr ? static_cast<int>(canvas->gradient_method()) : 0,
                                           T::Gradient);
    method->setFixedWidth(ui_text_length(86));
    use_scrolling_list_popup(*method, 5);
    connect(method, &QComboBox::currentIndexChanged, this, [this, method](int index) {
        CanvasWidget* active = this->canvas();
        if (active == nullptr || index < 0) {
            return;
        }
        active->set_gradient_method(static_cast<GradientMethod>(method->itemData(index).toInt()));
        window_.save_tool_settings();
        refresh_document_info_of(window_);
    });
    build.separator(tools);

    const int opacity = canvas != nullptr ? canvas->gradient_opacity() : 100;
    build.label(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Opacity:"), tools);
    QSpinBox* spin = build.percent_spin("gradientOpacitySpin", 0, 100, opacity, 52);
    build.add(spin, tools);
    auto* slider = new QSlider(Qt::Horizontal, &build.content);
    slider->setObjectName(QStringLiteral("gradientOpacitySlider"));
    slider->setRange(0, 100);
    slider->setValue(opacity);
    slider->setFixedWidth(110);
    slider->setProperty(kOptionsBarCollapsibleProperty, true);
    bind_tooltip(slider, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gradient opacity"));
    build.add(slider, tools);
    // Slider and spin box drive each other. The loop ends by itself because setValue emits nothing
    // when the value is unchanged. Only the spin box writes to the canvas, so a slider move
    // reaches it once, by way of the spin box.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    connect(spin, &QSpinBox::valueChanged, this, [this](int value) {
        CanvasWidget* active = this->canvas();
        if (active == nullptr) {
            return;
        }
        active->set_gradient_opacity(value);
        // The swatch's alpha depends on the opacity, so it has to be drawn again. The refresh sets
        // the controls with signals blocked and does not re-enter this handler.
        refresh_gradient_controls_from_canvas();
        // A slider drag brings many values in a row, so the save is scheduled here, where the
        // single-click controls save directly.
        window_.schedule_save_tool_settings();
        refresh_document_info_of(window_);
    });
    build.separator(tools);

    CheckGlyphBox* reverse = build.check(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Reverse"),
                                         "gradientReverseCheck", canvas != nullptr && canvas->gradient_reverse());
    reverse->setMinimumHeight(24);
    build.add(reverse, tools);
    connect(reverse, &QCheckBox::toggled, this, [this](bool on) {
        CanvasWidget* active = this->canvas();
        if (active == nullptr) {
            return;
        }
        active->set_gradient_reverse(on);
        // Reversing changes the swatch's stop positions, which are only computed in this refresh.
        refresh_gradient_controls_from_canvas();
        window_.save_tool_settings();
        refresh_document_info_of(window_);
    });
    build.separator(tools);

    auto* preview = new QPushButton(&build.content);
    preview->setObjectName(QStringLiteral("gradientPreviewButton"));
    bind_tooltip(preview, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gradient preview"));
    build.add(preview, tools);
    connect(preview, &QPushButton::clicked, this, [this] { edit_gradient_stops(); });
    auto* presets = new QPushButton(window_text("Presets"), &build.content);
    presets->setObjectName(QStringLiteral("gradientPresetsButton"));
    bind_widget_text(presets, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Presets"));
    bind_tooltip(presets, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Choose a gradient preset"));
    build.add(presets, tools);
    connect(presets, &QPushButton::clicked, this, [this] { choose_gradient_preset(); });
    auto* stops = new QPushButton(window_text("Edit Stops..."), &build.content);
    stops->setObjectName(QStringLiteral("gradientEditStopsButton"));
    bind_widget_text(stops, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Stops..."));
    build.add(stops, tools);
    connect(stops, &QPushButton::clicked, this, [this] { edit_gradient_stops(); });
    // The preview button has no gradient style until this first refresh, so it must come after all
    // the controls are made. Without a canvas it does nothing.
    refresh_gradient_controls_from_canvas();
}

// Copies the canvas's gradient state into the controls, never the other way. Call it after each
// change to the canvas's gradient. Without a canvas the controls keep what they show, and a
// control that is not found is skipped.
void OptionsBar::refresh_gradient_controls_from_canvas() {
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    select_data_quietly(qobject_cast<QComboBox*>(find_control(QStringLiteral("gradientMethodCombo"))),
                        static_cast<int>(canvas->gradient_method()));
    select_data_quietly(qobject_cast<QComboBox*>(find_control(QStringLiteral("gradientModeCombo"))),
                        static_cast<int>(canvas->gradient_tool_mode()));
    set_spin_quietly(qobject_cast<QSpinBox*>(find_control(QStringLiteral("gradientOpacitySpin"))),
                     canvas->gradient_opacity());
    if (auto* slider = qobject_cast<QSlider*>(find_control(QStringLiteral("gradientOpacitySlider")))) {
        // An unblocked slider would set the spin box, whose handler writes to the canvas and calls
        // this refresh again.
        const QSignalBlocker blocker(slider);
        slider->setValue(canvas->gradient_opacity());
    }
    set_checked_quietly(qobject_cast<QAbstractButton*>(find_control(QStringLiteral("gradientReverseCheck"))),
                        canvas->gradient_reverse());
    if (auto* preview = qobject_cast<QPushButton*>(find_control(QStringLiteral("gradientPreviewButton")))) {
        set_themed_style(*preview, QString::fromLatin1(kPreviewStyle).arg(preview_stops_text(*canvas)));
        preview->setToolTip(window_text("Gradient preview"));
    }
}

void OptionsBar::edit_gradient_stops() {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    // The result has two layers. The outer one is empty when the dialog was not accepted; the
    // inner one is empty when the user chose the default gradient. The last argument shows the
    // intensity controls only for an active document with 32-bit float depth.
    const std::optional<std::optional<GradientDefinition>> result = request_gradient_stops_dialog(
        &window_, canvas->gradient_definition(), canvas->resolved_gradient(), canvas->default_resolved_gradient(),
        canvas->primary_color(), canvas->secondary_color(), &window_.gradient_library(),
        window_.has_active_document() && canvas->document() != nullptr &&
            canvas->document()->color_state().depth == BitDepth::f32);
    // The canvas may have gone while the dialog ran.
    CanvasWidget* active = this->canvas();
    if (!result.has_value() || active == nullptr) {
        return;
    }
    // An empty inner value is passed on as it is and puts the tool back on its default gradient.
    active->set_gradient_definition(*result);
    refresh_gradient_controls_from_canvas();
    window_.save_tool_settings();
    refresh_document_info_of(window_);
}

void OptionsBar::choose_gradient_preset() {
    auto* presets = qobject_cast<QPushButton*>(find_control(QStringLiteral("gradientPresetsButton")));
    if (canvas() == nullptr || presets == nullptr) {
        return;
    }
    GradientLibrary& library = window_.gradient_library();
    // The popup's callbacks can run after this method has returned, so they hold a guarded pointer
    // that turns null if the bar is destroyed.
    QPointer<OptionsBar> bar(this);
    show_gradient_preset_popup(
        presets, library,
        [bar](const GradientLibraryEntry& entry) {
            if (bar != nullptr) {
                bar->apply_gradient_preset_entry(entry);
            }
        },
        [bar, &library] {
            if (bar == nullptr) {
                return;
            }
            const QString id = request_gradient_manager(&bar->window_, library, QString(), std::nullopt);
            // The bar is checked a second time because it may be destroyed while the manager is
            // open. An empty id means there is no preset to apply.
            if (bar == nullptr || id.isEmpty()) {
                return;
            }
            // The entry is looked up by id only after the manager has closed, since the user may
            // have changed the list there. A preset that is no longer in it is ignored.
            const std::vector<GradientLibraryEntry>& entries = library.entries();
            const auto found = std::find_if(entries.begin(), entries.end(),
                                            [&id](const GradientLibraryEntry& entry) { return entry.id == id; });
            if (found != entries.end()) {
                bar->apply_gradient_preset_entry(*found);
            }
        });
}

void OptionsBar::apply_gradient_preset_entry(const GradientLibraryEntry& entry) {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    const QString name = gradient_library_entry_display_name(entry);
    // Remembered so that step_gradient_preset can go on from this entry.
    current_gradient_preset_id_ = entry.id;
    canvas->set_gradient_definition(entry.definition);
    refresh_gradient_controls_from_canvas();
    window_.save_tool_settings();
    refresh_document_info_of(window_);
    window_.statusBar()->showMessage(window_text("Gradient preset: %1").arg(name));
}

// Returns whether the step belongs to this tool, not whether a preset was applied: false without a
// canvas, without the button or with another tool current, true even when the list is empty. A
// direction of 1 or more goes forward, anything less goes back.
bool OptionsBar::step_gradient_preset(int direction, bool to_end) {
    QWidget* presets = find_control(QStringLiteral("gradientPresetsButton"));
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || presets == nullptr || !option_widget_serves_tool(presets, window_.current_tool())) {
        return false;
    }
    GradientLibrary& library = window_.gradient_library();
    // Steps follow the order of the popup, so the next preset is the one the user sees next there.
    const QStringList order = gradient_preset_popup_order(library);
    if (order.isEmpty()) {
        return true;
    }
    const int count = static_cast<int>(order.size());
    // This is -1 when no preset is remembered or the remembered one is not in the list.
    int position = static_cast<int>(order.indexOf(current_gradient_preset_id_));
    if (position < 0 && canvas->gradient_definition().has_value()) {
        // A gradient without a remembered preset matches the first entry with the same content.
        GradientDefinition current = *canvas->gradient_definition();
        // Names are cleared on both sides so that only the content is compared. The stops editor
        // stores its result as Custom, which would otherwise not equal a preset with the same
        // stops.
        current.name.clear();
        for (int index = 0; index < count && position < 0; ++index) {
            const GradientLibraryEntry* entry = library.find_entry(order[index]);
            if (entry == nullptr) {
                continue;
            }
            GradientDefinition candidate = entry->definition;
            candidate.name.clear();
            if (candidate == current) {
                position = index;
            }
        }
    }
    int target = 0;
    if (to_end || position < 0) {
        // With to_end, direction 1 goes to the last entry and -1 to the first. Without a known
        // position it is the other way round: forward starts at the first entry and back at the
        // last.
        const bool first = to_end ? direction < 1 : direction >= 1;
        target = first ? 0 : count - 1;
    } else {
        // Wraps at both ends. With 5 presets, forward from 4 gives 5 % 5 = 0, and back from 0
        // gives 4 % 5 = 4. Adding count first keeps the left side of % from going negative.
        target = direction < 1 ? (position + count - 1) % count : (position + 1) % count;
    }
    if (const GradientLibraryEntry* entry = library.find_entry(order[target])) {
        // A copy: applying may change the library's list.
        const GradientLibraryEntry chosen = *entry;
        apply_gradient_preset_entry(chosen);
    }
    return true;
}

// The pattern combo starts empty and is filled by refresh_pattern_stamp_pattern_combo, on first
// use or later. pattern_stamp_ holds the settings; the handlers change it first and then pass it
// to the canvas.
void OptionsBar::build_pattern_stamp_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList tools{T::PatternStamp};
    build.separator(tools);
    build.label(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pattern:"), tools);
    auto* combo = new QComboBox(&build.content);
    combo->setObjectName(QStringLiteral("patternStampPatternCombo"));
    combo->setIconSize(QSize(18, 18));
    combo->setMinimumWidth(ui_text_length(150));
    use_scrolling_list_popup(*combo, 14);
    build.add(combo, tools);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
        // An index of -1 means no current row. Storing its empty data would lose the remembered
        // pattern.
        if (index < 0) {
            return;
        }
        pattern_stamp_.pattern_id = combo->itemData(index).toString();
        apply_pattern_stamp_settings_to_canvas(this->canvas());
        window_.schedule_save_tool_settings();
    });
    // The library has to be asked for before the refresh, because the refresh only looks for an
    // existing one and returns at once without it.
    new FirstUseHook(combo, [bar = QPointer<OptionsBar>(this)] {
        if (bar != nullptr) {
            (void)bar->window_.pattern_library();
            bar->refresh_pattern_stamp_pattern_combo();
        }
    });
    // The window keeps this callback and may outlive the bar, hence the guarded pointer.
    window_.register_retranslation([bar = QPointer<OptionsBar>(this)] {
        if (bar != nullptr) {
            bar->refresh_pattern_stamp_pattern_combo();
        }
    });

    auto* manage = new QPushButton(window_text("Manage..."), &build.content);
    manage->setObjectName(QStringLiteral("patternStampManageButton"));
    bind_widget_text(manage, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Manage..."));
    bind_tooltip(manage, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Import or manage patterns"));
    build.add(manage, tools);
    connect(manage, &QPushButton::clicked, this, [this] {
        open_pattern_manager(window_, nullptr);
        // The bar listens for library changes only after a refresh has found the library. If the
        // manager was the first to need it, this call fills the list and starts the listening.
        refresh_pattern_stamp_pattern_combo();
    });
    build.separator(tools);

    CheckGlyphBox* aligned =
        build.check(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Aligned"), "patternStampAlignedCheck",
                    pattern_stamp_.aligned);
    aligned->setMinimumHeight(24);
    bind_tooltip(aligned,
                 QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Keep pattern alignment continuous across strokes"));
    build.add(aligned, tools);
    connect(aligned, &QCheckBox::toggled, this, [this](bool on) {
        pattern_stamp_.aligned = on;
        apply_pattern_stamp_settings_to_canvas(this->canvas());
        window_.save_tool_settings();
    });
}

// Rebuilds the list while keeping the chosen pattern. Settings are applied and saved only when
// that pattern is gone and the first one takes its place.
void OptionsBar::refresh_pattern_stamp_pattern_combo() {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("patternStampPatternCombo")));
    PatternLibrary* library = pattern_library_if_made(window_);
    if (combo == nullptr || library == nullptr) {
        return;
    }
    // Connects once for each library. Since this method also runs on every change, connecting
    // without the test would add another connection each time and multiply the refreshes.
    if (watched_pattern_library_ != library) {
        // Edits in the manager or by scripts show in the list.
        watched_pattern_library_ = library;
        connect(library, &PatternLibrary::changed, this, [this] { refresh_pattern_stamp_pattern_combo(); });
    }
    {
        // Adding the first item to an empty combo makes it current. Unblocked, that would run the
        // handler and replace the remembered id with the first pattern's before findData could
        // look for it.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const PatternLibraryEntry& entry : library->entries()) {
            combo->addItem(QIcon(entry.thumbnail), entry.name, entry.pattern_id);
        }
        const int index = combo->findData(pattern_stamp_.pattern_id);
        if (index >= 0) {
            combo->setCurrentIndex(index);
            return;
        }
        // An empty library leaves the remembered id alone, so the choice can come back once its
        // pattern is in the list again.
        if (combo->count() == 0) {
            return;
        }
        combo->setCurrentIndex(0);
        // The blocker keeps the combo's handler from storing the new id, so it is stored here, and
        // the apply and save below stand in for the rest of that handler.
        pattern_stamp_.pattern_id = combo->itemData(0).toString();
    }
    apply_pattern_stamp_settings_to_canvas(canvas());
    window_.schedule_save_tool_settings();
}

// Pushes the bar's settings to the given canvas. The Aligned flag always goes through; the pattern
// needs a library that already exists and a non-empty id, otherwise the canvas's pattern is not
// touched.
void OptionsBar::apply_pattern_stamp_settings_to_canvas(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    canvas->set_pattern_stamp_aligned(pattern_stamp_.aligned);
    PatternLibrary* library = pattern_library_if_made(window_);
    if (library != nullptr && !pattern_stamp_.pattern_id.isEmpty()) {
        canvas->set_pattern_stamp_pattern(library->resource(pattern_stamp_.pattern_id));
    }
}

}  // namespace velmor::ui
