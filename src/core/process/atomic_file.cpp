/*
 * Replaces a file in one step: the new bytes go into a uniquely named temporary file in the
 * target's folder, which is flushed and then renamed over the target. The constructor resolves
 * links, checks the target, clears leftovers of dead processes and creates and locks the temporary
 * file. The owner then writes through the handle or by path, and commit verifies the file, copies
 * mode and ownership and renames it. Discarding, also done by the destructor, removes the
 * temporary file instead. finished_ lets only one of the two outcomes happen, and error_ keeps the
 * reason of a failure.
 */
#include "core/process/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/process/running_process.h"
#include "core/process/work_cancel.h"

namespace velmor {

namespace {

namespace fs = std::filesystem;

// Shared by all threads, so two names drawn at the same clock reading still get different input.
std::atomic<std::uint64_t> name_token_counter{0};

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15ULL;
// Attempts run from 0 to 15, at most two digits, and temporary_writer relies on that when it
// recognises names.
constexpr int max_name_attempts = 16;
// Bounds the walk, so links that lead back to each other end in an error instead of an endless
// loop.
constexpr int max_link_hops = 40;
// Leftovers are recognised by this ending; files left under a different suffix would no longer be
// cleaned up.
constexpr std::string_view temporary_suffix = ".velmor-tmp";
constexpr std::size_t token_digits = 16;

// Call it directly after the failing call, because a later one may overwrite errno.
std::error_code last_error() noexcept { return {errno, std::system_category()}; }

// The token only makes collisions unlikely. That a name is really new is enforced by O_EXCL when
// the file is created.
std::uint64_t next_name_token(const void* owner) noexcept {
    const std::uint64_t previous = name_token_counter.fetch_add(1);
    const auto steady = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const auto system = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    const auto pid = static_cast<std::uint64_t>(::getpid());
    std::uint64_t x = steady ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner)) ^
                      (system << 7) ^ (pid << 32) ^ (previous * golden_gamma);
    // SplitMix64 step.
    x += golden_gamma;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(token_digits, '0');
    // Filled from the right, so leading zeros stay and the length is fixed: 255 becomes
    // 00000000000000ff. Parsing depends on the fixed length.
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// A bare file name has an empty parent, which stands for the current folder. The pointer may
// belong to the argument, so it must not outlive it.
const char* folder_text(const fs::path& folder) noexcept { return folder.empty() ? "." : folder.c_str(); }

// The longest file name the folder's file system takes.
std::size_t name_limit(const fs::path& folder) noexcept {
    // pathconf gives -1 both on failure and where there is no limit; 255 is used for either.
    const long limit = ::pathconf(folder_text(folder), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The target's name, cut where needed so that the name with `tail` fits the
// limit; the cut falls on a UTF-8 character boundary.
std::string temporary_stem(const std::string& target_name, std::size_t tail_size, std::size_t limit) {
    // With a four-digit process id and a one-digit attempt the tail takes 35 bytes, so a limit of
    // 255 leaves 220 for the stem.
    const std::size_t room = limit > tail_size ? limit - tail_size : 0;
    if (target_name.size() <= room) {
        return target_name;
    }
    std::size_t cut = room;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character occupies positions
    // 219 and 220 and the room is 220, the cut moves back to 219 and drops it whole.
    while (cut > 0 && (static_cast<unsigned char>(target_name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return target_name.substr(0, cut);
}

// Any change to this layout has to be made in temporary_writer too, which takes the name apart
// again.
std::string temporary_tail(std::string_view pid, int attempt, std::uint64_t token) {
    return "." + std::string(pid) + "-" + std::to_string(attempt) + "-" + hex16(token) + std::string(temporary_suffix);
}

bool all_digits(std::string_view text) noexcept {
    // Empty text is refused, so a name with its process id or attempt number missing is not taken
    // for one of ours.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

class RefusalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "velmor.replacement"; }
    [[nodiscard]] std::string message(int /*value*/) const override { return "Not a regular file"; }
};

// The writer's process id when `name` is a temporary file of ours, for any
// target ("<target name>.<pid>-<attempt>-<16 hex>.velmor-tmp"); 0 otherwise.
std::int64_t temporary_writer(std::string_view name) {
    if (name.size() <= temporary_suffix.size() || name.substr(name.size() - temporary_suffix.size()) != temporary_suffix) {
        return 0;
    }
    std::string_view rest = name.substr(0, name.size() - temporary_suffix.size());
    // At least one character must remain in front of the token, or the back() call below would
    // have nothing to read.
    if (rest.size() < token_digits + 1) {
        return 0;
    }
    for (const char c : rest.substr(rest.size() - token_digits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return 0;
        }
    }
    rest.remove_suffix(token_digits);
    if (rest.back() != '-') {
        return 0;
    }
    rest.remove_suffix(1);
    // Parsed from the end, because the target's own name may hold dots and dashes. Once suffix and
    // token are gone, photo-1.png.4321-0 splits at its last dash into attempt 0, then at its last
    // dot into process 4321.
    const std::size_t attempt_dash = rest.rfind('-');
    if (attempt_dash == std::string_view::npos || !all_digits(rest.substr(attempt_dash + 1)) ||
        rest.size() - attempt_dash - 1 > 2) {
        return 0;
    }
    rest = rest.substr(0, attempt_dash);
    const std::size_t pid_dot = rest.rfind('.');
    // A target name is never empty: a stem of at least one character stands before the dot.
    if (pid_dot == std::string_view::npos || pid_dot == 0) {
        return 0;
    }
    const std::string_view pid_text = rest.substr(pid_dot + 1);
    std::int64_t pid = 0;
    // A number too large for 64 bits makes from_chars fail, and zero is refused because it is this
    // function's answer for a foreign name.
    if (!all_digits(pid_text) ||
        std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid).ec != std::errc() || pid <= 0) {
        return 0;
    }
    return pid;
}

// The file a save to `target` replaces: the target itself, or the file its
// chain of symbolic links ends at. A link in a sticky folder that others may
// write is followed only when it belongs to this user or to the folder's
// owner, as the system itself follows links there.
bool follow_links(fs::path& target, std::error_code& error) {
    // Each round looks at the path itself with lstat and steps through one link. A path missing on
    // the first hop is simply a new file to create.
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0) {
            // A link to a file not made yet creates it, but only in a folder
            // that exists: a link that leads nowhere creates nothing.
            if (hop > 0 && errno == ENOENT) {
                struct stat folder {};
                if (::stat(folder_text(target.parent_path()), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
                    error = not_a_regular_file();
                    return false;
                }
            }
            return true;
        }
        if (!S_ISLNK(link.st_mode)) {
            return true;
        }
        const fs::path folder = target.parent_path();
        struct stat holder {};
        // The sticky bit and write permission for others together mark a shared folder such as
        // /tmp.
        if (::stat(folder_text(folder), &holder) == 0 && (holder.st_mode & S_ISVTX) != 0 &&
            (holder.st_mode & S_IWOTH) != 0 && link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) {
            error = std::make_error_code(std::errc::permission_denied);
            return false;
        }
        std::error_code read_error;
        const fs::path next = fs::read_symlink(target, read_error);
        if (read_error) {
            error = read_error;
            return false;
        }
        // A relative link counts from the folder that holds it, not from the working directory:
        // /a/link pointing to ../b/file becomes /a/../b/file.
        target = next.is_absolute() || folder.empty() ? next : folder / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return false;
}

// Whether the user may replace the existing file. The superuser passes every
// permission test, so for it a file without any write bit counts as read-only,
// as the system itself treats execute bits.
bool may_replace(const fs::path& target, const struct stat& info) noexcept {
    if (::geteuid() == 0) {
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    // A rename needs write permission on the folder only, so without this test a read-only file
    // would be replaced. AT_EACCESS tests the effective user, the one that file operations run as.
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// The platform's strongest flush for one descriptor, retried while interrupted.
bool sync_descriptor(int fd) noexcept {
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Used while cleaning up, where a second error must not hide the first.
void remove_ignoring_errors(const fs::path& path) noexcept {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The rename is an entry in the folder, so the folder needs its own flush to make it survive a
// power loss. Failure is ignored because the target has already been replaced by then.
void sync_parent_folder(const fs::path& target) noexcept {
    const int fd = ::open(folder_text(target.parent_path()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    (void)::fsync(fd);
    (void)::close(fd);
}

}  // namespace

// Problems with the target or the temporary file are not thrown: they stay in error_ with created_
// unset, and the owner has to look.
AtomicFileReplacement::AtomicFileReplacement(fs::path target, bool keep_handle_open, std::uint32_t new_file_mode)
    : target_path_(std::move(target)) {
    // The system's calls end a path at its first NUL: such a path would name another file.
    if (target_path_.empty() || target_path_.native().find('\0') != std::string::npos) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    // target_path_ now names the end of the chain, so a later rename replaces the real file and
    // leaves the links in place.
    if (!follow_links(target_path_, error_)) {
        return;
    }
    auto mode = static_cast<mode_t>(new_file_mode & 0777);
    struct stat existing {};
    if (::stat(target_path_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error_ = std::make_error_code(std::errc::is_a_directory);
            return;
        }
        if (!S_ISREG(existing.st_mode)) {
            error_ = not_a_regular_file();
            return;
        }
        if (!may_replace(target_path_, existing)) {
            error_ = std::make_error_code(std::errc::permission_denied);
            return;
        }
        // Never more open than the file it replaces, even while being written.
        mode = existing.st_mode & 0777;
    }
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    const fs::path folder = target_path_.parent_path();
    const std::string base_name = target_path_.filename().string();
    const std::string pid = std::to_string(::getpid());
    const std::size_t limit = name_limit(folder);
    // Only the temporary name may be shortened. A target name that is too long would fail at the
    // rename, after all the data had been written.
    if (base_name.size() > limit) {
        error_ = std::make_error_code(std::errc::filename_too_long);
        return;
    }
    (void)remove_stale_replacement_files(folder);
    // Only a name already taken leads to another attempt; other failures end the loop. After 16
    // collisions error_ still holds the last one and created_ stays unset.
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const std::string tail = temporary_tail(pid, attempt, next_name_token(this));
        const std::string name = temporary_stem(base_name, tail.size(), limit) + tail;
        const fs::path candidate = folder.empty() ? fs::path(name) : folder / name;
        // O_EXCL refuses any existing entry, links included, so this call opens only a file it has
        // just made.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            error_ = last_error();
            if (errno != EEXIST) {
                return;
            }
            continue;
        }
        // The lock lives on the open file, so it lasts while either descriptor is open.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        // The duplicate shares the open file and its lock. It outlives the writing handle, and
        // commit uses it to identify the file and to change its mode and owner.
        lock_handle_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock_handle_ < 0) {
            error_ = last_error();
            (void)::close(fd);
            remove_ignoring_errors(candidate);
            return;
        }
        // Drops the collision error an earlier attempt may have left.
        error_.clear();
        temporary_path_ = candidate;
        created_ = true;
        handle_ = fd;
        // The owner then writes by path; the lock stays held through the duplicate.
        if (!keep_handle_open) {
            (void)::close(fd);
            handle_ = -1;
        }
        return;
    }
}

AtomicFileReplacement::AtomicFileReplacement(fs::path target)
    : AtomicFileReplacement(std::move(target), false) {}

AtomicFileReplacement::~AtomicFileReplacement() {
    discard();
}

// Without an open handle it returns false and leaves error_ unchanged.
bool AtomicFileReplacement::write_through_handle(std::span<const std::byte> bytes) {
    if (handle_ < 0) {
        return false;
    }
    const int fd = static_cast<int>(handle_);
    const std::byte* cursor = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        const std::size_t piece = remaining < detail::atomic_write_piece_bytes
                                      ? remaining
                                      : detail::atomic_write_piece_bytes;
        // write may take fewer bytes than offered, so cursor and remaining move by what was really
        // written; an interrupted call is repeated with the same bytes.
        const ssize_t written = ::write(fd, cursor, piece);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = last_error();
            return false;
        }
        // Taking nothing from a non-empty piece would repeat forever, so it counts as an I/O
        // error.
        if (written == 0) {
            error_ = std::make_error_code(std::errc::io_error);
            return false;
        }
        cursor += written;
        remaining -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFileReplacement::flush_and_close_handle() {
    if (handle_ < 0) {
        return false;
    }
    const int fd = static_cast<int>(handle_);
    const bool synced = sync_descriptor(fd);
    // Read before close, which could overwrite errno. A failed flush therefore keeps its own
    // reason even if close fails as well.
    if (!synced) {
        error_ = last_error();
    }
    const bool closed = ::close(fd) == 0;
    if (synced && !closed) {
        error_ = last_error();
    }
    // The handle is given up even when close fails, since closing the same number again could hit
    // a descriptor opened in the meantime.
    handle_ = -1;
    // Tells commit that the data is already on disk, so it need not reopen the file to flush it.
    flushed_ = synced && closed;
    return flushed_;
}

void AtomicFileReplacement::close_lock() noexcept {
    if (lock_handle_ >= 0) {
        (void)::close(lock_handle_);
        lock_handle_ = -1;
    }
}

// Never returns normally. An empty reason keeps the error stored earlier, and the temporary file
// is removed before the lock is released.
void AtomicFileReplacement::fail_commit(const std::string& message, std::error_code reason) {
    if (reason) {
        error_ = reason;
    }
    if (created_) {
        remove_ignoring_errors(temporary_path_);
    }
    close_lock();
    throw FileReplacementError(message, error_);
}

void AtomicFileReplacement::commit(std::string_view message) {
    const std::string text(message);
    // A second commit, or one after discard, ends here without touching the target.
    if (finished_) {
        throw FileReplacementError(text, error_);
    }
    if (handle_ >= 0 && !flush_and_close_handle()) {
        const std::error_code reason = error_;
        discard();
        throw FileReplacementError(text, reason);
    }
    // Set only after the handle is flushed, because discard does nothing once it is true. From
    // here on fail_commit does the cleaning up, and the destructor's discard has no effect.
    finished_ = true;
    if (!created_) {
        throw FileReplacementError(text, error_);
    }
    const std::error_code tampered = std::make_error_code(std::errc::operation_not_permitted);
    if (!flushed_) {
        // The owner wrote the file by its path: it must still be our own plain file.
        const int fd = ::open(temporary_path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fail_commit(text, last_error());
        }
        struct stat info {};
        // A link count above 1 means another name leads to the same file, through which the
        // contents could still change after the rename.
        const bool plain_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
        const bool synced = plain_file && sync_descriptor(fd);
        const std::error_code sync_error = plain_file && !synced ? last_error() : tampered;
        const bool closed = ::close(fd) == 0;
        if (!plain_file || !synced || !closed) {
            fail_commit(text, sync_error);
        }
    }
    // The name must still lead to the file this object created.
    struct stat created_file {};
    struct stat named {};
    // Device and inode number together identify a file. The locked descriptor is compared with
    // what the name leads to now, and lstat makes a link put in its place show up as different.
    if (::fstat(lock_handle_, &created_file) != 0 || ::lstat(temporary_path_.c_str(), &named) != 0 ||
        named.st_dev != created_file.st_dev || named.st_ino != created_file.st_ino || named.st_nlink != 1) {
        fail_commit(text, tampered);
    }
    // A device or FIFO put in the target's place since the check is not renamed over either.
    struct stat replaced {};
    if (::lstat(target_path_.c_str(), &replaced) == 0 && !S_ISREG(replaced.st_mode) && !S_ISLNK(replaced.st_mode)) {
        fail_commit(text, not_a_regular_file());
    }
    // Mode and owner are read again because they may have changed since construction. They are
    // applied through the descriptor, so they reach the created file whatever its name leads to.
    if (::stat(target_path_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        (void)::fchmod(lock_handle_, replaced.st_mode & 0777);
        if (replaced.st_uid != created_file.st_uid || replaced.st_gid != created_file.st_gid) {
            // Only the superuser may give a file away; a group of the user's own is allowed to anyone.
            if (::fchown(lock_handle_, replaced.st_uid, replaced.st_gid) != 0) {
                (void)::fchown(lock_handle_, static_cast<uid_t>(-1), replaced.st_gid);
            }
        }
    }
    // The last point where cancelling leaves the old file intact; after the rename there is
    // nothing to go back to.
    if (cancel_requested()) {
        fail_commit(text, std::make_error_code(std::errc::operation_canceled));
    }
    // The name switches at once: a reader gets the old contents or the new, and one that already
    // had the old file open keeps reading it.
    if (::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
        fail_commit(text, last_error());
    }
    close_lock();
    sync_parent_folder(target_path_);
}

// May be called repeatedly, and does nothing after a commit that got past its flush.
void AtomicFileReplacement::discard() noexcept {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (handle_ >= 0) {
        (void)::close(static_cast<int>(handle_));
        handle_ = -1;
    }
    if (created_) {
        remove_ignoring_errors(temporary_path_);
    }
    close_lock();
}

std::error_code not_a_regular_file() noexcept {
    // Error categories compare by address, so every caller has to share this one object for the
    // equality tests to work.
    static const RefusalCategory category;
    return {1, category};
}

bool names_no_regular_file(const fs::path& target) noexcept {
    // Resolving works on a copy of the path and may run out of memory; any exception becomes a
    // plain false, as the function is noexcept.
    try {
        fs::path resolved = target;
        std::error_code error;
        if (!follow_links(resolved, error)) {
            return error == not_a_regular_file();
        }
        struct stat info {};
        return ::stat(resolved.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    } catch (...) {
        return false;
    }
}

// Returns how many files it removed. A file goes only if its name parses, its writer seems gone,
// it is a plain file of this user with one name, and nobody holds its lock.
int remove_stale_replacement_files(const fs::path& folder) noexcept {
    DIR* listing = ::opendir(folder_text(folder));
    if (listing == nullptr) {
        return 0;
    }
    int removed = 0;
    const int folder_fd = ::dirfd(listing);
    const std::int64_t own_pid = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::int64_t writer = temporary_writer(entry->d_name);
        // Files of this process are left alone, as another thread may have created one and not
        // locked it yet. The test for a running writer covers the same gap in other processes.
        if (writer == 0 || writer == own_pid || process_may_be_running(writer)) {
            continue;
        }
        // O_NONBLOCK keeps a FIFO with a matching name from stalling the open, and O_NOFOLLOW
        // refuses a link.
        const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        const bool ours = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
                          opened.st_uid == ::geteuid();
        // A lock that cannot be taken means the file is still open somewhere, even though its
        // writer looked dead. The name is then compared with the opened file once more, so what
        // gets unlinked is the file that was checked.
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlinkat(folder_fd, entry->d_name, 0) == 0) {
            ++removed;
        }
        (void)::close(fd);
    }
    ::closedir(listing);
    return removed;
}

bool is_cancelled_replacement(const std::exception& error) noexcept {
    // The pointer form of dynamic_cast gives null for other exception types, which then count as
    // not cancelled.
    const auto* replacement = dynamic_cast<const FileReplacementError*>(&error);
    return replacement != nullptr && replacement->reason() == std::errc::operation_canceled;
}

// The whole sequence for bytes already in memory. Failures before any writing carry
// create_message, later ones write_message, all as FileReplacementError.
void write_file_bytes_atomically(const fs::path& target, std::span<const std::byte> bytes,
                                 std::string_view create_message, std::string_view write_message,
                                 std::uint32_t new_file_mode) {
    AtomicFileReplacement replacement(target, true, new_file_mode);
    if (!replacement.created()) {
        throw FileReplacementError(std::string(create_message), replacement.error());
    }
    // Flushing here lets commit skip reopening the file by its path.
    if (!replacement.write_through_handle(bytes) || !replacement.flush_and_close_handle()) {
        const std::error_code reason = replacement.error();
        replacement.discard();
        throw FileReplacementError(std::string(write_message), reason);
    }
    replacement.commit(write_message);
}

}  // namespace velmor
