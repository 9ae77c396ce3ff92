/*
 * Recognises compressed XCF files by name alone, comparing the end of the name with three suffixes
 * and never looking at the contents.
 */
#include "formats/xcf/xcf_file_names.h"

#include <array>

namespace velmor::xcf {

namespace {

// `suffix` must be lower case, since only `text` is folded.
[[nodiscard]] bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) noexcept {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i];
        // Folds A to Z only, without the locale, so the bytes of other UTF-8 characters compare
        // unchanged.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_compressed_xcf_file_name(std::string_view name) noexcept {
    static constexpr std::array<std::string_view, 3> kSuffixes = {".xcf.gz", ".xcf.bz2", ".xcf.xz"};
    for (const std::string_view suffix : kSuffixes) {
        if (ends_with_ignoring_case(name, suffix)) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::xcf
