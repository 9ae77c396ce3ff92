/*
 * Builds the Levels editor, runs it until it closes and hands back the edited record or nothing.
 * The spin boxes hold the record of the channel on show, while a local working copy holds the
 * other channels; current_settings merges the two, and show_settings writes a complete value back
 * into the widgets. A syncing flag keeps those writes from being taken for user edits. User
 * changes go through that pair and then to the preview emitter, scheduled for spin box edits,
 * drags and tab switches and flushed at once for single actions such as Auto or a preset. The
 * handlers capture locals by reference, so they depend on the function staying on the stack while
 * the dialog runs.
 */
#include "ui/adjustments/levels_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

#include "core/adjust/levels_curves.h"
#include "formats/presets/levels_preset.h"
#include "ui/adjustments/adjustment_preset_buttons.h"
#include "ui/adjustments/adjustment_preset_combo_p.h"
#include "ui/adjustments/builtin_adjustment_presets.h"
#include "ui/adjustments/levels_controls_p.h"
#include "ui/adjustments/vibrance_dialog.h"
#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// Only the values 1 to 3 count as colours. Composite, and a damaged value such as 7, both give
// false, and the callers then fall back to composite.
bool is_colour_channel(LevelsChannel channel) {
    const auto value = static_cast<std::int32_t>(channel);
    return value >= 1 && value <= 3;
}

// The cast relies on both enums numbering red, green and blue alike. Anything else becomes
// composite, so a histogram lookup always gets a valid channel.
CurvesChannel clipping_channel(LevelsChannel channel) {
    return is_colour_channel(channel) ? static_cast<CurvesChannel>(static_cast<std::int32_t>(channel))
                                      : CurvesChannel::composite;
}

// Returns the pointer it was given, so creation and setup fit in one expression. Ownership stays
// with the parent passed at construction, and a null tip leaves the tooltip unset.
QSpinBox* levels_spin(QSpinBox* spin, const char* name, int minimum, int maximum, int width,
                      const char* tip) {
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    configure_dialog_spinbox(spin, width);
    if (tip != nullptr) {
        spin->setToolTip(tr_q(tip));
    }
    return spin;
}

}  // namespace

// Works on its own copy, so the caller's value is untouched. The channel field passes through
// unchecked, which is why request_levels_settings repairs it separately.
LevelsAdjustment clamp_levels_settings(LevelsAdjustment levels) noexcept {
    set_levels_master_record(levels, clamp_levels_record(levels_master_record(levels)));
    levels.red = clamp_levels_record(levels.red);
    levels.green = clamp_levels_record(levels.green);
    levels.blue = clamp_levels_record(levels.blue);
    return levels;
}

// Walks in from each end until the running count exceeds the clip count. With 10000 samples the
// clip is 10: bins of 5, 5 and 20 at levels 0, 1 and 2 add up to 5, 10 and 30, so black becomes 2.
std::pair<int, int> levels_auto_points(const std::array<std::int32_t, 256>& histogram) noexcept {
    std::int64_t total = 0;
    for (const std::int32_t bin : histogram) {
        // Negative bins count as zero here and in both scans, so the total and the running sums
        // agree.
        total += std::max(bin, 0);
    }
    // The floor of 1 matters for small histograms: 500 samples divide to 0, and a single stray
    // sample would then already set an end point.
    const std::int64_t clip = std::max<std::int64_t>(total / 1000, 1);
    // Stays at 255 if the scan never passes the clip count, as with an empty histogram.
    int black = 255;
    std::int64_t running = 0;
    for (int level = 0; level < 256; ++level) {
        running += std::max(histogram[static_cast<std::size_t>(level)], 0);
        if (running > clip) {
            black = level;
            break;
        }
    }
    // No level is left above black for the second scan, and black + 1 could reach 256, so white is
    // fixed at 255.
    if (black >= 254) {
        return {black, 255};
    }
    // The fallback keeps white above black when nothing further up passes the clip count. With all
    // samples at level 100, black is 100, the scan from 255 down to 102 finds nothing, and white
    // is 101.
    int white = black + 1;
    running = 0;
    for (int level = 255; level >= black + 2; --level) {
        running += std::max(histogram[static_cast<std::size_t>(level)], 0);
        if (running > clip) {
            white = level;
            break;
        }
    }
    return {black, white};
}

std::optional<LevelsAdjustment> request_levels_settings(QWidget* parent,
                                                        const AdjustmentPreview<LevelsAdjustment>& on_preview,
                                                        LevelsAdjustment initial, CurvesHistograms histograms,
                                                        CurvesDialogHooks hooks) {
    initial = clamp_levels_settings(initial);
    // A damaged stored channel would leave the edits reaching no record.
    if (!is_colour_channel(initial.channel)) {
        initial.channel = LevelsChannel::composite;
    }
    // The bins come from the requested channel, but emptiness is judged on the composite, so the
    // channels switch to the placeholder together. A red channel with no samples in a loaded
    // composite is still shown as it is.
    const auto histogram_of = [&histograms](LevelsChannel channel) {
        const std::array<std::uint32_t, 256>& bins = histograms.of(clipping_channel(channel));
        const std::array<std::uint32_t, 256>& composite = histograms.of(CurvesChannel::composite);
        if (std::all_of(composite.begin(), composite.end(), [](std::uint32_t bin) { return bin == 0; })) {
            return placeholder_levels_histogram();
        }
        std::array<std::int32_t, 256> result{};
        for (std::size_t index = 0; index < 256; ++index) {
            // The graph takes signed counts. Capping first turns 3000000000 into 2147483647
            // instead of letting the cast make it negative.
            result[index] = static_cast<std::int32_t>(std::min<std::uint32_t>(bins[index], 0x7fffffffU));
        }
        return result;
    };

    // Lives on the stack, so its child widgets go with it on return; the result must be read from
    // them before that.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorLevelsDialog"));
    dialog.setWindowTitle(tr_q("Levels"));
    auto* outer = new QVBoxLayout(&dialog);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(6);
    outer->addLayout(layout, 1);

    const PresetRows preset_rows = make_preset_rows(dialog, QStringLiteral("levels"));
    QComboBox* combo = preset_rows.combo;
    QWidget* area = preset_rows.area;
    QHBoxLayout* area_layout = preset_rows.area_layout;
    layout->addLayout(preset_rows.form);

    AdjustmentPresetCombo<LevelsAdjustment> presets;
    presets.combo = combo;
    presets.kind = AdjustmentPresetKind::levels;
    for (const LevelsPreset& preset : builtin_levels_presets()) {
        presets.shipped.push_back({QString::fromLatin1(preset.id), tr_q(preset.display_name), preset.settings});
    }
    // The loader and the comparison are set before reload fills the list, so the helper is
    // complete when it first runs.
    presets.load = [](const QString& path) { return alv::read_file(to_filesystem_path(path)); };
    presets.equal = levels_presets_match;
    presets.reload();

    auto* separator = new QFrame(&dialog);
    separator->setObjectName(QStringLiteral("levelsPresetSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    layout->addWidget(separator);

    const std::array<QString, 4> channel_names{tr_q("RGB"), tr_q("Red"), tr_q("Green"), tr_q("Blue")};
    auto* tabs = new QTabBar(&dialog);
    tabs->setObjectName(QStringLiteral("levelsChannelTabs"));
    tabs->setDrawBase(false);
    tabs->setExpanding(true);
    for (const QString& name : channel_names) {
        tabs->addTab(name);
    }
    set_channel_tab_swatches(*tabs);
    layout->addWidget(tabs);

    auto* input_row = new QHBoxLayout;
    auto* input_label = new QLabel(tr_q("Input Levels:"), &dialog);
    input_label->setObjectName(QStringLiteral("levelsInputLabel"));
    auto* auto_button = new QPushButton(tr_q("Auto"), &dialog);
    auto_button->setObjectName(QStringLiteral("levelsAutoButton"));
    // Push buttons in a QDialog are auto-default; without this, Enter could press Auto instead of
    // OK.
    auto_button->setAutoDefault(false);
    input_row->addWidget(input_label);
    input_row->addStretch(1);
    input_row->addWidget(auto_button);
    layout->addLayout(input_row);

    auto* graph = new LevelsInputGraph(&dialog);
    graph->setObjectName(QStringLiteral("levelsInputGraph"));
    graph->setMinimumSize(272, 116);
    graph->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    graph->setMouseTracking(true);
    graph->set_histogram(histogram_of(initial.channel));
    graph->set_channel(initial.channel);
    layout->addWidget(graph);

    // Black stops at 254 and white starts at 1, so there is always a level left for the other one.
    // Gamma is held in whole percent: 10 to 999 stands for 0.10 to 9.99.
    QSpinBox* black_in = levels_spin(new QSpinBox(&dialog), "levelsBlackInputSpin", 0, 254, 40,
                                     "Black input level");
    QSpinBox* gamma = levels_spin(new LevelsGammaSpinBox(&dialog), "levelsGammaSpin", 10, 999, 40,
                                  "Gamma (midtones)");
    QSpinBox* white_in = levels_spin(new QSpinBox(&dialog), "levelsWhiteInputSpin", 1, 255, 40,
                                     "White input level");
    QSpinBox* black_out = levels_spin(new QSpinBox(&dialog), "levelsBlackOutputSpin", 0, 255, 64, nullptr);
    QSpinBox* white_out = levels_spin(new QSpinBox(&dialog), "levelsWhiteOutputSpin", 0, 255, 64, nullptr);
    // The order black, gray, white is shared with dropper_modes, with input_spins and with the
    // slot numbers in sample_callback. Change them together.
    const std::array<QToolButton*, 3> droppers{
        make_levels_eyedropper(&dialog, QStringLiteral("levelsBlackPointButton"), QColor(0, 0, 0),
                               tr_q("Set the black point from the image")),
        make_levels_eyedropper(&dialog, QStringLiteral("levelsGrayPointButton"), QColor(128, 128, 128),
                               tr_q("Neutralize a gray point from the image")),
        make_levels_eyedropper(&dialog, QStringLiteral("levelsWhitePointButton"), QColor(255, 255, 255),
                               tr_q("Set the white point from the image")),
    };
    const std::array<CurvesCanvasMode, 3> dropper_modes{CurvesCanvasMode::black_point, CurvesCanvasMode::gray_point,
                                                        CurvesCanvasMode::white_point};
    auto* spin_row = new QHBoxLayout;
    spin_row->setSpacing(4);
    const std::array<std::pair<const char*, const char*>, 3> spin_labels{
        {{"B:", "levelsBlackInputLabel"}, {"G:", "levelsGammaLabel"}, {"W:", "levelsWhiteInputLabel"}}};
    const std::array<QSpinBox*, 3> input_spins{black_in, gamma, white_in};
    for (std::size_t index = 0; index < 3; ++index) {
        if (index > 0) {
            spin_row->addStretch(1);
        }
        auto* label = new QLabel(tr_q(spin_labels[index].first), &dialog);
        label->setObjectName(QLatin1String(spin_labels[index].second));
        label->setBuddy(input_spins[index]);
        label->setToolTip(input_spins[index]->toolTip());
        spin_row->addWidget(label);
        spin_row->addWidget(input_spins[index]);
        spin_row->addWidget(droppers[index]);
        // Without a sampling hook there is no canvas to pick from, so the eyedroppers are shown
        // but disabled.
        droppers[index]->setEnabled(static_cast<bool>(hooks.start_sampling));
    }
    layout->addLayout(spin_row);

    layout->addWidget(new QLabel(tr_q("Output Levels:"), &dialog));
    auto* ramp = new LevelsOutputRange(&dialog);
    ramp->setObjectName(QStringLiteral("levelsOutputRange"));
    ramp->setMinimumSize(272, 48);
    ramp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ramp->setMouseTracking(true);
    layout->addWidget(ramp);
    auto* output_row = new QHBoxLayout;
    output_row->addWidget(black_out);
    output_row->addStretch(1);
    output_row->addWidget(white_out);
    layout->addLayout(output_row);
    outer->addSpacing(4);

    auto* preview = new QCheckBox(tr_q("Preview"), &dialog);
    preview->setObjectName(QStringLiteral("levelsPreviewCheck"));
    preview->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(preview);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    outer->addLayout(bottom);
    {
        // Auto sits in another row than OK and Cancel, so a layout cannot even them out; the
        // widest size hint becomes the minimum width of all three.
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        const int width = std::max({0, ok->sizeHint().width(), cancel->sizeHint().width(),
                                    auto_button->sizeHint().width()});
        for (QPushButton* button : {ok, cancel, auto_button}) {
            button->setMinimumWidth(width);
        }
    }

    // Holds the records of all channels. The entry for current_channel can lag behind the spin
    // boxes, so read the state through current_settings.
    LevelsAdjustment working = initial;
    LevelsChannel current_channel = initial.channel;
    // True while show_settings writes to the widgets. The edit and tab handlers return early on
    // it.
    bool syncing = false;
    bool off_delivered = false;
    // The clipping display now on the canvas, or empty when none is shown.
    std::optional<CurvesClippingMode> clipping;
    CurvesEyedropperSamples samples;
    // Stays null until the buttons are built; refresh_presets tests it because the hooks passed to
    // their constructor already lead there.
    AdjustmentPresetButtons* preset_buttons = nullptr;

    // Copies working and overlays the five spin boxes on the current channel only, leaving working
    // itself unchanged. On the Red tab with black at 10, the result has 10 in the red record and
    // the stored values in green and blue.
    const auto current_settings = [&] {
        LevelsAdjustment value = working;
        const LevelsRecord record = clamp_levels_record(LevelsRecord{
            black_in->value(), white_in->value(), gamma->value(), black_out->value(), white_out->value()});
        set_levels_record_for_channel(value, current_channel, record);
        return clamp_levels_settings(value);
    };
    // An active clipping display counts as preview on even when the box is unchecked, so the
    // canvas receives the adjusted image during such a drag.
    const auto current_request = [&] {
        return AdjustmentPreviewRequest<LevelsAdjustment>{preview->isChecked() || clipping.has_value(),
                                                          current_settings()};
    };
    // Makes value the whole state of the dialog, including the tab on show. Callers that apply a
    // preset therefore set its channel first, or the tab would jump. It sends no preview; that is
    // left to the caller.
    const auto show_settings = [&](LevelsAdjustment value) {
        value = clamp_levels_settings(value);
        working = value;
        current_channel = value.channel;
        const LevelsRecord record = clamp_levels_record(levels_record_for_channel(value, current_channel));
        syncing = true;
        // The limits left by the previous record must be opened before new values go in. After
        // black 200 and white 210, white has a minimum of 201, and setting it to 50 would stop at
        // 201.
        black_in->setRange(0, 254);
        white_in->setRange(1, 255);
        black_out->setRange(0, 255);
        white_out->setRange(0, 255);
        tabs->setCurrentIndex(is_colour_channel(current_channel) ? static_cast<int>(current_channel) : 0);
        black_in->setValue(record.black_input);
        white_in->setValue(record.white_input);
        set_spin_value_unless_typing(gamma, record.gamma_percent);
        black_out->setValue(record.black_output);
        white_out->setValue(record.white_output);
        // Each box now limits its partner: black 40 and white 200 give black a maximum of 199 and
        // white a minimum of 41. The two output levels may meet, the input levels may not.
        black_in->setMaximum(white_in->value() - 1);
        white_in->setMinimum(black_in->value() + 1);
        black_out->setMaximum(white_out->value());
        white_out->setMinimum(black_out->value());
        graph->set_histogram(histogram_of(current_channel));
        graph->set_channel(current_channel);
        graph->set_levels(record.black_input, record.white_input, record.gamma_percent);
        ramp->set_range(record.black_output, record.white_output);
        // Tab numbers double as channel numbers, and the bound of 4 keeps the index inside
        // channel_names. An asterisk marks a channel that is not neutral, such as "Red*", and the
        // text is only set when it differs.
        for (int tab = 0; tab < std::min(tabs->count(), 4); ++tab) {
            const LevelsRecord shown = levels_record_for_channel(value, static_cast<LevelsChannel>(tab));
            const QString& name = channel_names[static_cast<std::size_t>(tab)];
            const QString text = levels_record_is_neutral(shown) ? name : name + QLatin1Char('*');
            if (tabs->tabText(tab) != text) {
                tabs->setTabText(tab, text);
            }
        }
        // Qt delivers the signals of the writes above directly, so by now the handlers have
        // already run and ignored them.
        syncing = false;
    };
    // The combo is updated before the buttons, because their selected_user_preset hook reads the
    // combo's current entry.
    const auto refresh_presets = [&] {
        presets.select_matching(current_settings());
        if (preset_buttons != nullptr) {
            preset_buttons->refresh();
        }
    };

    AdjustmentPresetButtons::Hooks preset_hooks;
    // Saves what the widgets show now, including edits made after a preset was picked.
    preset_hooks.write_preset = [&](const QString& path) {
        alv::write_file(to_filesystem_path(path), current_settings());
    };
    // The record read is dropped here. Values reach the dialog through user_presets_changed, once
    // the list has been reloaded.
    preset_hooks.read_preset = [](const QString& path) { (void)alv::read_file(to_filesystem_path(path)); };
    preset_hooks.selected_user_preset = [combo] { return user_preset_name_of(combo->currentData().toString()); };

    // Declared before user_presets_changed, which captures it by reference.
    CoalescedPreviewEmitter<AdjustmentPreviewRequest<LevelsAdjustment>> emitter(
        dialog, preview_delivery(on_preview, off_delivered));

    // Reloads first so that a new preset can be found by name. A named preset whose values differ
    // from the current ones is applied and previewed at once; an empty name, or equal values, only
    // updates the selection.
    preset_hooks.user_presets_changed = [&](const QString& name) {
        presets.reload();
        if (!name.isEmpty()) {
            {
                const QSignalBlocker blocker(combo);
                presets.select_user_preset(name);
            }
            if (std::optional<LevelsAdjustment> record = presets.settings_at(combo->currentIndex());
                record && !levels_presets_match(*record, current_settings())) {
                // Presets carry a channel of their own; keeping the current one leaves the user on
                // the same tab.
                record->channel = current_channel;
                show_settings(*record);
                refresh_presets();
                emitter.flush(current_request());
                return;
            }
        }
        refresh_presets();
    };
    preset_buttons = new AdjustmentPresetButtons(AdjustmentPresetKind::levels, QStringLiteral("levels"),
                                                 AdjustmentPresetButtons::Arrangement::row, std::move(preset_hooks),
                                                 area);
    area_layout->addWidget(preset_buttons, 1);

    // Follows the visual order, with each eyedropper right after its spin box. A button that
    // findChild does not find is null, and the pairs touching it are left out.
    std::vector<QWidget*> order{combo};
    for (const char* key : {"Save", "Delete", "Import", "Export"}) {
        order.push_back(preset_buttons->findChild<QPushButton*>(QStringLiteral("levels%1PresetButton").arg(
            QLatin1String(key))));
    }
    order.insert(order.end(), {tabs, auto_button, black_in, droppers[0], gamma, droppers[1], white_in, droppers[2],
                               black_out, white_out, preview, buttons->button(QDialogButtonBox::Ok),
                               buttons->button(QDialogButtonBox::Cancel)});
    for (std::size_t index = 1; index < order.size(); ++index) {
        if (order[index - 1] != nullptr && order[index] != nullptr) {
            QWidget::setTabOrder(order[index - 1], order[index]);
        }
    }

    // Common path for changes that come in quick runs. It schedules rather than flushes, so a
    // burst of steps can be merged into fewer previews.
    const auto edited = [&](LevelsAdjustment value) {
        show_settings(value);
        refresh_presets();
        emitter.schedule(current_request());
    };
    // The handler fires long after this loop has ended, so it must not use spin, which it would
    // hold by reference.
    for (QSpinBox* spin : {black_in, white_in, gamma, black_out, white_out}) {
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [&](int) {
            if (!syncing) {
                edited(current_settings());
            }
        });
    }
    // A drag on the graph or the ramp: the dragged fields of the current record.
    const auto edit_record = [&](const std::function<void(LevelsRecord&)>& change) {
        if (syncing) {
            return;
        }
        // Starts from the live widget values, so fields that the drag does not touch keep what was
        // last typed.
        LevelsAdjustment value = current_settings();
        LevelsRecord record = levels_record_for_channel(value, current_channel);
        change(record);
        set_levels_record_for_channel(value, current_channel, record);
        edited(value);
    };
    graph->on_levels_changed = [&](int black, int white, int gamma_percent) {
        edit_record([&](LevelsRecord& record) {
            record.black_input = black;
            record.white_input = white;
            record.gamma_percent = gamma_percent;
        });
    };
    ramp->on_range_changed = [&](int black, int white) {
        edit_record([&](LevelsRecord& record) {
            record.black_output = black;
            record.white_output = white;
        });
    };
    QObject::connect(tabs, &QTabBar::currentChanged, &dialog, [&](int index) {
        if (syncing) {
            return;
        }
        // Must be read before current_channel changes, as the spin boxes still show the channel
        // being left. The other way round, going from Red to Green would write red's numbers into
        // the green record.
        LevelsAdjustment value = current_settings();
        current_channel = index >= 1 && index <= 3 ? static_cast<LevelsChannel>(index) : LevelsChannel::composite;
        value.channel = current_channel;
        working = value;
        show_settings(value);
        emitter.schedule(current_request());
        // A clipping display that is on moves along to the new channel.
        if (clipping && hooks.show_clipping) {
            hooks.show_clipping(clipping, clipping_channel(current_channel));
        }
    });
    // Qt emits activated for user choices only, so select_matching can move the selection without
    // applying a preset again. Rows without settings are ignored.
    QObject::connect(combo, &QComboBox::activated, &dialog, [&](int index) {
        if (std::optional<LevelsAdjustment> record = presets.settings_at(index)) {
            record->channel = current_channel;
            show_settings(*record);
            refresh_presets();
            emitter.flush(current_request());
        }
    });
    QObject::connect(preview, &QCheckBox::toggled, &dialog, [&](bool) { emitter.flush(current_request()); });
    // Replaces the current channel's record only: end points of 12 and 240 give 12, 240, gamma 100
    // and output 0 to 255. The other channels keep their edits.
    QObject::connect(auto_button, &QPushButton::clicked, &dialog, [&] {
        const auto [black, white] = levels_auto_points(histogram_of(current_channel));
        LevelsAdjustment value = current_settings();
        set_levels_record_for_channel(value, current_channel, LevelsRecord{black, white, 100, 0, 255});
        show_settings(value);
        refresh_presets();
        emitter.flush(current_request());
    });

    // Makes the handler for one eyedropper. The slot is captured by value because it is a
    // parameter that is gone when the sample arrives; the dialog state is captured by reference.
    const auto sample_callback = [&](std::size_t slot) {
        return [&, slot](const CurvesCanvasSample& sample) {
            // This phase closes the whole dialog as Cancel, not just the eyedropper.
            if (sample.gesture.phase == 4) {
                dialog.reject();
                return;
            }
            // Only phase 0 takes a sample, so the rest of a gesture changes nothing. A fully
            // transparent pixel has no visible colour to use as a reference.
            if (sample.gesture.phase != 0 || !sample.color.isValid() || sample.color.alpha() == 0) {
                return;
            }
            const RgbColor rgb{static_cast<std::uint8_t>(sample.color.red()),
                               static_cast<std::uint8_t>(sample.color.green()),
                               static_cast<std::uint8_t>(sample.color.blue())};
            (slot == 0 ? samples.black : slot == 1 ? samples.gray : samples.white) = rgb;
            // Picks add up: samples still holds the points set with the other eyedroppers, and the
            // levels are worked out from all of them each time.
            show_settings(levels_adjustment_from_eyedropper_samples(current_settings(), samples));
            refresh_presets();
            emitter.flush(current_request());
        };
    };
    for (std::size_t index = 0; index < 3; ++index) {
        QObject::connect(droppers[index], &QToolButton::toggled, &dialog, [&, index](bool checked) {
            if (checked) {
                for (std::size_t other = 0; other < 3; ++other) {
                    if (other != index) {
                        // The eyedroppers exclude each other by hand. Unchecking the others
                        // silently keeps their own handlers from running, so a switch goes
                        // straight to start_sampling with no stop in between.
                        const QSignalBlocker blocker(droppers[other]);
                        droppers[other]->setChecked(false);
                    }
                }
                if (hooks.start_sampling) {
                    hooks.start_sampling(dropper_modes[index], sample_callback(index));
                }
                return;
            }
            // Reached when the user turns an eyedropper off. Sampling ends only if no other one is
            // checked.
            const bool any =
                std::any_of(droppers.begin(), droppers.end(), [](const QToolButton* b) { return b->isChecked(); });
            if (!any && hooks.stop_sampling) {
                hooks.stop_sampling();
            }
        });
    }
    graph->on_clipping_changed = [&](std::optional<CurvesClippingMode> mode) {
        // Repeated reports of the same mode during a drag are dropped here.
        if (!hooks.show_clipping || mode == clipping) {
            return;
        }
        clipping = mode;
        hooks.show_clipping(clipping, clipping_channel(current_channel));
        // With Preview unchecked, the change of clipping has just flipped the request's on flag,
        // so it must be delivered. With Preview checked the request would be the same as before.
        if (!preview->isChecked()) {
            emitter.flush(current_request());
        }
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Runs twice on a normal close, so a repeat must do no harm: clipping is reset the first time,
    // and the display is not turned off again. The graph's callback is cleared first, so a late
    // mode change cannot bring the display back. No preview is sent from here.
    const auto wind_down = [&] {
        if (hooks.stop_sampling) {
            hooks.stop_sampling();
        }
        graph->on_clipping_changed = nullptr;
        if (clipping) {
            clipping.reset();
            if (hooks.show_clipping) {
                hooks.show_clipping(std::nullopt, clipping_channel(current_channel));
            }
        }
    };
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int) { wind_down(); });

    // The handlers are already connected, but syncing holds them back, so filling the widgets
    // sends no preview.
    show_settings(initial);
    refresh_presets();
    // Waits for the event loop, so the first preview goes out once the dialog is on screen, and
    // not at all if it is already hidden again.
    QTimer::singleShot(0, &dialog, [&] {
        if (dialog.isVisible()) {
            emitter.flush(current_request());
        }
    });
    const int result = run_non_modal_dialog(dialog);
    // Covers a run that ends without the finished signal.
    wind_down();
    if (result == QDialog::Accepted) {
        return current_settings();
    }
    return std::nullopt;
}

}  // namespace velmor::ui
