/*
 * Judges in two separate ways, from text alone, whether a path leads to a network location.
 * classify_path_location looks only at how the path is spelled, while the mount functions match an
 * absolute path against a parsed mount table and judge the file system type of the entry that
 * holds it. The caller passes that table in, so one reading can serve many lookups, and the
 * pointer returned by mount_for_path points into the caller's vector.
 */
#include "core/process/path_location.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmor {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Only A to Z change, so the result does not depend on the locale and the bytes of UTF-8 names
// pass through untouched.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The component starting at `at` and the position after it.
std::string_view component(std::string_view path, std::size_t at) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) {
        ++end;
    }
    // A start beyond the end is clamped because substr would throw for it; the component is then
    // empty.
    return path.substr(std::min(at, path.size()), end - std::min(at, path.size()));
}

// Mountinfo writes a space as "\040": 0 * 64 + 4 * 8 + 0 = 32. The first digit stops at 3 so that
// the value fits one byte ("\377" is 255). A backslash that starts no such escape is copied as it
// is.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

}  // namespace

PathLocation classify_path_location(std::string_view path) {
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) {
        return {};
    }
    const std::string_view first = component(path, 2);
    if (first == "." || first == "?") {
        // In "\\?\UNC\server\share" the first component is "?", so the second starts at 2 + 1 + 1
        // = 4 and the server at 4 + 3 + 1 = 8.
        const std::size_t second_at = 2 + first.size() + 1;
        const std::string_view second = second_at <= path.size() ? component(path, second_at) : std::string_view();
        // A drive letter behind the prefix, as in "\\?\C:\x", is still a local path.
        if (second.size() == 2 && second[1] == ':' &&
            ((second[0] >= 'A' && second[0] <= 'Z') || (second[0] >= 'a' && second[0] <= 'z'))) {
            return {};
        }
        if (lower_ascii(second) == "unc") {
            const std::size_t third_at = second_at + second.size() + 1;
            const std::string_view server = third_at <= path.size() ? component(path, third_at) : std::string_view();
            if (server.empty()) {
                return {PathLocationKind::network_unnamed, {}};
            }
            return {PathLocationKind::network_server, lower_ascii(server)};
        }
        return {PathLocationKind::network_unnamed, {}};
    }
    if (first.empty()) {
        return {PathLocationKind::network_unnamed, {}};
    }
    return {PathLocationKind::network_server, lower_ascii(first)};
}

std::vector<MountEntry> parse_mount_table(std::string_view mountinfo) {
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // id parent dev root mount-point options [optional…] - type source super-options
        std::size_t dash = 6;
        // The number of optional fields varies, so the lone "-" is searched for, from the first
        // index where it can stand.
        while (dash < words.size() && words[dash] != "-") {
            ++dash;
        }
        if (words.size() < 5 || dash + 2 >= words.size()) {
            continue;
        }
        // Without optional fields the dash is word 6, the type word 7 and the source word 8.
        mounts.push_back({unescaped(words[4]), words[dash + 1], unescaped(words[dash + 2])});
    }
    return mounts;
}

std::vector<MountEntry> read_mount_table() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_mount_table(text.str());
}

bool is_network_file_system(std::string_view file_system) noexcept {
    // Every NFS flavour ("nfs", "nfs3", "nfs4") names itself with the prefix.
    if (file_system.starts_with("nfs")) {
        return true;
    }
    static constexpr std::array<std::string_view, 15> kinds{
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "lustre",
        "fuse.sshfs", "fuse.davfs", "davfs", "fuse.glusterfs"};
    for (const std::string_view kind : kinds) {
        if (file_system == kind) {
            return true;
        }
    }
    return false;
}

const MountEntry* mount_for_path(std::string_view path, const std::vector<MountEntry>& mounts) noexcept {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        const std::string_view point = mount.mount_point;
        // The character after the mount point must be a separator: "/mnt/a" holds "/mnt/a/x" but
        // not "/mnt/ab". The root needs its own case, since its name already ends in the
        // separator.
        const bool holds = point == "/" ? !path.empty() && path[0] == '/'
                                        : path.substr(0, point.size()) == point &&
                                              (path.size() == point.size() || path[point.size()] == '/');
        // On equal length the later entry wins, because a later mount on the same point hides the
        // earlier one.
        if (holds && (best == nullptr || point.size() >= best->mount_point.size())) {
            best = &mount;
        }
    }
    return best;
}

bool path_is_on_network_location(std::string_view path, const std::vector<MountEntry>& mounts) noexcept {
    const MountEntry* mount = mount_for_path(path, mounts);
    return mount != nullptr && is_network_file_system(mount->file_system);
}

}  // namespace velmor
