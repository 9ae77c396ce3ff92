/*
 * Builds the planes a stroke is drawn from, starting from the layer's alpha. stroke_alpha_mask
 * gathers that alpha within a window, measures distances outward and inward from the edge, and
 * turns them into coverage. Partly transparent pixels seed both directions, and their shares can
 * be diverted into separate planes. For shape bursts it also gives pixels a position from 0 at the
 * outer rim to 1 at the inner end, measured on a finer grid when the edge is soft. Planes are
 * row-major floats in window coordinates.
 */
#include "render/stroke_masks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/color/blend_maths.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "render/mask_morphology.h"

namespace velmor::render_detail {

namespace {

// The product is taken in 64 bits: 50000 by 50000 would overflow an int.
[[nodiscard]] std::size_t plane_length(int width, int height) {
    // A negative area reaches the vector as a huge count and raises its length error.
    return static_cast<std::size_t>(static_cast<std::int64_t>(width) * height);
}

}  // namespace

// Seeds start at 0 and the others at kEdtUnreached; the transform works on squared distances,
// hence the root afterwards. The two seedings are exact complements here, so a partly covered
// pixel counts as inside. Pixels past the end of a short mask are never seeds.
std::vector<float> stroke_distance_field(const std::vector<float>& mask, int width, int height, bool seed_inside) {
    std::vector<float> plane(plane_length(width, height), kEdtUnreached);
    for (std::size_t i = 0; i < plane.size() && i < mask.size(); ++i) {
        if (seed_inside ? mask[i] > 0.0f : !(mask[i] > 0.0f)) {
            plane[i] = 0.0f;
        }
    }
    exact_squared_distance_transform(plane, width, height);
    for (float& v : plane) {
        v = std::sqrt(v);
    }
    return plane;
}

void stroke_distance_field_with_edge_alpha(const std::vector<float>& mask, int width, int height, bool seed_inside,
                                           std::vector<float>& distance, std::vector<float>& edge) {
    distance.assign(plane_length(width, height), kEdtUnreached);
    for (std::size_t i = 0; i < distance.size() && i < mask.size(); ++i) {
        // Partly covered pixels seed both the outward and the inward field, unlike in
        // stroke_distance_field. Each then has distance 0 and its own alpha as edge value, which
        // lets the band start at a fraction of a pixel.
        if (seed_inside ? mask[i] > 0.0f : mask[i] < 1.0f) {
            distance[i] = 0.0f;
        }
    }
    std::vector<std::int32_t> nearest;
    exact_squared_distance_transform(distance, width, height, &nearest);
    // These defaults stay where no usable seed index is found. They add nothing to the band, since
    // the outer side uses the edge value and the inner side one minus it.
    edge.assign(distance.size(), seed_inside ? 0.0f : 1.0f);
    for (std::size_t i = 0; i < distance.size(); ++i) {
        distance[i] = std::sqrt(distance[i]);
        if (i < nearest.size() && nearest[i] >= 0 && static_cast<std::size_t>(nearest[i]) < mask.size()) {
            edge[i] = mask[static_cast<std::size_t>(nearest[i])];
        }
    }
}

// The extra 1 makes up for distances running between pixel centres, where the first pixel past the
// edge is already at 1. Width 2 gives 1 at distance 2, 0.5 at 2.5 and 0 at 3.
float stroke_band_coverage(float distance, float width) noexcept {
    return width <= 0.0f ? 0.0f : clamp_unit(width + 1.0f - distance);
}

// Treats alpha 0.5 as the edge and measures distances from there. mask must hold width * height
// values, as it is read without a length check.
void stroke_subpixel_distance_fields(const std::vector<float>& mask, int width, int height, bool want_outside,
                                     bool want_inside, std::vector<float>& outside, std::vector<float>& inside) {
    const std::size_t n = plane_length(width, height);
    // The finer grid needs nine floats per pixel, so planes above 1,048,576 pixels fall back to
    // whole-pixel distances below.
    if (static_cast<std::int64_t>(width) * height <= 0x100000) {
        const int sw = width * 3;
        const int sh = height * 3;
        std::vector<float> sub(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh), 0.0f);
        const auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * width + x]; };
        for (int i = 0; i < sh; ++i) {
            // Maps the centre of a sub-row to source rows: i = 0 gives -0.333, i = 1 gives 0 and i
            // = 4 gives 1. The clamps on y0 and ty repeat the border row where this falls outside;
            // columns work the same way.
            const float fy = (static_cast<float>(i) + 0.5f) / 3.0f - 0.5f;
            const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, height - 1);
            const int y1 = std::min(y0 + 1, height - 1);
            const float ty = std::clamp(fy - static_cast<float>(y0), 0.0f, 1.0f);
            for (int j = 0; j < sw; ++j) {
                const float fx = (static_cast<float>(j) + 0.5f) / 3.0f - 0.5f;
                const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, width - 1);
                const int x1 = std::min(x0 + 1, width - 1);
                const float tx = std::clamp(fx - static_cast<float>(x0), 0.0f, 1.0f);
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
                sub[static_cast<std::size_t>(i) * sw + j] = top + (bottom - top) * ty >= 0.5f ? 1.0f : 0.0f;
            }
        }
        const auto take = [&](bool seed_inside, std::vector<float>& out) {
            const std::vector<float> field = stroke_distance_field(sub, sw, sh, seed_inside);
            out.assign(n, 0.0f);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Index 3 * y + 1 is the middle sub-row, which lies on the source pixel's
                    // centre. Beside a hard edge the nearest seed is two subpixels away, so 2 / 3
                    // + 1 / 3 = 1, the same as the whole-pixel distance.
                    const float v = field[static_cast<std::size_t>(3 * y + 1) * sw + (3 * x + 1)];
                    out[static_cast<std::size_t>(y) * width + x] = v <= 0.0f ? 0.0f : v / 3.0f + 0.3333333f;
                }
            }
        };
        if (want_outside) {
            take(true, outside);
        }
        if (want_inside) {
            take(false, inside);
        }
        return;
    }
    std::vector<float> binary(n);
    for (std::size_t i = 0; i < n; ++i) {
        binary[i] = mask[i] >= 0.5f ? 1.0f : 0.0f;
    }
    if (want_outside) {
        outside = stroke_distance_field(binary, width, height, true);
    }
    if (want_inside) {
        inside = stroke_distance_field(binary, width, height, false);
    }
}

// Distances see only seeds inside the window, so it must reach past the pixels being read by the
// band's width, or edges beyond it are missed. Each optional output is skipped when its pointer is
// null, and the split planes are filled only if all three are given.
std::vector<float> stroke_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect placement, Rect window,
                                     float size, LayerStrokePosition position, std::optional<Rect> mask_rect,
                                     bool apply_masks, std::vector<float>* band_position, StrokeMaskPlanes* planes) {
    const int w = window.width;
    const int h = window.height;
    const std::size_t n = plane_length(w, h);
    std::vector<float> source(n, 0.0f);
    const LayerMaskParts parts = layer_effect_source_masks(layer);
    const auto mask_at = [&](int x, int y) {
        return clamp_unit(mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect, parts)
                                    : layer_mask_alpha_at(layer, x, y, parts));
    };
    if (!pixels.empty() && n > 0) {
        // Only the origin of placement is used; the extent comes from the buffer. Window pixels
        // outside the buffer keep alpha 0 and so act as surroundings.
        const Rect buffer{placement.x, placement.y, pixels.width(), pixels.height()};
        const Rect region = intersect_rect(buffer, window);
        const std::uint16_t channels = pixels.format().channel_count;
        const bool bytes = pixels.format().depth == BitDepth::u8;
        for (int y = region.y; y < region.y + region.height; ++y) {
            for (int x = region.x; x < region.x + region.width; ++x) {
                // Formats with three channels or fewer carry no alpha here and count as opaque;
                // otherwise index 3 is the alpha.
                float a = 1.0f;
                if (channels > 3) {
                    a = bytes ? static_cast<float>(pixels.pixel(x - buffer.x, y - buffer.y)[3]) / 255.0f
                              : pixel_alpha_at(pixels, x - buffer.x, y - buffer.y);
                }
                if (apply_masks && a > 0.0f) {
                    a *= mask_at(x, y);
                }
                source[static_cast<std::size_t>(y - window.y) * w + static_cast<std::size_t>(x - window.x)] = a;
            }
        }
    }
    const float s = std::max(size, 0.0f);
    // A centred stroke puts half its size on each side, so 5 becomes 2.5 and 2.5. A side of width
    // 0 gets no distance field, and the emptiness of d_out or d_in later marks it as absent.
    const float wo = position == LayerStrokePosition::outside ? s : (position == LayerStrokePosition::center ? s / 2 : 0);
    const float wi = position == LayerStrokePosition::inside ? s : (position == LayerStrokePosition::center ? s / 2 : 0);
    std::vector<float> d_out, e_out, d_in, e_in;
    if (wo > 0.0f) {
        stroke_distance_field_with_edge_alpha(source, w, h, true, d_out, e_out);
    }
    if (wi > 0.0f) {
        stroke_distance_field_with_edge_alpha(source, w, h, false, d_in, e_in);
    }
    std::vector<float> result(n, 0.0f);
    const bool splitting = planes != nullptr && planes->outer_split != nullptr && planes->inner_split != nullptr &&
                           planes->inner_band != nullptr;
    if (splitting) {
        planes->outer_split->assign(n, 0.0f);
        planes->inner_split->assign(n, 0.0f);
        planes->inner_band->assign(n, 0.0f);
        planes->has_split_pixels = false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float a = source[i];
        // The nearest edge pixel's alpha shifts the rim: with wo = 2, a pixel at distance 2 gets 1
        // beside an opaque edge but 0.5 beside an edge of alpha 0.5.
        const float outer = d_out.empty() ? 0.0f : clamp_unit(e_out[i] + wo - d_out[i]);
        float inner = d_in.empty() ? 0.0f : clamp_unit((1.0f - e_in[i]) + wi - d_in[i]);
        // The main result stays 0 for these pixels; their shares go to the split planes instead.
        // Any inner band is raised to 1 so that it takes the whole content share: alpha 0.25 with
        // a full outer band gives 0.75 outside and 0.25 inside.
        if (splitting && a > 0.0f && a < 1.0f) {
            if (!d_in.empty()) {
                inner = 1.0f;
            }
            planes->has_split_pixels = true;
            (*planes->outer_split)[i] = clamp_unit((1.0f - a) * outer);
            (*planes->inner_split)[i] = clamp_unit(a * inner);
            (*planes->inner_band)[i] = inner;
            continue;
        }
        // omit_inner_band blanks the band on fully opaque and fully clear pixels only; split
        // pixels keep theirs.
        if (splitting) {
            (*planes->inner_band)[i] = planes->omit_inner_band ? 0.0f : inner;
        }
        result[i] = clamp_unit(inner * a + (1.0f - a) * outer);
    }
    // Empty planes tell the stroke queries that there is nothing to split, so they rely on the
    // main plane, which then holds the full coverage.
    if (splitting && !planes->has_split_pixels) {
        planes->outer_split->clear();
        planes->inner_split->clear();
        planes->inner_band->clear();
    }
    if (band_position != nullptr) {
        std::vector<float> so, si;
        // With a hard edge the whole-pixel distances are already exact, so the existing fields are
        // reused.
        if (std::any_of(source.begin(), source.end(), [](float v) { return v > 0.0f && v < 1.0f; })) {
            stroke_subpixel_distance_fields(source, w, h, wo > 0.0f, wi > 0.0f, so, si);
        } else {
            so = d_out;
            si = d_in;
        }
        band_position->assign(n, 0.0f);
        const float ro = wo > 0.0f ? wo + 1.0f : 0.0f;
        const float ri = wi > 0.0f ? wi + 1.0f : 0.0f;
        // The floor of 1 avoids dividing by zero when neither side has a width.
        const float total = std::max(ro + ri, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            float v = 0.0f;
            // Both sides meet without a jump. Centred at size 4, wo is 2 and total 6: outside
            // distances 3 and 1 give 0 and 2 / 6, inside distances 1 and 4 give 3 / 6 and 1.
            // Without an inner band the interior stays at 1, without an outer one the exterior at
            // 0.
            if (source[i] >= 0.5f) {
                v = si.empty() ? total : si[i] + wo;
            } else {
                v = so.empty() ? 0.0f : ro - so[i];
            }
            (*band_position)[i] = clamp_unit(v / total);
        }
    }
    return result;
}

}  // namespace velmor::render_detail
