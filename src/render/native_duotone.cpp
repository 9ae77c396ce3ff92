// The duotone render: every layer's imported ink densities composited as
// gray through the ordinary render tree, optionally coloured through the
// document's display table.

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/layer_bounds.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/shape_layer_raster.h"
#include "render/group_targets.h"
#include "render/native_renders.h"
#include "render/native_renders_p.h"
#include "render/render_bounds.h"
#include "render/render_tree.h"

namespace velmor {

namespace {

using GrayForm = std::optional<std::pair<PixelBuffer, Rect>>;

// A layer or group with styles is turned down by the callers, since its style has no gray form
// here.
bool has_effects(const Layer& layer) {
    return !layer.layer_style().empty() || !layer.layer_style().satins.empty();
}

// Only fills unchanged since import have a gray form.
std::optional<VectorFill> prepare_gray(const VectorFill& fill) {
    // An absent fill paints nothing, so it is its own gray form and needs no import record.
    if (fill.kind == VectorFillKind::none) {
        return fill;
    }
    if (fill.native_gray == nullptr || fill.kind == VectorFillKind::pattern ||
        (fill.kind == VectorFillKind::gradient && fill.gradient.definition.form == GradientForm::noise)) {
        return std::nullopt;
    }
    // The gray record is dropped from a copy before comparing, so equality rests on the fill's own
    // settings. Any edit since import makes the comparison fail, and the stored gray is then not
    // used.
    VectorFill plain = fill;
    plain.native_gray = nullptr;
    if (plain == fill.native_gray->as_read) {
        return fill.native_gray->plain_gray;
    }
    return std::nullopt;
}

// Returns the layer's gray pixels with their bounds, or nullopt when no faithful gray can be
// given. Visibility is not consulted, so a hidden adjustment layer or smart object yields nullopt
// too.
GrayForm compute_gray(const Layer& layer, const Document& document) {
    if (layer.kind() == LayerKind::adjustment || layer_is_smart_object(layer) || has_effects(layer)) {
        return std::nullopt;
    }
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape == nullptr) {
        const PixelBuffer& pixels = layer.pixels();
        // A layer without pixels has nothing to convert and counts as a success, so it does not
        // stop the whole render.
        if (pixels.empty()) {
            return std::pair{pixels, layer.bounds()};
        }
        const PsdNativeLayerColors* colors = layer.psd_native_colors().get();
        const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
        const std::size_t count = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
        // These checks guard the loop below: it writes three bytes per pixel and reads one density
        // per pixel, so the format needs at least three 8-bit channels and plane 0 exactly width
        // times height entries.
        if (colors == nullptr || colors->color_space != space || colors->source_layer == nullptr ||
            pixels.format().depth != BitDepth::u8 || pixels.format().channel_count < 3 ||
            colors->width != pixels.width() || colors->height != pixels.height() || colors->planes[0].size() != count) {
            return std::nullopt;
        }
        const PixelBuffer& imported = colors->source_layer->pixels();
        // Equal sizes must be settled first, because std::equal below is given no end for the
        // second range.
        if (imported.format() != pixels.format() || imported.data().size() != pixels.data().size()) {
            return std::nullopt;
        }
        // A shared buffer is recognised by its address, which spares the byte-by-byte comparison.
        // Otherwise every byte must match, as the densities describe the pixels only while they
        // are unedited.
        const bool same = imported.data().data() == pixels.data().data() ||
                          std::equal(imported.data().begin(), imported.data().end(), pixels.data().begin());
        if (!same) {
            return std::nullopt;
        }
        // Starting from a copy keeps any channel after the third. With four channels, pixel 2 has
        // bytes 8, 9 and 10 overwritten with its density, while byte 11 stays as it was.
        PixelBuffer gray = pixels;
        std::uint8_t* p = gray.data().data();
        const std::size_t channels = gray.format().channel_count;
        for (std::size_t i = 0; i < count; ++i) {
            p[i * channels] = p[i * channels + 1] = p[i * channels + 2] = colors->planes[0][i];
        }
        return std::pair{std::move(gray), layer.bounds()};
    }
    // Only the shape's single fill and stroke are converted below, so a shape with separate parts
    // is refused.
    if (!shape->parts.empty()) {
        return std::nullopt;
    }
    VectorShapeContent content = *shape;
    if (content.fill.kind != VectorFillKind::none) {
        std::optional<VectorFill> fill = prepare_gray(content.fill);
        if (!fill) {
            return std::nullopt;
        }
        content.fill = std::move(*fill);
    }
    if (content.stroke.enabled) {
        std::optional<VectorFill> paint = prepare_gray(content.stroke.paint);
        if (!paint) {
            return std::nullopt;
        }
        content.stroke.paint = std::move(*paint);
    }
    // The shape is rasterised again on a copy with gray paints, leaving the document's layer
    // untouched. Bounds are taken from the copy because the new raster sets them.
    Layer copy = layer;
    copy.set_vector_shape(std::move(content));
    update_vector_shape_raster(copy, {0, 0, document.width(), document.height()}, &document.metadata().pattern_store);
    return std::pair{copy.pixels(), copy.bounds()};
}

// Gray forms per render revision, the missing ones too. Built outside the
// lock, so renders of different layers never wait on each other; an entry
// larger than the byte limit is not kept.
using GrayCache = render_detail::NativeLayerCache<GrayForm>;

GrayCache& gray_cache() {
    // Constructed on the first call, which C++ makes thread-safe, and then shared by all renders.
    // The byte limit is 64 * 1024 * 1024 = 67,108,864.
    static GrayCache cache(1024, 64u * 1024u * 1024u);
    return cache;
}

// The canvas size is part of the key because shapes are rasterised against the canvas rectangle.
// An entry costs its pixel bytes, so a 100 by 50 layer with four channels costs 20,000, and a
// missing form costs 0.
GrayForm cached_gray(const Layer& layer, const Document& document) {
    return gray_cache().find_or_build(
        {layer.render_revision(), document.metadata().native_color_space.get(), document.width(), document.height()},
        document.metadata().native_color_space, [&] { return compute_gray(layer, document); },
        [](const GrayForm& value) { return value ? value->first.data().size() : std::size_t{0}; });
}

// Fills out with a copy of the tree whose leaf layers hold gray pixels. One layer without a gray
// form fails the whole tree, and out is then only partly converted and must be discarded.
bool prepare_layers(std::vector<Layer>& out, const std::vector<Layer>& source, const Document& document) {
    out = source;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const Layer& layer = source[i];
        if (layer.kind() == LayerKind::group) {
            // Children are rebuilt in place inside the copied group, so the group keeps its other
            // properties.
            if (has_effects(layer) || !prepare_layers(out[i].children(), layer.children(), document)) {
                return false;
            }
            continue;
        }
        GrayForm gray = cached_gray(layer, document);
        if (!gray) {
            return false;
        }
        // The gray raster already contains the shape, so the vector content, whose paints are
        // still the coloured ones, is removed from the copy.
        out[i].clear_vector_shape();
        out[i].set_pixels(std::move(gray->first));
        out[i].set_bounds(gray->second);
    }
    return true;
}

}  // namespace

// Returns nullopt when this path cannot render the document, which differs from the empty buffer
// returned when rect misses the canvas. With colourise false the result stays gray.
std::optional<PixelBuffer> render_native_duotone8(const Document& document, Rect rect,
                                                  const render_detail::LayerBoundsOverrides* overrides,
                                                  bool colourise) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (space == nullptr || space->mode != 8 || space->depth != BitDepth::u8 || space->duotone_table == nullptr) {
        return std::nullopt;
    }
    // An overrides object that is present but empty is treated like a null one.
    if (document.color_state().depth != BitDepth::u8 || !document.color_state().icc_profile.empty() ||
        render_detail::raster_view_context != nullptr || (overrides != nullptr && !overrides->empty()) ||
        document_has_artboards(document)) {
        return std::nullopt;
    }
    // Only the part on the canvas is rendered: {-10, 0, 50, 20} on a 100 by 100 canvas becomes {0,
    // 0, 40, 20}, so the result can be smaller than rect.
    const Rect area = intersect_rect(rect, {0, 0, document.width(), document.height()});
    if (area.width <= 0 || area.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    std::vector<Layer> layers;
    if (!prepare_layers(layers, document.layers(), document)) {
        return std::nullopt;
    }
    render_detail::IsolatedClipGroupTargetT<RgbColor> target(area, false, DeepDomain::display);
    render_detail::composite_layers(
        target, layers, area, nullptr, false, nullptr, &document.metadata().pattern_store,
        static_cast<const render_detail::KnockoutBackdropFor<render_detail::IsolatedClipGroupTargetT<RgbColor>>*>(
            nullptr));
    PixelBuffer out = target.to_pixel_buffer();
    // The table is applied once, after compositing, so layers blend as gray and not as display
    // colours. The first channel serves as the index because the layers carry equal values in all
    // three. An 8-bit value cannot exceed 255, so it stays inside the 256 entries, and the fourth
    // byte of each pixel is left alone.
    if (colourise) {
        const std::array<RgbColor, 256>& table = *space->duotone_table;
        std::uint8_t* p = out.data().data();
        const std::size_t n = static_cast<std::size_t>(out.width()) * static_cast<std::size_t>(out.height());
        for (std::size_t i = 0; i < n; ++i) {
            const RgbColor c = table[p[i * 4]];
            p[i * 4] = c.r;
            p[i * 4 + 1] = c.g;
            p[i * 4 + 2] = c.b;
        }
    }
    return out;
}

}  // namespace velmor
