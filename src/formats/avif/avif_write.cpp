/*
 * Flattens a document to one RGBA image and encodes it with libavif into AVIF bytes, which are
 * returned or written to a file. A document with 16-bit channels is flattened at that depth and
 * stored at 12 bits, while other depths go through 8 bits. The order of the steps matters: range,
 * matrix and colour description are set on the image before the RGB to YUV conversion that reads
 * them, and the encoder gets the converted image. Failures along the way throw, so a caller
 * receives a complete encoding or an exception.
 */
#include "formats/avif/avif_codec.h"
#include "formats/avif/avif_library_p.h"

#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "render/compositor.h"

#include <cstring>

namespace velmor::avif {
namespace {

constexpr const char* kEmpty = "Cannot write an empty image as AVIF";
constexpr const char* kNoEncoder = "The AVIF encoder could not be created";

// Needs RGBA pixels. In the deep case alpha is the fourth 16-bit sample, 6 bytes into the pixel,
// and memcpy reads it without relying on the alignment of the row.
bool is_opaque(const PixelBuffer& pixels, bool deep) {
    const std::size_t pixel_size = bytes_per_pixel(pixels.format());
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (std::size_t at = 0; at < row.size(); at += pixel_size) {
            if (deep) {
                std::uint16_t alpha = 0;
                std::memcpy(&alpha, row.data() + at + 6, sizeof alpha);
                if (alpha < 65535) {
                    return false;
                }
            } else if (row[at + 3] < 255) {
                return false;
            }
        }
    }
    return true;
}

// An ICC header names its colour space in bytes 16 to 19, hence the minimum of 20 bytes. Grey and
// CMYK profiles fail the test and are not embedded, because the encoded samples are made from RGB.
bool is_rgb_profile(const std::vector<std::uint8_t>& profile) noexcept {
    return profile.size() > 19 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

}  // namespace

std::vector<std::uint8_t> write_avif(const Document& document, const WriteOptions& options) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    const bool deep = document.color_state().depth == BitDepth::u16;
    const PixelBuffer pixels = deep ? Compositor{}.flatten_rgba_deep(document) : flatten_document_rgba8(document);
    if (pixels.width() < 1 || pixels.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    // The alpha scan and the buffer description given to libavif both assume this exact layout, so
    // another format has to stop here.
    if (pixels.format() != with_bit_depth(PixelFormat::rgba8(), deep ? BitDepth::u16 : BitDepth::u8)) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    const bool opaque = is_opaque(pixels, deep);

    // AV1 stores at most 12 bits per sample. The identity matrix chosen for lossless output needs
    // 4:4:4, so chroma is not subsampled at either setting.
    detail::ImagePtr image(avifImageCreate(static_cast<std::uint32_t>(pixels.width()),
                                           static_cast<std::uint32_t>(pixels.height()), deep ? 12 : 8,
                                           AVIF_PIXEL_FORMAT_YUV444));
    if (!image) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    image->yuvRange = AVIF_RANGE_FULL;
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    if (is_rgb_profile(profile)) {
        // libavif 0.11 gives no result to check for the profile, Exif or XMP.
        avifImageSetProfileICC(image.get(), profile.data(), profile.size());
        // With a profile embedded, the profile describes the colours, so the numeric codes are
        // left unspecified and do not compete with it.
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    } else {
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    }
    // The identity matrix puts the RGB channels into the planes directly and so avoids the
    // rounding of a YCbCr conversion.
    image->matrixCoefficients = options.lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
    if (!options.exif.empty()) {
        avifImageSetMetadataExif(image.get(), options.exif.data(), options.exif.size());
    }
    if (!options.xmp.empty()) {
        avifImageSetMetadataXMP(image.get(), options.xmp.data(), options.xmp.size());
    }

    const int threads = detail::codec_thread_count();
    avifRGBImage rgb{};
    // Fills the whole structure from the image, so the fields set below must come after it.
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = deep ? 16 : 8;
    // For an opaque image the conversion skips alpha, which spares the encoder an alpha plane full
    // of 255s.
    rgb.ignoreAlpha = opaque ? AVIF_TRUE : AVIF_FALSE;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.rowBytes = static_cast<std::uint32_t>(pixels.stride_bytes());
    // libavif only reads the RGB pixels when converting to YUV.
    rgb.pixels = const_cast<std::uint8_t*>(pixels.data().data());
    // libavif 0.11 converts on the calling thread; it has no thread limit here.
    const avifResult converted = avifImageRGBToYUV(image.get(), &rgb);
    if (converted != AVIF_RESULT_OK) {
        // No encoder exists yet at this point, hence the null.
        throw detail::encode_failure(nullptr, converted);
    }

    detail::EncoderPtr encoder(avifEncoderCreate());
    if (!encoder) {
        throw std::runtime_error(kNoEncoder);
    }
    const detail::EncoderSettings settings = detail::encoder_settings(options.quality, options.lossless, options.speed);
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = threads;
    encoder->speed = settings.speed;
    // libavif 0.11 has no quality fields: both ends of the quantizer range get the quality's quantizer.
    encoder->minQuantizer = encoder->maxQuantizer = detail::quantizer_for_quality(settings.quality);
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = detail::quantizer_for_quality(settings.alpha_quality);
    encoder->autoTiling = AVIF_TRUE;

    detail::OutputData output;
    const avifResult written = avifEncoderWrite(encoder.get(), image.get(), output.get());
    if (written != AVIF_RESULT_OK) {
        throw detail::encode_failure(encoder.get(), written);
    }
    return std::vector<std::uint8_t>(output.get()->data, output.get()->data + output.get()->size);
}

std::vector<std::uint8_t> write_avif(const Document& document) { return write_avif(document, WriteOptions{}); }

void write_avif_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options) {
    // Encoding finishes before the path is touched, so a failed encode leaves a file already there
    // as it was.
    const std::vector<std::uint8_t> bytes = write_avif(document, options);
    formats::write_file_bytes(file, bytes, "AVIF");
}

}  // namespace velmor::avif
