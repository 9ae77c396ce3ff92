/*
 * Turns the layer and mask section of a PSD or PSB file into document layers and document
 * metadata. A first pass with its own reader fetches the text engine frames, because their block
 * lies behind the layer records that need them. The main pass then goes through the section in
 * file order: layer info, global mask info, tagged blocks. Decoded layers are cloned into the
 * document so that their ids come from its allocator. Tagged blocks are read by one shared framing
 * function and end up parsed, kept as raw bytes, or both, with a running position that records
 * their place in the file.
 */
#include "formats/psd/layer_section.h"

#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"
#include "formats/psd/artboard_blocks.h"
#include "formats/psd/filter_effects_block.h"
#include "formats/psd/header.h"
#include "formats/psd/linked_layer_block.h"
#include "formats/psd/patterns_block.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/tagged_block.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace velmor::psd {

namespace {

// Both signatures open a block; "8B64" additionally forces an 8-byte length, whatever the key or
// file type.
bool is_block_signature(const FourCharKey& signature) noexcept {
    return signature == four_char_key("8BIM") || signature == four_char_key("8B64");
}

// Only the bytes A to Z change, independent of the locale, so multi-byte characters in a layer
// name pass through intact.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The presence of the metadata key decides; its value is not looked at.
bool layer_is_smart_object_layer(const Layer& layer) {
    return layer.metadata().count("velmor.smart_object") != 0;
}

// Blocks are padded to a multiple of 4: a length of 5 gives (4 - 1) % 4 = 3 bytes, a length of 8
// gives 0. The skip is capped at what remains, so a last block without its padding is still
// accepted.
void skip_padding(BigEndianReader& reader, std::uint64_t length) {
    const std::size_t pad = static_cast<std::size_t>((4 - length % 4) % 4);
    reader.skip(std::min(pad, reader.remaining()));
}

// One global tagged block as framed in the section.
struct GlobalBlock {
    std::string key;
    // A view into the section bytes, not a copy: whatever outlives the section has to copy it
    // first.
    std::span<const std::uint8_t> payload;
    // True when the length field took 8 bytes; stored along with the block so that this form is
    // not lost.
    bool long_length = false;
};

// The next block, or none when the walk ends (too few bytes, a foreign
// signature, a length that overruns). The padding after it is skipped.
std::optional<GlobalBlock> read_global_block(BigEndianReader& reader, bool psb) {
    // The smallest block is 12 bytes: signature, key and a 4-byte length.
    if (reader.remaining() < 12) {
        return std::nullopt;
    }
    const FourCharKey signature = read_signature(reader);
    if (!is_block_signature(signature)) {
        return std::nullopt;
    }
    GlobalBlock block;
    block.key = key_string(read_signature(reader));
    block.long_length = signature == four_char_key("8B64") || (psb && tagged_block_length_is_u64(block.key));
    // The check for 12 bytes covers a 4-byte length only; an 8-byte one needs its own check after
    // signature and key are consumed.
    if (block.long_length && reader.remaining() < 8) {
        return std::nullopt;
    }
    const std::uint64_t length = block.long_length ? reader.read_u64() : reader.read_u32();
    // Compared as 64-bit values before the cast to size_t below, so a huge length cannot be
    // narrowed into one that seems to fit.
    if (length > reader.remaining()) {
        return std::nullopt;
    }
    block.payload = reader.read_span(static_cast<std::size_t>(length));
    skip_padding(reader, length);
    return block;
}

// The layer block key a document of this depth reads its layers from.
std::string_view layer_block_key_for_depth(std::uint16_t depth) noexcept {
    return depth == 32 ? "Lr32" : depth == 16 ? "Lr16" : "Layr";
}

// A bottom layer that is an opaque background of another size becomes a
// white canvas-sized one; a background gets the transparency and position
// locks.
void settle_background(Document& document) {
    if (document.layers().empty()) {
        return;
    }
    // The first layer of the list is the bottom one.
    Layer& bottom = document.layers().front();
    const PixelFormat format = bottom.pixels().format();
    // Three RGB channels mean there is no alpha, which is what makes the layer count as opaque.
    // Text, smart object and shape layers are excluded even if their pixels have this format.
    if (bottom.kind() != LayerKind::pixel || layer_is_text(bottom) || layer_is_smart_object_layer(bottom) ||
        layer_is_vector_shape(bottom) || format.color_model != ColorMode::rgb || format.channel_count != 3) {
        return;
    }
    constexpr unsigned kBackgroundLocks = kLayerLockTransparentPixels | kLayerLockPosition;
    const Rect canvas = Rect::from_size(document.width(), document.height());
    const Rect bounds = bottom.bounds();
    // With the canvas size already right, only the locks are added to those the layer has.
    if (bounds.x == canvas.x && bounds.y == canvas.y && bounds.width == canvas.width &&
        bounds.height == canvas.height) {
        set_layer_lock_flags(bottom, layer_lock_flags(bottom) | kBackgroundLocks);
        return;
    }
    // Such layers keep their size and pixels and do not get the locks either.
    if (format.depth == BitDepth::f32 || bottom.psd_native_colors() || bottom.mask()) {
        return;
    }
    PixelBuffer white(canvas.width, canvas.height, format);
    white.clear(255);
    const PixelBuffer& old = bottom.pixels();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    // The overlap of layer and canvas in canvas coordinates. With a canvas 100 wide and a layer 50
    // wide at x = -20, x0 is 0 and x1 is 30, so 30 pixels are copied from source column 20 on. The
    // sums use long long because position plus size could overflow an int.
    const int x0 = std::max(bounds.x, 0);
    const int y0 = std::max(bounds.y, 0);
    const int x1 = std::min<long long>(canvas.width, static_cast<long long>(bounds.x) + old.width());
    const int y1 = std::min<long long>(canvas.height, static_cast<long long>(bounds.y) + old.height());
    // Testing x0 < x1 here skips a layer wholly beside the canvas; a negative width would
    // otherwise become a huge byte count in memcpy.
    for (int y = y0; y < y1 && x0 < x1; ++y) {
        const std::span<const std::uint8_t> from = old.row(y - bounds.y);
        const std::span<std::uint8_t> to = white.row(y);
        std::memcpy(to.data() + std::size_t(x0) * pixel_bytes, from.data() + std::size_t(x0 - bounds.x) * pixel_bytes,
                    std::size_t(x1 - x0) * pixel_bytes);
    }
    // The old buffer is referenced, not copied, so it may be replaced only after the last row has
    // been read.
    bottom.set_pixels(std::move(white));
    set_layer_lock_flags(bottom, layer_lock_flags(bottom) | kBackgroundLocks);
}

// The document stores layers bottom first. With the heuristics on, a list whose last entry is
// named "background" in any letter case, starts at (0, 0) and covers the canvas is taken to be top
// first and is reversed.
void add_decoded_layers(Document& document, std::vector<Layer> layers, bool stacking_heuristics) {
    if (layers.empty()) {
        return;
    }
    bool reverse = false;
    if (stacking_heuristics) {
        const Layer& last = layers.back();
        const Rect bounds = last.bounds();
        reverse = ascii_lower(last.name()) == "background" && bounds.x == 0 && bounds.y == 0 &&
                  bounds.width >= document.width() && bounds.height >= document.height();
    }
    if (reverse) {
        std::reverse(layers.begin(), layers.end());
    }
    for (const Layer& layer : layers) {
        document.add_layer(clone_layer_with_document_ids(document, layer));
    }
}

// Copies the payload, since the block only views the section, and records its position among the
// global blocks.
void keep_global_block(Document& document, const GlobalBlock& block, std::uint64_t order) {
    UnknownPsdBlock kept;
    kept.key = block.key;
    kept.payload.assign(block.payload.begin(), block.payload.end());
    kept.long_length = block.long_length;
    kept.position = order;
    document.metadata().preserved_psd_blocks.push_back(std::move(kept));
}

std::shared_ptr<const std::vector<std::uint8_t>> shared_bytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace

// Walks the section just far enough to find the first "Txt2" block, stepping over layer info and
// mask info by their lengths. Damage is not reported from here: a length that overruns or a read
// that throws gives an empty result.
ImportedTextFrames scan_text_engine_frames(std::span<const std::uint8_t> section, bool psb) {
    ImportedTextFrames result;
    try {
        BigEndianReader reader(section);
        const std::size_t field = psb ? 8 : 4;
        if (reader.remaining() < field) {
            return result;
        }
        const std::uint64_t info = psb ? reader.read_u64() : reader.read_u32();
        if (info > reader.remaining()) {
            return result;
        }
        reader.skip(static_cast<std::size_t>(info));
        // Layer info of odd length is followed by one pad byte; without this skip each later field
        // would be read one byte off.
        if (info % 2 == 1 && reader.remaining() > 0) {
            reader.skip(1);
        }
        if (reader.remaining() < 4) {
            return result;
        }
        const std::uint32_t mask_info = reader.read_u32();
        if (mask_info > reader.remaining()) {
            return result;
        }
        reader.skip(mask_info);
        while (std::optional<GlobalBlock> block = read_global_block(reader, psb)) {
            if (block->key == "Txt2") {
                TextFramesRead read = read_text_frames(block->payload);
                result.frames = std::move(read.frames);
                result.named_key_engine = read.named_key_engine;
                result.present = true;
                return result;
            }
        }
    } catch (const std::runtime_error&) {
    }
    // Reached when no "Txt2" block was found or a runtime_error ended the scan.
    return ImportedTextFrames{};
}

// Copies the state a layer has besides its id, name, kind, pixels and children; those are up to
// the caller, as in clone_layer_with_document_ids.
void copy_layer_state(Layer& destination, const Layer& source) {
    destination.set_psd_native_colors(source.psd_native_colors());
    destination.set_bounds(source.bounds());
    destination.set_blend_mode(source.blend_mode());
    destination.set_opacity(source.opacity());
    destination.set_fill_opacity(source.fill_opacity());
    destination.set_visible(source.visible());
    destination.set_clipped(source.clipped());
    destination.set_lock_flags(source.lock_flags());
    destination.set_color_label(source.color_label());
    destination.set_link_group(source.link_group());
    destination.layer_style() = source.layer_style();
    destination.metadata() = source.metadata();
    // A source without a mask removes the mask of the destination.
    if (source.mask()) {
        destination.set_mask(*source.mask());
    } else if (destination.mask()) {
        destination.clear_mask();
    }
    destination.set_blend_if_payload(source.raw_psd_blending_ranges(), source.blend_if_rgb_compatible());
    if (source.channel_restriction_supported()) {
        destination.set_restricted_channels(source.restricted_channels());
    } else {
        destination.set_channel_restriction_unsupported();
    }
    destination.raw_psd_group_boundary_blending_ranges() = source.raw_psd_group_boundary_blending_ranges();
    destination.unknown_psd_blocks() = source.unknown_psd_blocks();
    // From here on the optional parts are set only if the source has them; nothing is cleared in
    // the destination.
    if (source.smart_filter_stack() != nullptr) {
        destination.set_smart_filter_stack(*source.smart_filter_stack());
    }
    if (source.vector_shape() != nullptr) {
        destination.set_vector_shape(*source.vector_shape());
    }
    if (source.vector_mask() != nullptr) {
        destination.set_vector_mask(*source.vector_mask());
    }
    // An artboard is carried over only when the destination is a group.
    if (source.artboard() && destination.kind() == LayerKind::group) {
        destination.set_artboard(*source.artboard());
    }
}

// Copies a layer and, by recursion, its whole subtree. The parent's id is allocated before those
// of its children, so the order of ids follows a walk from parent to child.
Layer clone_layer_with_document_ids(Document& document, const Layer& source) {
    const std::uint64_t id = document.allocate_layer_id();
    Layer clone = source.kind() == LayerKind::pixel ? Layer(id, source.name(), source.pixels())
                                                    : Layer(id, source.name(), source.kind());
    copy_layer_state(clone, source);
    // Styles that follow the global light take the angle source of this document, so its global
    // light has to be in the metadata before layers are cloned.
    if (source.layer_style().uses_global_light()) {
        clone.layer_style().source_global_light = document.metadata().global_light;
    }
    if (source.kind() == LayerKind::group) {
        for (const Layer& child : source.children()) {
            clone.add_child(clone_layer_with_document_ids(document, child));
        }
    }
    return clone;
}

void read_layer_and_mask_section(Document& document, std::span<const std::uint8_t> section,
                                 const LayerSectionContext& context, bool& merged_alpha_in_first_channel) {
    const Header& header = *context.header;
    // Has to run before any records are decoded, since both calls of read_layer_info_records take
    // the frames.
    const ImportedTextFrames text_frames = scan_text_engine_frames(section, header.psb);

    BigEndianReader reader(section);
    const std::uint64_t info_length = header.psb ? read_section_length_u64(reader, "layer info")
                                                 : read_section_length(reader, "layer info");
    if (info_length != 0) {
        // The records get a reader limited to the layer info, so they cannot run into the data
        // behind it, and the outer reader stands at its end however much they consume.
        BigEndianReader info(reader.read_span(static_cast<std::size_t>(info_length)));
        std::vector<Layer> layers = read_layer_info_records(
            info, document.width(), document.height(), header.color_mode, header.depth, header.psb,
            *context.converter, merged_alpha_in_first_channel, context.notices, context.damaged_rows,
            context.keep_deep, text_frames, context.source);
        if (info_length % 2 == 1 && reader.remaining() > 0) {
            reader.skip(1);
        }
        add_decoded_layers(document, std::move(layers), true);
        settle_background(document);
    }

    if (reader.remaining() >= 4) {
        const std::uint32_t mask_length = reader.read_u32();
        // An overrunning length is no error: nothing is stored and the block walk starts right
        // after the length field.
        if (mask_length <= reader.remaining()) {
            document.metadata().raw_global_layer_mask_info = reader.read_bytes(mask_length);
        }
    }

    // One budget, sized from the section, is shared by all pattern blocks, so splitting patterns
    // over several blocks does not raise the limit.
    PatternDecodeBudget pattern_budget = make_pattern_decode_budget(section.size());
    const std::string_view layer_key = layer_block_key_for_depth(header.depth);
    std::uint64_t order = 0;
    while (std::optional<GlobalBlock> block = read_global_block(reader, header.psb)) {
        const std::string_view key = block->key;
        // Used only while the document has no layers; otherwise the block falls through to the
        // last branch and is kept raw. The payload starts directly with the records' data, without
        // a length field of its own, and its layers are added in the order given.
        if (key == layer_key && document.layers().empty() && block->payload.size() >= 2) {
            BigEndianReader nested(block->payload);
            std::vector<Layer> layers = read_layer_info_records(
                nested, document.width(), document.height(), header.color_mode, header.depth, header.psb,
                *context.converter, merged_alpha_in_first_channel, context.notices, context.damaged_rows,
                context.keep_deep, text_frames, context.source);
            add_decoded_layers(document, std::move(layers), false);
        } else if ((key == "Mt16" && header.depth == 16) || (key == "Mt32" && header.depth == 32)) {
            // Merged transparency kept in the file's own form; the merged image carries it.
        } else if (key.substr(0, 3) == "lnk" || key.substr(0, 3) == "Lnk") {
            // A payload that does not parse stays whole and opaque.
            SmartObjectLinkBlock link;
            link.tag = block->key;
            link.long_length = block->long_length;
            link.position = order;
            // The raw bytes are stored whether or not the payload parses.
            link.bytes = shared_bytes(block->payload);
            if (std::optional<std::vector<SmartObjectSource>> sources = parse_linked_layer_block(block->payload)) {
                link.sources = std::move(*sources);
            } else {
                link.opaque = true;
            }
            document.metadata().smart_object_store.blocks.push_back(std::move(link));
        } else if (key == "FEid" || key == "FXid") {
            SmartFilterEffectsBlock effects =
                parse_filter_effects_block(key, shared_bytes(block->payload), block->long_length, order);
            effects.depth = header.depth;
            document.metadata().smart_filter_effects_store.add_block(std::move(effects));
        } else if (key == "artd") {
            // The settings are taken if the block parses; the raw block is kept in either case.
            if (const auto parsed = parse_document_artboard_block(block->payload)) {
                document.metadata().artboard_settings = parsed->first;
            }
            keep_global_block(document, *block, order);
        } else if (key == "Patt" || key == "Pat2" || key == "Pat3") {
            // Patterns go into the store for use, while the block itself is also kept as raw
            // bytes.
            for (const PatternResource& pattern :
                 parse_patterns_block(block->payload, context.cmyk_transform, &pattern_budget)) {
                document.metadata().pattern_store.adopt(pattern);
            }
            keep_global_block(document, *block, order);
        } else {
            keep_global_block(document, *block, order);
        }
        // Counts each block, including those not kept, so positions stay comparable across the
        // preserved blocks, the link blocks and the filter effects.
        ++order;
    }
}

}  // namespace velmor::psd
