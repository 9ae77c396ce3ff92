#pragma once

// Lossy WebP files of opaque 8-bit pictures, taken in bands of rows top
// first, with the framework writer's settings (the library's defaults at
// the given quality, no alpha). Each band is converted to the encoder's
// 4:2:0 planes as it arrives, in row pairs on the worker threads, so a
// caller can render the next band meanwhile; the library's analysis and the encoding run once the last band
// is in. For the same pixels and quality the bytes are that writer's.
// One object per file; not shared between threads.

#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::webp {

class OpaqueWebpWriter {
public:
    // Throws std::invalid_argument for a side outside 1 to 16383 or a
    // quality outside 0 to 99, and std::bad_alloc.
    OpaqueWebpWriter(int width, int height, int quality);
    ~OpaqueWebpWriter();
    OpaqueWebpWriter(const OpaqueWebpWriter&) = delete;
    OpaqueWebpWriter& operator=(const OpaqueWebpWriter&) = delete;

    // The next `rows` rows, `stride` bytes apart, of RGBA (channels 4) or RGB
    // (channels 3) samples. Every band but the last has an even row count.
    // False, taking nothing, when an RGBA band holds a pixel that is not
    // fully opaque. Throws std::invalid_argument for a band that does not
    // follow on or overruns the picture, std::bad_alloc.
    [[nodiscard]] bool add_rows(const std::uint8_t* samples, int rows, std::ptrdiff_t stride, int channels);

    // The file once every row is in; empty when `keep_going` (asked now and
    // then, on the calling thread only; may be null) answered false. Throws
    // std::logic_error when rows are missing, std::runtime_error with the
    // library's failure, std::bad_alloc.
    [[nodiscard]] std::vector<std::uint8_t> encode(bool (*keep_going)(void* context), void* context);

private:
    struct Picture;
    std::unique_ptr<Picture> picture_;
    int width_;
    int height_;
    int quality_;
    int next_row_ = 0;
};

}  // namespace velmor::webp
