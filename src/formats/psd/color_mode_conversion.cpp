/*
 * Turns the colour samples of PSD modes into RGB: indexed, gray, CMYK, Lab and multichannel at 8
 * bits, and sets of big-endian planes at 16. The 8-bit buffer functions get storage and a capped
 * pixel count from rgb8_target, then loop or call the raw-pixel kernels; they leave an unsuitable
 * target alone, while the 16-bit function throws for one. Without a colour transform, gray is
 * copied to three channels and CMYK is multiplied by its black sample. Results go to the first
 * three channels of interleaved pixels.
 */
#include "formats/psd/color_mode_conversion.h"

#include "core/process/parallel_rows.h"
#include "formats/psd/channel_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

namespace velmor::psd {

namespace {

// Whole-buffer conversions go in chunks of this many pixels (the CMYK one
// also bands by them), keeping scratch bounded and engine calls few.
constexpr std::size_t kChunkPixels = 65536;
// The row kernels feed transforms this many pixels at a time from stack scratch.
constexpr std::size_t kKernelChunkPixels = 1024;
// Up to this many CMYK pixels run on the calling thread.
constexpr std::size_t kMaxInlineCmykPixels = 4194303;
constexpr int kMaxCmykBands = 16;

// `stride` is the distance between pixels in bytes, which at 8 bits equals the channel count. The
// default has count 0, so callers' loops end before they touch the null base.
struct Target8 {
    std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
};

// The writable storage (made unique here, on the calling thread) and the
// pixels that may be written; nothing for a target the functions cannot fill.
Target8 rgb8_target(PixelBuffer& target, std::size_t count) {
    const PixelFormat format = target.format();
    if (format.depth != BitDepth::u8 || format.channel_count < 3) {
        return {};
    }
    const std::size_t pixels = static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height());
    // A request smaller than the target fills just the leading pixels, and a larger one is cut to
    // the target.
    count = std::min(count, pixels);
    if (count == 0) {
        return {};
    }
    return {target.data().data(), format.channel_count, count};
}

// Halves round up, so 0.5 (127.5) gives 128. NaN must not get here; the caller below passes
// products of clamped inks.
std::uint8_t unit_to_byte_rounded(double value) noexcept {
    const long rounded = std::lround(value * 255.0);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0L, 255L));
}

// NaN and negatives count as no ink.
double clamp_ink(double v) noexcept {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// Samples past the end read as 0 instead of failing. Pixel 2 lies in bytes 4 and 5, so a 5-byte
// plane gives 0 for it, not half a sample.
std::uint16_t be16_sample(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t plane,
                          std::size_t pixel) noexcept {
    if (plane >= planes.size()) {
        return 0;
    }
    const std::vector<std::uint8_t>& bytes = planes[plane];
    const std::size_t offset = 2 * pixel;
    if (offset + 1 >= bytes.size()) {
        return 0;
    }
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

}  // namespace

bool is_cmyk_color_mode(std::uint16_t mode) noexcept {
    return mode == 4;
}

// Bitmap, grayscale, indexed and duotone, which share a single colour plane. Indexed counts too,
// so code that wants palette colours has to test for mode 2 first.
bool is_grayscale_color_mode(std::uint16_t mode) noexcept {
    return mode == 0 || mode == 1 || mode == 2 || mode == 8;
}

bool is_lab_color_mode(std::uint16_t mode) noexcept {
    return mode == 9;
}

// The palette is planar, 256 reds, then 256 greens, then 256 blues, and must hold 768 bytes: index
// 5 reads entries 5, 261 and 517.
void convert_indexed_plane_to_rgb(PixelBuffer& target, const std::uint8_t* indices, std::size_t count,
                                  const std::uint8_t* palette) {
    const Target8 out = rgb8_target(target, count);
    for (std::size_t i = 0; i < out.count; ++i) {
        const std::uint8_t v = indices[i];
        std::uint8_t* p = out.base + i * out.stride;
        p[0] = palette[v];
        p[1] = palette[256 + v];
        p[2] = palette[512 + v];
    }
}

// An 8-bit gray plane has just 256 possible inputs, so one transform call over all of them
// replaces a call per run of pixels. Level 200 has its colour at entries 600 to 602; without a
// transform the three are equal to the level.
GrayToRgbLevels gray_to_rgb_levels(const GrayToRgbTransform* transform) {
    GrayToRgbLevels levels;
    if (transform == nullptr) {
        for (std::size_t v = 0; v < 256; ++v) {
            levels.rgb[v * 3] = levels.rgb[v * 3 + 1] = levels.rgb[v * 3 + 2] = static_cast<std::uint8_t>(v);
        }
        return levels;
    }
    std::array<std::uint8_t, 256> gray{};
    for (std::size_t v = 0; v < gray.size(); ++v) {
        gray[v] = static_cast<std::uint8_t>(v);
    }
    transform->convert(gray.data(), levels.rgb.data(), gray.size());
    return levels;
}

// `pixel_bytes` must be at least 3; bytes after the third in a pixel keep their values.
void convert_gray_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, const std::uint8_t* gray,
                                std::size_t count, const GrayToRgbLevels& levels) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* colour = levels.rgb.data() + std::size_t{gray[i]} * 3;
        std::uint8_t* p = pixels + i * pixel_bytes;
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
    }
}

void convert_gray_plane_to_rgb(PixelBuffer& target, const std::uint8_t* gray, std::size_t count,
                               const GrayToRgbTransform* transform) {
    const Target8 out = rgb8_target(target, count);
    // Returning here saves building the level table for a target that takes no pixels.
    if (out.count == 0) {
        return;
    }
    convert_gray_pixels_to_rgb(out.base, out.stride, gray, out.count, gray_to_rgb_levels(transform));
}

// Samples are stored inverted: 255 is no ink and 0 full ink. Each plane must hold `count` bytes,
// and bytes after the third in a pixel keep their values.
void convert_cmyk_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, const std::uint8_t* cyan,
                                const std::uint8_t* magenta, const std::uint8_t* yellow, const std::uint8_t* black,
                                std::size_t count, const CmykToRgbTransform* transform) {
    if (transform == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned k = black[i];
            std::uint8_t* p = pixels + i * pixel_bytes;
            // The division truncates: cyan 200 with black 128 gives 25600 / 255 = 100.
            p[0] = static_cast<std::uint8_t>(cyan[i] * k / 255u);
            p[1] = static_cast<std::uint8_t>(magenta[i] * k / 255u);
            p[2] = static_cast<std::uint8_t>(yellow[i] * k / 255u);
        }
        return;
    }
    std::array<std::uint8_t, kKernelChunkPixels * 4> interleaved;
    std::array<std::uint8_t, kKernelChunkPixels * 3> rgb;
    // The transform takes interleaved C, M, Y, K. The last round may be short, so only the first n
    // pixels of the scratch are valid.
    for (std::size_t first = 0; first < count; first += kKernelChunkPixels) {
        const std::size_t n = std::min(kKernelChunkPixels, count - first);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* q = interleaved.data() + i * 4;
            q[0] = cyan[first + i];
            q[1] = magenta[first + i];
            q[2] = yellow[first + i];
            q[3] = black[first + i];
        }
        transform->convert(interleaved.data(), rgb.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(pixels + (first + i) * pixel_bytes, rgb.data() + i * 3, 3);
        }
    }
}

void convert_cmyk_planes_to_rgb(PixelBuffer& target, const std::uint8_t* cyan, const std::uint8_t* magenta,
                                const std::uint8_t* yellow, const std::uint8_t* black, std::size_t count,
                                const CmykToRgbTransform* transform) {
    // Has to run before the bands start: they write through this raw pointer into storage that is
    // already unique, each to its own pixel range.
    const Target8 out = rgb8_target(target, count);
    if (out.count == 0) {
        return;
    }
    const auto convert_range = [&](std::size_t begin, std::size_t end) {
        convert_cmyk_pixels_to_rgb(out.base + begin * out.stride, out.stride, cyan + begin, magenta + begin,
                                   yellow + begin, black + begin, end - begin, transform);
    };
    // The plain product also stays on this thread, whatever the size. With a transform, 4194304
    // pixels (2048 × 2048) is the first count to be split, into 64 chunks. The bands share one
    // transform, so its convert must allow concurrent calls.
    if (transform == nullptr || out.count <= kMaxInlineCmykPixels) {
        convert_range(0, out.count);
        return;
    }
    // Bands are whole chunks of pixels; 2^36 pixels give at most 2^20 chunks.
    const std::size_t chunks = (out.count + kChunkPixels - 1) / kChunkPixels;
    parallel_for_row_bands(static_cast<int>(chunks), kMaxCmykBands, 1, [&](int first_chunk, int end_chunk) {
        const std::size_t begin = static_cast<std::size_t>(first_chunk) * kChunkPixels;
        // The last chunk is usually partial: 5000000 pixels make 77 chunks, and the end is cut
        // from 5046272 to 5000000.
        const std::size_t end = std::min(static_cast<std::size_t>(end_chunk) * kChunkPixels, out.count);
        convert_range(begin, end);
    });
}

// Works in place, reading L, a and b before overwriting them. L bytes span 0 to 100 and a and b
// are offset by 128, so (255, 128, 128) is L 100 with no colour and becomes white.
void convert_lab_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * pixel_bytes;
        const double l = p[0] * 100.0 / 255.0;
        const double a = p[1] - 128.0;
        const double b = p[2] - 128.0;
        const RgbColor rgb = srgb8_from_lab(l, a, b);
        p[0] = rgb.r;
        p[1] = rgb.g;
        p[2] = rgb.b;
    }
}

void convert_lab_pixels_to_rgb(PixelBuffer& buffer) {
    const std::size_t pixels = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
    const Target8 out = rgb8_target(buffer, pixels);
    convert_lab_pixels_to_rgb(out.base, out.stride, out.count);
}

// Goes from Lab to XYZ relative to D50, adapts to D65, then applies the sRGB matrix and curve. L
// 50 with a and b 0 gives Y of about 0.184 and a gray of 119. Colours outside sRGB are clipped
// channel by channel.
RgbColor srgb8_from_lab(double l, double a, double b) noexcept {
    constexpr double kEpsilon = 6.0 / 29.0;
    constexpr double kSlope = 108.0 / 841.0;
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // The cube has a straight-line section near black; the two meet at 6/29. For L 0, f is 16/116
    // and the line gives exactly 0.
    const auto inverse = [](double f) { return f > kEpsilon ? f * f * f : (f - 16.0 / 116.0) * kSlope; };
    const double x = inverse(fx) * 0.96422;
    const double y = inverse(fy);
    const double z = inverse(fz) * 0.82521;

    // D50 to D65 adaptation; the sRGB matrix below expects D65 values.
    const double xd = (0.9555766 * x - 0.0230393 * y) + 0.0631636 * z;
    const double yd = (-0.0282895 * x + 1.0099416 * y) + 0.0210077 * z;
    const double zd = (0.0122982 * x - 0.0204830 * y) + 1.3299098 * z;

    const double linear[3] = {
        (3.2404542 * xd - 1.5371385 * yd) - 0.4985314 * zd,
        (-0.9692660 * xd + 1.8760108 * yd) + 0.0415560 * zd,
        (0.0556434 * xd - 0.2040259 * yd) + 1.0572252 * zd,
    };
    std::uint8_t out[3] = {};
    for (int i = 0; i < 3; ++i) {
        float v = static_cast<float>(linear[i]);
        // Written so that NaN lands on 0.
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // The clamp above must come first, since a power of a negative number would be NaN. The
        // clamp below catches rounding in the curve before the value becomes a byte.
        v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        out[i] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
    }
    return {out[0], out[1], out[2]};
}

// Here 1.0 means full ink, the reverse of the stored samples. Inks 0.2, 0, 1 with black 0.5 leave
// white 0.5 and give 102, 128, 0.
RgbColor rgb_from_cmyk_ink_fractions(double c, double m, double y, double k) noexcept {
    const double white = 1.0 - clamp_ink(k);
    return {unit_to_byte_rounded((1.0 - clamp_ink(c)) * white), unit_to_byte_rounded((1.0 - clamp_ink(m)) * white),
            unit_to_byte_rounded((1.0 - clamp_ink(y)) * white)};
}

// Handles the whole target, with no pixel count to pass in. Gray without a transform and modes
// other than gray, CMYK and Lab store their planes directly; the rest are converted in chunks.
void convert_16_bit_color_planes_to_rgb(PixelBuffer& target, const std::vector<std::vector<std::uint8_t>>& planes,
                                        std::uint16_t mode, const CmykColorConverter& converter) {
    const PixelFormat format = target.format();
    if (format.depth != BitDepth::u16 || format.channel_count < 3) {
        throw std::invalid_argument("PSD channel depth does not match the document");
    }
    const bool gray_like = is_grayscale_color_mode(mode);
    if (gray_like && converter.gray_transform == nullptr) {
        // The one gray plane goes to all three channels; with no planes the target is left as it
        // was.
        if (!planes.empty()) {
            for (std::size_t channel = 0; channel < 3; ++channel) {
                store_native_plane(target, channel, planes[0], 16);
            }
        }
        return;
    }
    // Also selects the conversion in the loop below: 1 is gray, 3 Lab and 4 CMYK, so another mode
    // with one of these counts would need its own flag.
    std::size_t samples_per_pixel = 0;
    std::optional<LabToRgbTransform> lab;
    if (gray_like) {
        samples_per_pixel = 1;
    } else if (is_cmyk_color_mode(mode)) {
        samples_per_pixel = 4;
    } else if (is_lab_color_mode(mode)) {
        samples_per_pixel = 3;
        lab = LabToRgbTransform::create();
        if (!lab) {
            throw std::bad_alloc();
        }
    } else {
        // Planes are taken as R, G, B in order; a channel without a plane is not written.
        for (std::size_t channel = 0; channel < 3 && channel < planes.size(); ++channel) {
            store_native_plane(target, channel, planes[channel], 16);
        }
        return;
    }

    const std::size_t pixels = static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height());
    if (pixels == 0) {
        return;
    }
    auto* base = reinterpret_cast<std::uint16_t*>(target.data().data());
    const std::size_t stride = format.channel_count;
    const std::size_t chunk = std::min(pixels, kChunkPixels);
    // Scratch is sized for the first chunk, which is the largest, and reused for the others.
    std::vector<std::uint16_t> in(chunk * samples_per_pixel);
    std::vector<std::uint16_t> rgb(chunk * 3);
    for (std::size_t first = 0; first < pixels; first += kChunkPixels) {
        const std::size_t n = std::min(kChunkPixels, pixels - first);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t s = 0; s < samples_per_pixel; ++s) {
                in[i * samples_per_pixel + s] = be16_sample(planes, s, first + i);
            }
        }
        if (samples_per_pixel == 1) {
            converter.gray_transform->convert16(in.data(), rgb.data(), n);
        } else if (samples_per_pixel == 3) {
            lab->convert16(in.data(), rgb.data(), n);
        } else if (converter.cmyk_transform != nullptr) {
            converter.cmyk_transform->convert16(in.data(), rgb.data(), n);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t k = in[i * 4 + 3];
                for (std::size_t c = 0; c < 3; ++c) {
                    // Rounds to nearest: 1 × 32768 gives 1, where truncation would give 0. `k` is
                    // unsigned 32-bit because 65535 × 65535 + 32767 fits that type but not a
                    // signed one.
                    rgb[i * 3 + c] = static_cast<std::uint16_t>((in[i * 4 + c] * k + 32767u) / 65535u);
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // `stride` counts 16-bit samples here, not bytes, because `base` is a 16-bit pointer.
            std::memcpy(base + (first + i) * stride, rgb.data() + i * 3, 3 * sizeof(std::uint16_t));
        }
    }
}

// The first three planes become R, G and B without any ink conversion.
void convert_multichannel_planes_to_rgb(PixelBuffer& target, const std::vector<std::vector<std::uint8_t>>& planes,
                                        std::size_t count) {
    const Target8 out = rgb8_target(target, count);
    if (out.count == 0) {
        return;
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // A plane is compared with the requested count, not the capped one, and a mismatch rejects
        // it whole. A file with two planes thus gets blue 255 in every pixel written.
        const bool usable = channel < planes.size() && !planes[channel].empty() && planes[channel].size() == count;
        for (std::size_t i = 0; i < out.count; ++i) {
            out.base[i * out.stride + channel] = usable ? planes[channel][i] : 255;
        }
    }
}

}  // namespace velmor::psd
