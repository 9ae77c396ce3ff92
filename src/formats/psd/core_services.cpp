#include "formats/psd/core_services_p.h"

#include <algorithm>
#include <array>
#include <string>

namespace velmor::psd::detail {

namespace {

constexpr std::array<std::uint8_t, 8> kCompoundPayload{'V', 'V', 'C', 'L', 0, 0, 0, 1};

}  // namespace

const char* photoshop_placeholder_adjustment_kind(std::string_view key) noexcept {
    struct Entry {
        std::string_view key;
        const char* kind;
    };
    static constexpr Entry kEntries[] = {
        {"clrd", "clarity_dehaze"}, {"grnA", "grain"},          {"vibA", "vibrance"},
        {"blwh", "black_white"},    {"phfl", "photo_filter"},   {"mixr", "channel_mixer"},
        {"grdm", "gradient_map"},   {"clrL", "color_lookup"},   {"selc", "selective_color"},
    };
    for (const Entry& entry : kEntries) {
        if (entry.key == key) {
            return entry.kind;
        }
    }
    return nullptr;
}

CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer) {
    if (layer.kind() != LayerKind::group) {
        return CompoundVectorGroupKind::none;
    }
    const std::map<std::string, std::string>& metadata = layer.metadata();
    if (metadata.contains("velmor.psd.openPathStrokes")) {
        return CompoundVectorGroupKind::open_path_strokes;
    }
    if (metadata.contains("velmor.psd.clippedShapes")) {
        return CompoundVectorGroupKind::clipped_shapes;
    }
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (!std::equal(block.payload.begin(), block.payload.end(), kCompoundPayload.begin(), kCompoundPayload.end())) {
            continue;
        }
        if (block.key == "vvcl") {
            return CompoundVectorGroupKind::compound_layer;
        }
        if (block.key == "vvfi") {
            return CompoundVectorGroupKind::fill_opacity;
        }
    }
    return CompoundVectorGroupKind::none;
}

void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind) {
    std::map<std::string, std::string>& metadata = layer.metadata();
    metadata.erase("velmor.psd.openPathStrokes");
    metadata.erase("velmor.psd.clippedShapes");
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    std::erase_if(blocks, [](const UnknownPsdBlock& block) { return block.key == "vvcl" || block.key == "vvfi"; });
    switch (kind) {
    case CompoundVectorGroupKind::none:
        break;
    case CompoundVectorGroupKind::open_path_strokes:
        metadata["velmor.psd.openPathStrokes"] = "1";
        break;
    case CompoundVectorGroupKind::clipped_shapes:
        metadata["velmor.psd.clippedShapes"] = "1";
        break;
    case CompoundVectorGroupKind::compound_layer:
    case CompoundVectorGroupKind::fill_opacity: {
        UnknownPsdBlock block;
        block.key = kind == CompoundVectorGroupKind::compound_layer ? "vvcl" : "vvfi";
        block.payload.assign(kCompoundPayload.begin(), kCompoundPayload.end());
        blocks.push_back(std::move(block));
        break;
    }
    }
}

bool live_polygon_star_shaping_active(const LiveShapeParams& params) noexcept {
    return params.kind == LiveShapeKind::polygon && params.star_inset >= 1 &&
           (params.inner_radius > 0.0 || params.left_curve != 0 || params.right_curve != 0);
}

void populate_live_shape_box_corners(LiveShapeParams& params) noexcept {
    params.box_corners = {{{params.left, params.top},
                           {params.right, params.top},
                           {params.right, params.bottom},
                           {params.left, params.bottom}}};
}

bool live_polygon_matches_group(const VectorPath&, const LiveShapeParams&) {
    return false;
}

std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath&) {
    return std::nullopt;
}

bool document_has_compound_vectors(const Document&) {
    return false;
}

bool document_has_open_path_strokes(const Document&) {
    return false;
}

bool document_has_clipped_shapes(const Document&) {
    return false;
}

}  // namespace velmor::psd::detail
