#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// Colour model of a pixel format and mode of a document. Document pixels are
// gray or RGB; CMYK and Lab occur only in buffers of native encodings.
enum class ColorMode : std::int32_t {
    gray = 0,
    rgb = 1,
    cmyk = 2,
    lab = 3,
};

// The value is the number of bits per sample: u8 0..255, u16 0..65535 (native
// byte order), f32 IEEE-754 single float (native byte order) holding linear
// light for colour channels (1.0 = display white, may exceed 1.0) and 0..1 for
// alpha and coverage.
enum class BitDepth : std::int32_t {
    u8 = 8,
    u16 = 16,
    f32 = 32,
};

// Three bytes, red, green, blue, in this order.
struct RgbColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(const RgbColor&, const RgbColor&) noexcept = default;
};

// Interleaved samples, channel 0 first. RGB: 0 red, 1 green, 2 blue, 3 alpha
// when present; gray: 0 gray, 1 alpha when present. The format itself checks
// nothing; bytes_per_pixel() rejects what cannot be laid out.
struct PixelFormat {
    ColorMode color_model = ColorMode::rgb;
    BitDepth depth = BitDepth::u8;
    std::uint16_t channel_count = 3;

    [[nodiscard]] static constexpr PixelFormat rgb8() noexcept { return {ColorMode::rgb, BitDepth::u8, 3}; }
    [[nodiscard]] static constexpr PixelFormat rgba8() noexcept { return {ColorMode::rgb, BitDepth::u8, 4}; }
    [[nodiscard]] static constexpr PixelFormat gray8() noexcept { return {ColorMode::gray, BitDepth::u8, 1}; }
    [[nodiscard]] static constexpr PixelFormat rgb16() noexcept { return {ColorMode::rgb, BitDepth::u16, 3}; }
    [[nodiscard]] static constexpr PixelFormat rgbf32() noexcept { return {ColorMode::rgb, BitDepth::f32, 3}; }

    friend constexpr bool operator==(const PixelFormat&, const PixelFormat&) noexcept = default;
};

namespace detail {
[[noreturn]] void throw_unsupported_bit_depth();
[[noreturn]] void throw_format_without_channels();
}  // namespace detail

// 1, 2 or 4. Any other depth throws std::invalid_argument "Unsupported bit depth".
[[nodiscard]] inline std::size_t bytes_per_channel(BitDepth depth) {
    switch (depth) {
    case BitDepth::u8: return 1;
    case BitDepth::u16: return 2;
    case BitDepth::f32: return 4;
    }
    detail::throw_unsupported_bit_depth();
}

// channel_count × bytes_per_channel(depth). A format without channels throws
// std::invalid_argument "Pixel format must have at least one channel" before
// the depth is looked at.
[[nodiscard]] inline std::size_t bytes_per_pixel(PixelFormat format) {
    if (format.channel_count == 0) {
        detail::throw_format_without_channels();
    }
    return format.channel_count * bytes_per_channel(format.depth);
}

// The same format at another depth; nothing is checked.
[[nodiscard]] constexpr PixelFormat with_bit_depth(PixelFormat format, BitDepth depth) noexcept {
    format.depth = depth;
    return format;
}

}  // namespace velmor
