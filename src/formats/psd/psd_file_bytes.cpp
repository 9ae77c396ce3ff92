/*
 * Reads a PSD file whole, saves one by atomic replacement, and offers a read-only view that avoids
 * a copy when the file can be mapped. The view tries the mapping first and falls back to the plain
 * reader, so callers see one span either way. That span points into the mapping or the object's
 * own vector and is valid only while the object lives.
 */
#include "formats/psd/psd_file_bytes.h"

#include "core/process/atomic_file.h"
#include "formats/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

constexpr const char* kCannotOpen = "Could not open PSD file for reading";

}  // namespace

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    formats::FileRead read = formats::read_regular_file(path, formats::kDocumentFileByteLimit);
    if (!read.failure) {
        return std::move(read.bytes);
    }
    // Both cases give the sentence the mapping constructor uses too, so a caller sees the same
    // error on either path.
    if (*read.failure == formats::FileReadFailure::cannot_open ||
        *read.failure == formats::FileReadFailure::not_a_file) {
        throw std::runtime_error(kCannotOpen);
    }
    throw std::runtime_error(formats::file_read_failure_text(*read.failure, "PSD", formats::kDocumentFileByteLimit));
}

void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    write_file_bytes_atomically(path, std::as_bytes(bytes), "Could not open PSD file for writing",
                                "Could not write PSD file");
}

SourceFileBytes::SourceFileBytes(const std::filesystem::path& path) {
    // Not blocking, so that a pipe is only looked at here and then read by
    // the shared reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw std::runtime_error(kCannotOpen);
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // mmap rejects a length of zero, so an empty file is not mapped and leaves an empty span.
    if (regular && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        // The mapping stays valid after the descriptor is closed below.
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping != MAP_FAILED) {
            mapping_ = mapping;
            mapped_size_ = size;
            bytes_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapping), size);
        }
    }
    ::close(fd);
    // Reached for a pipe or other special file, a failed fstat or a failed mapping; an empty
    // regular file needs no second read.
    if (mapping_ == nullptr && !(regular && status.st_size == 0)) {
        copy_ = read_file_bytes(path);
        bytes_ = copy_;
    }
}

SourceFileBytes::~SourceFileBytes() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mapped_size_);
    }
}

void SourceFileBytes::release(std::span<const std::uint8_t> range) const noexcept {
    if (mapping_ == nullptr || range.empty()) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(mapping_);
    const auto begin = reinterpret_cast<std::uintptr_t>(range.data());
    const std::uintptr_t end = begin + range.size();
    // A range that reaches outside the mapping is ignored whole, not clipped.
    if (begin < base || end > base + mapped_size_) {
        return;
    }
    // The start is rounded up and the end down, so bytes sharing a page with the range's
    // neighbours stay resident. With 4096-byte pages, 0x10064 to 0x12100 gives 0x11000 to 0x12000,
    // one page.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    if (first < last) {
        // The mapping is private and never written, so its pages read back
        // from the file.
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

}  // namespace velmor::psd
