/*
 * Copies the path's char8_t text into a plain std::string, byte by byte.
 */
#include "core/process/path_text.h"

namespace velmor {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace velmor
