/*
 * Lists installed ICC profiles of one colour space, and finds the automatic CMYK profile by its
 * file name. The two public list functions share one walk and differ in the header test and the
 * signature they pass in. Each candidate passes an extension test, the 128-byte header test and
 * then a full open with Little CMS, whose description is cached under a mutex. The folder list is
 * read from the environment again on each call, so a changed variable takes effect at the next
 * listing.
 */
#include "core/color/installed_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/color/lcms_context_p.h"
#include "core/process/path_text.h"

namespace velmor {

namespace {

// The four characters are packed with the first in the highest byte, the form in which
// cmsGetColorSpace returns them, so the two compare as integers.
constexpr std::uint32_t kCmykSignature = 0x434D594Bu;  // 'CMYK'
constexpr std::uint32_t kRgbSignature = 0x52474220u;   // 'RGB '
// Counts whatever the walk meets, folders and other files included, not just profiles.
constexpr int kMaximumEntriesPerFolder = 4096;
// Depth 0 is the folder's own content, so files in the third level of subfolders are still seen.
constexpr int kDeepestDescent = 3;

using Header = std::array<char, 128>;

// A file shorter than 128 bytes fails the read and gives no header.
std::optional<Header> read_header(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Header header{};
    if (!file.read(header.data(), static_cast<std::streamsize>(header.size()))) {
        return std::nullopt;
    }
    return header;
}

// The view borrows from `header` and must not outlive it; `offset` may be at most 124.
std::string_view field(const Header& header, std::size_t offset) { return {header.data() + offset, 4}; }

// What was learnt about a path at one size and write time. An absent description means the file
// was looked at and refused, which is an answer worth keeping.
struct ProfileDescriptionCacheEntry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type write_time;
    std::optional<std::string> description;
};

// Opens the whole file and keeps its description when it is a profile of
// the colour space; absent otherwise.
std::optional<std::string> read_description(const std::filesystem::path& path, std::uint32_t signature) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return std::nullopt;
    }
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1 and is refused here as well. The upper limit is 16 MiB and bounds
    // the allocation below.
    if (size < 128 || size > 0x1000000) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return std::nullopt;
    }
    cmsContext context = detail::new_silent_lcms_context();
    if (context == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> description;
    if (cmsHPROFILE profile =
            cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))) {
        // The opened profile has the final say; one of another colour space leaves `description`
        // absent.
        if (static_cast<std::uint32_t>(cmsGetColorSpace(profile)) == signature) {
            // One byte less than the array is offered and the array starts zeroed, so the text is
            // terminated even when cut. No text gives an empty string, which still means
            // "accepted", unlike an absent one.
            char text[256] = {};
            description = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text) - 1) != 0
                              ? std::string(text)
                              : std::string();
        }
        cmsCloseProfile(profile);
    }
    // The profile belongs to this context, so it is closed first.
    cmsDeleteContext(context);
    return description;
}

// The mutex is held only to look up and to store, never while a file is read.
std::optional<std::string> cached_profile_description(const std::filesystem::directory_entry& entry,
                                                      bool (*accepts)(const std::filesystem::path&),
                                                      std::uint32_t signature) {
    static std::mutex mutex;
    // The signature is in the key because the same file gives a description for one colour space
    // and a refusal for the other.
    static std::map<std::pair<std::filesystem::path, std::uint32_t>, ProfileDescriptionCacheEntry> cache;
    std::error_code size_error;
    std::error_code time_error;
    const std::uintmax_t size = std::filesystem::file_size(entry.path(), size_error);
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(entry.path(), time_error);
    // Without both size and write time a later change could not be noticed, so such a file is
    // neither looked up nor stored.
    const bool known = !size_error && !time_error;
    const std::pair key{entry.path(), signature};
    if (known) {
        const std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end() && it->second.size == size && it->second.write_time == written) {
            return it->second.description;
        }
    }
    std::optional<std::string> description;
    // The header test reads 128 bytes and spares files of other kinds the full read.
    if (accepts(entry.path())) {
        description = read_description(entry.path(), signature);
    }
    if (known) {
        const std::lock_guard lock(mutex);
        // A changed file overwrites its old entry, which keeps one entry per path and signature.
        cache[key] = {size, written, description};
    }
    return description;
}

bool profile_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".icc" || extension == ".icm";
}

std::vector<InstalledProfile> installed_profiles(bool (*accepts)(const std::filesystem::path&),
                                                 std::uint32_t signature) {
    std::vector<InstalledProfile> found;
    const auto consider = [&](const std::filesystem::directory_entry& entry) {
        std::error_code error;
        // The name is tested first, so files with other extensions cost no status query.
        if (!profile_extension(entry.path()) || !entry.is_regular_file(error) || error) {
            return;
        }
        // Folders may overlap, as when one listed folder lies inside another; a path already found
        // is not listed twice.
        if (std::any_of(found.begin(), found.end(),
                        [&](const InstalledProfile& profile) { return profile.path == entry.path(); })) {
            return;
        }
        std::optional<std::string> description = cached_profile_description(entry, accepts, signature);
        if (!description) {
            return;
        }
        // The stem is filled in after the cache, which keeps the empty string as the profile gave
        // it.
        if (description->empty()) {
            *description = path_to_utf8(entry.path().stem());
        }
        found.push_back({entry.path(), std::move(*description)});
    };
    for (const std::filesystem::path& folder : system_profile_folders()) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        int visited = 0;
        for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            // The entry that makes the count 4097 ends this folder's walk; what was found so far
            // stays, and the next folder starts again from zero.
            if (++visited > kMaximumEntriesPerFolder) {
                break;
            }
            if (it.depth() >= kDeepestDescent) {
                // Affects only the entry the iterator stands on, so it has to be set before the
                // increment.
                it.disable_recursion_pending();
            }
            consider(*it);
        }
    }
    // Descriptions compare byte by byte, so "Zeta" comes before "alpha". Paths in the list are
    // distinct, so the tie-break gives one fixed order.
    std::sort(found.begin(), found.end(), [](const InstalledProfile& a, const InstalledProfile& b) {
        if (a.description != b.description) {
            return a.description < b.description;
        }
        return a.path < b.path;
    });
    return found;
}

}  // namespace

std::vector<std::filesystem::path> system_profile_folders() {
    std::vector<std::filesystem::path> folders;
    // A variable that is set but empty replaces the default folders with none at all.
    if (const char* listed = std::getenv("VELMOR_ICC_PROFILE_DIRS"); listed != nullptr) {
        std::string_view rest(listed);
        while (!rest.empty()) {
            // "/a::/b" gives "/a", then an empty piece that is skipped, then "/b". With no colon
            // left, substr takes the whole remainder and `rest` becomes empty, which ends the
            // loop.
            const std::size_t colon = rest.find(':');
            const std::string_view one = rest.substr(0, colon);
            if (!one.empty()) {
                folders.emplace_back(std::string(one));
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return folders;
    }
    folders.emplace_back("/usr/share/color/icc");
    folders.emplace_back("/usr/local/share/color/icc");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        const std::filesystem::path base(home);
        folders.push_back(base / ".local" / "share" / "color" / "icc");
        folders.push_back(base / ".color" / "icc");
    }
    return folders;
}

bool file_is_cmyk_profile(const std::filesystem::path& path) {
    const std::optional<Header> header = read_header(path);
    return header && field(*header, 16) == "CMYK" && field(*header, 36) == "acsp";
}

bool file_is_rgb_profile(const std::filesystem::path& path) {
    const std::optional<Header> header = read_header(path);
    if (!header || field(*header, 16) != "RGB " || field(*header, 36) != "acsp") {
        return false;
    }
    // The device class. Link, abstract and named-colour profiles are turned away, as they do not
    // describe an RGB device or space.
    const std::string_view kind = field(*header, 12);
    return kind == "mntr" || kind == "scnr" || kind == "prtr" || kind == "spac";
}

std::vector<InstalledProfile> installed_cmyk_profiles() {
    return installed_profiles(file_is_cmyk_profile, kCmykSignature);
}

std::vector<InstalledProfile> installed_rgb_profiles() {
    return installed_profiles(file_is_rgb_profile, kRgbSignature);
}

// Relies on the header alone and does not open the profile. A missing or short file fails the
// header read, and the search moves on to the next folder.
std::filesystem::path automatic_cmyk_profile_path() {
    for (const std::filesystem::path& folder : system_profile_folders()) {
        std::filesystem::path candidate = folder / "USWebCoatedSWOP.icc";
        if (file_is_cmyk_profile(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace velmor
