#pragma once

// The brush settings that scripts and the connector paint with.

#include <QStringList>

namespace velmor::ui {

class BrushAutomationLibrary {
public:
    // The keys a stroke object may carry beside its "points", in the order
    // the settings are described: "tool", "color", "backgroundColor",
    // "size", "opacity", "flow", "softness", "seed", "sizeJitter",
    // "scatter", "tipId", "presetId", "spacing", "angle", "roundness",
    // "dynamics", "mixer", "pen", "smoothing", "airbrush", "mode".
    [[nodiscard]] static const QStringList& setting_keys();
};

}  // namespace velmor::ui
