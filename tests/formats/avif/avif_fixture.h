/*
 * Builds small images from a per-pixel function and encodes them in memory to complete AVIF files,
 * so a test knows exactly which samples a reader must return. make_image fills an interleaved RGBA
 * buffer and converts it to planes; the caller may then change signalling or transforms on the
 * image before handing it to encode. encode borrows its frames, while images and encoder are held
 * by unique_ptr types that call the matching libavif destroy function. A libavif failure checked
 * here surfaces as std::runtime_error.
 */
#pragma once

// AVIF fixtures encoded by libavif itself, losslessly where pixels are compared.

#include <avif/avif.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmor::avif::testing {

struct ImageDeleter {
    void operator()(avifImage* image) const noexcept { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const noexcept { avifEncoderDestroy(encoder); }
};
using ImagePtr = std::unique_ptr<avifImage, ImageDeleter>;
using EncoderPtr = std::unique_ptr<avifEncoder, EncoderDeleter>;

// RGBA samples at the image depth (0..2^depth − 1) for pixel (x, y).
using PixelFunction = std::function<std::array<std::uint16_t, 4>(int x, int y)>;

// 4:4:4, full range, identity matrix (lossless in AV1), sRGB signalling.
inline ImagePtr make_image(int width, int height, int depth, const PixelFunction& pixel, bool with_alpha) {
    ImagePtr image(avifImageCreate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   static_cast<std::uint32_t>(depth), AVIF_PIXEL_FORMAT_YUV444));
    if (!image) {
        throw std::runtime_error("fixture image");
    }
    image->yuvRange = AVIF_RANGE_FULL;
    // Identity stores the RGB samples in the planes without colour arithmetic and needs
    // unsubsampled 4:4:4 planes, so matrix and pixel format have to change together.
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    avifRGBImage rgb{};
    // The defaults overwrite format and depth, so this call has to come before the settings below.
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = static_cast<std::uint32_t>(depth);
    rgb.ignoreAlpha = with_alpha ? AVIF_FALSE : AVIF_TRUE;
    const std::size_t channel_bytes = depth > 8 ? 2 : 1;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4 * channel_bytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto value = pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                // Counts samples, not bytes: at width 7, channel 3 of pixel (2, 1) is (1 * 7 + 2)
                // * 4 + 3 = 39, which is byte 78 when samples take two bytes.
                const std::size_t at = ((std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c));
                if (channel_bytes == 2) {
                    std::memcpy(pixels.data() + at * 2, &value[std::size_t(c)], 2);
                } else {
                    pixels[at] = static_cast<std::uint8_t>(value[std::size_t(c)]);
                }
            }
        }
    }
    // rgb only borrows the buffer, so pixels must stay alive until the conversion has filled the
    // image's own planes.
    rgb.pixels = pixels.data();
    rgb.rowBytes = static_cast<std::uint32_t>(std::size_t(width) * 4 * channel_bytes);
    if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK) {
        throw std::runtime_error("fixture conversion");
    }
    return image;
}

// One image, or a sequence with the given durations in milliseconds.
inline std::vector<std::uint8_t> encode(const std::vector<const avifImage*>& frames,
                                        const std::vector<std::uint64_t>& durations_ms = {}) {
    EncoderPtr encoder(avifEncoderCreate());
    if (!encoder) {
        throw std::runtime_error("fixture encoder");
    }
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = 10;
    encoder->minQuantizer = AVIF_QUANTIZER_LOSSLESS;
    encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    encoder->minQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->timescale = 1000;
    avifRWData output = AVIF_DATA_EMPTY;
    const avifAddImageFlags flags = frames.size() == 1 ? AVIF_ADD_IMAGE_FLAG_SINGLE : AVIF_ADD_IMAGE_FLAG_NONE;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // At a timescale of 1000 one tick is one millisecond; a frame without a given duration
        // lasts one tick.
        const std::uint64_t duration = i < durations_ms.size() ? durations_ms[i] : 1;
        if (avifEncoderAddImage(encoder.get(), frames[i], duration, flags) != AVIF_RESULT_OK) {
            throw std::runtime_error("fixture frame");
        }
    }
    if (avifEncoderFinish(encoder.get(), &output) != AVIF_RESULT_OK) {
        throw std::runtime_error("fixture finish");
    }
    // Copied before the free below, which releases the buffer libavif allocated.
    std::vector<std::uint8_t> bytes(output.data, output.data + output.size);
    avifRWDataFree(&output);
    return bytes;
}

inline std::vector<std::uint8_t> encode(const avifImage& image) { return encode({&image}); }

}  // namespace velmor::avif::testing
