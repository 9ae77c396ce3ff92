/*
 * Holds pixels in a reference-counted byte vector that is copied on write. Const access reads the
 * shared bytes directly, while writable access goes through `mutable_bytes`, which first gives the
 * buffer storage of its own if another one shares it. Rows lie one after another, so rows and
 * pixels are found by stride arithmetic once their coordinates are checked.
 */
#include "core/model/pixel_buffer.h"

#include "core/process/memory_pages.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmor {
namespace {

void check_row(int y, int height) {
    if (y < 0 || y >= height) {
        throw std::out_of_range("PixelBuffer row is out of range");
    }
}

// Storage with room for `size` bytes whose pages are already supplied: for
// a 4096 × 4096 layer the faults of the first writes were a third of a fast
// filter's time.
std::shared_ptr<std::vector<std::uint8_t>> unfilled_storage(std::size_t size) {
    auto storage = std::make_shared<std::vector<std::uint8_t>>();
    // Reserves without changing the size, which stays 0; callers must then size the vector within
    // this capacity, as growing past it would move to other pages.
    storage->reserve(size);
    take_pages_now(storage->data(), size);
    return storage;
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format) : format_(format) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("PixelBuffer dimensions cannot be negative");
    }
    const std::uint64_t pixel_bytes = bytes_per_pixel(format);
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The product of two non-negative ints fits in 64 bits, so only the multiplication by the
    // pixel size needs a guard; testing for zero pixels first avoids a division by zero. For
    // example, 4096 × 4096 pixels of 4 bytes give 67108864 bytes.
    if (pixels != 0 && pixel_bytes > std::numeric_limits<std::uint64_t>::max() / pixels) {
        throw std::overflow_error("PixelBuffer allocation would overflow");
    }
    const std::uint64_t total = pixel_bytes * pixels;
    if (total > std::numeric_limits<std::size_t>::max()) {
        throw std::length_error("PixelBuffer allocation exceeds the addressable size");
    }
    storage_ = unfilled_storage(static_cast<std::size_t>(total));
    // Zero-fills the new bytes, so an RGBA buffer starts out transparent.
    storage_->resize(static_cast<std::size_t>(total));
    width_ = width;
    height_ = height;
}

// Zeroes the source's dimensions along with taking its storage; otherwise it would claim pixels it
// no longer holds.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_),
      storage_(std::move(other.storage_)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        format_ = other.format_;
        storage_ = std::move(other.storage_);
    }
    return *this;
}

const std::vector<std::uint8_t>& PixelBuffer::const_bytes() const noexcept {
    // Stands in for missing storage, such as after a move, so that callers get a valid reference.
    static const std::vector<std::uint8_t> no_bytes;
    return storage_ ? *storage_ : no_bytes;
}

std::vector<std::uint8_t>& PixelBuffer::mutable_bytes() {
    if (!storage_) {
        storage_ = std::make_shared<std::vector<std::uint8_t>>();
    } else if (storage_.use_count() != 1) {
        // The other sharers keep the old bytes. Pointers and spans taken from this buffer before
        // the copy still refer to that old storage, so fetch them again after a write.
        auto copy = unfilled_storage(storage_->size());
        copy->assign(storage_->begin(), storage_->end());
        storage_ = std::move(copy);
    }
    return *storage_;
}

std::span<std::uint8_t> PixelBuffer::row(int y) {
    check_row(y, height_);
    const std::size_t stride = stride_bytes();
    // With a stride of 40 bytes, row 3 covers bytes 120 to 159. Calling this overload on a shared
    // buffer copies all of it even if the caller just reads; use a const reference for reading.
    return std::span<std::uint8_t>(mutable_bytes()).subspan(static_cast<std::size_t>(y) * stride, stride);
}

std::span<const std::uint8_t> PixelBuffer::row(int y) const {
    check_row(y, height_);
    const std::size_t stride = stride_bytes();
    return std::span<const std::uint8_t>(const_bytes()).subspan(static_cast<std::size_t>(y) * stride, stride);
}

void PixelBuffer::validate_coordinates(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("PixelBuffer coordinate is out of range");
    }
}

std::uint8_t* PixelBuffer::pixel(int x, int y) {
    // Checked before `mutable_bytes`, so a bad coordinate throws without causing a copy.
    validate_coordinates(x, y);
    const std::size_t offset = static_cast<std::size_t>(y) * stride_bytes() +
                               static_cast<std::size_t>(x) * bytes_per_pixel(format_);
    return mutable_bytes().data() + offset;
}

const std::uint8_t* PixelBuffer::pixel(int x, int y) const {
    validate_coordinates(x, y);
    const std::size_t offset = static_cast<std::size_t>(y) * stride_bytes() +
                               static_cast<std::size_t>(x) * bytes_per_pixel(format_);
    return const_bytes().data() + offset;
}

void PixelBuffer::clear(std::uint8_t value) {
    auto& bytes = mutable_bytes();
    // Sets each byte, not each pixel: 255 on RGBA 8-bit gives opaque white.
    std::fill(bytes.begin(), bytes.end(), value);
}

}  // namespace velmor
