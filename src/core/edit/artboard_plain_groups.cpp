/*
 * Turns top-level artboard groups into plain groups by moving what the artboard record expressed
 * into ordinary layer data. Each record is copied out and cleared, its background becomes a shape
 * layer beneath the children, and its rectangle then becomes a vector mask. The background goes in
 * before the mask is placed, so a wrapping clip group takes it along with the other children. Both
 * shapes use the same rectangle path, and each raster is updated right after its vector data is
 * set.
 */
#include "core/edit/artboard_plain_groups.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor {

namespace {

// The corner sums are done in double, so x + width cannot overflow int. Rect{10, 20, 100, 50}
// gives (10,20), (110,20), (110,70), (10,70). Each anchor repeats its corner for all three
// coordinate pairs, which keeps the edges straight.
VectorPath rect_path(Rect r) {
    VectorPath path;
    PathSubpath subpath;
    const double left = r.x;
    const double top = r.y;
    const double right = static_cast<double>(r.x) + r.width;
    const double bottom = static_cast<double>(r.y) + r.height;
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    path.subpaths.push_back(std::move(subpath));
    return path;
}

}  // namespace

void convert_artboards_to_plain_groups(Document& document) {
    const Rect canvas{0, 0, document.width(), document.height()};
    for (std::size_t i = 0; i < document.layers().size(); ++i) {
        if (!document.layers()[i].artboard().has_value()) {
            continue;
        }
        // Copied, because clear_artboard removes the record that the steps below still read.
        const LayerArtboard record = *document.layers()[i].artboard();
        document.layers()[i].clear_artboard();
        if (document.layers()[i].blend_mode() == BlendMode::pass_through) {
            document.layers()[i].set_blend_mode(BlendMode::normal);
        }
        std::optional<RgbColor> background;
        switch (record.background) {
        case ArtboardBackground::white: background = RgbColor{255, 255, 255}; break;
        case ArtboardBackground::black: background = RgbColor{0, 0, 0}; break;
        case ArtboardBackground::other: background = record.background_color; break;
        // Other background kinds leave the optional empty, so no fill layer is added.
        default: break;
        }
        const std::string name = document.layers()[i].name();
        if (background) {
            Layer fill(document.allocate_layer_id(), name + " Background", LayerKind::pixel);
            fill.metadata()["velmor.vector.shape"] = std::string(1, '1');
            mark_layer_vector_block_dirty(fill);
            VectorShapeContent content;
            content.path = rect_path(record.bounds);
            content.fill.kind = VectorFillKind::solid;
            content.fill.color = *background;
            fill.set_vector_shape(std::move(content));
            update_vector_shape_raster(fill, canvas, &document.metadata().pattern_store);
            std::vector<Layer>& children = document.layers()[i].children();
            // The front of the child list is the bottom of the stack.
            children.insert(children.begin(), std::move(fill));
        }
        LayerVectorMask mask;
        mask.path = rect_path(record.bounds);
        Layer& group = document.layers()[i];
        // A group that already has a vector mask keeps it. The artboard rectangle then goes on an
        // inner group around the children, so both masks clip.
        if (group.vector_mask() != nullptr) {
            Layer clip(document.allocate_layer_id(), name + " Clip", LayerKind::group);
            clip.set_blend_mode(BlendMode::normal);
            clip.set_vector_mask(std::move(mask));
            update_vector_mask_raster(clip, canvas);
            Layer& owner = document.layers()[i];
            clip.children() = std::move(owner.children());
            // A moved-from vector has no guaranteed contents, so it is emptied before the clip
            // group becomes the sole child.
            owner.children().clear();
            owner.children().push_back(std::move(clip));
        } else {
            group.set_vector_mask(std::move(mask));
            update_vector_mask_raster(group, canvas);
        }
    }
}

}  // namespace velmor
