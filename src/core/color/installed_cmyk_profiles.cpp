/*
 * Collects the .icc and .icm files under a list of folders that load as CMYK working spaces, each
 * with its profile description. Each folder is walked first and its paths sorted; then each path
 * goes through a process-wide memo of earlier answers. On a miss, a 20-byte header read decides
 * whether the costly full load is tried at all. The memo is the one piece of shared state, and its
 * mutex is free while files are read.
 */
#include "core/color/installed_cmyk_profiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>

#include "core/color/cmyk_working_space.h"

namespace velmor {

namespace {

// The header names the data colour space at bytes 16..19; reading it first
// keeps the RGB and grey profiles of a folder from being parsed whole.
[[nodiscard]] bool header_says_cmyk(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 20> header{};
    if (!file.read(header.data(), header.size())) {
        return false;
    }
    // The length is given because the four bytes are not followed by a terminator.
    return std::string_view(header.data() + 16, 4) == "CMYK";
}

// Building a working space parses the whole profile and its transforms; a
// file unchanged since it was last looked at keeps its answer.
[[nodiscard]] std::optional<std::string> loadable_description(const std::filesystem::path& path) {
    using Key = std::tuple<std::string, std::uintmax_t, std::filesystem::file_time_type>;
    static std::mutex mutex;
    // Refusals are stored too, as an empty optional, so a file that failed to load is not parsed
    // again. Size and write time are part of the key, so a changed file misses and is looked at
    // afresh.
    static std::map<Key, std::optional<std::string>> known;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const auto written = std::filesystem::last_write_time(path, error);
    const Key key{path.string(), error ? 0 : size, written};
    {
        // Released before parsing; two threads that miss together both parse and store their
        // answers under one key.
        const std::lock_guard lock(mutex);
        if (auto it = known.find(key); !error && it != known.end()) {
            return it->second;
        }
    }
    std::optional<std::string> description;
    if (header_says_cmyk(path)) {
        if (const auto space =
                CmykWorkingSpace::from_profile_file(path, RenderingIntent::relative_colorimetric, true)) {
            description = space->profile_description();
        }
    }
    if (!error) {
        const std::lock_guard lock(mutex);
        known[key] = description;
    }
    return description;
}

[[nodiscard]] bool icc_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Folds ASCII letters only, independent of locale, so "A.ICC" matches ".icc".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".icc" || extension == ".icm";
}

}  // namespace

std::vector<InstalledCmykProfile> cmyk_profiles_in(const std::vector<std::filesystem::path>& folders) {
    std::vector<InstalledCmykProfile> found;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        std::vector<std::filesystem::path> files;
        auto it = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && icc_extension(it->path())) {
                files.push_back(it->path());
            }
        }
        // Directory iteration has no defined order. Sorting per folder fixes it while keeping the
        // folders in the caller's order.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            // Tests presence, not content: a profile with an empty description is still listed.
            if (std::optional<std::string> description = loadable_description(file)) {
                found.push_back({file, std::move(*description)});
            }
        }
    }
    return found;
}

std::vector<InstalledCmykProfile> installed_cmyk_profiles() {
    std::vector<std::filesystem::path> folders{"/usr/share/color/icc"};
    // With HOME unset or empty the user folders are left out, rather than becoming paths relative
    // to the current directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.emplace_back(std::filesystem::path(home) / ".local/share/icc");
        folders.emplace_back(std::filesystem::path(home) / ".color/icc");
    }
    return cmyk_profiles_in(folders);
}

}  // namespace velmor
