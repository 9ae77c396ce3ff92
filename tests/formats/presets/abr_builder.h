#pragma once

// Writes small Photoshop brush files from the layouts the reader documents:
// the old layout (versions 1 and 2) with sampled and computed entries and the
// tagged layout (versions 6, 7, 10) with its "samp" and "desc" blocks. The
// independent readers (abr2gbr, ag-psd) check that the bytes are what real
// writers make.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/descriptor.h"

namespace velmor::psd::testing {

struct AbrSample {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One value per pixel, row by row; 16-bit depth writes each big-endian.
    std::vector<std::uint16_t> values;
    std::uint16_t depth = 8;
    std::uint8_t compression = 0;  // 0 raw, 1 PackBits
    std::int32_t top = 0;
    std::int32_t left = 0;
};

// A sample whose pixels are `value` inside the rectangle and 0 elsewhere.
inline AbrSample abr_block_sample(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                                  std::int32_t block_width, std::int32_t block_height, std::uint16_t value = 255) {
    AbrSample sample{width, height, std::vector<std::uint16_t>(static_cast<std::size_t>(width) * height, 0)};
    for (std::int32_t row = y; row < y + block_height; ++row) {
        for (std::int32_t column = x; column < x + block_width; ++column) {
            sample.values[static_cast<std::size_t>(row) * width + column] = value;
        }
    }
    return sample;
}

inline void write_abr_mask(BigEndianWriter& writer, const AbrSample& sample) {
    writer.write_u32(static_cast<std::uint32_t>(sample.top));
    writer.write_u32(static_cast<std::uint32_t>(sample.left));
    writer.write_u32(static_cast<std::uint32_t>(sample.top + sample.height));
    writer.write_u32(static_cast<std::uint32_t>(sample.left + sample.width));
    writer.write_u16(sample.depth);
    writer.write_u8(sample.compression);
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t y = 0; y < sample.height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::int32_t x = 0; x < sample.width; ++x) {
            const std::uint16_t value = sample.values[static_cast<std::size_t>(y) * sample.width + x];
            if (sample.depth == 16) {
                row.push_back(static_cast<std::uint8_t>(value >> 8));
            }
            row.push_back(static_cast<std::uint8_t>(value & 0xff));
        }
        rows.push_back(sample.compression == 1 ? encode_packbits_row(row) : row);
    }
    if (sample.compression == 1) {
        for (const auto& row : rows) {
            writer.write_u16(static_cast<std::uint16_t>(row.size()));
        }
    }
    for (const auto& row : rows) {
        writer.write_bytes(row);
    }
}

struct AbrOldEntry {
    std::uint16_t type = 2;  // 2 sampled, 1 computed
    AbrSample sample;
    std::uint16_t spacing_percent = 25;
    std::string name;  // written by version 2 only
};

inline std::vector<std::uint8_t> abr_old_file(std::uint16_t version, const std::vector<AbrOldEntry>& entries) {
    BigEndianWriter writer;
    writer.write_u16(version);
    writer.write_u16(static_cast<std::uint16_t>(entries.size()));
    for (const AbrOldEntry& entry : entries) {
        BigEndianWriter body;
        if (entry.type == 2) {
            body.write_u32(0);  // misc
            body.write_u16(entry.spacing_percent);
            if (version == 2) {
                write_descriptor_unicode_string(body, entry.name);
            }
            body.write_u8(0);  // antialiasing
            for (int i = 0; i < 4; ++i) {
                body.write_u16(0);  // the short bounds
            }
            write_abr_mask(body, entry.sample);
        } else {
            // A computed brush: misc, spacing, diameter, roundness, angle, hardness.
            body.write_u32(0);
            body.write_u16(25);
            body.write_u16(19);
            body.write_u16(100);
            body.write_u16(0);
            body.write_u16(0);
        }
        writer.write_u16(entry.type);
        writer.write_u32(static_cast<std::uint32_t>(body.bytes().size()));
        writer.write_bytes(body.bytes());
    }
    return writer.bytes();
}

inline void pad_to_four(BigEndianWriter& writer, std::size_t length) {
    for (std::size_t i = length; i % 4 != 0; ++i) {
        writer.write_u8(0);
    }
}

// The sample block of the tagged layout; the header is a Pascal id and
// zeros (47 bytes for subversion 1, 301 for subversion 2).
inline std::vector<std::uint8_t> abr_sample_block(std::uint16_t subversion, const std::vector<AbrSample>& samples) {
    BigEndianWriter block;
    int index = 0;
    for (const AbrSample& sample : samples) {
        BigEndianWriter body;
        std::string id = "00000000-0000-0000-0000-0000000000" + std::to_string(10 + index++);
        body.write_u8(static_cast<std::uint8_t>(id.size()));
        body.write_bytes(std::vector<std::uint8_t>(id.begin(), id.end()));
        const std::size_t rest = (subversion == 1 ? 47 : 301) - 1 - id.size();
        body.write_bytes(std::vector<std::uint8_t>(rest, 0));
        write_abr_mask(body, sample);
        block.write_u32(static_cast<std::uint32_t>(body.bytes().size()));
        block.write_bytes(body.bytes());
        pad_to_four(block, body.bytes().size());
    }
    return block.bytes();
}

// The descriptor block: its version (16 by default) and the descriptor.
inline std::vector<std::uint8_t> abr_descriptor_block(const DescriptorObject& root, std::uint32_t version = 16) {
    BigEndianWriter block;
    block.write_u32(version);
    write_descriptor(block, root);
    return block.bytes();
}

struct AbrTaggedBlock {
    std::string key;  // "samp", "desc", or any other
    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> abr_tagged_file(std::uint16_t version, std::uint16_t subversion,
                                                 const std::vector<AbrTaggedBlock>& blocks) {
    BigEndianWriter writer;
    writer.write_u16(version);
    writer.write_u16(subversion);
    for (const AbrTaggedBlock& block : blocks) {
        write_signature(writer, FourCharKey{'8', 'B', 'I', 'M'});
        write_signature(writer, FourCharKey{block.key[0], block.key[1], block.key[2], block.key[3]});
        writer.write_u32(static_cast<std::uint32_t>(block.data.size()));
        writer.write_bytes(block.data);
        pad_to_four(writer, block.data.size());
    }
    return writer.bytes();
}

}  // namespace velmor::psd::testing
