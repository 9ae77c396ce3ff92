#pragma once

// The bounds-checked little-endian cursor and the append-only little-endian
// builder that the codecs of little-endian file formats share. They know no
// format: the reader throws the message its creator names, and the writer
// only appends.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace velmor {

// A plain, copyable cursor over bytes it does not own (they must outlive it).
// Every read first checks that its bytes remain and otherwise throws
// std::runtime_error with exactly `message`; no partial value is returned.
struct LittleEndianReader {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    const char* message = "";  // not owned; as a rule a string literal
    std::uint64_t offset = 0;

    LittleEndianReader(std::span<const std::uint8_t> bytes, const char* failure_message) noexcept
        : data(bytes.data()), size(bytes.size()), message(failure_message) {}

    [[nodiscard]] std::uint64_t position() const noexcept { return offset; }
    [[nodiscard]] std::uint64_t remaining() const noexcept { return size - offset; }

    // Throws the message unless `count` bytes remain; reads nothing.
    void require(std::uint64_t count) const {
        if (remaining() < count) {
            throw std::runtime_error(message);
        }
    }

    [[nodiscard]] std::uint8_t read_u8() {
        require(1);
        return data[offset++];
    }
    [[nodiscard]] std::uint16_t read_u16() {
        require(2);
        const std::uint16_t value = static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
        offset += 2;
        return value;
    }
    [[nodiscard]] std::uint32_t read_u32() {
        require(4);
        const std::uint32_t value = std::uint32_t{data[offset]} | (std::uint32_t{data[offset + 1]} << 8) |
                                    (std::uint32_t{data[offset + 2]} << 16) | (std::uint32_t{data[offset + 3]} << 24);
        offset += 4;
        return value;
    }
    [[nodiscard]] std::int32_t read_i32() { return static_cast<std::int32_t>(read_u32()); }
    // Low half first; each half is checked on its own.
    [[nodiscard]] std::uint64_t read_u64() {
        const std::uint64_t low = read_u32();
        const std::uint64_t high = read_u32();
        return low | (high << 32);
    }
    void skip(std::uint64_t count) {
        require(count);
        offset += count;
    }
};

// Owns one growing byte vector; values are only appended.
struct LittleEndianWriter {
    std::vector<std::uint8_t> buffer;

    void write_u8(std::uint8_t value) { buffer.push_back(value); }
    void write_u16(std::uint16_t value) {
        buffer.push_back(static_cast<std::uint8_t>(value));
        buffer.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void write_u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            buffer.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
    void write_bytes(std::span<const std::uint8_t> bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return buffer; }
    [[nodiscard]] std::vector<std::uint8_t>& bytes() noexcept { return buffer; }
};

}  // namespace velmor
