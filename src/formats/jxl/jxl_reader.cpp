/*
 * Decodes a JPEG XL file into a document, one layer per frame. The decoder's events drive a loop:
 * the basic info fixes the frame shape, the colour event then fixes the plan for sample type and
 * output space, and each finished frame is converted by that plan from a shared buffer. Later
 * steps rely on the earlier ones, so the plan must exist before a buffer is requested. If decoding
 * in the file's own colour space fails, the whole file is decoded a second time with an sRGB
 * target. Other failures surface as runtime errors.
 */
#include "formats/jxl/jxl_codec.h"

#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "formats/animation_frames.h"
#include "formats/file_bytes.h"
#include "formats/file_extension.h"
#include "formats/hdr_transfer.h"
#include "formats/hdr_transfer_p.h"
#include "formats/jxl/jxl_library_p.h"
#include "formats/jxr.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace velmor::jxl {
namespace {

using detail::DecoderPtr;

// A frame may hold 268,435,456 pixels, which is exactly 16384 x 16384; all frames together may
// hold four times that.
constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kMaxTotalPixels = std::uint64_t{1} << 30;
constexpr double kReferenceWhiteNits = 203.0;

// A decoder error after the pixels were requested in the file's own space;
// the file is then decoded again with an sRGB target.
struct SourceSpaceTargetFailed {};

struct DecodedFrame {
    PixelBuffer pixels;
    std::uint32_t delay_ms = 0;
};

[[noreturn]] void fail_damaged() { throw std::runtime_error("The JPEG XL file is damaged or not supported"); }

// Sixteen characters hold any 32-bit int with its sign. to_chars writes no terminator, so the
// returned end pointer delimits the number.
std::string default_frame_name(int index, std::uint32_t delay_ms) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    return "Frame " + std::string(digits, end) + " " + animation::format_delay_seconds_token(delay_ms);
}

// Known primaries come from constants, others from the xy values stored in the file. The white
// point is filled in separately because a file can combine any primaries with any white, so the
// second switch overwrites whatever white the first one left.
hdr::Chromaticities chromaticities_of(const JxlColorEncoding& encoding) {
    hdr::Chromaticities c;
    switch (encoding.primaries) {
    case JXL_PRIMARIES_SRGB: c = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.0, 0.0}; break;
    case JXL_PRIMARIES_2100: c = hdr::kBt2020Primaries; break;
    case JXL_PRIMARIES_P3: c = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.0, 0.0}; break;
    default:
        c = {encoding.primaries_red_xy[0],   encoding.primaries_red_xy[1], encoding.primaries_green_xy[0],
             encoding.primaries_green_xy[1], encoding.primaries_blue_xy[0], encoding.primaries_blue_xy[1],
             0.0,                            0.0};
        break;
    }
    switch (encoding.white_point) {
    case JXL_WHITE_POINT_D65: c.white_x = 0.3127; c.white_y = 0.3290; break;
    case JXL_WHITE_POINT_E: c.white_x = 1.0 / 3.0; c.white_y = 1.0 / 3.0; break;
    case JXL_WHITE_POINT_DCI: c.white_x = 0.314; c.white_y = 0.351; break;
    default: c.white_x = encoding.white_point_xy[0]; c.white_y = encoding.white_point_xy[1]; break;
    }
    return c;
}

// libjxl 0.7 has no colour management in its decoder: it converts XYB
// images to any encoded space, but pixels stored in their own space come out
// in that space. This turns such float samples into linear sRGB (1.0 = SDR
// white, or 203 cd/m² for PQ and HLG) from the file's encoded colour.
struct SourceToLinear {
    JxlTransferFunction transfer = JXL_TRANSFER_FUNCTION_SRGB;
    double gamma = 1.0;  // the encoding exponent, as libjxl stores it
    bool apply_matrix = false;
    hdr::Matrix matrix{};
    // Weights of the three channels in the luminance, used for the HLG system gamma; grayscale
    // puts the full weight on the first.
    std::array<double, 3> luminance{};
    double hlg_gain = 0.0;  // display peak / 203
};

// Gives linear light for one sample. PQ is absolute, so 203 cd/m² comes out as 1.0. HLG yields
// only scene light here, because its display step needs all channels of the pixel and follows in
// to_linear_srgb.
double linearize(double v, const SourceToLinear& to) noexcept {
    switch (to.transfer) {
    case JXL_TRANSFER_FUNCTION_LINEAR: return v;
    case JXL_TRANSFER_FUNCTION_PQ: return hdr::pq_signal_to_nits(v) / kReferenceWhiteNits;
    case JXL_TRANSFER_FUNCTION_HLG: return hdr::hlg_signal_to_scene(v);
    default: break;
    }
    // Mirrored at 0 so extended-range float samples keep their sign.
    const double a = std::abs(v);
    double linear;
    switch (to.transfer) {
    case JXL_TRANSFER_FUNCTION_709: linear = a < 0.081 ? a / 4.5 : std::pow((a + 0.099) / 1.099, 1.0 / 0.45); break;
    // libjxl stores the encoding exponent, so decoding uses its inverse: with 0.5 stored, a sample
    // of 0.5 becomes 0.25. An exponent that is not positive leaves the sample unchanged, which
    // avoids a division by zero.
    case JXL_TRANSFER_FUNCTION_GAMMA: linear = to.gamma > 0.0 ? std::pow(a, 1.0 / to.gamma) : a; break;
    case JXL_TRANSFER_FUNCTION_DCI: linear = std::pow(a, 2.6); break;
    // The sRGB curve also serves every transfer function that has no case of its own, including an
    // unknown one.
    default: linear = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4); break;
    }
    return v < 0.0 ? -linear : linear;
}

SourceToLinear source_to_linear(const JxlColorEncoding& encoding, const JxlBasicInfo& info) {
    SourceToLinear to;
    to.transfer = encoding.transfer_function;
    to.gamma = encoding.gamma;
    const hdr::Chromaticities c = chromaticities_of(encoding);
    // Colour that already has sRGB primaries and a D65 white needs no matrix, and grayscale has no
    // primaries to convert.
    to.apply_matrix = encoding.color_space == JXL_COLOR_SPACE_RGB &&
                      !(encoding.primaries == JXL_PRIMARIES_SRGB && encoding.white_point == JXL_WHITE_POINT_D65);
    if (to.apply_matrix) {
        to.matrix = hdr::linear_to_srgb_matrix(c);
    }
    to.luminance = encoding.color_space == JXL_COLOR_SPACE_RGB ? hdr::detail::rgb_luminance_row(c)
                                                               : std::array<double, 3>{1.0, 0.0, 0.0};
    // HLG is relative to its display: the intensity target is that display's peak.
    to.hlg_gain = (info.intensity_target > 0.0f ? info.intensity_target : 1000.0) / kReferenceWhiteNits;
    return to;
}

// In place on one pixel's colour; `gray` uses rgb[0] only.
void to_linear_srgb(std::array<double, 3>& rgb, bool gray, const SourceToLinear& to) noexcept {
    const int count = gray ? 1 : 3;
    for (int c = 0; c < count; ++c) {
        rgb[static_cast<std::size_t>(c)] = linearize(rgb[static_cast<std::size_t>(c)], to);
    }
    if (to.transfer == JXL_TRANSFER_FUNCTION_HLG) {
        // BT.2100 system gamma of 1.2, as for the 1000 cd/m² reference display.
        const double ys = gray ? rgb[0]
                               : to.luminance[0] * rgb[0] + to.luminance[1] * rgb[1] + to.luminance[2] * rgb[2];
        // One common factor for all channels keeps their ratios. With a gain of 4.93, a luminance
        // of 1.0 gives k = 4.93 and 0.5 gives about 4.29. Zero or negative luminance yields black,
        // since a negative base would make pow return NaN.
        const double k = ys > 0.0 ? std::pow(ys, 1.2 - 1.0) * to.hlg_gain : 0.0;
        for (int c = 0; c < count; ++c) {
            rgb[static_cast<std::size_t>(c)] *= k;
        }
    }
    // The matrix must come after the HLG step, whose luminance weights belong to the file's own
    // primaries.
    if (!gray && to.apply_matrix) {
        const hdr::Matrix& m = to.matrix;
        // The copy is needed because each result uses all three inputs, and writing rgb[0] would
        // otherwise spoil the next two rows.
        const std::array<double, 3> in = rgb;
        rgb[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
        rgb[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
        rgb[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
    }
}

enum class Output {
    copy,             // 8- or 16-bit samples as decoded
    linear_float,     // 32-bit linear sRGB
    tone_mapped,      // linear floats brought to 8-bit sRGB
    gray_from_float,  // float gray in the file's curve re-encoded as sRGB gray
};

struct Plan {
    // The sample type asked of libjxl. It can differ from the depth below: gray_from_float
    // requests floats but stores 8- or 16-bit samples.
    JxlDataType request = JXL_TYPE_UINT8;
    BitDepth depth = BitDepth::u8;  // of the decoded frames
    Output output = Output::copy;
    // Multiplies linear colour, not alpha; the integer outputs ignore it.
    double scale = 1.0;
    // Empty when the decoder's samples are used without a transfer or matrix step here.
    std::optional<SourceToLinear> to_linear;
    // Set when libjxl was told to deliver the file's own space; a decoder error then triggers the
    // second attempt.
    bool source_space_target = false;
};

struct FrameShape {
    int width = 0;
    int height = 0;
    bool gray = false;
    bool alpha = false;
};

// The check follows the narrowing, so a double that is finite but too large for a float is
// replaced by 0 too.
float finite_or_zero(double v) noexcept {
    const auto f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Copies the bytes instead of casting the pointer, so neither alignment nor aliasing rules are
// broken.
float sample_f32(const std::uint8_t* p) noexcept {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The linear colour of one decoded float pixel, before the scale.
std::array<double, 3> float_color(const std::uint8_t* pixel, const FrameShape& shape, const Plan& plan) noexcept {
    std::array<double, 3> rgb{};
    rgb[0] = sample_f32(pixel);
    if (!shape.gray) {
        rgb[1] = sample_f32(pixel + 4);
        rgb[2] = sample_f32(pixel + 8);
    }
    if (plan.to_linear) {
        to_linear_srgb(rgb, shape.gray, *plan.to_linear);
    }
    // Grayscale is spread over three channels only after the conversion, so the transfer curve is
    // evaluated once per pixel.
    if (shape.gray) {
        rgb[1] = rgb[2] = rgb[0];
    }
    return rgb;
}

// Turns one tightly packed decoder frame into an RGB or RGBA buffer, repeating gray samples three
// times. The strides must match the pixel format requested in decode_jxl. For example, 16-bit RGBA
// has 8 bytes per pixel with alpha at byte 6, while float gray with alpha also has 8 but alpha at
// byte 4.
PixelBuffer convert_frame(const std::uint8_t* source, const FrameShape& shape, const Plan& plan) {
    const int in_channels = (shape.gray ? 1 : 3) + (shape.alpha ? 1 : 0);
    const std::uint16_t out_channels = shape.alpha ? 4 : 3;
    const std::size_t in_sample = plan.request == JXL_TYPE_FLOAT ? 4 : plan.request == JXL_TYPE_UINT16 ? 2 : 1;
    const std::size_t in_pixel = in_sample * static_cast<std::size_t>(in_channels);
    const std::size_t in_stride = in_pixel * static_cast<std::size_t>(shape.width);
    const std::size_t alpha_offset = in_sample * static_cast<std::size_t>(shape.gray ? 1 : 3);

    // The tone mapper takes the whole image as float RGBA, so this output is collected in an
    // intermediate buffer first instead of being written pixel by pixel.
    if (plan.output == Output::tone_mapped) {
        std::vector<float> rgba(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height) * 4);
        // Each band writes only its own rows, so the bands need no locking.
        parallel_for_row_bands(shape.height, 16, 32, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* row = source + static_cast<std::size_t>(y) * in_stride;
                float* out = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(shape.width) * 4;
                for (int x = 0; x < shape.width; ++x, out += 4) {
                    const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * in_pixel;
                    const std::array<double, 3> rgb = float_color(pixel, shape, plan);
                    for (int c = 0; c < 3; ++c) {
                        out[c] = static_cast<float>(rgb[static_cast<std::size_t>(c)] * plan.scale);
                    }
                    out[3] = shape.alpha ? sample_f32(pixel + alpha_offset) : 1.0f;
                }
            }
        });
        const std::vector<std::uint8_t> mapped = jxr::tone_map_scrgb_to_rgba8(rgba, shape.width, shape.height);
        PixelBuffer buffer(shape.width, shape.height, {ColorMode::rgb, BitDepth::u8, out_channels});
        std::uint8_t* out = buffer.data().data();
        for (std::size_t i = 0, n = static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height);
             i < n; ++i) {
            // Mapped pixels are 4 bytes apart whatever the output has. Without alpha only 3 bytes
            // are copied, which drops the opaque fourth channel.
            std::memcpy(out + i * out_channels, mapped.data() + i * 4, out_channels);
        }
        return buffer;
    }

    const BitDepth out_depth = plan.output == Output::linear_float ? BitDepth::f32 : plan.depth;
    PixelBuffer buffer(shape.width, shape.height, {ColorMode::rgb, out_depth, out_channels});
    std::uint8_t* target = buffer.data().data();
    const std::size_t out_sample = bytes_per_channel(out_depth);
    const std::size_t out_pixel = out_sample * out_channels;
    const std::size_t out_stride = out_pixel * static_cast<std::size_t>(shape.width);

    parallel_for_row_bands(shape.height, 16, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* row = source + static_cast<std::size_t>(y) * in_stride;
            std::uint8_t* out_row = target + static_cast<std::size_t>(y) * out_stride;
            for (int x = 0; x < shape.width; ++x) {
                const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * in_pixel;
                std::uint8_t* out = out_row + static_cast<std::size_t>(x) * out_pixel;
                switch (plan.output) {
                // Request and depth match for this output, so samples are copied bit for bit
                // without rounding.
                case Output::copy:
                    for (int c = 0; c < 3; ++c) {
                        std::memcpy(out + static_cast<std::size_t>(c) * out_sample,
                                    pixel + (shape.gray ? 0 : static_cast<std::size_t>(c) * in_sample), out_sample);
                    }
                    if (shape.alpha) {
                        std::memcpy(out + 3 * out_sample, pixel + alpha_offset, out_sample);
                    }
                    break;
                case Output::linear_float: {
                    const std::array<double, 3> rgb = float_color(pixel, shape, plan);
                    float values[4];
                    for (int c = 0; c < 3; ++c) {
                        // Colour is not clamped, so highlights above 1.0 and negative values from
                        // outside the sRGB gamut survive; only alpha is limited to 0..1.
                        values[c] = finite_or_zero(rgb[static_cast<std::size_t>(c)] * plan.scale);
                    }
                    values[3] = shape.alpha ? std::clamp(finite_or_zero(sample_f32(pixel + alpha_offset)), 0.0f, 1.0f)
                                            : 1.0f;
                    // out_pixel is 12 bytes without alpha, which leaves values[3] out of the copy.
                    std::memcpy(out, values, out_pixel);
                    break;
                }
                case Output::gray_from_float: {
                    const std::array<double, 3> rgb = float_color(pixel, shape, plan);
                    // NaN and infinity are replaced by black before encoding, since lround has no
                    // defined result for them. An encoded 0.5 is stored as 32768 at 16 bits and as
                    // 128 at 8 bits, because lround rounds halves away from zero.
                    const double encoded = srgb_encode(std::isfinite(rgb[0]) ? rgb[0] : 0.0);
                    const double alpha =
                        shape.alpha ? std::clamp(static_cast<double>(finite_or_zero(sample_f32(pixel + alpha_offset))),
                                                 0.0, 1.0)
                                    : 1.0;
                    if (out_depth == BitDepth::u16) {
                        const auto v = static_cast<std::uint16_t>(std::lround(encoded * 65535.0));
                        const std::uint16_t values[4] = {v, v, v, static_cast<std::uint16_t>(std::lround(alpha * 65535.0))};
                        std::memcpy(out, values, out_pixel);
                    } else {
                        const auto v = static_cast<std::uint8_t>(std::lround(encoded * 255.0));
                        const std::uint8_t values[4] = {v, v, v, static_cast<std::uint8_t>(std::lround(alpha * 255.0))};
                        std::memcpy(out, values, out_pixel);
                    }
                    break;
                }
                // Handled by the early return above; the case only keeps the switch complete.
                case Output::tone_mapped: break;
                }
            }
        }
    });
    return buffer;
}

JxlColorEncoding srgb_encoding(bool gray, bool linear) {
    JxlColorEncoding encoding{};
    if (linear) {
        JxlColorEncodingSetToLinearSRGB(&encoding, gray ? JXL_TRUE : JXL_FALSE);
    } else {
        JxlColorEncodingSetToSRGB(&encoding, gray ? JXL_TRUE : JXL_FALSE);
    }
    return encoding;
}

// Chooses the output space, sample type and depth once the colour encoding is known.
Plan plan_output(JxlDecoder* decoder, const JxlBasicInfo& info, bool gray, bool deep, bool try_source_space,
                 ReadResult& result) {
    JxlColorEncoding original{};
    // Fails when the colour is described only by an ICC profile, and the branches below then have
    // no transfer function or primaries to work with.
    const bool have_encoded = JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                                 &original) == JXL_DEC_SUCCESS;
    const bool hdr = have_encoded && (original.transfer_function == JXL_TRANSFER_FUNCTION_PQ ||
                                      original.transfer_function == JXL_TRANSFER_FUNCTION_HLG);
    const bool is_float = info.exponent_bits_per_sample != 0;
    // A file that does not use its original profile is stored as XYB, which the decoder can
    // convert to a requested space. Otherwise the samples arrive in the file's own space, and any
    // conversion must happen here.
    const bool xyb = !info.uses_original_profile;
    const auto prefer = [&](const JxlColorEncoding& encoding) {
        return JxlDecoderSetPreferredColorProfile(decoder, &encoding) == JXL_DEC_SUCCESS;
    };

    Plan plan;
    // A 10-bit integer file is read as 16-bit when deep editing is on and as 8-bit when it is off.
    // Float files never count as wide.
    const bool wide = deep && info.bits_per_sample >= 9 && !is_float;
    plan.request = wide ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
    plan.depth = wide ? BitDepth::u16 : BitDepth::u8;

    // PQ and HLG go through floats even without deep editing and are then tone mapped to 8 bits.
    // An SDR float file without deep editing skips this branch and is requested as 8-bit samples.
    if (hdr || (is_float && deep)) {
        plan.request = JXL_TYPE_FLOAT;
        plan.depth = BitDepth::f32;
        plan.output = hdr && !deep ? Output::tone_mapped : Output::linear_float;
        if (xyb) {
            if (!prefer(srgb_encoding(gray, true))) {
                fail_damaged();
            }
            if (hdr && info.intensity_target > 0.0f) {
                // Rescales samples that are relative to the intensity target into multiples of 203
                // cd/m²: a target of 1000 gives about 4.93. The branch with to_linear keeps a
                // scale of 1, as linearize and the HLG gain already divide by 203.
                plan.scale = static_cast<double>(info.intensity_target) / kReferenceWhiteNits;
            }
        } else if (have_encoded) {
            plan.to_linear = source_to_linear(original, info);
        } else {
            // An ICC-only file stored in its own space: without colour
            // management here its samples stay as they are.
            result.pixels_in_file_space = true;
        }
    } else if (gray) {
        if (xyb) {
            if (!prefer(srgb_encoding(true, false))) {
                fail_damaged();
            }
        } else if (have_encoded && original.transfer_function != JXL_TRANSFER_FUNCTION_SRGB &&
                   original.transfer_function != JXL_TRANSFER_FUNCTION_UNKNOWN) {
            // Gray in another known curve, such as linear or a pure gamma, is read as floats and
            // re-encoded as sRGB gray. The depth chosen above stays, so only the intermediate
            // samples are float.
            plan.request = JXL_TYPE_FLOAT;
            plan.output = Output::gray_from_float;
            plan.to_linear = source_to_linear(original, info);
        } else if (!have_encoded) {
            result.pixels_in_file_space = true;
        }
    } else if (!xyb) {
        // The samples are kept as stored, so the result records that they are in the file's space
        // and not in sRGB.
        result.pixels_in_file_space = true;
    } else if (try_source_space && have_encoded) {
        // First attempt for XYB colour: the decoder is asked for the file's own encoding instead
        // of sRGB. The flag set below turns a later decoder error into a retry.
        if (!prefer(original)) {
            fail_damaged();
        }
        plan.source_space_target = true;
        result.pixels_in_file_space = true;
    } else {
        // libjxl 0.7 cannot target ICC bytes, which counts as a refused profile.
        if (!prefer(srgb_encoding(false, false))) {
            fail_damaged();
        }
    }
    return plan;
}

// Performs one complete decode. SourceSpaceTargetFailed can leave this function only when
// try_source_space is true, because only then can the plan carry the flag that raises it.
ReadResult decode_jxl(std::span<const std::uint8_t> bytes, const ReadOptions& options, bool try_source_space) {
    const JxlSignature signature = JxlSignatureCheck(bytes.data(), bytes.size());
    if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) {
        throw std::runtime_error("The file is not a JPEG XL image");
    }
    DecoderPtr decoder(JxlDecoderCreate(nullptr));
    if (!decoder) {
        fail_damaged();
    }
    detail::Runner runner;
    // Without a runner the decoder simply works on the calling thread.
    if (runner.get() &&
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS) {
        fail_damaged();
    }
    // Alpha is requested unassociated, so colour stored premultiplied is divided by its alpha
    // inside the decoder.
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME |
                                                     JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        fail_damaged();
    }
    // The whole file is the input, but it is left open: libjxl 0.7 turns a
    // request for more after closed input into a plain error, and an open
    // input lets a truncated file say so.
    const bool deep = deep_editing_enabled();

    ReadResult result;
    JxlBasicInfo info{};
    FrameShape shape;
    Plan plan;
    std::vector<DecodedFrame> frames;
    std::vector<std::uint8_t> out_buffer;
    std::size_t out_size = 0;
    std::uint64_t requested_pixels = 0;
    std::uint32_t pending_delay = 0;
    bool done = false;

    while (!done) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_SUCCESS: done = true; break;
        case JXL_DEC_ERROR:
            if (plan.source_space_target) {
                throw SourceSpaceTargetFailed{};
            }
            // Declared noreturn, so control cannot fall into the next case.
            fail_damaged();
        case JXL_DEC_NEED_MORE_INPUT: throw std::runtime_error("The JPEG XL file is truncated");
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                fail_damaged();
            }
            constexpr auto kIntMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
            // Both sides must fit an int for the casts below, and the product is taken in 64 bits
            // so that it cannot wrap. 20000 x 20000 is 400 million pixels and is refused. A zero
            // side ends with the same message.
            if (info.xsize == 0 || info.ysize == 0 || info.xsize > kIntMax || info.ysize > kIntMax ||
                std::uint64_t{info.xsize} * info.ysize > kMaxFramePixels) {
                throw std::runtime_error("The JPEG XL image is too large to open");
            }
            shape.width = static_cast<int>(info.xsize);
            shape.height = static_cast<int>(info.ysize);
            // libjxl applies the orientation itself by default, and the values from transpose
            // upwards exchange the axes: a stored 4000 x 3000 image is delivered as 3000 x 4000.
            if (info.orientation >= JXL_ORIENT_TRANSPOSE) {
                std::swap(shape.width, shape.height);
            }
            shape.gray = info.num_color_channels == 1;
            shape.alpha = info.alpha_bits != 0;
            // Alpha is itself one of the extra channels, so a file with alpha may have one before
            // the warning appears.
            if (info.num_extra_channels > (shape.alpha ? 1u : 0u)) {
                result.warnings.emplace_back("JPEG XL: extra channels other than alpha were not imported");
            }
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            plan = plan_output(decoder.get(), info, shape.gray, deep, try_source_space, result);
            break;
        case JXL_DEC_FRAME: {
            JxlFrameHeader header{};
            if (JxlDecoderGetFrameHeader(decoder.get(), &header) != JXL_DEC_SUCCESS) {
                fail_damaged();
            }
            pending_delay = 0;
            if (info.have_animation && info.animation.tps_numerator != 0) {
                // Duration counts ticks: 5 ticks at 100 per second give 5 * 1000 * 1 / 100 = 50
                // ms. Very long delays are capped before lround, whose result must fit a long that
                // may have 32 bits.
                const double ms = static_cast<double>(header.duration) * 1000.0 * info.animation.tps_denominator /
                                  info.animation.tps_numerator;
                const long rounded = ms >= 2147483647.0 ? 2147483647L : std::lround(ms);
                pending_delay = rounded < 1 ? 0u : static_cast<std::uint32_t>(rounded);
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Counted before the frame is decoded, so an oversized animation stops early. At 1920
            // x 1080, 517 frames fit and the next one is refused.
            requested_pixels += static_cast<std::uint64_t>(shape.width) * static_cast<std::uint64_t>(shape.height);
            if (requested_pixels > kMaxTotalPixels) {
                throw std::runtime_error("The JPEG XL animation is too large to open");
            }
            // The final 0 requests no row alignment, which convert_frame relies on when it
            // computes its strides.
            const JxlPixelFormat format{static_cast<std::uint32_t>((shape.gray ? 1 : 3) + (shape.alpha ? 1 : 0)),
                                        plan.request, JXL_NATIVE_ENDIAN, 0};
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &out_size) != JXL_DEC_SUCCESS) {
                fail_damaged();
            }
            // The buffer is shared by all frames and only grows, so out_size and not its length
            // tells how much belongs to this frame.
            if (out_size > out_buffer.size()) {
                out_buffer.resize(out_size);
            }
            // Clears the previous frame, so that bytes the decoder might leave unwritten are zero
            // and not old pixels.
            std::fill(out_buffer.begin(), out_buffer.begin() + static_cast<std::ptrdiff_t>(out_size), 0);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, out_buffer.data(), out_size) != JXL_DEC_SUCCESS) {
                fail_damaged();
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The conversion makes its own copy of the pixels, which frees out_buffer for the next
            // frame.
            frames.push_back({convert_frame(out_buffer.data(), shape, plan), pending_delay});
            // Trailing data of a still file is never decoded.
            if (!info.have_animation) {
                done = true;
            }
            break;
        default: break;
        }
    }

    // The decoder can report success without having delivered a single image.
    if (frames.empty()) {
        fail_damaged();
    }
    const BitDepth depth = plan.output == Output::tone_mapped ? BitDepth::u8 : frames.front().pixels.format().depth;
    Document document(shape.width, shape.height,
                      {ColorMode::rgb, depth, static_cast<std::uint16_t>(shape.alpha ? 4 : 3)});
    document.print_settings().horizontal_resolution = 72.0;
    document.print_settings().vertical_resolution = 72.0;
    // An animation with a single frame is treated like a still image and gets no loop count.
    if (info.have_animation && frames.size() >= 2) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, info.animation.num_loops).ptr;
        document.metadata().text_entries["jxl.loop_count"] = std::string(digits, end);
        int index = 1;
        for (DecodedFrame& frame : frames) {
            std::string name = options.frame_name ? options.frame_name(index, frame.delay_ms)
                                                  : default_frame_name(index, frame.delay_ms);
            document.add_pixel_layer(std::move(name), std::move(frame.pixels));
            ++index;
        }
        // The order is reversed before the active layer is picked; with the two steps swapped, the
        // layer from the other end of the animation would become active.
        std::reverse(document.layers().begin(), document.layers().end());
        document.set_active_layer(document.layers().back().id());
    } else {
        document.add_pixel_layer("Background", std::move(frames.front().pixels));
    }
    result.frame_count = static_cast<int>(frames.size());
    result.document = std::move(document);
    return result;
}

}  // namespace

const std::vector<std::string>& jxl_extensions() {
    static const std::vector<std::string> extensions{"jxl"};
    return extensions;
}

bool is_jxl_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = jxl_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

// Input too short to decide has a signature status of its own and therefore counts as not JPEG XL.
bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    const JxlSignature signature = JxlSignatureCheck(bytes.data(), bytes.size());
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

// The second attempt starts from the bytes again, with nothing kept from the first. It never sets
// the flag for the file's own space, so another decoder error is reported as a damaged file
// instead of causing a loop.
ReadResult read_jxl_detailed(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    try {
        return decode_jxl(bytes, options, true);
    } catch (const SourceSpaceTargetFailed&) {
        return decode_jxl(bytes, options, false);
    }
}

FormatReadResult read_jxl(std::span<const std::uint8_t> bytes) {
    ReadResult detailed = read_jxl_detailed(bytes, ReadOptions{});
    return {std::move(detailed.document), std::move(detailed.warnings), detailed.multiple_frames};
}

FormatReadResult read_jxl_file(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(file, "JPEG XL");
    FormatReadResult result = read_jxl(bytes);
    formats::rename_first_layer_to_stem(result.document, file);
    return result;
}

}  // namespace velmor::jxl
