#pragma once

// GIMP images (XCF, plain or wrapped in gzip, bzip2 or xz) read into layered
// documents: canvas, depth, resolution, guides, palette, profile and file
// information; groups and pixel layers with their modes, opacity, visibility,
// locks, colour tags, masks and floating selections; channels; paths; vector
// layers as live shape layers. Read only: nothing writes XCF.
//
// Reads run on the calling thread (pixel decoding fans out to workers and
// joins before it returns); several reads may run at once.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::xcf {

// Limits of the reads made on one thread while a ScopedReadLimits is open.
struct ReadLimits {
    std::uint64_t max_canvas_pixels = 0;  // width × height; 0 is no limit
    std::uint64_t max_layer_bytes = 0;    // estimate of what all layers decode to; 0 is no limit
    bool allow_effect_runner = true;
};

// Sets the limits for reads on this thread until it ends; the innermost
// scope alone counts. Neither copied nor moved.
class ScopedReadLimits {
public:
    explicit ScopedReadLimits(ReadLimits limits) noexcept;
    ~ScopedReadLimits();
    ScopedReadLimits(const ScopedReadLimits&) = delete;
    ScopedReadLimits& operator=(const ScopedReadLimits&) = delete;

    [[nodiscard]] const ReadLimits& limits() const noexcept { return limits_; }
    // The innermost scope of the calling thread, or null.
    [[nodiscard]] static const ScopedReadLimits* current() noexcept;

private:
    ReadLimits limits_;
    const ScopedReadLimits* previous_ = nullptr;
};

// Whether the bytes are a GIMP image, plain or in one of the three wrappers.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;
// ".xcf", ".xcfgz", ".xcfbz2", ".xcfxz".
[[nodiscard]] const std::vector<std::string>& xcf_extensions();
// The bytes without their gzip, bzip2 or xz wrapper, or a copy of them.
// Throws std::runtime_error with a sentence for the user.
[[nodiscard]] std::vector<std::uint8_t> unwrap(std::span<const std::uint8_t> bytes);

[[nodiscard]] const char* painted_text_layers_notice() noexcept;
[[nodiscard]] const char* skipped_effects_notice_prefix() noexcept;
[[nodiscard]] const char* skipped_effects_notice_suffix() noexcept;

struct DocumentIo {
    // Throws std::runtime_error with a sentence for the user; notices are
    // appended to `notices` (when given) only when the read succeeds.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, std::vector<std::string>* notices);
};

namespace detail {

// Why the XCF data cannot be read; the text goes to the trace only.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const char* what) : std::runtime_error(what) {}
    explicit ImportError(const std::string& what) : std::runtime_error(what) {}
};

// The image, or what its data decodes to, is past a limit.
class SizeLimitError : public ImportError {
public:
    explicit SizeLimitError(const char* what) : ImportError(what) {}
    explicit SizeLimitError(const std::string& what) : ImportError(what) {}
};

// Negative: "VELMOR_XCF_TRACE" decides; 0 off; anything else on.
void set_trace_override(std::int32_t value) noexcept;
[[nodiscard]] bool trace_enabled() noexcept;
// "[xcf] <message>" on standard error while the trace is on.
void trace(const std::string& message);

// Limits of 1 MiB and more are hard (SizeLimitError past them); smaller
// ones ask for a prefix of about that many bytes.
[[nodiscard]] std::vector<std::uint8_t> decompress_gzip(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] std::vector<std::uint8_t> decompress_bzip2(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] std::vector<std::uint8_t> decompress_xz(std::span<const std::uint8_t> bytes, std::uint64_t limit);

// The fixed ceilings narrowed to the machine's physical memory.
[[nodiscard]] std::uint64_t unwrapped_byte_limit() noexcept;
[[nodiscard]] std::uint64_t decoded_drawable_byte_limit() noexcept;

}  // namespace detail

}  // namespace velmor::xcf
