/*
 * Keeps format handlers in a list searched from the front, so the earlier registration wins a
 * shared extension.
 */
#include "formats/format_registry.h"

#include "formats/file_extension.h"

#include <stdexcept>

namespace velmor {

void FormatRegistry::register_handler(FormatHandler handler) {
    if (handler.id.empty()) {
        throw std::invalid_argument("Format identifier cannot be empty");
    }
    if (!handler.read) {
        throw std::invalid_argument("Format handler must provide a read function");
    }
    // Growing the vector can move the handlers, so pointers from find_by_extension do not survive
    // a later registration.
    handlers_.push_back(std::move(handler));
}

const FormatHandler* FormatRegistry::find_by_extension(std::string_view extension) const {
    const std::string wanted = normalized_extension(extension, true);
    for (const auto& handler : handlers_) {
        for (const auto& listed : handler.extensions) {
            // Both sides are normalized, so "PNG" matches ".png".
            if (normalized_extension(listed, true) == wanted) {
                return &handler;
            }
        }
    }
    return nullptr;
}

}  // namespace velmor
