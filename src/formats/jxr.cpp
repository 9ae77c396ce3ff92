/*
 * Recognises JPEG XR by extension or by its first four bytes, refuses to read or write it, and
 * maps linear RGBA floats to 8-bit sRGB. The document overloads of write_jxr flatten the picture
 * and look for transparency, then end in the pixel overload, which throws, so an empty document is
 * reported before the missing codec is. In the tone map each colour sample passes
 * highlight_rolloff, srgb_encode_unit and to_byte in that order, because each step relies on the
 * range the one before it leaves.
 */
#include "formats/jxr.h"

#include "formats/file_bytes.h"
#include "formats/file_extension.h"
#include "formats/flatten.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmor::jxr {
namespace {

constexpr const char* kSaveUnavailable = "JPEG XR images can only be saved on Windows.";

// The input must already lie in 0..1 and not be NaN, since nothing is checked before the narrowing
// cast. It rounds to nearest, so 0.5 gives 127.5 and then 128.
std::uint8_t to_byte(float unit) noexcept {
    return static_cast<std::uint8_t>(std::lround(unit * 255.0f));
}

float srgb_encode_unit(float v) noexcept {
    // The sRGB curve is a straight line near black and a power above it: 0.5 encodes to about
    // 0.735, which to_byte turns into 188.
    const float encoded = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return std::clamp(encoded, 0.0f, 1.0f);
}

}  // namespace

const std::vector<std::string>& jxr_extensions() {
    static const std::vector<std::string> extensions{"jxr", "wdp", "hdp"};
    return extensions;
}

bool is_jxr_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = jxr_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool is_available() noexcept { return false; }

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 4 && bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0xBC && bytes[3] != 0;
}

float highlight_rolloff(float x) noexcept {
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends
    // here.
    if (!(x > 0.0f)) {
        return 0.0f;
    }
    if (x <= 0.5f) {
        return x;
    }
    // Infinity would make the quotient below infinity over infinity, which is NaN.
    if (std::isinf(x)) {
        return 1.0f;
    }
    // This k makes the curve reach exactly 1 at x = 12.5: with t = 12, t * k / (t + k) is 0.5. The
    // slope at t = 0 is 1, so the curve joins the straight part without a kink. For x = 1 the
    // result is about 0.755.
    constexpr float k = 12.0f / 23.0f;
    const float t = x - 0.5f;
    return std::clamp(0.5f + t * k / (t + k), 0.0f, 1.0f);
}

std::vector<std::uint8_t> tone_map_scrgb_to_rgba8(std::span<const float> pixels, int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("JPEG XR tone map input has no pixels");
    }
    const std::uint64_t pixel_count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Dividing the sample count avoids multiplying pixel_count by 4, which could overflow for huge
    // dimensions.
    if (pixels.size() / 4 < pixel_count) {
        throw std::runtime_error("JPEG XR tone map input buffer is too small");
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixel_count) * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(pixel_count); ++i) {
        const float* in = pixels.data() + i * 4;
        std::uint8_t* o = out.data() + i * 4;
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(highlight_rolloff(in[c]), 0.0f, 1.0f);
            o[c] = to_byte(srgb_encode_unit(v));
        }
        // NaN is tested first because clamp would hand it on to the rounding.
        o[3] = std::isnan(in[3]) ? std::uint8_t{255} : to_byte(std::clamp(in[3], 0.0f, 1.0f));
    }
    return out;
}

std::vector<std::uint8_t> write_jxr(std::span<const std::uint8_t>, int, int, bool, double, double,
                                    const WriteOptions&) {
    throw std::runtime_error(kSaveUnavailable);
}

std::vector<std::uint8_t> write_jxr(const Document& document, const WriteOptions& options) {
    // The flattening refuses an empty canvas with its own words; this format's come first.
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error("Cannot write an empty document as JPEG XR");
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    if (flat.empty()) {
        throw std::runtime_error("Cannot write an empty document as JPEG XR");
    }
    const std::span<const std::uint8_t> pixels = flat.data();
    bool has_alpha = false;
    for (std::size_t i = 3; i < pixels.size() && !has_alpha; i += 4) {
        has_alpha = pixels[i] < 255;
    }
    return write_jxr(pixels, flat.width(), flat.height(), has_alpha, document.print_settings().horizontal_resolution,
                     document.print_settings().vertical_resolution, options);
}

std::vector<std::uint8_t> write_jxr(const Document& document) { return write_jxr(document, WriteOptions{}); }

void write_jxr_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options) {
    const std::vector<std::uint8_t> bytes = write_jxr(document, options);
    formats::write_file_bytes(file, bytes, "JPEG XR");
}

FormatReadResult read_jxr(std::span<const std::uint8_t>) {
    throw std::runtime_error("JPEG XR images can only be opened on Windows.");
}

}  // namespace velmor::jxr
