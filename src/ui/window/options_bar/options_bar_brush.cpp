// The brush-like tools' options (preset, size, mode, opacity, strength,
// softness, flow, airbrush, smoothing) and the Mixer Brush's wet, load, mix
// and flow with their ready-made combinations.

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <utility>

#include "ui/appearance/shape_pixel_options.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_dynamics_button.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/brush_presets.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/brush_tip_picker_row.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Each list names the tools an option belongs to and is handed to the builder together with the
// label, control or separator. The tools here get the Size and Soft fields. Line is among them,
// but its share is also tied to the pixel mode through vector_pixel_mode_widgets_.
const ToolList kBrushTools{T::Brush,   T::MixerBrush, T::PatternStamp,     T::Clone,
                           T::HealingBrush, T::SpotHealing, T::Smudge,  T::Dodge,
                           T::Burn,    T::Sponge,     T::Blur,             T::Sharpen,
                           T::ColorReplacement, T::BackgroundEraser, T::Eraser, T::Line};
const ToolList kPresetTools{T::Brush, T::MixerBrush, T::Clone, T::HealingBrush, T::Smudge, T::Eraser};
const ToolList kTipTools{T::Brush, T::MixerBrush, T::PatternStamp, T::Eraser, T::ColorReplacement,
                         T::BackgroundEraser};
// The separator after the preset and tip group needs the union of kPresetTools and kTipTools. A
// tool added to either list must be added here too, or its group runs into Size without a divider.
const ToolList kAfterTipTools{T::Brush,  T::MixerBrush, T::PatternStamp,     T::Clone,           T::HealingBrush,
                              T::Smudge, T::Eraser,     T::ColorReplacement, T::BackgroundEraser};
// Used for two separators, the one after Size and the one after Opacity and Strength. Tools left
// out, such as Dodge or Blur, have neither option, so their Soft field follows Size directly.
const ToolList kAfterSizeTools{T::Brush, T::PatternStamp, T::Clone,           T::HealingBrush,    T::Smudge,
                               T::Eraser, T::Line,        T::ColorReplacement, T::BackgroundEraser};
// Smudge is left out because it has its own Strength field in the same place.
const ToolList kOpacityTools{T::Brush, T::PatternStamp, T::Clone, T::HealingBrush, T::Eraser, T::Line};
const ToolList kSmoothingTools{T::Brush, T::MixerBrush, T::Eraser};

// One ready-made setting of wet, load and mix in percent. Flow is not part of it, so choosing a
// combination leaves the flow as it was. The name is the untranslated source text and goes through
// window_text before it is shown.
struct Combination {
    const char* name;
    int wet;
    int load;
    int mix;
};

// The position in this table decides the position in the box: item 0 is "Custom", so entry n is
// item n + 1. "Moist" is entry 3 and therefore item 4. The triples must stay distinct, because
// sync_mixer_combination_combo takes the first match and a second entry with the same numbers
// could never be shown.
constexpr std::array<Combination, 12> kCombinations{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Dry"), 0, 50, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Dry, Light Load"), 0, 5, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Dry, Heavy Load"), 0, 100, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Moist"), 10, 5, 50},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Moist, Light Mix"), 10, 5, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Moist, Heavy Mix"), 10, 5, 100},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Wet"), 50, 50, 50},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Wet, Light Mix"), 50, 50, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Wet, Heavy Mix"), 50, 50, 100},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Very Wet"), 100, 50, 50},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Very Wet, Light Mix"), 100, 50, 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Very Wet, Heavy Mix"), 100, 50, 100},
}};

// The preset box, which makes the saved-brush library before it first opens.
class BrushPresetCombo : public QComboBox {
public:
    // The callback must not be empty: showPopup calls it unchecked, and an empty std::function
    // throws when called.
    BrushPresetCombo(QWidget* parent, std::function<void()> before_popup)
        : QComboBox(parent), before_popup_(std::move(before_popup)) {}

    // The callback runs before the base class lays out the list, so entries it adds are already in
    // the popup that opens. It runs on every opening; doing work just once is left to the
    // callback.
    void showPopup() override {
        before_popup_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> before_popup_;
};

// The text is translated first and its modifier placeholders, such as %ALT%, are replaced
// afterwards, so translations have to keep the placeholder. Null is accepted because the callers
// pass a QPointer, which turns null once its widget is gone.
void set_resolved_tooltip(QWidget* widget, const char* source) {
    if (widget != nullptr) {
        widget->setToolTip(resolve_modifier_names(window_text(source)));
    }
}

}  // namespace

// Each control gets its starting value before its signal is connected, so building the bar neither
// writes to a canvas nor schedules a save. Keep that order when adding a control.
void OptionsBar::build_brush_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    // A canvas-held value: into the active canvas, saved after the debounce.
    const auto connect_canvas_setter = [this](QSpinBox* spin, void (CanvasWidget::*setter)(int) noexcept) {
        // The canvas is looked up at each change instead of being captured, so the value goes to
        // whichever canvas is active then. Without one the change is neither applied nor saved.
        connect(spin, &QSpinBox::valueChanged, this, [this, setter](int changed) {
            if (canvas() == nullptr) {
                return;
            }
            (canvas()->*setter)(changed);
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        });
    };
    // This may be null. Then settings_ keeps the values it already has, and the fields below that
    // read the canvas directly use fixed ones: size 25, opacity and flow 100, softness 0.
    const CanvasWidget* defaults = context.canvas;
    if (defaults != nullptr) {
        // The window's values start as the defaults canvas has them.
        settings_.paint_mode = defaults->brush_paint_mode();
        settings_.smudge_strength = defaults->smudge_strength();
        settings_.smoothing = defaults->brush_smoothing();
        settings_.pulled_string = defaults->brush_smoothing_pulled_string();
        settings_.catch_up = defaults->brush_smoothing_catch_up();
        settings_.catch_up_end = defaults->brush_smoothing_catch_up_end();
        settings_.zoom_adjust = defaults->brush_smoothing_zoom_adjust();
        settings_.mixer_wet = defaults->mixer_wet();
        settings_.mixer_load = defaults->mixer_load();
        settings_.mixer_mix = defaults->mixer_mix();
        settings_.mixer_flow = defaults->mixer_flow();
    }

    build.label("Preset:", kPresetTools);
    // The saved presets join when the list first opens: the library waits
    // for the brush tips, which load off the GUI thread meanwhile.
    auto* preset = new BrushPresetCombo(&build.content, [window = &window_] {
        // Just the first opening does the work. The library has to be made before the refresh,
        // because the refresh asks for it with brush_automation_library_if_made and would
        // otherwise list the built-in presets again.
        if (window->brush_automation_library_if_made() == nullptr) {
            static_cast<void>(window->brush_automation_library());
            window->refresh_automation_brush_presets();
        }
    });
    preset->setObjectName(QStringLiteral("brushPresetCombo"));
    preset->setMinimumWidth(ui_text_length(112));
    preset->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    preset->setMinimumContentsLength(8);
    // Each item carries the preset's id as its data. Selection, lookup and restoring all go by
    // that id, so the shown names are free to change with the language.
    for (const BrushPreset& entry : builtin_brush_presets()) {
        preset->addItem(brush_preset_display_name(entry), entry.id);
    }
    // findData returns -1 for an unknown id, and max turns that into the first item.
    preset->setCurrentIndex(std::max(0, preset->findData(default_startup_brush_preset_id())));
    // Remembers the last real preset. select_brush_preset_item returns the box to it when a
    // command entry such as "Manage Saved Brushes..." is picked.
    preset->setProperty("lastBrushPresetId", preset->currentData());
    build.add(preset, kPresetTools);
    // Connected after the starting item is chosen, so that choice does not apply a preset over the
    // canvas's own values.
    connect(preset, &QComboBox::currentIndexChanged, this, [this](int index) { select_brush_preset_item(index); });

    build.label("Tip:", kTipTools);
    BrushTipPicker* tip = build_brush_tip_picker(window_, build.content);
    attach_brush_tip_picker(tip);
    build.add(tip, kTipTools);
    auto* dynamics = new BrushDynamicsButton(&build.content);
    attach_brush_dynamics_button(dynamics);
    build.add(dynamics, {T::Brush});
    build.separator(kAfterTipTools);

    QLabel* size_label = build.label("Size:", kBrushTools);
    auto* size = new QSpinBox(&build.content);
    size->setObjectName(QStringLiteral("brushSizeSpin"));
    size->setRange(1, 1024);
    size->setValue(defaults != nullptr ? defaults->brush_size() : 25);
    size->setProperty("velmor.popupSliderCurved", true);
    configure_toolbar_spinbox(size, 58);
    build.add(size, kBrushTools);
    auto* size_slider = new QSlider(Qt::Horizontal, &build.content);
    size_slider->setObjectName(QStringLiteral("brushSizeSlider"));
    size_slider->setFixedWidth(84);
    size_slider->setProperty(kOptionsBarCollapsibleProperty, true);
    size_slider->setSingleStep(1);
    size_slider->setPageStep(50);
    bind_curved_slider(*size_slider, *size, 1024);
    // Mixer Brush and Pattern Stamp get the number field without the slider; the other 14 tools of
    // kBrushTools get both.
    ToolList slider_tools;
    for (CanvasTool tool : kBrushTools) {
        if (tool != T::MixerBrush && tool != T::PatternStamp) {
            slider_tools.push_back(tool);
        }
    }
    build.add(size_slider, slider_tools);
    // The callback is held by the window and may run after the slider is gone, hence the QPointer.
    // This tooltip does not use bind_tooltip because its %ALT% placeholder has to be resolved
    // after translation.
    window_.register_retranslation([slider = QPointer<QSlider>(size_slider)] {
        set_resolved_tooltip(slider, "Brush size: press [ or ], or %ALT%+Right-drag on the canvas");
    });
    connect_canvas_setter(size, &CanvasWidget::set_brush_size);
    build.separator(kAfterSizeTools);

    build.label("Mode:", {T::Brush});
    auto* mode = new QComboBox(&build.content);
    mode->setObjectName(QStringLiteral("brushModeCombo"));
    mode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mode->setMinimumContentsLength(7);
    add_paint_mode_items(mode);
    fit_combo_popup_to_entries(*mode);
    // A paint mode that has no item in the box shows as the first one instead of leaving the box
    // blank.
    mode->setCurrentIndex(std::max(0, mode->findData(paint_mode_item_data(settings_.paint_mode))));
    bind_tooltip(mode, "Brush mode: how the paint combines with the pixels under it");
    build.add(mode, {T::Brush});
    window_.register_retranslation([combo = QPointer<QComboBox>(mode)] {
        if (combo != nullptr) {
            // Signals stay blocked while the items are rewritten, so a language change cannot run
            // the handler below and set or save a mode.
            const QSignalBlocker blocker(combo);
            retranslate_paint_mode_items(combo);
        }
    });
    connect(mode, &QComboBox::currentIndexChanged, this, [this, mode](int index) {
        // The index is -1 when the box has no current item, and there is no mode to read then.
        if (index < 0) {
            return;
        }
        // The mode is kept in settings_ even without a canvas; applying and saving it need one.
        // Unlike the number fields this saves at once, since a choice in a box is a single step
        // and not a run of values.
        settings_.paint_mode = paint_mode_from_item_data(mode->itemData(index).toInt());
        if (canvas() != nullptr) {
            canvas()->set_brush_paint_mode(settings_.paint_mode);
            window_.save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    build_vector_mode_options();
    build_color_replace_mode_option();
    build_healing_mode_options(defaults);

    // Hands out the label that canvas_spin makes beside the field it returns. Each call overwrites
    // it, so a label needed later must be copied before the next call.
    QLabel* last_label = nullptr;
    // Adds a label and a 0 to 100 percent field for a value the canvas holds, and connects it
    // last. A null tooltip means the caller sets its own, as Soft does for its modifier name.
    const auto canvas_spin = [&](const char* label, const char* name, int value, int width, const char* tooltip,
                                 const ToolList& tools, void (CanvasWidget::*setter)(int) noexcept) {
        last_label = build.label(label, tools);
        QSpinBox* spin = build.percent_spin(name, 0, 100, value, width);
        if (tooltip != nullptr) {
            bind_tooltip(spin, tooltip);
        }
        build.add(spin, tools);
        connect_canvas_setter(spin, setter);
        return spin;
    };
    QSpinBox* opacity =
        canvas_spin("Opacity:", "brushOpacitySpin", defaults != nullptr ? defaults->brush_opacity() : 100, 52,
                    "Brush opacity, 0% to 100%: press number keys (5 = 50%, 0 = 100%, 00 = 0%)", kOpacityTools,
                    &CanvasWidget::set_brush_opacity);
    // Copied now, because the Soft call below replaces last_label.
    QLabel* opacity_label = last_label;

    build.label("Strength:", {T::Smudge});
    QSpinBox* strength =
        build.percent_spin("smudgeStrengthSpin", 0, 100, settings_.smudge_strength, 52);
    bind_tooltip(strength, "How far Smudge drags color: higher values carry it further, and 100% drags the starting "
                           "color through the whole stroke. Number keys set it (5 = 50%, 0 = 100%)");
    build.add(strength, {T::Smudge});
    // Strength does not use connect_canvas_setter because its value also lives in settings_. It is
    // therefore remembered and scheduled for saving even when no canvas is open.
    connect(strength, &QSpinBox::valueChanged, this, [this](int value) {
        settings_.smudge_strength = value;
        if (canvas() != nullptr) {
            canvas()->set_smudge_strength(value);
        }
        window_.schedule_save_tool_settings();
        refresh_document_info_of(window_);
    });
    OptionsBarSeparator* strength_separator = build.separator(kAfterSizeTools);

    QSpinBox* soft = canvas_spin("Soft:", "brushSoftnessSpin", defaults != nullptr ? defaults->brush_softness() : 0,
                                 52, nullptr, kBrushTools, &CanvasWidget::set_brush_softness);
    // The Line tool shows these only while it draws pixels.
    vector_pixel_mode_widgets_.insert(vector_pixel_mode_widgets_.end(),
                                      {size_label, opacity_label, strength_separator, last_label, size, size_slider,
                                       opacity, soft});
    window_.register_retranslation([spin = QPointer<QSpinBox>(soft)] {
        set_resolved_tooltip(spin, "Brush edge softness: %ALT%+Right-drag up or down on the canvas");
    });
    // This call comes after the list above has been filled: it replaces last_label, which must
    // still be the Soft label there.
    canvas_spin("Flow:", "brushFlowSpin", defaults != nullptr ? defaults->brush_flow() : 100, 60,
                "Brush flow: Shift+number keys (number keys with Airbrush)", {T::Brush, T::PatternStamp},
                &CanvasWidget::set_brush_flow);

    CheckGlyphBox* airbrush =
        build.check("Airbrush", "brushAirbrushCheck", defaults != nullptr && defaults->brush_build_up());
    bind_tooltip(airbrush, "Build paint while the pointer is held still");
    build.add(airbrush, {T::Brush});
    connect(airbrush, &QCheckBox::toggled, this, [this](bool on) {
        if (canvas() == nullptr) {
            return;
        }
        canvas()->set_brush_build_up(on);
        window_.schedule_save_tool_settings();
        refresh_document_info_of(window_);
    });
}

// The starting values come from settings_, which build_brush_options fills from the defaults
// canvas, so that method has to run first.
void OptionsBar::build_brush_smoothing_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    build.separator(kSmoothingTools);
    build.label("Smooth:", kSmoothingTools);
    QSpinBox* smoothing = build.percent_spin("brushSmoothingSpin", 0, 100, settings_.smoothing, 48);
    bind_tooltip(smoothing, "Stroke smoothing - 0% paints the raw pointer path");
    build.add(smoothing, kSmoothingTools);
    // Uses the canvas without a check, so callers must test it first. The canvas takes all five
    // smoothing values in one call; sending them from settings_ means that changing one passes the
    // other four on unchanged.
    const auto apply_smoothing = [this] {
        const ToolSettings& s = settings_;
        canvas()->set_brush_smoothing(s.smoothing, s.pulled_string, s.catch_up, s.catch_up_end, s.zoom_adjust);
    };
    connect(smoothing, &QSpinBox::valueChanged, this, [this, apply_smoothing](int value) {
        // Stored before the canvas test, so a value entered with no canvas open is still part of
        // the next apply_smoothing.
        settings_.smoothing = value;
        if (canvas() == nullptr) {
            return;
        }
        apply_smoothing();
        window_.schedule_save_tool_settings();
        refresh_document_info_of(window_);
    });

    auto* button = new QToolButton(&build.content);
    button->setObjectName(QStringLiteral("brushSmoothingOptionsButton"));
    auto* menu = new QMenu(button);
    // Pairs each menu text with the setting it switches, so one loop can build and connect all
    // four actions. A new entry also needs its flag passed on in apply_smoothing, or it would be
    // stored without reaching the canvas.
    const struct {
        const char* text;
        bool ToolSettings::*flag;
    } entries[] = {
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pulled String Mode"), &ToolSettings::pulled_string},
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Stroke Catch-up"), &ToolSettings::catch_up},
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Catch-up on Stroke End"), &ToolSettings::catch_up_end},
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Adjust for Zoom"), &ToolSettings::zoom_adjust},
    };
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(window_text(entry.text));
        bind_action_text(action, entry.text);
        action->setCheckable(true);
        // Checked before toggled is connected, so the starting state does not count as a change.
        action->setChecked(settings_.*entry.flag);
        // The member pointer is copied into the lambda. A reference to entry would dangle, because
        // the table is local and ends with this method.
        connect(action, &QAction::toggled, this, [this, apply_smoothing, flag = entry.flag](bool on) {
            settings_.*flag = on;
            if (canvas() != nullptr) {
                apply_smoothing();
            }
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        });
    }
    build_brush_overlay_entries(menu);
    button->setMenu(menu);
    bind_tooltip(button, "Smoothing options");
    make_options_menu_button(button);
    build.add(button, kSmoothingTools);
}

// The combination box and the wet, load and mix fields drive each other: a choice in the box
// writes the fields, and a change in a field selects the matching item. The loop ends because the
// box is updated with its signals blocked. The starting values come from settings_, so
// build_brush_options has to run first.
void OptionsBar::build_mixer_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList mixer{T::MixerBrush};
    build.separator(mixer);

    auto* combination = new QComboBox(&build.content);
    combination->setObjectName(QStringLiteral("mixerCombinationCombo"));
    combination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combination->setMinimumContentsLength(7);
    // Item 0 stands for values that match no combination, which shifts the table entries by one.
    combination->addItem(window_text("Custom"));
    for (const Combination& entry : kCombinations) {
        combination->addItem(window_text(entry.name));
    }
    fit_combo_popup_to_entries(*combination);
    bind_tooltip(combination, "Useful mixer brush combinations");
    build.add(combination, mixer);

    // Adds a labelled percent field tied to one ToolSettings member. The member pointer lets the
    // four fields share a single handler.
    const auto mixer_spin = [&](const char* label, const char* name, int minimum, int value,
                                int ToolSettings::*member) {
        build.label(label, mixer);
        QSpinBox* spin = build.percent_spin(name, minimum, 100, value, 60);
        build.add(spin, mixer);
        connect(spin, &QSpinBox::valueChanged, this, [this, member](int changed) {
            settings_.*member = changed;
            if (canvas() != nullptr) {
                const ToolSettings& s = settings_;
                // The canvas takes all mixer values together, so the three unchanged ones come
                // from settings_. The sample option is read back from the canvas, because the
                // handler must pass it on without changing it.
                canvas()->set_mixer_settings(s.mixer_wet, s.mixer_load, s.mixer_mix, s.mixer_flow,
                                                   canvas()->mixer_sample_all_layers());
            }
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        });
        return spin;
    };
    QSpinBox* wet = mixer_spin("Wet:", "mixerWetSpin", 0, settings_.mixer_wet,
                               &ToolSettings::mixer_wet);
    // Load starts at 1, as Flow does below, while Wet and Mix may go down to 0.
    QSpinBox* load = mixer_spin("Load:", "mixerLoadSpin", 1, settings_.mixer_load,
                                &ToolSettings::mixer_load);
    QSpinBox* mix = mixer_spin("Mix:", "mixerMixSpin", 0, settings_.mixer_mix,
                               &ToolSettings::mixer_mix);
    mixer_spin("Flow:", "mixerFlowSpin", 1, settings_.mixer_flow, &ToolSettings::mixer_flow);
    mixer_mix_spin_ = mix;
    // Mix means nothing without wet paint.
    mix->setEnabled(settings_.mixer_wet >= 1);
    // Wet alone must not enable Mix: the field also stays off without an active document or while
    // a preview dialog locks editing. With mix as the context object, the connection ends when
    // that field is destroyed.
    connect(wet, &QSpinBox::valueChanged, mix, [this, mix](int value) {
        mix->setEnabled(value > 0 && window_.has_active_document() && !window_.preview_dialog_edit_locked());
    });
    // Flow is missing here because combinations do not hold it, so changing it cannot alter which
    // one matches.
    for (QSpinBox* spin : {wet, load, mix}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { sync_mixer_combination_combo(); });
    }
    // Each setValue triggers a sync of the box, so it may pass through another item on the way.
    // Going from "Dry" (0, 50, 0) to "Wet" (50, 50, 50), setting wet first gives 50, 50, 0 and
    // selects "Wet, Light Mix"; setting mix to 50 then selects "Wet". The result is right because
    // the values come from the table entry and not from the box's current item.
    connect(combination, &QComboBox::currentIndexChanged, this, [wet, load, mix](int index) {
        // "Custom" at 0 and the empty selection at -1 change nothing. Valid items run from 1 to
        // 12, one above their table entries.
        if (index < 1 || index > static_cast<int>(kCombinations.size())) {
            return;
        }
        const Combination& entry = kCombinations[static_cast<std::size_t>(index - 1)];
        wet->setValue(entry.wet);
        load->setValue(entry.load);
        if (entry.mix >= 0) {
            mix->setValue(entry.mix);
        }
    });

    const CanvasWidget* defaults = context.canvas;
    CheckGlyphBox* sample_all = build.check("Sample All Layers", "mixerSampleAllLayersCheck",
                                            defaults != nullptr && defaults->mixer_sample_all_layers());
    bind_tooltip(sample_all, "Sample the merged document instead of the active layer");
    build.add(sample_all, mixer);
    // Here the new state comes from the box and the four numbers from settings_, the reverse of
    // the number fields' handler.
    connect(sample_all, &QCheckBox::toggled, this, [this](bool on) {
        if (canvas() == nullptr) {
            return;
        }
        const ToolSettings& s = settings_;
        canvas()->set_mixer_settings(s.mixer_wet, s.mixer_load, s.mixer_mix, s.mixer_flow, on);
        window_.save_tool_settings();
    });
    // The box still shows "Custom" at this point. The sync finds the fields by name, so it has to
    // come after they have been added.
    sync_mixer_combination_combo();
}

// Selects the combination that equals the three fields, or "Custom" if none does. Besides the
// field handlers, sync_brush_controls_from_canvas calls it, because its quiet updates do not run
// those handlers.
void OptionsBar::sync_mixer_combination_combo() {
    auto* combo = content_ != nullptr
                      ? content_->findChild<QComboBox*>(QStringLiteral("mixerCombinationCombo"))
                      : nullptr;
    if (combo == nullptr) {
        return;
    }
    auto* wet = qobject_cast<QSpinBox*>(find_control(QStringLiteral("mixerWetSpin")));
    auto* load = qobject_cast<QSpinBox*>(find_control(QStringLiteral("mixerLoadSpin")));
    auto* mix = qobject_cast<QSpinBox*>(find_control(QStringLiteral("mixerMixSpin")));
    if (wet == nullptr || load == nullptr || mix == nullptr) {
        return;
    }
    // Stays 0 for "Custom" unless all three values match exactly. Wet 10, load 5, mix 50 is entry
    // 3 and gives item 4; with mix 51 nothing matches and the result is 0.
    int index = 0;
    for (std::size_t entry = 0; entry < kCombinations.size(); ++entry) {
        const Combination& c = kCombinations[entry];
        if (c.wet == wet->value() && c.load == load->value() && c.mix == mix->value()) {
            index = static_cast<int>(entry) + 1;
            break;
        }
    }
    // Without the block, selecting the item would run the box's handler, which writes the fields
    // while one of them may still be reporting its own change.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

// Rewrites the texts in place instead of refilling the box, so the selection and the link between
// item and table entry stay as they are.
void OptionsBar::retranslate_mixer_combination_combo() {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("mixerCombinationCombo")));
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    combo->setItemText(0, window_text("Custom"));
    // The count test keeps the loop within the items the box really has; entry n is written to
    // item n + 1.
    for (std::size_t entry = 0; entry < kCombinations.size() && static_cast<int>(entry) + 1 < combo->count();
         ++entry) {
        combo->setItemText(static_cast<int>(entry) + 1, window_text(kCombinations[entry].name));
    }
    // Translated names differ in length, so the popup width is worked out again.
    fit_combo_popup_to_entries(*combo);
}

// Rebuilds the list from the saved-brush library if it has been made, otherwise from the built-in
// presets, and then puts the former selection back by id.
void OptionsBar::refresh_automation_brush_presets() {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")));
    if (combo == nullptr) {
        return;
    }
    // Clearing and refilling moves the current index. Unblocked, that would run
    // select_brush_preset_item and apply a preset nobody picked.
    const QSignalBlocker blocker(combo);
    // Must be read before clear, which drops the items and their data.
    const QVariant previous = combo->currentData();
    combo->clear();
    if (BrushAutomationLibrary* library = window_.brush_automation_library_if_made()) {
        for (const QJsonValue& value : library->presets()) {
            const QJsonObject preset = value.toObject();
            combo->addItem(preset.value(QStringLiteral("name")).toString(),
                           preset.value(QStringLiteral("id")).toString());
        }
    } else {
        for (const BrushPreset& entry : builtin_brush_presets()) {
            combo->addItem(brush_preset_display_name(entry), entry.id);
        }
    }
    // The two entries after the separator are commands, not brushes. Their ids begin with two
    // underscores, which is how select_brush_preset_item tells them apart.
    combo->insertSeparator(combo->count());
    combo->addItem(window_text("Save Current Brush..."), QStringLiteral("__saveBrush"));
    combo->addItem(window_text("Manage Saved Brushes..."), QStringLiteral("__manageBrushes"));
    // Widens the popup list to its longest name, while the box in the bar keeps its size. The
    // extra 36 pixels leave room around the text: a longest name of 150 pixels gives a list at
    // least 186 wide.
    int widest = 0;
    const QFontMetrics metrics(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    }
    combo->view()->setMinimumWidth(widest + 36);
    // If the former preset is no longer listed, the first item is shown; with signals blocked it
    // is not applied.
    combo->setCurrentIndex(std::max(0, combo->findData(previous)));
}

// Takes over the brush described by a stroke as the window's own state. Of these settings, just
// the paint mode is sent to the canvas here; the mixer and smoothing values are stored in
// settings_ only.
void OptionsBar::adopt_automation_brush(const ScriptStroke& stroke) {
    active_tip_id_ = stroke.tip_id.isEmpty() ? builtin_round_brush_tip_id() : stroke.tip_id;
    // Dynamics, angle and roundness go into tip_session_ for a built-in tip only. For any other
    // tip the session is left as it was.
    if (is_builtin_brush_tip_id(active_tip_id_)) {
        tip_session_ = BrushTipSession{stroke.dynamics, stroke.angle, static_cast<double>(stroke.roundness)};
    }
    settings_.mixer_wet = stroke.wet;
    settings_.mixer_load = stroke.load;
    settings_.mixer_mix = stroke.mix;
    settings_.mixer_flow = stroke.flow;
    settings_.smoothing = stroke.smoothing_amount;
    settings_.pulled_string = stroke.pulled_string;
    settings_.catch_up = stroke.catch_up;
    settings_.catch_up_end = stroke.catch_up_on_end;
    settings_.zoom_adjust = stroke.adjust_for_zoom;
    // Eraser and mixer strokes leave the paint mode alone, so the mode chosen earlier is still
    // there afterwards.
    if (!stroke.eraser && !stroke.mixer) {
        settings_.paint_mode = stroke.paint_mode;
    }
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_brush_paint_mode(settings_.paint_mode);
    }
    // The box follows this id on later refreshes; only a built-in one is stored.
    last_brush_preset_id_ = stroke.preset_id;
    if (auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")))) {
        // Blocked so that showing the preset does not also apply it over the values just taken
        // from the stroke. An id that is not in the list gives index -1, which leaves the box
        // without a selection.
        const QSignalBlocker blocker(combo);
        combo->setProperty("lastBrushPresetId", stroke.preset_id);
        combo->setCurrentIndex(combo->findData(stroke.preset_id));
    }
    // Comes last, when the tip id and the tip session are both in place.
    sync_brush_dynamics_button();
}

// Handles three kinds of id: the commands beginning with "__", the presets find_brush_preset
// knows, which are applied right here, and saved brushes, which the window activates. Without a
// canvas nothing happens, and the remembered preset stays unchanged.
void OptionsBar::select_brush_preset_item(int index) {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")));
    CanvasWidget* canvas = this->canvas();
    if (combo == nullptr || index < 0 || canvas == nullptr) {
        return;
    }
    const QString id = combo->itemData(index).toString();
    // A command is not a brush, so the box goes back to the last real preset before the command
    // runs. The block keeps that step from applying the preset again. The id was read beforehand
    // and still names the command.
    if (id.startsWith(u"__")) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(std::max(0, combo->findData(combo->property("lastBrushPresetId"))));
    } else {
        combo->setProperty("lastBrushPresetId", id);
    }
    if (const std::optional<BrushPreset> preset = find_brush_preset(id)) {
        last_brush_preset_id_ = preset->id;
        // A preset brings its own tip; "Airbrush" also starts the round tip's shape afresh.
        const QString tip = preset->tip_id.isEmpty() ? builtin_round_brush_tip_id() : preset->tip_id;
        // The tip is changed only when it differs, so picking a preset with the tip already in use
        // does not set it again.
        if (tip != active_brush_tip_id()) {
            set_active_brush_tip(tip, false, false);
        }
        if (preset->id == u"airbrush") {
            // The session is cleared first and the round tip then set unconditionally, since the
            // test above skips it when it is already active.
            tip_session_ = BrushTipSession{};
            set_active_brush_tip(builtin_round_brush_tip_id(), false, false);
        }
        apply_brush_preset(*canvas, *preset);
        // Signals stay on here, so a field that changes passes its value to the canvas as if
        // typed. The values equal those apply_brush_preset has just set, so the canvas and the bar
        // agree. A control that is not found is skipped.
        const auto set = [this](const char* name, int value) {
            if (auto* spin = qobject_cast<QSpinBox*>(find_control(QLatin1String(name)))) {
                spin->setValue(value);
            }
        };
        set("brushSizeSpin", preset->size);
        set("brushOpacitySpin", preset->opacity);
        set("brushFlowSpin", preset->flow);
        set("brushSoftnessSpin", preset->softness);
        if (auto* airbrush = qobject_cast<QCheckBox*>(find_control(QStringLiteral("brushAirbrushCheck")))) {
            airbrush->setChecked(preset->airbrush);
        }
        window_.save_tool_settings();
        refresh_document_info_of(window_);
        window_.statusBar()->showMessage(window_text("Brush preset: %1").arg(brush_preset_display_name(*preset)));
        return;
    }
    if (id == u"__saveBrush") {
        window_.save_current_automation_brush();
    } else if (id == u"__manageBrushes") {
        window_.manage_automation_brush_presets(nullptr);
    } else if (!id.isEmpty()) {
        // This runs inside a Qt signal handler, and Qt does not support exceptions leaving one.
        // The failure is shown as a status message instead.
        try {
            window_.activate_saved_brush_preset(id);
        } catch (const std::exception& error) {
            window_.show_status_error(
                window_text("Brush preset operation failed: %1").arg(translate_data_text(std::string(error.what()))));
        }
    }
}

// Carries values the other way, from the active canvas into the bar. Updates are made quietly or
// with signals blocked, because the controls' handlers would write the values back and schedule a
// save. Whatever those handlers normally do for other controls must therefore be done by hand
// here.
void OptionsBar::sync_brush_controls_from_canvas() {
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || content_ == nullptr) {
        return;
    }
    const auto spin = [this](const char* name) {
        return qobject_cast<QSpinBox*>(find_control(QLatin1String(name)));
    };
    QSpinBox* size = spin("brushSizeSpin");
    set_spin_quietly(size, canvas->brush_size());
    if (auto* slider = qobject_cast<QSlider*>(find_control(QStringLiteral("brushSizeSlider")));
        slider != nullptr && size != nullptr) {
        // The quiet update of the field does not move the slider, so it is set here. It follows
        // the field and not the canvas, because the field limits the value to 1 to 1024 and both
        // should show the same size.
        const QSignalBlocker blocker(slider);
        set_slider_to_value(*slider, size->value());
    }
    set_spin_quietly(spin("brushOpacitySpin"), canvas->brush_opacity());
    set_spin_quietly(spin("brushSoftnessSpin"), canvas->brush_softness());
    shape_pixel_options_of(window_).sync_brush_fields(*canvas);
    set_spin_quietly(spin("brushFlowSpin"), canvas->brush_flow());
    set_spin_quietly(spin("smudgeStrengthSpin"), canvas->smudge_strength());
    set_spin_quietly(spin("brushSmoothingSpin"), canvas->brush_smoothing());
    if (auto* airbrush = qobject_cast<QCheckBox*>(find_control(QStringLiteral("brushAirbrushCheck")))) {
        // Unblocked, this would call set_brush_build_up and schedule a save for a state the canvas
        // already has.
        const QSignalBlocker blocker(airbrush);
        airbrush->setChecked(canvas->brush_build_up());
    }
    if (auto* mode = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushModeCombo")))) {
        const QSignalBlocker blocker(mode);
        mode->setCurrentIndex(std::max(0, mode->findData(paint_mode_item_data(canvas->brush_paint_mode()))));
    }
    sync_vector_mode_combo();
    select_combo_data(qobject_cast<QComboBox*>(find_control(QStringLiteral("healingModeCombo"))),
                      static_cast<int>(canvas->healing_mode()));
    // Follows last_brush_preset_id_ if one is set and the box shows something else.
    if (auto* preset = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")));
        preset != nullptr && !last_brush_preset_id_.isEmpty() && preset->currentData() != last_brush_preset_id_) {
        const QSignalBlocker blocker(preset);
        const int index = preset->findData(last_brush_preset_id_);
        // An id may be missing from the list, for example a saved brush before the library has
        // joined it. The box and its remembered id then stay as they are.
        if (index >= 0) {
            preset->setCurrentIndex(index);
            preset->setProperty("lastBrushPresetId", last_brush_preset_id_);
        }
    }
    QSpinBox* wet = spin("mixerWetSpin");
    set_spin_quietly(wet, canvas->mixer_wet());
    set_spin_quietly(spin("mixerLoadSpin"), canvas->mixer_load());
    QSpinBox* mix = spin("mixerMixSpin");
    set_spin_quietly(mix, canvas->mixer_mix());
    set_spin_quietly(spin("mixerFlowSpin"), canvas->mixer_flow());
    // The quiet update of Wet skips the handler that switches Mix on and off. This step only ever
    // disables Mix; it never enables it.
    if (mix != nullptr && wet != nullptr && wet->value() <= 0) {
        // A dry brush does not mix, whatever the refresh enabled.
        mix->setEnabled(false);
    }
    if (auto* sample = qobject_cast<QCheckBox*>(find_control(QStringLiteral("mixerSampleAllLayersCheck")))) {
        const QSignalBlocker blocker(sample);
        sample->setChecked(canvas->mixer_sample_all_layers());
    }
    // Has to follow the updates of wet, load and mix, since it compares what those fields show.
    sync_mixer_combination_combo();
}

}  // namespace velmor::ui
