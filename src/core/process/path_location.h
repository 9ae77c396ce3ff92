#pragma once

// Where a path leads: the local file system, or a network share named in
// the path itself (two leading separators), and the mounts of this process
// that lie on network file systems. Any thread; nothing here throws but
// std::bad_alloc.

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

enum class PathLocationKind : int { local = 0, network_server = 1, network_unnamed = 2 };

struct PathLocation {
    PathLocationKind kind = PathLocationKind::local;
    std::string server;  // lower case; empty unless network_server
};

// Only share paths ("//server/share", "\\?\UNC\server\share") count as
// network locations here; URLs, mounted volumes and drive letters are local.
[[nodiscard]] PathLocation classify_path_location(std::string_view path);

struct MountEntry {
    std::string mount_point;
    std::string file_system;  // "nfs4", "cifs", "fuse.sshfs", …
    std::string source;
};

// The mounts of /proc/self/mountinfo, read as text alone: nothing is stat-ed,
// so a dead network share cannot hang the reader. Empty when unreadable.
[[nodiscard]] std::vector<MountEntry> read_mount_table();
// Parses mountinfo text (octal escapes in paths decoded).
[[nodiscard]] std::vector<MountEntry> parse_mount_table(std::string_view mountinfo);

[[nodiscard]] bool is_network_file_system(std::string_view file_system) noexcept;
// The entry with the longest mount point holding the absolute path, or null.
[[nodiscard]] const MountEntry* mount_for_path(std::string_view path, const std::vector<MountEntry>& mounts) noexcept;
[[nodiscard]] bool path_is_on_network_location(std::string_view path, const std::vector<MountEntry>& mounts) noexcept;

}  // namespace velmor
