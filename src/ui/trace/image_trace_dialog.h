#pragma once

// The Trace Image to Shapes dialog: the person tunes a bitmap-to-vector trace
// of a pixel layer with presets while a live preview traces in the
// background, and gets back the settings with the newest traced result.

#include <QWidget>

#include <memory>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/retouch/image_trace.h"

namespace velmor::ui {

struct ImageTraceDialogResult {
    ImageTraceOptions options;
    std::shared_ptr<const ImageTraceResult> result;  // traced with `options`
    bool palette_from_layer = true;
};

// Nothing for a null or empty source, when cancelled, or when the window runs
// unattended. `whole_layer` offers the colours of the whole layer and is used
// only with a selection.
[[nodiscard]] std::optional<ImageTraceDialogResult> request_image_trace(
    QWidget* parent, std::shared_ptr<const PixelBuffer> source, const ImageTraceOptions& initial_options,
    bool has_selection, std::shared_ptr<const PixelBuffer> whole_layer, bool palette_from_layer);

}  // namespace velmor::ui
