/*
 * Turns the payload of a "Txt2" block into one frame record per text object and gives area and
 * path frames to the type layers that refer to them. The numbered-key form is read through
 * TextEngineBlock; when that yields no block, the objects are looked up by their key names
 * instead. A record's position in the list is the text index stored in a layer's metadata, so an
 * object with an unreadable frame still takes up a slot. The import then walks the layer tree,
 * looks up each stored index and rewrites the frame metadata of that layer.
 */
#include "formats/psd/text_frames.h"

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"

#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace velmor::psd {

namespace {

// A block with named keys gives point and box frames only.
std::vector<TextFrameGeometry> named_key_frame_geometries(const EngineNode& root) {
    // Without both lists no object can be tied to a frame. The empty result then makes
    // import_frames protect layers whose index lies below kFarTextIndex.
    const EngineNode* objects = root.at_path({"DocumentObjects", "TextObjects"});
    const EngineNode* frames = root.at_path({"DocumentResources", "TextFrameSet", "Resources"});
    if (objects == nullptr || frames == nullptr || objects->kind != EngineNodeKind::list ||
        frames->kind != EngineNodeKind::list) {
        return {};
    }
    // Entries start as unsupported, so each `continue` below leaves the object's slot in place
    // instead of shifting the later ones.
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
        // A pair such as [-1, -1] marks a point frame and [-2, -2] a box. Unequal ends or other
        // values leave the object unsupported.
        if (*first == -1.0) {
            geometries[i].kind = TextFrameKind::point;
        } else if (*first == -2.0) {
            geometries[i].kind = TextFrameKind::box;
        }
    }
    return geometries;
}

// Past this index a layer is left alone when the block has no such object.
constexpr long long kFarTextIndex = 100000;

// Written by apply_text_record_metadata as a decimal number; a layer without this key is no
// candidate for a frame.
constexpr const char* kTextIndexKey = "velmor.psd.text.index";
constexpr const char* kProtectedKey = "velmor.text.geometry_protected";

// The imported frame carries no smooth flags: an unchanged frame takes the
// current one's, so a plain re-save keeps them.
VectorPath chosen_frame(VectorPath imported, const std::optional<VectorPath>& current) {
    // Flags can be carried over only between outlines of the same shape. The size tests also make
    // sure that both sides have a first subpath before it is indexed.
    if (!current || current->subpaths.size() != imported.subpaths.size() || imported.subpaths.empty() ||
        current->subpaths[0].anchors.size() != imported.subpaths[0].anchors.size()) {
        return imported;
    }
    VectorPath copy = imported;
    for (std::size_t i = 0; i < copy.subpaths[0].anchors.size(); ++i) {
        copy.subpaths[0].anchors[i].smooth = current->subpaths[0].anchors[i].smooth;
    }
    // The copy differs from the import only in the smooth flags of its first subpath. If it still
    // does not equal the current frame, something else has changed and the import is used with its
    // own flags.
    return copy == *current ? copy : imported;
}

// Handles one level of layers and calls itself for the children, which reaches type layers nested
// in groups. Point and box layers keep the metadata they have.
void import_frames(std::vector<Layer>& layers, const std::vector<TextFrameGeometry>& geometries) {
    for (Layer& layer : layers) {
        const auto found = layer.metadata().find(kTextIndexKey);
        if (found != layer.metadata().end()) {
            const std::string& text = found->second;
            // strtoll sets errno on overflow but does not clear it on success, so an older error
            // would make a good index look unreadable.
            errno = 0;
            char* end = nullptr;
            const long long index = std::strtoll(text.c_str(), &end, 10);
            const bool read = end != text.c_str() && *end == '\0' && errno == 0;
            const bool in_list = read && index >= 0 && static_cast<unsigned long long>(index) < geometries.size();
            // With 3 objects, index 1 takes its own frame, 7 and -1 fall to the unsupported case
            // and are protected, and 250000 leaves the layer untouched. Text such as "12x" is not
            // read as a number and is protected too.
            if (read && index >= kFarTextIndex && !in_list) {
                continue;
            }
            const TextFrameGeometry unsupported;
            const TextFrameGeometry& geometry = in_list ? geometries[static_cast<std::size_t>(index)] : unsupported;
            auto& metadata = layer.metadata();
            switch (geometry.kind) {
            case TextFrameKind::unsupported:
                metadata[kProtectedKey] = "true";
                break;
            case TextFrameKind::point:
            case TextFrameKind::box:
                break;
            case TextFrameKind::area:
                if (geometry.area) {
                    const VectorPath area = chosen_frame(*geometry.area, text_area_for_layer(layer));
                    metadata["velmor.text.area"] = serialize_vector_path(area);
                    metadata["velmor.text.flow"] = "box";
                    // A frame that could be imported lifts a protection mark set earlier. An area
                    // kind without an outline changes neither the frame nor the mark.
                    metadata.erase(kProtectedKey);
                }
                break;
            case TextFrameKind::path:
                if (geometry.path) {
                    const VectorPath path = chosen_frame(*geometry.path, text_path_for_layer(layer));
                    metadata["velmor.text.path"] = serialize_vector_path(path);
                    metadata["velmor.text.path_range"] = serialize_text_path_range(geometry.path_range);
                    // The path takes the place of an area stored earlier; the flow is "box" as for
                    // area text.
                    metadata.erase("velmor.text.area");
                    metadata["velmor.text.flow"] = "box";
                    metadata.erase(kProtectedKey);
                }
                break;
            }
        }
        import_frames(layer.children(), geometries);
    }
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
            // The frame and the four run lists are asked for with the same object index, which
            // keeps them together in one entry.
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
    // The flag needs just the object list, while the frames also need the frame set, so it can be
    // true beside an empty frame list.
    read.named_key_engine = objects != nullptr && objects->kind == EngineNodeKind::list;
    read.frames = named_key_frame_geometries(*root);
    return read;
}

std::vector<TextFrameGeometry> read_text_frame_geometries(std::span<const std::uint8_t> payload) {
    return read_text_frames(payload).frames;
}

// Parses the whole payload for this one answer; a caller that wants the frames too should call
// read_text_frames once.
bool text_engine_block_is_named_key_engine(std::span<const std::uint8_t> payload) {
    return read_text_frames(payload).named_key_engine;
}

// Has to run after the layers' text metadata is written, because it finds layers by their index
// key and overwrites their flow. The first "Txt2" block decides. If its payload is unreadable, the
// empty list still goes through import_frames, which marks indexed layers as protected.
void import_text_frame_geometry(Document& document) {
    for (const UnknownPsdBlock& block : document.metadata().preserved_psd_blocks) {
        if (block.key == "Txt2") {
            import_frames(document.layers(), read_text_frame_geometries(block.payload));
            return;
        }
    }
}

}  // namespace velmor::psd
