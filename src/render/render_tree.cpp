/*
 * Compiles composite_layers for five targets, so that code seeing the matching extern template
 * declarations in render_tree.h links to these copies instead of instantiating its own.
 */
#include "render/render_tree.h"

namespace velmor::render_detail {

PixelBuffer group_silhouette_rgb8(const Layer& group, Rect rect, const PatternStore* patterns) {
    // The null provider rules out patching a cached silhouette, and the false strict flag lets
    // unreadable layer pixels be skipped.
    return group_silhouette_for_render<RgbColor>(group, rect, nullptr, false, nullptr, patterns, DeepDomain::display);
}

// The targets of this library, compiled once here.
template void composite_layers(Rgb8PixelBufferTarget&, const std::vector<Layer>&, Rect, const LayerBoundsOverrides*,
                               bool, StyleMaskProvider*, const PatternStore*,
                               const KnockoutBackdropFor<Rgb8PixelBufferTarget>*);
// Removing an entry here while its extern declaration stays in the header leaves callers with an
// unresolved symbol at link time.
template void composite_layers(Rgb8PerPixelTarget&, const std::vector<Layer>&, Rect, const LayerBoundsOverrides*,
                               bool, StyleMaskProvider*, const PatternStore*,
                               const KnockoutBackdropFor<Rgb8PerPixelTarget>*);
template void composite_layers(Rgba8PixelBufferTarget&, const std::vector<Layer>&, Rect, const LayerBoundsOverrides*,
                               bool, StyleMaskProvider*, const PatternStore*,
                               const KnockoutBackdropFor<Rgba8PixelBufferTarget>*);
// The tree itself needs the isolated targets too: composite_group draws a group's children into
// one through composite_layers.
template void composite_layers(IsolatedClipGroupTarget8&, const std::vector<Layer>&, Rect, const LayerBoundsOverrides*,
                               bool, StyleMaskProvider*, const PatternStore*,
                               const KnockoutBackdropFor<IsolatedClipGroupTarget8>*);
template void composite_layers(IsolatedClipGroupTargetDeep&, const std::vector<Layer>&, Rect,
                               const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                               const KnockoutBackdropFor<IsolatedClipGroupTargetDeep>*);

}  // namespace velmor::render_detail
