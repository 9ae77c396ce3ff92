#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velmor {

// What a replacement throws: what() is exactly the caller's text, reason()
// the system's error behind it (empty when there is none), so that a report
// can say why without callers matching texts.
class FileReplacementError : public std::runtime_error {
public:
    FileReplacementError(const std::string& message, std::error_code reason)
        : std::runtime_error(message), reason_(reason) {}
    [[nodiscard]] const std::error_code& reason() const noexcept { return reason_; }

private:
    std::error_code reason_;
};

// Replaces one file atomically: the new content goes to a fresh temporary file
// beside the target (named "<target name>.<pid>-<attempt>-<16 hex>.velmor-tmp",
// the target name cut at a character boundary when the whole would pass the
// file system's name limit), is forced to stable storage, and is renamed over
// the target in one step. A reader never sees a half-written file, and any
// failure leaves the old target untouched. An object that is not committed
// removes its temporary file.
//
// The target as given may be a symbolic link: the regular file it points to
// is replaced and the link stays; a link to a file not made yet creates it
// when its folder exists. A target that exists and is no regular file (a
// device, FIFO or socket, also behind a link) and a link into a folder that
// does not exist are refused with not_a_regular_file(), a folder with
// is_a_directory. A target that exists keeps its permission bits (and, where
// the system allows, its owner and group), and one the user may not write is
// refused (for the superuser: one without any write bit); a target made new
// gets `new_file_mode` less the process's umask. Before creating its
// temporary file the object clears the folder of stale temporaries
// (remove_stale_replacement_files).
// Used in place by one thread at a time: neither copied nor moved.
class AtomicFileReplacement {
public:
    // Creates the temporary file; failure leaves created() false, error() set,
    // and does not throw. With keep_handle_open the file stays open for
    // write_through_handle (open for reading too, for writers that read back
    // what they wrote); otherwise it is closed and the owner writes it by
    // temporary_path().
    AtomicFileReplacement(std::filesystem::path target, bool keep_handle_open, std::uint32_t new_file_mode = 0666);
    explicit AtomicFileReplacement(std::filesystem::path target);
    ~AtomicFileReplacement();

    AtomicFileReplacement(const AtomicFileReplacement&) = delete;
    AtomicFileReplacement& operator=(const AtomicFileReplacement&) = delete;
    AtomicFileReplacement(AtomicFileReplacement&&) = delete;
    AtomicFileReplacement& operator=(AtomicFileReplacement&&) = delete;

    // The file that is replaced: the constructor's target with symbolic links followed.
    [[nodiscard]] const std::filesystem::path& target_path() const noexcept { return target_path_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const noexcept { return temporary_path_; }
    [[nodiscard]] bool created() const noexcept { return created_; }
    [[nodiscard]] bool flushed() const noexcept { return flushed_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }
    [[nodiscard]] std::int64_t handle() const noexcept { return handle_; }
    // The system's reason for the last failure of creation or commit; empty
    // while nothing failed.
    [[nodiscard]] const std::error_code& error() const noexcept { return error_; }

    // Appends bytes to the open temporary file; false when no handle is open
    // or a write fails. An empty span succeeds.
    [[nodiscard]] bool write_through_handle(std::span<const std::byte> bytes);
    // Forces the open file to stable storage and closes it; true only when
    // both the flush and the close succeeded.
    bool flush_and_close_handle();
    // Renames the temporary file over the target. Throws FileReplacementError
    // carrying exactly `message` on any failure (also on a second call).
    void commit(std::string_view message);
    // Closes and removes the temporary file; never throws.
    void discard() noexcept;

private:
    [[noreturn]] void fail_commit(const std::string& message, std::error_code reason);
    void close_lock() noexcept;

    std::filesystem::path target_path_;
    std::filesystem::path temporary_path_;
    std::int64_t handle_ = -1;
    bool created_ = false;
    bool flushed_ = false;
    bool finished_ = false;
    // A second descriptor of the temporary file, open until the object is
    // finished: it holds the lock that tells a live writer from a stale file,
    // and identifies the file at commit.
    int lock_handle_ = -1;
    std::error_code error_;
};

// Every commit asks the calling thread's cancel check (ScopedCancelCheck,
// core/process/work_cancel.h) just before its rename; when the answer is true
// the commit gives up, removes its temporary file and throws
// FileReplacementError whose reason is std::errc::operation_canceled, so the
// target keeps its old content. A commit that has renamed is complete and is
// not asked again.
// Whether the exception is a replacement given up because it was cancelled.
[[nodiscard]] bool is_cancelled_replacement(const std::exception& error) noexcept;

// The reason of a target refused because it is no regular file: "Not a regular file".
[[nodiscard]] std::error_code not_a_regular_file() noexcept;

// Whether the path (symbolic links followed) names something that exists and
// is no regular file, or a link into a folder that does not exist: what a replacement refuses
// with not_a_regular_file() or is_a_directory, found before any writing.
[[nodiscard]] bool names_no_regular_file(const std::filesystem::path& target) noexcept;

// Removes from the folder the temporary files that replacements of any target
// left behind when their writer was killed: names of the pattern above whose
// writer process is gone, plain files of this user with one link that no live
// writer holds. Answers how many went; never throws.
int remove_stale_replacement_files(const std::filesystem::path& folder) noexcept;

// Replaces `target` with `bytes`, or throws FileReplacementError with
// `create_message` when the temporary file cannot be created and with
// `write_message` for any later failure. A new target gets `new_file_mode`
// less the umask.
void write_file_bytes_atomically(const std::filesystem::path& target,
                                 std::span<const std::byte> bytes,
                                 std::string_view create_message,
                                 std::string_view write_message,
                                 std::uint32_t new_file_mode = 0666);

namespace detail {
// Largest single write request; a larger buffer is written in pieces.
inline constexpr std::size_t atomic_write_piece_bytes = std::size_t{1} << 30;
}  // namespace detail

}  // namespace velmor
