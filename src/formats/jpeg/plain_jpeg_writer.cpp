// libjpeg leaves by a long jump on errors, so the function that calls it
// holds only plain data; the output buffer lives with the caller.

#include "formats/jpeg/plain_jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/jpeg/libjpeg_errors_p.h"

namespace velmor::jpeg {

namespace {

// The largest side libjpeg accepts, its JPEG_MAX_DIMENSION. It also keeps width × height below
// 2^32, since 65500 × 65500 is 4290250000.
constexpr int kMaxSide = 65500;

// The output grows by realloc, which moves a large block's pages rather
// than copying them; the caller frees it in every case.
struct Output {
    // Must stay the first member: libjpeg hands the callbacks only info->dest, and they cast that
    // pointer back to Output.
    jpeg_destination_mgr manager;
    unsigned char* bytes = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

// Floor of the first allocation: a 200 × 100 image would ask for 20000 bytes and gets 65536, while
// 4000 × 3000 starts at 12000000.
constexpr std::size_t kFirstOutput = 1 << 16;

void start_output(j_compress_ptr info) {
    auto* output = reinterpret_cast<Output*>(info->dest);
    output->manager.next_output_byte = output->bytes;
    output->manager.free_in_buffer = output->capacity;
}

// Called when the buffer is full. libjpeg does not keep the manager's pointer and free count up to
// date at this point, so the whole capacity counts as written: 65536 bytes become 131072, and
// writing goes on at offset 65536.
boolean grow_output(j_compress_ptr info) {
    auto* output = reinterpret_cast<Output*>(info->dest);
    const std::size_t used = output->capacity;
    const std::size_t capacity = used * 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(output->bytes, capacity));
    if (grown == nullptr) {
        // Leaves by the long jump. A failed realloc keeps the old block, and output->bytes still
        // points to it, so encode_rgb_jpeg can free it.
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    }
    output->bytes = grown;
    output->capacity = capacity;
    output->manager.next_output_byte = grown + used;
    output->manager.free_in_buffer = capacity - used;
    return TRUE;
}

// Runs inside jpeg_finish_compress. With a capacity of 131072 and 31072 bytes free, the size is
// 100000; a stopped encode does not get here and leaves it 0.
void finish_output(j_compress_ptr info) {
    auto* output = reinterpret_cast<Output*>(info->dest);
    output->size = output->capacity - output->manager.free_in_buffer;
}

bool encode_into(int width, int height, const JpegWriteSettings& settings, JpegRowSource source, void* context,
                 std::uint8_t* scratch, Output* output) noexcept {
    jpeg_compress_struct info;
    detail::LibjpegJump record;
    info.err = detail::jumping_errors(record);
    // Volatile because it changes after setjmp; a plain local could hold an indeterminate value
    // once the jump returns here.
    volatile bool created = false;
    if (setjmp(record.jump) != 0) {
        if (created) {
            jpeg_destroy_compress(&info);
        }
        return false;
    }
    jpeg_create_compress(&info);
    created = true;
    output->manager.init_destination = start_output;
    output->manager.empty_output_buffer = grow_output;
    output->manager.term_destination = finish_output;
    info.dest = &output->manager;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Set after jpeg_set_defaults, which resets the density to unit 0 and 1 × 1.
    info.density_unit = settings.density_unit;
    info.X_density = settings.x_density;
    info.Y_density = settings.y_density;
    if (settings.optimize) {
        info.optimize_coding = TRUE;
    }
    if (settings.progressive) {
        // Builds its scan script from the components and colour space jpeg_set_defaults chose, so
        // it cannot move above that call.
        jpeg_simple_progression(&info);
    }
    // TRUE caps the quantiser steps at 255, the most a baseline table can hold.
    jpeg_set_quality(&info, std::min(settings.quality, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(source(context, y, scratch));
        if (row == nullptr || jpeg_write_scanlines(&info, &row, 1) != 1) {
            jpeg_destroy_compress(&info);
            return false;
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_rgb_jpeg(int width, int height, const JpegWriteSettings& settings,
                                          JpegRowSource source, void* context) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        throw std::invalid_argument("A JPEG image is 1 to 65500 pixels a side.");
    }
    // Allocated before the malloc below, so a throw here leaves no raw block behind.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * 3);
    Output output;
    // A photograph at high quality takes about a byte a pixel; untouched pages cost nothing.
    output.capacity = std::max(kFirstOutput, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    output.bytes = static_cast<unsigned char*>(std::malloc(output.capacity));
    if (output.bytes == nullptr) {
        throw std::bad_alloc();
    }
    const bool done = encode_into(width, height, settings, source, context, scratch.data(), &output);
    std::vector<std::uint8_t> bytes;
    if (done) {
        // The copy can run out of memory too, and unwinding would not free the malloc block.
        try {
            bytes.assign(output.bytes, output.bytes + output.size);
        } catch (...) {
            std::free(output.bytes);
            throw;
        }
    }
    std::free(output.bytes);
    return bytes;
}

}  // namespace velmor::jpeg
