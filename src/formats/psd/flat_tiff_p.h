#pragma once

// The three stages of the flat TIFF reader: the sample layout of one image
// directory, the decoding of its strips or tiles into one buffer of samples,
// and the conversion of those samples into the layer and channel buffers.
// Pure functions of immutable input; any thread, several at once.

#include "core/model/pixel_buffer.h"
#include "formats/psd/tiff_directory.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace velmor::psd::flat_tiff {

enum class SampleKind : std::uint8_t {
    uint8,
    uint9_15,
    uint16,
    uint32,
    float16,
    float32,
    float64,
};

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t samples_per_pixel = 1;
    std::uint32_t colour_samples = 1;  // 1 or 3; the rest are extra samples
    std::uint32_t photometric = 1;
    SampleKind sample_kind = SampleKind::uint8;
    std::uint32_t bits_per_sample = 8;
    std::uint32_t stored_bytes = 1;  // after decoding and unpacking
    bool planar = false;
    std::uint32_t compression = 1;
    std::uint32_t predictor = 1;
    bool little_endian = true;
    std::vector<std::uint32_t> extra_sample_kinds;  // ExtraSamples, one per extra sample
    std::vector<std::array<std::uint8_t, 3>> palette;  // 256 entries for palette images
};

// Every sample of the image, pixel by pixel in file order and file byte
// order; 9- to 15-bit samples unpacked to 16 bits. Zero where no data came.
struct SampleImage {
    std::vector<std::uint8_t> samples;
    bool cut_short = false;
};

struct Pixels {
    PixelBuffer layer;                  // RGB or RGBA at the document depth
    std::vector<PixelBuffer> channels;  // gray, same size and depth
    bool channels_dropped = false;
};

template <typename T>
[[nodiscard]] constexpr T byte_swapped(T value) noexcept {
    if constexpr (sizeof(T) == 2) {
        return __builtin_bswap16(value);
    } else if constexpr (sizeof(T) == 4) {
        return __builtin_bswap32(value);
    } else if constexpr (sizeof(T) == 8) {
        return __builtin_bswap64(value);
    } else {
        return value;
    }
}

// A sample of the file's byte order, swapped when it is not the machine's.
template <typename T>
[[nodiscard]] T load(const std::uint8_t* p, bool swap) noexcept {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return swap ? byte_swapped(value) : value;
}

[[noreturn]] void throw_damaged();      // "The TIFF's image data is damaged"
[[noreturn]] void throw_unsupported();  // "Velmor cannot read this TIFF's sample layout"

[[nodiscard]] Layout read_flat_tiff_layout(const tiff_detail::TiffBytes& bytes,
                                          const tiff_detail::Directory& directory);

// Throws through throw_damaged for impossible sizes and geometry; damaged
// chunk contents only set cut_short.
[[nodiscard]] SampleImage decode_flat_tiff_samples(const tiff_detail::TiffBytes& bytes,
                                                   const tiff_detail::Directory& directory, const Layout& layout);

// The size of the decoded samples, after the limits on size and expansion
// (throw_damaged past them).
[[nodiscard]] std::uint64_t checked_sample_bytes(const tiff_detail::TiffBytes& bytes, const Layout& layout);
// Decodes into `samples`, zero-filled and of checked_sample_bytes bytes;
// true when the data was cut short. With `machine_order`, 16-bit samples are
// left in the machine's byte order instead of the file's.
[[nodiscard]] bool decode_flat_tiff_samples_into(const tiff_detail::TiffBytes& bytes,
                                                 const tiff_detail::Directory& directory, const Layout& layout,
                                                 std::uint8_t* samples, bool machine_order = false);

// The layer's pixel format, and whether the decoded samples are already its
// pixels (8-bit RGB or RGBA of unassociated alpha, or 16-bit in the
// machine's byte order, without further samples).
[[nodiscard]] PixelFormat layer_format(const Layout& layout);
[[nodiscard]] bool samples_are_layer_pixels(const Layout& layout);
// Whether they are once 16-bit samples are in the machine's byte order.
[[nodiscard]] bool machine_order_samples_are_layer_pixels(const Layout& layout);

// Throws only on memory exhaustion.
[[nodiscard]] Pixels convert_flat_tiff_samples(const Layout& layout, const SampleImage& image);

// Element i of the first entry with the tag, when it is a BYTE, SHORT or LONG
// with more than i values.
[[nodiscard]] std::optional<std::uint32_t> array_element(const tiff_detail::TiffBytes& bytes,
                                                         const tiff_detail::Entry* entry, std::uint64_t i) noexcept;

}  // namespace velmor::psd::flat_tiff
