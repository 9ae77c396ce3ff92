#pragma once

// Factory pattern ids resolved without any library: the photo textures
// decode from the program's "textures" resources, the generated patterns
// come from their generator. Nothing is cached; any thread may call these.

#include <optional>
#include <string_view>

#include "core/model/pattern_store.h"

namespace velmor::ui {

// The photo texture with this id as an RGBA 8-bit tile of origin 1; none for
// any other id or a texture that cannot be decoded.
[[nodiscard]] std::optional<PatternResource> photo_pattern_resource(std::string_view id);

// A generated factory pattern or a photo texture (exact, case-sensitive ids).
[[nodiscard]] bool is_bundled_pattern_id(std::string_view id) noexcept;

// Always a value for a generated factory pattern id; otherwise as
// photo_pattern_resource.
[[nodiscard]] std::optional<PatternResource> bundled_pattern_resource(std::string_view id);

}  // namespace velmor::ui
