/*
 * Decides whether a path lies on a network mount and asks, within a time limit, whether its file
 * system answers. The mount table is parsed into entries, the longest matching mount point wins,
 * and its type settles the question without touching the path itself. A probe does touch it, so it
 * runs on a background worker while the caller waits in short slices. Callers asking about the
 * same path share one running worker, and a caller that gives up leaves the worker to finish
 * alone.
 */
#include "ui/shell/network_locations.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

using ProbeFunction = std::function<NetworkProbeAnswer(const std::filesystem::path&)>;

// The cancel function cannot wake a waiting caller, so this bounds how long a wait goes on before
// cancel is asked again.
constexpr std::chrono::milliseconds kLongestWaitSlice{25};

// Shared by one worker and its waiters through a shared pointer, so it outlives whichever side
// leaves first. The mutex guards both done and answer.
struct ProbeState {
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    NetworkProbeAnswer answer = NetworkProbeAnswer::timed_out;
};

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Access needs hook_mutex. While the function is empty, probes use stat_answer.
ProbeFunction& hook() {
    static ProbeFunction function;
    return function;
}

// The probes whose workers still run, by path. Never destroyed: a worker
// blocked on a dead server may outlast static destruction.
struct InFlight {
    // Guards the map only; each probe's result has a mutex of its own.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ProbeState>> probes;
};

InFlight& in_flight() {
    static auto* probes = new InFlight;
    return *probes;
}

// Tells whether the file system answers, not whether the path exists: a missing file or a denied
// permission is still an answer. Errors not listed below count as unreachable.
[[nodiscard]] NetworkProbeAnswer stat_answer(const std::string& native) {
    struct stat status {};
    if (::stat(native.c_str(), &status) == 0) {
        return NetworkProbeAnswer::reachable;
    }
    switch (errno) {
        // The file system answered, with a definite error about the path.
        case ENOENT:
        case EACCES:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return NetworkProbeAnswer::reachable;
        default:
            return NetworkProbeAnswer::unreachable;
    }
}

// Brings both sides of a comparison to one form: composed Unicode and no trailing slashes.
// "/mnt/nas//" becomes "/mnt/nas", while "/" keeps its only character.
[[nodiscard]] QString normalized_mount_path(const QString& path) {
    QString normal = path.normalized(QString::NormalizationForm_C);
    while (normal.size() > 1 && normal.endsWith(QLatin1Char('/'))) {
        normal.chop(1);
    }
    return normal;
}

[[nodiscard]] bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The mount table writes blanks inside a field as octal escapes so that fields can be split at
// spaces. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
// after it is copied as it is.
[[nodiscard]] QByteArray decode_mount_escapes(const QByteArray& field) {
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
            is_octal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            decoded.append(static_cast<char>(value & 0xFF));
            // The loop's own increment takes the fourth character of the escape.
            i += 3;
        } else {
            decoded.append(field[i]);
        }
    }
    return decoded;
}

}  // namespace

bool is_network_file_system_type(const QString& type) {
    static const std::array<QString, 25> kNames = {
        QStringLiteral("nfs"),          QStringLiteral("nfs4"),           QStringLiteral("afs"),
        QStringLiteral("cifs"),         QStringLiteral("smb3"),           QStringLiteral("smbfs"),
        QStringLiteral("coda"),         QStringLiteral("ncpfs"),          QStringLiteral("afpfs"),
        QStringLiteral("davfs"),        QStringLiteral("9p"),             QStringLiteral("ceph"),
        QStringLiteral("autofs"),       QStringLiteral("glusterfs"),      QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.ceph"),    QStringLiteral("fuse.afpfs"),     QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),  QStringLiteral("fuse.davfs2"),    QStringLiteral("fuse.smbnetfs"),
        QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.ceph-fuse"), QStringLiteral("fuse.curlftpfs"),
        QStringLiteral("fuse.gvfsd-fuse"),
    };
    const QString trimmed = type.trimmed();
    // The whole name has to match, case included: "fuse.sshfs" is a network type, a bare "fuse" is
    // not.
    return std::find(kNames.begin(), kNames.end(), trimmed) != kNames.end();
}

std::vector<MountEntry> parse_proc_mounts(const QByteArray& text) {
    std::vector<MountEntry> mounts;
    for (const QByteArray& raw : text.split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        // Also drops the empty piece after the final newline.
        if (fields.size() < 3) {
            continue;
        }
        MountEntry entry;
        // Decoded only after the split, or a space in a mount point would shift the fields.
        // "srv:/a /mnt/my\040nas nfs4 rw 0 0" gives the point "/mnt/my nas", the type "nfs4" and
        // local false.
        entry.mount_point = QString::fromUtf8(decode_mount_escapes(fields[1]));
        entry.type = QString::fromUtf8(fields[2]);
        entry.local = !is_network_file_system_type(entry.type);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::vector<MountEntry> read_system_mounts() {
    // The kernel's text only: nothing here asks a server.
    std::FILE* file = std::fopen("/proc/self/mounts", "rb");
    // Where the table cannot be opened the list is empty, and path_is_on_network_mount then
    // answers false for any path.
    if (file == nullptr) {
        return {};
    }
    QByteArray text;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    // Read until nothing more comes, because files under /proc do not report their length
    // beforehand.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        text.append(chunk.data(), static_cast<qsizetype>(got));
    }
    std::fclose(file);
    return parse_proc_mounts(text);
}

// The result points into the caller's vector and is valid only as long as that is neither changed
// nor destroyed. It is null for an empty path or when no mount point matches.
const MountEntry* mount_for_path(const QString& path, const std::vector<MountEntry>& mounts) {
    const QString normal = normalized_mount_path(path);
    if (normal.isEmpty() || mounts.empty()) {
        return nullptr;
    }
    const MountEntry* best = nullptr;
    qsizetype best_length = -1;
    for (const MountEntry& entry : mounts) {
        const QString point = normalized_mount_path(entry.mount_point);
        if (point.isEmpty()) {
            continue;
        }
        qsizetype length = -1;
        // The root needs its own case: it already ends in the slash that the general test expects
        // after the mount point.
        if (point == QLatin1String("/")) {
            if (normal.startsWith(QLatin1Char('/'))) {
                length = 1;
            }
        } else if (normal == point ||
                   (normal.startsWith(point) && normal.size() > point.size() && normal[point.size()] == u'/')) {
            length = point.size();
        }
        if (length > best_length) {
            best = &entry;
            best_length = length;
        }
    }
    return best;
}

bool path_is_on_network_mount(const QString& path, const std::vector<MountEntry>& mounts) {
    const MountEntry* entry = mount_for_path(path, mounts);
    if (entry == nullptr) {
        return false;
    }
    // Either sign is enough: an entry marked local still counts as network when its type is a
    // known network one.
    return !entry->local || is_network_file_system_type(entry->type);
}

bool path_is_on_network_location(const QString& path, const std::vector<MountEntry>& mounts) {
    // Two leading backslashes or slashes mark a server share by spelling alone, so the mount table
    // is not consulted.
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        return true;
    }
    return path_is_on_network_mount(path, mounts);
}

// Joins a probe already running for the path or starts one, then waits for at most about the
// limit. Cancelling gives timed_out as well. With a limit of zero the answer is timed_out unless
// the worker has already finished.
NetworkProbeAnswer probe_network_path(const std::filesystem::path& path, std::chrono::milliseconds limit,
                                      const std::function<bool()>& cancel) {
    ProbeFunction probe;
    {
        // The function is copied under the lock, so replacing it later does not affect a probe
        // already started.
        const std::lock_guard lock(hook_mutex());
        probe = hook();
    }
    const std::string native = path.native();
    std::shared_ptr<ProbeState> state;
    {
        InFlight& flights = in_flight();
        const std::lock_guard lock(flights.mutex);
        if (const auto running = flights.probes.find(native); running != flights.probes.end()) {
            state = running->second;
        } else {
            state = std::make_shared<ProbeState>();
            flights.probes.emplace(native, state);
            try {
                // The worker captures copies and the shared state, nothing of the caller's stack,
                // because it may run on after the caller has returned. The map's mutex is still
                // held here, so the worker cannot remove its entry before this block ends.
                run_tracked_background_worker([state, native, probe = std::move(probe)] {
                    NetworkProbeAnswer answer = NetworkProbeAnswer::unreachable;
                    try {
                        answer = probe ? probe(std::filesystem::path(native)) : stat_answer(native);
                    } catch (...) {
                        answer = NetworkProbeAnswer::unreachable;
                    }
                    {
                        // The entry goes before the result is published, so a caller that has the
                        // answer and asks again starts a new probe instead of getting the old one.
                        InFlight& shared = in_flight();
                        const std::lock_guard forget(shared.mutex);
                        if (const auto mine = shared.probes.find(native);
                            mine != shared.probes.end() && mine->second == state) {
                            shared.probes.erase(mine);
                        }
                    }
                    {
                        const std::lock_guard store(state->mutex);
                        state->answer = answer;
                        state->done = true;
                    }
                    state->woken.notify_all();
                });
            } catch (const std::system_error&) {
                // No thread could be started, so the entry must go, or later callers would wait
                // for a worker that does not exist.
                flights.probes.erase(native);
                return NetworkProbeAnswer::unreachable;
            }
        }
    }

    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(state->mutex);
    if (state->done) {
        return state->answer;
    }
    const auto deadline = start + limit;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return NetworkProbeAnswer::timed_out;
        }
        if (cancel) {
            // An exception from the caller's function leaves with the lock released.
            lock.unlock();
            const bool cancelled = cancel();
            lock.lock();
            if (cancelled) {
                return NetworkProbeAnswer::timed_out;
            }
            // The worker may have finished while the lock was released for cancel; its
            // notification is not repeated, so the flag is read again before waiting.
            if (state->done) {
                return state->answer;
            }
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // A remainder under a millisecond truncates to 0 and is raised to 1, which avoids a busy
        // loop; with 400 ms left the slice is 25 ms.
        const auto slice = std::clamp(remaining, std::chrono::milliseconds(1), kLongestWaitSlice);
        state->woken.wait_for(lock, slice);
        if (state->done) {
            return state->answer;
        }
    }
}

void set_network_probe_for_testing(ProbeFunction probe) {
    // Probes read the function under the same lock. An empty one brings stat_answer back.
    const std::lock_guard lock(hook_mutex());
    hook() = ProbeFunction();
    hook() = std::move(probe);
}

}  // namespace velmor::ui
