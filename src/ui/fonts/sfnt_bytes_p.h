#pragma once

// Big-endian numbers in font data held in a QByteArray. Offsets come from the
// data, so `fits` sums them in 64 bits; every read and write is preceded by it.

#include <QByteArray>

#include <cstdint>

namespace velmor::ui::sfnt {

[[nodiscard]] inline bool fits(const QByteArray& bytes, std::uint64_t offset, std::uint64_t width) {
    const auto size = static_cast<std::uint64_t>(bytes.size());
    return offset <= size && width <= size - offset;
}

// Callers test `fits(bytes, offset, 2)` (or 4) first.
[[nodiscard]] inline std::uint16_t read_u16(const QByteArray& bytes, std::uint64_t offset) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

[[nodiscard]] inline std::uint32_t read_u32(const QByteArray& bytes, std::uint64_t offset) {
    return (static_cast<std::uint32_t>(read_u16(bytes, offset)) << 16) | read_u16(bytes, offset + 2);
}

// Writes nothing where the bytes do not fit.
inline void write_u16(QByteArray& bytes, std::uint64_t offset, std::uint16_t value) {
    if (!fits(bytes, offset, 2)) {
        return;
    }
    bytes[static_cast<qsizetype>(offset)] = static_cast<char>(value >> 8);
    bytes[static_cast<qsizetype>(offset + 1)] = static_cast<char>(value);
}

inline void write_u32(QByteArray& bytes, std::uint64_t offset, std::uint32_t value) {
    if (!fits(bytes, offset, 4)) {
        return;
    }
    write_u16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    write_u16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

}  // namespace velmor::ui::sfnt
