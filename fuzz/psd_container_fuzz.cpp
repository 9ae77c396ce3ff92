// libFuzzer target for the PSD container decoders: the file header and its
// reader gate, action descriptors (read, then written and read back), and
// channel data in every compression. Every input must end in a clean return
// or a std::exception; crashes, hangs and sanitizer reports are the faults.
//
// Build by hand from the source root, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/psd_container_fuzz.cpp src/formats/psd/{big_endian_stream,header,descriptor,unicode_text,\
//     channel_compression,channel_decode}.cpp src/core/model/{pixel_buffer,pixel_format}.cpp -lz
//
// Input layout: byte 0 picks the decoder, the rest is its data.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/header.h"

#include <cstddef>
#include <cstdint>
#include <exception>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: fuzz_header(input); break;
        case 1: fuzz_descriptor(input); break;
        default: fuzz_channel(input); break;
        }
    } catch (const std::exception&) {
        // A clean refusal.
    }
    return 0;
}
