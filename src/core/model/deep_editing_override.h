#pragma once

// What set_deep_editing_override (sample_access.h) last set, for callers
// that change it for a while and must put it back; none when cleared.

#include <optional>

namespace velmor {

[[nodiscard]] std::optional<bool> deep_editing_override() noexcept;

}  // namespace velmor
