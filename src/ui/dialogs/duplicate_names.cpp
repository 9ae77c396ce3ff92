// Names for duplicates of documents, layers and presets.

#include "ui/dialogs/dialog_utils.h"

#include <cstddef>

namespace velmor::ui {

namespace {

[[nodiscard]] bool ends_with_copy(const std::string& text, std::size_t end) {
    constexpr std::string_view kCopy = " copy";
    if (end < kCopy.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kCopy.size(); ++i) {
        char c = text[end - kCopy.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kCopy[i]) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] std::string duplicate_stem(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
        --end;
    }
    if (end < name.size() && end > 0 && name[end - 1] == ' ' && ends_with_copy(name, end - 1)) {
        return name.substr(0, end - 1 - 5);
    }
    if (ends_with_copy(name, name.size())) {
        return name.substr(0, name.size() - 5);
    }
    return name;
}

}  // namespace

std::string next_duplicate_name(const std::string& name, const std::set<std::string>& used) {
    const std::string stem = duplicate_stem(name);
    std::string candidate = stem + " copy";
    for (int number = 2; used.contains(candidate); ++number) {
        candidate = stem + " copy " + std::to_string(number);
    }
    return candidate;
}

}  // namespace velmor::ui
