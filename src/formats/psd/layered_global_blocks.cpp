/*
 * Produces the document-level blocks of a layered file in two stages that share the encoded layer
 * records. prepare_text_engine comes first: it settles which engine object each regenerated text
 * layer points at, stores that index in the layer's record and returns the new engine bytes, if
 * there are any. write_global_blocks then takes those bytes, merges the kept, link and filter
 * effects blocks by their file position, and swaps in new content where a kept block no longer
 * fits the document. What no kept block gave a place to, such as a new engine, artboard data or
 * missing patterns, follows at the end. The document itself is only read; changes go into the
 * records and the output.
 */
#include "formats/psd/layered_global_blocks.h"

#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "formats/psd/artboard_blocks.h"
#include "formats/psd/filter_effects_block.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/linked_layer_block.h"
#include "formats/psd/patterns_block.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/type_tool_block.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>

namespace velmor::psd {

namespace {

constexpr std::uint32_t kSourceKept = 0;
constexpr std::uint32_t kSourceLink = 1;
constexpr std::uint32_t kSourceEffects = 2;
// First index given to a regenerated text layer that gets no engine object. prepare_text_engine
// counts up from here, so two such layers receive 100000 and 100001 and stay distinct.
constexpr std::uint32_t kUnwrittenEngineIndex = 100000;

// Only blocks with these tags may lose sources in link_block_bytes; a link block with another tag
// is passed on whole.
bool is_link_key(std::string_view key) noexcept {
    return key == "lnk2" || key == "lnkD" || key == "lnk3" || key == "lnkE";
}

bool keeps_block(const Layer& layer, std::initializer_list<std::string_view> keys) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (std::find(keys.begin(), keys.end(), block.key) != keys.end()) {
            return true;
        }
    }
    return false;
}

// A text layer with neither stored text nor a contour does not count, so it cannot trigger the
// errors of prepare_text_engine.
bool is_text_layer_for_engine(const Layer& layer) {
    if (!layer_is_text(layer)) {
        return false;
    }
    const auto found = layer.metadata().find("velmor.text");
    return (found != layer.metadata().end() && !found->second.empty()) || text_layer_has_contour(layer);
}

// The first block with the key wins. The pointer leads into the document's own list, so it holds
// only as long as that list is unchanged.
const UnknownPsdBlock* kept_global(const Document& document, std::string_view key) {
    for (const UnknownPsdBlock& block : document.metadata().preserved_psd_blocks) {
        if (block.key == key) {
            return &block;
        }
    }
    return nullptr;
}

// The imported index of a layer that keeps its type block, when it names one
// of the kept engine block's objects.
std::optional<std::uint32_t> kept_text_object_index(const Layer& layer, std::size_t objects) {
    const auto found = layer.metadata().find("velmor.psd.text.index");
    if (found == layer.metadata().end() || !text_layer_keeps_photoshop_type_block(layer)) {
        return std::nullopt;
    }
    // Text that is not a number becomes -1 and is rejected with the negative values. With 3
    // objects, "2" yields 2 while "3" yields none; with no objects nothing is accepted.
    const std::int32_t index = parse_int_or(found->second, -1);
    if (index < 0 || static_cast<std::size_t>(index) >= objects) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(index);
}

// Placed blocks of the whole tree: the source ids they reference, and
// whether every one of them can be traced to a smart object.
struct PlacedReferences {
    std::set<std::string> sources;
    // Once false it stays false for the whole walk, which turns off the pruning of link sources
    // for the entire document.
    bool resolvable = true;
};

void collect_placed_references(const std::vector<Layer>& layers, PlacedReferences& references) {
    for (const Layer& layer : layers) {
        if (keeps_block(layer, {"SoLd", "SoLE", "PlLd", "plLd"})) {
            const std::string uuid = smart_object_source_uuid(layer);
            if (!detail::layer_is_smart_object(layer) || uuid.empty()) {
                // A placed block whose source is unknown might need any of the linked files, so
                // from here on none of them may be judged unused.
                references.resolvable = false;
            } else {
                references.sources.insert(uuid);
            }
        }
        collect_placed_references(layer.children(), references);
    }
}

// The payload of a link block to write, or none when it is dropped.
std::optional<std::vector<std::uint8_t>> link_block_bytes(const SmartObjectLinkBlock& block,
                                                          const PlacedReferences& references) {
    // Sources are pruned only when every placed block could be traced. Opaque blocks and blocks
    // that list no sources skip this, because there is nothing in them to match against the
    // references.
    if (is_link_key(block.tag) && references.resolvable && !block.opaque && !block.sources.empty()) {
        SmartObjectLinkBlock kept = block;
        std::erase_if(kept.sources, [&](const SmartObjectSource& source) {
            return !references.sources.contains(source.uuid);
        });
        // No layer uses any source of this block, so the caller gets no payload and leaves the
        // block out.
        if (kept.sources.empty()) {
            return std::nullopt;
        }
        // The copy still carries the bytes of the full source list. They are cleared once a source
        // has gone, for example when 3 sources shrink to 1, and stay when nothing was removed.
        if (kept.sources.size() != block.sources.size()) {
            kept.bytes.reset();
        }
        return serialize_linked_layer_block(kept);
    }
    return serialize_linked_layer_block(block);
}

// Looks at the top level only; an artboard nested inside another group is not counted.
int top_level_artboard_count(const Document& document) {
    int count = 0;
    for (const Layer& layer : document.layers()) {
        if (layer.kind() == LayerKind::group && layer.artboard()) {
            ++count;
        }
    }
    return count;
}

// Decides whether a kept "artd" payload can be reused. A setting added to the struct must be
// compared here too, or a change to it alone would leave the old bytes in the file.
bool same_artboard_settings(const DocumentArtboardSettings& a, const DocumentArtboardSettings& b) {
    return a.origin_x == b.origin_x && a.origin_y == b.origin_y && a.auto_expand_offset_x == b.auto_expand_offset_x &&
           a.auto_expand_offset_y == b.auto_expand_offset_y && a.auto_expand_enabled == b.auto_expand_enabled &&
           a.auto_nest_enabled == b.auto_nest_enabled && a.auto_position_enabled == b.auto_position_enabled &&
           a.shrinkwrap_on_save_enabled == b.shrinkwrap_on_save_enabled &&
           a.default_background_color == b.default_background_color &&
           a.default_background_type == b.default_background_type;
}

// A parse error gives an empty list, so the patterns of such a block count as absent and
// write_document_patterns supplies them again if layers name them.
std::vector<std::string> pattern_ids_in_block(std::span<const std::uint8_t> payload) {
    std::vector<std::string> ids;
    try {
        for (const PatternResource& pattern : parse_patterns_block(payload, nullptr, nullptr)) {
            ids.push_back(pattern.id);
        }
    } catch (const std::exception&) {
        // An unreadable block names no pattern.
    }
    return ids;
}

// Every id the layers and their children name, in order of first mention.
void collect_tree_pattern_ids(std::span<const Layer> layers, std::vector<std::string>& ids) {
    for (const Layer& layer : layers) {
        collect_referenced_pattern_ids(layer, ids);
        collect_tree_pattern_ids(layer.children(), ids);
    }
}

// Adds one more "Patt" block with just the patterns that layers name and the kept pattern blocks
// lack. Nothing is written when no layer names a pattern or when the kept blocks cover them all.
void write_document_patterns(BigEndianWriter& out, const Document& document, bool psb) {
    std::vector<std::string> referenced;
    collect_tree_pattern_ids(document.layers(), referenced);
    if (referenced.empty()) {
        return;
    }
    std::set<std::string> present;
    for (const UnknownPsdBlock& block : document.metadata().preserved_psd_blocks) {
        if (block.key == "Patt" || block.key == "Pat2" || block.key == "Pat3") {
            for (std::string& id : pattern_ids_in_block(block.payload)) {
                present.insert(std::move(id));
            }
        }
    }
    std::vector<PatternResource> added;
    for (const std::string& id : referenced) {
        if (present.contains(id)) {
            continue;
        }
        const PatternResource* found = document.metadata().pattern_store.find(id);
        // A stored pattern whose tile cannot be rendered is treated like a missing one, except
        // that its name is still used below.
        if (found != nullptr && !pattern_tile_is_unrenderable(found->pixels)) {
            added.push_back(*found);
        } else {
            // A one-pixel tile goes out under the same id, so the layer's reference still finds an
            // entry. It takes the stored name, or the id itself when that name is empty or the
            // pattern is unknown.
            PatternResource placeholder;
            placeholder.id = id;
            placeholder.name = found != nullptr && !found->name.empty() ? found->name : id;
            placeholder.pixels = PixelBuffer(1, 1, PixelFormat::rgba8());
            added.push_back(std::move(placeholder));
        }
    }
    if (added.empty()) {
        return;
    }
    // Sorting by id makes the block's order independent of how the layers are stacked.
    std::stable_sort(added.begin(), added.end(),
                     [](const PatternResource& a, const PatternResource& b) { return a.id < b.id; });
    const std::vector<std::uint8_t> payload = detail::serialize_patterns_block(added);
    if (!payload.empty()) {
        write_global_block(out, "Patt", payload, psb, false);
    }
}

}  // namespace

// Leaves the returned bytes empty unless some layer is regenerated and an engine block is
// available. Empty bytes tell write_global_blocks to write a kept "Txt2" block as it stands.
PreparedTextEngine prepare_text_engine(const Document& document, std::vector<EncodedLayer>& encoded) {
    PreparedTextEngine engine;
    std::vector<const EncodedLayer*> text_layers;
    for (const EncodedLayer& record : encoded) {
        if (record.layer != nullptr && record.kind == kEncodedContentLayer && is_text_layer_for_engine(*record.layer)) {
            text_layers.push_back(&record);
        }
    }
    const UnknownPsdBlock* preserved_engine = kept_global(document, "Txt2");
    if (!text_layers.empty()) {
        bool legacy = false;
        bool area = false;
        bool path = false;
        // The flags are gathered over all text layers together, so a layer with a kept "tySh"
        // block and a different layer with area text are enough to raise the error.
        for (const EncodedLayer* record : text_layers) {
            legacy = legacy || (!should_write_generated_text_block(*record) && keeps_block(*record->layer, {"tySh"}));
            area = area || text_area_for_layer(*record->layer).has_value();
            path = path || text_path_frame_for_layer(*record->layer).has_value();
        }
        // Checked before any index is assigned, so a failure leaves the records untouched. When
        // both area text and text on a path are present, the area text error is the one thrown.
        if (legacy && preserved_engine == nullptr) {
            if (area) {
                throw std::runtime_error("This document's preserved text engine cannot store new area text.");
            }
            if (path) {
                throw std::runtime_error("This document's preserved text engine cannot store new text on a path.");
            }
        }
    }
    // Every regenerated type layer gets its object and frame in the kept
    // engine block (in place when its imported index still names one) or in
    // the template's; layers that keep their type blocks keep their objects.
    bool generated = false;
    for (const EncodedLayer& record : encoded) {
        generated = generated || should_write_generated_text_block(record);
    }
    if (!engine.bytes && (generated || preserved_engine != nullptr)) {
        std::optional<TextEngineBlock> block =
            preserved_engine != nullptr ? TextEngineBlock::parse(preserved_engine->payload) : std::nullopt;
        const bool kept = block.has_value();
        // The template is used only when the document has no "Txt2" block at all. If a kept one
        // cannot be parsed, there is no block to edit: the layers get indexes from 100000 up and
        // the kept bytes are written unchanged.
        if (!block && preserved_engine == nullptr) {
            block = TextEngineBlock::from_template();
        }
        // Counted before the loop appends anything, so an imported index is checked against the
        // objects that were there at the start and not against ones added for other layers.
        const std::size_t objects = block ? block->object_count() : 0;
        if (block && generated) {
            block->strip_layout_caches();
        }
        std::uint32_t next = kUnwrittenEngineIndex;
        for (EncodedLayer& record : encoded) {
            if (!should_write_generated_text_block(record)) {
                continue;
            }
            // A layer that keeps its type block already has its object in the engine, so only the
            // index is recorded and the object is not rewritten.
            if (const std::optional<std::uint32_t> kept_index = kept_text_object_index(*record.layer, objects)) {
                record.text_object_index = *kept_index;
                continue;
            }
            const std::optional<TextEngineInputs> inputs =
                block ? text_engine_inputs_for_layer(*record.layer, record.bounds) : std::nullopt;
            if (!inputs) {
                record.text_object_index = next++;
                continue;
            }
            const auto found = record.layer->metadata().find("velmor.psd.text.index");
            const std::int32_t imported = found != record.layer->metadata().end() ? parse_int_or(found->second, -1) : -1;
            // An imported index has meaning only in the kept engine, never in the template. With 4
            // kept objects, imported index 2 replaces object 2 in place, while 7 or no index
            // appends a new object.
            const std::uint64_t index = kept && imported >= 0 && static_cast<std::size_t>(imported) < objects
                                            ? block->set_object(static_cast<std::uint64_t>(imported), *inputs)
                                            : block->append_object(*inputs);
            // Capped so that the index also fits a signed 32-bit field.
            record.text_object_index = static_cast<std::uint32_t>(std::min<std::uint64_t>(index, INT32_MAX));
        }
        if (block && generated) {
            engine.bytes = block->serialize();
        }
    }
    return engine;
}

void write_global_block(BigEndianWriter& out, std::string_view key, std::span<const std::uint8_t> payload, bool psb,
                        bool long_length) {
    const std::optional<FourCharKey> four = block_key_from_string(key);
    if (!four) {
        return;
    }
    write_additional_layer_block(out, *four, payload, psb, long_length, false);
    // The outer remainder turns a full 4 into 0: a payload of 10 bytes gets (4 - 2) % 4 = 2 zero
    // bytes, one of 8 gets none.
    for (std::size_t padding = (4 - payload.size() % 4) % 4; padding > 0; --padding) {
        out.write_u8(0);
    }
}

void write_global_blocks(BigEndianWriter& out, const Document& document,
                         std::span<const SmartFilterEffectsBlock> filter_effects, BitDepth depth, bool psb,
                         const PreparedTextEngine& text_engine) {
    const DocumentMetadata& metadata = document.metadata();
    const std::vector<UnknownPsdBlock>& kept = metadata.preserved_psd_blocks;
    const std::vector<SmartObjectLinkBlock>& links = metadata.smart_object_store.blocks;

    PlacedReferences references;
    // The whole tree has to be walked before the first link block is serialized, since a single
    // untraceable layer changes the result for all of them.
    collect_placed_references(document.layers(), references);
    // Runs parallel to the link list, with an empty entry for a dropped block, so one index serves
    // both.
    std::vector<std::optional<std::vector<std::uint8_t>>> link_bytes;
    link_bytes.reserve(links.size());
    for (const SmartObjectLinkBlock& block : links) {
        link_bytes.push_back(link_block_bytes(block, references));
    }

    std::vector<GlobalEmission> emissions;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        emissions.push_back(GlobalEmission{kept[i].position, kSourceKept, i});
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Dropped blocks get no emission, which is why the write loop can dereference the payload
        // without a check.
        if (link_bytes[i]) {
            emissions.push_back(GlobalEmission{links[i].position, kSourceLink, i});
        }
    }
    for (std::size_t i = 0; i < filter_effects.size(); ++i) {
        emissions.push_back(GlobalEmission{filter_effects[i].position, kSourceEffects, i});
    }
    // Only the file position is compared. Because the sort is stable, blocks with equal positions
    // keep the order in which they were added: kept, then link, then filter effects.
    std::stable_sort(emissions.begin(), emissions.end(),
                     [](const GlobalEmission& a, const GlobalEmission& b) { return a.order < b.order; });

    const int artboards = top_level_artboard_count(document);
    const DocumentArtboardSettings settings = metadata.artboard_settings.value_or(DocumentArtboardSettings{});
    bool artboard_written = false;
    bool engine_written = false;
    for (const GlobalEmission& emission : emissions) {
        if (emission.source == kSourceLink) {
            const SmartObjectLinkBlock& block = links[emission.index];
            write_global_block(out, block.tag, *link_bytes[emission.index], psb, block.long_length);
            continue;
        }
        if (emission.source == kSourceEffects) {
            const SmartFilterEffectsBlock& block = filter_effects[emission.index];
            write_global_block(out, block.tag, serialize_filter_effects_block(block, depth), psb, block.long_length);
            continue;
        }
        const UnknownPsdBlock& block = kept[emission.index];
        if (block.key == "artd") {
            // Without top-level artboards the kept block is dropped, and after the first one any
            // further "artd" block is dropped as well.
            if (artboards == 0 || artboard_written) {
                continue;
            }
            artboard_written = true;
            const auto parsed = parse_document_artboard_block(block.payload);
            // The original bytes are reused only if they parse and match both the settings and the
            // artboard count. A block recorded for 2 artboards is rebuilt when the document now
            // has 3.
            if (!parsed || !same_artboard_settings(parsed->first, settings) || parsed->second != artboards) {
                write_global_block(out, "artd", document_artboard_block_payload(settings, artboards), psb,
                                   block.long_length);
                continue;
            }
            write_global_block(out, "artd", block.payload, psb, block.long_length);
        } else if (block.key == "Txt2" && text_engine.bytes) {
            // The new engine takes the place of the first kept "Txt2" block, and later ones are
            // skipped so that only one engine is written. Without new bytes this branch is not
            // entered and each kept block goes out unchanged.
            if (!engine_written) {
                write_global_block(out, "Txt2", *text_engine.bytes, psb, block.long_length);
                engine_written = true;
            }
        } else if (block.key == "Patt" || block.key == "Pat2" || block.key == "Pat3") {
            // Works on a copy because the document is constant. The order matters: placeholders
            // are replaced in the repaired payload, and a step that returns nothing leaves the
            // payload as it was.
            std::vector<std::uint8_t> payload = block.payload;
            if (std::optional<std::vector<std::uint8_t>> repaired = detail::repair_multichannel_patterns(payload)) {
                payload = std::move(*repaired);
            }
            if (std::optional<std::vector<std::uint8_t>> filled =
                    detail::replace_placeholder_patterns(payload, metadata.pattern_store)) {
                payload = std::move(*filled);
            }
            write_global_block(out, block.key, payload, psb, block.long_length);
        } else {
            write_global_block(out, block.key, block.payload, psb, block.long_length);
        }
    }
    // Reached when no kept "Txt2" block offered a place, as with an engine built from the
    // template; it then follows all sorted blocks.
    if (text_engine.bytes && !engine_written) {
        write_global_block(out, "Txt2", *text_engine.bytes, psb, false);
    }
    if (artboards > 0 && !artboard_written) {
        write_global_block(out, "artd", document_artboard_block_payload(settings, artboards), psb, false);
    }
    // Patterns come last and are compared with the kept payloads in the document, not with the
    // versions changed in the loop above.
    write_document_patterns(out, document, psb);
}

}  // namespace velmor::psd
