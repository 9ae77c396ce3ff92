#pragma once

// A PNG file that declares a size and holds a few bytes of image data, for
// tests of what happens before any pixels are decoded.

#include <QByteArray>

#include <cstdint>

namespace velmor::test {

inline std::uint32_t crc32_of(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void append_be32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

inline QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    append_be32(chunk, static_cast<std::uint32_t>(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    append_be32(chunk, crc32_of(body));
    return chunk;
}

// An RGB PNG header that declares the size, with a few bytes of image data.
inline QByteArray png_declaring(std::uint32_t width, std::uint32_t height) {
    QByteArray header;
    append_be32(header, width);
    append_be32(header, height);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream.
    const QByteArray image_data = qCompress(QByteArray(64, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", image_data) +
           png_chunk("IEND", {});
}

}  // namespace velmor::test
