#pragma once

// A text layer's settings turned into what the layer stores: 8-bit RGBA
// pixels with straight alpha, the whole-pixel rectangle they occupy in the
// caller's target coordinates and the layout metrics that later readers
// (the PSD type-layer writer, reopened text) use to place the text without
// laying it out again. Nothing throws; an image that cannot be allocated
// gives empty pixels. Runs on the calling thread.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

#include "core/model/pixel_buffer.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_tool_settings.h"

namespace velmor::ui {

struct TextRenderPlan;

// Image sides are held to this; larger text is cut and says so.
inline constexpr int kMaximumTextImageSide = 16384;

struct RenderedTextPixels {
    PixelBuffer pixels;  // empty (0 x 0, 3 channels) when nothing was rendered
    QRectF local_rect;   // whole pixels, in the caller's target coordinates
    TextLayoutMetrics metrics;
    bool overflow = false;  // some box, area or path text did not fit
    // The text was larger than kMaximumTextImageSide on some side and only
    // its top-left part was rendered.
    bool cut = false;
};

// Arguments as for build_text_render_plan; `transform` maps plan units to the target.
[[nodiscard]] RenderedTextPixels render_text_pixels_with_local_rect(
    const TextToolSettings& settings, const QColor& color, int point_width, const QString& paragraph_runs,
    const QString& runs, const std::optional<QRectF>& frame, double width_scale, const QTransform& transform,
    double size_scale);

[[nodiscard]] TextLayoutMetrics text_layout_metrics_for_plan(const TextRenderPlan& plan,
                                                             const TextToolSettings& settings, const QString& runs);

// The anti-alias mode on a rendered Format_RGBA8888 image: mode 0 or below
// makes alpha 0 or 255 (128 and above opaque); with a positive mode and a
// thin outline, pixels of alpha 31 or less become fully transparent.
void apply_text_anti_alias_mode(QImage& image, int anti_alias, double outline_width);

}  // namespace velmor::ui
