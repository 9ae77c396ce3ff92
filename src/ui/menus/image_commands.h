#pragma once

// Image menu commands that need no state of the window beyond its document
// operations. GUI thread only.

#include <QString>

#include <functional>
#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"
#include "ui/adjustments/curves_dialog_hooks.h"

namespace velmor::ui {

class MainWindow;

// Image > Adjustments > Levels and Curves: the active RGB pixel layer changed
// in place inside the selection, previewed on the layer while the dialog is
// open, one undo step "Levels" or "Curves" on OK. The status bar reports
// every refusal, the cancel and "%1 made no changes".
void levels_dialog(MainWindow& window);
void curves_dialog(MainWindow& window);

// The same frame over whole settings, with `title` wherever Levels says
// "Levels". The kind's dialog gets the preview, the unadjusted pixels and
// canvas hooks that sample the image without the preview, and answers the
// accepted settings, or nothing on Cancel.
using DirectAdjustmentPreview = std::function<void(bool, const AdjustmentSettings&)>;
using DirectAdjustmentKindDialog = std::function<std::optional<AdjustmentSettings>(
    const DirectAdjustmentPreview&, const PixelBuffer&, const CurvesDialogHooks&)>;
void direct_adjustment_dialog(MainWindow& window, const QString& title, const DirectAdjustmentKindDialog& dialog);

// Image > Adjustments: the other ten kinds on the active layer's pixels.
void hue_saturation_dialog(MainWindow& window);
void color_balance_dialog(MainWindow& window);
void black_white_dialog(MainWindow& window);
void vibrance_dialog(MainWindow& window);
void exposure_dialog(MainWindow& window);
void channel_mixer_dialog(MainWindow& window);
void photo_filter_dialog(MainWindow& window);
void gradient_map_dialog(MainWindow& window);
void selective_color_dialog(MainWindow& window);
void color_lookup_dialog(MainWindow& window);

// Filter > Camera Raw Filter: the active RGB pixel layer developed inside
// the selection by the Camera Raw Filter dialog, one undo step "Camera Raw
// Filter" on OK; the same guards as Levels, "Cancelled Camera Raw Filter".
void camera_raw_filter_dialog(MainWindow& window);

// Image > Auto All: Auto Tone, Auto Contrast and Auto Color in one step
// "Auto All" on the active 8- or 16-bit RGB layer, inside the selection.
void auto_all_adjustments(MainWindow& window);

}  // namespace velmor::ui
