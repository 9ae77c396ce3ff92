#pragma once

#include <string>
#include <string_view>

namespace velmor {

// The extension lower-cased byte by byte, with a leading dot (added when
// missing) when `with_dot`, without one (removed when present) otherwise.
// An empty extension stays empty.
[[nodiscard]] std::string normalized_extension(std::string_view extension, bool with_dot);

}  // namespace velmor
