#pragma once

// OpenJPEG plumbing shared by the JPEG 2000 reader, writer and encoders:
// scoped owners, memory streams, error capture and the one encode path.

#include <openjpeg.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::jp2::detail {

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const noexcept { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const noexcept { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const noexcept { opj_image_destroy(image); }
};

using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Borrows the caller's bytes.
struct InputStream {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

struct OutputStream {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
};

// Keeps the first error message, without its trailing line breaks.
void record_error(const char* message, void* capture) noexcept;
void ignore_message(const char* message, void* capture) noexcept;
// The message, then ": " and the capture when there is one.
[[nodiscard]] std::runtime_error failure(std::string_view message, const std::string& capture);

OPJ_SIZE_T read_bytes(void* buffer, OPJ_SIZE_T count, void* record) noexcept;
OPJ_OFF_T skip_bytes(OPJ_OFF_T offset, void* record) noexcept;
OPJ_BOOL seek_bytes(OPJ_OFF_T offset, void* record) noexcept;
OPJ_SIZE_T write_bytes(void* buffer, OPJ_SIZE_T count, void* record) noexcept;
OPJ_OFF_T skip_write(OPJ_OFF_T offset, void* record) noexcept;
OPJ_BOOL seek_write(OPJ_OFF_T offset, void* record) noexcept;

// One decompression over memory, set up with the default parameters. Throws
// `creation_message` alone when OpenJPEG gives no decompressor and with the
// captured detail when set-up is refused. Holds pointers to itself, so it
// does not move.
class Decompression {
public:
    Decompression(std::span<const std::uint8_t> bytes, OPJ_CODEC_FORMAT format, std::string_view creation_message);
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // The image description (no samples yet) on success.
    [[nodiscard]] bool read_header() noexcept;
    // Decodes the whole image and ends the decompression.
    [[nodiscard]] bool decode() noexcept;
    [[nodiscard]] opj_image_t* image() const noexcept { return image_.get(); }
    [[nodiscard]] const std::string& error() const noexcept { return error_; }

private:
    InputStream input_;
    std::string error_;
    CodecPtr codec_;
    StreamPtr stream_;
    ImagePtr image_;
};

// 1 for a smaller side below 2, then one more level per doubling, at most 6.
[[nodiscard]] int resolution_count(int width, int height) noexcept;

// Fills the image area from component 0 and encodes the image as a JP2 file.
// Throws "The JPEG 2000 file could not be written", with OpenJPEG's detail
// when set-up or encoding fails.
[[nodiscard]] std::vector<std::uint8_t> encode_jp2_image(opj_image_t& image, opj_cparameters_t& parameters);

inline constexpr const char* kWriteFailed = "The JPEG 2000 file could not be written";
inline constexpr const char* kEmptyImage = "Cannot write an empty image as JPEG 2000";

}  // namespace velmor::jp2::detail
