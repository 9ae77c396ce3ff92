/*
 * Puts a caller's limits and error texts around zip::Archive. The constructor locates the
 * directory, checks the entry count and then parses, so a constructed reader has a parsed archive
 * until it is moved from. extract looks a name up, tests the declared sizes against the format,
 * the limits and the buffer, and then allocates and unpacks. The running total in State grows on
 * success alone, so a throw costs no budget.
 */
#include "formats/zip/zip_entry_reader.h"

#include "formats/zip/zip_archive_p.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::formats {

// The messages are copied as pointers, so the caller's strings must live as long as the reader.
struct ZipEntryReader::State {
    zip::Archive archive;
    ZipReaderMessages messages;
    ZipReaderLimits limits;
    std::uint64_t total_unpacked = 0;
};

namespace {

// Deflate cannot expand data by more than about 1032:1.
constexpr std::uint64_t max_deflate_ratio = 1032;
constexpr std::uint64_t deflate_slack_bytes = 4096;
constexpr std::size_t end_record_bytes = 22;

}  // namespace

ZipEntryReader::ZipEntryReader(std::span<const std::byte> archive, const ZipReaderMessages& messages,
                               ZipReaderLimits limits) {
    if (archive.size() < end_record_bytes) {
        throw std::runtime_error(messages.missing_directory);
    }
    const auto location = zip::Archive::locate_directory(archive);
    if (!location) {
        throw std::runtime_error(messages.missing_directory);
    }
    // Tested before open, so an excessive count builds no entry list.
    if (location->entry_count > limits.max_entries) {
        throw std::runtime_error(messages.too_large);
    }
    auto opened = zip::Archive::open(archive, *location);
    if (!opened) {
        throw std::runtime_error(messages.missing_directory);
    }
    state_ = std::make_unique<State>(State{std::move(*opened), messages, limits, 0});
}

// Defaulted here because unique_ptr needs State complete to destroy it. A moved-from reader has no
// State and may only be assigned to or destroyed.
ZipEntryReader::~ZipEntryReader() = default;
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;

bool ZipEntryReader::contains(const std::string& name) const {
    return state_->archive.find(name).has_value();
}

std::string ZipEntryReader::first_entry_name() const {
    if (state_->archive.size() == 0) {
        return {};
    }
    // A name cut at the limit no longer matches its entry in contains or extract, which compare
    // whole names.
    return state_->archive.entry(0).name.substr(0, zip::reported_name_limit);
}

std::vector<std::string> ZipEntryReader::entry_names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < state_->archive.size(); ++i) {
        const auto& entry = state_->archive.entry(i);
        if (!entry.is_directory) {
            names.push_back(entry.name.substr(0, zip::reported_name_limit));
        }
    }
    return names;
}

std::optional<std::vector<std::uint8_t>> ZipEntryReader::extract(const std::string& name, std::uint64_t max_bytes) {
    State& state = *state_;
    const auto index = state.archive.find(name);
    if (!index) {
        return std::nullopt;
    }
    const zip::CentralEntry& entry = state.archive.entry(*index);
    if (entry.is_directory) {
        return std::nullopt;
    }
    if (!entry.supported) {
        throw std::runtime_error(state.messages.unsupported);
    }
    const std::uint64_t size = entry.uncompressed_size;
    if (entry.method == 0 && entry.compressed_size != size) {
        throw std::runtime_error(state.messages.damaged_entry);
    }
    // For 100 packed bytes the bound is 103,200 + 4,096 = 107,296. A packed size whose product
    // would wrap skips this test and is left to packed_bytes below.
    const bool bound_fits = entry.compressed_size <= (UINT64_MAX - deflate_slack_bytes) / max_deflate_ratio;
    if (bound_fits && size > entry.compressed_size * max_deflate_ratio + deflate_slack_bytes) {
        throw std::runtime_error(state.messages.damaged_entry);
    }
    // The last test compares with what is left of the total: with 1000 allowed and 700 used, 301
    // is refused. min keeps the subtraction from wrapping.
    if (size > max_bytes || size > state.limits.max_entry_bytes ||
        size > state.limits.max_total_bytes - std::min(state.total_unpacked, state.limits.max_total_bytes)) {
        throw std::runtime_error(state.messages.too_large);
    }
    // An empty file gives an empty vector, as distinct from nullopt, which means no such file.
    if (size == 0) {
        return std::vector<std::uint8_t>{};
    }
    // A directory may claim packed data beyond the archive's end, and with it
    // an unpacked size far above what the archive can hold.
    if (!state.archive.packed_bytes(entry)) {
        throw std::runtime_error(state.messages.damaged_entry);
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    if (state.archive.extract(entry, buffer) != zip::ExtractStatus::ok) {
        throw std::runtime_error(state.messages.damaged_entry);
    }
    state.total_unpacked += size;
    return buffer;
}

bool safe_zip_entry_path(std::string_view path) noexcept {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Whole segments are compared, so "a/../b" is refused while "a..b" passes. A trailing
        // slash leaves start equal to the path's size, which yields one last empty segment.
        if (path.substr(start, end - start) == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

}  // namespace velmor::formats
