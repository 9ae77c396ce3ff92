/*
 * Builds and reads the option controls that export dialogs have in common. Creation functions
 * return records of widget pointers, and the setters and getters take such a record and work on
 * the live widgets, so the widgets themselves hold the state. What a widget cannot show is kept in
 * dynamic properties: the swatch carries its colour, and the keep radio carries the forced flag
 * and the user's own choice during a forced fill. Animation delays cross this interface in
 * milliseconds but are shown in seconds, and GIF timing is rounded to hundredths on the way in and
 * out.
 */
#include "ui/export/save_option_widgets.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_save_options.h"
#include "ui/export/web_export.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Sits on the swatch button and is the value that gets read back; the style sheet only paints it.
constexpr char kColorProperty[] = "velmor.exportBackgroundColor";
// Both this and the next property sit on the keep radio. They are written only for callers that
// keep the radios while forced, so otherwise the flag reads as false.
constexpr char kForcedProperty[] = "velmor.transparencyForced";
constexpr char kUserFillProperty[] = "velmor.transparencyUserFill";

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// GIF alone counts in hundredths; the other kinds share the millisecond path.
bool centiseconds(const AnimationTimingControls& controls) { return controls.kind == AnimationTimingKind::gif; }

// Milliseconds as the whole hundredths a GIF keeps, rounded half up; in 64 bits so that the
// largest delays cannot overflow the rounding.
int delay_centiseconds(int delay_ms) {
    // Division truncates towards zero, so -14 already gives (-14 + 5) / 10 = 0, and -15 would be
    // the first to give -1. Everything below -14 is therefore cut off here.
    if (delay_ms < -14) {
        return 0;
    }
    // 24 ms gives 29 / 10 = 2 and 25 ms gives 30 / 10 = 3. The cap of 65535 hundredths equals the
    // spin box's maximum of 655.35 s.
    return static_cast<int>(std::min<std::int64_t>((std::int64_t{delay_ms} + 5) / 10, 65535));
}

bool forced_state(const TransparencyChoiceWidgets& widgets) {
    return widgets.keep_radio->property(kForcedProperty).toBool();
}

// A forced fill needs a colour whichever radio is checked, so the swatch is then usable even if
// the keep radio still holds the check.
void sync_swatch(const TransparencyChoiceWidgets& widgets, bool forced) {
    widgets.color_swatch->setEnabled(forced || widgets.fill_radio->isChecked());
}

}  // namespace

// Appends the policies with their key as item data, so a selection can be stored and found again
// without depending on the row or the language. The table only marks its strings for translation;
// they are translated in the loop, when the combo is filled.
void add_export_metadata_choices(QComboBox& combo) {
    const struct {
        const char* text;
        metadata::MetadataPolicy policy;
        const char* tool_tip;
    } choices[] = {
        {QT_TRANSLATE_NOOP("QObject", "None"), metadata::MetadataPolicy::none,
         QT_TRANSLATE_NOOP("QObject", "No File Info metadata. The color profile and resolution are kept.")},
        {QT_TRANSLATE_NOOP("QObject", "Basic"), metadata::MetadataPolicy::basic,
         QT_TRANSLATE_NOOP("QObject", "Velmor as the creating application, the export dates and a history entry, as "
                                      "Basic in Preferences writes them. Nothing from the document's File Info.")},
        {QT_TRANSLATE_NOOP("QObject", "Copyright and Contact Info"), metadata::MetadataPolicy::copyright,
         QT_TRANSLATE_NOOP("QObject", "The author, copyright notice and contact details from File Info.")},
        {QT_TRANSLATE_NOOP("QObject", "All"), metadata::MetadataPolicy::all,
         QT_TRANSLATE_NOOP("QObject", "Everything in File Info.")},
    };
    for (const auto& choice : choices) {
        combo.addItem(tr(choice.text), metadata_policy_key(choice.policy));
        // Counted from the end, so the tooltip meets the right row even if the combo already had
        // entries.
        combo.setItemData(combo.count() - 1, tr(choice.tool_tip), Qt::ToolTipRole);
    }
}

QString export_reveal_check_label() { return tr("Show in Finder when done"); }

QString animation_keep_earlier_frames_label() { return tr("Keep earlier frames"); }

// Builds the block row by row in a form inside its own container. GIF gets no forever check and no
// play count, and their null pointers are what the loop count functions test later. Object names
// are the prefix plus a fixed ending, so two blocks in one dialog need different prefixes to be
// told apart.
AnimationTimingControls create_animation_timing_controls(QWidget* parent, AnimationTimingKind kind,
                                                         const QString& name_prefix, int delay_ms, int loop_count,
                                                         bool keep_earlier_frames) {
    AnimationTimingControls controls;
    controls.kind = kind;
    const bool hundredths = centiseconds(controls);
    controls.container = new QWidget(parent);
    controls.form = new QFormLayout(controls.container);
    controls.form->setContentsMargins(0, 0, 0, 0);
    controls.delay_spin = new QDoubleSpinBox(controls.container);
    controls.delay_spin->setObjectName(name_prefix + QStringLiteral("FrameDelaySpin"));
    controls.delay_spin->setSuffix(tr(" s"));
    if (hundredths) {
        // A new double spin box has two decimals, so 655.35 is kept exactly even though the range
        // comes first here.
        controls.delay_spin->setRange(0.0, 655.35);
        controls.delay_spin->setDecimals(2);
        controls.delay_spin->setSingleStep(0.05);
        configure_dialog_spinbox(controls.delay_spin, 96);
    } else {
        // Decimals first, so that the maximum keeps its third decimal.
        controls.delay_spin->setDecimals(3);
        // In milliseconds the maximum is 16777215, which is 2^24 - 1.
        controls.delay_spin->setRange(0.0, 16777.215);
        configure_dialog_spinbox(controls.delay_spin, 110);
    }
    // Must follow the range and the decimals: a new double spin box stops at 99.99, so a delay of
    // 200 s would be cut, and 0.033 s would be rounded to 0.03.
    set_animation_timing_delay_ms(controls, delay_ms);
    controls.form->addRow(tr("Default frame delay:"), controls.delay_spin);

    if (!hundredths) {
        controls.forever_check = new QCheckBox(tr("Forever"), controls.container);
        controls.forever_check->setObjectName(name_prefix + QStringLiteral("ForeverCheck"));
        controls.form->addRow(controls.forever_check);
        controls.play_count_spin = new QSpinBox(controls.container);
        controls.play_count_spin->setObjectName(name_prefix + QStringLiteral("PlayCountSpin"));
        controls.play_count_spin->setRange(1, 65535);
        configure_dialog_spinbox(controls.play_count_spin, 96);
        controls.form->addRow(tr("Play count:"), controls.play_count_spin);
        QSpinBox* spin = controls.play_count_spin;
        // The play count means nothing while looping forever, so it is greyed out but keeps its
        // number for when the check is cleared.
        QObject::connect(controls.forever_check, &QCheckBox::toggled, spin, [spin](bool on) { spin->setEnabled(!on); });
        set_animation_timing_loop_count(controls, loop_count);
    }

    controls.explanation_label = new QLabel(parent);
    controls.explanation_label->setObjectName(name_prefix + QStringLiteral("AnimationExplanationLabel"));
    controls.explanation_label->setWordWrap(true);
    controls.explanation_label->setText(
        hundredths
            ? tr("Each visible top-level layer becomes one frame, with the top layer first. Hidden layers are skipped. "
                 "A layer named \"all\" is drawn in every frame instead of being one, and each layer inside a group "
                 "named \"all\" is its own frame. A layer name ending in a time, like \"blink 0.25s\", overrides the "
                 "default delay for that frame. The animation loops forever.")
            : tr("Each visible top-level layer becomes one frame, with the top layer first. A layer named \"all\" is "
                 "drawn in every frame instead of being one, and each layer inside a group named \"all\" is its own "
                 "frame. A name ending in a time, like \"blink 0.033s\", sets that frame's delay. Play count includes "
                 "the first play."));

    controls.keep_earlier_frames_check = new QCheckBox(animation_keep_earlier_frames_label(), controls.container);
    controls.keep_earlier_frames_check->setObjectName(name_prefix + QStringLiteral("KeepEarlierFramesCheck"));
    controls.keep_earlier_frames_check->setToolTip(
        tr("Each frame is drawn together with the frames before it, so the last frame shows them all. The layers keep "
           "their order in the stack."));
    controls.keep_earlier_frames_check->setChecked(keep_earlier_frames);
    controls.form->addRow(controls.keep_earlier_frames_check);
    return controls;
}

// Shows the delay in seconds. On a GIF block 37 ms becomes 4 hundredths and shows as 0.04; on the
// others 33 ms shows as 0.033. The spin box clamps what lies outside its range, so a negative
// delay becomes 0.
void set_animation_timing_delay_ms(const AnimationTimingControls& controls, int delay_ms) {
    if (centiseconds(controls)) {
        controls.delay_spin->setValue(delay_centiseconds(delay_ms) / 100.0);
    } else {
        controls.delay_spin->setValue(delay_ms / 1000.0);
    }
}

// Reads the spin box back in milliseconds. A GIF block answers multiples of 10, so 37 ms set above
// comes back as 40.
int animation_timing_delay_ms(const AnimationTimingControls& controls) {
    const double seconds = controls.delay_spin->value();
    if (centiseconds(controls)) {
        // Rounding matters because 0.29 * 100 is slightly under 29 in binary floating point, and
        // plain truncation would lose a hundredth. With lround it gives 29, hence 290 ms.
        return static_cast<int>(std::clamp<long>(std::lround(seconds * 100.0), 0, 65535)) * 10;
    }
    return static_cast<int>(std::lround(seconds * 1000.0));
}

void set_animation_timing_loop_count(const AnimationTimingControls& controls, int loop_count) {
    if (controls.forever_check == nullptr) {
        return;
    }
    // Exactly 0 means forever. A negative count leaves the check off and shows as one play, as 1
    // does; 3 shows as 3, and counts above 65535 are clamped by the spin box.
    controls.forever_check->setChecked(loop_count == 0);
    controls.play_count_spin->setValue(loop_count < 2 ? 1 : loop_count);
    // Set directly because the toggled signal does not fire when the check already had the wanted
    // state.
    controls.play_count_spin->setEnabled(!controls.forever_check->isChecked());
}

// The null test comes first, so a GIF block answers 0 without touching the widgets it lacks.
int animation_timing_loop_count(const AnimationTimingControls& controls) {
    if (controls.forever_check == nullptr || controls.forever_check->isChecked()) {
        return 0;
    }
    return controls.play_count_spin->value();
}

// Stores the colour and repaints the button with it. The style selects the button by object name,
// so the name must be set before this is called, and a later rename needs another call. Alpha
// stays in the property but does not reach the painted rgb() value.
void set_export_background_color(QPushButton& swatch, QColor color) {
    swatch.setProperty(kColorProperty, QVariant::fromValue(color));
    set_themed_style(
        swatch, QStringLiteral("QPushButton#%4 { background: rgb(%1, %2, %3); border: 1px solid @dlg_neutral_border; "
                               "border-radius: 3px; padding: 0; min-width: 49px; max-width: 49px; min-height: 24px; "
                               "max-height: 24px; } QPushButton#%4:hover { border-color: @dlg_neutral_border_bright; } "
                               "QPushButton#%4:disabled { background: @field_bg_disabled; border-color: "
                               "@field_border_disabled; }")
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue())
                    .arg(swatch.objectName()));
}

// A button that never got a colour yields an invalid QColor from the missing property, which is
// replaced by white.
QColor export_background_color(const QPushButton& swatch) {
    const QColor color = swatch.property(kColorProperty).value<QColor>();
    return color.isValid() ? color : QColor(Qt::white);
}

// Builds the two radios and the swatch, puts them in one line or two, and connects them. The
// record returned still has keep_radios_when_forced off, so a caller that wants that behaviour
// sets it afterwards and calls set_transparency_choice_forced_fill again. `dialog` is captured by
// reference as the colour picker's parent and is also the connection's context, so the handler
// goes away with it.
TransparencyChoiceWidgets add_transparency_choice(QVBoxLayout* layout, QWidget* parent, QWidget& dialog,
                                                  const QString& name_prefix, QColor color, bool fill,
                                                  bool forced_fill, std::function<void()> on_change,
                                                  bool side_by_side) {
    TransparencyChoiceWidgets widgets;
    widgets.keep_radio = new QRadioButton(tr("Keep transparent"), parent);
    widgets.keep_radio->setObjectName(name_prefix + QStringLiteral("KeepTransparencyRadio"));
    widgets.fill_row = new QWidget(parent);
    auto* row = new QHBoxLayout(widgets.fill_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    widgets.fill_radio = new QRadioButton(tr("Fill with:"), widgets.fill_row);
    widgets.fill_radio->setObjectName(name_prefix + QStringLiteral("FillTransparencyRadio"));
    widgets.background_label = new QLabel(tr("Background:"), widgets.fill_row);
    widgets.background_label->setObjectName(name_prefix + QStringLiteral("BackgroundLabel"));
    widgets.color_swatch = new QPushButton(widgets.fill_row);
    widgets.color_swatch->setObjectName(name_prefix + QStringLiteral("BackgroundColorSwatch"));
    widgets.color_swatch->setAccessibleName(tr("Background color"));
    widgets.color_swatch->setToolTip(tr("Choose background color"));
    widgets.color_swatch->setCursor(Qt::PointingHandCursor);
    widgets.color_swatch->setFocusPolicy(Qt::StrongFocus);
    widgets.color_swatch->setFixedSize(49, 24);
    row->addWidget(widgets.fill_radio);
    row->addWidget(widgets.background_label);
    row->addWidget(widgets.color_swatch);
    row->addStretch();

    // The radios have different parents, so Qt's automatic exclusivity among siblings would not
    // link them; the group does.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    group->addButton(widgets.keep_radio);
    group->addButton(widgets.fill_radio);
    // Needs the object name given above, because the style sheet selects by it.
    set_export_background_color(*widgets.color_swatch, color.isValid() ? color : QColor(Qt::white));
    (fill || forced_fill ? widgets.fill_radio : widgets.keep_radio)->setChecked(true);

    if (side_by_side) {
        auto* line = new QWidget(parent);
        auto* line_layout = new QHBoxLayout(line);
        line_layout->setContentsMargins(0, 0, 0, 0);
        line_layout->setSpacing(16);
        line_layout->addWidget(widgets.keep_radio);
        line_layout->addWidget(widgets.fill_row, 1);
        layout->addWidget(line);
    } else {
        layout->addWidget(widgets.keep_radio);
        layout->addWidget(widgets.fill_row);
    }
    // Runs before the signals are connected, so building the controls does not call on_change.
    set_transparency_choice_forced_fill(widgets, forced_fill);

    // The handler outlives this function, so it gets its own copy of the pointers.
    const TransparencyChoiceWidgets copy = widgets;
    // Listening to one radio is enough: with an exclusive pair, each switch toggles the fill radio
    // once, so on_change runs once and not twice.
    QObject::connect(widgets.fill_radio, &QRadioButton::toggled, widgets.color_swatch, [copy, on_change] {
        // A hidden keep radio marks the forced fill. isHidden is true only after an explicit hide,
        // whereas isVisible would also be false before the dialog is shown.
        copy.color_swatch->setEnabled(copy.fill_radio->isChecked() || copy.keep_radio->isHidden());
        if (on_change) {
            on_change();
        }
    });
    QPushButton* swatch = widgets.color_swatch;
    QObject::connect(swatch, &QPushButton::clicked, &dialog, [swatch, &dialog, on_change] {
        const QColor before = export_background_color(*swatch);
        // The picker's proposals repaint the swatch live without calling on_change. Afterwards the
        // swatch gets the chosen colour, or the earlier one if the picker was cancelled.
        const std::optional<QColor> chosen =
            request_velmor_color(&dialog, before, tr("Export Background Color"),
                                 [swatch](const QColor& proposed) { set_export_background_color(*swatch, proposed); });
        set_export_background_color(*swatch, chosen.value_or(before));
        // Confirming the same colour counts as no change, so listeners are not called for nothing.
        if (chosen && *chosen != before && on_change) {
            on_change();
        }
    });
    return widgets;
}

// Switches the forced fill in one of two ways. By default the radios are hidden, a plain label
// takes their place, and their checks stay as they were. With keep_radios_when_forced the fill
// radio is checked for the user, the keep radio is disabled, and the user's own choice is put
// aside until the force ends.
void set_transparency_choice_forced_fill(const TransparencyChoiceWidgets& widgets, bool forced) {
    if (!widgets.keep_radios_when_forced) {
        widgets.keep_radio->setVisible(!forced);
        widgets.fill_radio->setVisible(!forced);
        widgets.background_label->setVisible(forced);
        sync_swatch(widgets, forced);
        return;
    }
    // Acts on a change only. A second call with `forced` true would otherwise record the forced
    // check as the user's choice and lose the real one.
    if (forced != forced_state(widgets)) {
        // Blocking keeps on_change quiet, since the user did not switch anything. It also silences
        // the swatch handler, which is why the swatch is synced at the end.
        const QSignalBlocker keep_blocker(widgets.keep_radio);
        const QSignalBlocker fill_blocker(widgets.fill_radio);
        if (forced) {
            // Saved before the next line overwrites it. Example: with keep checked this stores
            // false, fill is then checked, and ending the force checks keep again.
            widgets.keep_radio->setProperty(kUserFillProperty, widgets.fill_radio->isChecked());
            widgets.fill_radio->setChecked(true);
        } else {
            const bool user_fill = widgets.keep_radio->property(kUserFillProperty).toBool();
            (user_fill ? widgets.fill_radio : widgets.keep_radio)->setChecked(true);
        }
        widgets.keep_radio->setProperty(kForcedProperty, forced);
    }
    // An earlier call, such as the one at creation, may have hidden the radios, so they are shown
    // again here.
    widgets.keep_radio->setVisible(true);
    widgets.fill_radio->setVisible(true);
    widgets.keep_radio->setEnabled(!forced);
    widgets.background_label->setVisible(false);
    sync_swatch(widgets, forced);
}

// Answers the user's choice and not the forced result, so during a forced fill with the radios
// kept this can be false although the fill radio is checked.
bool transparency_choice_fills(const TransparencyChoiceWidgets& widgets) {
    if (forced_state(widgets)) {
        return widgets.keep_radio->property(kUserFillProperty).toBool();
    }
    return widgets.fill_radio->isChecked();
}

// During such a forced fill only the stored choice changes and no signal is sent. Otherwise
// checking the other radio runs the toggled handler, and with it on_change.
void set_transparency_choice_fills(const TransparencyChoiceWidgets& widgets, bool fill) {
    if (forced_state(widgets)) {
        widgets.keep_radio->setProperty(kUserFillProperty, fill);
        return;
    }
    (fill ? widgets.fill_radio : widgets.keep_radio)->setChecked(true);
}

// The colour is available while transparency is kept too, so it survives switching back and forth.
QColor transparency_choice_color(const TransparencyChoiceWidgets& widgets) {
    return export_background_color(*widgets.color_swatch);
}

// Repaints the swatch without calling on_change; a caller that needs the update does it itself.
void set_transparency_choice_color(const TransparencyChoiceWidgets& widgets, QColor color) {
    set_export_background_color(*widgets.color_swatch, color);
}

// Clears first, so the combo can be filled again without doubled rows. The ids are the item data,
// so the selection does not depend on the translated texts.
void populate_pdf_image_quality_combo(QComboBox& combo, const QString& selected_id) {
    combo.clear();
    combo.addItem(tr("Lossless (largest file)"), QStringLiteral("lossless"));
    combo.addItem(tr("High quality JPEG"), QStringLiteral("high"));
    combo.addItem(tr("Medium quality JPEG"), QStringLiteral("medium"));
    combo.addItem(tr("Low quality JPEG (smallest file)"), QStringLiteral("low"));
    combo.setToolTip(tr("How image data is stored in the PDF. Gray pages are written as one channel either way. Pages "
                        "that keep editable shapes or text use a fixed high JPEG quality for every lossy choice."));
    int index = combo.findData(selected_id);
    if (index < 0) {
        index = combo.findData(QStringLiteral("high"));
    }
    // setCurrentIndex(-1) would leave the combo blank, so the first row is the last resort.
    combo.setCurrentIndex(std::max(index, 0));
}

QString pdf_keep_original_images_label() { return tr("Keep original image data for unchanged PDF pages"); }

// The text speaks of the quality "above", so the check belongs below the quality combo in a
// dialog.
QString pdf_keep_original_images_tooltip() {
    return tr("A page that was imported from a PDF and has not visibly changed is written with the image data it came "
              "with: no quality loss and the original file size. Unchecked, every page is encoded again at the "
              "quality above.");
}

QString pdf_searchable_text_label() { return tr("Include recognized text so the PDF can be searched"); }

QString pdf_searchable_text_tooltip() {
    return tr("The text in the document's Recognized Text groups, shown or hidden, is written invisibly over each page "
              "image, one line at a time, so a PDF reader can find, select and copy it. A match inside a long line is "
              "highlighted approximately.");
}

// The style is appended so that it adds to what the box already has. The right padding keeps the
// number clear of the arrows.
void show_dialog_spin_step_buttons(QAbstractSpinBox* spin) {
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    append_themed_style(*spin, dialog_spinbox_button_style() +
                                   QStringLiteral(" QSpinBox, QDoubleSpinBox { padding-right: 30px; }"));
}

// Creates the button from the shared preset list and, if the parent has a box layout, replaces the
// spin box there with a row holding both. With another layout, such as a form, the button is made
// but not placed, so the caller must place the one returned.
QWidget* add_quality_presets_button(QSpinBox* spin, const QString& name_prefix) {
    std::vector<SpinPreset> presets;
    for (const WebExportQualityPreset& preset : web_export_quality_presets()) {
        presets.push_back({tr(preset.label), preset.quality});
    }
    QWidget* parent = spin->parentWidget();
    QToolButton* button =
        make_spin_presets_button(spin, parent, name_prefix + QStringLiteral("Button"),
                                 name_prefix + QStringLiteral("Menu"), tr("Quality presets"), presets);
    append_themed_style(*button, spin_presets_button_style());
    if (auto* box = parent != nullptr ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr) {
        // Read before the removal, which would lose the position. A spin box at index 2 gets its
        // row at index 2; if it is not directly in this layout the index is -1 and the row goes to
        // the end.
        const int at = box->indexOf(spin);
        box->removeWidget(spin);
        auto* pair = new QHBoxLayout();
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(1);
        pair->addWidget(spin);
        pair->addWidget(button);
        box->insertLayout(at < 0 ? box->count() : at, pair);
    }
    return button;
}

}  // namespace velmor::ui
