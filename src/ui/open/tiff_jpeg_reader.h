#pragma once

// TIFF files whose strips or tiles are JPEG streams (compression 7), for
// when the framework's TIFF reader gives no image: the first directory is
// parsed here, each piece gets the shared JPEG tables spliced in and is
// decoded by the framework's JPEG reader, and the pieces are assembled. The
// size is held to the cap before the first piece is decoded, and each piece
// again from its JPEG header. Any thread.

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

namespace velmor::ui::tiff_jpeg {

struct Result {
    QImage image;   // null on failure
    QString error;  // fixed English words, empty on success
};

// Whether the first directory parses and its compression is 7.
[[nodiscard]] bool is_jpeg_compressed_tiff(std::span<const std::uint8_t> bytes) noexcept;

// `pixel_cap` 0 means no cap; then a non-zero `memory_budget_bytes` bounds
// the assembled image (four bytes a pixel) instead.
[[nodiscard]] Result read_jpeg_compressed_tiff(std::span<const std::uint8_t> bytes, std::uint64_t pixel_cap,
                                               std::uint64_t memory_budget_bytes = 0);

}  // namespace velmor::ui::tiff_jpeg
