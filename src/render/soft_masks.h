#pragma once

// Soft masks of exterior layer effects: blurs (edge-renormalised box, its
// three-pass form, a tent), growth by spread then softening by what remains
// of the size, distance falloff, the directional sweep along an offset, and
// sampling helpers. Planes as in mask_morphology.h; all on the calling thread.

#include <vector>

namespace velmor::render_detail {

void box_blur_mask_into(const std::vector<float>& source, std::vector<float>& temporary,
                        std::vector<float>& destination, int width, int height, int radius);
void blur_mask_in_place(std::vector<float>& mask, int width, int height, int radius, int passes);
// Box passes whose radii sum to the falloff radius of `size`; returns it.
int blur_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, float size);
[[nodiscard]] int layer_style_falloff_radius(float size) noexcept;
[[nodiscard]] int satin_tent_peak(float radius) noexcept;
void blur_satin_tent_mask_in_place(std::vector<float>& mask, int width, int height, float radius);

// Grows the mask by the spread part of `size` (spread in percent), then
// softens it with a tent over what remains.
void prepare_layer_style_soft_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                   const std::vector<float>* source_strengths);
void prepare_photoshop_soft_effect_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                        const std::vector<float>* source_strengths);
// True when the growth goes through the chamfer path and reads source strengths.
[[nodiscard]] bool soft_effect_mask_reads_source_strengths(float size, float spread) noexcept;
void prepare_outer_glow_softer_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                    float range, const std::vector<float>* source_strengths);

[[nodiscard]] std::vector<float> distance_falloff_mask(const std::vector<float>& mask, int width, int height,
                                                       float size, float spread,
                                                       const std::vector<float>* source_strengths);
[[nodiscard]] float layer_style_falloff_alpha(float distance, float size, float spread) noexcept;
[[nodiscard]] float smoothstep_unit(float t) noexcept;

// Each pixel takes the largest value up to max(|ox|, |oy|) steps behind it
// along the offset, weakened by `fade` percent with the distance from the shape.
void sweep_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, int offset_x, int offset_y,
                                     float fade);

[[nodiscard]] int layer_style_mask_supersample_scale(int width, int height, float size) noexcept;
[[nodiscard]] std::vector<float> supersampled_layer_style_mask(const std::vector<float>& mask, int width, int height,
                                                               int factor);
void downsample_layer_style_mask(const std::vector<float>& source, std::vector<float>& destination, int width,
                                 int height, int factor);
[[nodiscard]] float mask_sample_or_zero(const std::vector<float>& mask, int width, int height, int x, int y) noexcept;
[[nodiscard]] float bilinear_mask_sample(const std::vector<float>& mask, int width, int height, float x,
                                         float y) noexcept;

}  // namespace velmor::render_detail
