// The Red Eye tool's pupil size and darken amount, and the toning tools'
// strength, tone range, Protect Tones, sponge mode and Vibrance. The window
// keeps every value; the active canvas takes them, and so does every canvas
// made or activated later.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <tuple>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Every control here follows the same path: its signal stores the value in toning_, hands it to
// the active canvas if there is one, and then saves or schedules a save of the tool settings.
// Loading runs the other way, from the settings into toning_, then to the canvas and last to the
// controls. toning_ is the state all these methods share, so a canvas or control that did not
// exist when a value changed can still be brought up to date from it. The controls are written
// back with signals held, or their handlers would store and save again.
const ToolList kToningTools{T::Dodge, T::Burn, T::Sponge, T::Blur, T::Sharpen};
const ToolList kToneTools{T::Dodge, T::Burn};

// These words are what the settings store, and their position is the number kept in tone_range: 0,
// 1 or 2. They are not shown to the user and must not be translated. With a renamed token, a value
// stored under the old word would no longer match when loaded.
constexpr const char* kToneRangeTokens[] = {"shadows", "midtones", "highlights"};
// The texts stand in the same order as the tokens, since one index serves both. The macro only
// marks them for translation; window_text looks up the current language when the combo is filled.
constexpr const char* kToneRangeTexts[] = {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shadows"),
                                           QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Midtones"),
                                           QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Highlights")};
constexpr const char* kSpongeTokens[] = {"saturate", "desaturate"};
constexpr const char* kSpongeTexts[] = {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Saturate"),
                                        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Desaturate")};

// The toggled handlers store, pass on and save the value, so a box set from code has to stay
// silent. A null box, as before the build, is skipped.
void set_check_quietly(QCheckBox* check, bool on) {
    if (check != nullptr && check->isChecked() != on) {
        const QSignalBlocker blocker(check);
        check->setChecked(on);
    }
}

}  // namespace

// Each control starts from the value in toning_ and is connected after it has been filled, so
// building the bar neither changes a setting nor starts a save through these handlers.
void OptionsBar::build_toning_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    ToningSettings& s = toning_;

    // Makes one label, spin box and slider for the Red Eye tool and ties them together. Both
    // fields take 1 to 100, so neither can hold a number the other would cut off. The setter is a
    // member pointer, which lets the same code serve the pupil size and the darken amount.
    const auto percent_pair = [&](const char* label, const char* spin_name, const char* slider_name, int value,
                                  const char* tooltip, void (OptionsBar::*setter)(int)) {
        build.label(label, {T::RedEye});
        QSpinBox* spin = build.percent_spin(spin_name, 1, 100, value, 52);
        bind_tooltip(spin, tooltip);
        build.add(spin, {T::RedEye});
        auto* slider = new QSlider(Qt::Horizontal, &build.content);
        slider->setObjectName(QLatin1String(slider_name));
        slider->setRange(1, 100);
        slider->setValue(value);
        slider->setFixedWidth(110);
        slider->setProperty(kOptionsBarCollapsibleProperty, true);
        bind_tooltip(slider, tooltip);
        build.add(slider, {T::RedEye});
        // Only the spin box's change reaches the window.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        // Dragging the slider to 70 sets the spin box to 70; its signal then reaches this handler,
        // which calls the setter once. Typing 30 enters at the spin box instead, and the slider is
        // moved quietly so that it does not start the round again.
        connect(spin, &QSpinBox::valueChanged, this, [this, slider, setter](int changed) {
            set_slider_quietly(slider, changed);
            (this->*setter)(changed);
        });
        return std::pair{spin, slider};
    };
    std::tie(red_eye_pupil_spin_, red_eye_pupil_slider_) =
        percent_pair("Pupil Size:", "redEyePupilSizeSpin", "redEyePupilSizeSlider", s.pupil_size,
                     "Higher values take in more of the reddish rim around the pupil",
                     &OptionsBar::set_red_eye_pupil_size);
    build.separator({T::RedEye});
    std::tie(red_eye_darken_spin_, red_eye_darken_slider_) =
        percent_pair("Darken Amount:", "redEyeDarkenAmountSpin", "redEyeDarkenAmountSlider", s.darken_amount,
                     "How much darker the corrected pupil gets", &OptionsBar::set_red_eye_darken_amount);

    build.separator(kToningTools);
    build.label("Strength:", kToningTools);
    local_strength_spin_ = build.percent_spin("localAdjustmentStrengthSpin", 1, 100, s.strength, 52);
    bind_tooltip(local_strength_spin_, "Maximum adjustment applied during one stroke");
    build.add(local_strength_spin_, kToningTools);
    // The value needs no clamp here because the spin box already limits it to 1 to 100.
    connect(local_strength_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        toning_.strength = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_local_adjustment_strength(value);
        }
        schedule_window_tool_settings_save();
        refresh_document_info_of(window_);
    });

    // Fills a combo whose item data equals the item's index in texts. The pointer to texts is kept
    // for later retranslation, so it has to point at an array that lives as long as the program,
    // as the constants above do.
    const auto choice_combo = [&](const char* object_name, int width, const char* const* texts, int count,
                                  int current, const ToolList& tools) {
        auto* combo = new QComboBox(&build.content);
        combo->setObjectName(QLatin1String(object_name));
        combo->setFixedWidth(ui_text_length(width));
        for (int item = 0; item < count; ++item) {
            combo->addItem(window_text(texts[item]), item);
        }
        // findData gives -1 for a number that has no item; the first entry is then selected
        // instead of none.
        combo->setCurrentIndex(std::max(0, combo->findData(current)));
        build.add(combo, tools);
        // The window keeps this callback, possibly longer than the combo lives, hence the guarded
        // pointer. Only the texts are replaced: the item data and the selection stay, and the
        // blocker keeps the new text of the current item from raising a signal.
        window_.register_retranslation([guard = QPointer<QComboBox>(combo), texts, count] {
            if (guard == nullptr || guard->count() < count) {
                return;
            }
            const QSignalBlocker blocker(guard.data());
            for (int item = 0; item < count; ++item) {
                guard->setItemText(item, window_text(texts[item]));
            }
        });
        return combo;
    };
    build.label("Range:", kToneTools);
    tone_range_combo_ = choice_combo("localToneRangeCombo", 92, kToneRangeTexts, 3, s.tone_range, kToneTools);
    // An index below 0 means that nothing is selected, as after a combo is cleared; the stored
    // range is kept then.
    connect(tone_range_combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || tone_range_combo_ == nullptr) {
            return;
        }
        // The number is cast straight to LocalToneRange and also picks the token on saving, so it
        // must stay within 0 to 2 and the enum must use the same order.
        toning_.tone_range = std::clamp(tone_range_combo_->itemData(index).toInt(), 0, 2);
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_local_tone_range(static_cast<LocalToneRange>(toning_.tone_range));
        }
        save_window_tool_settings();
        refresh_document_info_of(window_);
    });
    build.separator(kToneTools);
    protect_tones_check_ = build.check("Protect Tones", "localProtectTonesCheck", s.protect_tones);
    bind_tooltip(protect_tones_check_, "Preserve local color differences while lightening or darkening");
    build.add(protect_tones_check_, kToneTools);
    connect(protect_tones_check_, &QCheckBox::toggled, this, [this](bool on) {
        toning_.protect_tones = on;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_local_protect_tones(on);
        }
        save_window_tool_settings();
    });

    build.label("Mode:", {T::Sponge});
    sponge_mode_combo_ = choice_combo("spongeModeCombo", 94, kSpongeTexts, 2, s.sponge_mode, {T::Sponge});
    connect(sponge_mode_combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || sponge_mode_combo_ == nullptr) {
            return;
        }
        // Works like the tone range with two entries: 0 is saturate and 1 is desaturate, both in
        // the tokens and in the cast to SpongeMode.
        toning_.sponge_mode = std::clamp(sponge_mode_combo_->itemData(index).toInt(), 0, 1);
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_sponge_mode(static_cast<SpongeMode>(toning_.sponge_mode));
        }
        save_window_tool_settings();
        refresh_document_info_of(window_);
    });
    build.separator({T::Sponge});
    vibrance_check_ = build.check("Vibrance", "spongeVibranceCheck", s.vibrance);
    bind_tooltip(vibrance_check_, "Reduce the adjustment on colors that are already strongly saturated");
    build.add(vibrance_check_, {T::Sponge});
    connect(vibrance_check_, &QCheckBox::toggled, this, [this](bool on) {
        toning_.vibrance = on;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_sponge_vibrance(on);
        }
        save_window_tool_settings();
    });
}

// The value is clamped and stored first, so the canvas and both fields get the same number: 0
// becomes 1 and 140 becomes 100. A call that does not come from the spin box moves the controls
// too.
void OptionsBar::set_red_eye_pupil_size(int percent) {
    toning_.pupil_size = std::clamp(percent, 1, 100);
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_red_eye_pupil_size(toning_.pupil_size);
    }
    sync_red_eye_controls();
    schedule_window_tool_settings_save();
}

void OptionsBar::set_red_eye_darken_amount(int percent) {
    toning_.darken_amount = std::clamp(percent, 1, 100);
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_red_eye_darken_amount(toning_.darken_amount);
    }
    sync_red_eye_controls();
    schedule_window_tool_settings_save();
}

// Rewrites both pairs, though a setter changes only one; the other pair simply receives the value
// it already stands for.
void OptionsBar::sync_red_eye_controls() {
    set_spin_quietly(red_eye_pupil_spin_, toning_.pupil_size);
    set_slider_quietly(red_eye_pupil_slider_, toning_.pupil_size);
    set_spin_quietly(red_eye_darken_spin_, toning_.darken_amount);
    set_slider_quietly(red_eye_darken_slider_, toning_.darken_amount);
}

void OptionsBar::sync_toning_controls() {
    sync_red_eye_controls();
    set_spin_quietly(local_strength_spin_, toning_.strength);
    select_combo_data(tone_range_combo_, toning_.tone_range);
    set_check_quietly(protect_tones_check_, toning_.protect_tones);
    select_combo_data(sponge_mode_combo_, toning_.sponge_mode);
    set_check_quietly(vibrance_check_, toning_.vibrance);
}

// Hands over the whole set at once, for a canvas that missed the single changes. Null is accepted,
// which lets load_toning pass the active canvas without checking it.
void OptionsBar::apply_toning_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    const ToningSettings& s = toning_;
    canvas->set_red_eye_pupil_size(s.pupil_size);
    canvas->set_red_eye_darken_amount(s.darken_amount);
    canvas->set_local_adjustment_strength(s.strength);
    canvas->set_local_tone_range(static_cast<LocalToneRange>(s.tone_range));
    canvas->set_local_protect_tones(s.protect_tones);
    canvas->set_sponge_mode(static_cast<SpongeMode>(s.sponge_mode));
    canvas->set_sponge_vibrance(s.vibrance);
}

// Fills all of toning_ before anything is told about it, so the canvas and the controls see one
// complete set.
void OptionsBar::load_toning(const QSettings& settings) {
    ToningSettings& s = toning_;
    s.pupil_size = stored_int(settings, "tools/redEyePupilSize", 50, 1, 100);
    s.darken_amount = stored_int(settings, "tools/redEyeDarkenAmount", 50, 1, 100);
    s.strength = defaulted_int(settings, "tools/localAdjustmentStrength", s.strength, 1, 100);
    const QString range = settings.value(QStringLiteral("tools/localToneRange"), QStringLiteral("midtones")).toString();
    // Only the two outer tokens are tested; midtones, an unknown word and an empty one all end as
    // 1.
    s.tone_range = range == QLatin1String(kToneRangeTokens[0]) ? 0 : range == QLatin1String(kToneRangeTokens[2]) ? 2 : 1;
    s.protect_tones = defaulted_flag(settings, "tools/localProtectTones", s.protect_tones);
    const QString sponge = settings.value(QStringLiteral("tools/spongeMode"), QStringLiteral("desaturate")).toString();
    // Anything other than the saturate token counts as desaturate, which is also the default for a
    // missing key.
    s.sponge_mode = sponge == QLatin1String(kSpongeTokens[0]) ? 0 : 1;
    s.vibrance = defaulted_flag(settings, "tools/spongeVibrance", s.vibrance);
    apply_toning_to_canvas(canvas());
    sync_toning_controls();
}

// The keys and tokens must match those load_toning reads. The clamps keep the table lookups within
// bounds, so a tone_range of 5 would be written as highlights.
void OptionsBar::save_toning(QSettings& settings) const {
    const ToningSettings& s = toning_;
    settings.setValue(QStringLiteral("tools/redEyePupilSize"), s.pupil_size);
    settings.setValue(QStringLiteral("tools/redEyeDarkenAmount"), s.darken_amount);
    settings.setValue(QStringLiteral("tools/localAdjustmentStrength"), s.strength);
    settings.setValue(QStringLiteral("tools/localToneRange"),
                      QLatin1String(kToneRangeTokens[std::clamp(s.tone_range, 0, 2)]));
    settings.setValue(QStringLiteral("tools/localProtectTones"), s.protect_tones);
    settings.setValue(QStringLiteral("tools/spongeMode"), QLatin1String(kSpongeTokens[std::clamp(s.sponge_mode, 0, 1)]));
    settings.setValue(QStringLiteral("tools/spongeVibrance"), s.vibrance);
}

}  // namespace velmor::ui
