// 8-bit frames through libjpeg. The library leaves by a long jump on errors,
// so nothing with a destructor lives across its calls here.

#include "formats/jpeg/jpeg_deep_p.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace velmor::jpeg_deep::detail {

namespace {

// Decodes a JPEG held in memory through libjpeg into 16-bit samples in a buffer obtained from the
// caller's allocate callback. The header is read first and settles the output colour space, the
// component count and any refusal, so the buffer is requested only for a frame that passed.
// Library errors go through error_exit, which stores the message in the ErrorRecord and jumps back
// to the setjmp in decode_with_libjpeg, where the text is copied out.
struct ErrorRecord {
    jpeg_error_mgr manager;
    std::jmp_buf* jump;
    char message[JMSG_LENGTH_MAX];
};

void error_exit(j_common_ptr info) {
    // The cast holds only while manager stays the first member, as info->err points at it.
    auto* record = reinterpret_cast<ErrorRecord*>(info->err);
    (*info->err->format_message)(info, record->message);
    std::longjmp(*record->jump, 1);
}

void output_message(j_common_ptr) {}

}  // namespace

int decode_with_libjpeg(const std::uint8_t* data, std::size_t size, int keep_ycc, std::uint64_t max_pixels,
                        VelmorJpegDeepAllocate allocate, void* context, char* error_text,
                        std::size_t error_capacity) noexcept {
    jpeg_decompress_struct info;
    ErrorRecord record;
    std::jmp_buf jump;
    record.jump = &jump;
    record.message[0] = '\0';
    // jpeg_std_error fills in every handler, so the two overrides must come after it.
    info.err = jpeg_std_error(&record.manager);
    record.manager.error_exit = error_exit;
    record.manager.output_message = output_message;
    // Set before the jump target so that its value after a jump is the one stored last.
    volatile int status = velmor_jpeg_deep_ok;
    // Volatile keeps the value dependable after the jump. It stays false if creation itself fails,
    // so the handler does not destroy an unbuilt struct.
    volatile bool created = false;
    if (setjmp(jump) != 0) {
        write_text(error_text, error_capacity, record.message);
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        return velmor_jpeg_deep_failed;
    }
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    created = true;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    VelmorJpegDeepHeader header;
    header.keep_ycc = keep_ycc;
    header.precision = info.data_precision;
    header.width = info.image_width;
    header.height = info.image_height;
    switch (info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK: status = velmor_jpeg_deep_cmyk; break;
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        header.components = 1;
        break;
    case JCS_YCbCr:
        info.out_color_space = keep_ycc != 0 ? JCS_YCbCr : JCS_RGB;
        header.ycc_samples = keep_ycc != 0 ? 1 : 0;
        header.components = 3;
        break;
    default:
        info.out_color_space = JCS_RGB;
        header.components = 3;
        break;
    }
    // Widened before multiplying, and a count equal to the limit passes: with a limit of 12, 4 by
    // 3 is accepted and 4 by 4 refused.
    if (status == velmor_jpeg_deep_ok &&
        std::uint64_t{info.image_width} * std::uint64_t{info.image_height} > max_pixels) {
        status = velmor_jpeg_deep_too_many_pixels;
    }
    if (status != velmor_jpeg_deep_ok) {
        jpeg_destroy_decompress(&info);
        return status;
    }
    jpeg_start_decompress(&info);
    // The caller sees only header, so a mismatch must stop here, before the row writes rely on it.
    if (info.output_components != header.components || info.output_width != header.width ||
        info.output_height != header.height) {
        write_text(error_text, error_capacity, "unexpected output layout");
        jpeg_destroy_decompress(&info);
        return velmor_jpeg_deep_failed;
    }
    std::uint16_t* samples = allocate(context, &header);
    if (samples == nullptr) {
        jpeg_destroy_decompress(&info);
        return velmor_jpeg_deep_no_buffer;
    }
    const std::size_t row_samples = std::size_t{header.width} * std::size_t(header.components);
    // Taken from the library's image pool, so destroying info frees it on every exit, a jump
    // included.
    auto* row = static_cast<JSAMPLE*>(
        (*info.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, 2 * row_samples));
    while (info.output_scanline < info.output_height) {
        const std::size_t index = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            break;
        }
        std::uint16_t* out = samples + index * row_samples;
        for (std::size_t i = 0; i < row_samples; ++i) {
            // Widened without scaling: 255 stays 255.
            out[i] = row[i];
        }
    }
    if (info.output_scanline < info.output_height) {
        write_text(error_text, error_capacity, "the image data ends early");
        jpeg_destroy_decompress(&info);
        return velmor_jpeg_deep_failed;
    }
    // Reached only with all rows read, since libjpeg raises an error when finishing earlier.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return velmor_jpeg_deep_ok;
}

}  // namespace velmor::jpeg_deep::detail
