/*
 * Routes JPEG data to one of two decoders by its frame header and turns the result into an Image
 * of 16-bit samples. read_deep_jpeg calls velmor_jpeg_deep_decode, which picks the decoder;
 * allocate_samples is the callback that sizes the Image's sample buffer and records the header.
 * After success, YCC samples are converted to RGB while still at the file's precision, then scaled
 * to the full range of 8 or 16 bits. needs_deep_decoder lets a caller ask beforehand and answers
 * from the same header walk.
 */
#include "formats/jpeg/jpeg_deep.h"

#include "formats/jpeg/jpeg_deep_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace velmor::jpeg_deep {

namespace detail {

// Walks the marker segments until a frame header turns up, and gives nothing when the data ends,
// breaks the pattern or reaches 0xD9 or 0xDA first. With FF D8 FF E0 00 10 the first segment's
// length is read at offset 4 and the walk continues at 4 + 16 = 20.
std::optional<FrameHeader> find_frame_header(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return std::nullopt;
    }
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            return std::nullopt;
        }
        while (at < bytes.size() && bytes[at] == 0xFF) {
            ++at;
        }
        if (at >= bytes.size()) {
            return std::nullopt;
        }
        const std::uint8_t marker = bytes[at++];
        // These markers carry no length, so the next one follows at once.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return std::nullopt;
        }
        // Room for two length bytes and the precision byte after them, so bytes[at + 2] below
        // stays inside.
        if (bytes.size() - at < 3) {
            return std::nullopt;
        }
        // Big-endian, and the length counts its own two bytes, so a value below 2 is malformed.
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        if (length < 2) {
            return std::nullopt;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return FrameHeader{marker, bytes[at + 2]};
        }
        if (bytes.size() - at < length) {
            return std::nullopt;
        }
        at += length;
        if (bytes.size() - at < 2) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Cuts the text to fit and terminates it: a capacity of 4 turns "damaged" into "dam".
void write_text(char* buffer, std::size_t capacity, const char* text) noexcept {
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    const std::size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace detail

namespace {

// 8-bit lossy frames, and anything the walk cannot place, go to libjpeg.
[[nodiscard]] bool for_libjpeg(std::span<const std::uint8_t> bytes) noexcept {
    const auto frame = detail::find_frame_header(bytes);
    if (!frame) {
        return true;
    }
    const std::uint8_t m = frame->marker;
    const bool lossless = m == 0xC3 || m == 0xCB;
    const bool hierarchical = (m >= 0xC5 && m <= 0xC7) || m >= 0xCD;
    return hierarchical || (!lossless && frame->precision == 8);
}

}  // namespace

}  // namespace velmor::jpeg_deep

extern "C" int velmor_jpeg_deep_decode(const std::uint8_t* data, std::size_t size, int keep_ycc,
                                       std::uint64_t max_pixels, VelmorJpegDeepAllocate allocate, void* context,
                                       char* error_text, std::size_t error_capacity) noexcept {
    using namespace velmor::jpeg_deep;
    detail::write_text(error_text, error_capacity, "");
    // Null data becomes an empty span; the walk finds no frame in it, so the call goes to the
    // libjpeg path.
    const std::span<const std::uint8_t> bytes(data, data == nullptr ? 0 : size);
    if (for_libjpeg(bytes)) {
        return detail::decode_with_libjpeg(data, size, keep_ycc, max_pixels, allocate, context, error_text,
                                           error_capacity);
    }
    return detail::decode_with_own_decoder(data, size, keep_ycc, max_pixels, allocate, context, error_text,
                                           error_capacity);
}

namespace velmor::jpeg_deep {

namespace {

// Passed as the opaque context of the decode call. The image is borrowed and has to live until
// that call returns.
struct Allocation {
    Image* image;
    VelmorJpegDeepHeader header;
};

std::uint16_t* allocate_samples(void* context, const VelmorJpegDeepHeader* header) {
    auto* allocation = static_cast<Allocation*>(context);
    allocation->header = *header;
    const std::uint64_t count =
        std::uint64_t{header->width} * std::uint64_t{header->height} * std::uint64_t(header->components);
    // Failures become null instead of exceptions, because velmor_jpeg_deep_decode is noexcept and
    // an exception escaping through it would end the program.
    try {
        if (count > allocation->image->samples.max_size()) {
            return nullptr;
        }
        allocation->image->samples.assign(static_cast<std::size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    return allocation->image->samples.data();
}

[[nodiscard]] std::uint16_t clamped_round(double value, double maximum) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, maximum));
}

// Needs three components per pixel and samples still at image.precision, since the chroma zero
// point comes from it: 2048 at 12 bits. There y = 1000, cb = 2048, cr = 2548 gives 1701, 643,
// 1000.
void convert_ycc(Image& image) {
    const double offset = std::ldexp(1.0, image.precision) * 0.5;
    const double maximum = std::ldexp(1.0, image.precision) - 1.0;
    for (std::size_t i = 0; i + 2 < image.samples.size(); i += 3) {
        const double y = image.samples[i];
        const double cb = image.samples[i + 1] - offset;
        const double cr = image.samples[i + 2] - offset;
        image.samples[i] = clamped_round(cr * 1.402 + y, maximum);
        image.samples[i + 1] = clamped_round((cb * -0.344136 + y) + cr * -0.714136, maximum);
        image.samples[i + 2] = clamped_round(cb * 1.772 + y, maximum);
    }
}

void scale(Image& image) {
    const std::uint32_t maximum = (std::uint32_t{1} << image.precision) - 1;
    const std::uint32_t target = image.depth == 8 ? 255 : 65535;
    if (maximum == target) {
        return;
    }
    // The clamp stops a sample above the precision's maximum from scaling past the target. The
    // division rounds to nearest: a 10-bit 512 becomes (512 * 65535 + 511) / 1023 = 32800. Both
    // factors are at most 65535, so the sum fits in 32 bits.
    for (std::uint16_t& sample : image.samples) {
        const std::uint32_t v = std::min<std::uint32_t>(sample, maximum);
        sample = static_cast<std::uint16_t>((v * target + maximum / 2) / maximum);
    }
}

}  // namespace

// True exactly when a frame is found and for_libjpeg would turn it down, so the two tests have to
// change together.
bool needs_deep_decoder(std::span<const std::uint8_t> bytes) noexcept {
    const auto frame = detail::find_frame_header(bytes);
    if (!frame) {
        return false;
    }
    switch (frame->marker) {
    case 0xC3:
    case 0xCB: return true;
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC9:
    case 0xCA: return frame->precision != 8;
    default: return false;
    }
}

Image read_deep_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
    const auto frame = detail::find_frame_header(bytes);
    if (!frame) {
        throw std::runtime_error("The JPEG file is damaged or truncated");
    }
    Image image;
    Allocation allocation{&image, {}};
    const bool lossless = frame->marker == 0xC3 || frame->marker == 0xCB;
    char text[256];
    const int status = velmor_jpeg_deep_decode(bytes.data(), bytes.size(), lossless ? 1 : 0, max_pixels,
                                               allocate_samples, &allocation, text, sizeof text);
    if (status != velmor_jpeg_deep_ok) {
        image.samples = {};
        switch (status) {
        case velmor_jpeg_deep_no_buffer:
        case velmor_jpeg_deep_too_many_pixels: throw std::runtime_error("The JPEG image is too large to open");
        case velmor_jpeg_deep_cmyk:
            throw std::runtime_error("This JPEG stores CMYK samples deeper than 8 bits, which Velmor cannot open");
        case velmor_jpeg_deep_arithmetic:
            throw std::runtime_error("Velmor cannot open arithmetic-coded JPEG files that are lossless or not 8-bit");
        default: throw std::runtime_error("The JPEG file is damaged or truncated");
        }
    }
    const VelmorJpegDeepHeader& header = allocation.header;
    image.width = header.width;
    image.height = header.height;
    image.components = header.components;
    image.precision = header.precision;
    image.lossless = header.keep_ycc != 0;
    // Has to be set before scale(), which picks its target from it. A precision of 8 or less gives
    // depth 8, though the samples still occupy 16 bits each.
    image.depth = image.precision < 9 ? 8 : 16;
    if (header.ycc_samples != 0) {
        convert_ycc(image);
    }
    scale(image);
    return image;
}

}  // namespace velmor::jpeg_deep
