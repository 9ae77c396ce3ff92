#pragma once

// Masks of interior effects (inner shadow, inner glow): the outside of the
// shape grown inward by the choke and softened by the rest of the size, and
// the inner glow's Softer and Precise techniques. Planes as in
// mask_morphology.h. `centre_source` is true when the glow starts at the
// centre of the shape rather than its edge.

#include <vector>

namespace velmor::render_detail {

void prepare_photoshop_interior_soft_mask(std::vector<float>& mask, int width, int height, float size, float choke);
void prepare_inner_glow_softer_mask(std::vector<float>& mask, int width, int height, float size, float choke,
                                    float range, bool centre_source);
void prepare_inner_glow_precise_mask(std::vector<float>& mask, int width, int height, float size, float choke,
                                     float range, bool centre_source);

}  // namespace velmor::render_detail
