#pragma once

// GIF89a files written with our own LZW coder: still images from a whole
// document (at most 256 colours) and animations from frames that the
// animated export prepares. There is no reader. Also the text convention by
// which a layer name carries a frame delay: a last word such as "0.5s".
//
// Encoders throw std::runtime_error with a sentence before returning any
// byte; a failed file write leaves the target as it was. Stateless; any
// thread.

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "formats/flatten.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::gif {

struct GifFrame {
    std::vector<RgbColor> palette;  // 1 to 256 entries
    int transparent_index = -1;     // negative: none
    std::uint16_t delay_cs = 0;     // hundredths of a second
    std::vector<std::uint8_t> indices;  // width × height, rows from the top
};

// One image with a global colour table; a transparent index outside the
// palette writes no graphic control extension.
[[nodiscard]] std::vector<std::uint8_t> encode(int width, int height, std::span<const RgbColor> palette,
                                               std::span<const std::uint8_t> indices, int transparent_index);

// Every frame over the whole screen, restored to background after it, the
// first with the global table and the others with local ones; loops for
// ever. Every frame is checked before anything is written.
[[nodiscard]] std::vector<std::uint8_t> encode_animation(int width, int height, std::span<const GifFrame> frames);
void write_animation_file(int width, int height, std::span<const GifFrame> frames,
                          const std::filesystem::path& path);

// The document flattened to its palette-editing colours, or quantised
// (256 colours, no dithering by default); alpha below 128 is transparent.
[[nodiscard]] std::vector<std::uint8_t> write(const Document& document);
[[nodiscard]] std::vector<std::uint8_t> write(const Document& document, const QuantizeOptions& options);
void write_file(const Document& document, const std::filesystem::path& path);

// The delay a name's last word gives ("Walk 0.5s" gives 50), at most 65535;
// none without a well-formed token. Never throws.
[[nodiscard]] std::optional<std::uint16_t> parse_layer_name_delay_cs(std::string_view name) noexcept;
// The name without its delay token and the blanks around it; unchanged when
// it has none. A view into the argument.
[[nodiscard]] std::string_view strip_layer_name_delay_token(std::string_view name) noexcept;
// 50 gives "0.5s", 5 "0.05s", 6000 "60s".
[[nodiscard]] std::string format_delay_seconds_token(std::uint16_t centiseconds);

}  // namespace velmor::gif
