/*
 * Flattens a document to one RGB image and writes it as PSD or PSB sections in file order. The
 * composite gives the colour pixels and, when its alpha name is not empty, a first extra plane;
 * the saved channels follow. Planes and their descriptions are collected as parallel lists, so an
 * entry added to one needs its partner in the other. The number of planes must be final before the
 * header is written, and the descriptions before the image resources. Deep documents take the same
 * route but write separately built big-endian planes.
 */
#include "formats/psd/flat_writer.h"

#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/document_image_resources.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/header.h"
#include "formats/psd/psd_file_bytes.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

const std::array<std::uint8_t, 110> kDefaultHdrToning{
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3E, 0x6B, 0x85, 0x1F, 0x00, 0x00, 0x00, 0x02,  //
    0x00, 0x00, 0x00, 0x07, 0x00, 0x4C, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x65, 0x00, 0x61, 0x00, 0x72,  //
    0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x01, 0x01,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  //
    0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x68, 0x64, 0x72, 0x61, 0x00, 0x00, 0x00, 0x06,  //
    0x00, 0x00, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x41, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

namespace {

// 56 channels in all, three of them colour.
constexpr std::size_t kMaxExtraPlanes = 53;

// Describes the composite's alpha as an ordinary saved channel, not as merged transparency, with a
// half-opaque red overlay.
CompositeChannelInfo flat_alpha_info() {
    CompositeChannelInfo info;
    info.name = kDocumentAlphaName;
    info.is_merged_transparency = false;
    info.display_info.color = RgbColor{255, 0, 0};
    info.display_info.opacity = 0.5f;
    info.display_info.indicates = 0;
    return info;
}

}  // namespace

void append_document_channels_for_write(const Document& document, std::vector<std::span<const std::uint8_t>>& planes,
                                        std::vector<CompositeChannelInfo>& infos) {
    const std::vector<DocumentChannel>& channels = document.channels();
    planes.reserve(planes.size() + channels.size());
    infos.reserve(infos.size() + channels.size());
    for (const DocumentChannel& channel : channels) {
        const PixelBuffer& pixels = channel.pixels();
        // The expected format is built at the channel's own depth, so 16- and 32-bit gray passes
        // here as well; a second component or a size other than the canvas does not.
        if (pixels.format() != with_bit_depth(PixelFormat::gray8(), pixels.format().depth) ||
            pixels.width() != document.width() || pixels.height() != document.height()) {
            throw std::runtime_error("PSD saved channels must be full-canvas 8-bit grayscale images");
        }
        // A view, not a copy: the document must outlive the planes.
        planes.push_back(pixels.data());
        CompositeChannelInfo info;
        info.name = channel.name();
        info.is_merged_transparency = false;
        info.photoshop_identifier = channel.photoshop_identifier();
        info.display_info = channel.display_info();
        info.raw_photoshop_display_info = channel.raw_photoshop_display_info();
        infos.push_back(info);
    }
}

// Returns buffers of its own, unlike the views gathered above. The order, alpha first and then the
// saved channels, must stay that of the descriptions, or channel names would land on the wrong
// planes.
std::vector<std::vector<std::uint8_t>> deep_extra_planes(const Document& document,
                                                         const DeepDocumentComposite& composite, BitDepth depth) {
    std::vector<std::vector<std::uint8_t>> planes;
    planes.reserve(document.channels().size() + 1);
    if (*composite.alpha_name != '\0') {
        planes.push_back(big_endian_plane(composite.alpha, 0));
    }
    for (const DocumentChannel& channel : document.channels()) {
        const PixelBuffer scaled = convert_pixel_buffer_depth(channel.pixels(), depth, SampleKind::coverage);
        planes.push_back(big_endian_plane(scaled, 0));
    }
    return planes;
}

void write_color_mode_data(BigEndianWriter& writer, const Document& document, BitDepth depth) {
    if (depth != BitDepth::f32) {
        // The section is just its length, so a zero word is the whole of it.
        writer.write_u32(0);
        return;
    }
    const std::vector<std::uint8_t>& preserved = document.metadata().raw_color_mode_data;
    if (!preserved.empty()) {
        write_length_prefixed_block(writer, preserved);
    } else {
        write_length_prefixed_block(writer, kDefaultHdrToning);
    }
}

std::vector<std::uint8_t> DocumentIo::write_flat_rgb8(const Document& document, WriteOptions options) {
    const bool psb = options.psb;
    check_write_dimensions(document, psb);
    const BitDepth depth = document_bit_depth(document);
    const bool deep = depth != BitDepth::u8;

    // The planes and infos below view these composites.
    std::optional<DocumentAlphaComposite> flat;
    std::optional<DeepDocumentComposite> deep_composite;
    // Starts as an empty string rather than null because its first character is tested below.
    const char* alpha_name = "";
    std::span<const std::uint8_t> alpha_plane;
    if (deep) {
        deep_composite = deep_document_alpha_composite(document, depth);
        // The alpha composite may be absent; the merged flatten then takes its place, and from
        // here on the composite is used without a further test.
        if (!deep_composite) {
            deep_composite = deep_merged_flatten_composite(document, depth);
        }
        alpha_name = deep_composite->alpha_name;
        alpha_plane = deep_composite->alpha_bytes;
    } else {
        flat = document_alpha_composite(document);
        if (!flat) {
            flat = merged_flatten_composite(document);
        }
        alpha_name = flat->alpha_name;
        alpha_plane = flat->alpha;
    }

    std::vector<std::span<const std::uint8_t>> planes;
    std::vector<CompositeChannelInfo> infos;
    // An empty name means the composite has no alpha to store. Plane and description are added
    // together to keep the two lists in step.
    if (*alpha_name != '\0') {
        planes.push_back(alpha_plane);
        infos.push_back(flat_alpha_info());
    }
    append_document_channels_for_write(document, planes, infos);
    // Checked before the count is narrowed for the header: 53 extra planes and three colours make
    // 56, while a 54th extra plane throws.
    if (planes.size() > kMaxExtraPlanes) {
        throw std::runtime_error("PSD files support at most 56 total channels, including merged transparency");
    }
    std::vector<std::vector<std::uint8_t>> deep_planes;
    // For a deep document the views above have served for validation and counting; these converted
    // planes are what gets written. Both lists follow the same rule, so their sizes agree with the
    // header: alpha and two saved channels make 3 planes and 6 channels in all.
    if (deep) {
        deep_planes = deep_extra_planes(document, *deep_composite, depth);
    }

    BigEndianWriter writer;
    Header header;
    header.psb = psb;
    header.channels = static_cast<std::uint16_t>(3 + planes.size());
    const PixelBuffer& pixels = deep ? deep_composite->pixels : flat->pixels;
    header.height = static_cast<std::uint32_t>(deep ? document.height() : pixels.height());
    header.width = static_cast<std::uint32_t>(deep ? document.width() : pixels.width());
    header.depth = static_cast<std::uint16_t>(depth);
    // Mode 3 is RGB, matching the three colour planes in the channel count.
    header.color_mode = 3;
    write_header(writer, header);

    if (deep) {
        write_color_mode_data(writer, document, depth);
    } else {
        writer.write_u32(0);
    }

    write_length_prefixed_block(writer, image_resources_for_document(document, infos, 3, nullptr, nullptr, false));

    // An empty layer and mask section is its length alone, which takes eight bytes in a PSB and
    // four in a PSD.
    if (psb) {
        writer.write_u64(0);
    } else {
        writer.write_u32(0);
    }

    if (deep) {
        write_deep_image_data(writer, pixels, deep_planes, depth, psb);
    } else if (planes.empty()) {
        write_rgb8_image_data(writer, pixels, psb);
    } else {
        write_rgb8_image_data_with_extra_channels(writer, pixels, planes, psb);
    }
    return std::move(writer.bytes());
}

void DocumentIo::write_flat_rgb8_file(const Document& document, const std::filesystem::path& path,
                                      WriteOptions options) {
    // The whole file is built in memory first, so an exception while building it leaves the target
    // path untouched.
    const std::vector<std::uint8_t> bytes = write_flat_rgb8(document, std::move(options));
    write_file_bytes(path, bytes);
}

}  // namespace velmor::psd
