#pragma once

// Names in Photoshop preset files may be resource references
// ("$$$/key/path=Text") instead of plain text.

#include <string>
#include <string_view>

namespace velmor {

// A resource reference shows the text after its first equals sign, or the
// key path's last segment; other texts show as stored.
[[nodiscard]] std::string photoshop_zstring_display_text(std::string_view text);

}  // namespace velmor
