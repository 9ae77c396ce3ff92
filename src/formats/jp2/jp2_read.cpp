/*
 * Recognises JPEG 2000 input by its first bytes and turns it into a document with one RGBA pixel
 * layer. read_jp2 picks the OpenJPEG format with the same prefix tests that sniff uses, reads the
 * header, checks its sizes and decodes after that. interpretation_of then decides what the
 * components mean, and convert_pixels pulls them through one ComponentReader per component, which
 * hides subsampling, sign and precision. Output has 8 or 16 bits per channel, chosen from the
 * first component. Failures are thrown as std::runtime_error.
 */
#include "formats/jp2/jp2_codec.h"
#include "formats/jp2/jp2_library_p.h"

#include "formats/file_extension.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace velmor::jp2 {
namespace {

using detail::Decompression;

constexpr std::array<std::uint8_t, 12> kJp2Signature{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                     0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<std::uint8_t, 4> kCodestreamStart{0xFF, 0x4F, 0xFF, 0x51};

constexpr const char* kNotJp2 = "This file is not a JPEG 2000 image";
constexpr const char* kDecoderNotCreated = "The JPEG 2000 decoder could not be created";
constexpr const char* kDamaged = "The JPEG 2000 file is damaged or truncated";
constexpr const char* kNotDecoded = "The JPEG 2000 image could not be decoded";
constexpr const char* kBadLayout = "This JPEG 2000 image has a channel layout Velmor does not read";
constexpr const char* kTooLarge = "The JPEG 2000 image is too large to open";
constexpr const char* kCmykWarning = "CMYK JPEG 2000 image: converted to RGB with a plain ink mix";

// All components decoded at once must stay within this many samples.
constexpr std::uint64_t kMaxDecodedSamples = std::uint64_t{1} << 30;

bool is_jp2_file(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= kJp2Signature.size() && std::equal(kJp2Signature.begin(), kJp2Signature.end(), bytes.begin());
}

bool is_codestream(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= kCodestreamStart.size() &&
           std::equal(kCodestreamStart.begin(), kCodestreamStart.end(), bytes.begin());
}

// The upper bound keeps the 64-bit shifts in ComponentReader in range; the lower one keeps its
// shift by precision - 1 from going negative.
bool precision_ok(const opj_image_comp_t& component) noexcept {
    return component.prec >= 1 && component.prec <= 32;
}

// The header's layout, before any sample is decoded.
void check_header(const opj_image_t& image) {
    if (image.numcomps < 1 || image.numcomps > 4 || image.comps == nullptr) {
        throw std::runtime_error(kBadLayout);
    }
    const opj_image_comp_t& first = image.comps[0];
    // The first component sets the output size. Sizes up to 65535 fit an int, which convert_pixels
    // relies on when it casts them.
    if (first.w < 1 || first.w > 65535 || first.h < 1 || first.h > 65535 || !precision_ok(first)) {
        throw std::runtime_error(kBadLayout);
    }
    std::uint64_t samples = 0;
    for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
        const opj_image_comp_t& component = image.comps[k];
        // Later components may differ in size from the first but not be empty: ComponentReader
        // clamps to w - 1 and h - 1, which would wrap around at zero.
        if (component.w == 0 || component.h == 0 || !precision_ok(component)) {
            throw std::runtime_error(kBadLayout);
        }
        // Widened before multiplying, as a 32-bit product can wrap. Four components of 20000 x
        // 15000 add up to 1,200,000,000 samples and are refused against the limit of
        // 1,073,741,824; three make 900,000,000 and pass.
        samples += std::uint64_t{component.w} * component.h;
    }
    if (samples > kMaxDecodedSamples) {
        throw std::runtime_error(kTooLarge);
    }
}

// The samples themselves, after decoding.
void check_decoded(const opj_image_t& image) {
    for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
        if (image.comps[k].data == nullptr) {
            throw std::runtime_error(kBadLayout);
        }
    }
}

enum class Interpretation { gray, rgb, ycc, cmyk };

// The order of the tests matters. One or two components are gray whatever colour space is
// declared, so the code below can count on at least three. CMYK needs four components; with three
// it ends up as rgb.
Interpretation interpretation_of(const opj_image_t& image) noexcept {
    if (image.numcomps <= 2) {
        return Interpretation::gray;
    }
    if (image.color_space == OPJ_CLRSPC_CMYK && image.numcomps == 4) {
        return Interpretation::cmyk;
    }
    if (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC) {
        return Interpretation::ycc;
    }
    const opj_image_comp_t& second = image.comps[1];
    // With no declared space, a subsampled second component is taken as chroma, since RGB planes
    // are normally stored at equal resolution.
    if (image.color_space == OPJ_CLRSPC_UNKNOWN && (second.dx > 1 || second.dy > 1)) {
        return Interpretation::ycc;
    }
    return Interpretation::rgb;
}

// Reads one component at output resolution, replicating subsampled samples
// and scaling them to 0..M.
class ComponentReader {
public:
    // Works out the source column for each output x once, so at() does a plain lookup per pixel.
    // With dx = 2, a width of 5 and a component 3 wide, the columns are 0, 0, 1, 1, 2. The clamp
    // to w - 1 repeats the last column when the component is narrower than the division expects.
    ComponentReader(const opj_image_comp_t& component, int width, std::int64_t output_max)
        : component_(component), output_max_(output_max), columns_(static_cast<std::size_t>(width)) {
        const std::uint32_t dx = component.dx == 0 ? 1 : component.dx;
        dy_ = component.dy == 0 ? 1 : component.dy;
        for (int x = 0; x < width; ++x) {
            columns_[static_cast<std::size_t>(x)] = std::min<std::uint32_t>(static_cast<std::uint32_t>(x) / dx, component.w - 1);
        }
        const std::uint32_t precision = component.prec;
        input_max_ = (std::int64_t{1} << precision) - 1;
        // Signed samples are shifted up to start at zero: at 8 bits the offset is 128, so
        // -128..127 becomes 0..255.
        offset_ = component.sgnd ? (std::int64_t{1} << (precision - 1)) : 0;
    }

    // Must run before at() for that row; row_ is null until the first call.
    void select_row(int y) noexcept {
        const std::uint32_t row = std::min<std::uint32_t>(static_cast<std::uint32_t>(y) / dy_, component_.h - 1);
        row_ = component_.data + std::size_t{row} * component_.w;
    }

    [[nodiscard]] std::int64_t at(int x) const noexcept {
        std::int64_t value = std::int64_t{row_[columns_[static_cast<std::size_t>(x)]]} + offset_;
        value = std::clamp<std::int64_t>(value, 0, input_max_);
        if (input_max_ == output_max_) {
            return value;
        }
        // Adding half the divisor rounds to nearest. A 12-bit 2048 going to 16 bits gives (2048 *
        // 65535 + 2047) / 4095 = 32776. Even a 32-bit sample times 65535 stays below 2^48, so the
        // product fits.
        return (value * output_max_ + input_max_ / 2) / input_max_;
    }

private:
    // Refers into the image, which must outlive the reader.
    const opj_image_comp_t& component_;
    std::int64_t output_max_;
    std::int64_t input_max_ = 0;
    std::int64_t offset_ = 0;
    std::uint32_t dy_ = 1;
    std::vector<std::uint32_t> columns_;
    const OPJ_INT32* row_ = nullptr;
};

std::int64_t round_clamped(float value, std::int64_t output_max) noexcept {
    const auto rounded = static_cast<std::int64_t>(std::round(value));
    return std::clamp<std::int64_t>(rounded, 0, output_max);
}

PixelBuffer convert_pixels(const opj_image_t& image, Interpretation interpretation, BitDepth depth) {
    const int width = static_cast<int>(image.comps[0].w);
    const int height = static_cast<int>(image.comps[0].h);
    const std::int64_t m = depth == BitDepth::u16 ? 65535 : 255;
    const int count = static_cast<int>(image.numcomps);

    std::vector<ComponentReader> readers;
    readers.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        readers.emplace_back(image.comps[k], width, m);
    }

    PixelBuffer pixels(width, height, with_bit_depth(PixelFormat::rgba8(), depth));
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    // The zero point of chroma: 128 for 8 bits, 32768 for 16.
    const float offset = static_cast<float>(m + 1) * 0.5f;
    std::size_t at = 0;
    // Appends one channel and moves on, so the order of the store calls below is the RGBA order in
    // the buffer. This relies on rows lying back to back without padding.
    const auto store = [&](std::int64_t value) {
        if (depth == BitDepth::u16) {
            const auto sample = static_cast<std::uint16_t>(value);
            std::memcpy(bytes.data() + at, &sample, sizeof sample);
            at += sizeof sample;
        } else {
            bytes[at++] = static_cast<std::uint8_t>(value);
        }
    };

    for (int y = 0; y < height; ++y) {
        for (ComponentReader& reader : readers) {
            reader.select_row(y);
        }
        for (int x = 0; x < width; ++x) {
            std::int64_t s[4] = {0, 0, 0, m};
            for (int k = 0; k < count; ++k) {
                s[k] = readers[static_cast<std::size_t>(k)].at(x);
            }
            switch (interpretation) {
            case Interpretation::gray:
                store(s[0]);
                store(s[0]);
                store(s[0]);
                store(count == 2 ? s[1] : m);
                break;
            case Interpretation::rgb:
                store(s[0]);
                store(s[1]);
                store(s[2]);
                store(count == 4 ? s[3] : m);
                break;
            case Interpretation::ycc: {
                const float luma = static_cast<float>(s[0]);
                const float cb = static_cast<float>(s[1]) - offset;
                const float cr = static_cast<float>(s[2]) - offset;
                // At 8 bits, Y = 100, Cb = 128, Cr = 178 gives cr = 50 and stores 170, 64, 100.
                store(round_clamped(cr * 1.402f + luma, m));
                store(round_clamped(cr * -0.714136f + (cb * -0.344136f + luma), m));
                store(round_clamped(cb * 1.772f + luma, m));
                store(count == 4 ? s[3] : m);
                break;
            }
            case Interpretation::cmyk:
                // Each ink is darkened in proportion to black. C = 100 and K = 55 at 8 bits gives
                // 155 * 200 / 255 = 121, rounded down. The fourth component is used up as ink, so
                // alpha is opaque.
                store((m - s[0]) * (m - s[3]) / m);
                store((m - s[1]) * (m - s[3]) / m);
                store((m - s[2]) * (m - s[3]) / m);
                store(m);
                break;
            }
        }
    }
    return pixels;
}

}  // namespace

const std::vector<std::string>& jp2_extensions() {
    static const std::vector<std::string> extensions{"jp2", "j2k", "j2c", "jpc", "jpx", "jpf"};
    return extensions;
}

bool is_jp2_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = jp2_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return is_jp2_file(bytes) || is_codestream(bytes);
}

FormatReadResult read_jp2(std::span<const std::uint8_t> bytes) {
    OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2;
    if (is_jp2_file(bytes)) {
        format = OPJ_CODEC_JP2;
    } else if (is_codestream(bytes)) {
        format = OPJ_CODEC_J2K;
    } else {
        throw std::runtime_error(kNotJp2);
    }

    Decompression decompression(bytes, format, kDecoderNotCreated);
    if (!decompression.read_header()) {
        throw detail::failure(kDamaged, decompression.error());
    }
    // Sizes come from the header: refuse them before OpenJPEG allocates the samples.
    check_header(*decompression.image());
    if (!decompression.decode()) {
        throw detail::failure(kNotDecoded, decompression.error());
    }
    const opj_image_t& image = *decompression.image();
    // Checked again because convert_pixels works from the description as it stands after decoding.
    check_header(image);
    check_decoded(image);

    // From 9 bits up the output is 16-bit. The other components follow this choice even when their
    // own precision differs, since ComponentReader scales to the common maximum.
    const BitDepth depth = image.comps[0].prec >= 9 ? BitDepth::u16 : BitDepth::u8;
    const Interpretation interpretation = interpretation_of(image);
    PixelBuffer pixels = convert_pixels(image, interpretation, depth);

    FormatReadResult result;
    result.document = Document(pixels.width(), pixels.height(), pixels.format());
    result.document.color_state().depth = depth;
    // The bytes are copied, as the image is freed with the decompression when this function
    // returns.
    if (image.icc_profile_buf != nullptr && image.icc_profile_len != 0) {
        result.document.color_state().icc_profile.assign(image.icc_profile_buf,
                                                         image.icc_profile_buf + image.icc_profile_len);
    }
    result.document.add_pixel_layer("Background", std::move(pixels));
    if (interpretation == Interpretation::cmyk) {
        result.warnings.emplace_back(kCmykWarning);
    }
    return result;
}

}  // namespace velmor::jp2
