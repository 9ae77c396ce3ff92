// Image > Adjustments: the ten kinds besides Levels and Curves, each its
// dialog on the shared destructive frame.

#include <QCoreApplication>

#include <utility>

#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/tonal_adjustments.h"
#include "ui/adjustments/adjustment_dialogs.h"
#include "ui/adjustments/black_white_dialog.h"
#include "ui/adjustments/gradient_map_dialog.h"
#include "ui/adjustments/hue_saturation_dialog.h"
#include "ui/adjustments/vibrance_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/image_commands.h"
#include "ui/window/adjustment_records_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// A dialog's preview of one record as whole settings of its kind.
template <typename T>
AdjustmentPreview<T> wrap_adjustment_preview(const DirectAdjustmentPreview& preview) {
    // The callback is captured by value, so the returned function does not depend on the lifetime
    // of the reference passed in. The dialog reports its own record type, while the shared frame
    // sees only AdjustmentSettings.
    return [preview](bool on, const T& record) { preview(on, settings_of(record)); };
}

// The kind's dialog opened on `initial`; `run` calls it with the adapted preview.
template <typename T, typename Run>
DirectAdjustmentKindDialog kind_dialog(T initial, Run run) {
    // Adapts in both directions: previews go out through wrap_adjustment_preview, and an accepted
    // record comes back through settings_of. The closure owns its start record and passes it on as
    // const, so calling it again would open the dialog on the same values.
    return [initial = std::move(initial), run](const DirectAdjustmentPreview& preview, const PixelBuffer& pixels,
                                               const CurvesDialogHooks& hooks) -> std::optional<AdjustmentSettings> {
        if (std::optional<T> result = run(wrap_adjustment_preview<T>(preview), initial, pixels, hooks)) {
            return settings_of(*result);
        }
        // An empty result travels on unchanged, and the shared frame reads it as a cancel.
        return std::nullopt;
    };
}

// The kinds whose dialog takes only the parent, the preview and the record.
template <typename T, typename Dialog>
DirectAdjustmentKindDialog plain_kind_dialog(MainWindow& window, T initial, Dialog dialog) {
    // The window is captured by reference and serves as the dialog's parent. That holds because
    // direct_adjustment_dialog runs the dialog before it returns; a stored closure must not
    // outlive the window.
    return kind_dialog(std::move(initial), [&window, dialog](const AdjustmentPreview<T>& preview, const T& record,
                                                             const PixelBuffer&, const CurvesDialogHooks&) {
        return dialog(&window, preview, record);
    });
}


}  // namespace

// The translated title is more than a caption: the frame uses it for the undo step and for its
// "Applied" and "Cancelled" messages.
void hue_saturation_dialog(MainWindow& window) {
    direct_adjustment_dialog(window, MainWindow::tr("Hue/Saturation"),
                             plain_kind_dialog(window, HueSaturationSettings{}, request_hue_saturation_settings));
}

void color_balance_dialog(MainWindow& window) {
    ColorBalanceAdjustment initial;
    // Set here explicitly, so the dialog opens with the option on whatever the record's own
    // default is.
    initial.preserve_luminosity = true;
    direct_adjustment_dialog(window, MainWindow::tr("Color Balance"),
                             plain_kind_dialog(window, initial, request_color_balance_settings));
}

void black_white_dialog(MainWindow& window) {
    direct_adjustment_dialog(
        window, MainWindow::tr("Black & White"),
        kind_dialog(BlackWhiteAdjustment{}, [&window](const AdjustmentPreview<BlackWhiteAdjustment>& preview,
                                                      const BlackWhiteAdjustment& record, const PixelBuffer& pixels,
                                                      const CurvesDialogHooks&) {
            // Passes the address of the unadjusted buffer held by the frame. It stays valid while
            // the dialog runs and must not be kept beyond that.
            return request_black_white_settings(&window, preview, record, &pixels);
        }));
}

// Uses kind_dialog directly because this dialog also takes the canvas hooks, which
// plain_kind_dialog drops.
void vibrance_dialog(MainWindow& window) {
    direct_adjustment_dialog(
        window, MainWindow::tr("Vibrance"),
        kind_dialog(VibranceAdjustment{}, [&window](const AdjustmentPreview<VibranceAdjustment>& preview,
                                                    const VibranceAdjustment& record, const PixelBuffer&,
                                                    const CurvesDialogHooks& hooks) {
            return request_vibrance_settings(&window, preview, record, hooks);
        }));
}

void exposure_dialog(MainWindow& window) {
    // settings_of clamps the record, previews and result alike.
    direct_adjustment_dialog(window, MainWindow::tr("Exposure"),
                             plain_kind_dialog(window, ExposureAdjustment{0, 0, 100}, request_exposure_settings));
}

// Needs neither pixels nor canvas hooks, so the plain adapter is enough. A dialog that comes to
// need either has to move to kind_dialog.
void channel_mixer_dialog(MainWindow& window) {
    direct_adjustment_dialog(window, MainWindow::tr("Channel Mixer"),
                             plain_kind_dialog(window, ChannelMixerAdjustment{}, request_channel_mixer_settings));
}

void photo_filter_dialog(MainWindow& window) {
    direct_adjustment_dialog(window, MainWindow::tr("Photo Filter"),
                             plain_kind_dialog(window, PhotoFilterAdjustment{}, request_photo_filter_settings));
}

void gradient_map_dialog(MainWindow& window) {
    // Plain variables, not structured bindings: clang 14 cannot capture those.
    const CanvasRgbColors colors = canvas_rgb_colors(window.active_canvas());
    // The two colours are copied before the dialog opens, so a change of the canvas colours while
    // it is open does not reach it.
    const RgbColor primary = colors.primary;
    const RgbColor secondary = colors.secondary;
    // A pointer to the window's own library, not a copy. What is changed through it lies outside
    // the undo step of the adjustment.
    GradientLibrary* library = &window.gradient_library();
    direct_adjustment_dialog(
        window, MainWindow::tr("Gradient Map"),
        kind_dialog(GradientMapAdjustment{}, [&window, library, primary, secondary](
                                                 const AdjustmentPreview<GradientMapAdjustment>& preview,
                                                 const GradientMapAdjustment& record, const PixelBuffer&,
                                                 const CurvesDialogHooks&) {
            return request_gradient_map_settings(&window, preview, record, library, primary, secondary);
        }));
}

// When the accepted settings fail adjustment_has_effect, the frame skips the computation, records
// no undo step and reports that nothing changed.
void selective_color_dialog(MainWindow& window) {
    direct_adjustment_dialog(window, MainWindow::tr("Selective Color"),
                             plain_kind_dialog(window, SelectiveColorAdjustment{}, request_selective_color_settings));
}

void color_lookup_dialog(MainWindow& window) {
    direct_adjustment_dialog(window, MainWindow::tr("Color Lookup"),
                             plain_kind_dialog(window, ColorLookupAdjustment{}, request_color_lookup_settings));
}

}  // namespace velmor::ui
