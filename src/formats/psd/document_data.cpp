#include "formats/psd/document_data.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/header.h"
#include "formats/psd/little_endian_blocks.h"
#include "formats/psd/tagged_block.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <limits>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

std::uint64_t load(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width, bool little) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t byte = bytes[at + (little ? width - 1 - i : i)];
        value = (value << 8) | byte;
    }
    return value;
}

bool is_layer_key(const std::string& key) {
    return key == "Layr" || key == "Lr16" || key == "Lr32";
}

struct OutBlock {
    std::string key;
    std::span<const std::uint8_t> payload;
    bool length_is_u64 = false;
};

void write_key(BigEndianWriter& writer, const std::string& key) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), 4));
}

}  // namespace

DocumentData parse_document_data(std::span<const std::uint8_t> bytes, bool large_document,
                                 const DocumentDataMessages& messages) {
    DocumentData data;
    data.large_document = large_document;
    bool seen = false;
    std::size_t at = 0;
    while (bytes.size() - at >= 12) {
        const std::string signature(reinterpret_cast<const char*>(bytes.data() + at), 4);
        bool little = false;
        bool wide = false;
        if (signature == "8BIM" || signature == "8B64") {
            wide = signature == "8B64";
        } else if (signature == "MIB8" || signature == "46B8") {
            little = true;
            wide = signature == "46B8";
        } else {
            break;
        }
        if (seen && little != data.little_endian) {
            throw std::runtime_error(messages.mixed_byte_orders);
        }
        seen = true;
        data.little_endian = little;
        std::string key(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (little) {
            std::reverse(key.begin(), key.end());
        }
        wide = wide || (large_document && tagged_block_length_is_u64(key));
        const std::size_t width = wide ? 8 : 4;
        at += 8;
        if (bytes.size() - at < width) {
            break;
        }
        const std::uint64_t length = load(bytes, at, width, little);
        at += width;
        if (length > bytes.size() - at) {
            throw std::runtime_error(messages.cut_short);
        }
        data.blocks.push_back({std::move(key), bytes.subspan(at, static_cast<std::size_t>(length)), wide});
        const std::uint64_t padded = length + (4 - length % 4) % 4;
        at += static_cast<std::size_t>(std::min<std::uint64_t>(padded, bytes.size() - at));
    }
    return data;
}

bool document_data_holds_layers(const DocumentData& data) noexcept {
    return std::any_of(data.blocks.begin(), data.blocks.end(), [](const DocumentDataBlock& block) {
        return is_layer_key(block.key) && block.payload.size() >= 2 && (block.payload[0] | block.payload[1]) != 0;
    });
}

std::vector<std::uint8_t> photoshop_document_from_document_data(const DocumentData& data,
                                                                const DocumentDataShape& shape,
                                                                std::vector<std::uint8_t> resources,
                                                                const DocumentDataMessages& messages,
                                                                std::vector<std::string>* notes) {
    const std::string layer_key = shape.depth == 16 ? "Lr16" : shape.depth == 32 ? "Lr32" : "Layr";
    const DocumentDataBlock* layers = nullptr;
    std::span<const std::uint8_t> global_mask;
    std::vector<OutBlock> out_blocks;
    std::vector<std::string> left_out;
    // Little-endian payloads are converted into these; the views below
    // point into them (a deque keeps them in place while it grows).
    std::deque<std::vector<std::uint8_t>> converted;
    const LittleEndianSource source{data.large_document};
    for (const DocumentDataBlock& block : data.blocks) {
        if (is_layer_key(block.key)) {
            if (layers == nullptr || block.key == layer_key) {
                layers = &block;
            }
            continue;
        }
        std::span<const std::uint8_t> payload = block.payload;
        if (data.little_endian) {
            std::optional<std::vector<std::uint8_t>> big = document_block_to_big_endian(block.key, payload, source);
            if (!big) {
                left_out.push_back(block.key);
                continue;
            }
            payload = converted.emplace_back(std::move(*big));
        }
        if (block.key == "LMsk") {
            global_mask = payload;
        } else {
            out_blocks.push_back({block.key, payload, block.length_is_u64});
        }
    }
    if (layers == nullptr || layers->payload.size() < 2 || (layers->payload[0] | layers->payload[1]) == 0) {
        throw std::runtime_error(messages.no_layers);
    }
    std::span<const std::uint8_t> info = layers->payload;
    if (data.little_endian) {
        info = converted.emplace_back(layer_info_to_big_endian(info, source, left_out));
    }
    if (!left_out.empty() && notes != nullptr && messages.unconverted_note != nullptr) {
        notes->push_back(messages.unconverted_note);
    }
    const bool negative_count = (info[0] & 0x80) != 0;
    const bool large = data.large_document;

    if (resources.size() >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    // The section is written in place after the header and resources, and
    // its length patched in afterwards: the layer data is copied only once.
    std::size_t expected = 64 + resources.size() + info.size() + global_mask.size();
    for (const OutBlock& block : out_blocks) {
        expected += 16 + block.payload.size();
    }
    BigEndianWriter out;
    out.bytes().reserve(expected);
    Header header;
    header.psb = large;
    header.channels = static_cast<std::uint16_t>(shape.color_channels + (negative_count ? 1 : 0));
    header.height = shape.height;
    header.width = shape.width;
    header.depth = shape.depth;
    header.color_mode = shape.color_mode;
    write_header(out, header);
    out.write_u32(0);
    out.write_u32(static_cast<std::uint32_t>(resources.size()));
    out.write_bytes(resources);
    const std::size_t length_at = out.bytes().size();
    if (large) {
        out.write_u64(0);
    } else {
        out.write_u32(0);
    }
    const std::size_t section_start = out.bytes().size();
    if (layer_key == "Layr") {
        const std::uint64_t even = info.size() + info.size() % 2;
        if (large) {
            out.write_u64(even);
        } else {
            if (even >= kFourGiB) {
                throw std::runtime_error(messages.too_large);
            }
            out.write_u32(static_cast<std::uint32_t>(even));
        }
        out.write_bytes(info);
        if (info.size() % 2 != 0) {
            out.write_u8(0);
        }
    } else {
        if (large) {
            out.write_u64(0);
        } else {
            out.write_u32(0);
        }
        out_blocks.insert(out_blocks.begin(), OutBlock{layer_key, info, true});
    }
    if (global_mask.size() >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    out.write_u32(static_cast<std::uint32_t>(global_mask.size()));
    out.write_bytes(global_mask);
    for (const OutBlock& block : out_blocks) {
        out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>("8BIM"), 4));
        write_key(out, block.key);
        if (large && (block.length_is_u64 || tagged_block_length_is_u64(block.key))) {
            out.write_u64(block.payload.size());
        } else {
            if (block.payload.size() >= kFourGiB) {
                throw std::runtime_error(messages.too_large);
            }
            out.write_u32(static_cast<std::uint32_t>(block.payload.size()));
        }
        out.write_bytes(block.payload);
        for (std::size_t pad = (4 - block.payload.size() % 4) % 4; pad > 0; --pad) {
            out.write_u8(0);
        }
    }

    const std::uint64_t section_size = out.bytes().size() - section_start;
    if (!large && section_size >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    std::vector<std::uint8_t>& file = out.bytes();
    const std::size_t width = large ? 8 : 4;
    for (std::size_t i = 0; i < width; ++i) {
        file[length_at + i] = static_cast<std::uint8_t>(section_size >> (8 * (width - 1 - i)));
    }
    out.write_u16(0);
    return std::move(out.bytes());
}

}  // namespace velmor::psd
