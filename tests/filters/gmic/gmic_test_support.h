#pragma once

// The G'MIC texts the program carries, read from the build: the standard
// library the build writes from the linked interpreter, and the allow-list.

#include "filters/gmic/gmic_catalog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmor::test {

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline const std::string& gmic_standard_library_text() {
    static const std::string text = read_text_file(VELMOR_GMIC_STDLIB_FILE);
    return text;
}

inline const std::string& gmic_allowlist_text() {
    static const std::string text = read_text_file(VELMOR_GMIC_ALLOWLIST_FILE);
    return text;
}

// The catalog as the library loader builds it.
inline gmic::Catalog offered_gmic_catalog() {
    gmic::Catalog catalog = gmic::parse_catalog(gmic_standard_library_text());
    gmic::retain_allowed(catalog, gmic::parse_allowlist(gmic_allowlist_text()));
    gmic::remove_path_filters(catalog);
    return catalog;
}

// A working folder of its own for the scope, made the current folder.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gmic-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScopedWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace velmor::test
