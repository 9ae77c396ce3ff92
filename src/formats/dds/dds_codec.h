#pragma once

// DirectDraw Surface textures through our own code. A read gives an 8-bit
// document with one layer per surface (array element, cube face or volume
// slice; only the first visible), of every surface only the top mip level;
// bit-mask, 16-bit, float and block-compressed data are converted, losses
// reported as warnings, and the source encoding is recorded in the document's
// text entries "velmor.dds.compression", "velmor.dds.mipmaps" and
// "velmor.dds.sourceFormat". Failures are std::runtime_error with a sentence;
// nothing partial is returned. Stateless; any thread.

#include "formats/dds/dds_header.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::dds {

[[nodiscard]] FormatReadResult read_dds(std::span<const std::uint8_t> bytes);
// The bottom layer takes the file's stem as its name.
[[nodiscard]] FormatReadResult read_dds_file(const std::filesystem::path& path);

// One image of `format` into width × height RGBA8 pixels. The caller passes
// image_byte_size bytes; short 16-bit or float data throws
// "DDS texture is truncated".
void decode_image(const SourceFormat& format, std::span<const std::uint8_t> data, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& rgba);

[[nodiscard]] float half_to_float(std::uint16_t half) noexcept;
void unpremultiply_rgba8_in_place(std::span<std::uint8_t> rgba) noexcept;

}  // namespace velmor::dds
