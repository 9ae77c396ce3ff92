#pragma once

// Everything around the TrustMark networks: the part of an image each
// decoder variant reads, that part as the network's input tensor, the
// decoder's 100 outputs as a packet and a mark, and the encoder's output as
// a feathered change of the pixels. The network calls themselves are the
// entry points of ai/inference.h; in this build they are unavailable, so a
// scan reports that reason and embedding throws it.
//
// Tensors hold three planes (red, green, blue) of size × size values, row by
// row, each byte v stored as v / 127.5 − 1. Functions run on the calling
// thread, fanning per-pixel work out over row bands; they touch only their
// arguments and read-only tables.

#include "ai/inference.h"
#include "ai/trustmark.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ai {

struct TrustMarkMark {
    TrustMarkVariant variant = TrustMarkVariant::q;  // the decoder that read it
    trustmark::Schema schema = trustmark::Schema::BCH_5;
    trustmark::Bits bits;  // the corrected data bits
    std::string text;      // empty when the bits are not text
    std::string id;        // the bits in hexadecimal
    int corrected_bits = 0;
    float confidence = 0.0F;  // mean absolute decoder output
};

struct TrustMarkScan {
    bool ran = false;                  // the decoders were run
    std::string reason;                // why not; empty otherwise
    std::vector<TrustMarkMark> marks;  // at most one per variant, Q, P, C
};

// The weakest read kept as a mark.
inline constexpr float kTrustMarkMinimumConfidence = 3.0F;

// "Q", "P", "C"; any other value "Q".
[[nodiscard]] std::string_view trustmark_variant_name(TrustMarkVariant variant) noexcept;
// The three decoders, then the Q encoder.
[[nodiscard]] const std::vector<std::string_view>& trustmark_model_files();
// 224 for P, 256 for Q and C.
[[nodiscard]] int trustmark_decoder_input_size(TrustMarkVariant variant) noexcept;
// The centred square for P or for an image more than twice as long one way
// as the other, else the whole image; empty for a non-positive size.
[[nodiscard]] Rect trustmark_region(int width, int height, TrustMarkVariant variant) noexcept;
// The region scaled to size × size by a triangle filter whose support widens
// with the reduction (columns first, each pass rounded to bytes). Empty
// unless the buffer is 8-bit RGB(A), size is above 0 and the region is not
// empty; the region must lie inside the buffer.
[[nodiscard]] std::vector<float> trustmark_model_input(const PixelBuffer& pixels, Rect region, int size);
// A decoder's outputs as a mark: bit k set where logit k > 0, decoded with
// correction; none when the packet does not decode or the confidence is
// under kTrustMarkMinimumConfidence.
[[nodiscard]] std::optional<TrustMarkMark> trustmark_mark_from_logits(TrustMarkVariant variant,
                                                                      const std::array<float, 100>& logits);
// Runs the three decoders when the models are available. Exceptions of the
// decoder calls (cancellation, failures) leave the function.
[[nodiscard]] TrustMarkScan scan_trustmark(const PixelBuffer& pixels, InferenceCancel* cancel);
// Adds the encoder's residual (encoded − cover, each plane's mean removed),
// scaled by strength, to the region's colour bytes, upsampled bilinearly and
// feathered in at the region's edges; alpha is untouched. Does nothing
// unless both tensors are 3 × 256 × 256 and the buffer is 8-bit RGB(A).
void apply_trustmark_residual(PixelBuffer& pixels, Rect region, const std::vector<float>& cover,
                              const std::vector<float>& encoded, float strength);
// Embeds the packet with the Q encoder; throws std::runtime_error
// "TrustMark marks 8-bit RGB images only" or the models' unavailable reason.
void embed_trustmark_q(PixelBuffer& pixels, const trustmark::Packet& packet, float strength,
                       InferenceCancel* cancel);

}  // namespace velmor::ai
