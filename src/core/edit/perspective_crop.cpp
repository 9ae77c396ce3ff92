/*
 * Builds a homography between the output rectangle and the quad, then takes the whole document
 * through it. The forward map leads from output to document and is used to sample pixels; the
 * inverse moves bounds, placements and paths. The inputs and both maps are checked before the
 * first change, so a refusal leaves the document alone. After that come text and smart-object
 * records, layer pixels and masks, channels, the canvas size and finally vector data. An affine
 * map takes its own branch for the records and the vector data, which can follow it without loss
 * of their live form.
 */
#include "core/edit/perspective_crop.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/edit/artboards.h"
#include "core/edit/document_transform_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/vector_transform.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/homography.h"
#include "core/vector/vector_path.h"

namespace velmor {

namespace {

using detail::Affine;

// Both directions are kept because resampling starts from an output pixel and looks up its source,
// while geometry travels the other way. The affine flag means that the last row of the inverse is
// 0, 0, 1.
struct PerspectiveCropMap {
    Homography forward;  // output → document
    Homography inverse;  // document → output, last element 1
    bool affine = false;
};

// Maps the four corners of a document rectangle, takes their box rounded outwards to whole pixels
// and clips it to the output. An empty result means that nothing of the rectangle lands there.
Rect perspective_crop_bounds(Rect r, const PerspectiveCropMap& map, Rect output) {
    const Homography& i = map.inverse;
    const double xs[2] = {static_cast<double>(r.x), static_cast<double>(r.x) + r.width};
    const double ys[2] = {static_cast<double>(r.y), static_cast<double>(r.y) + r.height};
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the x edge and the high bit the y edge, so k = 2 is the
        // bottom-left corner.
        const double x = xs[k % 2];
        const double y = ys[k / 2];
        const double w = i[6] * x + i[7] * y + i[8];
        // A corner on or beyond the horizon of the projection has no finite image, so a box of the
        // corners would be wrong. The full output is the bound that holds in that case.
        if (!(w > 1e-9)) {
            return output;
        }
        const double tx = (i[0] * x + i[1] * y + i[2]) / w;
        const double ty = (i[3] * x + i[4] * y + i[5]) / w;
        left = k == 0 ? tx : std::min(left, tx);
        right = k == 0 ? tx : std::max(right, tx);
        top = k == 0 ? ty : std::min(top, ty);
        bottom = k == 0 ? ty : std::max(bottom, ty);
    }
    // The clamp comes before the casts, since converting a double outside the range of int is
    // undefined.
    constexpr double kFar = 1e8;
    const double l = std::floor(std::clamp(left, -kFar, kFar));
    const double t = std::floor(std::clamp(top, -kFar, kFar));
    const double rr = std::ceil(std::clamp(right, -kFar, kFar));
    const double b = std::ceil(std::clamp(bottom, -kFar, kFar));
    return intersect_rect(Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(std::max(0.0, rr - l)),
                               static_cast<int>(std::max(0.0, b - t))},
                          output);
}

// Used for projective maps only. Text records are dropped, which leaves the layer as pixels to be
// resampled; smart-object placements are mapped to the output and their stored block is marked for
// rewriting.
void perspective_crop_layer_metadata(std::vector<Layer>& layers, const PerspectiveCropMap& map) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            perspective_crop_layer_metadata(layer.children(), map);
            continue;
        }
        if (layer_is_text(layer)) {
            clear_layer_text_metadata(layer);
        }
        if (layer_is_smart_object(layer)) {
            if (const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer)) {
                store_smart_object_placement(layer, map_smart_object_placement(*placement, map.inverse.m));
                mark_layer_smart_object_block_dirty(layer);
                layer.metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
            }
        }
    }
}

// Resamples the mask and pixels of a layer, going into groups first. A group's own mask is handled
// here too, and children are not treated as the background.
void perspective_crop_layer(Layer& layer, Rect output, const PerspectiveCropMap& map, EditColor fill,
                            bool is_background) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            perspective_crop_layer(child, output, map, fill, false);
        }
    }
    if (std::as_const(layer).mask()) {
        LayerMask& mask = *layer.mask();
        const Rect b = perspective_crop_bounds(mask.bounds, map, output);
        // A mask that misses the output shrinks to nothing but keeps its pixel format.
        if (b.empty() || mask.pixels.empty()) {
            mask.bounds = Rect{};
            mask.pixels = PixelBuffer(0, 0, mask.pixels.format());
        } else {
            PixelBuffer pixels(b.width, b.height, mask.pixels.format());
            // The default value goes in first, so places the old mask did not reach keep the
            // coverage they had outside its bounds. The old pixels and bounds must stay until the
            // sampling is done.
            detail::fill_coverage(pixels, mask.default_color);
            detail::sample_mapped_pixels(mask.pixels, mask.bounds, pixels, b, map.forward);
            mask.pixels = std::move(pixels);
            mask.bounds = b;
        }
    }
    // Other kinds have no pixels resampled here; just their bounds follow the map.
    if (layer.kind() != LayerKind::pixel) {
        if (!layer.bounds().empty()) {
            const Rect b = perspective_crop_bounds(layer.bounds(), map, output);
            layer.set_bounds(b.empty() ? Rect{} : b);
        }
        return;
    }
    detail::resample_layer_pixels(layer, perspective_crop_bounds(layer.bounds(), map, output), output, is_background,
                                  fill, map.forward);
}

// Each layer has its own try, so one that cannot be mapped does not stop its siblings or its
// children.
void transform_tree_projective(const Document& document, std::vector<Layer>& layers, const Homography& h,
                               Rect canvas) {
    for (Layer& layer : layers) {
        try {
            transform_layer_vector_data_projective(document, layer, h.m, canvas);
        } catch (const std::runtime_error&) {
            // Geometry beyond the drawable range stays as it was.
        }
        if (layer.kind() == LayerKind::group) {
            transform_tree_projective(document, layer.children(), h, canvas);
        }
    }
}

}  // namespace

bool perspective_crop_quad_is_convex(const PerspectiveQuad& q) noexcept {
    double largest = 1.0;
    for (const double v : q) {
        if (!std::isfinite(v)) {
            return false;
        }
        largest = std::max(largest, std::fabs(v));
    }
    // A cross product grows with the square of the coordinates, and so must the tolerance: corners
    // up to 1000 give 0.001.
    const double eps = 1e-9 * largest * largest;
    const auto cross = [&](int a, int b, int c) {
        const double ux = q[2 * b] - q[2 * a];
        const double uy = q[2 * b + 1] - q[2 * a + 1];
        const double vx = q[2 * c] - q[2 * b];
        const double vy = q[2 * c + 1] - q[2 * b + 1];
        return ux * vy - uy * vx;
    };
    const double z[4] = {cross(0, 1, 2), cross(1, 2, 3), cross(2, 3, 0), cross(3, 0, 1)};
    for (const double v : z) {
        // The negated test also refuses a NaN, which differences of huge finite corners could
        // produce.
        if (!(std::fabs(v) > eps)) {
            return false;
        }
    }
    const bool positive = z[0] > 0.0;
    return std::all_of(std::begin(z), std::end(z), [&](double v) { return (v > 0.0) == positive; });
}

std::pair<int, int> perspective_crop_auto_size(const PerspectiveQuad& q) noexcept {
    const auto length = [&](int a, int b) { return std::hypot(q[2 * b] - q[2 * a], q[2 * b + 1] - q[2 * a + 1]); };
    const auto side = [](double v) {
        // Lengths below 1 and NaN both become 1. The cap at 1e9 keeps llround in range before the
        // final limit is applied. As an example, edges of 100 and 201 average 150.5 and give 151.
        if (!(v >= 1.0)) {
            return 1;
        }
        return static_cast<int>(std::min<long long>(std::llround(std::min(v, 1e9)), 300000));
    };
    return {side((length(0, 1) + length(3, 2)) * 0.5), side((length(0, 3) + length(1, 2)) * 0.5)};
}

bool perspective_crop_document(Document& document, const PerspectiveQuad& quad, int width, int height,
                               EditColor fill) {
    if (document_has_artboards(document) || width <= 0 || height <= 0 || !perspective_crop_quad_is_convex(quad)) {
        return false;
    }
    const std::optional<Homography> forward =
        homography_from_rect_to_quad(0.0, 0.0, static_cast<double>(width), static_cast<double>(height), quad);
    if (!forward) {
        return false;
    }
    const std::optional<Homography> inverse = invert_homography(*forward);
    // The last element becomes a divisor below, so a vanishing one is refused.
    if (!inverse || !std::isfinite((*inverse)[8]) || std::fabs((*inverse)[8]) < 1e-300) {
        return false;
    }
    PerspectiveCropMap map;
    map.forward = *forward;
    for (std::size_t k = 0; k < 9; ++k) {
        // Scaling a homography leaves its mapping unchanged. With the last element at 1, the
        // affine test below needs to look at two elements only, and w in perspective_crop_bounds
        // is positive on the visible side.
        map.inverse[k] = (*inverse)[k] / (*inverse)[8];
        if (!std::isfinite(map.inverse[k])) {
            return false;
        }
    }
    map.affine = map.inverse[6] == 0.0 && map.inverse[7] == 0.0;
    const Homography& i = map.inverse;
    // Column order: the x factors, the y factors, then the shift.
    const Affine affine{i[0], i[3], i[1], i[4], i[2], i[5]};
    if (map.affine) {
        detail::compose_document_text_transforms(document.layers(), affine);
        detail::compose_document_smart_object_placements(document.layers(), affine);
    } else {
        perspective_crop_layer_metadata(document.layers(), map);
    }
    const std::optional<std::uint64_t> background = detail::background_layer_id(document);
    const Rect output{0, 0, width, height};
    for (Layer& layer : document.layers()) {
        perspective_crop_layer(layer, output, map, fill, background && layer.id() == *background);
    }
    for (DocumentChannel& channel : document.channels()) {
        // Channels span the whole canvas, so each is rebuilt at the output size and filled with
        // its new-area value where the old canvas does not reach.
        PixelBuffer pixels(width, height, channel.pixels().format());
        detail::fill_coverage(pixels, detail::channel_new_area_value(channel));
        const PixelBuffer& old = channel.pixels();
        detail::sample_mapped_pixels(old, Rect{0, 0, old.width(), old.height()}, pixels, output, map.forward);
        channel.set_pixels(std::move(pixels));
    }
    document.resize_canvas(width, height);
    if (map.affine) {
        // The crop has already been carried out, so this result does not affect the answer.
        static_cast<void>(transform_document_vector_data(document, affine, output, 1.0));
        return true;
    }
    forget_psd_slices(document);
    transform_tree_projective(document, document.layers(), map.inverse, output);
    for (DocumentPath& path : document.paths()) {
        VectorPath moved = path.path();
        transform_vector_path_projective(moved, map.inverse.m);
        // A path mapped out of range keeps its old outline.
        if (vector_path_within_raster_range(moved)) {
            path.set_path(std::move(moved));
        }
        // Live shapes cannot follow a projective map.
        path.set_live_shapes({});
    }
    return true;
}

}  // namespace velmor
