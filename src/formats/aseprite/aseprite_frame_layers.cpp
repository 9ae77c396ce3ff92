/*
 * Turns one frame's cels and the shared layer records into document layers. append walks a list of
 * sibling indexes, has resolve_image find the pixels behind each cel, gets them decoded or drawn
 * from a tileset, and recurses into groups. A link may name any frame, so all frames must be read
 * and the layer tree built before append runs. Resolved links are written back into the frame
 * records, so later frames can use them.
 */
#include <algorithm>
#include <stdexcept>

#include "core/color/blend_maths_other.h"
#include "core/model/layer_locks.h"
#include "formats/aseprite/aseprite_blend_modes.h"
#include "formats/aseprite/aseprite_document_p.h"

namespace velmor::aseprite::detail {

namespace {

constexpr std::uint16_t kVisible = 1;
constexpr std::uint16_t kEditable = 2;
constexpr std::uint16_t kLockMovement = 4;
constexpr std::uint16_t kBackground = 8;
constexpr std::uint16_t kCollapsed = 0x20;

// Layer indexes stay below 65536 because the reader caps the layer count, so the cast loses
// nothing. A layer without a cel in this frame counts as 0.
[[nodiscard]] int z_index_of(const AseFrame& frame, std::uint32_t layer) {
    const auto found = frame.cels.find(static_cast<std::uint16_t>(layer));
    return found == frame.cels.end() ? 0 : found->second.z_index;
}

}  // namespace

// The key uses the index in the whole file, not the position among siblings. For siblings 3, 4, 5
// with z-index 1 on layer 3, the keys are 4, 4, 5; the tie goes to the lower z-index, giving 4, 3,
// 5. Equal key and equal z-index would mean the same index, so the unstable sort still gives one
// fixed order.
std::vector<std::uint32_t> reordered_siblings(const std::vector<std::uint32_t>& siblings, const AseFrame& frame) {
    std::vector<std::uint32_t> order = siblings;
    std::sort(order.begin(), order.end(), [&frame](std::uint32_t a, std::uint32_t b) {
        const int za = z_index_of(frame, a);
        const int zb = z_index_of(frame, b);
        const std::int32_t ka = static_cast<std::int32_t>(a) + za;
        const std::int32_t kb = static_cast<std::int32_t>(b) + zb;
        return ka != kb ? ka < kb : za < zb;
    });
    return order;
}

FrameLayerBuilder::FrameLayerBuilder(Document& document, const AseHeader& header, const std::vector<AseLayer>& layers,
                                     std::vector<AseFrame>& frames, std::vector<AseImage>& images,
                                     std::unordered_map<std::uint32_t, AseTileset>& tilesets,
                                     DecodeAllowance& allowance)
    : document_(document),
      header_(header),
      layers_(layers),
      frames_(frames),
      images_(images),
      tilesets_(tilesets),
      allowance_(allowance),
      empty_(1, 1, PixelFormat::rgba8()) {}

// The layer must have a cel in this frame, which append checks first. The pointers kept in the
// chain stay valid because nothing is inserted into the cel maps here.
AseImage& FrameLayerBuilder::resolve_image(std::uint32_t layer, std::size_t frame) {
    const auto key = static_cast<std::uint16_t>(layer);
    AseCel& start = frames_[frame].cels.at(key);
    if (start.image) {
        return images_[*start.image];
    }
    std::vector<AseCel*> chain{&start};
    AseCel* current = &start;
    while (!current->image) {
        // A chain longer than the frame count has visited some frame twice and would never end.
        // Two frames linking to each other reach length 3 and are refused.
        if (chain.size() > frames_.size() || current->link_frame >= frames_.size()) {
            damaged_frame();
        }
        auto& cels = frames_[current->link_frame].cels;
        const auto found = cels.find(key);
        if (found == cels.end()) {
            damaged_frame();
        }
        current = &found->second;
        chain.push_back(current);
    }
    // Each cel on the way gets the final image index, so later lookups through them return at
    // once.
    for (AseCel* cel : chain) {
        cel->image = current->image;
    }
    return images_[*current->image];
}

void FrameLayerBuilder::append(const std::vector<std::uint32_t>& siblings, std::size_t frame_index, Layer* parent) {
    const AseFrame& frame = frames_[frame_index];
    if (parent != nullptr) {
        parent->children().reserve(parent->children().size() + siblings.size());
    } else {
        document_.layers().reserve(document_.layers().size() + siblings.size());
    }
    const bool reorder = std::any_of(siblings.begin(), siblings.end(),
                                     [&frame](std::uint32_t index) { return z_index_of(frame, index) != 0; });
    // Siblings are already in ascending index order, so with no z-index set the sort would change
    // nothing.
    const std::vector<std::uint32_t> order = reorder ? reordered_siblings(siblings, frame) : siblings;
    for (const std::uint32_t index : order) {
        const AseLayer& source = layers_[index];
        const bool group = source.type == 1;
        Layer layer = [&]() {
            if (group) {
                return Layer(document_.allocate_layer_id(), source.name, LayerKind::group);
            }
            const float factor = header_.layer_opacity_valid ? static_cast<float>(source.opacity) / 255.0f : 1.0f;
            const auto found = frame.cels.find(static_cast<std::uint16_t>(index));
            if (found == frame.cels.end()) {
                // The layer is still made, on a 1 by 1 buffer, so that each frame's group shows
                // the same layer tree.
                Layer blank(document_.allocate_layer_id(), source.name, empty_);
                blank.set_opacity(factor);
                return blank;
            }
            // Position and opacity come from this frame's own cel, even when the pixels are linked
            // from another.
            const AseCel cel = found->second;
            AseImage& image = resolve_image(index, frame_index);
            const bool tilemap_layer = source.type == 2;
            if (image.tilemap != tilemap_layer) {
                damaged_frame();
            }
            const bool background = (source.flags & kBackground) != 0;
            const PixelBuffer* pixels = nullptr;
            if (tilemap_layer) {
                // The layer pass kept only tilemap layers whose tileset has a picture.
                pixels = &render_tilemap(image, tilesets_.at(source.tileset_index), header_, frame.palette, background,
                                         allowance_);
            } else {
                pixels = &decode_image(image, header_, frame.palette, background, allowance_);
            }
            Layer made(document_.allocate_layer_id(), source.name, *pixels);
            made.set_bounds(Rect{cel.x, cel.y, pixels->width(), pixels->height()});
            // Layer and cel opacity multiply: 128 and 128 give about 0.25. Without the header flag
            // the layer counts as 1, giving about 0.5.
            made.set_opacity(std::clamp(factor * static_cast<float>(cel.opacity) / 255.0f, 0.0f, 1.0f));
            return made;
        }();
        if (!group) {
            layer.metadata()[kAsepriteCelBlend] = "1";
        }
        layer.set_visible((source.flags & kVisible) != 0);
        if ((source.flags & kEditable) == 0) {
            set_layer_locks_all(layer, true);
        } else if ((source.flags & kLockMovement) != 0) {
            set_layer_locks_position(layer, true);
        }
        if (!group) {
            layer.set_blend_mode(blend_mode_from_aseprite(source.blend_mode));
        } else {
            // Without the header flag the stored group blend mode is ignored. Group opacity below
            // needs both flags.
            layer.set_blend_mode(header_.group_blend_valid ? blend_mode_from_aseprite(source.blend_mode)
                                                           : BlendMode::pass_through);
            if ((source.flags & kCollapsed) != 0) {
                set_layer_group_expanded(layer, false);
            }
            if (header_.layer_opacity_valid && header_.group_blend_valid) {
                layer.set_opacity(static_cast<float>(source.opacity) / 255.0f);
            }
            // The children go into the local group before it is moved to its parent, so the
            // pointer is valid throughout the recursion.
            append(source.children, frame_index, &layer);
        }
        if (parent != nullptr) {
            parent->add_child(std::move(layer));
        } else {
            document_.add_layer(std::move(layer));
        }
    }
}

}  // namespace velmor::aseprite::detail
