/*
 * Builds one lossy WebP out of bands of rows. The constructor allocates the full-size 4:2:0
 * picture, add_rows converts parts of a band into small pictures of their own and copies their
 * planes to the rows from next_row_ on, and encode hands the filled picture to the library.
 * next_row_ moves after a whole band was accepted, so it is both the place of the next band and
 * encode's test for completeness. During encoding the library calls append_bytes and
 * report_progress, which reach encode's local state through pointers stored in the picture.
 */
#include "formats/webp/opaque_webp_writer.h"

#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

namespace velmor::webp {

// Frees the library's planes on each way out, exceptions included. The zeroed start leaves null
// pointers to free if WebPPictureInit fails.
struct OpaqueWebpWriter::Picture {
    WebPPicture picture{};
    ~Picture() { WebPPictureFree(&picture); }
};

namespace {

// ANDs a row's alpha bytes together and tests once per row: a single 0xFE among 0xFF values leaves
// 0xFE, and the band is refused.
[[nodiscard]] bool opaque_rows(const std::uint8_t* samples, int width, int rows, std::ptrdiff_t stride) {
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* alpha = samples + y * stride + 3;
        std::uint8_t all = 0xFF;
        for (int x = 0; x < width; ++x) {
            all &= alpha[x * 4];
        }
        if (all != 0xFF) {
            return false;
        }
    }
    return true;
}

void copy_plane(const std::uint8_t* from, int from_stride, std::uint8_t* to, int to_stride, int width, int rows) {
    for (int y = 0; y < rows; ++y) {
        // Row by row, because the two planes may pad their rows differently.
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * to_stride,
                    from + static_cast<std::ptrdiff_t>(y) * from_stride, static_cast<std::size_t>(width));
    }
}

// The library's writer callback, where 0 means failure. The exception is caught here so that it
// does not unwind through C code; encode sees VP8_ENC_ERROR_BAD_WRITE and throws std::bad_alloc
// again.
int append_bytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Must be constructed on the thread that calls encode, as caller is captured at that moment.
// stopped is atomic because the hook may run on two threads.
struct Progress {
    bool (*keep_going)(void*);
    void* context;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{false};
};

// The library also reports from its analysis thread; only the caller's thread is asked.
int report_progress(int /*percent*/, const WebPPicture* picture) {
    auto* progress = static_cast<Progress*>(picture->user_data);
    // After a refusal, a report from either thread aborts without asking again.
    if (progress->stopped) {
        return 0;
    }
    if (progress->keep_going != nullptr && std::this_thread::get_id() == progress->caller &&
        !progress->keep_going(progress->context)) {
        progress->stopped = true;
        return 0;
    }
    return 1;
}

}  // namespace

OpaqueWebpWriter::OpaqueWebpWriter(int width, int height, int quality)
    : picture_(std::make_unique<Picture>()), width_(width), height_(height), quality_(quality) {
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        throw std::invalid_argument("A WebP picture is 1 to 16383 pixels a side.");
    }
    if (quality < 0 || quality > 99) {
        throw std::invalid_argument("A lossy WebP quality is 0 to 99.");
    }
    WebPPicture& picture = picture_->picture;
    if (!WebPPictureInit(&picture)) {
        throw std::runtime_error("The WebP library does not match its headers.");
    }
    picture.width = width;
    picture.height = height;
    // Set before the allocation: with use_argb at 0, WebPPictureAlloc makes Y, U and V planes
    // instead of an ARGB one.
    picture.use_argb = 0;
    picture.colorspace = WEBP_YUV420;
    if (!WebPPictureAlloc(&picture)) {
        throw std::bad_alloc();
    }
}

OpaqueWebpWriter::~OpaqueWebpWriter() = default;

bool OpaqueWebpWriter::add_rows(const std::uint8_t* samples, int rows, std::ptrdiff_t stride, int channels) {
    // An odd next_row_ means an odd band came earlier: after 3 of 10 rows the next call throws,
    // since both bands would share a chroma row.
    if (rows < 1 || rows > height_ - next_row_ || (channels != 3 && channels != 4) || next_row_ % 2 != 0) {
        throw std::invalid_argument("WebP rows must follow on in bands of even height within the picture.");
    }
    // Row pairs, as the library converts two rows to a chroma row, so that
    // parts of the band convert on several workers as the whole would.
    const int pairs = (rows + 1) / 2;
    std::atomic<bool> see_through{false};
    WebPPicture& whole = picture_->picture;
    parallel_for_row_bands(pairs, hardware_worker_threads(), 16, [&](int first_pair, int end_pair) {
        const int top = first_pair * 2;
        const int count = std::min(end_pair * 2, rows) - top;
        const std::uint8_t* from = samples + static_cast<std::ptrdiff_t>(top) * stride;
        // Other parts may already have written their planes when this one refuses. That does no
        // harm, as next_row_ stays put and the same rows can be overwritten later.
        if (channels == 4 && !opaque_rows(from, width_, count, stride)) {
            see_through = true;
            return;
        }
        Picture part;
        WebPPicture& band = part.picture;
        if (!WebPPictureInit(&band)) {
            throw std::runtime_error("The WebP library does not match its headers.");
        }
        band.width = width_;
        band.height = count;
        band.use_argb = 0;
        const int imported = channels == 4 ? WebPPictureImportRGBA(&band, from, static_cast<int>(stride))
                                           : WebPPictureImportRGB(&band, from, static_cast<int>(stride));
        // The import allocates the part's planes itself, so a failure is reported as lack of
        // memory.
        if (!imported) {
            throw std::bad_alloc();
        }
        // Even, because next_row_ and top both are, so row / 2 is exactly the chroma row:
        // next_row_ 32 and top 16 give luma row 48 and chroma row 24.
        const int row = next_row_ + top;
        // Rounded up like the chroma rows below: a width of 5 has 3 chroma samples.
        const int chroma_width = (width_ + 1) / 2;
        copy_plane(band.y, band.y_stride, whole.y + static_cast<std::ptrdiff_t>(row) * whole.y_stride,
                   whole.y_stride, width_, count);
        copy_plane(band.u, band.uv_stride, whole.u + static_cast<std::ptrdiff_t>(row / 2) * whole.uv_stride,
                   whole.uv_stride, chroma_width, (count + 1) / 2);
        copy_plane(band.v, band.uv_stride, whole.v + static_cast<std::ptrdiff_t>(row / 2) * whole.uv_stride,
                   whole.uv_stride, chroma_width, (count + 1) / 2);
    });
    if (see_through) {
        return false;
    }
    next_row_ += rows;
    return true;
}

std::vector<std::uint8_t> OpaqueWebpWriter::encode(bool (*keep_going)(void* context), void* context) {
    if (next_row_ != height_) {
        throw std::logic_error("The WebP picture is missing rows.");
    }
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        throw std::runtime_error("The WebP library does not match its headers.");
    }
    config.quality = static_cast<float>(quality_);
    config.lossless = 0;
    // The analysis on a second thread gives the same bytes.
    config.thread_level = 1;
    std::vector<std::uint8_t> bytes;
    Progress progress{keep_going, context};
    WebPPicture& picture = picture_->picture;
    // The callbacks work on the locals bytes and progress, so both must outlive WebPEncode.
    picture.writer = append_bytes;
    picture.custom_ptr = &bytes;
    picture.progress_hook = report_progress;
    picture.user_data = &progress;
    const int encoded = WebPEncode(&config, &picture);
    picture.progress_hook = nullptr;
    picture.user_data = nullptr;
    // Tested before the result, because a stop also makes WebPEncode fail and would otherwise be
    // thrown as an encoder error.
    if (progress.stopped) {
        return {};
    }
    if (!encoded) {
        if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
            picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY ||
            picture.error_code == VP8_ENC_ERROR_BAD_WRITE) {
            throw std::bad_alloc();
        }
        throw std::runtime_error("The WebP encoder failed (error " + std::to_string(picture.error_code) + ").");
    }
    return bytes;
}

}  // namespace velmor::webp
