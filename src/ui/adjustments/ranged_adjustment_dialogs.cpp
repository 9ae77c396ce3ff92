// The dialogs that show one part of their record at a time: Color Balance
// (a tone range), Channel Mixer (an output row) and Selective Color (a colour
// range). A switch stores the visible values into the part being left, loads
// the new part quietly and delivers one preview.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <array>
#include <memory>

#include "core/adjust/channel_mixer_selective_color.h"
#include "ui/adjustments/adjustment_dialogs.h"

namespace velmor::ui {

namespace {

// The disambiguation lets one English word have two translations, as with "Black" for the ink in
// Selective Color.
QString tr_q(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("QObject", text, disambiguation);
}

// ---- Color Balance

const std::array<QString, 3> kBalanceRows{QStringLiteral("colorBalanceCyanRed"),
                                          QStringLiteral("colorBalanceMagentaGreen"),
                                          QStringLiteral("colorBalanceYellowBlue")};

// The limits match the slider rows of the dialog, so a stored 150 becomes 100 before it is shown.
[[nodiscard]] ColorBalanceTone clamped(ColorBalanceTone tone) noexcept {
    tone.cyan_red = std::clamp(tone.cyan_red, -100, 100);
    tone.magenta_green = std::clamp(tone.magenta_green, -100, 100);
    tone.yellow_blue = std::clamp(tone.yellow_blue, -100, 100);
    return tone;
}

// Spin boxes are matched by position, in the order of kBalanceRows. A missing row reads as 0.
[[nodiscard]] ColorBalanceTone tone_from(const RowSpinBoxes& spins) {
    ColorBalanceTone tone;
    tone.cyan_red = spins.size() > 0 ? spins[0]->value() : 0;
    tone.magenta_green = spins.size() > 1 ? spins[1]->value() : 0;
    tone.yellow_blue = spins.size() > 2 ? spins[2]->value() : 0;
    return tone;
}

// Shared by the dialog's callbacks through a shared_ptr. The working entry for the range on show
// is out of date until a switch stores it; read fills in the live values.
struct BalanceState {
    ColorBalanceAdjustment working;
    // Must match the tone that request_color_balance_settings puts in the rows at the start, which
    // is the midtones.
    ColorBalanceToneRange range = ColorBalanceToneRange::midtones;
    // Owned by the dialog, and null until the extra callback creates it.
    QCheckBox* preserve = nullptr;
};

// Sets the rows without change signals, which would otherwise send a preview for each of them. The
// caller sends the single one.
void load_balance_range(QDialog& dialog, const BalanceState& state, const RowSpinBoxes& spins) {
    const ColorBalanceTone tone = state.working.tone(state.range);
    const std::array<int, 3> values{tone.cyan_red, tone.magenta_green, tone.yellow_blue};
    for (std::size_t i = 0; i < std::min<std::size_t>(3, spins.size()); ++i) {
        set_row_value_quietly(dialog, kBalanceRows[i], spins[i], values[i]);
    }
}

// ---- Channel Mixer

const std::array<QString, 4> kMixerRows{QStringLiteral("channelMixerRed"), QStringLiteral("channelMixerGreen"),
                                        QStringLiteral("channelMixerBlue"), QStringLiteral("channelMixerConstant")};

// Returns a reference into the record passed in, so writing through it changes that record.
// Monochrome wins over the channel: channel 2 gives gray while it is on and blue again once it is
// off. A channel other than 1 or 2 gives red.
[[nodiscard]] ChannelMixerRow& active_row(ChannelMixerAdjustment& record, int channel) noexcept {
    if (record.monochrome) {
        return record.gray;
    }
    return channel == 1 ? record.green : channel == 2 ? record.blue : record.red;
}

// The member order must follow kMixerRows: red, green, blue, constant. Rows without a spin box
// keep their stored value.
void store_mixer_row(ChannelMixerRow& row, const RowSpinBoxes& spins) {
    std::array<std::int32_t*, 4> members{&row.from_red, &row.from_green, &row.from_blue, &row.constant};
    for (std::size_t i = 0; i < std::min<std::size_t>(4, spins.size()); ++i) {
        *members[i] = spins[i]->value();
    }
}

// The channel is kept while monochrome is on, so turning it off returns to the same output row.
struct MixerState {
    ChannelMixerAdjustment working;
    int channel = 0;
};

// The row is picked by the state as it is now, so channel and monochrome must be updated before
// the call.
void load_mixer_row(QDialog& dialog, MixerState& state, const RowSpinBoxes& spins) {
    const ChannelMixerRow& row = active_row(state.working, state.channel);
    const std::array<int, 4> values{row.from_red, row.from_green, row.from_blue, row.constant};
    for (std::size_t i = 0; i < std::min<std::size_t>(4, spins.size()); ++i) {
        set_row_value_quietly(dialog, kMixerRows[i], spins[i], values[i]);
    }
}

// ---- Selective Color

const std::array<QString, 4> kSelectiveRows{QStringLiteral("selectiveColorCyan"),
                                            QStringLiteral("selectiveColorMagenta"),
                                            QStringLiteral("selectiveColorYellow"),
                                            QStringLiteral("selectiveColorBlack")};

// The order is that of kSelectiveRows; a swap here would save one ink's value under another.
void store_correction(SelectiveColorCorrection& correction, const RowSpinBoxes& spins) {
    std::array<std::int32_t*, 4> members{&correction.cyan, &correction.magenta, &correction.yellow,
                                         &correction.black};
    for (std::size_t i = 0; i < std::min<std::size_t>(4, spins.size()); ++i) {
        *members[i] = spins[i]->value();
    }
}

// The range is an index into working.corrections and follows the order of the combo's entries,
// with 0 for the reds.
struct SelectiveState {
    SelectiveColorAdjustment working;
    int range = 0;
};

}  // namespace

std::optional<ColorBalanceAdjustment> request_color_balance_settings(
    QWidget* parent, const AdjustmentPreview<ColorBalanceAdjustment>& on_preview, ColorBalanceAdjustment initial) {
    // The spin boxes limit only the range on show, so the two hidden ones have to be clamped here.
    for (const ColorBalanceToneRange range :
         {ColorBalanceToneRange::shadows, ColorBalanceToneRange::midtones, ColorBalanceToneRange::highlights}) {
        initial.set_tone(range, clamped(initial.tone(range)));
    }
    // The callbacks below outlive their own scopes inside the dialog's connections; each holds a
    // share of the state.
    auto state = std::make_shared<BalanceState>();
    state->working = initial;
    const ColorBalanceTone mid = initial.tone(ColorBalanceToneRange::midtones);
    const std::vector<SliderRowSetup> rows{
        {tr_q("Cyan / Red"), kBalanceRows[0], -100, 100, mid.cyan_red, QString(), true},
        {tr_q("Magenta / Green"), kBalanceRows[1], -100, 100, mid.magenta_green, QString(), true},
        {tr_q("Yellow / Blue"), kBalanceRows[2], -100, 100, mid.yellow_blue, QString(), true},
    };
    // Builds the complete record without changing the state: stored ranges, the live rows for the
    // current range, and the check box. The null test covers a read before the box exists; the
    // stored flag is used then.
    const auto read = [state](const RowSpinBoxes& spins) {
        ColorBalanceAdjustment record = state->working;
        record.set_tone(state->range, tone_from(spins));
        if (state->preserve != nullptr) {
            record.preserve_luminosity = state->preserve->isChecked();
        }
        return record;
    };
    // Adds the widgets that the plain slider dialog lacks. It keeps its own copy of initial, as
    // Reset has to go back to the opening values however often working changes.
    const auto extra = [state, initial](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                                        const std::function<void()>& preview_now) {
        auto* tabs = new QTabBar(&dialog);
        tabs->setObjectName(QStringLiteral("colorBalanceToneTabs"));
        tabs->setDrawBase(false);
        tabs->setExpanding(true);
        tabs->setFocusPolicy(Qt::StrongFocus);
        for (const char* text : {"Shadows", "Midtones", "Highlights"}) {
            tabs->addTab(tr_q(text));
        }
        // Set before the handler is connected, so it causes no store or preview. The cast needs
        // the enum values to follow the tab order.
        tabs->setCurrentIndex(static_cast<int>(state->range));
        if (auto* top = qobject_cast<QVBoxLayout*>(dialog.layout())) {
            top->insertWidget(0, tabs);
        }
        auto* preserve = new QCheckBox(tr_q("Preserve Luminosity"), &dialog);
        preserve->setObjectName(QStringLiteral("colorBalancePreserveLuminosityCheck"));
        preserve->setChecked(initial.preserve_luminosity);
        state->preserve = preserve;
        auto* reset = new QPushButton(tr_q("Reset"), &dialog);
        reset->setObjectName(QStringLiteral("colorBalanceResetButton"));
        reset->setToolTip(tr_q("Restore the settings the dialog opened with"));
        // Keeps Enter from pressing Reset and throwing away the edits.
        reset->setAutoDefault(false);
        form->addRow(QString(), track_aligned_row(preserve, reset));
        // The colours at the left and right ends of each track, in row order: -100 on the first
        // row is cyan, +100 is red.
        const std::array<std::pair<QColor, QColor>, 3> tracks{{
            {QColor(0, 255, 255), QColor(255, 0, 0)},
            {QColor(255, 0, 255), QColor(0, 255, 0)},
            {QColor(255, 255, 0), QColor(0, 0, 255)},
        }};
        for (std::size_t i = 0; i < 3; ++i) {
            // A row whose slider has no gradient track is left as it is.
            if (auto* slider = dynamic_cast<GradientTrackSlider*>(row_slider(dialog, kBalanceRows[i]))) {
                slider->set_stops({{0.0, tracks[i].first}, {1.0, tracks[i].second}});
            }
        }
        // The spins are captured by value because the parameter is a reference that ends with this
        // callback; the copy holds the same widgets.
        QObject::connect(tabs, &QTabBar::currentChanged, &dialog, [&dialog, state, spins, preview_now](int index) {
            // Must come before range changes. Going from Midtones to Shadows with 20 on the first
            // row stores 20 in the midtones and then loads the shadows; in the other order the 20
            // would overwrite the shadows.
            state->working.set_tone(state->range, tone_from(spins));
            if (state->preserve != nullptr) {
                state->working.preserve_luminosity = state->preserve->isChecked();
            }
            // QTabBar can report -1 for no current tab, which becomes 0 here.
            state->range = static_cast<ColorBalanceToneRange>(std::clamp(index, 0, 2));
            load_balance_range(dialog, *state, spins);
            preview_now();
        });
        QObject::connect(preserve, &QCheckBox::toggled, &dialog, [preview_now](bool) { preview_now(); });
        QObject::connect(reset, &QPushButton::clicked, &dialog, [&dialog, state, spins, preview_now, initial] {
            // Restores all three ranges, not just the one on show, and stays on the current tab.
            state->working = initial;
            if (state->preserve != nullptr) {
                // Without the blocker the check box would send a preview of its own, before the
                // rows are loaded.
                const QSignalBlocker quiet(state->preserve);
                state->preserve->setChecked(initial.preserve_luminosity);
            }
            load_balance_range(dialog, *state, spins);
            preview_now();
        });
        // Chains the focus from the tabs through each row's slider and spin box to Preserve
        // Luminosity, Reset and Preview. The widgets were created in another order, which Qt would
        // follow by default.
        QWidget* previous = tabs;
        for (QSpinBox* spin : spins) {
            QWidget* row = spin->parentWidget();
            // The slider is looked up through the row widget that it shares with the spin box; a
            // row without one goes straight to the spin box.
            if (auto* slider = row != nullptr ? row->findChild<QSlider*>() : nullptr) {
                QWidget::setTabOrder(previous, slider);
                previous = slider;
            }
            QWidget::setTabOrder(previous, spin);
            previous = spin;
        }
        QWidget::setTabOrder(previous, preserve);
        QWidget::setTabOrder(preserve, reset);
        if (auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("colorBalancePreviewCheck"))) {
            QWidget::setTabOrder(reset, check);
        }
    };
    return request_adjustment_settings_dialog<ColorBalanceAdjustment>(
        parent, QStringLiteral("velmorColorBalanceDialog"), tr_q("Color Balance"),
        QStringLiteral("colorBalancePreviewCheck"), rows, read, on_preview, extra);
}

std::optional<ChannelMixerAdjustment> request_channel_mixer_settings(
    QWidget* parent, const AdjustmentPreview<ChannelMixerAdjustment>& on_preview, ChannelMixerAdjustment initial) {
    // Includes the gray row and the rows not on show, which no spin box would limit.
    for (ChannelMixerRow* row : {&initial.red, &initial.green, &initial.blue, &initial.gray}) {
        *row = clamp_channel_mixer_row(*row);
    }
    auto state = std::make_shared<MixerState>();
    state->working = initial;
    // A copy of the row shown first: red, or gray if the record opens in monochrome.
    const ChannelMixerRow start = active_row(state->working, 0);
    const QString percent = QStringLiteral(" %");
    const std::vector<SliderRowSetup> rows{
        {tr_q("Red"), kMixerRows[0], -200, 200, start.from_red, percent, false},
        {tr_q("Green"), kMixerRows[1], -200, 200, start.from_green, percent, false},
        {tr_q("Blue"), kMixerRows[2], -200, 200, start.from_blue, percent, false},
        {tr_q("Constant"), kMixerRows[3], -200, 200, start.constant, percent, false},
    };
    // Writes the live values into a copy, so reading for a preview leaves the stored rows alone.
    // The monochrome flag needs no reading from its box, since the toggle handler keeps it
    // current.
    const auto read = [state](const RowSpinBoxes& spins) {
        ChannelMixerAdjustment record = state->working;
        store_mixer_row(active_row(record, state->channel), spins);
        return record;
    };
    const auto extra = [state](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                               const std::function<void()>& preview_now) {
        auto* output = new QComboBox(&dialog);
        output->setObjectName(QStringLiteral("channelMixerOutputCombo"));
        output->addItems({tr_q("Red"), tr_q("Green"), tr_q("Blue")});
        form->insertRow(0, tr_q("Output Channel:"), output);
        auto* mono = new QCheckBox(tr_q("Monochrome"), &dialog);
        mono->setObjectName(QStringLiteral("channelMixerMonochromeCheck"));
        mono->setChecked(state->working.monochrome);
        // In monochrome the gray row is the only one edited, so there is no output channel to
        // choose.
        output->setEnabled(!state->working.monochrome);
        form->addRow(QString(), mono);
        // Connected after the entries are added, as the first entry moves the index from -1 to 0
        // and would fire the handler.
        QObject::connect(output, &QComboBox::currentIndexChanged, &dialog,
                         [&dialog, state, spins, preview_now](int index) {
                             // Stores under the old channel before it changes; active_row would
                             // otherwise return the row being entered.
                             store_mixer_row(active_row(state->working, state->channel), spins);
                             state->channel = std::clamp(index, 0, 2);
                             load_mixer_row(dialog, *state, spins);
                             preview_now();
                         });
        QObject::connect(mono, &QCheckBox::toggled, &dialog, [&dialog, state, spins, preview_now, output](bool on) {
            // Must run before the flag flips, because active_row chooses by it. Ticking the box on
            // Blue saves the values to blue and then shows gray; unticking it saves them to gray
            // and shows blue again.
            store_mixer_row(active_row(state->working, state->channel), spins);
            state->working.monochrome = on;
            output->setEnabled(!on);
            load_mixer_row(dialog, *state, spins);
            preview_now();
        });
    };
    return request_adjustment_settings_dialog<ChannelMixerAdjustment>(
        parent, QStringLiteral("velmorChannelMixerDialog"), tr_q("Channel Mixer"),
        QStringLiteral("channelMixerPreviewCheck"), rows, read, on_preview, extra);
}

std::optional<SelectiveColorAdjustment> request_selective_color_settings(
    QWidget* parent, const AdjustmentPreview<SelectiveColorAdjustment>& on_preview,
    SelectiveColorAdjustment initial) {
    auto state = std::make_shared<SelectiveState>();
    state->working = clamp_selective_color(initial);
    // Matches range 0 and the combo's first entry, so the rows, the state and the combo agree when
    // the dialog opens.
    const SelectiveColorCorrection& reds = state->working.corrections[0];
    const QString percent = QStringLiteral(" %");
    const std::vector<SliderRowSetup> rows{
        {tr_q("Cyan"), kSelectiveRows[0], -100, 100, reds.cyan, percent, false},
        {tr_q("Magenta"), kSelectiveRows[1], -100, 100, reds.magenta, percent, false},
        {tr_q("Yellow"), kSelectiveRows[2], -100, 100, reds.yellow, percent, false},
        {tr_q("Black", "ink"), kSelectiveRows[3], -100, 100, reds.black, percent, false},
    };
    // Overlays the visible inks on a copy. The method is taken from the state, which the radio
    // handler keeps up to date.
    const auto read = [state](const RowSpinBoxes& spins) {
        SelectiveColorAdjustment record = state->working;
        store_correction(record.corrections[static_cast<std::size_t>(state->range)], spins);
        return record;
    };
    const auto extra = [state](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                               const std::function<void()>& preview_now) {
        auto* ranges = new QComboBox(&dialog);
        ranges->setObjectName(QStringLiteral("selectiveColorRangeCombo"));
        // Each position is the index into corrections, so the order is part of the data and must
        // not be changed for looks.
        for (const char* text :
             {"Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas", "Whites", "Neutrals", "Blacks"}) {
            ranges->addItem(tr_q(text));
        }
        form->insertRow(0, tr_q("Colors:", "selective color range"), ranges);
        // Radio buttons exclude each other among siblings, so a parent of their own makes these
        // two a separate group.
        auto* holder = new QWidget(&dialog);
        auto* methods = new QHBoxLayout(holder);
        methods->setContentsMargins(0, 0, 0, 0);
        auto* relative = new QRadioButton(tr_q("Relative"), holder);
        relative->setObjectName(QStringLiteral("selectiveColorRelativeRadio"));
        auto* absolute = new QRadioButton(tr_q("Absolute"), holder);
        absolute->setObjectName(QStringLiteral("selectiveColorAbsoluteRadio"));
        (state->working.absolute ? absolute : relative)->setChecked(true);
        methods->addWidget(relative);
        methods->addWidget(absolute);
        methods->addStretch(1);
        form->addRow(tr_q("Method:"), holder);
        QObject::connect(ranges, &QComboBox::currentIndexChanged, &dialog,
                         [&dialog, state, spins, preview_now](int index) {
                             // Saves to the range being left, so it has to precede the change of
                             // range.
                             store_correction(state->working.corrections[static_cast<std::size_t>(state->range)],
                                              spins);
                             // Keeps the index within the nine ranges; -1, an empty selection,
                             // becomes 0.
                             state->range = std::clamp(index, 0, 8);
                             const SelectiveColorCorrection& c =
                                 state->working.corrections[static_cast<std::size_t>(state->range)];
                             const std::array<int, 4> values{c.cyan, c.magenta, c.yellow, c.black};
                             for (std::size_t i = 0; i < std::min<std::size_t>(4, spins.size()); ++i) {
                                 // Quiet writes, so the switch ends in the one preview below
                                 // instead of one for each ink.
                                 set_row_value_quietly(dialog, kSelectiveRows[i], spins[i], values[i]);
                             }
                             preview_now();
                         });
        // Listening to one button is enough: choosing Relative unchecks this one and arrives here
        // with on false. Connecting both would send two previews for each change.
        QObject::connect(absolute, &QRadioButton::toggled, &dialog, [state, preview_now](bool on) {
            state->working.absolute = on;
            preview_now();
        });
    };
    return request_adjustment_settings_dialog<SelectiveColorAdjustment>(
        parent, QStringLiteral("velmorSelectiveColorDialog"), tr_q("Selective Color"),
        QStringLiteral("selectiveColorPreviewCheck"), rows, read, on_preview, extra);
}

}  // namespace velmor::ui
