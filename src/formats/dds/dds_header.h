#pragma once

// DirectDraw Surface vocabulary shared by the reader and the writer: the
// checked 128-byte header with its optional DX10 extension, the pixel
// encoding it names, byte sizes of images and mip chains, and the
// compression choice with its text tokens. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::dds {

inline constexpr std::uint32_t kPixelAlphaPixels = 0x1;
inline constexpr std::uint32_t kPixelAlpha = 0x2;
inline constexpr std::uint32_t kPixelFourCc = 0x4;
inline constexpr std::uint32_t kPixelPalette4 = 0x8;
inline constexpr std::uint32_t kPixelPalette8 = 0x20;
inline constexpr std::uint32_t kPixelRgb = 0x40;
inline constexpr std::uint32_t kPixelYuv = 0x200;
inline constexpr std::uint32_t kPixelLuminance = 0x20000;
inline constexpr std::uint32_t kPixelBumpDuDv = 0x80000;
inline constexpr std::uint32_t kCaps2Cubemap = 0x200;
inline constexpr std::uint32_t kCaps2AllFaces = 0xFC00;
inline constexpr std::uint32_t kCaps2Volume = 0x200000;

struct PixelFormatDescriptor {
    std::uint32_t flags = 0;
    std::uint32_t four_cc = 0;
    std::uint32_t rgb_bit_count = 0;
    std::uint32_t r_mask = 0;
    std::uint32_t g_mask = 0;
    std::uint32_t b_mask = 0;
    std::uint32_t a_mask = 0;
};

struct Dx10Header {
    std::uint32_t dxgi_format = 0;
    std::uint32_t resource_dimension = 0;
    std::uint32_t misc_flag = 0;
    std::uint32_t array_size = 0;
    std::uint32_t misc_flags2 = 0;
};

struct Header {
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitch_or_linear_size = 0;
    std::uint32_t depth = 0;
    std::uint32_t mip_map_count = 0;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    PixelFormatDescriptor pixel_format;
    std::optional<Dx10Header> dx10;
    std::uint64_t data_offset = 128;
};

enum class TextureLayout { plain = 0, cube = 1, volume = 2, array = 3 };
enum class AlphaMode { unknown = 0, straight = 1, premultiplied = 2, opaque = 3, custom = 4 };
enum class SourceKind { masked = 0, unorm16_rgba, float_rgba, bc1, bc2, bc3, bc4, bc5, bc6h, bc7 };

struct SourceFormat {
    SourceKind kind = SourceKind::masked;
    std::string name;
    std::uint32_t bits_per_pixel = 0;   // 0 for block kinds
    PixelFormatDescriptor pixel_format;  // masks normalised; masked only
    bool has_alpha = false;
    bool is_signed = false;
    bool premultiplied = false;
    bool luminance = false;
    bool alpha_only = false;
    std::uint32_t channels = 0;          // float_rgba only
    std::uint32_t bits_per_channel = 0;  // float_rgba only
};

enum class Compression { automatic = 0, uncompressed = 1, bc1 = 2, bc3 = 3, bc4 = 4, bc5 = 5, bc7 = 6 };

// {"dds"}, built once.
[[nodiscard]] const std::vector<std::string>& dds_extensions();
[[nodiscard]] bool is_dds_extension(std::string_view extension);
// 128 bytes or more, "DDS ", header size 124, pixel-format size 32.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// Throws std::runtime_error naming the first check that failed.
[[nodiscard]] Header parse_header(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::uint32_t image_count(const Header& header) noexcept;
[[nodiscard]] TextureLayout texture_layout(const Header& header) noexcept;
[[nodiscard]] AlphaMode alpha_mode(const Header& header) noexcept;
[[nodiscard]] SourceFormat resolve_source_format(const Header& header);

[[nodiscard]] bool is_block_kind(SourceKind kind) noexcept;
[[nodiscard]] std::uint32_t block_bytes(SourceKind kind) noexcept;
[[nodiscard]] std::uint64_t image_byte_size(const SourceFormat& format, std::uint32_t width,
                                            std::uint32_t height) noexcept;
[[nodiscard]] std::uint64_t mip_chain_byte_size(const SourceFormat& format, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t levels) noexcept;

// "auto", "uncompressed", "bc1", "bc3", "bc4", "bc5", "bc7".
[[nodiscard]] std::string_view compression_token(Compression compression) noexcept;
[[nodiscard]] std::optional<Compression> compression_from_token(std::string_view token) noexcept;
// Levels down to 1 along the larger side: 256 × 64 gives 9.
[[nodiscard]] int mip_count_for(int width, int height) noexcept;

// Printable bytes of the code, least significant first, "?" for others.
[[nodiscard]] std::string fourcc_text(std::uint32_t code);
// "A8R8G8B8", "X8R8G8B8", "R5G6B5", "L8": channels from the top bit down.
[[nodiscard]] std::string masked_format_name(const PixelFormatDescriptor& format, bool luminance, bool alpha_only);

}  // namespace velmor::dds
