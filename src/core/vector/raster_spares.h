#pragma once

// Spare pixel buffers that shape renders take their buffers from instead of
// new ones. A run of renders of the same layers hands the rasters of its
// previous step to the next render, so that its steps neither map fresh
// memory (and fault its pages in) nor give it back to the system: on a busy
// machine both hold locks of the whole process that the window thread then
// waits for.

#include <cstddef>
#include <mutex>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor {

// Safe to use from several threads at once.
class RasterSpares {
public:
    // Keeps `buffer` for a later take; empty buffers are dropped. A buffer
    // whose storage something else still shares is copied when it is taken.
    void give(PixelBuffer buffer);
    // A zero-filled width × height buffer of `format` that nothing else
    // shares: a kept one of exactly that size and format, or a new one.
    [[nodiscard]] PixelBuffer take(int width, int height, PixelFormat format);
    // Bytes of the buffers kept now.
    [[nodiscard]] std::size_t kept_bytes() const;

private:
    mutable std::mutex mutex_;
    std::vector<PixelBuffer> kept_;
};

// While it lives, the shape renders of the calling thread take their buffers
// from `spares` (null: none) and give their scratch buffers back to it.
class RasterSparesScope {
public:
    explicit RasterSparesScope(RasterSpares* spares) noexcept;
    ~RasterSparesScope();
    RasterSparesScope(const RasterSparesScope&) = delete;
    RasterSparesScope& operator=(const RasterSparesScope&) = delete;

private:
    RasterSpares* previous_;
};

// A zero-filled buffer from the calling thread's spares, or a new one
// without them.
[[nodiscard]] PixelBuffer spare_or_new_buffer(int width, int height, PixelFormat format);
// Gives `buffer` to the calling thread's spares; without them it is freed.
void return_spare_buffer(PixelBuffer&& buffer);

}  // namespace velmor
