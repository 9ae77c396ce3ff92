// The status bar's edit-target chip: what the paint tools edit or the
// canvas shows instead of the layer pixels, and the click that leaves it.

#include <QToolButton>

#include "core/model/document_channel.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr const char* kColorNames[] = {"Red", "Green", "Blue"};
constexpr const char* kInkNames[] = {"Cyan", "Magenta", "Yellow", "Black"};

[[nodiscard]] std::uint8_t full_view_mask(const ChannelView& view) noexcept { return view.model == 1 ? 0x0F : 0x07; }

[[nodiscard]] QString view_component_names(const ChannelView& view) {
    QStringList names;
    const int count = view.model == 1 ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        if ((view.visible & (1U << i)) != 0) {
            names << MainWindow::tr(view.model == 1 ? kInkNames[i] : kColorNames[i]);
        }
    }
    return names.join(MainWindow::tr(", "));
}

[[nodiscard]] QString component_name(LayerEditTarget target) {
    const auto value = static_cast<int>(target);
    return value >= 3 && value <= 5 ? MainWindow::tr(kColorNames[value - 3]) : MainWindow::tr(kInkNames[value - 8]);
}

}  // namespace

void MainWindow::refresh_edit_target_chip() {
    if (edit_target_chip_ == nullptr) {
        return;
    }
    const CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr) {
        edit_target_chip_->hide();
        return;
    }
    const auto show = [this](const QString& text, const QString& tooltip) {
        edit_target_chip_->setText(text);
        edit_target_chip_->setToolTip(tooltip);
        edit_target_chip_->show();
    };
    const LayerEditTarget target = canvas->layer_edit_target();
    const ChannelView view = canvas->channel_view();
    const bool single_component = view.visible != 0 && (view.visible & (view.visible - 1)) == 0;
    const bool shows_everything = view.visible == full_view_mask(view);
    if (canvas->quick_mask_active()) {
        show(tr("Editing Quick Mask (click to exit)"),
             canvas->quick_mask_selected_areas()
                 ? tr("Paint black to select, white to mask, or gray for partial selection.")
                 : tr("Paint white to select, black to mask, or gray for partial selection."));
    } else if (target == LayerEditTarget::LayerMask) {
        show(tr("Editing layer mask (click to exit)"),
             tr("Paint tools are editing the layer mask. Click to edit the layer pixels again."));
    } else if (target == LayerEditTarget::SmartFilterMask) {
        show(tr("Editing Smart Filter mask (click to exit)"),
             tr("Paint tools are editing the shared Smart Filter mask. Click to edit the layer pixels again."));
    } else if (is_component_edit_target(target) && single_component) {
        show(tr("Viewing channel: %1 (click to exit)").arg(component_name(target)),
             tr("Click to return to the composite image."));
    } else if (!shows_everything && (is_component_edit_target(target) || target == LayerEditTarget::Content)) {
        show(tr("Viewing channels: %1 (click to exit)").arg(view_component_names(view)),
             tr("Click to show every color channel again."));
    } else if (const DocumentChannel* channel = target == LayerEditTarget::DocumentChannel
                                                    ? canvas->active_document_channel_const()
                                                    : nullptr) {
        const QString name = QString::fromStdString(channel->name());
        show(channel->kind() == DocumentChannelKind::spot ? tr("Viewing channel: %1 (click to exit)").arg(name)
                                                          : tr("Editing channel: %1 (click to exit)").arg(name),
             tr("Click to return to the composite image."));
    } else {
        edit_target_chip_->hide();
    }
}

}  // namespace velmor::ui
