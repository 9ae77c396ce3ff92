/*
 * Encodes a four-channel CMYK image as JPEG or TIFF bytes in memory. Both encoders check the
 * sample count first and then pass the rows on one by one through a row buffer. libjpeg reports
 * errors by a jump back into the encoder and libtiff by return values gathered in one flag; either
 * way the caller gets a std::runtime_error.
 */
#include "ui/export/cmyk_image_writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <tiffio.h>

#include "ui/export/memory_tiff_p.h"

namespace velmor::ui {

namespace {

void check_image(const CmykImage& image) {
    // The sizes are tested before they are cast and multiplied, as a negative one would become
    // huge. A 10 by 5 image must have exactly 200 samples.
    if (image.width <= 0 || image.height <= 0 ||
        image.samples.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::runtime_error("The CMYK image has no pixels to save.");
    }
}

// The manager must stay the first member: libjpeg knows only its address, and jpeg_fail casts that
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
};

// libjpeg does not expect error_exit to return, hence the jump. The text is formatted first, while
// the codec still holds the details of the error.
void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// ICC profiles in APP2 markers of at most 65519 profile bytes each.
void write_icc_markers(jpeg_compress_struct& info, const std::vector<std::uint8_t>& profile) {
    constexpr std::size_t kChunk = 65519;
    // Rounded up: 100000 bytes need two markers, with 65519 and 34481 bytes.
    const std::size_t count = (profile.size() + kChunk - 1) / kChunk;
    // The count has to fit in one byte, so a profile that needs more than 255 markers is left out
    // and the image is written without it.
    if (profile.empty() || count > 255) {
        return;
    }
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t begin = index * kChunk;
        const std::size_t length = std::min(kChunk, profile.size() - begin);
        // 14 bytes come before the profile data: the name with its closing zero (12), the marker's
        // number counted from 1, and the total. With the two length bytes a full marker reaches
        // 65535, the most a JPEG marker can hold.
        std::vector<JOCTET> marker(14 + length);
        std::memcpy(marker.data(), "ICC_PROFILE", 12);
        marker[12] = static_cast<JOCTET>(index + 1);
        marker[13] = static_cast<JOCTET>(count);
        std::memcpy(marker.data() + 14, profile.data() + begin, length);
        jpeg_write_marker(&info, JPEG_APP0 + 2, marker.data(), static_cast<unsigned>(marker.size()));
    }
}

using MemoryTiff = detail::MemoryTiff<std::vector<std::uint8_t>>;

tmsize_t tiff_read(thandle_t, void*, tmsize_t) { return 0; }

// Writes at the current position, which may lie inside earlier output, as libtiff goes back to
// fill in offsets. The buffer grows only when the end passes it: 50 bytes at position 100 turn 120
// bytes into 150.
tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const std::size_t end = static_cast<std::size_t>(file->position) + static_cast<std::size_t>(size);
    if (end > file->bytes.size()) {
        file->bytes.resize(end);
    }
    std::memcpy(file->bytes.data() + file->position, data, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}


}  // namespace

std::vector<std::uint8_t> encode_cmyk_jpeg(const CmykImage& image, int quality, bool progressive) {
    check_image(image);
    jpeg_compress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Inverted samples, as Adobe's APP14 marker announces for CMYK JPEGs.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 4);
    // Must be set before the first libjpeg call that can fail, since jpeg_fail jumps to this
    // point.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw std::runtime_error(std::string("Could not write the CMYK JPEG image: ") + error.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Reads the input colour space, so that is set before; it also resets the other parameters, so
    // quality and progression come after.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_CMYK);
    info.write_Adobe_marker = TRUE;
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    info.density_unit = 2;  // dots per centimetre
    // Rounds dots per metre to dots per centimetre: 11811 gives 118. Zero is raised to 1.
    info.X_density = static_cast<UINT16>(std::clamp((image.dots_per_metre_x + 50) / 100, 1, 65535));
    info.Y_density = static_cast<UINT16>(std::clamp((image.dots_per_metre_y + 50) / 100, 1, 65535));
    jpeg_start_compress(&info, TRUE);
    // Extra markers are allowed only between the start of compression and the first row.
    write_icc_markers(info, image.icc_profile);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline with each row written, so it serves as both loop counter
        // and source row.
        const std::uint8_t* from = image.samples.data() + static_cast<std::size_t>(info.next_scanline) * row.size();
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<JSAMPLE>(255 - from[i]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> encode_cmyk_tiff(const CmykImage& image) {
    check_image(image);
    MemoryTiff file;
    TIFF* tiff = TIFFClientOpen("cmyk.tif", "w", &file, tiff_read, tiff_write, detail::memory_tiff_seek<MemoryTiff>,
                                detail::memory_tiff_close, detail::memory_tiff_size<MemoryTiff>, detail::memory_tiff_map,
                                detail::memory_tiff_unmap);
    if (tiff == nullptr) {
        throw std::runtime_error("Could not write the CMYK TIFF image.");
    }
    // The order matters: the predictor tag is known only once LZW is set, and the default strip
    // size is worked out from the width and sample layout. The chain stops at the first field
    // refused.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height)) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) &&
              TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(image.dots_per_metre_x * 0.0254)) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(image.dots_per_metre_y * 0.0254));
    if (ok && !image.icc_profile.empty()) {
        ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(image.icc_profile.size()),
                          image.icc_profile.data());
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; ok && y < image.height; ++y) {
        // Copied because TIFFWriteScanline takes a writable buffer and may change it, while the
        // image is const.
        std::memcpy(row.data(), image.samples.data() + static_cast<std::size_t>(y) * stride, stride);
        ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff);
    // Closed on failure too, and before the bytes are returned, as closing can still write through
    // the callbacks.
    TIFFClose(tiff);
    if (!ok) {
        throw std::runtime_error("Could not write the CMYK TIFF image.");
    }
    return file.bytes;
}

}  // namespace velmor::ui
