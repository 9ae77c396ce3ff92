/*
 * Assembles a TIFF file in memory from a tag map and a list of raw chunks. Callers fill the struct
 * through set() and chunks, or start from plain_tiff(), and then call bytes(), which writes the
 * header, the chunks, the directory and the values too long for a directory entry, in that order.
 * Tags that are already set win over the computed ones, so a test can supply its own offsets or
 * counts.
 */
#pragma once

// Small flat TIFF files put together tag by tag, in either byte order, with
// their strip or tile data, for the flat TIFF reader's tests and benchmark.

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace velmor::psd::testing {

struct FlatTiffFile {
    bool little = true;
    // Tag -> (type, values). Offsets and byte counts of the chunks are added
    // by bytes() unless set here; values of type 5 are numerator, denominator.
    std::map<std::uint16_t, std::pair<std::uint16_t, std::vector<std::uint32_t>>> tags;
    std::vector<std::vector<std::uint8_t>> chunks;
    bool tiled = false;
    bool write_counts = true;

    void set(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
        tags[tag] = {type, std::move(values)};
    }
    // Picks type 3 (16 bits) up to 65535 and type 4 (32 bits) above it, so a width of 70000 is not
    // cut short.
    void set(std::uint16_t tag, std::uint32_t value) { set(tag, value > 65535 ? 4 : 3, {value}); }

    [[nodiscard]] std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        const auto u16 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
            if (little) {
                b.push_back(std::uint8_t(v));
                b.push_back(std::uint8_t(v >> 8));
            } else {
                b.push_back(std::uint8_t(v >> 8));
                b.push_back(std::uint8_t(v));
            }
        };
        const auto u32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(std::uint8_t(v >> (little ? 8 * i : 24 - 8 * i)));
            }
        };
        out = little ? std::vector<std::uint8_t>{'I', 'I', 42, 0} : std::vector<std::uint8_t>{'M', 'M', 0, 42};
        // Holds the place of the directory offset, which is known once the chunks are in and is
        // then copied over bytes 4 to 7.
        u32(out, 8);
        // Works on a copy, so the computed tags never enter the struct and bytes() can be called
        // again after a change.
        auto all = tags;
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint32_t> counts;
        // Chunk data follows the header; the directory comes last.
        for (const auto& chunk : chunks) {
            offsets.push_back(std::uint32_t(out.size()));
            counts.push_back(std::uint32_t(chunk.size()));
            out.insert(out.end(), chunk.begin(), chunk.end());
            // The padding byte keeps the next offset even. It is not part of the recorded count,
            // which was taken from the chunk itself.
            if (out.size() % 2 != 0) {
                out.push_back(0);
            }
        }
        const std::uint16_t offset_tag = tiled ? 324 : 273;
        const std::uint16_t count_tag = tiled ? 325 : 279;
        if (!all.contains(offset_tag)) {
            all[offset_tag] = {4, offsets};
        }
        if (write_counts && !all.contains(count_tag)) {
            all[count_tag] = {4, counts};
        }
        const std::uint32_t directory = std::uint32_t(out.size());
        out[4] = 0;
        std::vector<std::uint8_t> head;
        u32(head, directory);
        std::copy(head.begin(), head.end(), out.begin() + 4);
        // Directory size is 2 bytes of entry count, 12 per entry and 4 for the next-directory
        // offset. With the directory at 20 and 8 tags, values start at 20 + 2 + 96 + 4 = 122.
        const std::uint32_t value_area = directory + 2 + 12 * std::uint32_t(all.size()) + 4;
        std::vector<std::uint8_t> ifd;
        std::vector<std::uint8_t> values;
        u16(ifd, std::uint32_t(all.size()));
        // The map iterates in ascending tag order, which TIFF requires of directory entries.
        for (const auto& [tag, entry] : all) {
            const auto& [type, list] = entry;
            const std::uint32_t size = type == 1 ? 1 : type == 3 ? 2 : type == 5 ? 4 : 4;
            // A type 5 value takes two list items, so {72, 1} counts as one value of 8 bytes.
            const std::uint32_t count = type == 5 ? std::uint32_t(list.size() / 2) : std::uint32_t(list.size());
            std::vector<std::uint8_t> data;
            for (std::uint32_t v : list) {
                if (size == 1) {
                    data.push_back(std::uint8_t(v));
                } else if (size == 2) {
                    u16(data, v);
                } else {
                    u32(data, v);
                }
            }
            u16(ifd, tag);
            u16(ifd, type);
            u32(ifd, count);
            // Up to 4 bytes sit in the entry itself, padded at the end: a big-endian short 3
            // becomes 0, 3, 0, 0. Longer data leaves its offset there instead.
            if (data.size() <= 4) {
                data.resize(4, 0);
                ifd.insert(ifd.end(), data.begin(), data.end());
            } else {
                u32(ifd, value_area + std::uint32_t(values.size()));
                values.insert(values.end(), data.begin(), data.end());
                if (values.size() % 2 != 0) {
                    values.push_back(0);
                }
            }
        }
        u32(ifd, 0);
        out.insert(out.end(), ifd.begin(), ifd.end());
        out.insert(out.end(), values.begin(), values.end());
        return out;
    }
};

// A chunky uncompressed strip image of the given samples, one strip.
inline FlatTiffFile plain_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                               std::uint32_t bits, std::uint32_t photometric, std::vector<std::uint8_t> data) {
    FlatTiffFile file;
    file.set(256, width);
    file.set(257, height);
    // One bit depth per sample: three samples make 6 bytes, so an RGB image also exercises the
    // value area.
    file.set(258, 3, std::vector<std::uint32_t>(samples, bits));
    file.set(262, photometric);
    file.set(277, samples);
    file.set(278, height);
    file.chunks.push_back(std::move(data));
    return file;
}

}  // namespace velmor::psd::testing
