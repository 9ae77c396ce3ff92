/*
 * Moves integers, floating-point values, raw bytes and four-character keys between memory and
 * big-endian PSD data. Reads go through the reader's bounds check before touching the bytes and
 * then advance the shared position, so the order of calls is the order of fields in the data. The
 * free functions add signed and floating-point forms by reinterpreting the bits of the unsigned
 * ones.
 */
#include "formats/psd/big_endian_stream.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace velmor::psd {

namespace {

[[noreturn]] void throw_unexpected_end() {
    throw std::runtime_error("Unexpected end of PSD data");
}

}  // namespace

// Compares n with what is left rather than adding it to the position, so a huge length taken from
// a file cannot wrap around and pass.
void BigEndianReader::require(std::size_t n) const {
    if (n > remaining()) {
        throw_unexpected_end();
    }
}

std::uint8_t BigEndianReader::read_u8() {
    require(1);
    return data_[position_++];
}

std::uint16_t BigEndianReader::read_u16() {
    require(2);
    const std::uint8_t* p = data_ + position_;
    position_ += 2;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t BigEndianReader::read_u32() {
    require(4);
    const std::uint8_t* p = data_ + position_;
    position_ += 4;
    // Bytes are widened to unsigned before shifting, so a first byte of 0x80 or more does not land
    // in the sign bit of an int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t BigEndianReader::read_u64() {
    // Two statements fix the order, high half first. Inside one expression the compiler could
    // evaluate either call first.
    const std::uint64_t high = read_u32();
    const std::uint64_t low = read_u32();
    return (high << 32) | low;
}

std::vector<std::uint8_t> BigEndianReader::read_bytes(std::size_t n) {
    require(n);
    std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + n);
    position_ += n;
    return out;
}

void BigEndianReader::skip(std::size_t n) {
    require(n);
    position_ += n;
}

std::span<const std::uint8_t> BigEndianReader::read_span(std::size_t n) {
    require(n);
    std::span<const std::uint8_t> out(data_ + position_, n);
    position_ += n;
    return out;
}

void BigEndianWriter::write_u16(std::uint16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    bytes_.insert(bytes_.end(), b, b + 2);
}

void BigEndianWriter::write_u32(std::uint32_t value) {
    // Each cast keeps the low eight bits of the shifted value: 0x01020304 is appended as 01 02 03
    // 04.
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    bytes_.insert(bytes_.end(), b, b + 4);
}

void BigEndianWriter::write_u64(std::uint64_t value) {
    write_u32(static_cast<std::uint32_t>(value >> 32));
    write_u32(static_cast<std::uint32_t>(value));
}

void BigEndianWriter::write_bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// The bits are reinterpreted, not converted as a number, so fractions, infinities and negative
// zero come through unchanged.
double read_f64(BigEndianReader& reader) {
    return std::bit_cast<double>(reader.read_u64());
}

void write_f64(BigEndianWriter& writer, double value) {
    writer.write_u64(std::bit_cast<std::uint64_t>(value));
}

std::int32_t read_i32(BigEndianReader& reader) {
    return std::bit_cast<std::int32_t>(reader.read_u32());
}

void write_i32(BigEndianWriter& writer, std::int32_t value) {
    writer.write_u32(std::bit_cast<std::uint32_t>(value));
}

void write_f32(BigEndianWriter& writer, float value) {
    writer.write_u32(std::bit_cast<std::uint32_t>(value));
}

FourCharKey read_signature(BigEndianReader& reader) {
    const std::span<const std::uint8_t> bytes = reader.read_span(4);
    FourCharKey key{};
    std::memcpy(key.data(), bytes.data(), 4);
    return key;
}

void write_signature(BigEndianWriter& writer, const FourCharKey& key) {
    for (const char c : key) {
        writer.write_u8(static_cast<std::uint8_t>(c));
    }
}

std::string key_string(const FourCharKey& key) {
    // The explicit length keeps a zero byte from ending the string early.
    return std::string(key.data(), key.size());
}

std::uint32_t checked_u32(std::size_t value, const char* what) {
    if (value > 0xFFFFFFFFull) {
        throw std::runtime_error(std::string("PSD field is too large: ") + what);
    }
    return static_cast<std::uint32_t>(value);
}

// Call this before narrowing a length: 65535 passes, whereas 65536 would otherwise be cut to 0.
std::uint16_t checked_u16(std::size_t value, const char* what) {
    if (value > 0xFFFFu) {
        throw std::runtime_error(std::string("PSD field is too large: ") + what);
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace velmor::psd
