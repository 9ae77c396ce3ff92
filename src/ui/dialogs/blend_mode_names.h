#pragma once

// The names the interface shows for blend modes. GUI thread (translations).

#include <QString>

#include "core/color/blend_mode.h"

namespace velmor::ui {

// The display name translated in the "QObject" context; "Normal" for a
// value outside the enumeration.
[[nodiscard]] QString blend_mode_name(BlendMode mode);

}  // namespace velmor::ui
