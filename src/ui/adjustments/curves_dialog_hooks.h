#pragma once

// How the Levels, Curves and Vibrance dialogs borrow the canvas: sampling
// the image with a cursor of the dialog's choice, and the clipping display.
// The dialog's caller builds the record; GUI thread only.

#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/render/curves_clipping_preview.h"
#include "ui/session/canvas_events.h"

namespace velmor::ui {

// What a press on the image does while the dialog samples.
enum class CurvesCanvasMode : std::int32_t {
    none = 0,                 // sampling is only ended
    targeted_adjustment = 1,  // cross cursor
    black_point = 2,          // eyedropper cursor from here on
    gray_point = 3,
    white_point = 4,
};

struct CurvesCanvasSample {
    QColor color;  // the image colour under a press; invalid for every other gesture
    CanvasReadGesture gesture;
};

// Each member may be empty; the record owns its three function objects.
struct CurvesDialogHooks {
    // Ends any sampling already running; then, for a mode other than none and
    // a callback, reports every pointer gesture on the image until it ends.
    std::function<void(CurvesCanvasMode, std::function<void(const CurvesCanvasSample&)>)> start_sampling;
    std::function<void()> stop_sampling;
    // With a mode: the clipping display of that mode and channel; without: the image again.
    std::function<void(std::optional<CurvesClippingMode>, CurvesChannel)> show_clipping;
};

}  // namespace velmor::ui
