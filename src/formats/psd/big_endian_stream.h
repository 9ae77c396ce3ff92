#pragma once

// The bounded big-endian reader and the growing big-endian writer through
// which every PSD and PSB structure is read and written, with the four-character
// keys and the width checks that sit beside them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

// Four bytes in file order; signatures, block keys, blend-mode keys and
// descriptor type codes, compared as raw bytes.
using FourCharKey = std::array<char, 4>;

// A read cursor over bytes it does not own: the bytes must outlive the reader
// and every span it hands out. Every read checks first that its bytes remain and
// otherwise throws std::runtime_error "Unexpected end of PSD data", leaving the
// position where it was (read_u64 has consumed its high half when only the low
// half is missing). One thread at a time.
class BigEndianReader {
public:
    explicit BigEndianReader(std::span<const std::uint8_t> bytes) noexcept
        : data_(bytes.data()), size_(bytes.size()) {}

    [[nodiscard]] std::size_t position() const noexcept { return position_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return size_ - position_; }

    // Throws unless at least n bytes remain; reads nothing.
    void require(std::size_t n) const;

    [[nodiscard]] std::uint8_t read_u8();
    [[nodiscard]] std::uint16_t read_u16();
    [[nodiscard]] std::uint32_t read_u32();
    [[nodiscard]] std::uint64_t read_u64();
    // A copy of the next n bytes.
    [[nodiscard]] std::vector<std::uint8_t> read_bytes(std::size_t n);
    void skip(std::size_t n);
    // The next n bytes in place, no copy.
    [[nodiscard]] std::span<const std::uint8_t> read_span(std::size_t n);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Owns one growing byte vector; writing only appends.
class BigEndianWriter {
public:
    // The mutable overload lets a caller move the finished bytes out.
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    [[nodiscard]] std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }

    void write_u8(std::uint8_t value) { bytes_.push_back(value); }
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    void write_u64(std::uint64_t value);
    void write_bytes(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> bytes_;
};

// A big-endian u64 taken bit for bit as an IEEE 754 double, and back.
[[nodiscard]] double read_f64(BigEndianReader& reader);
void write_f64(BigEndianWriter& writer, double value);

// A big-endian u32 taken as two's complement, and back.
[[nodiscard]] std::int32_t read_i32(BigEndianReader& reader);
void write_i32(BigEndianWriter& writer, std::int32_t value);
// A float's IEEE 754 single-precision bit pattern as a big-endian u32.
void write_f32(BigEndianWriter& writer, float value);

// The next four bytes exactly as stored, and back.
[[nodiscard]] FourCharKey read_signature(BigEndianReader& reader);
void write_signature(BigEndianWriter& writer, const FourCharKey& key);

// Always four characters; a zero byte inside the key stays.
[[nodiscard]] std::string key_string(const FourCharKey& key);

// The value when it fits the field; otherwise std::runtime_error
// "PSD field is too large: " followed by `what`.
[[nodiscard]] std::uint32_t checked_u32(std::size_t value, const char* what);
[[nodiscard]] std::uint16_t checked_u16(std::size_t value, const char* what);

}  // namespace velmor::psd
