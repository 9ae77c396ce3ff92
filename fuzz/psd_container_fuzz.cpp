// libFuzzer target for the PSD container decoders: the file header and its
// reader gate, action descriptors (read, then written and read back), channel
// data in every compression, the image resource section with the document
// resources read from it, and the merged image with the even-row repair.
// Every input must end in a clean return or a std::exception; crashes, hangs
// and sanitizer reports are the faults.
//
// Build by hand from the source root, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/psd_container_fuzz.cpp src/formats/psd/*.cpp src/core/*/*.cpp -lz -llcms2
//
// Input layout: byte 0 picks the decoder, the rest is its data.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_import_policy.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using velmor::psd::BigEndianReader;

void fuzz_header(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    const velmor::psd::Header header = velmor::psd::read_header(reader);
    (void)velmor::psd::format_from_header(header);
    (void)velmor::psd::color_mode_name(header.color_mode);
    const std::uint32_t length = velmor::psd::read_section_length(reader, "color mode data");
    reader.skip(length);
    velmor::psd::skip_length_block(reader, "image resources");
    if (header.psb) {
        (void)velmor::psd::read_section_length_u64(reader, "layer and mask information");
    } else {
        (void)velmor::psd::read_section_length(reader, "layer and mask information");
    }
}

void fuzz_descriptor(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    const velmor::psd::DescriptorObject object = velmor::psd::read_descriptor(reader);
    velmor::psd::BigEndianWriter writer;
    velmor::psd::write_descriptor(writer, object);
    // What the writer produced must read back whole. (Byte equality is not
    // asked: malformed UTF-16, such as a lone high surrogate, reads as "?".)
    BigEndianReader again(writer.bytes());
    try {
        (void)velmor::psd::read_descriptor(again);
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (again.remaining() != 0) {
        __builtin_trap();
    }
}

void fuzz_channel(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    // The callers bound a channel's size by the canvas and by the data before
    // decoding; a small bound keeps the fuzzer's memory in check the same way.
    const std::uint8_t flags = reader.read_u8();
    const int width = reader.read_u8() + 1;
    const int height = reader.read_u8() + 1;
    const std::uint16_t compression = reader.read_u16();
    const bool psb = (flags & 1) != 0;
    static constexpr std::uint16_t kDepths[4] = {8, 16, 32, 1};
    velmor::psd::ChannelDecodeInfo info;
    info.depth = kDepths[(flags >> 1) & 3];
    info.color_channel = (flags & 8) != 0;
    info.compressed_length = reader.remaining();
    std::size_t damaged = 0;
    std::vector<std::uint8_t> samples =
        velmor::psd::read_channel_samples(reader, compression, width, height, psb, info, &damaged);
    (void)velmor::psd::convert_channel_to_8bit(std::move(samples), info.depth, info.color_channel);
    std::vector<std::string> notices;
    velmor::psd::append_damaged_row_notice(damaged, &notices);
}

void fuzz_image_resources(std::span<const std::uint8_t> data) {
    const std::optional<std::vector<velmor::psd::ImageResource>> resources = velmor::psd::read_image_resources(data);
    // The lookups never throw for malformed data.
    try {
        (void)velmor::psd::find_image_resource_payload(data, 1005);
        (void)velmor::psd::parse_composite_channel_resources(data);
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (!resources) {
        return;
    }
    // What was read writes back and reads back to the same records.
    const std::vector<std::uint8_t> written = velmor::psd::write_image_resources(*resources);
    const auto again = velmor::psd::read_image_resources(written);
    if (!again || *again != *resources) {
        __builtin_trap();
    }
    for (const velmor::psd::ImageResource& resource : *resources) {
        switch (resource.id) {
        case 1005: (void)velmor::psd::print_settings_from_resolution_resource(resource.payload); break;
        case 1032: (void)velmor::psd::grid_guides_from_resource(resource.payload); break;
        case 1066: (void)velmor::psd::duotone_ramp_from_resource(resource.payload); break;
        default: break;
        }
    }
}

void fuzz_composite(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    // A small canvas keeps the fuzzer's memory in check, as the reader's
    // canvas and plausibility checks do for real files.
    static constexpr std::uint16_t kModes[8] = {0, 1, 2, 3, 4, 7, 8, 9};
    static constexpr std::uint16_t kDepths[4] = {8, 16, 32, 1};
    const std::uint8_t flags = reader.read_u8();
    velmor::psd::Header header;
    header.psb = (flags & 1) != 0;
    header.color_mode = kModes[(flags >> 1) & 7];
    header.depth = kDepths[(flags >> 4) & 3];
    header.channels = static_cast<std::uint16_t>(reader.read_u8() % 8);
    header.width = reader.read_u8() % 64u + 1u;
    header.height = reader.read_u8() % 64u + 1u;
    const bool transparency = (flags & 0x40) != 0;
    const bool deep = (flags & 0x80) != 0;
    std::vector<std::uint8_t> palette(768, 0x55);
    velmor::psd::CmykColorConverter converter;
    if (header.color_mode == 2) {
        converter.indexed_palette = palette.data();
    }
    const std::size_t start = reader.position();
    std::size_t damaged = 0;
    try {
        const velmor::Document document = velmor::psd::read_flat_composite(
            reader, header, converter, velmor::psd::ParsedCompositeChannelResources{}, transparency, &damaged, deep,
            true);
        (void)document;
    } catch (const std::exception&) {
    }
    BigEndianReader planes(data.subspan(start));
    try {
        const std::uint16_t compression = planes.read_u16();
        (void)velmor::psd::read_flat_image_channels_from(planes, header, compression, &damaged, deep,
                                                        static_cast<std::uint16_t>(flags & 3));
    } catch (const std::exception&) {
    }
    (void)velmor::psd::even_composite_rows_normalized(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    try {
        switch (data[0] % 5) {
        case 0: fuzz_header(input); break;
        case 1: fuzz_descriptor(input); break;
        case 2: fuzz_channel(input); break;
        case 3: fuzz_image_resources(input); break;
        default: fuzz_composite(input); break;
        }
    } catch (const std::exception&) {
        // A clean refusal.
    }
    return 0;
}
