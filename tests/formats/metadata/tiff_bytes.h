#pragma once

// Hand-made TIFF streams for the directory tests: numbers in either byte
// order, directories written where the test puts them.

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::metadata::test {

struct RawEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value field as a number in the stream's order
};

class TiffBytes {
public:
    explicit TiffBytes(bool big_endian, std::uint16_t magic = 42) : big_endian_(big_endian) {
        bytes.push_back(big_endian ? 'M' : 'I');
        bytes.push_back(big_endian ? 'M' : 'I');
        u16(magic);
        u32(0);
    }

    void u16(std::uint16_t v) {
        if (big_endian_) {
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            bytes.push_back(static_cast<std::uint8_t>(v));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(v));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_endian_ ? 24 - 8 * i : 8 * i;
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void patch_u32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_endian_ ? 24 - 8 * i : 8 * i;
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> shift);
        }
    }
    void set_ifd0(std::uint32_t offset) { patch_u32(4, offset); }
    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }

    // Appends a directory; returns its offset. The position of its
    // next-directory field is left in `next_field`.
    std::uint32_t directory(const std::vector<RawEntry>& entries, std::uint32_t next = 0) {
        if (bytes.size() % 2 != 0) {
            bytes.push_back(0);
        }
        const std::uint32_t at = size();
        u16(static_cast<std::uint16_t>(entries.size()));
        for (const RawEntry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            value_field(e);
        }
        next_field = bytes.size();
        u32(next);
        return at;
    }

    // Appends raw bytes; returns their offset.
    std::uint32_t blob(const std::vector<std::uint8_t>& data) {
        const std::uint32_t at = size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }

    std::vector<std::uint8_t> bytes;
    std::size_t next_field = 0;

private:
    // A SHORT value in the field is stored in its first two bytes.
    void value_field(const RawEntry& e) {
        if (e.type == 3 && e.count == 1) {
            u16(static_cast<std::uint16_t>(e.value));
            u16(0);
        } else {
            u32(e.value);
        }
    }

    bool big_endian_;
};

}  // namespace velmor::metadata::test
