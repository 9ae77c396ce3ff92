#pragma once

// The plain geometry around the selection and subject models: the soft mask
// every automatic selection returns, the transform between document pixels
// and the selection model's 1024-pixel input space, the crop worth encoding
// for a small box, the encoder and subject input tensors, the prompts, the
// choice among candidate masks, logits to coverage masks, and moving,
// clipping and comparing masks. Every function is pure and may run on any
// thread; tensor allocations that fail throw std::bad_alloc.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::ai {

// Coverage bytes (gray 8-bit, 255 fully selected) of `bounds` in document
// pixels, trimmed to the non-zero bytes. Empty when the bounds have no area;
// copies share the pixel storage.
struct AiMask {
    PixelBuffer pixels;
    Rect bounds{};
    [[nodiscard]] bool empty() const noexcept { return bounds.empty(); }
};

// A frame (the whole image or a crop) and the model's input space: the
// longer side maps to exactly 1024 and the aspect ratio is kept.
struct SamTransform {
    int width = 1;
    int height = 1;
    int resized_width = 1024;
    int resized_height = 1024;
    double scale = 1024.0;
    int origin_x = 0;
    int origin_y = 0;
};

// The encoder output of one frame; never changed once published.
struct SamEmbedding {
    std::vector<float> features;
    SamTransform transform;
};

// One decoder prompt in model input coordinates: a point (labels 1, -1)
// or a box's two corners (labels 2, 3).
struct SamDecoderPrompt {
    std::array<float, 4> points{};
    std::array<float, 2> labels{};
    bool point_prompt = false;
};

enum class LogitMapping : std::uint8_t {
    linear = 0,   // the selection decoder: a sharp, anti-aliased edge
    sigmoid = 1,
};

[[nodiscard]] SamTransform sam_transform(int width, int height) noexcept;
[[nodiscard]] SamTransform sam_region_transform(Rect region) noexcept;
// The padded crop around a small box, at least 384 pixels a side; none for
// a bad size or a crop covering 80 % of the image or more.
[[nodiscard]] std::optional<Rect> sam_box_region(Rect box, int image_width, int image_height) noexcept;
// The part of `rect` inside the image. Throws std::invalid_argument
// "automatic selection needs a non-empty RGBA8 image" and "automatic
// selection: the region is outside the image".
[[nodiscard]] PixelBuffer crop_rgba(const PixelBuffer& rgba, Rect rect);
[[nodiscard]] std::pair<float, float> to_sam_point(const SamTransform& transform, double x, double y) noexcept;
[[nodiscard]] SamDecoderPrompt sam_point_prompt(const SamTransform& transform, double x, double y) noexcept;
[[nodiscard]] SamDecoderPrompt sam_box_prompt(const SamTransform& transform, Rect box) noexcept;
// resized_height × resized_width × 3, interleaved red, green, blue in
// 0..255, composited over white.
[[nodiscard]] std::vector<float> sam_encoder_input(const PixelBuffer& rgba, const SamTransform& transform);
// 3 × 1024 × 1024 planar, normalised, the image top-left and zero padding.
[[nodiscard]] std::vector<float> padded_sam_encoder_input(const PixelBuffer& rgba, const SamTransform& transform);
// 3 × 1024 × 1024 planar, normalised, the image stretched over the tensor.
[[nodiscard]] std::vector<float> subject_model_input(const PixelBuffer& rgba);
// The best of the four candidate scores from `first` on; ties go to the lower index.
[[nodiscard]] std::int64_t best_sam_candidate(const float* scores, std::int64_t first) noexcept;
[[nodiscard]] std::uint8_t logit_to_coverage(float logit, LogitMapping mapping) noexcept;
// The grid stretched over a document of the given size.
[[nodiscard]] AiMask document_mask_from_logits(const float* logits, int grid_width, int grid_height,
                                               int document_width, int document_height, LogitMapping mapping);
// The decoder's 256 × 256 low-resolution logits as a mask in the frame's
// own pixels (the origin is not applied).
[[nodiscard]] AiMask document_mask_from_low_res_logits(const float* logits, const SamTransform& transform);
[[nodiscard]] AiMask translated_mask(AiMask mask, int dx, int dy) noexcept;
[[nodiscard]] AiMask clip_mask_to_rect(const AiMask& mask, Rect rect);
// Intersection over union of the pixels at 128 or more; 1 for two empty masks.
[[nodiscard]] double mask_iou(const AiMask& a, const AiMask& b) noexcept;

}  // namespace velmor::ai
