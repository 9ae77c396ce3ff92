#pragma once

// The JSON object form of brush dynamics: one flat object with 52 keys, the
// persisted fields of `velmor::BrushDynamics` in field order. Reading repairs
// whatever the object holds (missing keys, other JSON types, non-finite
// numbers, values out of range) into a valid value, so it never fails; the
// live inputs of a stroke are never read or written. All functions are pure
// and may run on any thread.

#include <QJsonObject>

#include "core/edit/brush_dynamics.h"

namespace velmor::ui {

// Keys that are missing, of another type or not finite take their defaults;
// numbers are clamped into their ranges and control sources restricted to
// those their value may follow.
[[nodiscard]] BrushDynamics brush_dynamics_from_json(const QJsonObject& object);

// All 52 keys, values as they stand; an unknown control writes "off", an
// unknown texture style "fineGrain".
[[nodiscard]] QJsonObject brush_dynamics_to_json(const BrushDynamics& dynamics);

// Every persisted field equals the default value's (exact comparison; a NaN
// is never a default). The live inputs are not looked at.
[[nodiscard]] bool brush_dynamics_is_default(const BrushDynamics& dynamics) noexcept;

// The two agree in every persisted field (exact comparison; a NaN makes them
// differ); the live inputs are ignored.
[[nodiscard]] bool persisted_dynamics_equal(const BrushDynamics& a, const BrushDynamics& b) noexcept;

}  // namespace velmor::ui
