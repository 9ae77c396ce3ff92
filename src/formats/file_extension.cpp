/*
 * Brings a file extension to lower case with or without its leading dot, so "PNG" and ".png"
 * compare equal; an empty one stays empty.
 */
#include "formats/file_extension.h"

#include <cctype>

namespace velmor {

std::string normalized_extension(std::string_view extension, bool with_dot) {
    if (extension.empty()) {
        return {};
    }
    std::string text;
    if (with_dot) {
        if (extension.front() != '.') {
            text.push_back('.');
        }
        text.append(extension);
    } else {
        text.assign(extension.front() == '.' ? extension.substr(1) : extension);
    }
    for (char& c : text) {
        // tolower is undefined for negative values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace velmor
