#pragma once

// Vantor SDK textures ("VNTXTR"), also inside the SDK's zlib container
// ("VNPACK"). A read gives a one-layer document of the recorded original
// size (the padding is cut off) and records in the document's text entries
// how the file was stored ("velmor.vntex.encoding", "velmor.vntex.powerOfTwo",
// "velmor.vntex.compressed", "velmor.vntex.forceAlpha"). Images above 2^28
// pixels and packed payloads above 512 MiB are refused; a payload is inflated
// as its output grows, never into a buffer sized by the header alone.
// Failures are std::runtime_error with a sentence; nothing partial is
// returned. Reading is stateless; any thread.
//
// Writing pads (or stretches) the flattened picture to power-of-two sides,
// stores it as 8-bit RGB(A), 16-bit 4:4:4:4 or 5:6:5, or an embedded JPEG,
// and optionally wraps it in "VNPACK". The JPEG encoder is installed at run
// time by the interface layer; the hook is atomic, so installing it while a
// write runs on another thread is safe.

#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::vntex {

// The largest texture a "VNPACK" container holds: the reader refuses more, so
// the writer refuses to pack more rather than write a file that cannot be
// opened again.
inline constexpr std::uint32_t kLargestPackedPayload = std::uint32_t{1} << 29;

// {"vntex"}, built once.
[[nodiscard]] const std::vector<std::string>& vntex_extensions();
[[nodiscard]] bool is_vntex_extension(std::string_view extension);
// "VNPACK" or "VNTXTR" at the start.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

[[nodiscard]] FormatReadResult read_vntex(std::span<const std::uint8_t> bytes);
// The layer takes the file's stem as its name.
[[nodiscard]] FormatReadResult read_vntex_file(const std::filesystem::path& path);

enum class Encoding : std::int32_t { rgba8 = 0, rgba4444 = 1, jpeg = 2 };
enum class PowerOfTwo : std::int32_t { pad = 0, stretch = 1, none = 2 };

struct WriteOptions {
    Encoding encoding = Encoding::rgba8;
    int jpeg_quality = 90;
    PowerOfTwo power_of_two = PowerOfTwo::pad;
    bool force_square = false;
    bool force_alpha = false;
    bool compress = true;
};

// Red, green, blue per pixel, rows from the top, tightly packed.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// One complete JPEG stream of the image's size, or empty on failure.
using JpegEncoder = std::vector<std::uint8_t> (*)(const RgbImage& image, int quality);

[[nodiscard]] std::string_view encoding_token(Encoding encoding) noexcept;
[[nodiscard]] std::optional<Encoding> encoding_from_token(std::string_view token) noexcept;
[[nodiscard]] std::string_view power_of_two_token(PowerOfTwo choice) noexcept;
[[nodiscard]] std::optional<PowerOfTwo> power_of_two_from_token(std::string_view token) noexcept;

// Replaces any earlier encoder; null uninstalls.
void set_jpeg_encoder(JpegEncoder encoder) noexcept;
[[nodiscard]] bool has_jpeg_encoder() noexcept;

// The smallest power of two, from 1, not below the argument (INT_MAX above
// 2^30, where none fits).
[[nodiscard]] int next_power_of_two(int value) noexcept;

// Notices, when given, are appended to, never cleared. Stored sizes above
// 300000 on a side or 2^28 pixels (after padding and squaring) are refused.
[[nodiscard]] std::vector<std::uint8_t> write_vntex(const Document& document, const WriteOptions& options,
                                                    std::vector<std::string>* notices);
[[nodiscard]] std::vector<std::uint8_t> write_vntex(const Document& document);
void write_vntex_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options,
                      std::vector<std::string>* notices);

}  // namespace velmor::vntex
