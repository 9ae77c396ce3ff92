#pragma once

// Writing a document as a PSD or PSB file without layers: header, colour
// mode data, image resources, an empty layer and mask information section
// and the merged image, followed by the merged transparency as "Alpha 1"
// when the flattened image has any and by the document's saved channels.
// 16- and 32-bit documents are written at their own depth. The entry points
// are DocumentIo::write_flat_rgb8 and write_flat_rgb8_file (document_reader.h);
// the helpers below serve the layered writer too.

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/composite_writer.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/write_options.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::psd {

// The colour mode data of a 32-bit document that kept none: an HDR toning
// record (linear), written verbatim.
extern const std::array<std::uint8_t, 110> kDefaultHdrToning;

// Appends one plane (a view of the channel's pixels) and one description
// per saved channel, in the document's order. Throws std::runtime_error "PSD
// saved channels must be full-canvas 8-bit grayscale images" at the first
// channel that is not one-channel gray of the canvas size. The views live
// as long as the document's channels are not changed.
void append_document_channels_for_write(const Document& document, std::vector<std::span<const std::uint8_t>>& planes,
                                        std::vector<CompositeChannelInfo>& infos);

// The extra planes of a 16- or 32-bit merged image in big-endian samples at
// `depth`: the composite's transparency when it has one, then every saved
// channel scaled to the depth as coverage (8-bit v becomes v × 257 at 16).
[[nodiscard]] std::vector<std::vector<std::uint8_t>> deep_extra_planes(const Document& document,
                                                                       const DeepDocumentComposite& composite,
                                                                       BitDepth depth);

// The colour mode data section with its length: empty below 32 bits; at 32
// bits the document's preserved colour mode data, else kDefaultHdrToning.
void write_color_mode_data(BigEndianWriter& writer, const Document& document, BitDepth depth);

}  // namespace velmor::psd
