// Affinity's Erase blend mode, which the editor lacks: each usable Erase
// layer becomes the mask of a new group holding the layers beneath it.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/model/layer_mask.h"
#include "core/process/parallel_rows.h"
#include "formats/af/af_reader_p.h"

namespace velmor::af::detail {

namespace {

// Each fold puts the previous fold's group inside a new one, so this also limits how deep one call
// can nest the layers.
constexpr int kMaxFolds = 64;
constexpr int kMaxSide = 300000;

// Only reports; the layer stays in the list as it is.
void not_folded(LayerBuildContext& context, const Layer& layer, const std::string& reason) {
    context.notices->push_back("Layer '" + layer.name() + "': Affinity blend mode 'Erase' " + reason +
                               "; shown as Normal");
}

}  // namespace

// indices are positions in layers as they were on entry and must ascend, bottom first. With six
// layers and indices {2, 4}, the first fold turns layers 0 to 2 into one group, leaving [group, 3,
// 4, 5]; offset is then 2, so index 4 is found at position 2.
void fold_erase_layers(LayerBuildContext& context, std::vector<Layer>& layers, const std::vector<std::size_t>& indices,
                       EraseFolding folding) {
    if (folding == EraseFolding::clipping_group) {
        for (const std::size_t index : indices) {
            // Hidden or fully transparent layers erase nothing, so they are left without a notice.
            if (index < layers.size() && layers[index].visible() && layers[index].opacity() > 0) {
                not_folded(context, layers[index], "is not supported inside a clipping group");
            }
        }
        return;
    }
    const int width = context.document->width();
    const int height = context.document->height();
    std::size_t offset = 0;
    int folds = 0;
    for (const std::size_t index : indices) {
        // Keeps the unsigned subtraction below from wrapping around.
        if (index < offset) {
            continue;
        }
        const std::size_t i = index - offset;
        if (i >= layers.size()) {
            continue;
        }
        const Layer& erase = layers[i];
        if (!erase.visible() || !(erase.opacity() > 0)) {
            continue;
        }
        if (erase.kind() != LayerKind::pixel) {
            not_folded(context, erase, "is not supported on a group or adjustment layer");
            continue;
        }
        if (erase.clipped()) {
            not_folded(context, erase, "is not supported on a clipped layer");
            continue;
        }
        // Folding removes the Erase layer, which would leave the clipped layers above it without
        // their base.
        if (i + 1 < layers.size() && layers[i + 1].clipped()) {
            not_folded(context, erase, "is not supported on the base of a clipping group");
            continue;
        }
        if (i == 0) {
            not_folded(context, erase, "has no layers beneath it");
            continue;
        }
        // Ends the whole call, so this notice is the last one even if more Erase layers follow.
        if (folds >= kMaxFolds) {
            not_folded(context, erase, "exceeds the supported number of Erase layers");
            return;
        }
        const PixelBuffer& pixels = erase.pixels();
        const Rect r = intersect_rect(erase.bounds(), Rect{0, 0, width, height});
        // The loop below reads alpha as the fourth byte of a pixel, which holds only for 8-bit
        // data with at least four channels.
        if (pixels.empty() || r.empty() || r.width > kMaxSide || r.height > kMaxSide ||
            pixels.format().depth != BitDepth::u8 || pixels.format().channel_count < 4) {
            not_folded(context, erase, "is empty");
            continue;
        }
        // The mask is canvas-sized at worst: charged like a decoded plane.
        if (!reserve_bytes(context, std::uint64_t(r.width) * std::uint64_t(r.height))) {
            not_folded(context, erase, "is too large to convert");
            continue;
        }
        const float a = std::clamp(erase.opacity(), 0.0f, 1.0f) * std::clamp(erase.fill_opacity(), 0.0f, 1.0f);
        PixelBuffer mask_pixels(r.width, r.height, PixelFormat::gray8());
        std::uint8_t* out = mask_pixels.mutable_bytes().data();
        const std::uint8_t* in = pixels.const_bytes().data();
        const std::size_t channels = pixels.format().channel_count;
        const std::size_t stride = pixels.stride_bytes();
        // r is the part on the canvas, while rows are stored from the layer's own corner. For a
        // layer starting at x = -5, canvas column 0 is read from column 5.
        const Rect eb = erase.bounds();
        const bool plain = !erase.mask() && erase.vector_mask() == nullptr;
        // Bands may run at the same time. Each writes its own mask rows, and this flag is the one
        // result they share, set at most once per band.
        std::atomic<bool> removes{false};
        parallel_for_row_bands(r.height, 16, 64, [&](int begin, int end) {
            bool any = false;
            for (int y = r.y + begin; y < r.y + end; ++y) {
                const std::uint8_t* row = in + std::size_t(y - eb.y) * stride;
                std::uint8_t* target = out + std::size_t(y - r.y) * r.width;
                for (int x = r.x; x < r.x + r.width; ++x) {
                    const float alpha = row[std::size_t(x - eb.x) * channels + 3] / 255.0f;
                    const float m = plain ? 1.0f : layer_mask_alpha_at(erase, x, y);
                    // The mask keeps what the Erase layer does not cover. An opaque pixel at
                    // opacity 0.5 leaves 0.5, stored as 128; a transparent one leaves 255.
                    const float value = std::clamp(1 - alpha * a * m, 0.0f, 1.0f);
                    const std::uint8_t v = static_cast<std::uint8_t>(std::lroundf(value * 255));
                    target[x - r.x] = v;
                    any = any || v != 255;
                }
            }
            if (any) {
                removes = true;
            }
        });
        // A mask that is 255 throughout would hide nothing, so the layers are not regrouped for
        // it.
        if (!removes) {
            not_folded(context, erase, "is empty");
            continue;
        }
        // Read now because erase refers into layers and dangles once the elements are removed
        // below.
        const std::string name = erase.name();
        const bool had_effects = !erase.layer_style().empty();
        Layer group(context.document->allocate_layer_id(), name + " (Erase)", LayerKind::group);
        group.set_blend_mode(BlendMode::normal);
        for (std::size_t k = 0; k < i; ++k) {
            group.add_child(std::move(layers[k]));
        }
        LayerMask mask;
        mask.bounds = r;
        mask.pixels = std::move(mask_pixels);
        // Outside the Erase layer's bounds nothing is removed, so the layers beneath stay fully
        // visible there.
        mask.default_color = 255;
        mask.disabled = false;
        mask.density = 255;
        mask.feather = 0;
        group.set_mask(std::move(mask));
        // Removes the emptied slots of the moved layers and the Erase layer itself, i + 1 in all;
        // the group then takes their place at the bottom.
        layers.erase(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(i + 1));
        layers.insert(layers.begin(), std::move(group));
        context.notices->push_back("Layer '" + name +
                                   "': Affinity blend mode 'Erase' imported as a mask on a new group holding the "
                                   "layers beneath it");
        if (had_effects) {
            context.notices->push_back("Layer '" + name + "': its layer effects were dropped when the Erase was applied");
        }
        ++folds;
        // index + 1 original entries became one, so later positions drop by index.
        offset = index;
    }
}

}  // namespace velmor::af::detail
