#include "formats/psd/vector_blocks.h"

// Until the vector block codec exists no payload is understood.

namespace velmor::psd {

std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t>, int, int) {
    return std::nullopt;
}

std::optional<VectorFill> parse_vector_fill_block(std::string_view, std::span<const std::uint8_t>,
                                                  const CmykColorConverter&) {
    return std::nullopt;
}

std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t>, const CmykColorConverter&,
                                                      bool* content_read) {
    if (content_read != nullptr) {
        *content_read = false;
    }
    return std::nullopt;
}

std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<LiveShapeParams> live_polygon_from_photoshop_record(std::span<const std::uint8_t>) {
    return std::nullopt;
}

bool origination_covers_path_groups(const VectorPath& path, std::span<const LiveShapeParams> entries) {
    // Every shape group of the path has an entry.
    for (const PathSubpath& subpath : path.subpaths) {
        bool covered = false;
        for (const LiveShapeParams& entry : entries) {
            if (entry.group == subpath.shape_group) {
                covered = true;
                break;
            }
        }
        if (!covered) {
            return false;
        }
    }
    return true;
}

void cut_uncut_shape_pixels_to_baked_plane(Layer&, const LayerMask&, std::optional<RgbColor>) {}

}  // namespace velmor::psd
