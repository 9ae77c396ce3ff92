#pragma once

// JPEG XL through libjxl: reading still images and animations into a
// document, extracting metadata boxes, writing a flattened document, and
// encoding animations frame by frame. Codec errors are std::runtime_error
// with a fixed sentence. Every function may run on any thread at once; one
// decode or encode fans out over at most 16 threads and waits for them.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::jxl {

struct ReadOptions {
    // Layer name of an animation frame from its 1-based index and its delay
    // in milliseconds; empty means "Frame <index> <delay token>".
    std::function<std::string(int index, std::uint32_t delay_ms)> frame_name;
};

struct ReadResult {
    Document document;
    std::vector<std::string> warnings;
    bool multiple_frames = false;
    // The colour pixels are in the file's own space, which its ICC profile
    // (see read_metadata) describes; false when they were converted to sRGB,
    // linear sRGB or sRGB gray.
    bool pixels_in_file_space = false;
    // The decoder has already turned the pixels upright.
    bool orientation_applied = true;
    int frame_count = 1;
};

struct FileMetadata {
    struct Box {
        std::string type;  // the four type bytes
        std::uint64_t offset = 0;  // of the box header from the start of the file
        std::uint64_t size = 0;  // the whole box, header included
    };
    std::vector<std::uint8_t> exif;  // starting with the TIFF header
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> icc;  // empty for plain sRGB
    std::vector<Box> boxes;  // top-level boxes of a container, at most 256
    bool container = false;
};

struct WriteOptions {
    int quality = 90;  // used as 1..100; ignored when lossless
    bool lossless = false;
    int effort = 7;  // used as 1..9
    std::vector<std::uint8_t> exif;  // starting with the TIFF header
    std::vector<std::uint8_t> xmp;  // an XMP packet
};

// The shape every frame given to an encoder must have.
struct EncodeLayout {
    int width = 0;
    int height = 0;
    BitDepth depth = BitDepth::u8;
    bool has_alpha = false;
};

// {"jxl"}, built once.
[[nodiscard]] const std::vector<std::string>& jxl_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_jxl_extension(std::string_view extension);
// A bare codestream or an ISO BMFF container.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// One layer "Background" for a still image, one layer per frame (frame 1 on
// top and active, "jxl.loop_count" in the metadata) for an animation. Depth
// 16 and 32 only while deep editing is on; HDR (PQ, HLG) becomes linear
// floats with 1.0 = 203 cd/m², or 8-bit sRGB through the JPEG XR tone curve.
[[nodiscard]] ReadResult read_jxl_detailed(std::span<const std::uint8_t> bytes, const ReadOptions& options);
[[nodiscard]] FormatReadResult read_jxl(std::span<const std::uint8_t> bytes);
// read_jxl of the file, with layer 0 named after the file's stem.
[[nodiscard]] FormatReadResult read_jxl_file(const std::filesystem::path& file);

// Exif, XMP, the ICC profile and the top-level boxes. Never throws for bad
// input: it returns what it gathered.
[[nodiscard]] FileMetadata read_metadata(std::span<const std::uint8_t> bytes);

// A single-frame file of the flattened document at its depth. Throws
// "The document has no pixels to save" or "Could not encode the JPEG XL image".
[[nodiscard]] std::vector<std::uint8_t> write_jxl(const Document& document, const WriteOptions& options);
[[nodiscard]] std::vector<std::uint8_t> write_jxl(const Document& document);
// Writes atomically; nothing is written when encoding fails.
void write_jxl_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options);

// Encodes an animation frame by frame: one millisecond per tick, every frame
// RGBA at the encoder's size and depth. Any failure, a frame of another
// shape, and add or finish after finish throw "Could not encode the JPEG XL
// image". Used by one thread at a time; destroying it unfinished discards it.
class AnimationEncoder {
public:
    AnimationEncoder(int width, int height, BitDepth depth, std::uint16_t loop_count, WriteOptions options,
                     std::vector<std::uint8_t> icc_profile);
    ~AnimationEncoder();
    AnimationEncoder(const AnimationEncoder&) = delete;
    AnimationEncoder& operator=(const AnimationEncoder&) = delete;

    void add(const PixelBuffer& frame, std::uint32_t delay_ms);
    [[nodiscard]] std::vector<std::uint8_t> finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The values last given to the encoder's patches and dots tools (-1 before
// any encoder made frame settings).
[[nodiscard]] std::pair<std::int64_t, std::int64_t> last_encoder_tool_settings() noexcept;

}  // namespace velmor::jxl
