/*
 * Reads whole files into memory under a byte limit and replaces files atomically, with messages
 * that name the kind of file. read_regular_file does the reading and returns its failure as a
 * value; read_file_bytes wraps it and turns that value into an exception. The limit is applied
 * first to the reported size and then to the bytes that really arrive.
 */
#include "formats/file_bytes.h"

#include "core/model/document.h"
#include "core/process/atomic_file.h"
#include "core/process/path_text.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::formats {

namespace {

// How far the buffer grows at a time once a file proves longer than reported.
constexpr std::size_t kReadStep = std::size_t{1} << 20;

// Closes the descriptor on every return path of the read. Copying is deleted because two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        // A negative value means that open failed, so there is nothing to close.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return fd_; }

private:
    int fd_;
};

FileRead failed(FileReadFailure failure) { return FileRead{{}, failure}; }

}  // namespace

FileRead read_regular_file(const std::filesystem::path& file, std::uint64_t max_bytes) {
    // The system would read the file named by the part before a NUL.
    if (file.native().find('\0') != std::string::npos) {
        return failed(FileReadFailure::cannot_open);
    }
    // Looked at before opening: opening some devices already does something.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return failed(FileReadFailure::cannot_open);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(FileReadFailure::not_a_file);
    }
    // Non-blocking, so that a FIFO put in its place since never waits for a writer.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        return failed(FileReadFailure::cannot_open);
    }
    // The path may name something else by now, so type and size are taken again from the
    // descriptor, which stays bound to the opened file.
    if (::fstat(fd.get(), &info) != 0) {
        return failed(FileReadFailure::cannot_open);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(FileReadFailure::not_a_file);
    }
    // Some files, such as those under /proc, report size 0 yet have content; they start with a
    // one-byte buffer and grow in the loop.
    const std::uint64_t reported = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (reported > max_bytes) {
        return failed(FileReadFailure::too_large);
    }
    FileRead result;
    std::vector<std::uint8_t>& bytes = result.bytes;
    // One byte beyond the reported size shows whether the file grew.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(reported, max_bytes) + 1));
    std::uint64_t count = 0;
    for (;;) {
        // A full buffer means more bytes than reported. With a limit of 100 the buffer never
        // exceeds 101 bytes, and filling the last one proves the file too large.
        if (count == bytes.size()) {
            if (count > max_bytes) {
                return failed(FileReadFailure::too_large);
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count + kReadStep, max_bytes + 1)));
        }
        // The buffer always has room here, so a result of 0 means the end of the file and not a
        // request for zero bytes.
        const ssize_t got = ::read(fd.get(), bytes.data() + count, bytes.size() - static_cast<std::size_t>(count));
        if (got < 0) {
            // A signal interrupted the call before any data came; nothing was lost, so the read is
            // repeated.
            if (errno == EINTR) {
                continue;
            }
            return failed(FileReadFailure::read_error);
        }
        if (got == 0) {
            break;
        }
        count += static_cast<std::uint64_t>(got);
    }
    if (count > max_bytes) {
        return failed(FileReadFailure::too_large);
    }
    // Drops the unused tail, at least the one spare byte.
    bytes.resize(static_cast<std::size_t>(count));
    return result;
}

std::string byte_limit_text(std::uint64_t max_bytes) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    // A unit is used only when it divides the limit evenly, so nothing is rounded: 4 GiB gives "4
    // GB", 1.5 GiB gives "1536 MB" and 1000 gives "1000 bytes".
    if (max_bytes >= gib && max_bytes % gib == 0) {
        return std::to_string(max_bytes / gib) + " GB";
    }
    if (max_bytes >= mib && max_bytes % mib == 0) {
        return std::to_string(max_bytes / mib) + " MB";
    }
    return std::to_string(max_bytes) + " bytes";
}

std::string file_read_failure_text(FileReadFailure failure, std::string_view label, std::uint64_t max_bytes) {
    const std::string name(label);
    switch (failure) {
    case FileReadFailure::too_large:
        return "Could not open " + name + " file: it is larger than " + byte_limit_text(max_bytes);
    case FileReadFailure::read_error: return "Could not read " + name + " file";
    // Both cases share the general sentence after the switch.
    case FileReadFailure::cannot_open:
    case FileReadFailure::not_a_file: break;
    }
    return "Could not open " + name + " file";
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file, std::string_view label,
                                          std::uint64_t max_bytes) {
    FileRead read = read_regular_file(file, max_bytes);
    if (read.failure) {
        throw std::runtime_error(file_read_failure_text(*read.failure, label, max_bytes));
    }
    // A member is not moved implicitly on return; without std::move the whole file would be
    // copied.
    return std::move(read.bytes);
}

void write_file_bytes(const std::filesystem::path& target, const std::vector<std::uint8_t>& content,
                      std::string_view label) {
    const std::string name(label);
    write_file_bytes_atomically(target, std::as_bytes(std::span(content.data(), content.size())),
                                "Could not open " + name + " file for writing", "Could not write " + name + " file");
}

void rename_first_layer_to_stem(Document& document, const std::filesystem::path& file) {
    const std::string stem = path_to_utf8(file.stem());
    // A name such as ".png" has no extension by the library's rules, so its stem is ".png" and not
    // empty.
    if (stem.empty() || document.layers().empty()) {
        return;
    }
    document.layers()[0].set_name(stem);
}

}  // namespace velmor::formats
