#pragma once

// Telling network paths apart without touching them: by their form (share
// paths) and by the system mount table, and asking whether a path answers at
// all within a time limit on a worker thread of its own, so that the caller
// never blocks longer than the limit. Callers read the table once and ask
// about many paths. The mount functions are pure and run on any thread; the
// probe may be called from several threads at once.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace velmor::ui {

struct MountEntry {
    QString mount_point;  // decoded to Unicode
    QString type;         // as the system reports it
    bool local = true;
};

enum class NetworkProbeAnswer { reachable = 0, unreachable = 1, timed_out = 2 };

// One of 25 names, compared exactly after trimming: "nfs", "cifs",
// "fuse.sshfs", ...; no prefix rule, no case folding.
[[nodiscard]] bool is_network_file_system_type(const QString& type);
// The kernel's mount table text (/proc/self/mounts): octal escapes such as
// "\040" in the mount point are decoded; lines under three fields are skipped.
[[nodiscard]] std::vector<MountEntry> parse_proc_mounts(const QByteArray& text);
// /proc/self/mounts, read without asking any server; empty when unreadable.
[[nodiscard]] std::vector<MountEntry> read_system_mounts();
// The entry with the longest mount point that holds the path (the first
// listed of equal ones), or null; case-sensitive, no resolving of links.
[[nodiscard]] const MountEntry* mount_for_path(const QString& path, const std::vector<MountEntry>& mounts);
[[nodiscard]] bool path_is_on_network_mount(const QString& path, const std::vector<MountEntry>& mounts);
// Also true for share paths that begin with two backslashes or "//".
[[nodiscard]] bool path_is_on_network_location(const QString& path, const std::vector<MountEntry>& mounts);

// Asks the file system about the path (stat) on a tracked background worker
// and waits at most `limit`; `cancel`, when given, is asked between waits of
// at most 25 ms and makes the answer timed_out. At most one worker per path
// is in flight: a second probe of a path whose worker is still blocked waits
// for that worker's answer. A worker that outlives its caller only stores its
// late answer; shutdown waits for it within the tracked-worker limit.
// Exceptions from `cancel` reach the caller.
[[nodiscard]] NetworkProbeAnswer probe_network_path(const std::filesystem::path& path,
                                                    std::chrono::milliseconds limit,
                                                    const std::function<bool()>& cancel);
// Replaces the real probe for later calls; an empty function restores it.
void set_network_probe_for_testing(std::function<NetworkProbeAnswer(const std::filesystem::path&)> probe);

}  // namespace velmor::ui
