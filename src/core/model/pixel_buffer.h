#pragma once

#include "core/model/pixel_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmor {

// A raster of interleaved samples with tightly packed rows: the stride is
// width × bytes_per_pixel(format), pixel (x, y) starts at byte
// y × stride + x × bytes_per_pixel(format).
//
// Copy on write: copying a buffer shares its bytes (only a reference count
// rises), every mutable accessor first makes the bytes private when another
// buffer still shares them, and a move is cheapest (the source is left 0 × 0
// without storage, keeping its format). Storage that several buffers share is
// never written through any of them. Buffers sharing storage may live on
// different threads; one buffer object is not synchronised.
//
// Each mutable accessor repeats the sharing check, so per-pixel loops take a
// row span once and index into it.
class PixelBuffer {
public:
    // 0 × 0, rgb8, no storage.
    PixelBuffer() noexcept = default;

    // Zero-filled. Throws std::invalid_argument "PixelBuffer dimensions cannot
    // be negative", then as bytes_per_pixel() does, then std::overflow_error
    // "PixelBuffer allocation would overflow" when the byte count does not fit
    // 64 bits (a count beyond the vector's maximum throws std::length_error).
    PixelBuffer(int width, int height, PixelFormat format);

    PixelBuffer(const PixelBuffer&) = default;
    PixelBuffer& operator=(const PixelBuffer&) = default;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer() = default;

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] PixelFormat format() const noexcept { return format_; }

    // True for zero width or height or when the storage holds no bytes.
    [[nodiscard]] bool empty() const noexcept {
        return width_ == 0 || height_ == 0 || !storage_ || storage_->empty();
    }

    // Bytes held by the storage; 0 without storage.
    [[nodiscard]] std::size_t byte_size() const noexcept { return storage_ ? storage_->size() : 0; }

    // width × bytes_per_pixel(format); throws as bytes_per_pixel() does.
    [[nodiscard]] std::size_t stride_bytes() const {
        return static_cast<std::size_t>(width_) * bytes_per_pixel(format_);
    }

    // Never copies or allocates; a shared empty vector when there is no storage.
    [[nodiscard]] const std::vector<std::uint8_t>& const_bytes() const noexcept;

    // The bytes made private first: a buffer without storage gets an empty
    // vector of its own, shared storage is copied.
    [[nodiscard]] std::vector<std::uint8_t>& mutable_bytes();

    [[nodiscard]] std::span<std::uint8_t> data() { return mutable_bytes(); }
    // Its address is the storage's identity: buffers sharing storage agree on it.
    [[nodiscard]] std::span<const std::uint8_t> data() const noexcept { return const_bytes(); }

    // stride_bytes() bytes of row y. y outside 0..height−1 throws
    // std::out_of_range "PixelBuffer row is out of range" before any copy.
    [[nodiscard]] std::span<std::uint8_t> row(int y);
    [[nodiscard]] std::span<const std::uint8_t> row(int y) const;

    // The first byte of pixel (x, y). Coordinates outside the buffer throw
    // std::out_of_range "PixelBuffer coordinate is out of range" before any copy.
    [[nodiscard]] std::uint8_t* pixel(int x, int y);
    [[nodiscard]] const std::uint8_t* pixel(int x, int y) const;

    // Throws as pixel() does; otherwise does nothing.
    void validate_coordinates(int x, int y) const;

    // Makes the storage private (or creates an empty one) and sets every byte.
    void clear(std::uint8_t value);

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::rgb8();
    std::shared_ptr<std::vector<std::uint8_t>> storage_;
};

}  // namespace velmor
