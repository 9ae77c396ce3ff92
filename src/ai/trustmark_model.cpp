/*
 * Connects image pixels to the TrustMark networks in both directions. For reading, a region is
 * chosen, resampled to a tensor and run through a decoder, and the signs of the 100 outputs become
 * a packet that the BCH code checks. For writing, the same region and resampling feed the Q
 * encoder, and only the difference between its output and its input is enlarged and added to the
 * pixels, so the image keeps its own resolution. Both paths must use the same region rule, so that
 * the decoder looks at the area the encoder changed.
 */
#include "ai/trustmark_model.h"

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace velmor::ai {

namespace {

// Side of the encoder's square tensor. It also sets the residual grid that samples() indexes, and
// apply_trustmark_residual rejects tensors of any length but kTensor.
constexpr int kEncoderSize = 256;
constexpr std::size_t kPlane = static_cast<std::size_t>(kEncoderSize) * kEncoderSize;
constexpr std::size_t kTensor = 3 * kPlane;

bool rgb8(const PixelBuffer& pixels) {
    const PixelFormat format = pixels.format();
    return !pixels.empty() && format.color_model == ColorMode::rgb && format.depth == BitDepth::u8 &&
           (format.channel_count == 3 || format.channel_count == 4);
}

std::uint8_t rounded_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

struct AxisWeights {
    std::vector<int> starts;
    std::vector<std::vector<double>> weights;
};

// Computes, for each output position, the first source index and the triangle weights over the
// sources it covers. When shrinking, the support grows with the scale so that no source pixel is
// skipped. From 512 to 256 the scale and support are 2, output 0 has centre 1.0 and covers sources
// 0 to 2, and the raw weights 0.75, 0.75, 0.25 are divided by 1.75.
AxisWeights axis_weights(int source, int target) {
    AxisWeights axis;
    axis.starts.resize(static_cast<std::size_t>(target));
    axis.weights.resize(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    const double support = std::max(1.0, scale);
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(centre - support + 0.5));
        const int end = std::min(source, static_cast<int>(centre + support + 0.5));
        std::vector<double>& weights = axis.weights[static_cast<std::size_t>(i)];
        double sum = 0.0;
        for (int j = first; j < end; ++j) {
            const double w = std::max(0.0, 1.0 - std::abs((j - centre + 0.5) / support));
            weights.push_back(w);
            sum += w;
        }
        // Dividing by the sum keeps flat areas at their value, also at the borders where part of
        // the triangle is cut off.
        if (sum > 0.0) {
            for (double& w : weights) {
                w /= sum;
            }
        }
        axis.starts[static_cast<std::size_t>(i)] = first;
    }
    return axis;
}

// Bilinear positions of the 256 residual samples over `length` outputs, edges clamped.
struct Sample {
    int i0 = 0;
    int i1 = 0;
    double fraction = 0.0;
};

// The half-pixel offsets line up the centres of both grids. For length 512, output 0 falls at
// −0.25 and is clamped to 0, output 1 falls at 0.25 between samples 0 and 1, and output 511 has
// both indices at 255, so its fraction has no effect.
std::vector<Sample> samples(int length) {
    std::vector<Sample> out(static_cast<std::size_t>(length));
    for (int m = 0; m < length; ++m) {
        const double s = std::max(0.0, (m + 0.5) * kEncoderSize / length - 0.5);
        Sample& sample = out[static_cast<std::size_t>(m)];
        sample.i0 = std::min(static_cast<int>(s), kEncoderSize - 1);
        sample.i1 = std::min(static_cast<int>(s) + 1, kEncoderSize - 1);
        sample.fraction = s - sample.i0;
    }
    return out;
}

}  // namespace

std::string_view trustmark_variant_name(TrustMarkVariant variant) noexcept {
    switch (variant) {
        case TrustMarkVariant::p:
            return "P";
        case TrustMarkVariant::c:
            return "C";
        case TrustMarkVariant::q:
            break;
    }
    return "Q";
}

const std::vector<std::string_view>& trustmark_model_files() {
    static const std::vector<std::string_view> files{"trustmark_decoder_Q.onnx", "trustmark_decoder_P.onnx",
                                                     "trustmark_decoder_C.onnx", "trustmark_encoder_Q.onnx"};
    return files;
}

int trustmark_decoder_input_size(TrustMarkVariant variant) noexcept {
    return variant == TrustMarkVariant::p ? 224 : 256;
}

Rect trustmark_region(int width, int height, TrustMarkVariant variant) noexcept {
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Exactly twice as long still counts as normal: 800 × 400 is read whole, while 1000 × 400
    // gives the square of side 400 at x = 300. The 64-bit products cannot overflow for large
    // sizes.
    const bool elongated = static_cast<long long>(width) > 2LL * height || static_cast<long long>(height) > 2LL * width;
    if (variant == TrustMarkVariant::p || elongated) {
        const int side = std::min(width, height);
        return {(width - side) / 2, (height - side) / 2, side, side};
    }
    return {0, 0, width, height};
}

std::vector<float> trustmark_model_input(const PixelBuffer& pixels, Rect region, int size) {
    // The sums are made in 64 bits so that a region near the int limit cannot wrap round and pass.
    // The filter loops below do no bounds checks of their own.
    if (!rgb8(pixels) || size <= 0 || region.empty() || region.x < 0 || region.y < 0 ||
        static_cast<long long>(region.x) + region.width > pixels.width() ||
        static_cast<long long>(region.y) + region.height > pixels.height()) {
        return {};
    }
    const int channels = pixels.format().channel_count;
    const AxisWeights columns = axis_weights(region.width, size);
    const AxisWeights rows = axis_weights(region.height, size);
    const auto out_size = static_cast<std::size_t>(size);

    // Columns first: region height rows of size × 3 bytes.
    std::vector<std::uint8_t> across(static_cast<std::size_t>(region.height) * out_size * 3);
    // Each band writes only its own rows of across, so no locking is needed. The second pass mixes
    // several of these rows and therefore has to start after this one has finished.
    parallel_for_row_bands(region.height, hardware_worker_threads(), 16, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* row = pixels.row(region.y + y).data();
            std::uint8_t* out = across.data() + static_cast<std::size_t>(y) * out_size * 3;
            for (std::size_t i = 0; i < out_size; ++i) {
                const std::vector<double>& weights = columns.weights[i];
                // The starts count from the region's left edge and the weights end at its right
                // edge, so pixels outside the region do not influence the tensor.
                const std::size_t start = static_cast<std::size_t>(region.x + columns.starts[i]);
                for (std::size_t c = 0; c < 3; ++c) {
                    double sum = 0.0;
                    for (std::size_t k = 0; k < weights.size(); ++k) {
                        sum += row[(start + k) * static_cast<std::size_t>(channels) + c] * weights[k];
                    }
                    out[i * 3 + c] = rounded_byte(sum);
                }
            }
        }
    });

    std::vector<float> tensor(3 * out_size * out_size);
    parallel_for_row_bands(size, hardware_worker_threads(), 16, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::vector<double>& weights = rows.weights[static_cast<std::size_t>(y)];
            const auto start = static_cast<std::size_t>(rows.starts[static_cast<std::size_t>(y)]);
            for (std::size_t x = 0; x < out_size; ++x) {
                for (std::size_t c = 0; c < 3; ++c) {
                    std::uint8_t value = 0;
                    if (!weights.empty()) {
                        double sum = 0.0;
                        for (std::size_t k = 0; k < weights.size(); ++k) {
                            sum += across[((start + k) * out_size + x) * 3 + c] * weights[k];
                        }
                        value = rounded_byte(sum);
                    }
                    // Planar order: channel, then row, then column. Byte 0 becomes −1 and byte 255
                    // becomes 1.
                    tensor[c * out_size * out_size + static_cast<std::size_t>(y) * out_size + x] =
                        static_cast<float>(value / 127.5 - 1.0);
                }
            }
        }
    });
    return tensor;
}

std::optional<TrustMarkMark> trustmark_mark_from_logits(TrustMarkVariant variant,
                                                        const std::array<float, 100>& logits) {
    trustmark::Packet packet{};
    double magnitude = 0.0;
    // The sign of a logit gives the bit and its size the certainty, so strong values of either
    // sign raise the confidence. A logit of exactly 0 reads as bit 0.
    for (std::size_t k = 0; k < logits.size(); ++k) {
        packet[k] = logits[k] > 0.0F ? 1 : 0;
        magnitude += std::abs(static_cast<double>(logits[k]));
    }
    const auto confidence = static_cast<float>(magnitude / 100.0);
    std::optional<trustmark::DecodedPacket> decoded = trustmark::decode_packet(packet);
    // Written as a negated >= so that a NaN confidence, which fails every comparison, is rejected
    // too. A mean of exactly 3.0 is kept.
    if (!decoded || !(confidence >= kTrustMarkMinimumConfidence)) {
        return std::nullopt;
    }
    TrustMarkMark mark;
    mark.variant = variant;
    mark.schema = decoded->schema;
    mark.text = trustmark::bits_to_text(decoded->data);
    mark.id = trustmark::bits_to_hex(decoded->data);
    // Has to follow the text and id lines, which still read the data that is moved away here.
    mark.bits = std::move(decoded->data);
    mark.corrected_bits = decoded->corrected_bits;
    mark.confidence = confidence;
    return mark;
}

TrustMarkScan scan_trustmark(const PixelBuffer& pixels, InferenceCancel* cancel) {
    TrustMarkScan scan;
    if (!trustmark_models_available()) {
        scan.reason = trustmark_unavailable_reason();
        return scan;
    }
    if (!rgb8(pixels)) {
        scan.reason = "TrustMark reads 8-bit RGB images only";
        return scan;
    }
    scan.ran = true;
    // The tensor is built per variant because P needs another size and always a square region. A
    // variant that yields no mark is skipped, so marks can be empty although ran is true.
    for (const TrustMarkVariant variant : {TrustMarkVariant::q, TrustMarkVariant::p, TrustMarkVariant::c}) {
        const Rect region = trustmark_region(pixels.width(), pixels.height(), variant);
        const std::vector<float> input =
            trustmark_model_input(pixels, region, trustmark_decoder_input_size(variant));
        if (std::optional<TrustMarkMark> mark =
                trustmark_mark_from_logits(variant, trustmark_decode_logits(variant, input, cancel))) {
            scan.marks.push_back(std::move(*mark));
        }
    }
    return scan;
}

void apply_trustmark_residual(PixelBuffer& pixels, Rect region, const std::vector<float>& cover,
                              const std::vector<float>& encoded, float strength) {
    if (!rgb8(pixels) || region.width < 1 || region.height < 1 || cover.size() != kTensor ||
        encoded.size() != kTensor || region.x < 0 || region.y < 0 ||
        static_cast<long long>(region.x) + region.width > pixels.width() ||
        static_cast<long long>(region.y) + region.height > pixels.height()) {
        return;
    }
    std::vector<double> residual(kTensor);
    // The residual is what the encoder changed, with its output limited to the tensor range first.
    // Taking away each plane's mean stops the mark from shifting the overall colour: a plane
    // raised by 0.02 everywhere ends up with a residual of 0.
    for (std::size_t plane = 0; plane < 3; ++plane) {
        double sum = 0.0;
        for (std::size_t i = plane * kPlane; i < (plane + 1) * kPlane; ++i) {
            residual[i] = static_cast<double>(std::clamp(encoded[i], -1.0F, 1.0F) - cover[i]);
            sum += residual[i];
        }
        const double mean = sum / static_cast<double>(kPlane);
        for (std::size_t i = plane * kPlane; i < (plane + 1) * kPlane; ++i) {
            residual[i] -= mean;
        }
    }
    const int w = region.width;
    const int h = region.height;
    const std::vector<Sample> across = samples(w);
    const std::vector<Sample> down = samples(h);
    // The ramp is 1 % of the shorter side, between 1 and 50 pixels: 768 gives 7, 150 gives 1 and
    // 6000 gives 50. With 1 the weights are 1 everywhere, so there is no fade.
    int feather = static_cast<int>(std::min(w, h) * 0.01);
    if (feather < 2) {
        feather = 1;
    }
    feather = std::min(feather, 50);
    const double v = feather;
    const int channels = pixels.format().channel_count;
    const std::size_t stride = pixels.stride_bytes();
    // Made private once, before the bands write their own rows.
    std::uint8_t* bytes = pixels.data().data();
    parallel_for_row_bands(h, hardware_worker_threads(), 16, [&](int first, int last) {
        for (int l = first; l < last; ++l) {
            // Rises from 1/v in the first row to 1 at row feather − 1, and falls back to 1/v in
            // the last row. With a feather of 7 the first row gets 1/7.
            const double row_weight = l < feather ? (l + 1) / v : (l < h - feather ? 1.0 : (h - l) / v);
            const Sample& row = down[static_cast<std::size_t>(l)];
            std::uint8_t* p = bytes + static_cast<std::size_t>(region.y + l) * stride +
                              static_cast<std::size_t>(region.x) * static_cast<std::size_t>(channels);
            for (int m = 0; m < w; ++m, p += channels) {
                // Inside the left and right ramps the column's weight replaces the row's instead
                // of multiplying it, so a corner pixel gets 1/v and not its square.
                const double weight = m < feather ? (m + 1) / v : (m < w - feather ? row_weight : (w - m) / v);
                const Sample& col = across[static_cast<std::size_t>(m)];
                for (std::size_t c = 0; c < 3; ++c) {
                    const double* plane = residual.data() + c * kPlane;
                    const auto at = [&](int y, int x) {
                        return plane[static_cast<std::size_t>(y) * kEncoderSize + static_cast<std::size_t>(x)];
                    };
                    const double top = at(row.i0, col.i0) * (1.0 - col.fraction) + at(row.i0, col.i1) * col.fraction;
                    const double bottom =
                        at(row.i1, col.i0) * (1.0 - col.fraction) + at(row.i1, col.i1) * col.fraction;
                    const double r = top * (1.0 - row.fraction) + bottom * row.fraction;
                    const double old = p[c];
                    // The addition happens in the tensor's −1 to 1 scale, where the residual was
                    // measured, and is clamped before going back to bytes. The weight then blends
                    // the result with the old byte, so a weight of 1 takes the marked value in
                    // full.
                    const double a = r * strength + (old / 127.5 - 1.0);
                    const double mapped = std::clamp(a, -1.0, 1.0) * 127.5 + 127.5;
                    p[c] = rounded_byte(mapped * weight + (1.0 - weight) * old);
                }
            }
        }
    });
}

void embed_trustmark_q(PixelBuffer& pixels, const trustmark::Packet& packet, float strength,
                       InferenceCancel* cancel) {
    // Both checks come before the pixels are touched, and an exception from the encoder call also
    // leaves them unchanged, since the residual is applied last.
    if (!rgb8(pixels)) {
        throw std::runtime_error("TrustMark marks 8-bit RGB images only");
    }
    if (!trustmark_models_available()) {
        throw std::runtime_error(trustmark_unavailable_reason());
    }
    const Rect region = trustmark_region(pixels.width(), pixels.height(), TrustMarkVariant::q);
    // The same cover goes to the encoder and to apply_trustmark_residual. Subtracting any other
    // version would add resampling differences to the mark.
    const std::vector<float> cover = trustmark_model_input(pixels, region, kEncoderSize);
    std::vector<float> bits(packet.size());
    for (std::size_t k = 0; k < packet.size(); ++k) {
        bits[k] = packet[k] != 0 ? 1.0F : 0.0F;
    }
    const std::vector<float> encoded = trustmark_encode_q(cover, bits, cancel);
    apply_trustmark_residual(pixels, region, cover, encoded, strength);
}

}  // namespace velmor::ai
