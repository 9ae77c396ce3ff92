#pragma once

#include <filesystem>
#include <string>

namespace velmor {

// A file-system path's text as UTF-8 (on this platform its native bytes).
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace velmor
