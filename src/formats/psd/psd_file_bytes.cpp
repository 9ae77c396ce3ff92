#include "formats/psd/psd_file_bytes.h"

#include "core/process/atomic_file.h"
#include "formats/file_bytes.h"

#include <limits>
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

SourceFileBytes::SourceFileBytes(const std::filesystem::path& path)
    // A mapping is not held to the reader's limit: the layer data is read
    // from it in place, never copied whole.
    : mapping_(path, std::numeric_limits<std::uint64_t>::max()) {
    if (mapping_.mapped()) {
        bytes_ = mapping_.bytes();
        return;
    }
    if (mapping_.failure() == formats::FileReadFailure::cannot_open ||
        mapping_.failure() == formats::FileReadFailure::not_a_file) {
        throw std::runtime_error(kCannotOpen);
    }
    copy_ = read_file_bytes(path);
    bytes_ = copy_;
}

SourceFileBytes::~SourceFileBytes() = default;

void SourceFileBytes::release(std::span<const std::uint8_t> range) const noexcept { mapping_.release(range); }

}  // namespace velmor::psd
