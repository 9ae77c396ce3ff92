// libFuzzer target for the PSD container decoders: the file header and its
// reader gate, action descriptors (read, then written and read back), channel
// data in every compression, the image resource section with the document
// resources read from it, the merged image with the even-row repair, layer
// records, the layer info with its channels and groups, the whole layer and
// mask section, pattern blocks, and the whole document reader.
// Every input must end in a clean return or a std::exception; crashes, hangs
// and sanitizer reports are the faults.
//
// Build by hand from the source root, for example (the writers need the
// compositor and are left out):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc
//     fuzz/psd_container_fuzz.cpp $(ls src/formats/psd/*.cpp | grep -v writer)
//     src/formats/file_bytes.cpp src/core/*/*.cpp -lz -llcms2
//
// Input layout: byte 0 picks the decoder, the rest is its data.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_import_policy.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/layer_info.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/layer_section.h"
#include "formats/psd/patterns_block.h"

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

void fuzz_layer_records(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    const bool psb = (reader.read_u8() & 1) != 0;
    for (int i = 0; i < 16 && reader.remaining() > 0; ++i) {
        (void)velmor::psd::read_layer_record(reader, psb, velmor::psd::CmykColorConverter{}, {}, false, false);
    }
}

// The flags pick the colour mode, depth, PSB and deep pixels; a small canvas
// as a real header would give.
struct LayerFuzzSetup {
    velmor::psd::Header header;
    bool keep_deep = false;
};

LayerFuzzSetup layer_setup(BigEndianReader& reader) {
    static constexpr std::uint16_t kModes[8] = {1, 3, 3, 4, 7, 8, 9, 2};
    static constexpr std::uint16_t kDepths[4] = {8, 16, 32, 8};
    const std::uint8_t flags = reader.read_u8();
    LayerFuzzSetup setup;
    setup.header.psb = (flags & 1) != 0;
    setup.header.color_mode = kModes[(flags >> 1) & 7];
    setup.header.depth = kDepths[(flags >> 4) & 3];
    setup.header.channels = 4;
    setup.header.width = reader.read_u8() % 128u + 1u;
    setup.header.height = reader.read_u8() % 128u + 1u;
    setup.keep_deep = (flags & 0x40) != 0;
    return setup;
}

void fuzz_layer_info(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    const LayerFuzzSetup setup = layer_setup(reader);
    bool merged = false;
    std::size_t damaged = 0;
    std::vector<std::string> notices;
    const std::vector<velmor::Layer> layers = velmor::psd::read_layer_info_records(
        reader, static_cast<int>(setup.header.width), static_cast<int>(setup.header.height),
        setup.header.color_mode, setup.header.depth, setup.header.psb, velmor::psd::CmykColorConverter{}, merged,
        &notices, &damaged, setup.keep_deep, velmor::psd::ImportedTextFrames{});
    (void)layers;
}

void fuzz_layer_section(std::span<const std::uint8_t> data) {
    BigEndianReader reader(data);
    const LayerFuzzSetup setup = layer_setup(reader);
    const std::span<const std::uint8_t> section = data.subspan(reader.position());
    (void)velmor::psd::scan_text_engine_frames(section, setup.header.psb);
    velmor::Document document(static_cast<int>(setup.header.width), static_cast<int>(setup.header.height),
                              velmor::PixelFormat::rgb8());
    velmor::psd::CmykColorConverter converter;
    std::vector<std::string> notices;
    std::size_t damaged = 0;
    velmor::psd::LayerSectionContext context;
    context.header = &setup.header;
    context.converter = &converter;
    context.notices = &notices;
    context.damaged_rows = &damaged;
    context.keep_deep = setup.keep_deep;
    bool merged = false;
    velmor::psd::read_layer_and_mask_section(document, section, context, merged);
}

void fuzz_patterns(std::span<const std::uint8_t> data) {
    velmor::psd::PatternDecodeBudget budget = velmor::psd::make_pattern_decode_budget(data.size());
    try {
        (void)velmor::psd::parse_patterns_block(data, nullptr, &budget);
    } catch (const std::exception&) {
        // The block reader keeps what it had and never throws.
        __builtin_trap();
    }
}

void fuzz_document(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return;
    }
    std::vector<std::string> notices;
    const std::uint8_t flags = data[0];
    velmor::psd::ReadOptions options{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                                     (flags & 8) != 0 ? &notices : nullptr, (flags & 16) != 0};
    (void)velmor::psd::DocumentIo::can_read(data.subspan(1));
    (void)velmor::psd::DocumentIo::read(data.subspan(1), options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    try {
        switch (data[0] % 10) {
        case 0: fuzz_header(input); break;
        case 1: fuzz_descriptor(input); break;
        case 2: fuzz_channel(input); break;
        case 3: fuzz_image_resources(input); break;
        case 4: fuzz_composite(input); break;
        case 5: fuzz_layer_records(input); break;
        case 6: fuzz_layer_info(input); break;
        case 7: fuzz_layer_section(input); break;
        case 8: fuzz_patterns(input); break;
        default: fuzz_document(input); break;
        }
    } catch (const std::exception&) {
        // A clean refusal.
    }
    return 0;
}
