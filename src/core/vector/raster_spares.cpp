/*
 * Recycles pixel buffers between renders through a mutex-guarded list. A scope object points a
 * thread-local pointer at one pool, and the two free functions consult that pointer, so render
 * code needs no pool parameter. Without a live scope they fall back to plain allocation and
 * release.
 */
#include "core/vector/raster_spares.h"

#include <utility>

namespace velmor {

namespace {

thread_local RasterSpares* current_spares = nullptr;

}  // namespace

void RasterSpares::give(PixelBuffer buffer) {
    if (buffer.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    kept_.push_back(std::move(buffer));
}

PixelBuffer RasterSpares::take(int width, int height, PixelFormat format) {
    PixelBuffer found;
    {
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].width() == width && kept_[i].height() == height && kept_[i].format() == format) {
                found = std::move(kept_[i]);
                // The last entry fills the gap, so a removal never shifts the rest; the list's
                // order carries no meaning.
                kept_[i] = std::move(kept_.back());
                kept_.pop_back();
                break;
            }
        }
    }
    // The lock is already released here, so allocating or clearing a large buffer does not hold up
    // other threads.
    if (found.empty()) {
        return PixelBuffer(width, height, format);
    }
    // Made private first when shared, then zeroed like a new buffer.
    found.clear(0);
    return found;
}

std::size_t RasterSpares::kept_bytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const PixelBuffer& buffer : kept_) {
        bytes += buffer.byte_size();
    }
    return bytes;
}

// Remembering the earlier pool lets scopes nest, provided they end in reverse order on the thread
// that opened them.
RasterSparesScope::RasterSparesScope(RasterSpares* spares) noexcept : previous_(current_spares) {
    current_spares = spares;
}

RasterSparesScope::~RasterSparesScope() { current_spares = previous_; }

PixelBuffer spare_or_new_buffer(int width, int height, PixelFormat format) {
    return current_spares != nullptr ? current_spares->take(width, height, format)
                                     : PixelBuffer(width, height, format);
}

void return_spare_buffer(PixelBuffer&& buffer) {
    if (current_spares != nullptr) {
        current_spares->give(std::move(buffer));
    } else {
        buffer = PixelBuffer();
    }
}

}  // namespace velmor
