// Names for duplicates of documents, layers and presets.

#include "ui/dialogs/dialog_utils.h"

#include <cstddef>
#include <string_view>

namespace velmor::ui {

namespace {

// Lowers only A to Z and leaves every other byte alone, so the result has as many bytes as `text`
// and offsets found in it also hold for the original name.
[[nodiscard]] std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace

std::string duplicate_name_stem(std::string_view name) {
    constexpr std::string_view kCopy = " copy";
    // A name no longer than the suffix has nothing in front of it, so " copy" alone stays whole.
    if (name.size() <= kCopy.size()) {
        return std::string(name);
    }
    const std::string lower = ascii_lower(name);
    if (lower.ends_with(kCopy)) {
        return std::string(name.substr(0, name.size() - kCopy.size()));
    }
    // " copy " and one or more digits, with something before it.
    std::size_t digits = lower.size();
    while (digits > 0 && lower[digits - 1] >= '0' && lower[digits - 1] <= '9') {
        --digits;
    }
    if (digits == lower.size() || digits == 0 || lower[digits - 1] != ' ') {
        return std::string(name);
    }
    // For "Layer copy 12" `digits` stops at 11 and `copy_start` is 10; bytes 5 to 9 are " copy",
    // which leaves "Layer".
    const std::size_t copy_start = digits - 1;
    if (copy_start <= kCopy.size() || std::string_view(lower).substr(copy_start - kCopy.size(), kCopy.size()) != kCopy) {
        return std::string(name);
    }
    return std::string(name.substr(0, copy_start - kCopy.size()));
}

// With "Sky copy" in `used`, both "Sky" and "Sky copy" give "Sky copy 2".
std::string next_duplicate_name(const std::string& name, const std::set<std::string>& used) {
    const std::string stem = duplicate_name_stem(name);
    std::string candidate = stem + " copy";
    for (int number = 2; used.contains(candidate); ++number) {
        candidate = stem + " copy " + std::to_string(number);
    }
    return candidate;
}

}  // namespace velmor::ui
