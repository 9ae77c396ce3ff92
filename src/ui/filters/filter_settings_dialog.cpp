/*
 * Builds the modeless settings window for one filter and waits in it until the user accepts or
 * dismisses it. The widgets hold the working state: a local function reads them into a fresh
 * settings snapshot whenever one is needed, for the canvas preview, the notice, the preview pane
 * and the final answer. Edits schedule a snapshot on a throttled emitter, while the Preview box,
 * Reset, a selection change and the first show flush one at once. Widgets are filled before their
 * signals are connected, so setting up the controls sends nothing. The caller's blending settings
 * are written only after acceptance.
 */
#include "ui/filters/filter_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_parameter_panel.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Looks the text up in the "QObject" translation context, so a string used here must be listed
// under that context; Qt returns the source text when it finds no translation.
QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

// Serves both as the dialog's limit for placing the preview beside the controls and as the panel's
// own two-column threshold: with 12 controls the limit is reached, with 11 it is not.
constexpr std::size_t kTwoColumnControls = 12;

double opacity_percent(double opacity) {
    // NaN needs its own test because clamp's comparisons are all false for it and would let it
    // through. Otherwise 0.35 gives 35, and 1.7 is held to 100.
    return std::isnan(opacity) ? 100.0 : std::clamp(opacity, 0.0, 1.0) * 100.0;
}

// The item of the mode, or of normal when the combo does not list it.
int blend_mode_index(const QComboBox& combo, std::int32_t mode) {
    const int found = blend_mode_item_index(&combo, mode);
    return found >= 0 ? found : blend_mode_item_index(&combo, static_cast<int>(BlendMode::normal));
}

}  // namespace

// The callbacks below capture locals and parameters by reference. That works because this function
// does not return until the dialog's event loop has ended, so a callback kept beyond that point
// would dangle.
std::optional<FilterInvocation> request_filter_settings(
    QWidget* parent, const FilterDialogDescription& description,
    const std::function<void(const FilterPreviewSettings&)>& preview, FilterInvocation initial,
    const FilterDialogPreviewSource* preview_source, SmartFilterBlendingSettings* blending,
    const std::function<QString(const FilterInvocation&)>& notice, FilterDialogSelectionLink* selection_link) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorFilterDialog"));
    dialog.setProperty("velmor.filterIdentifier", description.filter_id);
    dialog.setWindowTitle(description.title);
    auto* root = new QVBoxLayout(&dialog);

    auto* preview_check = new QCheckBox(tr_object("Preview"), &dialog);
    preview_check->setObjectName(QStringLiteral("filterPreviewCheck"));
    // Checked when no preference has been stored yet.
    preview_check->setChecked(app_settings().value(QLatin1String(kFilterDialogPreviewKey), true).toBool());

    // An empty id means the caller has no earlier invocation to edit, so the identity comes from
    // the description before the panel is built from it.
    if (initial.filter_id.empty()) {
        initial.filter_id = description.filter_id.toStdString();
        initial.schema_version = description.schema_version;
    }

    const bool has_pixels = preview_source != nullptr && preview_source->pixels != nullptr &&
                            !preview_source->pixels->empty();
    const bool two_columns = description.controls.size() >= kTwoColumnControls && has_pixels;
    // Both pointers start at the root layout, so in the single-column form the code below stacks
    // preview and controls in it without a separate branch.
    QVBoxLayout* preview_column = root;
    QVBoxLayout* controls_column = root;
    if (two_columns) {
        auto* columns = new QHBoxLayout();
        columns->setSpacing(18);
        preview_column = new QVBoxLayout();
        controls_column = new QVBoxLayout();
        columns->addLayout(preview_column, 2);
        columns->addLayout(controls_column, 3);
        root->addLayout(columns, 1);
    }

    // Declared after the dialog, so it is destroyed before the dialog and its widgets.
    std::unique_ptr<FilterDialogPreviewPane> pane;
    if (has_pixels && preview_source->registry != nullptr) {
        pane = std::make_unique<FilterDialogPreviewPane>(dialog, description, *preview_source, two_columns,
                                                         *preview_column);
    }

    QLabel* notice_label = nullptr;
    if (notice) {
        notice_label = new QLabel(&dialog);
        notice_label->setObjectName(QStringLiteral("filterDialogNotice"));
        notice_label->setWordWrap(true);
        controls_column->addWidget(notice_label);
    }

    auto* panel = new FilterParameterPanel(&dialog);
    FilterParameterPanelOptions options;
    options.plus_minus_buttons = false;
    options.integer_spin_width = 78;
    options.real_spin_width = 78;
    options.companion_rows = true;
    options.two_column_threshold = kTwoColumnControls;
    panel->rebuild(description, initial, options);
    controls_column->addWidget(panel);
    // Takes up the spare height, keeping the controls at the top when the preview column is
    // taller.
    if (two_columns) {
        controls_column->addStretch(1);
    }

    // These three stay null without blending and are set together otherwise, so the later null
    // checks also tell whether the blending rows exist.
    QComboBox* mode_combo = nullptr;
    QDoubleSpinBox* opacity_spin = nullptr;
    QSlider* opacity_slider = nullptr;
    if (blending != nullptr) {
        auto* label = new QLabel(tr_object("Blending"), &dialog);
        label->setObjectName(QStringLiteral("smartFilterBlendingLabel"));
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        root->addWidget(label);
        auto* form = new QFormLayout();
        mode_combo = new QComboBox(&dialog);
        mode_combo->setObjectName(QStringLiteral("smartFilterBlendModeCombo"));
        add_blend_mode_items(mode_combo, BlendModeMenu::SmartFilter);
        mode_combo->setCurrentIndex(blend_mode_index(*mode_combo, blending->blend_mode));
        form->addRow(tr_object("Mode:"), mode_combo);
        auto* opacity_row = new QWidget(&dialog);
        auto* opacity_layout = new QHBoxLayout(opacity_row);
        opacity_layout->setContentsMargins(0, 0, 0, 0);
        opacity_slider = new QSlider(Qt::Horizontal, opacity_row);
        opacity_slider->setObjectName(QStringLiteral("smartFilterOpacitySlider"));
        opacity_slider->setRange(0, 100);
        opacity_spin = new QDoubleSpinBox(opacity_row);
        opacity_spin->setObjectName(QStringLiteral("smartFilterOpacitySpin"));
        opacity_spin->setRange(0, 100);
        opacity_spin->setDecimals(0);
        opacity_spin->setSingleStep(1);
        opacity_spin->setSuffix(percent_suffix());
        configure_dialog_spinbox(opacity_spin, 90);
        // With zero decimals the spin box rounds what it is given: an opacity of 0.356 becomes
        // 35.6, shows as 36, and is read back as 0.36. The slider is then set from the rounded
        // value so that the two agree.
        opacity_spin->setValue(opacity_percent(blending->opacity));
        opacity_slider->setValue(static_cast<int>(std::lround(opacity_spin->value())));
        opacity_layout->addWidget(opacity_slider, 1);
        opacity_layout->addWidget(opacity_spin);
        form->addRow(tr_object("Opacity:"), opacity_row);
        root->addLayout(form);
    }

    const auto current = [&]() {
        FilterPreviewSettings settings;
        // Starts from the initial invocation, so whatever the panel does not write keeps the value
        // it came in with.
        settings.invocation = initial;
        settings.invocation.filter_id = description.filter_id.toStdString();
        settings.invocation.schema_version = description.schema_version;
        panel->read_into(settings.invocation);
        settings.preview_enabled = preview_check->isChecked();
        if (mode_combo != nullptr && opacity_spin != nullptr) {
            SmartFilterBlendingSettings chosen;
            chosen.blend_mode = mode_combo->currentData().toInt();
            chosen.opacity = std::clamp(opacity_spin->value() / 100.0, 0.0, 1.0);
            settings.blending = chosen;
        }
        return settings;
    };

    // The caller hears of the preview going off once per change, never first.
    bool preview_on = false;
    CoalescedPreviewEmitter<FilterPreviewSettings> emitter(
        dialog, [&preview, &preview_on](const FilterPreviewSettings& settings) {
            // If the dialog opens with the box unchecked, edits stop here. Checking it lets
            // snapshots through, and unchecking it lets exactly one disabled snapshot pass, after
            // which edits are dropped again.
            if (!settings.preview_enabled && !preview_on) {
                return;
            }
            preview_on = settings.preview_enabled;
            if (preview) {
                preview(settings);
            }
        });

    const auto refresh_notice = [&] {
        if (notice_label == nullptr) {
            return;
        }
        const QString text = notice(current().invocation);
        notice_label->setText(text);
        // An empty notice hides the label, so it takes no room in the layout.
        notice_label->setVisible(!text.isEmpty());
    };

    panel->set_values_changed_callback([&](const FilterParameterPanel::Changes&) {
        refresh_notice();
        emitter.schedule(current());
        if (pane) {
            pane->request_render();
        }
    });
    if (opacity_slider != nullptr && opacity_spin != nullptr) {
        // The slider only moves the spin box, and the spin box's handler does the scheduling.
        // Dragging to 40 sets the spin box to 40, which schedules one preview; the blocker keeps
        // its write to the slider from coming back here.
        QObject::connect(opacity_slider, &QSlider::valueChanged, &dialog,
                         [opacity_spin](int value) { opacity_spin->setValue(value); });
        QObject::connect(opacity_spin, &QDoubleSpinBox::valueChanged, &dialog, [&, opacity_slider](double value) {
            const QSignalBlocker blocker(opacity_slider);
            opacity_slider->setValue(static_cast<int>(std::lround(value)));
            emitter.schedule(current());
        });
        QObject::connect(mode_combo, &QComboBox::currentIndexChanged, &dialog,
                         [&](int) { emitter.schedule(current()); });
    }
    if (pane) {
        // Started only now because the pane is handed the filled panel, a way to read the current
        // invocation and a way to schedule a canvas preview, all of which must exist first.
        pane->start(*panel, [&] { return current().invocation; }, [&] { emitter.schedule(current()); });
    }
    refresh_notice();
    QObject::connect(preview_check, &QCheckBox::toggled, &dialog, [&](bool on) {
        QSettings settings = app_settings();
        // Stored on each toggle, so the choice is kept even if the dialog is then cancelled.
        settings.setValue(QLatin1String(kFilterDialogPreviewKey), on);
        emitter.flush(current());
    });

    if (!description.credit.isEmpty()) {
        auto* credit = new QLabel(description.credit, &dialog);
        credit->setObjectName(QStringLiteral("filterDialogCreditLabel"));
        credit->setWordWrap(true);
        set_themed_style(*credit, QStringLiteral("color: @text_secondary;"));
        root->addWidget(credit);
    }

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, &dialog);
    if (description.about) {
        QPushButton* about = buttons->addButton(description.about_label, QDialogButtonBox::ResetRole);
        about->setObjectName(QStringLiteral("filterDialogAboutButton"));
        // Without this, the button could become the dialog's default when focused and be triggered
        // by Enter.
        about->setAutoDefault(false);
        QObject::connect(about, &QPushButton::clicked, &dialog,
                         [&description, &dialog] { description.about(&dialog); });
    }
    match_ok_cancel_widths(*buttons);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(preview_check, 0);
    bottom->addWidget(buttons, 1);
    root->addLayout(bottom);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Connected to the Reset button itself rather than to the reset role, which the About button
    // shares.
    QObject::connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, &dialog, [&] {
        panel->reset_to_defaults();
        if (mode_combo != nullptr && opacity_spin != nullptr && blending != nullptr) {
            {
                // Blocked so the mode change schedules no preview of its own. Blending returns to
                // the values the dialog opened with, since the caller's struct is still untouched,
                // while the filter's parameters go to their defaults. The opacity signal stays on
                // because its handler moves the slider.
                const QSignalBlocker blocker(mode_combo);
                mode_combo->setCurrentIndex(blend_mode_index(*mode_combo, blending->blend_mode));
            }
            opacity_spin->setValue(opacity_percent(blending->opacity));
        }
        emitter.flush(current());
    });
    if (blending != nullptr) {
        append_themed_style(dialog, dialog_spinbox_button_style());
    }
    // Runs on the first pass of the event loop, once the dialog can be on screen. The visibility
    // test keeps a dialog that was never shown, or has already closed, from sending a preview.
    QTimer::singleShot(0, &dialog, [&] {
        match_ok_cancel_widths(*buttons);
        if (dialog.isVisible()) {
            emitter.flush(current());
        }
    });

    if (selection_link != nullptr) {
        // The pane learns of the new selection before the caller is sent its preview.
        selection_link->on_selection_changed = [&](const FilterSelection& selection) {
            if (pane) {
                pane->selection_changed(selection);
            }
            emitter.flush(current());
        };
    }

    const int result = run_non_modal_dialog(dialog);
    if (pane) {
        pane->close();
    }
    std::optional<FilterInvocation> chosen;
    // Cancel and closing the window both skip this block and return an empty optional. The widgets
    // still exist after the loop, so the snapshot holds the final edits, including any the
    // throttled preview had not yet delivered.
    if (result == QDialog::Accepted) {
        const FilterPreviewSettings settings = current();
        if (blending != nullptr && settings.blending) {
            *blending = *settings.blending;
        }
        chosen = settings.invocation;
    }
    if (selection_link != nullptr) {
        // The stored function refers to locals of this call, so it must be gone before they are.
        selection_link->on_selection_changed = nullptr;
    }
    if (pane) {
        pane->close();
    }
    return chosen;
}

}  // namespace velmor::ui
