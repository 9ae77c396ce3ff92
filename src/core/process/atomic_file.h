#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace velmor {

// Replaces one file atomically: the new content goes to a fresh temporary file
// beside the target (named "<target name>.<pid>-<attempt>-<16 hex>.velmor-tmp"),
// is forced to stable storage, and is renamed over the target in one step. A
// reader never sees a half-written file, and any failure leaves the old target
// untouched. An object that is not committed removes its temporary file.
// Used in place by one thread at a time: neither copied nor moved.
class AtomicFileReplacement {
public:
    // Creates the temporary file; failure leaves created() false and does not
    // throw. With keep_handle_open the file stays open for write_through_handle;
    // otherwise it is closed and the owner writes it by temporary_path().
    AtomicFileReplacement(std::filesystem::path target, bool keep_handle_open);
    explicit AtomicFileReplacement(std::filesystem::path target);
    ~AtomicFileReplacement();

    AtomicFileReplacement(const AtomicFileReplacement&) = delete;
    AtomicFileReplacement& operator=(const AtomicFileReplacement&) = delete;
    AtomicFileReplacement(AtomicFileReplacement&&) = delete;
    AtomicFileReplacement& operator=(AtomicFileReplacement&&) = delete;

    [[nodiscard]] const std::filesystem::path& target_path() const noexcept { return target_path_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const noexcept { return temporary_path_; }
    [[nodiscard]] bool created() const noexcept { return created_; }
    [[nodiscard]] bool flushed() const noexcept { return flushed_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }
    [[nodiscard]] std::int64_t handle() const noexcept { return handle_; }

    // Appends bytes to the open temporary file; false when no handle is open
    // or a write fails. An empty span succeeds.
    [[nodiscard]] bool write_through_handle(std::span<const std::byte> bytes);
    // Forces the open file to stable storage and closes it; true only when
    // both the flush and the close succeeded.
    bool flush_and_close_handle();
    // Renames the temporary file over the target. Throws std::runtime_error
    // carrying exactly `message` on any failure (also on a second call).
    void commit(std::string_view message);
    // Closes and removes the temporary file; never throws.
    void discard() noexcept;

private:
    std::filesystem::path target_path_;
    std::filesystem::path temporary_path_;
    std::int64_t handle_ = -1;
    bool created_ = false;
    bool flushed_ = false;
    bool finished_ = false;
};

// Replaces `target` with `bytes`, or throws std::runtime_error with
// `create_message` when the temporary file cannot be created and with
// `write_message` for any later failure.
void write_file_bytes_atomically(const std::filesystem::path& target,
                                 std::span<const std::byte> bytes,
                                 std::string_view create_message,
                                 std::string_view write_message);

namespace detail {
// Largest single write request; a larger buffer is written in pieces.
inline constexpr std::size_t atomic_write_piece_bytes = std::size_t{1} << 30;
}  // namespace detail

}  // namespace velmor
