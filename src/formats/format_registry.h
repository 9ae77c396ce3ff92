#pragma once

#include "core/model/document.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// What a format reader returns.
struct FormatReadResult {
    Document document;
    std::vector<std::string> warnings;  // sentences for the user, in order
    bool multiple_frames = false;
};

// One file format: read is required; an empty write marks the format read-only;
// probe, when present, answers false (never throws) for bytes it does not know.
struct FormatHandler {
    std::string id;            // "velmor.formats." + lower-case stem
    std::string display_name;  // for people
    std::vector<std::string> extensions;  // with or without dot, any case
    std::function<FormatReadResult(std::span<const std::uint8_t>)> read;
    std::function<std::vector<std::uint8_t>(const Document&)> write;
    std::function<bool(std::span<const std::uint8_t>)> probe;
};

// Handlers in registration order. Filled by one thread, then read by many.
class FormatRegistry {
public:
    // Throws std::invalid_argument for an empty id or a missing read function.
    void register_handler(FormatHandler handler);
    // The first handler, in registration order, that lists the extension
    // (compared lower-case with a leading dot), or null.
    [[nodiscard]] const FormatHandler* find_by_extension(std::string_view extension) const;
    [[nodiscard]] const std::vector<FormatHandler>& handlers() const noexcept { return handlers_; }

private:
    std::vector<FormatHandler> handlers_;
};

}  // namespace velmor
