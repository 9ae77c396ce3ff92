#include "core/process/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

std::atomic<std::uint64_t> name_token_counter{0};

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15ULL;
constexpr int max_name_attempts = 16;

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
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The platform's strongest flush for one descriptor, retried while interrupted.
bool sync_descriptor(int fd) noexcept {
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void remove_ignoring_errors(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void sync_parent_folder(const std::filesystem::path& target) noexcept {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    (void)::fsync(fd);
    (void)::close(fd);
}

}  // namespace

AtomicFileReplacement::AtomicFileReplacement(std::filesystem::path target, bool keep_handle_open)
    : target_path_(std::move(target)) {
    const std::filesystem::path folder = target_path_.parent_path();
    const std::string base_name = target_path_.filename().string();
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const std::string name = base_name + "." + pid + "-" + std::to_string(attempt) + "-" +
                                 hex16(next_name_token(this)) + ".velmor-tmp";
        const std::filesystem::path candidate = folder.empty() ? std::filesystem::path(name) : folder / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary_path_ = candidate;
            created_ = true;
            handle_ = fd;
            if (!keep_handle_open) {
                (void)::close(fd);
                handle_ = -1;
            }
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

AtomicFileReplacement::AtomicFileReplacement(std::filesystem::path target)
    : AtomicFileReplacement(std::move(target), false) {}

AtomicFileReplacement::~AtomicFileReplacement() {
    discard();
}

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
        const ssize_t written = ::write(fd, cursor, piece);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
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
    const bool closed = ::close(fd) == 0;
    handle_ = -1;
    flushed_ = synced && closed;
    return flushed_;
}

void AtomicFileReplacement::commit(std::string_view message) {
    const std::string text(message);
    if (finished_) {
        throw std::runtime_error(text);
    }
    if (handle_ >= 0 && !flush_and_close_handle()) {
        discard();
        throw std::runtime_error(text);
    }
    finished_ = true;
    auto fail = [&]() {
        if (created_) {
            remove_ignoring_errors(temporary_path_);
        }
        throw std::runtime_error(text);
    };
    if (!created_) {
        throw std::runtime_error(text);
    }
    if (!flushed_) {
        // The owner wrote the file by its path: it must still be our own plain file.
        const int fd = ::open(temporary_path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fail();
        }
        struct stat info {};
        const bool plain_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
        const bool synced = plain_file && sync_descriptor(fd);
        const bool closed = ::close(fd) == 0;
        if (!plain_file || !synced || !closed) {
            fail();
        }
    }
    if (::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
        fail();
    }
    sync_parent_folder(target_path_);
}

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
}

void write_file_bytes_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                 std::string_view create_message, std::string_view write_message) {
    AtomicFileReplacement replacement(target, true);
    if (!replacement.created()) {
        throw std::runtime_error(std::string(create_message));
    }
    if (!replacement.write_through_handle(bytes) || !replacement.flush_and_close_handle()) {
        replacement.discard();
        throw std::runtime_error(std::string(write_message));
    }
    replacement.commit(write_message);
}

}  // namespace velmor
