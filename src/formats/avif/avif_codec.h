#pragma once

// AVIF through libavif (dav1d decoding, libaom encoding): still images and
// image sequences into a document, and a flattened document into one AVIF
// image. Codec errors are std::runtime_error with a fixed sentence, then ": "
// and libavif's detail where there is one. Every function may run on any
// thread at once; one call lets libavif use at most 16 threads.

#include "core/model/document.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::avif {

struct ReadOptions {
    // Layer name of a sequence frame from its 1-based index and its delay in
    // milliseconds; empty means "Frame <index> <delay token>".
    std::function<std::string(int index, std::uint32_t delay_ms)> frame_name;
};

struct ReadResult {
    Document document;
    std::vector<std::string> warnings;
    bool multiple_frames = false;
    // The file's ICC profile is in the colour state and the pixels are left
    // in its colour space.
    bool pixels_in_file_space = false;
    // Crop, rotation and mirror are already applied to the pixels.
    bool orientation_applied = true;
    int frame_count = 1;
};

struct WriteOptions {
    int quality = 80;  // 0..100 (clamped)
    bool lossless = false;
    int speed = 6;  // 0..10 (clamped)
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;
};

// {"avif", "avifs"}, built once.
[[nodiscard]] const std::vector<std::string>& avif_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_avif_extension(std::string_view extension);
// A file type box whose major or compatible brand is "avif" or "avis".
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;
// True: this build always has libavif.
[[nodiscard]] bool is_available() noexcept;

// One layer "Background" for a still image; one layer per frame (frame 1 on
// top and active, "avif.loop_count" in the metadata) for a sequence. Depth 16
// and 32 only while deep editing is on; PQ and HLG become linear floats with
// 1.0 = 203 cd/m², or 8-bit sRGB through the JPEG XR tone curve. Images are
// limited to 65535 × 65535 and 2^28 pixels, sequences to 2^30 pixels in all.
[[nodiscard]] ReadResult read_avif_detailed(std::span<const std::uint8_t> bytes, const ReadOptions& options);
[[nodiscard]] FormatReadResult read_avif(std::span<const std::uint8_t> bytes);

// The flattened document as one 4:4:4 full-range image: 12 bits for 16-bit
// documents, else 8; alpha only when some pixel is not opaque; an RGB ICC
// profile is embedded, otherwise BT.709 primaries and the sRGB curve.
[[nodiscard]] std::vector<std::uint8_t> write_avif(const Document& document, const WriteOptions& options);
[[nodiscard]] std::vector<std::uint8_t> write_avif(const Document& document);
// Writes atomically; nothing is written when encoding fails.
void write_avif_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options);

}  // namespace velmor::avif
