#pragma once

// The image data section, the last of a PSD or PSB file: the merged image,
// one compression code (0 raw, 1 RLE) for all planes, then the planes: the
// colour planes, the merged transparency when the file has one, and the
// saved alpha and spot channels. Reads the planes, turns them into a
// one-layer document, and repairs odd RLE rows of whole files.
//
// Every read first checks that the remaining data can hold what the header
// declares (one plane or all planes above 64 MiB need at least 1/1032 of
// their size in compressed data, all of it raw), so a short or hostile file
// fails before planes are allocated. Damaged RLE rows never fail: they are
// repaired and counted in *damaged_rows when it is given.

#include "core/model/document.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// Throws std::runtime_error "PSD composite channel data is truncated" when
// `remaining` bytes cannot hold the image the header declares.
void require_composite_fits_data(const Header& header, std::uint16_t compression, std::size_t remaining);

// The one 1-bit plane of a Bitmap image (the reader stands after the
// compression code) as width × height bytes, 0 black, 255 white. Throws
// "Unsupported PSD composite compression" or "PSD composite channel data is
// truncated".
[[nodiscard]] std::vector<std::uint8_t> read_bitmap_composite_plane(BigEndianReader& reader, const Header& header,
                                                                    std::uint16_t compression,
                                                                    std::size_t* damaged_rows);

// All the header's planes (the reader stands after the compression code):
// samples at the file's depth, big-endian, with keep_native; else narrowed to
// 8 bits (colour planes of 32-bit files sRGB-encoded). Throws as above.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> read_flat_image_channels(BigEndianReader& reader,
                                                                              const Header& header,
                                                                              std::uint16_t compression,
                                                                              std::size_t* damaged_rows,
                                                                              bool keep_native);
// The planes from `first_channel` on, the earlier ones skipped undecoded;
// empty when it equals the channel count. Throws "Invalid PSD saved channel
// index" when it is above, and as above.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> read_flat_image_channels_from(
    BigEndianReader& reader, const Header& header, std::uint16_t compression, std::size_t* damaged_rows,
    bool keep_native, std::uint16_t first_channel);

// The merged image as a document with one pixel layer, "Background" (the
// reader stands on the compression code): RGB pixels at 8 bits, or at the
// file's depth with keep_deep_pixels where the colours allow it; the merged
// transparency as a mask marked as the document's alpha; the saved channels
// as document channels; with keep_native_cmyk, a CMYK file's planes as the
// layer's native colours. Throws the messages above, "PSD merged
// transparency flag has no matching composite channel", "PSD merged
// transparency dimensions do not match the document", "Invalid PSD canvas
// size" for a side of 0 or past the format's limit, and those of the header
// check, the stream and the saved channels.
[[nodiscard]] Document read_flat_composite(BigEndianReader& reader, const Header& header,
                                           const CmykColorConverter& converter,
                                           const ParsedCompositeChannelResources& channel_resources,
                                           bool merged_transparency, std::size_t* damaged_rows,
                                           bool keep_deep_pixels, bool keep_native_cmyk);

// A whole 8-bit file whose merged RLE rows are rewritten so that every row
// has an even byte count; none when it needs no repair or cannot be repaired.
// Never throws.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> even_composite_rows_normalized(
    std::span<const std::uint8_t> file);

}  // namespace velmor::psd
