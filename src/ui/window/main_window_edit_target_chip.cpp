// The status bar's edit-target chip: what the paint tools edit or the
// canvas shows instead of the layer pixels, and the click that leaves it.

#include <QToolButton>

#include "core/model/document_channel.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/quick_mask_trace.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// The position in this table is the edit target's value minus 3, so the order of the names is tied
// to the enum.
constexpr const char* kColorNames[] = {"Red", "Green", "Blue"};
constexpr const char* kInkNames[] = {"Cyan", "Magenta", "Yellow", "Black"};

// The target must be a component: 3 to 5 give Red to Blue, and the remaining component values
// count from 8, so 8 gives Cyan and 11 gives Black. Another value would index outside the ink
// table, which is why the caller tests is_component_edit_target first.
[[nodiscard]] QString component_name(LayerEditTarget target) {
    const auto value = static_cast<int>(target);
    return value >= 3 && value <= 5 ? MainWindow::tr(kColorNames[value - 3]) : MainWindow::tr(kInkNames[value - 8]);
}

}  // namespace

// Picks one text by priority, and the first matching branch wins. Without a canvas or document, or
// when the last branch is reached, the chip is hidden.
void refresh_edit_target_chip(MainWindow& window) {
    auto* chip = window.findChild<QToolButton*>(QStringLiteral("maskEditModeChip"));
    if (chip == nullptr) {
        return;
    }
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr) {
        chip->hide();
        return;
    }
    const auto show = [chip](const QString& text, const QString& tooltip) {
        chip->setText(text);
        chip->setToolTip(tooltip);
        chip->show();
    };
    const LayerEditTarget target = canvas->layer_edit_target();
    const ChannelView view = canvas->channel_view();
    // True when exactly one bit is set. 0b0100 & 0b0011 is 0, so one channel is visible, while
    // 0b0110 & 0b0101 leaves 0b0100. Zero would pass the bit test too, hence the separate check.
    const bool single_component = view.visible != 0 && (view.visible & (view.visible - 1)) == 0;
    const bool shows_everything = channel_view_shows_everything(view);
    // Quick mask comes before the layer target, in the same order as exit_edit_target_from_chip,
    // so that the click leaves the mode the chip names.
    if (canvas->quick_mask_active()) {
        show(MainWindow::tr("Editing Quick Mask (click to exit)"),
             canvas->quick_mask_selected_areas()
                 ? MainWindow::tr("Paint black to select, white to mask, or gray for partial selection.")
                 : MainWindow::tr("Paint white to select, black to mask, or gray for partial selection."));
    } else if (target == LayerEditTarget::LayerMask) {
        show(MainWindow::tr("Editing layer mask (click to exit)"),
             MainWindow::tr("Paint tools are editing the layer mask. Click to edit the layer pixels again."));
    } else if (target == LayerEditTarget::SmartFilterMask) {
        show(MainWindow::tr("Editing Smart Filter mask (click to exit)"),
             MainWindow::tr(
                 "Paint tools are editing the shared Smart Filter mask. Click to edit the layer pixels again."));
    } else if (is_component_edit_target(target) && single_component) {
        show(MainWindow::tr("Viewing channel: %1 (click to exit)").arg(component_name(target)),
             MainWindow::tr("Click to return to the composite image."));
    } else if (!shows_everything && (is_component_edit_target(target) || target == LayerEditTarget::Content)) {
        // Reached by a component target with several channels visible, or by layer content with
        // some channels hidden. A component target while everything is shown falls through and
        // hides the chip.
        show(MainWindow::tr("Viewing channels: %1 (click to exit)").arg(channel_view_names(view)),
             MainWindow::tr("Click to show every color channel again."));
    } else if (const DocumentChannel* channel = target == LayerEditTarget::DocumentChannel
                                                    ? canvas->active_document_channel_const()
                                                    : nullptr) {
        // A spot channel is announced as viewed, the other kinds as edited.
        const QString name = QString::fromStdString(channel->name());
        show(channel->kind() == DocumentChannelKind::spot
                 ? MainWindow::tr("Viewing channel: %1 (click to exit)").arg(name)
                 : MainWindow::tr("Editing channel: %1 (click to exit)").arg(name),
             MainWindow::tr("Click to return to the composite image."));
    } else {
        chip->hide();
    }
}

// The ui:: qualifier is needed: inside the class the plain name finds this member, which takes no
// argument.
void MainWindow::refresh_edit_target_chip() { ui::refresh_edit_target_chip(*this); }

void MainWindow::exit_edit_target_from_chip() {
    if (active_canvas_ == nullptr) {
        return;
    }
    if (active_canvas_->quick_mask_active()) {
        quick_mask_trace(QStringLiteral("status bar chip clicked"));
        toggle_quick_mask_mode();
        return;
    }
    const LayerEditTarget target = active_canvas_->layer_edit_target();
    // Component targets and partial views go back through the composite row, which concerns the
    // channel view. The masks and document channels only need the edit target set to the layer
    // content, as done below.
    if (is_component_edit_target(target) ||
        (target == LayerEditTarget::Content && !channel_view_shows_everything(active_canvas_->channel_view()))) {
        set_channel_edit_target(*this, ChannelRowKind::Composite, 0, false, true);
        return;
    }
    set_layer_edit_target_ui(*this, LayerEditTarget::Content, true);
}

}  // namespace velmor::ui
