// GIMP's Erase and Split layers and its composite modes other than union,
// which the document model cannot hold as they are: erase layers become masks
// on groups of what lies below them, and layers that show only where their
// backdrop is become clipping masks or get masks made from that backdrop.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <limits>

namespace velmor::xcf::detail {

namespace {

// Works on layer lists held bottom first, in two passes over the tree. convert_erase_layers turns
// an erase layer that has something below it into a group of the layers beneath, with a mask made
// from the erase layer's inverted coverage. clip_pass walks a list upwards with a running plane of
// the backdrop's alpha, and makes a layer clipped or masked when its composite mode is not 1 and
// it would show past that backdrop. Both read a layer through coverage rows, floats from 0 to 1
// that combine alpha, opacity and mask. Canvas-sized buffers are charged to the build's decoding
// budget before they are allocated.
constexpr std::uint64_t kPlanePixelLimit = std::uint64_t{1} << 36;

// Multiplies `out` (canvas row y from column x0) by the layer's mask factor.
void apply_mask_factor(const Layer& layer, int y, int x0, std::span<float> out, std::vector<float>& scratch) {
    const std::optional<LayerMask>& mask = layer.mask();
    // A disabled mask counts as a factor of 1, the same as no mask.
    if (!mask || mask->disabled) {
        return;
    }
    // Pixels beyond the mask's own rectangle take its default color as their factor: 255 leaves
    // them alone, 0 hides them.
    const float outside = static_cast<float>(mask->default_color) / 255.0f;
    const Rect& r = mask->bounds;
    const int count = static_cast<int>(out.size());
    const int mask_y = y - r.y;
    // The smaller of the stated bounds and the real buffer size is used, so a mismatch between
    // them cannot lead to reads outside the buffer.
    const int width = std::min(r.width, mask->pixels.width());
    const int height = std::min(r.height, mask->pixels.height());
    // `from` and `to` are positions in `out`, not canvas columns. With x0 = 0, 100 values and a
    // mask 50 wide at x = -10, they become 0 and 40, and the load below starts at mask column 10.
    const int from = std::clamp(r.x - x0, 0, count);
    const int to = std::clamp(r.x + width - x0, from, count);
    if (mask_y < 0 || mask_y >= height || from == to) {
        for (float& value : out) {
            value *= outside;
        }
        return;
    }
    // Grows to the widest span met and is reused from row to row, so that a canvas of rows does
    // not allocate each time.
    scratch.resize(static_cast<std::size_t>(to - from));
    load_coverage_row(mask->pixels, mask_y, x0 + from - r.x, to - from, scratch);
    for (int i = 0; i < count; ++i) {
        out[i] *= i < from || i >= to ? outside : scratch[i - from] / 255.0f;
    }
}

// Alpha × opacity × mask factor of a pixel layer along canvas row y, 0
// outside its pixels.
struct LayerCoverage {
    // Held by reference: the layer must outlive this object and must not be moved while rows are
    // read.
    const Layer& layer;
    std::vector<float> rgba;
    std::vector<float> scratch;

    void row(int y, int x0, std::span<float> out) {
        std::fill(out.begin(), out.end(), 0.0f);
        const Rect& r = layer.bounds();
        const PixelBuffer& pixels = layer.pixels();
        const int count = static_cast<int>(out.size());
        const int py = y - r.y;
        // The same guard as for masks: columns past the real pixel buffer count as transparent.
        const int width = std::min(r.width, pixels.width());
        const int from = std::clamp(r.x - x0, 0, count);
        const int to = std::clamp(r.x + width - x0, from, count);
        if (py < 0 || py >= std::min(r.height, pixels.height()) || from == to) {
            return;
        }
        const float opacity = layer.opacity();
        // Fewer than four channels means no alpha, so every pixel inside the bounds covers with
        // the layer's opacity alone.
        if (pixels.format().channel_count < 4) {
            std::fill(out.begin() + from, out.begin() + to, opacity);
        } else {
            rgba.resize(static_cast<std::size_t>(to - from) * 4);
            load_rgba_row(pixels, py, x0 + from - r.x, to - from, DeepDomain::display, rgba);
            for (int i = from; i < to; ++i) {
                // Alpha arrives on a 0 to 255 scale: 128 at opacity 0.5 gives about 0.25.
                out[i] = rgba[static_cast<std::size_t>(i - from) * 4 + 3] / 255.0f * opacity;
            }
        }
        // Comes last because it multiplies what is already in `out`; the zeros outside the pixels
        // stay zero.
        apply_mask_factor(layer, y, x0, out, scratch);
    }
};

// One gray channel at the document's depth, so masks made here keep the precision of the image.
PixelBuffer coverage_buffer(const Build& build, int width, int height) {
    return PixelBuffer(width, height, with_bit_depth(PixelFormat::gray8(), build.depth));
}

LayerMask whole_mask(PixelBuffer pixels, Rect bounds, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = std::move(pixels);
    mask.default_color = default_color;
    mask.disabled = false;
    mask.density = 255;
    return mask;
}

// The canvas-size mask that hides, where the erase layer is opaque,
// whatever lies below it.
LayerMask erase_mask(Build& build, const Layer& erase) {
    const int width = build.document->width();
    const int height = build.document->height();
    // Charged before the buffer exists, so an oversized canvas is refused without allocating it.
    account(build, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    PixelBuffer pixels = coverage_buffer(build, width, height);
    LayerCoverage coverage{erase, {}, {}};
    std::vector<float> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        coverage.row(y, 0, row);
        for (float& value : row) {
            // Inverts coverage into mask values: 0 gives 255 (fully kept), 0.25 gives 191.25, and
            // 1 or more gives 0 (fully erased).
            value = value < 0.0f ? 255.0f : (1.0f - std::min(value, 1.0f)) * 255.0f;
        }
        store_coverage_row(pixels, y, 0, width, row);
    }
    // The default of 255 leaves whatever lies beyond the canvas unmasked, as the erase layer is
    // sampled only on the canvas.
    return whole_mask(std::move(pixels), Rect{0, 0, width, height}, 255);
}

using CoverageRow = std::function<void(int y, int x0, std::span<float> out)>;

// Merges one layer's coverage into the backdrop plane. `r` must lie inside the plane, since the
// row pointer is computed without a bounds check; clip_pass passes either the whole canvas or a
// clipped rectangle.
void add_to_plane(AlphaPlane& below, Rect r, const CoverageRow& coverage) {
    std::vector<float> row(static_cast<std::size_t>(r.width));
    for (int y = r.y; y < r.y + r.height; ++y) {
        coverage(y, r.x, row);
        float* plane = below.alpha.data() + static_cast<std::size_t>(y) * below.width + r.x;
        for (int i = 0; i < r.width; ++i) {
            // Alpha union: a backdrop of 0.5 under coverage of 0.5 becomes 0.75. The result never
            // passes 1, so the order of layers does not push the plane out of range.
            plane[i] += (1.0f - plane[i]) * std::clamp(row[i], 0.0f, 1.0f);
        }
    }
}

// Tells whether the layer has any coverage where the backdrop is not opaque. When it has none,
// limiting it to the backdrop would change nothing, and clip_pass leaves it as it is. `r` must lie
// inside the plane here too.
bool shows_past_backdrop(const AlphaPlane& below, Rect r, const CoverageRow& coverage) {
    std::vector<float> row(static_cast<std::size_t>(r.width));
    for (int y = r.y; y < r.y + r.height; ++y) {
        coverage(y, r.x, row);
        const float* plane = below.alpha.data() + static_cast<std::size_t>(y) * below.width + r.x;
        for (int i = 0; i < r.width; ++i) {
            // The backdrop is a product of float steps, so 0.999 already counts as opaque; an
            // exact test against 1 would make needless masks.
            if (plane[i] < 0.999f && row[i] > 0.0f) {
                return true;
            }
        }
    }
    return false;
}

// A mask over `bounds` that shows the layer where the backdrop is.
LayerMask backdrop_mask(Build& build, const Layer& layer, const AlphaPlane& below, Rect bounds) {
    account(build, static_cast<std::uint64_t>(bounds.width), static_cast<std::uint64_t>(bounds.height));
    PixelBuffer pixels = coverage_buffer(build, bounds.width, bounds.height);
    std::vector<float> row(static_cast<std::size_t>(bounds.width));
    std::vector<float> scratch;
    for (int y = 0; y < bounds.height; ++y) {
        const int cy = bounds.y + y;
        std::fill(row.begin(), row.end(), 1.0f);
        // The layer's existing mask is folded in because the new mask replaces it. Opacity is left
        // out: the layer still carries it, and it would otherwise be applied twice.
        apply_mask_factor(layer, cy, bounds.x, row, scratch);
        for (int i = 0; i < bounds.width; ++i) {
            const int cx = bounds.x + i;
            // A pixel layer's bounds may reach past the canvas, where the plane holds no values;
            // those pixels are hidden.
            const bool inside = cy >= 0 && cy < below.height && cx >= 0 && cx < below.width;
            const float value = inside ? below.alpha[static_cast<std::size_t>(cy) * below.width + cx] * row[i] : 0.0f;
            row[i] = std::clamp(value, 0.0f, 1.0f) * 255.0f;
        }
        store_coverage_row(pixels, y, 0, bounds.width, row);
    }
    return whole_mask(std::move(pixels), bounds, 0);
}

// Intersects a rectangle with the canvas, in 64 bits so that x + width cannot overflow. On a
// canvas 100 wide, x = -20 with width 50 becomes x = 0 with width 30; a rectangle wholly outside
// gets a width or height of 0, never a negative one.
Rect clipped_to(Rect r, int width, int height) {
    const std::int64_t x0 = std::max(r.x, 0);
    const std::int64_t y0 = std::max(r.y, 0);
    const std::int64_t x1 =
        std::clamp<std::int64_t>(std::int64_t{r.x} + r.width, x0, std::max<std::int64_t>(width, x0));
    const std::int64_t y1 =
        std::clamp<std::int64_t>(std::int64_t{r.y} + r.height, y0, std::max<std::int64_t>(height, y0));
    return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

// Returns the number of floats a plane needs, or throws SizeLimitError. Each product is tested by
// division before it is formed, so a huge size cannot wrap round to a small one. For 4000 x 3000
// and one channel it returns 12,000,000, which needs a byte limit of at least 48,000,000.
std::uint64_t checked_float_plane(std::int64_t width, std::int64_t height, std::uint64_t channels,
                                  std::uint64_t byte_limit, std::uint64_t pixel_limit) {
    const auto fail = [&] {
        throw SizeLimitError("a " + std::to_string(width) + " x " + std::to_string(height) + " working plane");
    };
    if (width < 0 || height < 0) {
        fail();
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (h != 0 && w > std::numeric_limits<std::uint64_t>::max() / h) {
        fail();
    }
    const std::uint64_t pixels = w * h;
    if (pixels > pixel_limit || (channels != 0 && pixels > std::numeric_limits<std::uint64_t>::max() / channels)) {
        fail();
    }
    const std::uint64_t floats = pixels * channels;
    // The count is tested first because 2^62 floats times 4 bytes would wrap to 0 in 64 bits and
    // pass the limit.
    if (floats >= (std::uint64_t{1} << 62) || floats * 4 > byte_limit) {
        fail();
    }
    return floats;
}

AlphaPlane charged_plane(Build& build, int width, int height) {
    const std::uint64_t limit = decoded_byte_budget(build);
    // If the budget is already overspent, a plain subtraction would wrap to a huge allowance; 0
    // makes any non-empty plane fail.
    const std::uint64_t left = build.decoded_bytes < limit ? limit - build.decoded_bytes : 0;
    const std::uint64_t floats = checked_float_plane(width, height, 1, left, kPlanePixelLimit);
    build.decoded_bytes += floats * 4;
    AlphaPlane plane;
    plane.width = width;
    plane.height = height;
    plane.alpha.assign(floats, 0.0f);
    return plane;
}

// `isolated` tells whether this list is composited on its own rather than onto what lies below its
// group; children of a pass-through group are not isolated. Inner lists are handled first, before
// their groups are moved into new ones.
void convert_erase_layers(Build& build, std::vector<Layer>& layers, bool isolated) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            convert_erase_layers(build, layer.children(), layer.blend_mode() != BlendMode::pass_through);
        }
    }
    std::size_t i = 0;
    while (i < layers.size()) {
        if (!build.erase_layers.contains(layers[i].id())) {
            ++i;
            continue;
        }
        const bool visible_below = std::any_of(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(i),
                                               [](const Layer& layer) { return layer.visible(); });
        // With nothing visible beneath it in an isolated list, the erase layer has nothing to
        // erase and stays as a normal layer.
        if (!visible_below && isolated) {
            layers[i].set_blend_mode(BlendMode::normal);
            ++i;
            continue;
        }
        build.notices.insert(Notice::erase_groups);
        const bool was_active = build.has_active_layer && build.active_layer_id == layers[i].id();
        // No layer lies below in this list to put in a group, so the layer is dropped. The index
        // stays at 0 because the next layer has moved down into its place.
        if (i == 0) {
            layers.erase(layers.begin());
            if (was_active) {
                build.has_active_layer = false;
            }
            continue;
        }
        // Taken out of the list first, because its pixels are still needed for the mask while the
        // list is rebuilt around it.
        Layer erase = std::move(layers[i]);
        LayerMask mask = erase_mask(build, erase);
        Layer group(build.document->allocate_layer_id(), erase.name(), LayerKind::group);
        group.set_blend_mode(BlendMode::normal);
        // Children are added from the bottom up, which keeps their stacking order.
        for (std::size_t k = 0; k < i; ++k) {
            group.add_child(std::move(layers[k]));
        }
        group.set_mask(std::move(mask));
        set_layer_group_expanded(group, false);
        // The erase layer is gone after this, so the group that carries its name also takes over
        // as the active layer.
        if (was_active) {
            build.active_layer_id = group.id();
        }
        // Removes the moved-from layers and the erase layer's slot. For A, B, erase, C the list
        // becomes group(A, B), C, and the scan resumes at C; a later erase layer wraps this group
        // in another.
        layers.erase(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        layers.insert(layers.begin(), std::move(group));
        i = 1;
    }
}

// `below` collects the backdrop's alpha and `drawn` tells whether anything visible has gone into
// it; both are shared with the lists of pass-through groups. `chain` holds while the backdrop is a
// single pixel layer plus the layers clipped to it, the case where a clipping mask equals clipping
// to the backdrop. `pending` holds hidden layers met in such a run.
void clip_pass(ClipPass& pass, std::vector<Layer>& layers, AlphaPlane& below, bool& drawn) {
    bool chain = false;
    std::vector<Layer*> pending;
    for (Layer& p : layers) {
        const bool is_group = p.kind() == LayerKind::group;
        if (!p.visible()) {
            if (chain && !is_group) {
                // A hidden layer between the base and a later clipped layer would break the run,
                // so it is remembered and clipped along with that layer. A hidden group ends the
                // chain instead.
                pending.push_back(&p);
            } else {
                chain = false;
            }
            continue;
        }
        const auto entry = pass.build->composite_modes.find(p.id());
        // A layer without an entry, such as a group made by convert_erase_layers, counts as mode 1
        // and simply adds to the backdrop.
        const int cm = entry == pass.build->composite_modes.end() ? 1 : entry->second;
        // Read before `drawn` is set for this layer, otherwise the lowest layer would be compared
        // with an empty backdrop and hidden.
        const bool below_drawn = drawn;

        CoverageRow coverage;
        Rect r;
        AlphaPlane inner;
        std::optional<LayerCoverage> pixels;
        std::vector<float> scratch;
        if (is_group && p.blend_mode() == BlendMode::pass_through) {
            // Children of a pass-through group meet the outer backdrop directly, so they get the
            // same plane and flag. The chain ends, as a layer above cannot clip to a base inside
            // the group.
            clip_pass(pass, p.children(), below, drawn);
            chain = false;
            continue;
        }
        if (is_group) {
            // Any other group is composited alone, so its children start from an empty plane; the
            // result then acts as the coverage of one layer.
            inner = charged_plane(*pass.build, pass.width, pass.height);
            bool inner_drawn = false;
            clip_pass(pass, p.children(), inner, inner_drawn);
            // Captures locals of this loop pass by reference, so it must not be kept beyond it.
            coverage = [&](int y, int x0, std::span<float> out) {
                const float* plane = inner.alpha.data() + static_cast<std::size_t>(y) * inner.width + x0;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    out[i] = plane[i] * p.opacity();
                }
                apply_mask_factor(p, y, x0, out, scratch);
            };
            r = Rect{0, 0, pass.width, pass.height};
        } else {
            pixels.emplace(LayerCoverage{p, {}, {}});
            coverage = [&](int y, int x0, std::span<float> out) { pixels->row(y, x0, out); };
            r = clipped_to(p.bounds(), pass.width, pass.height);
        }
        drawn = true;

        // The lowest visible layer has no backdrop to be limited by and is added whatever its
        // composite mode. A pixel layer not already clipped can then be the base of a chain.
        if (!below_drawn) {
            chain = !is_group && !p.clipped();
            pending.clear();
            add_to_plane(below, r, coverage);
            continue;
        }
        if (cm == 1) {
            add_to_plane(below, r, coverage);
            chain = false;
            continue;
        }
        // Modes other than 1 and 2 are handled like 2, and counted as an approximation.
        if (cm != 2) {
            ++pass.approximated;
        }
        // Coverage lies only where the plane is practically opaque, so neither the layer nor the
        // plane needs to change.
        if (!shows_past_backdrop(below, r, coverage)) {
            chain = false;
            continue;
        }
        if (chain && !is_group) {
            for (Layer* hidden : pending) {
                hidden->set_clipped(true);
            }
            pending.clear();
            // The plane is not updated and the chain goes on: a clipped layer adds nothing to the
            // backdrop's alpha.
            p.set_clipped(true);
            ++pass.clipped;
        } else if (p.mask() && p.mask()->disabled) {
            // A new mask would overwrite the disabled one, so the layer is left alone and only
            // counted.
            ++pass.disabled_masks;
            chain = false;
        } else {
            // A pixel layer keeps its full bounds, not the canvas-clipped ones, so the mask lines
            // up with its pixels.
            const Rect bounds = is_group ? Rect{0, 0, pass.width, pass.height} : p.bounds();
            p.set_mask(backdrop_mask(*pass.build, p, below, bounds));
            ++pass.masks_made;
            chain = false;
        }
    }
}

}  // namespace velmor::xcf::detail
