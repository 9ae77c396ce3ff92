#pragma once

// Distance and morphology kernels that layer-effect masks rest on: an exact
// squared Euclidean distance transform, a chamfer distance that carries the
// strength of the nearest source, disc offsets ordered by distance, disc
// dilation and expansion to a radius. Mask planes are row-major float
// vectors of exactly width × height samples. Pure functions.

#include <cstdint>
#include <functional>
#include <vector>

namespace velmor::render_detail {

// Starting value of every non-seed sample of the exact transform.
inline constexpr float kEdtUnreached = 1e20f;

// Sliding maximum of row `row` of `src` over [x − radius, x + radius] into
// `out` (width floats); `deque` is scratch reused between calls.
void max_filter_row(const std::vector<float>& src, float* out, std::vector<int>& deque, int width, int row,
                    int radius);

// Grey-scale dilation by the integer disc of `radius`; a copy below 1.
[[nodiscard]] std::vector<float> dilate_mask(const std::vector<float>& src, int width, int height, int radius);

// Lower envelope of the parabolas (q − p)² + f[p] over n samples.
void squared_distance_transform_1d(const float* f, float* d, int* v, double* z, int n, int* argmin);

// In place: 0 at seeds, kEdtUnreached elsewhere in; squared distance to the
// nearest seed out. `nearest`, when given, receives the linear index of the
// nearest seed or −1 where none was reached.
void exact_squared_distance_transform(std::vector<float>& plane, int width, int height,
                                      std::vector<std::int32_t>* nearest);
void exact_squared_distance_transform(std::vector<float>& plane, int width, int height);

// Runs fn over [0, lines) in chunks on threads of their own when the work is
// large enough; the first failure is rethrown after the earlier chunks were
// waited for. A thread that cannot be started becomes a std::system_error
// once the started chunks finished.
void for_each_line_chunk(int lines, std::int64_t pixels, const std::function<void(int, int)>& fn);

// Two-pass 3×3 chamfer distance from every pixel with mask > 0, carrying the
// strength of the chosen source (`source_strengths`, or the mask's component
// strengths when absent or of another size).
void chamfer_distance_and_strengths(const std::vector<float>& mask, int width, int height,
                                    std::vector<float>& distance, std::vector<float>& strength,
                                    const std::vector<float>* source_strengths);

// Takes the candidate when it is nearer, or as near and stronger.
void relax_distance(float& distance, float& strength, float candidate_distance, float candidate_strength) noexcept;

// The largest mask value of each 8-connected component of positive pixels,
// given to every pixel of the component.
[[nodiscard]] std::vector<float> layer_style_source_strengths(const std::vector<float>& mask, int width, int height);

// Integer offsets of the closed disc of `radius`, by ascending squared length.
struct RingOffsets {
    std::vector<std::int16_t> dx;
    std::vector<std::int16_t> dy;
    std::vector<double> distance;
    // Entry k: offsets whose squared length is below k (radius² + 2 entries).
    std::vector<std::uint32_t> ring_start;
};
[[nodiscard]] RingOffsets ring_offsets(int radius);

// Every sample becomes max(mask, t × clamp_unit(radius + 1 − d / scale)) for
// the chamfer distance d and carried strength t.
void expand_layer_style_mask_in_place(std::vector<float>& mask, int width, int height,
                                      const std::vector<float>* source_strengths, float radius, float scale);

}  // namespace velmor::render_detail
