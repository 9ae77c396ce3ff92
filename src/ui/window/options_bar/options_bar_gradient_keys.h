#pragma once

// The Gradient tool's stored settings: method, reverse, mode, opacity and the
// custom gradient, kept as flat stops and as a full definition whose copy of
// the flat stops must match them. GUI thread only.

#include <QByteArray>

#include <optional>
#include <vector>

#include "core/color/gradient.h"

class QSettings;

namespace velmor::ui {

class CanvasWidget;

// Compact JSON of the stops, one object per stop, in order.
[[nodiscard]] QByteArray gradient_flat_stops_json(const std::vector<GradientStop>& stops);
// None unless every element has numeric location, r, g, b and a and there are two or more.
[[nodiscard]] std::optional<std::vector<GradientStop>> parse_gradient_flat_stops_json(const QByteArray& bytes);
[[nodiscard]] QByteArray gradient_definition_json(const GradientDefinition& definition, const QByteArray& flat_stops);
// None unless version 1 and "flatStops" equals `flat_stops` exactly; a solid
// definition needs colour and alpha stops.
[[nodiscard]] std::optional<GradientDefinition> parse_gradient_definition_json(const QByteArray& bytes,
                                                                               const QByteArray& flat_stops);

void load_gradient_tool_keys(const QSettings& settings, CanvasWidget& canvas);
void save_gradient_tool_keys(QSettings& settings, const CanvasWidget& canvas);

}  // namespace velmor::ui
