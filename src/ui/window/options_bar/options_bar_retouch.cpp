// The options of the tools that copy pixels from a sample source: Healing
// Brush diffusion, Clone Stamp alignment, the Patch tool's mode,
// transparency and Remove Object, and the layers all five retouching tools
// sample, with their stored keys.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/clone_source_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// These five tools share one sampling group. The separator, label, combo and check box near the
// end of build_retouch_options are each registered with this list, so a tool added here gains the
// whole group at once, while leaving one call on another list would split it.
const ToolList kRetouchTools{T::Clone, T::HealingBrush, T::SpotHealing, T::Patch, T::ContentAwareMove};

// Three of the five SampleLayers values that have a menu text are offered here. The two variants
// without adjustment layers stay out of the combo, since the Ignore Adjustment Layers check box
// holds that choice for these tools as a flag of its own.
constexpr std::array<SampleLayers, 3> kOfferedSampling{SampleLayers::current, SampleLayers::current_and_below,
                                                       SampleLayers::all};

// The position in this array becomes the combo's item data, and PatchToolMode is cast to int to
// select an item. The order here must therefore match the enum's numbers: the change handler reads
// 1 as Destination and everything else as Source.
constexpr std::array<const char*, 2> kPatchModeTexts{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Source"),
                                                     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Destination")};

}  // namespace

// The canvas in the context supplies starting values only, with fixed defaults when it is null.
// The handlers ask canvas() again when a signal arrives, because the active canvas can change
// after the bar is built. Starting values are set before the signals are connected, so building
// the bar neither writes to a canvas nor saves settings.
void OptionsBar::build_retouch_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const CanvasWidget* defaults = context.canvas;

    build.separator({T::HealingBrush});
    build.label("Diffusion:", {T::HealingBrush});
    auto* diffusion = new QSpinBox(&build.content);
    diffusion->setObjectName(QStringLiteral("healingDiffusionSpin"));
    // The limits match the ones load_retouch applies to the stored key. Widening the range here
    // alone would let a user pick a value that is not kept within the same bounds at the next
    // load.
    diffusion->setRange(1, 7);
    diffusion->setValue(retouch_.healing_diffusion);
    configure_toolbar_spinbox(diffusion, 42);
    bind_tooltip(diffusion, "Lower values preserve fine texture; higher values adapt more quickly");
    build.add(diffusion, {T::HealingBrush});
    // The window's copy changes before the canvas is looked up, so the value is kept even with no
    // canvas open. That copy is what sync_retouch_controls shows and what load_retouch and
    // save_retouch exchange with the settings.
    connect(diffusion, &QSpinBox::valueChanged, this, [this](int value) {
        retouch_.healing_diffusion = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_healing_diffusion(value);
            window_.save_tool_settings();
        }
    });

    build.separator({T::Clone, T::HealingBrush});
    CheckGlyphBox* aligned = build.check("Aligned", "cloneAlignedCheck", defaults == nullptr || defaults->clone_aligned());
    bind_tooltip(aligned, "Keep sample source offset aligned across strokes");
    build.add(aligned, {T::Clone, T::HealingBrush});
    // Alignment is held by the canvas, so without one the toggle changes nothing but the box
    // itself. The clone source panel also shows this state, hence the refresh after the setter.
    connect(aligned, &QCheckBox::toggled, this, [this](bool on) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_clone_aligned(on);
            window_.save_tool_settings();
            refresh_clone_source_panel();
        }
    });
    build_clone_source_button(build);

    build.label("Patch:", {T::Patch});
    auto* patch_mode = new QComboBox(&build.content);
    patch_mode->setObjectName(QStringLiteral("patchModeCombo"));
    patch_mode->setFixedWidth(ui_text_length(104));
    for (int mode = 0; mode < static_cast<int>(kPatchModeTexts.size()); ++mode) {
        patch_mode->addItem(window_text(kPatchModeTexts[static_cast<std::size_t>(mode)]), mode);
    }
    select_combo_data(patch_mode, static_cast<int>(defaults != nullptr ? defaults->patch_tool_mode()
                                                                         : PatchToolMode::Source));
    bind_tooltip(patch_mode, "Source heals the dragged-from region; Destination copies it onto the drop point");
    build.add(patch_mode, {T::Patch});
    // The callback can outlive the combo, so it holds a guarded pointer and gives up when that is
    // null. Signals are blocked while the two texts are replaced, and the item data stays as it
    // was, so the chosen mode survives a language change.
    window_.register_retranslation([combo = QPointer<QComboBox>(patch_mode)] {
        if (combo == nullptr || combo->count() <= 1) {
            return;
        }
        const QSignalBlocker blocker(combo.data());
        for (int item = 0; item < 2; ++item) {
            combo->setItemText(item, window_text(kPatchModeTexts[static_cast<std::size_t>(item)]));
        }
    });
    // An index of -1 means the combo has no current item, so there is no data to read. Otherwise
    // the item data decides the mode: choosing the second item gives 1 and sets Destination, the
    // first gives 0 and sets Source.
    connect(patch_mode, &QComboBox::currentIndexChanged, this, [this, patch_mode](int index) {
        CanvasWidget* canvas = this->canvas();
        if (index < 0 || canvas == nullptr) {
            return;
        }
        canvas->set_patch_tool_mode(patch_mode->itemData(index).toInt() == 1 ? PatchToolMode::Destination
                                                                             : PatchToolMode::Source);
        window_.save_tool_settings();
    });
    build.separator({T::Patch});
    CheckGlyphBox* transparent = build.check("Transparent", "patchTransparentCheck",
                                             defaults != nullptr && defaults->patch_tool_transparent());
    bind_tooltip(transparent, "Keep the region and add only the sampled texture instead of replacing it; clearest "
                              "when the source has distinct marks over a plain background");
    build.add(transparent, {T::Patch});
    connect(transparent, &QCheckBox::toggled, this, [this](bool on) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_patch_tool_transparent(on);
            window_.save_tool_settings();
        }
    });

    build.separator(kRetouchTools);
    build.label("Sample:", kRetouchTools);
    auto* sample = new QComboBox(&build.content);
    sample->setObjectName(QStringLiteral("retouchSampleLayersCombo"));
    // Each item carries the token of its value as data rather than its position. Selecting,
    // retranslating and reading the choice all go through that token, so the offered values can be
    // reordered without changing what an item means.
    for (SampleLayers value : kOfferedSampling) {
        sample->addItem(sample_layers_item_text(value), sample_layers_token_text(value));
    }
    select_combo_data(sample,
                      sample_layers_token_text(defaults != nullptr ? defaults->retouch_sample_layers() : SampleLayers::all));
    bind_tooltip(sample, "Which layers the tool reads: the active layer, it and the layers below (heal on an empty "
                         "layer above the image), or the merged image");
    build.add(sample, kRetouchTools);
    // The text is derived from each item's own token, so this loop needs no second table and
    // follows whatever items the combo holds. The blocker keeps the rewriting from reaching the
    // change handler, which would save the settings.
    window_.register_retranslation([combo = QPointer<QComboBox>(sample)] {
        if (combo == nullptr) {
            return;
        }
        const QSignalBlocker blocker(combo.data());
        for (int item = 0; item < combo->count(); ++item) {
            combo->setItemText(item,
                               sample_layers_item_text(sample_layers_of_token_text(combo->itemData(item).toString())));
        }
    });
    // The sampling must reach the canvas before the controls are synchronised, because the sync
    // reads it back. Choosing the current layer, for example, turns the Ignore Adjustment Layers
    // box off for editing in that same step.
    connect(sample, &QComboBox::currentIndexChanged, this, [this, sample](int index) {
        CanvasWidget* canvas = this->canvas();
        if (index < 0 || canvas == nullptr) {
            return;
        }
        canvas->set_retouch_sample_layers(sample_layers_of_token_text(sample->itemData(index).toString()));
        sync_retouch_sample_controls_from_canvas();
        window_.save_tool_settings();
    });
    CheckGlyphBox* ignore = build.check("Ignore Adjustment Layers", "retouchIgnoreAdjustmentsCheck",
                                        defaults != nullptr && defaults->retouch_ignore_adjustments());
    // With the current layer as the source no other layer is sampled, so the choice about
    // adjustments has nothing to act on. The same condition is applied again in
    // sync_retouch_sample_controls_from_canvas, together with the document and dialog checks; keep
    // the two in step.
    ignore->setEnabled(defaults == nullptr || defaults->retouch_sample_layers() != SampleLayers::current);
    bind_tooltip(ignore, "Leave adjustment layers out of the sampled image, so an adjustment above the retouched "
                         "layer is not applied twice");
    build.add(ignore, kRetouchTools);
    connect(ignore, &QCheckBox::toggled, this, [this](bool on) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_retouch_ignore_adjustments(on);
            window_.save_tool_settings();
        }
    });

    build.separator({T::Patch});
    auto* remove = new QPushButton(window_text("Remove Object"), &build.content);
    remove->setObjectName(QStringLiteral("patchRemoveObjectButton"));
    bind_widget_text(remove, "Remove Object");
    bind_tooltip(remove, "Fill the selection from its surroundings with the content-aware search (Enter)");
    build.add(remove, {T::Patch});
    // The button owns no logic: it looks up the window's action by object name at the moment of
    // the click and triggers it. Renaming that action would leave the button without effect, since
    // a failed lookup is passed over.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (auto* action = window_.findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))) {
            action->trigger();
        }
    });
}

// The panel sits inside a menu through a widget action, and the button owns the menu, so they go
// away together. The handlers for slot, clearing, offset and transform write to the canvas and
// then rebuild the panel from it, so the panel shows what the canvas holds and not merely what was
// entered.
void OptionsBar::build_clone_source_button(const OptionsBarBuilder& build) {
    auto* button = new QToolButton(&build.content);
    button->setObjectName(QStringLiteral("cloneSourceOptionsButton"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("cloneSourceMenu"));
    auto* panel = new CloneSourcePanel(menu);
    clone_source_panel_ = panel;
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(panel);
    menu->addAction(action);
    button->setMenu(menu);
    bind_tooltip(button, "Clone source settings: sources, offset, scale, rotation, flip and overlay");
    make_options_menu_button(button);
    build.add(button, {T::Clone, T::HealingBrush});

    // The panel's values can go stale while the menu is closed, for instance after a switch to
    // another document, so they are read again just before it opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { refresh_clone_source_panel(); });
    // The canvas keeps the slots; its change notice refreshes the panel.
    connect(panel, &CloneSourcePanel::slot_picked, this, [this](int slot) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_clone_source_slot(slot);
        }
        refresh_clone_source_panel();
    });
    // The canvas call takes no slot number, so it runs only when the requested slot equals the
    // canvas's current one. Otherwise another slot's source would be lost. The panel is refreshed
    // in either case.
    connect(panel, &CloneSourcePanel::clear_source_requested, this, [this](int slot) {
        if (CanvasWidget* canvas = this->canvas(); canvas != nullptr && slot == canvas->clone_source_slot()) {
            canvas->clear_clone_source();
        }
        refresh_clone_source_panel();
    });
    connect(panel, &CloneSourcePanel::offset_edited, this, [this](QPoint offset) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_clone_source_offset(offset);
        }
        refresh_clone_source_panel();
    });
    connect(panel, &CloneSourcePanel::transform_edited, this, [this](CloneSourceTransform transform) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_clone_source_transform(transform);
        }
        refresh_clone_source_panel();
    });
    connect(panel, &CloneSourcePanel::overlay_edited, this,
            [this](bool shown, int opacity) { apply_clone_overlay_settings(shown, opacity); });
}

CloneSourcePanel* OptionsBar::clone_source_panel() const noexcept { return clone_source_panel_.data(); }

// Builds a complete state and hands it over in one call. The overlay values come from the window,
// so they are present even without a document; the rest keeps the defaults of State unless there
// is both a canvas and an active document.
void OptionsBar::refresh_clone_source_panel() {
    if (clone_source_panel_ == nullptr) {
        return;
    }
    CloneSourcePanel::State state;
    state.overlay_shown = retouch_.clone_overlay_shown;
    state.overlay_opacity = retouch_.clone_overlay_opacity;
    const CanvasWidget* canvas = this->canvas();
    if (canvas != nullptr && window_.has_active_document()) {
        const int slot = canvas->clone_source_slot();
        state.enabled = true;
        state.active_slot = slot;
        // All four slots report whether they have a source and where it is. Offset and transform
        // are read further down for the active slot alone, because the panel edits one slot at a
        // time.
        for (int i = 0; i < 4; ++i) {
            const CanvasWidget::CloneSourceSlotState parked = canvas->clone_source_slot_state(i);
            state.slot_set[static_cast<std::size_t>(i)] = parked.has_source;
            state.slot_point[static_cast<std::size_t>(i)] = parked.source;
        }
        const CanvasWidget::CloneSourceSlotState live = canvas->clone_source_slot_state(slot);
        state.offset = live.offset;
        state.offset_set = live.offset_valid;
        state.transform = live.transform;
        state.aligned = canvas->clone_aligned();
        // The transform can be edited for the other tools but is switched off while the Healing
        // Brush is active, although both tools share this panel.
        state.transform_enabled = canvas->tool() != T::HealingBrush;
    }
    clone_source_panel_->set_state(state);
}

// Copies canvas values into the sampling combo, the healing mode combo and the adjustment box. It
// runs after a sampling change and as part of sync_retouch_controls; without a canvas the controls
// keep what they show.
void OptionsBar::sync_retouch_sample_controls_from_canvas() {
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    select_combo_data(qobject_cast<QComboBox*>(find_control(QStringLiteral("retouchSampleLayersCombo"))),
                      sample_layers_token_text(canvas->retouch_sample_layers()));
    select_combo_data(qobject_cast<QComboBox*>(find_control(QStringLiteral("healingModeCombo"))),
                      static_cast<int>(canvas->healing_mode()));
    if (auto* ignore = qobject_cast<QCheckBox*>(find_control(QStringLiteral("retouchIgnoreAdjustmentsCheck")))) {
        // Without the blocker, setChecked would emit toggled, and its handler would write the same
        // value back to the canvas and save the settings on a mere refresh.
        const QSignalBlocker blocker(ignore);
        ignore->setChecked(canvas->retouch_ignore_adjustments());
        const bool editable = window_.has_active_document() && !window_.preview_dialog_edit_locked();
        ignore->setEnabled(editable && canvas->retouch_sample_layers() != SampleLayers::current);
    }
}

// Diffusion comes first because its value lives in the window and can be shown with no canvas
// open. The remaining controls mirror the canvas, so the method stops there when it is null.
void OptionsBar::sync_retouch_controls() {
    if (auto* diffusion = qobject_cast<QSpinBox*>(find_control(QStringLiteral("healingDiffusionSpin")))) {
        set_spin_quietly(diffusion, retouch_.healing_diffusion);
    }
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    if (auto* aligned = qobject_cast<QCheckBox*>(find_control(QStringLiteral("cloneAlignedCheck")))) {
        const QSignalBlocker blocker(aligned);
        aligned->setChecked(canvas->clone_aligned());
    }
    refresh_clone_source_panel();
    sync_retouch_sample_controls_from_canvas();
    select_combo_data(qobject_cast<QComboBox*>(find_control(QStringLiteral("patchModeCombo"))),
                      static_cast<int>(canvas->patch_tool_mode()));
    if (auto* transparent = qobject_cast<QCheckBox*>(find_control(QStringLiteral("patchTransparentCheck")))) {
        const QSignalBlocker blocker(transparent);
        transparent->setChecked(canvas->patch_tool_transparent());
    }
}

// Opacity is held between 1 and 100, so a request for 0 becomes 1; hiding the overlay is done with
// the separate flag. The clamped value goes to every canvas found under the window, so open
// documents agree, and the panel is refreshed last to show it.
void OptionsBar::apply_clone_overlay_settings(bool shown, int opacity) {
    retouch_.clone_overlay_shown = shown;
    retouch_.clone_overlay_opacity = std::clamp(opacity, 1, 100);
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        canvas->set_clone_overlay_shown(retouch_.clone_overlay_shown);
        canvas->set_clone_overlay_opacity(retouch_.clone_overlay_opacity);
    }
    schedule_window_tool_settings_save();
    refresh_clone_source_panel();
}

// The present values serve as defaults, so a missing key leaves a setting as it is. The overlay is
// handed to the open canvases before the null test, because it belongs to the window; alignment,
// sampling and the adjustment flag are held by the canvas and need one.
void OptionsBar::load_retouch(const QSettings& settings, CanvasWidget* canvas) {
    retouch_.healing_diffusion = defaulted_int(settings, "tools/healingDiffusion", retouch_.healing_diffusion, 1, 7);
    retouch_.clone_overlay_shown = defaulted_flag(settings, "tools/cloneOverlay", retouch_.clone_overlay_shown);
    retouch_.clone_overlay_opacity =
        defaulted_int(settings, "tools/cloneOverlayOpacity", retouch_.clone_overlay_opacity, 1, 100);
    for (CanvasWidget* open : window_.findChildren<CanvasWidget*>()) {
        open->set_clone_overlay_shown(retouch_.clone_overlay_shown);
        open->set_clone_overlay_opacity(retouch_.clone_overlay_opacity);
    }
    if (canvas == nullptr) {
        return;
    }
    canvas->set_healing_diffusion(retouch_.healing_diffusion);
    canvas->set_clone_aligned(defaulted_flag(settings, "tools/cloneAligned", canvas->clone_aligned()));
    canvas->set_retouch_sample_layers(
        read_sample_layers_keys(settings, "tools/retouchSampleLayers", "tools/retouchSampleAllLayers"));
    canvas->set_retouch_ignore_adjustments(
        defaulted_flag(settings, "tools/retouchIgnoreAdjustments", canvas->retouch_ignore_adjustments()));
}

// The window's values are written without a canvas too. The canvas-held keys are skipped when
// there is none, so what was stored for them earlier stays in place instead of being replaced by
// defaults.
void OptionsBar::save_retouch(QSettings& settings) const {
    settings.setValue(QStringLiteral("tools/healingDiffusion"), retouch_.healing_diffusion);
    settings.setValue(QStringLiteral("tools/cloneOverlay"), retouch_.clone_overlay_shown);
    settings.setValue(QStringLiteral("tools/cloneOverlayOpacity"), retouch_.clone_overlay_opacity);
    if (const CanvasWidget* canvas = this->canvas()) {
        settings.setValue(QStringLiteral("tools/cloneAligned"), canvas->clone_aligned());
        write_sample_layers_keys(settings, "tools/retouchSampleLayers", "tools/retouchSampleAllLayers",
                                 canvas->retouch_sample_layers());
        settings.setValue(QStringLiteral("tools/retouchIgnoreAdjustments"), canvas->retouch_ignore_adjustments());
    }
}

}  // namespace velmor::ui
