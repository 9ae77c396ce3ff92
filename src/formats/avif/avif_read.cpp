/*
 * Recognises AVIF data and decodes it into a document. One colour plan is made from the parsed
 * primary image and used for every frame, so all layers share a pixel format. Each frame is
 * converted to RGBA, then cropped, rotated and mirrored, and kept until the loop ends; the
 * document is built from the finished frames, because its size is that of the first one after the
 * transforms. Problems before the first complete frame are thrown, while a decoding error later in
 * a sequence becomes a warning and keeps the frames already read.
 */
#include "formats/avif/avif_codec.h"
#include "formats/avif/avif_library_p.h"

#include "core/model/sample_access.h"
#include "formats/file_extension.h"
#include "formats/hdr_transfer.h"
#include "formats/jxr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace velmor::avif {
namespace {

constexpr const char* kNotAvif = "This file is not an AVIF image";
constexpr const char* kNoDecoder = "The AVIF decoder could not be created";
constexpr const char* kDamaged = "The AVIF file is damaged or not supported";
constexpr const char* kTooLarge = "The AVIF image is too large to open";
constexpr const char* kNotDecoded = "The AVIF image could not be decoded";
constexpr const char* kSequenceTooLarge = "AVIF: the image sequence is very large; later frames were not imported";
constexpr const char* kFrameFailed =
    "AVIF: a frame of the image sequence could not be decoded; the frames before it were imported";
constexpr const char* kBadCrop = "AVIF: the clean aperture (crop) property was invalid and was ignored";
constexpr const char* kToneMapped = "This HDR image was tone mapped to 8-bit sRGB; Velmor edits 8 bits per channel.";

// 2^28 pixels is for example 16384 × 16384. The sequence budget is four times that, counted before
// cropping.
constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kMaxSequencePixels = std::uint64_t{1} << 30;

// The pixels are already transformed. A delay of 0 means a still image or no usable timing.
struct DecodedFrame {
    PixelBuffer pixels;
    std::int32_t delay_ms = 0;
};

// The caller guarantees four readable bytes from at. Each byte is widened before the shift so that
// a high first byte does not land in the sign bit of an int.
std::uint32_t read_be32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

bool is_avif_brand(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return std::memcmp(bytes.data() + at, "avif", 4) == 0 || std::memcmp(bytes.data() + at, "avis", 4) == 0;
}

// Copies the rectangle; the buffer's format is kept.
PixelBuffer cropped(const PixelBuffer& source, int x, int y, int width, int height) {
    PixelBuffer result(width, height, source.format());
    const std::size_t pixel_size = bytes_per_pixel(source.format());
    for (int row = 0; row < height; ++row) {
        const std::span<const std::uint8_t> from = source.row(y + row);
        std::memcpy(result.row(row).data(), from.data() + std::size_t(x) * pixel_size, std::size_t(width) * pixel_size);
    }
    return result;
}

// Quarter turns anticlockwise, 1 to 3.
PixelBuffer rotated(const PixelBuffer& source, int angle) {
    const int w = source.width();
    const int h = source.height();
    // A quarter or three-quarter turn exchanges width and height; a half turn keeps them.
    const bool swaps = angle != 2;
    PixelBuffer result(swaps ? h : w, swaps ? w : h, source.format());
    const std::size_t pixel_size = bytes_per_pixel(source.format());
    // Both buffers are addressed as width times pixel size, which relies on rows without padding
    // between them.
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = result.mutable_bytes().data();
    const std::size_t target_width = static_cast<std::size_t>(result.width());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int tx = 0;
            int ty = 0;
            // For one turn anticlockwise the right column becomes the top row: in a 3 × 2 image
            // the top right pixel (2, 0) goes to (0, 0) and the top left (0, 0) to (0, 2).
            if (angle == 1) {
                tx = y;
                ty = w - 1 - x;
            } else if (angle == 2) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else {
                tx = h - 1 - y;
                ty = x;
            }
            std::memcpy(to + (std::size_t(ty) * target_width + std::size_t(tx)) * pixel_size,
                        from + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * pixel_size, pixel_size);
        }
    }
    return result;
}

// Mode 0 exchanges top and bottom, any other mode left and right.
void mirror(PixelBuffer& buffer, int mode) {
    const int w = buffer.width();
    const int h = buffer.height();
    const std::size_t pixel_size = bytes_per_pixel(buffer.format());
    const std::size_t stride = buffer.stride_bytes();
    std::uint8_t* bytes = buffer.mutable_bytes().data();
    if (mode == 0) {
        // Swapping in place must stop at the middle, or the second half would undo the first. With
        // 5 rows, 0 and 1 trade places with 4 and 3 and row 2 stays; the columns below work the
        // same way.
        for (int y = 0; y < h / 2; ++y) {
            std::swap_ranges(bytes + std::size_t(y) * stride, bytes + std::size_t(y + 1) * stride,
                             bytes + std::size_t(h - 1 - y) * stride);
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bytes + std::size_t(y) * stride;
        for (int x = 0; x < w / 2; ++x) {
            std::swap_ranges(row + std::size_t(x) * pixel_size, row + std::size_t(x + 1) * pixel_size,
                             row + std::size_t(w - 1 - x) * pixel_size);
        }
    }
}

// The order matters: the crop rectangle is given in coordinates of the untransformed image, the
// rotation acts on the cropped pixels, and the mirror acts on the rotated ones. A bad crop only
// adds a warning, and the other two steps still run.
void apply_transforms(const avifImage& image, PixelBuffer& pixels, std::vector<std::string>& warnings) {
    if (image.transformFlags & AVIF_TRANSFORM_CLAP) {
        avifCropRect rect{0, 0, 0, 0};
        avifDiagnostics diagnostics{};
        // libavif 0.11 names avifCropRectFromCleanApertureBox this way.
        const bool converted = avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height,
                                                                   image.yuvFormat, &diagnostics) == AVIF_TRUE;
        if (!converted || rect.width == 0 || rect.height == 0) {
            // A failed conversion leaves no trustworthy rectangle.
            warnings.emplace_back(kBadCrop);
        } else {
            // The sums are taken in 64 bits, as two large 32-bit values would wrap and seem to lie
            // inside the image.
            const std::uint64_t right = std::uint64_t{rect.x} + rect.width;
            const std::uint64_t bottom = std::uint64_t{rect.y} + rect.height;
            const bool inside = right <= std::uint64_t(pixels.width()) && bottom <= std::uint64_t(pixels.height());
            // A rectangle covering the whole image would only cost a copy.
            const bool whole = rect.x == 0 && rect.y == 0 && rect.width == std::uint32_t(pixels.width()) &&
                               rect.height == std::uint32_t(pixels.height());
            if (inside && !whole) {
                pixels = cropped(pixels, int(rect.x), int(rect.y), int(rect.width), int(rect.height));
            }
        }
    }
    // Only the low two bits count as quarter turns, and 0 needs no work; rotated expects 1 to 3.
    if ((image.transformFlags & AVIF_TRANSFORM_IROT) && (image.irot.angle & 3) != 0) {
        pixels = rotated(pixels, image.irot.angle & 3);
    }
    if (image.transformFlags & AVIF_TRANSFORM_IMIR) {
        mirror(pixels, image.imir.mode);
    }
}

// The defaults matter: an HDR image with unspecified primaries is treated as BT.2020.
struct ColourPlan {
    bool hdr = false;
    hdr::Transfer transfer = hdr::Transfer::pq;
    hdr::Chromaticities primaries = hdr::kBt2020Primaries;
    BitDepth depth = BitDepth::u8;
};

ColourPlan plan_colour(const avifImage& image) {
    ColourPlan plan;
    const bool deep = deep_editing_enabled();
    const bool has_profile = image.icc.data != nullptr && image.icc.size != 0;
    const auto transfer = static_cast<int>(image.transferCharacteristics);
    // An embedded ICC profile takes precedence over the PQ or HLG tag: such an image is not
    // converted to linear light, and its pixels stay in the profile's space.
    plan.hdr = !has_profile && (transfer == AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084 ||
                                transfer == AVIF_TRANSFER_CHARACTERISTICS_HLG);
    if (plan.hdr) {
        plan.transfer = transfer == AVIF_TRANSFER_CHARACTERISTICS_HLG ? hdr::Transfer::hlg : hdr::Transfer::pq;
        if (image.colorPrimaries != AVIF_COLOR_PRIMARIES_UNSPECIFIED) {
            float values[8];
            avifColorPrimariesGetValues(image.colorPrimaries, values);
            plan.primaries = {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
        }
        // Without deep editing an HDR image still goes through 16-bit and float stages in
        // convert_frame; only the result is 8-bit.
        plan.depth = deep ? BitDepth::f32 : BitDepth::u8;
    } else {
        // A 10-bit image becomes 16-bit with deep editing on and 8-bit with it off.
        plan.depth = image.depth > 8 && deep ? BitDepth::u16 : BitDepth::u8;
    }
    return plan;
}

// One decoded frame as RGBA at the plan's depth, before any transform.
PixelBuffer convert_frame(const avifImage& image, const ColourPlan& plan) {
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const std::size_t pixel_count = std::size_t(width) * std::size_t(height);
    // libavif 0.11 cannot report a failed allocation of its own, so the RGB
    // pixels live in memory the reader allocates, where a failure is caught.
    avifRGBImage rgb{};
    avifRGBImageSetDefaults(&rgb, &image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // HDR signals are fetched at 16 bits even when the result will be 8-bit, so that tone mapping
    // starts from the finer steps.
    rgb.depth = (plan.depth == BitDepth::u16 || plan.hdr) ? 16 : 8;
    rgb.alphaPremultiplied = AVIF_FALSE;
    // libavif 0.11 converts on the calling thread; it has no thread limit here.

    try {
        if (!plan.hdr) {
            // libavif writes straight into the layer's buffer, so no second copy of the frame is
            // needed. The row length is taken from the buffer itself.
            PixelBuffer pixels(width, height, with_bit_depth(PixelFormat::rgba8(), plan.depth));
            rgb.pixels = pixels.mutable_bytes().data();
            rgb.rowBytes = static_cast<std::uint32_t>(pixels.stride_bytes());
            const avifResult result = avifImageYUVToRGB(&image, &rgb);
            if (result != AVIF_RESULT_OK) {
                throw detail::failure(kNotDecoded, nullptr, result);
            }
            return pixels;
        }
        std::vector<std::uint16_t> signal(pixel_count * 4);
        rgb.pixels = reinterpret_cast<std::uint8_t*>(signal.data());
        // Four channels of two bytes make 8 bytes per pixel; at the largest width, 65535, that is
        // 524280 and fits the 32-bit field.
        rgb.rowBytes = static_cast<std::uint32_t>(std::size_t(width) * 8);
        const avifResult result = avifImageYUVToRGB(&image, &rgb);
        if (result != AVIF_RESULT_OK) {
            throw detail::failure(kNotDecoded, nullptr, result);
        }
        std::vector<float> linear(pixel_count * 4);
        // Decodes the transfer curve and converts the primaries to linear sRGB, which both the
        // float buffer and the tone mapper below take as input.
        hdr::signal_rgba16_to_linear_srgb(signal.data(), pixel_count, plan.transfer, plan.primaries, linear.data());
        signal = {};
        if (plan.depth == BitDepth::f32) {
            PixelBuffer pixels(width, height, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
            std::memcpy(pixels.mutable_bytes().data(), linear.data(), linear.size() * sizeof(float));
            return pixels;
        }
        const std::vector<std::uint8_t> mapped = jxr::tone_map_scrgb_to_rgba8(linear, width, height);
        PixelBuffer pixels(width, height, PixelFormat::rgba8());
        std::memcpy(pixels.mutable_bytes().data(), mapped.data(), mapped.size());
        return pixels;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kTooLarge);
    } catch (const std::length_error&) {
        throw std::runtime_error(kTooLarge);
    }
}

// Reads the timing of the image decoded last, so it must be called before the decoder moves on. A
// duration of 1/24 second, 41.67 ms, gives 42.
std::int32_t frame_delay_ms(const avifDecoder& decoder) noexcept {
    if (decoder.imageCount < 2 || decoder.timescale == 0) {
        return 0;
    }
    const double milliseconds = decoder.imageTiming.duration * 1000.0;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0 along with delays under a millisecond.
    if (!(milliseconds >= 1.0)) {
        return 0;
    }
    // Checked before rounding, because a value beyond the 32-bit range could not be converted.
    if (milliseconds >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(std::lround(milliseconds));
}

std::string decimal(long long value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

}  // namespace

const std::vector<std::string>& avif_extensions() {
    static const std::vector<std::string> extensions{"avif", "avifs"};
    return extensions;
}

bool is_avif_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = avif_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    // 16 bytes cover the box size, the type, the major brand at 8 and the minor version at 12.
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) {
        return false;
    }
    const std::uint32_t box_size = read_be32(bytes, 0);
    // Brands are four bytes each, so a valid box length is a multiple of 4. The lower bound also
    // rejects the special sizes 0 and 1.
    if (box_size % 4 != 0 || box_size < 16) {
        return false;
    }
    if (is_avif_brand(bytes, 8)) {
        return true;
    }
    // The box may reach past the data when only the start of a file is passed in; the brands that
    // are present are still searched. A 32-byte box has compatible brands at 16, 20, 24 and 28.
    const std::size_t end = std::min<std::size_t>(box_size, bytes.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (is_avif_brand(bytes, at)) {
            return true;
        }
    }
    return false;
}

bool is_available() noexcept { return true; }

ReadResult read_avif_detailed(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    if (!sniff(bytes)) {
        throw std::runtime_error(kNotAvif);
    }
    detail::DecoderPtr decoder(avifDecoderCreate());
    if (!decoder) {
        throw std::runtime_error(kNoDecoder);
    }
    decoder->maxThreads = detail::codec_thread_count();
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // These settings have to be in place before parsing. The size limit is a pixel count, so
    // libavif itself turns down oversized images.
    decoder->imageSizeLimit = static_cast<std::uint32_t>(kMaxFramePixels);
    // Turns off libavif's strict checks so that slightly nonconforming files open. An invalid crop
    // can therefore get this far, and apply_transforms deals with it.
    decoder->strictFlags = AVIF_STRICT_DISABLED;

    // libavif reads from the caller's memory without copying it, so bytes must stay valid until
    // the last frame is decoded.
    avifResult result = avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size());
    if (result != AVIF_RESULT_OK) {
        throw detail::failure(kDamaged, decoder.get(), result);
    }
    result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK) {
        throw detail::failure(kDamaged, decoder.get(), result);
    }

    // The image belongs to the decoder and is updated as frames are decoded. Size, colour plan and
    // profile are therefore taken here, before the loop.
    const avifImage& primary = *decoder->image;
    const std::uint32_t width = primary.width;
    const std::uint32_t height = primary.height;
    if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
        std::uint64_t{width} * height > kMaxFramePixels) {
        throw std::runtime_error(kTooLarge);
    }
    const ColourPlan plan = plan_colour(primary);
    const std::vector<std::uint8_t> profile =
        primary.icc.data != nullptr ? std::vector<std::uint8_t>(primary.icc.data, primary.icc.data + primary.icc.size)
                                    : std::vector<std::uint8_t>();

    ReadResult read;
    std::vector<DecodedFrame> frames;
    std::uint64_t pixels_taken = 0;
    avifResult last = AVIF_RESULT_OK;
    for (;;) {
        last = avifDecoderNextImage(decoder.get());
        if (last != AVIF_RESULT_OK) {
            break;
        }
        const avifImage& image = *decoder->image;
        // All frames must match the primary image in size before transforms. A different one ends
        // the import, and those before it are kept.
        if (image.width != width || image.height != height) {
            break;
        }
        const std::uint64_t frame_pixels = std::uint64_t{image.width} * image.height;
        // Tested before converting, so that no memory is spent on a frame over the budget. At 1920
        // × 1080, 517 frames fit and the next one stops the loop with a warning.
        if (pixels_taken + frame_pixels > kMaxSequencePixels) {
            read.warnings.emplace_back(kSequenceTooLarge);
            break;
        }
        DecodedFrame frame;
        frame.pixels = convert_frame(image, plan);
        apply_transforms(image, frame.pixels, read.warnings);
        frame.delay_ms = frame_delay_ms(*decoder);
        frames.push_back(std::move(frame));
        pixels_taken += frame_pixels;
        // A still image is finished after one pass; last remains AVIF_RESULT_OK, so no warning
        // follows.
        if (decoder->imageCount < 2) {
            break;
        }
    }
    if (frames.empty()) {
        throw detail::failure(kNotDecoded, decoder.get(), last);
    }
    // Only a decoder error qualifies: leaving the loop over size or budget keeps last at
    // AVIF_RESULT_OK, and the regular end of a sequence has its own result code.
    if (decoder->imageCount >= 2 && last != AVIF_RESULT_OK && last != AVIF_RESULT_NO_IMAGES_REMAINING &&
        frames.size() < static_cast<std::size_t>(decoder->imageCount)) {
        read.warnings.emplace_back(kFrameFailed);
    }

    // Refers into frames, so it is used only here, before the pixels are moved into layers.
    const PixelBuffer& first = frames.front().pixels;
    Document document(first.width(), first.height(), first.format());
    document.color_state().depth = plan.depth;
    document.print_settings().horizontal_resolution = 72.0;
    document.print_settings().vertical_resolution = 72.0;
    // A non-empty profile rules out the HDR path in plan_colour, so the tone mapping warning
    // cannot apply to such a file.
    if (!profile.empty()) {
        document.color_state().icc_profile = profile;
        read.pixels_in_file_space = true;
    } else if (plan.hdr && plan.depth == BitDepth::u8) {
        read.warnings.emplace_back(kToneMapped);
    }

    if (frames.size() == 1) {
        document.add_pixel_layer("Background", std::move(frames.front().pixels));
    } else {
        // libavif 0.11 does not report the repetition count, which counts as unknown.
        document.metadata().text_entries["avif.loop_count"] = decimal(0);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            // frame_delay_ms never returns a negative value, so the cast keeps the number.
            const auto delay = static_cast<std::uint32_t>(frames[i].delay_ms);
            std::string name =
                options.frame_name ? options.frame_name(index, delay) : detail::default_frame_name(index, delay);
            document.add_pixel_layer(std::move(name), std::move(frames[i].pixels));
        }
        // Layers are added from frame 1 on, which leaves it at the bottom. The reversal puts it at
        // the back of the list, the top of the stack, and it becomes the active layer.
        std::reverse(document.layers().begin(), document.layers().end());
        document.set_active_layer(document.layers().back().id());
    }
    read.frame_count = static_cast<int>(frames.size());
    read.document = std::move(document);
    return read;
}

// Uses default options, so sequence layers get their names from default_frame_name. The flags for
// file colour space and orientation and the frame count are not passed on; callers that need them
// use read_avif_detailed.
FormatReadResult read_avif(std::span<const std::uint8_t> bytes) {
    ReadResult read = read_avif_detailed(bytes, ReadOptions{});
    FormatReadResult result;
    result.document = std::move(read.document);
    result.warnings = std::move(read.warnings);
    result.multiple_frames = read.multiple_frames;
    return result;
}

}  // namespace velmor::avif
