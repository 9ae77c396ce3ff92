/*
 * Turns a stored name into display text: "$$$/a/b=Leaf" gives "Leaf", while "$$$/a/b" and
 * "$$$/a/b=" both give "b"; text without the "$$$/" prefix comes back unchanged.
 */
#include "formats/presets/photoshop_zstring.h"

namespace velmor {

std::string photoshop_zstring_display_text(std::string_view text) {
    if (text.size() < 4 || text.substr(0, 4) != "$$$/") {
        return std::string(text);
    }
    std::string_view rest = text;
    const std::size_t equals = rest.find('=');
    if (equals != std::string_view::npos) {
        if (equals + 1 < rest.size()) {
            return std::string(rest.substr(equals + 1));
        }
        rest = rest.substr(0, equals);
    }
    return std::string(rest.substr(rest.rfind('/') + 1));
}

}  // namespace velmor
