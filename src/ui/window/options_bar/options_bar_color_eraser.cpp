// The colour-matching tools' options: Colour Replacement's mode, sampling,
// limits, tolerance and anti-alias, the Background Eraser's sampling, limits,
// tolerance and foreground protection, and the Magic Eraser's tolerance,
// switches and opacity. The window keeps the records; every change goes to
// the record first, then to the active canvas, then to the preferences.

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <string>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// The numbers become the item data and are cast straight to ColorMatchSampling when an item is
// chosen, so each must equal the enum value its text describes. The Colour Replacement and
// Background Eraser combos share this list.
const std::vector<Choice> kSamplingChoices{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Continuous"), 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Once"), 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Background Swatch"), 2},
};
// These numbers are cast to ColorMatchLimits in the same way, and the same two tools share the
// list. QT_TRANSLATE_NOOP only marks the texts for extraction; it does not translate them here.
const std::vector<Choice> kLimitsChoices{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Discontiguous"), 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Contiguous"), 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Find Edges"), 2},
};

// The clamp keeps the cast inside the four modes the combo offers: 7 is named as mode 3 and -1 as
// mode 0. Taking the text from the blend mode names keeps the wording the same as there.
[[nodiscard]] QString color_replace_mode_text(int mode) {
    return blend_mode_name(color_replace_blend_mode(static_cast<ColorReplaceMode>(std::clamp(mode, 0, 3))));
}

// Reads an enum stored as a text token. Text that from_token does not recognise, for instance from
// a hand-edited preferences file, ends as the fallback instead of an invalid enum value.
template <typename Enum>
[[nodiscard]] Enum read_token(const QSettings& settings, const char* key, Enum fallback,
                              std::optional<Enum> (*from_token)(std::string_view) noexcept) {
    // The named string owns the bytes that the string_view given to from_token points at.
    const std::string text = settings.value(QLatin1String(key)).toString().toStdString();
    return from_token(text).value_or(fallback);
}

// The size is passed along because a string_view need not end in a null. Tokens are written as
// Latin-1 but read back as UTF-8 by read_token, so they have to stay plain ASCII to survive the
// round trip.
[[nodiscard]] QString token_text(std::string_view token) {
    return QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
}

// Shows a state without reporting it as a user change. Without the blocker, setChecked would emit
// toggled, and the handler would write the record again and schedule a save. A null check box,
// from a failed lookup or cast, is skipped.
void set_check(QCheckBox* check, bool on) {
    if (check != nullptr) {
        const QSignalBlocker blocker(check);
        check->setChecked(on);
    }
}

}  // namespace

// The item texts come from color_replace_mode_text rather than a Choice list, so this combo is
// filled by hand and needs its own retranslation callback.
void OptionsBar::build_color_replace_mode_option() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    build.label("Mode:", {T::ColorReplacement});
    auto* combo = new QComboBox(&build.content);
    combo->setObjectName(QStringLiteral("colorReplaceModeCombo"));
    // Each item carries its ColorReplaceMode value as data. The handler and the retranslation read
    // that data, not the item's position.
    for (int mode = 0; mode < 4; ++mode) {
        combo->addItem(color_replace_mode_text(mode), mode);
    }
    // Selecting before the connect below keeps the starting value from running the handler, which
    // would apply the settings and schedule a save.
    select_combo_data(combo, static_cast<int>(color_eraser_.color_replace.mode));
    bind_tooltip(combo, "Which part of the foreground color replaces the matching pixels' own: its hue, its "
                        "saturation, both (Color), or its lightness (Luminosity)");
    build.add(combo, {T::ColorReplacement});
    // The window keeps this callback and may run it after the combo is gone; the QPointer is null
    // by then. Only the texts are rewritten, from each item's data, so the selection stays as it
    // was.
    window_.register_retranslation([guard = QPointer<QComboBox>(combo)] {
        if (guard == nullptr) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        for (int item = 0; item < guard->count(); ++item) {
            guard->setItemText(item, color_replace_mode_text(guard->itemData(item).toInt()));
        }
    });
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
        // Qt reports -1 when nothing is selected. Its item data is invalid and converts to 0,
        // which would silently store the first mode.
        if (index < 0) {
            return;
        }
        color_eraser_.color_replace.mode = static_cast<ColorReplaceMode>(std::clamp(combo->itemData(index).toInt(), 0, 3));
        apply_color_replace_settings();
    });
}

// Every control takes its starting value from the record before its handler is connected, so
// building the bar neither rewrites the record nor schedules a save. Keep that order when adding a
// control. Colour Replacement's handlers end in apply_color_replace_settings, those of both
// erasers in apply_eraser_tool_settings.
void OptionsBar::build_color_eraser_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    // The reference only supplies starting values. The handlers run after this function has
    // returned, so they capture this and reach color_eraser_ through it.
    ColorEraserSettings& s = color_eraser_;
    // Connects a combo so that store receives the chosen item's data and the matching tool's
    // settings are then applied; eraser picks which apply method runs. The inner lambda copies
    // store and eraser because it outlives this call.
    const auto on_index = [this](QComboBox* combo, std::function<void(int)> store, bool eraser) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, store, eraser](int index) {
            if (index < 0) {
                return;
            }
            store(combo->itemData(index).toInt());
            eraser ? apply_eraser_tool_settings() : apply_color_replace_settings();
        });
    };
    // Makes a label and a spin box running from 0 to maximum, shown for one tool. It returns the
    // box unconnected so that the caller can attach the handler once the value is set. Capturing
    // by reference is fine here because the lambda is used only while this function runs.
    const auto spin = [&](const char* label, const char* name, int maximum, int value, int width, bool percent,
                          const char* tooltip, CanvasTool tool) {
        build.label(label, {tool});
        QSpinBox* box = percent ? build.percent_spin(name, 0, maximum, value, width) : new QSpinBox(&build.content);
        if (!percent) {
            box->setObjectName(QLatin1String(name));
            // The range has to come before the value. A new QSpinBox ends at 99, so a stored
            // tolerance of 128 would be cut to 99 if setValue ran first.
            box->setRange(0, maximum);
            box->setValue(value);
            configure_toolbar_spinbox(box, width);
        }
        // A null tooltip means the box gets none, as with the Magic Eraser's opacity.
        if (tooltip != nullptr) {
            bind_tooltip(box, tooltip);
        }
        build.add(box, {tool});
        return box;
    };

    build.separator({T::ColorReplacement});
    QComboBox* replace_sampling = build.choice_combo(
        "Sampling:", "colorReplaceSamplingCombo",
        "The color that gets replaced: Continuous takes the color under the pointer as you drag, Once the color "
        "where the stroke starts, Background Swatch the background color",
        kSamplingChoices, static_cast<int>(s.color_replace_sampling), T::ColorReplacement);
    // The value is stored without a clamp, so it is only as valid as the numbers in
    // kSamplingChoices.
    on_index(replace_sampling, [this](int v) { color_eraser_.color_replace_sampling = static_cast<ColorMatchSampling>(v); },
             false);
    QComboBox* replace_limits = build.choice_combo(
        "Limits:", "colorReplaceLimitsCombo",
        "Which matching pixels change: Discontiguous any under the brush, Contiguous only those connected to the "
        "pointer, Find Edges connected ones while keeping sharp edges sharp",
        kLimitsChoices, static_cast<int>(s.color_replace.limits), T::ColorReplacement);
    on_index(replace_limits, [this](int v) { color_eraser_.color_replace.limits = static_cast<ColorMatchLimits>(v); },
             false);
    build.separator({T::ColorReplacement});
    QSpinBox* replace_tolerance =
        spin("Tolerance:", "colorReplaceToleranceSpin", 100, s.color_replace.tolerance, 52, true,
             "How close a color must be to the sampled color to be replaced; 0% replaces exact matches only",
             T::ColorReplacement);
    // The spin box has already held the value to 0 to 100, so it goes into the record as it is.
    connect(replace_tolerance, &QSpinBox::valueChanged, this, [this](int value) {
        color_eraser_.color_replace.tolerance = value;
        apply_color_replace_settings();
    });
    CheckGlyphBox* replace_anti_alias =
        build.check("Anti-alias", "colorReplaceAntiAliasCheck", s.color_replace.anti_alias);
    bind_tooltip(replace_anti_alias, "Soften the edge of the replaced area");
    build.add(replace_anti_alias, {T::ColorReplacement});
    connect(replace_anti_alias, &QCheckBox::toggled, this, [this](bool on) {
        color_eraser_.color_replace.anti_alias = on;
        apply_color_replace_settings();
    });

    build.separator({T::BackgroundEraser});
    QComboBox* eraser_sampling = build.choice_combo(
        "Sampling:", "backgroundEraserSamplingCombo",
        "The color that gets erased: Continuous takes the color under the pointer as you drag, Once the color where "
        "the stroke starts, Background Swatch the background color",
        kSamplingChoices, static_cast<int>(s.background_eraser_sampling), T::BackgroundEraser);
    // The final true sends this change through apply_eraser_tool_settings; with false the canvas
    // would be given only Colour Replacement's options.
    on_index(eraser_sampling,
             [this](int v) { color_eraser_.background_eraser_sampling = static_cast<ColorMatchSampling>(v); }, true);
    QComboBox* eraser_limits = build.choice_combo(
        "Limits:", "backgroundEraserLimitsCombo",
        "Which matching pixels are erased: Discontiguous any under the brush, Contiguous only those connected to the "
        "pointer, Find Edges connected ones while keeping sharp edges sharp",
        kLimitsChoices, static_cast<int>(s.background_eraser.limits), T::BackgroundEraser);
    on_index(eraser_limits,
             [this](int v) { color_eraser_.background_eraser.limits = static_cast<ColorMatchLimits>(v); }, true);
    build.separator({T::BackgroundEraser});
    QSpinBox* eraser_tolerance =
        spin("Tolerance:", "backgroundEraserToleranceSpin", 100, s.background_eraser.tolerance, 52, true,
             "How close a color must be to the sampled color to be erased; 0% erases exact matches only",
             T::BackgroundEraser);
    connect(eraser_tolerance, &QSpinBox::valueChanged, this, [this](int value) {
        color_eraser_.background_eraser.tolerance = value;
        apply_eraser_tool_settings();
    });
    build.separator({T::BackgroundEraser});
    CheckGlyphBox* protect = build.check("Protect Foreground Color", "backgroundEraserProtectForegroundCheck",
                                         s.background_eraser.protect_foreground);
    build.add(protect, {T::BackgroundEraser});
    // This tooltip does not use bind_tooltip because its %ALT% marker has to pass through
    // resolve_modifier_names each time the text is set. The marker must therefore survive in every
    // translation.
    window_.register_retranslation([guard = QPointer<CheckGlyphBox>(protect)] {
        if (guard != nullptr) {
            guard->setToolTip(resolve_modifier_names(
                window_text("Keep pixels that are closer to the foreground color than to the erased color. "
                            "%ALT%+click picks the foreground color from the image")));
        }
    });
    connect(protect, &QCheckBox::toggled, this, [this](bool on) {
        color_eraser_.background_eraser.protect_foreground = on;
        apply_eraser_tool_settings();
    });

    // This tolerance is a plain number from 0 to 255, unlike the two percent tolerances above, so
    // values cannot be carried between them unscaled.
    QSpinBox* magic_tolerance =
        spin("Tolerance:", "magicEraserToleranceSpin", 255, s.magic_eraser.tolerance, 46, false,
             "How far a pixel's color may differ from the clicked color and still be erased", T::MagicEraser);
    connect(magic_tolerance, &QSpinBox::valueChanged, this, [this](int value) {
        color_eraser_.magic_eraser.tolerance = value;
        apply_eraser_tool_settings();
    });
    build.separator({T::MagicEraser});
    // One row for each Magic Eraser switch. The pointer to member tells the loop which flag to
    // read for the starting state and which one to write on a toggle, so a new switch needs a row
    // here plus its lines in load, save and sync.
    const struct {
        const char* text;
        const char* name;
        const char* tooltip;
        bool MagicEraserOptions::*field;
    } magic_checks[] = {
        {"Anti-alias", "magicEraserAntiAliasCheck", "Soften the edge of the erased area", &MagicEraserOptions::anti_alias},
        {"Contiguous", "magicEraserContiguousCheck", "Limit the erase to pixels connected to the click",
         &MagicEraserOptions::contiguous},
        {"Sample All Layers", "magicEraserSampleAllLayersCheck",
         "Find the area to erase in the whole image instead of the active layer alone",
         &MagicEraserOptions::sample_all_layers},
    };
    for (const auto& entry : magic_checks) {
        CheckGlyphBox* check = build.check(entry.text, entry.name, s.magic_eraser.*entry.field);
        bind_tooltip(check, entry.tooltip);
        build.add(check, {T::MagicEraser});
        // The member pointer is copied into the lambda because the table is a local and is gone by
        // the time a toggle arrives.
        connect(check, &QCheckBox::toggled, this, [this, field = entry.field](bool on) {
            color_eraser_.magic_eraser.*field = on;
            apply_eraser_tool_settings();
        });
    }
    build.separator({T::MagicEraser});
    QSpinBox* opacity = spin("Opacity:", "magicEraserOpacitySpin", 100, s.magic_eraser.opacity, 52, true, nullptr,
                             T::MagicEraser);
    auto* opacity_slider = new QSlider(Qt::Horizontal, &build.content);
    opacity_slider->setObjectName(QStringLiteral("magicEraserOpacitySlider"));
    opacity_slider->setFixedWidth(120);
    // The slider's range must equal the spin box's 0 to 100. If it were wider, the spin box would
    // cut the value and push the slider back.
    opacity_slider->setRange(0, 100);
    opacity_slider->setValue(s.magic_eraser.opacity);
    opacity_slider->setProperty(kOptionsBarCollapsibleProperty, true);
    build.add(opacity_slider, {T::MagicEraser});
    // Only the spin box reaches the record: one change applies once.
    connect(opacity_slider, &QSlider::valueChanged, opacity, &QSpinBox::setValue);
    // The two-way link cannot loop, because setValue emits nothing when the value is unchanged.
    // Dragging from 100 to 60 sets the spin box to 60, which sets the slider to the 60 it already
    // has, and the chain stops there.
    connect(opacity, &QSpinBox::valueChanged, opacity_slider, &QSlider::setValue);
    connect(opacity, &QSpinBox::valueChanged, this, [this](int value) {
        color_eraser_.magic_eraser.opacity = value;
        apply_eraser_tool_settings();
    });
}

// Runs after a Colour Replacement handler has changed the record. It sends the whole options
// struct and the sampling rather than the one changed field, so the canvas ends up matching the
// record.
void OptionsBar::apply_color_replace_settings() {
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_color_replace_options(color_eraser_.color_replace);
        canvas->set_color_replace_sampling(color_eraser_.color_replace_sampling);
    }
    // Outside the canvas check on purpose: with no canvas open the change still lives in the
    // record and still has to reach the preferences.
    schedule_window_tool_settings_save();
}

// The Background and Magic Erasers share this method, so a change to either one sends both sets of
// options to the canvas again.
void OptionsBar::apply_eraser_tool_settings() {
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_background_eraser_options(color_eraser_.background_eraser);
        canvas->set_background_eraser_sampling(color_eraser_.background_eraser_sampling);
        canvas->set_magic_eraser_options(color_eraser_.magic_eraser);
    }
    schedule_window_tool_settings_save();
}

// Brings a given canvas in line with the records of all three tools. Unlike the two apply methods
// above, it schedules no save, since no record has changed. Null is accepted because
// load_color_eraser passes the current canvas, which may not exist.
void OptionsBar::apply_color_eraser_records_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    const ColorEraserSettings& s = color_eraser_;
    canvas->set_color_replace_options(s.color_replace);
    canvas->set_color_replace_sampling(s.color_replace_sampling);
    canvas->set_background_eraser_options(s.background_eraser);
    canvas->set_background_eraser_sampling(s.background_eraser_sampling);
    canvas->set_magic_eraser_options(s.magic_eraser);
}

// Copies the records back into the controls, for changes that did not start there. Controls are
// looked up by object name, so each name here must match the one given when the control was built;
// a mismatch leaves that control showing its old value.
void OptionsBar::sync_color_replace_controls() {
    const ColorEraserSettings& s = color_eraser_;
    const auto combo = [this](const char* name) { return qobject_cast<QComboBox*>(find_control(QLatin1String(name))); };
    select_combo_data(combo("colorReplaceModeCombo"), static_cast<int>(s.color_replace.mode));
    select_combo_data(combo("colorReplaceSamplingCombo"), static_cast<int>(s.color_replace_sampling));
    select_combo_data(combo("colorReplaceLimitsCombo"), static_cast<int>(s.color_replace.limits));
    set_spin_quietly(qobject_cast<QSpinBox*>(find_control(QStringLiteral("colorReplaceToleranceSpin"))),
                     s.color_replace.tolerance);
    // The box was built as a CheckGlyphBox; the cast to its QCheckBox base is enough for setting
    // the state.
    set_check(qobject_cast<QCheckBox*>(find_control(QStringLiteral("colorReplaceAntiAliasCheck"))),
              s.color_replace.anti_alias);
}

// The counterpart of sync_color_replace_controls for both erasers, with the same dependence on
// object names. A control added for either eraser needs a line here, or it will show its old value
// after a load.
void OptionsBar::sync_eraser_tool_controls() {
    const ColorEraserSettings& s = color_eraser_;
    const auto combo = [this](const char* name) { return qobject_cast<QComboBox*>(find_control(QLatin1String(name))); };
    const auto check = [this](const char* name) { return qobject_cast<QCheckBox*>(find_control(QLatin1String(name))); };
    const auto spin = [this](const char* name) { return qobject_cast<QSpinBox*>(find_control(QLatin1String(name))); };
    select_combo_data(combo("backgroundEraserSamplingCombo"), static_cast<int>(s.background_eraser_sampling));
    select_combo_data(combo("backgroundEraserLimitsCombo"), static_cast<int>(s.background_eraser.limits));
    set_spin_quietly(spin("backgroundEraserToleranceSpin"), s.background_eraser.tolerance);
    set_check(check("backgroundEraserProtectForegroundCheck"), s.background_eraser.protect_foreground);
    set_spin_quietly(spin("magicEraserToleranceSpin"), s.magic_eraser.tolerance);
    set_check(check("magicEraserAntiAliasCheck"), s.magic_eraser.anti_alias);
    set_check(check("magicEraserContiguousCheck"), s.magic_eraser.contiguous);
    set_check(check("magicEraserSampleAllLayersCheck"), s.magic_eraser.sample_all_layers);
    set_spin_quietly(spin("magicEraserOpacitySpin"), s.magic_eraser.opacity);
    // The slider is set directly instead of relying on the spin box to move it. Its signal is
    // blocked because valueChanged would otherwise go through the spin box into the record's
    // handler.
    if (auto* slider = qobject_cast<QSlider*>(find_control(QStringLiteral("magicEraserOpacitySlider")))) {
        const QSignalBlocker blocker(slider);
        slider->setValue(s.magic_eraser.opacity);
    }
}

// Fills all the records first, then updates the canvas, then the controls. Both later steps read
// only the records, so a field read after them would miss the canvas and the bar until the next
// change. None of this schedules a save.
void OptionsBar::load_color_eraser(const QSettings& settings) {
    ColorEraserSettings& s = color_eraser_;
    // The fallbacks given here are the settings a user starts with when nothing is stored.
    s.color_replace.mode =
        read_token(settings, "tools/colorReplaceMode", ColorReplaceMode::color, color_replace_mode_from_token);
    s.color_replace_sampling = read_token(settings, "tools/colorReplaceSampling", ColorMatchSampling::continuous,
                                          color_match_sampling_from_token);
    s.color_replace.limits =
        read_token(settings, "tools/colorReplaceLimits", ColorMatchLimits::contiguous, color_match_limits_from_token);
    // The last two numbers repeat the 0 to 100 range of the tolerance spin box; change them
    // together, or the record and the control could hold different values.
    s.color_replace.tolerance = stored_int(settings, "tools/colorReplaceTolerance", 30, 0, 100);
    s.color_replace.anti_alias = stored_flag(settings, "tools/colorReplaceAntiAlias", true);
    s.background_eraser_sampling = read_token(settings, "tools/backgroundEraserSampling",
                                              ColorMatchSampling::continuous, color_match_sampling_from_token);
    s.background_eraser.limits = read_token(settings, "tools/backgroundEraserLimits", ColorMatchLimits::contiguous,
                                            color_match_limits_from_token);
    s.background_eraser.tolerance = stored_int(settings, "tools/backgroundEraserTolerance", 30, 0, 100);
    s.background_eraser.protect_foreground = stored_flag(settings, "tools/backgroundEraserProtectForeground", false);
    // The bounds follow the Magic Eraser's own 0 to 255 scale, and the fallback is 32 rather than
    // the 30 used for the percent tolerances.
    s.magic_eraser.tolerance = stored_int(settings, "tools/magicEraserTolerance", 32, 0, 255);
    s.magic_eraser.anti_alias = stored_flag(settings, "tools/magicEraserAntiAlias", true);
    s.magic_eraser.contiguous = stored_flag(settings, "tools/magicEraserContiguous", true);
    s.magic_eraser.sample_all_layers = stored_flag(settings, "tools/magicEraserSampleAllLayers", false);
    s.magic_eraser.opacity = stored_int(settings, "tools/magicEraserOpacity", 100, 0, 100);
    // With no canvas yet this call does nothing, and the records keep the loaded values.
    apply_color_eraser_records_to_canvas(this->canvas());
    sync_color_replace_controls();
    sync_eraser_tool_controls();
}

// Writes the records, not the control states, so it does not depend on the bar being built. Each
// key must be spelled exactly as in load_color_eraser; a key changed on one side only makes that
// setting fall back to its default at the next load.
void OptionsBar::save_color_eraser(QSettings& settings) const {
    const ColorEraserSettings& s = color_eraser_;
    // Enums are stored as tokens instead of numbers, so reordering an enum does not change the
    // meaning of saved preferences. Renaming a token does: the old text is no longer recognised
    // and the fallback is used.
    settings.setValue(QStringLiteral("tools/colorReplaceMode"), token_text(color_replace_mode_token(s.color_replace.mode)));
    settings.setValue(QStringLiteral("tools/colorReplaceSampling"),
                      token_text(color_match_sampling_token(s.color_replace_sampling)));
    settings.setValue(QStringLiteral("tools/colorReplaceLimits"),
                      token_text(color_match_limits_token(s.color_replace.limits)));
    settings.setValue(QStringLiteral("tools/colorReplaceTolerance"), s.color_replace.tolerance);
    settings.setValue(QStringLiteral("tools/colorReplaceAntiAlias"), s.color_replace.anti_alias);
    // The Background Eraser has its own sampling and limits keys, although it shares the token
    // functions with Colour Replacement, so the two tools keep separate choices.
    settings.setValue(QStringLiteral("tools/backgroundEraserSampling"),
                      token_text(color_match_sampling_token(s.background_eraser_sampling)));
    settings.setValue(QStringLiteral("tools/backgroundEraserLimits"),
                      token_text(color_match_limits_token(s.background_eraser.limits)));
    settings.setValue(QStringLiteral("tools/backgroundEraserTolerance"), s.background_eraser.tolerance);
    settings.setValue(QStringLiteral("tools/backgroundEraserProtectForeground"), s.background_eraser.protect_foreground);
    // Stored on the 0 to 255 scale without conversion, as the load expects.
    settings.setValue(QStringLiteral("tools/magicEraserTolerance"), s.magic_eraser.tolerance);
    settings.setValue(QStringLiteral("tools/magicEraserAntiAlias"), s.magic_eraser.anti_alias);
    settings.setValue(QStringLiteral("tools/magicEraserContiguous"), s.magic_eraser.contiguous);
    settings.setValue(QStringLiteral("tools/magicEraserSampleAllLayers"), s.magic_eraser.sample_all_layers);
    settings.setValue(QStringLiteral("tools/magicEraserOpacity"), s.magic_eraser.opacity);
}

}  // namespace velmor::ui
