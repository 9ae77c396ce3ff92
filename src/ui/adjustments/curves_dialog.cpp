/*
 * Runs the Curves dialog around one local record, `current`, which the editor, the presets and the
 * canvas tools all change and from which each preview request is built. Edits arrive through the
 * editor's change callback; a chosen preset is loaded into the editor and read back. Canvas
 * samples become editor calls, so they follow the same path as edits. The callbacks capture locals
 * by reference, so the canvas hooks are released before the function returns.
 */
#include "ui/adjustments/curves_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

#include "core/adjust/levels_curves.h"
#include "formats/presets/curves_preset.h"
#include "ui/adjustments/adjustment_preset_buttons.h"
#include "ui/adjustments/adjustment_preset_combo_p.h"
#include "ui/adjustments/builtin_adjustment_presets.h"
#include "ui/adjustments/curves_editor_widget.h"
#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// Checkable, but nothing here keeps two from being on at once; the toggle handlers of the two
// groups do that.
QPushButton* tool_button(QDialog& dialog, const char* text, const char* name, const char* tip) {
    auto* button = new QPushButton(tr_q(text), &dialog);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tr_q(tip));
    button->setCheckable(true);
    return button;
}

// The id is the button's position in `sampling_buttons`, so that array and these cases must keep
// the same order. Ids out of range go to the nearest end: -1 gives targeted adjustment, 7 the
// white point.
CurvesCanvasMode sampling_mode(int id) {
    switch (std::clamp(id, 0, 3)) {
        case 1:
            return CurvesCanvasMode::black_point;
        case 2:
            return CurvesCanvasMode::gray_point;
        case 3:
            return CurvesCanvasMode::white_point;
        default:
            return CurvesCanvasMode::targeted_adjustment;
    }
}

// The ids follow the order of `clipping_buttons`: 0 shadows, 1 highlights, 2 both.
CurvesClippingMode clipping_mode(int id) {
    switch (std::clamp(id, 0, 2)) {
        case 1:
            return CurvesClippingMode::highlights;
        case 2:
            return CurvesClippingMode::shadows_and_highlights;
        default:
            return CurvesClippingMode::shadows;
    }
}

// Finds the input level a targeted drag takes hold of. The composite weights add up to 256, so the
// shift by 8 keeps white at 255; for (200, 100, 50) the sum is 30050, which gives 117.
int target_level(CurvesChannel channel, const QColor& color) {
    switch (channel) {
        case CurvesChannel::composite:
            return (54 * color.red() + 183 * color.green() + 19 * color.blue()) >> 8;
        case CurvesChannel::red:
            return color.red();
        case CurvesChannel::green:
            return color.green();
        case CurvesChannel::blue:
            return color.blue();
    }
    return 0;
}

}  // namespace

// Shipped presets, loaded presets and the custom entry all get their icon here, so equal curves
// look alike in the list.
QIcon curves_preset_icon(const CurvesAdjustment& curves) {
    return QIcon(QPixmap::fromImage(curves_adjustment_thumbnail(curves, kCurvesPresetIconSize)));
}

std::optional<CurvesAdjustment> request_curves_settings(QWidget* parent,
                                                        const AdjustmentPreview<CurvesAdjustment>& on_preview,
                                                        CurvesAdjustment initial, CurvesHistograms histograms,
                                                        CurvesDialogHooks hooks) {
    // The panel keeps the black list at the identity; the one the dialog
    // opened with is what every preview and the result carry.
    const std::vector<CurveControlPoint> black = initial.black;
    // Takes the curves by value, so the list is put into a copy and `current` stays as the editor
    // reported it, which is the form the presets are compared with.
    const auto with_black = [&black](CurvesAdjustment curves) {
        curves.black = black;
        return curves;
    };

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorCurvesDialog"));
    dialog.setWindowTitle(tr_q("Curves"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* tools = new QHBoxLayout;
    QPushButton* target = tool_button(dialog, "Target", "curvesTargetedAdjustmentButton",
                                      "Click and drag on the image to adjust the selected channel");
    QPushButton* black_button =
        tool_button(dialog, "Black", "curvesBlackPointButton", "Set the black point from the image");
    QPushButton* gray_button =
        tool_button(dialog, "Gray", "curvesGrayPointButton", "Neutralize a gray point from the image");
    QPushButton* white_button =
        tool_button(dialog, "White", "curvesWhitePointButton", "Set the white point from the image");
    QPushButton* shadows = tool_button(dialog, "Shadows", "curvesShadowClippingButton", "Show pixels clipped to black");
    QPushButton* highlights =
        tool_button(dialog, "Highlights", "curvesHighlightClippingButton", "Show pixels clipped to white");
    QPushButton* both =
        tool_button(dialog, "Both", "curvesClippingPreviewButton", "Show shadow and highlight clipping together");
    const std::array<QPushButton*, 4> sampling_buttons{target, black_button, gray_button, white_button};
    const std::array<QPushButton*, 3> clipping_buttons{shadows, highlights, both};
    // A tool whose hook is empty stays visible but disabled, so the dialog also works without a
    // canvas.
    for (QPushButton* button : sampling_buttons) {
        tools->addWidget(button);
        button->setEnabled(static_cast<bool>(hooks.start_sampling));
    }
    tools->addSpacing(12);
    for (QPushButton* button : clipping_buttons) {
        tools->addWidget(button);
        button->setEnabled(static_cast<bool>(hooks.show_clipping));
    }
    tools->addStretch(1);

    auto* editor = new CurvesEditorWidget(&dialog);
    editor->set_adjustment(initial);
    editor->set_histograms(histograms);

    const PresetRows preset_rows = make_preset_rows(dialog, QStringLiteral("curves"));
    QFormLayout* form = preset_rows.form;
    QComboBox* combo = preset_rows.combo;
    combo->setIconSize(kCurvesPresetIconSize);
    QWidget* area = preset_rows.area;
    QHBoxLayout* area_layout = preset_rows.area_layout;

    AdjustmentPresetCombo<CurvesAdjustment> presets;
    presets.combo = combo;
    presets.kind = AdjustmentPresetKind::curves;
    // The two lists run in parallel: an icon belongs to the preset at the same index, so both must
    // be extended together.
    for (const CurvesPreset& preset : builtin_curves_presets()) {
        presets.shipped.push_back({preset.id, curves_preset_display_name(preset), preset.adjustment});
        presets.shipped_icons.push_back(curves_preset_icon(preset.adjustment));
    }
    presets.load = [](const QString& path) { return acv::read_file(to_filesystem_path(path)); };
    presets.equal = [](const CurvesAdjustment& a, const CurvesAdjustment& b) { return a == b; };
    presets.make_icon = curves_preset_icon;
    presets.reload();

    auto* separator = new QFrame(&dialog);
    separator->setObjectName(QStringLiteral("curvesPresetSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    layout->addLayout(form);
    layout->addWidget(separator);
    layout->addLayout(tools);
    layout->addWidget(editor, 1);

    auto* before = new QPushButton(tr_q("Before"), &dialog);
    before->setObjectName(QStringLiteral("curvesBeforeButton"));
    before->setToolTip(tr_q("Hold to compare with the unadjusted image"));
    editor->add_column_button(before);

    auto* preview = new QCheckBox(tr_q("Preview"), &dialog);
    preview->setObjectName(QStringLiteral("curvesPreviewCheck"));
    preview->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(preview);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Read back from the editor instead of copied from `initial`, because the editor may hold the
    // curves in a different form.
    CurvesAdjustment current = editor->adjustment();
    // Eyedropper picks add up here, so a gray pick after a black one keeps the black. A manual
    // edit or a preset empties the set.
    CurvesEyedropperSamples samples;
    // Set only around the editor call that applies eyedropper curves, so the change callback can
    // tell them from a manual edit and keep the samples.
    bool applying_samples = false;
    bool sample_drag_active = false;
    int drag_start_y = 0;
    // The chosen overlay, or none when no clipping button is on. It keeps its value while Before
    // hides the overlay, so that releasing can bring it back.
    std::optional<CurvesClippingMode> clipping;
    bool off_delivered = false;
    CoalescedPreviewEmitter<AdjustmentPreviewRequest<CurvesAdjustment>> emitter(
        dialog, preview_delivery(on_preview, off_delivered));
    // Reads the checkbox and `current` when called, so callers must update both before they ask
    // for a request.
    const auto request = [&] {
        return AdjustmentPreviewRequest<CurvesAdjustment>{preview->isChecked(), with_black(current)};
    };
    // Stays null until the buttons are built further down; the callbacks made before then capture
    // the variable itself and test it.
    AdjustmentPresetButtons* preset_buttons = nullptr;

    // Item 0 is the custom entry, and its icon follows the current curves. The matching preset, if
    // there is one, is then selected, and the buttons refresh after that selection.
    const auto preset_sync = [&] {
        presets.custom_icon = curves_preset_icon(current);
        combo->setItemIcon(0, presets.custom_icon);
        presets.select_matching(current);
        if (preset_buttons != nullptr) {
            preset_buttons->refresh();
        }
    };
    // Does not search for a match, so the entry the user picked stays selected even if an earlier
    // preset has the same curves. The preview is flushed at once, as a choice is a single step and
    // not a drag.
    const auto apply_record = [&](const CurvesAdjustment& record) {
        samples = {};
        editor->set_adjustment(record);
        current = editor->adjustment();
        presets.custom_icon = curves_preset_icon(current);
        combo->setItemIcon(0, presets.custom_icon);
        if (preset_buttons != nullptr) {
            preset_buttons->refresh();
        }
        emitter.flush(request());
    };

    auto* sampling_group = new QButtonGroup(&dialog);
    // An exclusive group would not let the user switch off its checked button. Here a second click
    // must turn the tool off, so the handlers clear the other buttons themselves.
    sampling_group->setExclusive(false);
    for (int id = 0; id < 4; ++id) {
        sampling_group->addButton(sampling_buttons[static_cast<std::size_t>(id)], id);
    }
    auto* clipping_group = new QButtonGroup(&dialog);
    clipping_group->setExclusive(false);
    for (int id = 0; id < 3; ++id) {
        clipping_group->addButton(clipping_buttons[static_cast<std::size_t>(id)], id);
    }

    // The overlay depends on the channel, so a change of channel sends the active mode again.
    editor->on_channel_changed = [&](CurvesChannel channel) {
        if (clipping && hooks.show_clipping) {
            hooks.show_clipping(clipping, channel);
        }
    };
    editor->on_adjustment_changed = [&](const CurvesAdjustment& value, bool final) {
        // A manual edit drops the eyedropper picks; if they were kept, the next pick would bring
        // them back into the curves.
        if (!applying_samples) {
            samples = {};
        }
        current = value;
        editor->set_adjustment(current);
        preset_sync();
        // Steps within a drag are scheduled so that they can be merged; the final value is sent at
        // once and does not wait.
        if (final) {
            emitter.flush(request());
        } else {
            emitter.schedule(request());
        }
    };
    // `activated` fires only for a choice by the user, so selecting an entry from code does not
    // apply it again. An entry without settings only refreshes the buttons.
    QObject::connect(combo, &QComboBox::activated, &dialog, [&](int index) {
        if (const std::optional<CurvesAdjustment> record = presets.settings_at(index)) {
            apply_record(*record);
        } else if (preset_buttons != nullptr) {
            preset_buttons->refresh();
        }
    });

    AdjustmentPresetButtons::Hooks preset_hooks;
    // Saves the curves as the editor holds them; the black list the dialog opened with is not put
    // in.
    preset_hooks.write_preset = [&](const QString& path) { acv::write_file(to_filesystem_path(path), current); };
    preset_hooks.read_preset = [](const QString& path) { (void)acv::read_file(to_filesystem_path(path)); };
    preset_hooks.selected_user_preset = [combo] { return user_preset_name_of(combo->currentData().toString()); };
    // An empty name only reloads the list and matches it again. With a name that preset is
    // selected, and applied only if it differs: saving the current curves yields an equal record,
    // so no second preview is sent and the eyedropper picks survive.
    preset_hooks.user_presets_changed = [&](const QString& name) {
        presets.reload();
        if (!name.isEmpty()) {
            presets.select_user_preset(name);
            if (const std::optional<CurvesAdjustment> record = presets.settings_at(combo->currentIndex());
                record && !(*record == current)) {
                apply_record(*record);
            }
        }
        preset_sync();
    };
    preset_buttons = new AdjustmentPresetButtons(AdjustmentPresetKind::curves, QStringLiteral("curves"),
                                                 AdjustmentPresetButtons::Arrangement::row, std::move(preset_hooks),
                                                 area);
    area_layout->addWidget(preset_buttons, 1);

    // The tab order is spelled out because the widgets are created in another order and some
    // belong to the preset buttons or the editor, where they are found by object name.
    std::vector<QWidget*> order{combo};
    for (const char* key : {"Save", "Delete", "Import", "Export"}) {
        const QString name = QStringLiteral("curves%1PresetButton").arg(QLatin1String(key));
        order.push_back(preset_buttons->findChild<QPushButton*>(name));
    }
    order.insert(order.end(), sampling_buttons.begin(), sampling_buttons.end());
    order.insert(order.end(), clipping_buttons.begin(), clipping_buttons.end());
    for (const char* name : {"curvesChannelTabs", "curvesGraph", "curvesInputSpin", "curvesOutputSpin",
                             "curvesAutoButton", "curvesResetButton"}) {
        if (QWidget* child = editor->findChild<QWidget*>(QLatin1String(name))) {
            order.push_back(child);
        }
    }
    order.insert(order.end(), {before, preview, buttons, buttons->button(QDialogButtonBox::Ok),
                               buttons->button(QDialogButtonBox::Cancel)});
    // A preset button that was not found stays in the list as null, and both pairs that touch it
    // are skipped.
    for (std::size_t index = 1; index < order.size(); ++index) {
        if (order[index - 1] != nullptr && order[index] != nullptr) {
            QWidget::setTabOrder(order[index - 1], order[index]);
        }
    }
    // Runs once the preset buttons exist, so the opening curves set the selection, the custom icon
    // and the button states together.
    preset_sync();

    const auto sample_callback = [&](CurvesCanvasMode mode) {
        // `mode` is copied because it is a parameter of the outer lambda and gone once the
        // callback is returned; the rest are locals of the dialog function and outlive the
        // sampling.
        return [&, mode](const CurvesCanvasSample& sample) {
            // Phase 0 is the press, 1 a move, 2 the release, 3 drops a running drag and 4 closes
            // the dialog as Cancel does. Only a press gets past the switch.
            switch (sample.gesture.phase) {
                case 4:
                    dialog.reject();
                    return;
                case 3:
                    if (sample_drag_active) {
                        editor->cancel_tonal_sample();
                        sample_drag_active = false;
                    }
                    return;
                case 1:
                case 2:
                    if (mode == CurvesCanvasMode::targeted_adjustment && sample_drag_active) {
                        // Screen y grows downwards, so the difference is taken from the start to
                        // make an upward drag positive: from 400 to 380 gives 20.
                        const int delta = drag_start_y - sample.gesture.global_position.y();
                        editor->update_tonal_sample(delta, sample.gesture.phase == 2);
                        if (sample.gesture.phase == 2) {
                            sample_drag_active = false;
                        }
                    }
                    return;
                case 0:
                    break;
                default:
                    return;
            }
            // A press without a valid colour, or on a fully transparent pixel, samples nothing,
            // and clearing the flag makes the moves that follow it do nothing.
            if (!sample.color.isValid() || sample.color.alpha() == 0) {
                sample_drag_active = false;
                return;
            }
            if (mode == CurvesCanvasMode::targeted_adjustment) {
                drag_start_y = sample.gesture.global_position.y();
                // The level is read once, at the press, for the channel then active. If the editor
                // declines it, the moves and the release are ignored.
                sample_drag_active =
                    editor->begin_tonal_sample(target_level(editor->active_channel(), sample.color));
                return;
            }
            const RgbColor rgb{static_cast<std::uint8_t>(sample.color.red()),
                               static_cast<std::uint8_t>(sample.color.green()),
                               static_cast<std::uint8_t>(sample.color.blue())};
            if (mode == CurvesCanvasMode::black_point) {
                samples.black = rgb;
            } else if (mode == CurvesCanvasMode::gray_point) {
                samples.gray = rgb;
            } else {
                samples.white = rgb;
            }
            applying_samples = true;
            // Rebuilds the curves from the picks alone, so earlier manual edits are replaced. The
            // flag works only if the editor reports the change before this call returns.
            editor->apply_external_adjustment(curves_adjustment_from_eyedropper_samples(samples), true);
            applying_samples = false;
        };
    };
    QObject::connect(sampling_group, &QButtonGroup::idToggled, &dialog, [&](int id, bool checked) {
        if (checked) {
            // The new button is already checked here, so clearing the others never looks like all
            // tools being off, and switching tools does not stop the sampling.
            for (int other = 0; other < 4; ++other) {
                if (other != id) {
                    QPushButton* button = sampling_buttons[static_cast<std::size_t>(other)];
                    const QSignalBlocker blocker(button);
                    button->setChecked(false);
                }
            }
            if (hooks.start_sampling) {
                const CurvesCanvasMode mode = sampling_mode(id);
                hooks.start_sampling(mode, sample_callback(mode));
            }
            return;
        }
        const bool any = std::any_of(sampling_buttons.begin(), sampling_buttons.end(),
                                     [](const QPushButton* button) { return button->isChecked(); });
        if (!any && hooks.stop_sampling) {
            hooks.stop_sampling();
        }
    });
    QObject::connect(clipping_group, &QButtonGroup::idToggled, &dialog, [&](int id, bool checked) {
        if (checked) {
            for (int other = 0; other < 3; ++other) {
                if (other != id) {
                    QPushButton* button = clipping_buttons[static_cast<std::size_t>(other)];
                    const QSignalBlocker blocker(button);
                    button->setChecked(false);
                }
            }
            // The mode is updated before the hook is called below; when the last button goes off
            // it is emptied, and the same call then removes the overlay.
            clipping = clipping_mode(id);
        } else if (std::none_of(clipping_buttons.begin(), clipping_buttons.end(),
                                [](const QPushButton* button) { return button->isChecked(); })) {
            clipping.reset();
        }
        if (hooks.show_clipping) {
            hooks.show_clipping(clipping, editor->active_channel());
        }
    });

    QObject::connect(before, &QPushButton::pressed, &dialog, [&] {
        // Asks for the unadjusted image while the Preview box stays checked, so the release only
        // has to send the normal request again.
        emitter.flush(AdjustmentPreviewRequest<CurvesAdjustment>{false, with_black(current)});
        if (clipping && hooks.show_clipping) {
            hooks.show_clipping(std::nullopt, editor->active_channel());
        }
    });
    QObject::connect(before, &QPushButton::released, &dialog, [&] {
        emitter.flush(request());
        if (clipping && hooks.show_clipping) {
            hooks.show_clipping(clipping, editor->active_channel());
        }
    });
    QObject::connect(preview, &QCheckBox::toggled, &dialog, [&](bool checked) {
        // With the preview off the image is already unadjusted, so Before has nothing to compare
        // and must not stay pressed.
        before->setEnabled(checked);
        if (!checked) {
            before->setDown(false);
        }
        emitter.flush(request());
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Ends the sampling and hides the overlay. It runs when the dialog finishes and again after
    // the dialog call returns, so repeating it must do no harm.
    const auto release_canvas = [&] {
        if (hooks.stop_sampling) {
            hooks.stop_sampling();
        }
        if (hooks.show_clipping) {
            hooks.show_clipping(std::nullopt, editor->active_channel());
        }
    };
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int) { release_canvas(); });
    // Waits for the event loop, so the first preview is sent once the dialog is up, and skipped if
    // it has already closed.
    QTimer::singleShot(0, &dialog, [&] {
        if (dialog.isVisible()) {
            emitter.flush(request());
        }
    });
    const int result = run_non_modal_dialog(dialog);
    release_canvas();
    // An accepted result gets the opening black list back, like the previews before it; any other
    // way of closing returns nothing.
    if (result == QDialog::Accepted) {
        return with_black(current);
    }
    return std::nullopt;
}

}  // namespace velmor::ui
