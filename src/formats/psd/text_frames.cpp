#include "formats/psd/text_frames.h"

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"

#include <optional>

namespace velmor::psd {

namespace {

// A block with named keys gives point and box frames only.
std::vector<TextFrameGeometry> named_key_frame_geometries(const EngineNode& root) {
    const EngineNode* objects = root.at_path({"DocumentObjects", "TextObjects"});
    const EngineNode* frames = root.at_path({"DocumentResources", "TextFrameSet", "Resources"});
    if (objects == nullptr || frames == nullptr || objects->kind != EngineNodeKind::list ||
        frames->kind != EngineNodeKind::list) {
        return {};
    }
    std::vector<TextFrameGeometry> geometries(objects->items.size());
    for (std::size_t i = 0; i < objects->items.size(); ++i) {
        const EngineNode* resource = objects->items[i].at_path({"View", "Frames", "0", "Resource"});
        const std::optional<std::int64_t> frame = resource != nullptr ? resource->integer() : std::nullopt;
        if (!frame || *frame < 0 || static_cast<std::uint64_t>(*frame) >= frames->items.size()) {
            continue;
        }
        const EngineNode* range =
            frames->items[static_cast<std::size_t>(*frame)].at_path({"Resource", "Data", "TextOnPathTRange"});
        if (range == nullptr || range->kind != EngineNodeKind::list || range->items.size() != 2) {
            continue;
        }
        const std::optional<double> first = range->items[0].number();
        const std::optional<double> second = range->items[1].number();
        if (!first || !second || *first != *second) {
            continue;
        }
        if (*first == -1.0) {
            geometries[i].kind = TextFrameKind::point;
        } else if (*first == -2.0) {
            geometries[i].kind = TextFrameKind::box;
        }
    }
    return geometries;
}

}  // namespace

TextFramesRead read_text_frames(std::span<const std::uint8_t> payload) {
    std::optional<EngineNode> root = parse_engine_data(payload, true);
    if (!root) {
        return {};
    }
    TextFramesRead read;
    if (std::optional<TextEngineBlock> block = TextEngineBlock::from_root(std::move(*root))) {
        read.frames.reserve(block->object_count());
        for (std::size_t i = 0; i < block->object_count(); ++i) {
            TextFrameGeometry geometry = block->object_geometry(i);
            geometry.paragraph_font_sizes = block->object_paragraph_font_sizes(i);
            geometry.style_features = block->object_style_features(i);
            geometry.paragraph_composers = block->object_paragraph_composers(i);
            geometry.style_kerning = block->object_style_kerning(i);
            read.frames.push_back(std::move(geometry));
        }
        return read;
    }
    const EngineNode* objects = root->at_path({"DocumentObjects", "TextObjects"});
    read.named_key_engine = objects != nullptr && objects->kind == EngineNodeKind::list;
    read.frames = named_key_frame_geometries(*root);
    return read;
}

std::vector<TextFrameGeometry> read_text_frame_geometries(std::span<const std::uint8_t> payload) {
    return read_text_frames(payload).frames;
}

bool text_engine_block_is_named_key_engine(std::span<const std::uint8_t> payload) {
    return read_text_frames(payload).named_key_engine;
}

}  // namespace velmor::psd
