#pragma once

// Select > Color Range: the dialog with its live mask preview, the helpers
// that turn a source image into a coverage mask, and the window command that
// combines the mask into the selection. GUI thread only.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

#include "core/model/pixel_format.h"
#include "core/selection/color_range.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

struct ColorRangeSettings {
    ColorRangeOptions options;
    int result_mode = 0;  // 0 new, 1 add, 2 subtract, 3 intersect
    bool sample_all_layers = true;
};

struct ColorRangeDialogHooks {
    // The image to preview and sample, of all layers or the active one.
    std::function<QImage(bool sample_all_layers)> source_image;
    // Called with a sample and a cancel callback to let canvas clicks sample,
    // and with two empty functions to stop.
    std::function<void(std::function<void(QPoint, Qt::KeyboardModifiers)>, std::function<void()>)>
        set_canvas_sampling;
    bool single_layer_available = false;
};

// Format_Grayscale8 of the image's size, one coverage byte a pixel; null for
// a null image. `progress` (may be empty) runs after every row.
[[nodiscard]] QImage color_range_mask_image(const QImage& image, const ColorRangeOptions& options,
                                            const std::function<void()>& progress);
// The smallest rectangle of the non-zero pixels of a Format_Grayscale8 mask;
// an empty QRect for another format, a null or an all-zero mask.
[[nodiscard]] QRect color_range_mask_bounds(const QImage& mask);
// The rounded 3 × 3 mean around the point of a Format_RGBA8888 image; none
// outside the image or where the mean alpha is 0.
[[nodiscard]] std::optional<RgbColor> color_range_sample_at(const QImage& image, QPoint point);
// The dialog "velmorColorRangeDialog"; the settings when OK was pressed.
[[nodiscard]] std::optional<ColorRangeSettings> request_color_range_settings(QWidget* parent,
                                                                             const ColorRangeSettings& settings,
                                                                             const ColorRangeDialogHooks& hooks);

// The Select menu's Color Range command.
void color_range_dialog(MainWindow& window);

}  // namespace velmor::ui
