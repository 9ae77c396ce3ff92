/*
 * Recognises CMYK JPEG and TIFF data held in memory, decodes it and converts the result to an RGB
 * QImage. Both decoders fill a CmykImage with four bytes per pixel in which 0 means no ink, plus
 * the embedded ICC profile and the resolution if there are any. Data that isn't a supported CMYK
 * image gives an empty optional, while damaged or oversized images raise a runtime_error; the
 * yes-or-no check turns both into false. srgb_image_from_cmyk then takes the decoded samples
 * through the embedded profile, or through the working space if that one can't be used.
 */
#include "ui/open/cmyk_image_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "core/color/cmyk_working_space.h"
#include "core/color/icc_transform.h"
#include "ui/export/memory_tiff_p.h"

namespace velmor::ui {

namespace {

// Dividing by this turns dots per inch into the dots per metre that QImage wants: 300 / 0.0254 +
// 0.5 is cut to 11811.
constexpr double kMetresPerInch = 0.0254;

[[nodiscard]] bool is_jpeg(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Accepts the byte order mark and the number 42 in either byte order. BigTIFF carries 43 there and
// is not taken.
[[nodiscard]] bool is_tiff(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                                 (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

// ---- JPEG

struct JpegError {
    // Must stay the first member: libjpeg knows only a pointer to the manager, and jpeg_fail casts
    // it back to the whole struct.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
};

// libjpeg requires that this handler not return, and its default one ends the process. The message
// is formatted first, while the info struct is still intact.
void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Drops warnings and traces, so a stream that libjpeg merely warns about still counts as decoded.
void jpeg_quiet(j_common_ptr, int) {}

// Every libjpeg call runs between setjmp and the destroy: nothing with a
// destructor may live in this frame.
bool read_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels, bool header_only, CmykImage& out,
               std::string& failure) {
    // Zeroed so that the destroy in the failure branch also works if creation itself fails. The
    // function's false has two meanings: with an empty failure text the JPEG simply isn't CMYK,
    // and with a text decoding failed.
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.emit_message = jpeg_quiet;
    // Returns zero when first reached; a later jpeg_fail lands here again with 1, from whichever
    // libjpeg call went wrong.
    if (setjmp(error.jump) != 0) {
        failure = error.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // ICC profiles travel in APP2 markers, which libjpeg discards unless told to keep them before
    // the header is read.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.num_components == 4 &&
                      (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK);
    // Has to precede the size check, because is_cmyk_image passes a pixel limit of 0.
    if (!cmyk || header_only) {
        jpeg_destroy_decompress(&info);
        return cmyk;
    }
    // Multiplied in 64 bits so that large dimensions can't wrap, and checked before memory is
    // reserved for the samples.
    if (std::uint64_t{info.image_width} * info.image_height > max_pixels) {
        failure = "The CMYK JPEG is " + std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                  " pixels, more than Velmor may decode.";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Makes libjpeg convert YCCK to CMYK while decoding. It must be set after the header is read,
    // which resets the output settings, and before decompression starts.
    info.out_color_space = JCS_CMYK;
    JOCTET* icc = nullptr;
    unsigned int icc_length = 0;
    if (jpeg_read_icc_profile(&info, &icc, &icc_length) && icc != nullptr) {
        out.icc_profile.assign(icc, icc + icc_length);
    }
    // The profile buffer was allocated by libjpeg for the caller to free; without a profile the
    // pointer is null and this does nothing.
    std::free(icc);
    if (info.density_unit == 1 || info.density_unit == 2) {
        // Unit 1 is dots per inch and 2 dots per centimetre, so a density of 118 with unit 2
        // becomes 11800. Any other unit gives only a pixel aspect ratio, and the caller's zeros
        // stay.
        const double per_metre = info.density_unit == 1 ? 1.0 / kMetresPerInch : 100.0;
        if (info.X_density > 0 && info.Y_density > 0) {
            out.dots_per_metre_x = static_cast<int>(info.X_density * per_metre + 0.5);
            out.dots_per_metre_y = static_cast<int>(info.Y_density * per_metre + 0.5);
        }
    }
    const bool inverted = info.saw_Adobe_marker != 0;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.samples.resize(std::size_t{info.output_width} * info.output_height * 4);
    // libjpeg advances output_scanline with each row it delivers, which both moves the target
    // pointer and ends the loop.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.samples.data() + std::size_t{info.output_scanline} * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Adobe's CMYK JPEGs store 255 for no ink.
    if (inverted) {
        for (std::uint8_t& sample : out.samples) {
            sample = static_cast<std::uint8_t>(255 - sample);
        }
    }
    return true;
}

// ---- TIFF

using MemoryTiff = detail::MemoryTiff<std::span<const std::uint8_t>>;

// Copies what is left, up to the requested size: at position 90 of 100 bytes, a request for 20
// yields 10. Checking the position first keeps the subtraction from wrapping below zero.
tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    if (file->position >= file->bytes.size() || size <= 0) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->position);
    std::memcpy(data, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }


struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::optional<CmykImage> read_tiff(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels, bool header_only,
                                   std::uint64_t directory = 0) {
    // Declared before the TIFF handle so that it is destroyed after it, since the handle reads
    // through this object until it is closed.
    MemoryTiff memory{bytes, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Returning 1 tells libtiff that the message is dealt with, so it isn't passed on to the
    // global handler. Failures show up through return values instead.
    TIFFOpenOptionsSetErrorHandlerExtR(options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; },
                                       nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; },
                                         nullptr);
    // The "m" in the mode turns off memory mapping, so data comes in through tiff_read.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
        "cmyk", "rm", &memory, tiff_read, tiff_write, detail::memory_tiff_seek<MemoryTiff>, detail::memory_tiff_close,
        detail::memory_tiff_size<MemoryTiff>, detail::memory_tiff_map, detail::memory_tiff_unmap, options));
    TIFFOpenOptionsFree(options);
    // Directory 0 is already loaded by the open and needs no switch. The range is checked before
    // the value is narrowed to tdir_t.
    if (!tiff || directory > 65535 || (directory != 0 && !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(directory)))) {
        return std::nullopt;
    }
    std::uint16_t photometric = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t ink_set = INKSET_CMYK;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Bit depth and sample count default to 1 when their tags are absent, so such files are
    // rejected here. More than four samples are allowed, but tiled images are not, as the reading
    // below goes by scanlines.
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) || (bits != 8 && bits != 16) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) || samples < 4 ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        TIFFIsTiled(tiff.get())) {
        return std::nullopt;
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_INKSET, &ink_set);
    if (planar != PLANARCONFIG_CONTIG || ink_set != INKSET_CMYK || width == 0 || height == 0) {
        return std::nullopt;
    }
    CmykImage image;
    image.dots_per_metre_x = 0;
    image.dots_per_metre_y = 0;
    // The mere presence of this empty image is the answer. It must come before the pixel check,
    // because the header check passes a limit of 0.
    if (header_only) {
        return image;
    }
    if (std::uint64_t{width} * height > max_pixels) {
        throw std::runtime_error("The CMYK TIFF is " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels, more than Velmor may decode.");
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    std::uint32_t icc_length = 0;
    void* icc = nullptr;
    // The profile bytes belong to the TIFF handle, so they are copied before it closes.
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &icc_length, &icc) && icc != nullptr && icc_length > 0) {
        const auto* begin = static_cast<const std::uint8_t*>(icc);
        image.icc_profile.assign(begin, begin + icc_length);
    }
    float x_resolution = 0.0f;
    float y_resolution = 0.0f;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // Both resolutions must be present and positive, and the unit must be a real one; otherwise
    // the zeros set above remain and mean unknown. A value of 72 per inch becomes 2835 per metre.
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x_resolution) &&
        TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y_resolution) && x_resolution > 0 && y_resolution > 0 &&
        unit != RESUNIT_NONE) {
        const double per_metre = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / kMetresPerInch;
        image.dots_per_metre_x = static_cast<int>(x_resolution * per_metre + 0.5);
        image.dots_per_metre_y = static_cast<int>(y_resolution * per_metre + 0.5);
    }
    const std::size_t sample_bytes = bits / 8;
    const tmsize_t line = TIFFScanlineSize(tiff.get());
    // The copy loops below read this many bytes from each row. With 100 pixels, 5 samples and 16
    // bits, a scanline must hold at least 1000 bytes.
    if (line < static_cast<tmsize_t>(std::uint64_t{width} * samples * sample_bytes)) {
        throw std::runtime_error("The CMYK TIFF's rows are damaged.");
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(line));
    image.samples.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) {
            throw std::runtime_error("The CMYK TIFF data ends early or is damaged.");
        }
        std::uint8_t* to = image.samples.data() + std::size_t{y} * width * 4;
        if (sample_bytes == 1) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Steps by the file's sample count but copies only the first four, so extra
                // channels are skipped. With 5 samples, pixel 2 starts at byte 10 of the row and
                // byte 8 of the output.
                std::memcpy(to + std::size_t{x} * 4, row.data() + std::size_t{x} * samples, 4);
            }
            continue;
        }
        // 16-bit inks, in the machine's byte order as libtiff hands them, rounded to 8 bits.
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::uint16_t value = 0;
                std::memcpy(&value, row.data() + (std::size_t{x} * samples + c) * 2, 2);
                // Adding half the divisor rounds to nearest: 65535 gives 255 and 32768 gives 128.
                // The largest product stays well within 32 bits.
                to[std::size_t{x} * 4 + c] = static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
            }
        }
    }
    return image;
}

}  // namespace

// Reads headers only. Since it is noexcept, anything thrown on the way, such as a failed
// allocation, is caught and reported as false.
bool is_cmyk_image(std::span<const std::uint8_t> bytes) noexcept {
    try {
        if (is_jpeg(bytes)) {
            CmykImage ignored;
            std::string failure;
            return read_jpeg(bytes, 0, true, ignored, failure);
        }
        if (is_tiff(bytes)) {
            return read_tiff(bytes, 0, true).has_value();
        }
    } catch (...) {
    }
    return false;
}

std::optional<CmykImage> decode_cmyk_image(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
    if (is_jpeg(bytes)) {
        CmykImage image;
        // read_jpeg writes the resolution only when the file has a usable one, so unknown has to
        // be set beforehand.
        image.dots_per_metre_x = 0;
        image.dots_per_metre_y = 0;
        std::string failure;
        if (read_jpeg(bytes, max_pixels, false, image, failure)) {
            return image;
        }
        // An empty text means the JPEG is valid but not CMYK, which is no error, so the caller
        // gets an empty optional.
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        return std::nullopt;
    }
    if (is_tiff(bytes)) {
        return read_tiff(bytes, max_pixels, false);
    }
    return std::nullopt;
}

// Directories count from zero, so the second page is directory 1. JPEG data has no pages and gives
// an empty optional, as does a directory that can't be selected.
std::optional<CmykImage> decode_cmyk_tiff_page(std::span<const std::uint8_t> bytes, std::uint64_t directory,
                                               std::uint64_t max_pixels) {
    if (!is_tiff(bytes)) {
        return std::nullopt;
    }
    return read_tiff(bytes, max_pixels, false, directory);
}

// Returns a null image if no profile can be used or the sizes don't fit. profile_name is written
// only once those checks have passed, whereas embedded_profile_used is set in every case.
QImage srgb_image_from_cmyk(const CmykImage& image, QString& profile_name, bool& embedded_profile_used) {
    embedded_profile_used = false;
    std::optional<CmykToRgbTransform> transform;
    if (!image.icc_profile.empty()) {
        // An embedded profile that yields no transform leaves this empty, and the working space
        // gets its turn below.
        transform = CmykToRgbTransform::from_icc_profile(image.icc_profile);
        embedded_profile_used = transform.has_value();
    }
    if (!transform) {
        const auto working = working_cmyk_space();
        if (working->has_profile()) {
            transform = CmykToRgbTransform::from_icc_profile(working->profile_bytes());
        }
    }
    // The row pointers below rely on exactly four bytes per pixel, so a sample buffer of another
    // length is refused.
    if (!transform || image.width <= 0 || image.height <= 0 ||
        image.samples.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        return QImage();
    }
    profile_name = QString::fromStdString(transform->profile_description());
    QImage result(image.width, image.height, QImage::Format_RGB888);
    if (result.isNull()) {
        return result;
    }
    std::vector<std::uint8_t> inverted(std::size_t(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* from = image.samples.data() + std::size_t(y) * image.width * 4;
        for (std::size_t i = 0; i < inverted.size(); ++i) {
            // The samples hold 0 for no ink, and the transform is fed the opposite, so 0 becomes
            // 255. One row buffer is reused, which leaves the source image unchanged.
            inverted[i] = static_cast<std::uint8_t>(255 - from[i]);
        }
        // scanLine finds each row's start because QImage pads rows to four bytes: 5 pixels take 15
        // bytes but occupy 16.
        transform->convert(inverted.data(), result.scanLine(y), static_cast<std::size_t>(image.width));
    }
    // With an unknown resolution the image keeps Qt's default.
    if (image.dots_per_metre_x > 0 && image.dots_per_metre_y > 0) {
        result.setDotsPerMeterX(image.dots_per_metre_x);
        result.setDotsPerMeterY(image.dots_per_metre_y);
    }
    return result;
}

}  // namespace velmor::ui
