#include "formats/webp/opaque_webp_writer.h"

#include <webp/encode.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace velmor::webp {

struct OpaqueWebpWriter::Picture {
    WebPPicture picture{};
    ~Picture() { WebPPictureFree(&picture); }
};

namespace {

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
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * to_stride,
                    from + static_cast<std::ptrdiff_t>(y) * from_stride, static_cast<std::size_t>(width));
    }
}

int append_bytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

struct Progress {
    bool (*keep_going)(void*);
    void* context;
    bool stopped = false;
};

int report_progress(int /*percent*/, const WebPPicture* picture) {
    auto* progress = static_cast<Progress*>(picture->user_data);
    if (progress->keep_going != nullptr && !progress->keep_going(progress->context)) {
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
    picture.use_argb = 0;
    picture.colorspace = WEBP_YUV420;
    if (!WebPPictureAlloc(&picture)) {
        throw std::bad_alloc();
    }
}

OpaqueWebpWriter::~OpaqueWebpWriter() = default;

bool OpaqueWebpWriter::add_rows(const std::uint8_t* samples, int rows, std::ptrdiff_t stride, int channels) {
    if (rows < 1 || rows > height_ - next_row_ || (channels != 3 && channels != 4) || next_row_ % 2 != 0) {
        throw std::invalid_argument("WebP rows must follow on in bands of even height within the picture.");
    }
    if (channels == 4 && !opaque_rows(samples, width_, rows, stride)) {
        return false;
    }
    // The library's own conversion of the band, two rows to a chroma row as
    // it converts the whole picture, copied into the picture's planes.
    Picture band;
    WebPPicture& part = band.picture;
    if (!WebPPictureInit(&part)) {
        throw std::runtime_error("The WebP library does not match its headers.");
    }
    part.width = width_;
    part.height = rows;
    part.use_argb = 0;
    const int imported = channels == 4 ? WebPPictureImportRGBA(&part, samples, static_cast<int>(stride))
                                       : WebPPictureImportRGB(&part, samples, static_cast<int>(stride));
    if (!imported) {
        throw std::bad_alloc();
    }
    WebPPicture& whole = picture_->picture;
    const int chroma_width = (width_ + 1) / 2;
    const int chroma_rows = (rows + 1) / 2;
    const int chroma_top = next_row_ / 2;
    copy_plane(part.y, part.y_stride, whole.y + static_cast<std::ptrdiff_t>(next_row_) * whole.y_stride,
               whole.y_stride, width_, rows);
    copy_plane(part.u, part.uv_stride, whole.u + static_cast<std::ptrdiff_t>(chroma_top) * whole.uv_stride,
               whole.uv_stride, chroma_width, chroma_rows);
    copy_plane(part.v, part.uv_stride, whole.v + static_cast<std::ptrdiff_t>(chroma_top) * whole.uv_stride,
               whole.uv_stride, chroma_width, chroma_rows);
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
    picture.writer = append_bytes;
    picture.custom_ptr = &bytes;
    picture.progress_hook = report_progress;
    picture.user_data = &progress;
    const int encoded = WebPEncode(&config, &picture);
    picture.progress_hook = nullptr;
    picture.user_data = nullptr;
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
