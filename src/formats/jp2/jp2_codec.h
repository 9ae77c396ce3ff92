#pragma once

// JPEG 2000 through OpenJPEG: reading JP2 files and bare codestreams into a
// one-layer document, writing a flattened document as a JP2 file, and
// encoding plain 8-bit sample images at a PSNR goal, within a byte budget or
// at least as close to the source as a reference decoding. Codec errors are
// std::runtime_error with a fixed sentence, then ": " and OpenJPEG's first
// error message when it gave one. Stateless apart from the extension list;
// every function may run on any thread at once.

#include "core/model/document.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::jp2 {

struct WriteOptions {
    bool lossless = false;  // reversible wavelet, no rate limit
    int quality = 80;       // 1..100 (clamped), only when not lossless
};

// 8-bit interleaved samples, rows top first without gaps. Valid when width
// and height are 1..65535, channels is 1 (gray), 3 (RGB) or 4 (CMYK) and the
// span holds exactly channels × width × height bytes. Borrows the bytes.
struct SampleImage {
    std::span<const std::uint8_t> samples;
    int width = 0;
    int height = 0;
    int channels = 0;
};

// {"jp2", "j2k", "j2c", "jpx", ...}, built once.
[[nodiscard]] const std::vector<std::string>& jp2_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_jp2_extension(std::string_view extension);
// The 12-byte JP2 signature box, or FF 4F FF 51 at the start of a codestream.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// One layer "Background", RGBA at 16 bits when component 0 has 9 or more
// bits of precision, else at 8. Gray, RGB, YCC and CMYK (with a warning)
// become RGB; an embedded ICC profile is kept in the colour state. The sizes
// in the header are checked before any pixel is decoded.
[[nodiscard]] FormatReadResult read_jp2(std::span<const std::uint8_t> bytes);

// 20 + 3 × clamp(quality, 1, 100) / 10 dB.
[[nodiscard]] double jp2_quality_psnr_db(int quality) noexcept;

// The flattened document (16-bit for 16-bit documents, else 8-bit) as a JP2
// file; the alpha component is written only when some pixel is not opaque.
[[nodiscard]] std::vector<std::uint8_t> write_jp2(const Document& document, const WriteOptions& options);
// Writes atomically; nothing is written when encoding fails.
void write_jp2_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options);

// A JP2 file at a PSNR goal clamped to 10..99 dB.
[[nodiscard]] std::vector<std::uint8_t> encode_jp2_at_psnr(const SampleImage& image, double psnr_db);
// At most 6 encodes aiming at no more than `budget` bytes; the last one is
// returned even when it is still larger.
[[nodiscard]] std::vector<std::uint8_t> encode_jp2_at_size(const SampleImage& image, std::uint64_t budget);
// 10 × log10(255² / mean squared error); 0 for empty spans or spans of
// different lengths, +infinity for identical ones.
[[nodiscard]] double sample_psnr_db(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;
// A file within `budget` bytes that is at least as close to the image as the
// reference (same layout) is; falls back to encode_jp2_at_size when the
// reference is unusable, too good to match, or the goal is not reached in 3
// tries.
[[nodiscard]] std::vector<std::uint8_t> encode_jp2_like_reference(const SampleImage& image,
                                                                  std::span<const std::uint8_t> reference,
                                                                  std::uint64_t budget);

}  // namespace velmor::jp2
