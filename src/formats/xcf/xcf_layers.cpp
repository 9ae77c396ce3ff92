// The GIMP layer tree: groups, pixel layers, masks, modes and layer settings.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/bit_depth.h"
#include "core/model/layer_locks.h"
#include "core/process/work_cancel.h"
#include "core/vector/shape_layer_raster.h"

#include <cstdlib>
#include <map>
#include <string_view>

namespace velmor::xcf::detail {

namespace {

// Turns GIMP layer records into the document's layer tree. build_layers walks the nodes in
// reverse, so its lists run bottom first, and calls build_layer for each record. That one maps the
// mode through the table below, decodes pixels and mask, and adds text, shape and effects. On the
// way it notes in the shared Build what later steps need: composite modes and erase layers by new
// layer id, the active layer, and notices for what could not be kept. mark_stack_bases sets the
// stack_base flags that build_layer and composites_in_linear_light read, so it has to run before
// them.
struct ModeRow {
    BlendMode mode;
    BlendMode linear;     // the second mode of a linear pair; == mode otherwise
    std::uint8_t space;   // the mode's default blend space
    std::uint8_t notice;  // 0 none, 1 blend space, 2 missing mode
};

constexpr BlendMode N = BlendMode::normal;

// GIMP modes 0 to 61 by id.
constexpr ModeRow kModes[62] = {
    {N, N, 2, 0},
    {BlendMode::dissolve, BlendMode::dissolve, 2, 0},
    {N, N, 2, 2},
    {BlendMode::multiply, BlendMode::linear_multiply, 2, 0},
    {BlendMode::screen, BlendMode::screen, 2, 1},
    {BlendMode::soft_light, BlendMode::soft_light, 2, 1},
    {BlendMode::difference, BlendMode::difference, 2, 1},
    {BlendMode::linear_dodge, BlendMode::linear_addition, 2, 0},
    {BlendMode::subtract, BlendMode::linear_subtract, 2, 0},
    {BlendMode::darken, BlendMode::darken, 2, 1},
    {BlendMode::lighten, BlendMode::lighten, 2, 1},
    {BlendMode::hsv_hue, BlendMode::hsv_hue, 2, 1},
    {BlendMode::hsv_saturation, BlendMode::hsv_saturation, 2, 1},
    {BlendMode::hsl_color, BlendMode::hsl_color, 2, 1},
    {BlendMode::hsv_value, BlendMode::hsv_value, 2, 1},
    {BlendMode::divide, BlendMode::linear_divide, 2, 0},
    {BlendMode::color_dodge, BlendMode::color_dodge, 2, 1},
    {BlendMode::color_burn, BlendMode::color_burn, 2, 1},
    {BlendMode::hard_light, BlendMode::hard_light, 2, 1},
    {BlendMode::soft_light, BlendMode::soft_light, 2, 1},
    {BlendMode::grain_extract, BlendMode::grain_extract, 2, 1},
    {BlendMode::grain_merge, BlendMode::grain_merge, 2, 1},
    {N, N, 2, 2},
    {BlendMode::overlay, BlendMode::overlay, 4, 1},
    {BlendMode::lch_hue, BlendMode::lch_hue, 3, 1},
    {BlendMode::lch_chroma, BlendMode::lch_chroma, 3, 1},
    {BlendMode::lch_color, BlendMode::lch_color, 3, 1},
    {BlendMode::lch_lightness, BlendMode::lch_lightness, 3, 1},
    {N, N, 4, 0},
    {N, N, 4, 2},
    {BlendMode::multiply, BlendMode::linear_multiply, 1, 0},
    {BlendMode::screen, BlendMode::screen, 4, 1},
    {BlendMode::difference, BlendMode::difference, 4, 1},
    {BlendMode::linear_dodge, BlendMode::linear_addition, 1, 0},
    {BlendMode::subtract, BlendMode::linear_subtract, 1, 0},
    {BlendMode::darken, BlendMode::darken, 4, 1},
    {BlendMode::lighten, BlendMode::lighten, 4, 1},
    {BlendMode::hsv_hue, BlendMode::hsv_hue, 2, 1},
    {BlendMode::hsv_saturation, BlendMode::hsv_saturation, 2, 1},
    {BlendMode::hsl_color, BlendMode::hsl_color, 2, 1},
    {BlendMode::hsv_value, BlendMode::hsv_value, 2, 1},
    {BlendMode::divide, BlendMode::linear_divide, 1, 0},
    {BlendMode::color_dodge, BlendMode::color_dodge, 4, 1},
    {BlendMode::color_burn, BlendMode::color_burn, 4, 1},
    {BlendMode::hard_light, BlendMode::hard_light, 4, 1},
    {BlendMode::soft_light, BlendMode::soft_light, 4, 1},
    {BlendMode::grain_extract, BlendMode::grain_extract, 4, 1},
    {BlendMode::grain_merge, BlendMode::grain_merge, 4, 1},
    {BlendMode::vivid_light, BlendMode::vivid_light, 4, 1},
    {BlendMode::pin_light, BlendMode::pin_light, 4, 1},
    {BlendMode::linear_light, BlendMode::linear_light, 4, 1},
    {BlendMode::hard_mix, BlendMode::hard_mix, 4, 1},
    {BlendMode::exclusion, BlendMode::exclusion, 4, 1},
    {BlendMode::linear_burn, BlendMode::linear_burn, 4, 1},
    {BlendMode::luma_darken_only, BlendMode::luma_darken_only, 1, 1},
    {BlendMode::luma_lighten_only, BlendMode::luma_lighten_only, 1, 1},
    {BlendMode::luminance, BlendMode::luminance, 1, 1},
    {N, N, 1, 2},
    {N, N, 4, 0},
    {N, N, 4, 2},
    {N, N, 4, 0},
    {N, N, 4, 0},  // pass through: decided below
};

// Gives the composite mode, 1 to 4, that clip_pass reads: 1 adds to the backdrop, the others limit
// the layer to it.
int effective_composite_mode(const LayerRecord& record) {
    // The sign is dropped, so -2 counts as 2. Anything outside 1 to 4, such as 0, falls through to
    // the default of the blend mode.
    const int value = std::abs(record.composite_mode);
    if (value >= 1 && value <= 4) {
        return value;
    }
    const std::uint32_t mode = record.has_mode ? record.mode : 0;
    switch (mode) {
        case 0:
        case 1:
        case 2:
        case 28:
        case 29:
        case 59:
        case 61: return 1;
        default: return 2;
    }
}

// Maps GIMP's color tag to the document's label number. Tags 4 and 5 share label 2, and a tag
// outside 0 to 8 means no label.
std::uint16_t color_label(std::int32_t tag) {
    static constexpr std::uint16_t kLabels[9] = {0, 5, 4, 3, 2, 2, 1, 6, 7};
    return tag >= 0 && tag <= 8 ? kLabels[tag] : 0;
}

std::optional<LayerMask> build_mask(Build& build, const ChannelRecord& mask, Rect rect, bool enabled) {
    // The mask takes the layer's rectangle as its bounds, so its size must match. Otherwise the
    // layer opens without a mask and the pixels are reported as damaged.
    if (static_cast<int>(mask.width) != rect.width || static_cast<int>(mask.height) != rect.height) {
        trace("a layer mask's size differs from its layer");
        build.notices.insert(Notice::damaged_pixels);
        return std::nullopt;
    }
    account(build, mask.width, mask.height);
    LayerMask made;
    made.bounds = rect;
    made.pixels = decode_coverage_drawable(build.reader, mask, build.component, build.depth, build.compression,
                                           build.stats);
    made.default_color = 255;
    // A mask that is switched off is still decoded and kept, so it can be switched on again.
    made.disabled = !enabled;
    made.density = 255;
    return made;
}

void apply_common(Build& build, const LayerRecord& record, Layer& layer, BlendMode mode, Rect rect) {
    // The opacity comes straight from the file and may lie outside 0 to 1.
    layer.set_opacity(std::clamp(record.opacity, 0.0f, 1.0f));
    layer.set_visible(record.visible);
    layer.set_blend_mode(mode);
    layer.set_color_label(color_label(record.color_tag));
    std::uint32_t locks = 0;
    locks |= record.lock_alpha ? kLayerLockTransparentPixels : 0;
    locks |= record.lock_content ? kLayerLockImagePixels : 0;
    locks |= record.lock_position ? kLayerLockPosition : 0;
    layer.set_lock_flags(locks);
    if (record.mask) {
        // A record that does not say whether its mask applies counts as applying it.
        if (std::optional<LayerMask> mask =
                build_mask(build, *record.mask, rect, record.apply_mask || !record.has_apply_mask)) {
            layer.set_mask(std::move(*mask));
        }
    }
}

// The returned pointer refers into the record and is valid only as long as the record's parasite
// list is.
const Parasite* text_parasite(const LayerRecord& record) {
    for (const Parasite& parasite : record.parasites) {
        if (parasite.name == "gimp-text-layer") {
            return &parasite;
        }
    }
    return nullptr;
}

// Adds the parasite's text to a layer that already has its pixels. If flag bit 2 is clear, the
// text is applied directly and the returned code picks a notice. Unreadable text leads to a notice
// and not to a failed import.
void read_text_layer(Build& build, const LayerRecord& record, const Parasite& parasite, Layer& layer) {
    const std::string_view data(reinterpret_cast<const char*>(parasite.data.data()), parasite.data.size());
    const TextLayerContext context{build.resolution, static_cast<int>(record.width), static_cast<int>(record.height)};
    if ((record.text_layer_flags & 2u) == 0) {
        try {
            switch (apply_text_parasite(parse_text_parasite(data), context, layer)) {
                case 1:
                    build.notices.insert(Notice::text_outline);
                    break;
                case 2:
                    build.notices.insert(Notice::unreadable_text);
                    break;
                case 3:
                    build.notices.insert(Notice::text_outline_pixels);
                    break;
                default:
                    break;
            }
        } catch (const std::exception& error) {
            trace("text parasite: " + std::string(error.what()));
            build.notices.insert(Notice::unreadable_text);
        }
        return;
    }
    // Painted on after its text was set: the pixels are what GIMP shows; the
    // text is kept aside under its own keys.
    build.notices.insert(Notice::painted_text);
    // Applying the text writes into the layer's metadata, so a copy is taken first. What changed
    // is then found by comparison and the original is put back.
    const std::map<std::string, std::string> before = layer.metadata();
    std::map<std::string, std::string> stored;
    // Starts as the unreadable code, so that an exception leads to no stored text.
    std::uint8_t code = 2;
    try {
        code = apply_text_parasite(parse_text_parasite(data), context, layer);
        for (const auto& [key, value] : layer.metadata()) {
            // Keeps just the keys the text added or changed, under a prefix that sets them apart
            // from live text.
            const auto old = before.find(key);
            if (old == before.end() || old->second != value) {
                stored.emplace("velmor.xcf.stored_text." + key, value);
            }
        }
    } catch (const std::exception& error) {
        trace("painted text parasite: " + std::string(error.what()));
        code = 2;
    }
    // Runs after success and failure alike, so a half-applied text leaves no metadata behind.
    layer.metadata() = before;
    // Codes other than 0 and 1 gave no usable text, and nothing is stored.
    if (code != 0 && code != 1) {
        return;
    }
    std::map<std::string, std::string>& metadata = layer.metadata();
    for (auto& [key, value] : stored) {
        metadata.emplace(key, std::move(value));
    }
    // The layer's position and size as four numbers, for example "10 20 300 80".
    metadata.emplace("velmor.xcf.stored_text_box",
                     std::to_string(record.offset_x) + ' ' + std::to_string(record.offset_y) + ' ' +
                         std::to_string(record.width) + ' ' + std::to_string(record.height));
}

}  // namespace

// Returns the document's mode and a notice: 0 for none, 1 for a different blend space, 2 for a
// missing mode. `blend_space` may be 0 or negative, as the file stores it.
ModeMapping map_mode(std::uint32_t gimp_mode, bool is_group, std::int32_t blend_space) noexcept {
    // The table ends at 61, so a higher id must not reach it; such a layer becomes normal with a
    // notice.
    if (gimp_mode >= 62) {
        return {BlendMode::normal, 2};
    }
    // Pass-through has a meaning for groups only; on a pixel layer it becomes normal and is
    // reported as missing.
    if (gimp_mode == 61) {
        return is_group ? ModeMapping{BlendMode::pass_through, 0} : ModeMapping{BlendMode::normal, 2};
    }
    const ModeRow& row = kModes[gimp_mode];
    const int given = std::abs(blend_space);
    // A space outside 1 to 4 means the mode's own default. Mode 30 with space 0 uses 1 and becomes
    // linear_multiply; with space 2 it becomes multiply.
    const int effective = given >= 1 && given <= 4 ? given : row.space;
    if (row.linear != row.mode) {
        return {effective == 1 ? row.linear : row.mode, 0};
    }
    if (row.notice == 1) {
        // Modes without a linear twin are reported only when the layer and the default disagree on
        // linear. Mode 31 has default 4, so space 1 gives a notice while space 2 gives none.
        const bool default_linear = row.space == 1;
        const bool layer_linear = effective == 1;
        return {row.mode, static_cast<std::uint8_t>(default_linear != layer_linear ? 1 : 0)};
    }
    return {row.mode, row.notice};
}

// Marks the layers that have nothing beneath them to blend with. Nodes run top first, so the last
// one is the bottom of its list, and it is a base only if `base` says that the list itself starts
// on nothing.
void mark_stack_bases(std::vector<LayerRecord>& records, const std::vector<Node>& nodes, bool base) {
    if (nodes.empty()) {
        return;
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const Node& node = nodes[i];
        LayerRecord& record = records[node.index];
        const bool bottom = i + 1 == nodes.size();
        record.stack_base = bottom ? base : false;
        if (!node.children.empty()) {
            // A group that is not pass-through starts its children on an empty backdrop, wherever
            // it stands. The children of a pass-through group inherit the base only when that
            // group is itself at the bottom.
            const bool not_pass_through = record.mode != 61;
            mark_stack_bases(records, node.children, bottom ? (base || not_pass_through) : not_pass_through);
        }
    }
}

// Tells whether the layer's transparency is mixed in linear light. It is false wherever the space
// makes no difference or the layer does not blend in the usual way.
bool composites_in_linear_light(const LayerRecord& record) noexcept {
    const std::uint32_t mode = record.has_mode ? record.mode : 0;
    if (record.floating_target || record.stack_base || !record.visible || (record.is_group && mode == 61)) {
        return false;
    }
    // Dissolve draws whole pixels; Color Erase, Erase, Merge and Split open as masks and groups.
    if (mode == 1 || (mode >= 57 && mode <= 60) || mode >= 62) {
        return false;
    }
    // An opaque layer covers its backdrop entirely, so the space matters only with some
    // transparency. Types 1, 3 and 5 are the ones with an alpha channel.
    const bool partly_transparent = record.opacity < 1.0f || record.mask.has_value() || record.is_group ||
                                    record.type == 1 || record.type == 3 || record.type == 5;
    if (!partly_transparent) {
        return false;
    }
    // A negative space is "auto" saved with the space it stood for; GIMP's legacy modes (below 23)
    // default to perceptual, the others to linear.
    const int given = std::abs(record.composite_space);
    // A space of -1 counts as 1 and gives true, and -2 gives false. With 0 the mode decides: 28
    // gives true, 0 gives false.
    return given >= 1 && given <= 4 ? given == 1 : mode >= 23;
}

std::vector<Layer> build_layers(Build& build, const std::vector<LayerRecord>& records, const std::vector<Node>& nodes,
                                std::unordered_map<std::uint64_t, std::uint64_t>& ids) {
    std::vector<Layer> result;
    result.reserve(nodes.size());
    // Records run top first while the document's lists run bottom first, so index 0 of the result
    // is the lowest layer. convert_erase_layers, clip_pass and insert_above depend on this order.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const Node& node = nodes[i];
        const LayerRecord& record = records[node.index];
        throw_if_cancelled();
        // Tested before build_layer, which would throw for the same type and end the whole import.
        if (!record.is_group && record.type >= 6) {
            // Damage confined to one layer: the rest of the image still opens.
            trace("a layer has an unknown type " + std::to_string(record.type));
            build.partial = true;
            continue;
        }
        Layer layer = build_layer(build, record);
        // Links the record's offset in the file to the new layer id, so that a layer can be found
        // by its offset later.
        ids[record.offset] = layer.id();
        if (record.is_group) {
            // The group itself is built first, so it gets its id, and its claim to be the active
            // layer, before its children.
            for (Layer& child : build_layers(build, records, node.children, ids)) {
                layer.add_child(std::move(child));
            }
        }
        result.push_back(std::move(layer));
    }
    return result;
}

// Builds one layer without its children, which build_layers adds.
Layer build_layer(Build& build, const LayerRecord& record) {
    const std::uint32_t gimp_mode = record.has_mode ? record.mode : 0;
    ModeMapping mapping = map_mode(gimp_mode, record.is_group, record.blend_space);
    // This has to come before the notices below, because it can replace the mapping. At 32-bit
    // float, linear_multiply becomes multiply; a mode that depth does not support becomes normal
    // without a notice if the layer is a stack base, where there is no backdrop to blend with.
    if (build.depth == BitDepth::f32) {
        if (mapping.mode == BlendMode::linear_multiply) {
            mapping.mode = BlendMode::multiply;
        } else if (record.stack_base && !blend_mode_supported_at_depth(mapping.mode, BitDepth::f32)) {
            mapping = {BlendMode::normal, 0};
        }
    }
    if (mapping.notice == 1) {
        build.notices.insert(Notice::blend_space);
    } else if (mapping.notice == 2) {
        build.notices.insert(Notice::missing_mode);
    }
    const Rect rect{record.offset_x, record.offset_y, static_cast<int>(record.width), static_cast<int>(record.height)};
    if (record.is_group) {
        Layer layer(build.document->allocate_layer_id(), record.name, LayerKind::group);
        build.composite_modes[layer.id()] = effective_composite_mode(record);
        set_layer_group_expanded(layer, record.expanded);
        apply_common(build, record, layer, mapping.mode, rect);
        apply_effects(build, record, layer);
        // The first active record wins; further ones are ignored.
        if (record.active && !build.has_active_layer) {
            build.active_layer_id = layer.id();
            build.has_active_layer = true;
        }
        return layer;
    }
    // Charged before decoding, so an oversized layer is refused before its pixels are allocated.
    account(build, record.width, record.height);
    if (record.type >= 6) {
        throw ImportError("a layer has an unknown type " + std::to_string(record.type));
    }
    ConvertContext context;
    // The type packs two facts: half of it is the base type and the low bit is alpha. Type 5 gives
    // base type 2 with alpha.
    context.base_type = static_cast<std::uint8_t>(record.type / 2);
    context.has_alpha = (record.type & 1u) != 0;
    context.component = build.component;
    context.trc = build.trc;
    context.depth = build.depth;
    context.colormap = &build.colormap;
    // The transparent stand-in is made only when decoding fails, so that a
    // layer never holds two canvas-sized buffers at once.
    std::optional<PixelBuffer> decoded;
    try {
        decoded = decode_color_drawable(build.reader, record.hierarchy_offset, record.width, record.height, context,
                                        build.compression, build.stats);
    } catch (const SizeLimitError&) {
        // Passing a size limit has to stop the import and must not be taken for one damaged layer
        // by the next handler.
        throw;
    } catch (const ImportError& error) {
        trace(error.what());
        // The layer survives as transparent pixels of the right size, keeping its place, name and
        // settings.
        build.stats.damaged.fetch_add(1);
    }
    PixelBuffer pixels = decoded ? std::move(*decoded)
                                 : PixelBuffer(static_cast<int>(record.width), static_cast<int>(record.height),
                                               with_bit_depth(PixelFormat::rgba8(), build.depth));
    Layer layer(build.document->allocate_layer_id(), record.name, std::move(pixels));
    build.composite_modes[layer.id()] = effective_composite_mode(record);
    // Only visible layers in modes 58 and 60 are registered, and convert_erase_layers acts on
    // these ids. A hidden one erases nothing and stays an ordinary layer.
    if (record.visible && record.has_mode && (record.mode == 58 || record.mode == 60)) {
        build.erase_layers.insert(layer.id());
    }
    layer.set_bounds(rect);
    apply_common(build, record, layer, mapping.mode, rect);

    if (const Parasite* parasite = text_parasite(record)) {
        read_text_layer(build, record, *parasite, layer);
    }
    if (record.is_vector_layer) {
        // With a usable shape, the layer becomes an editable vector layer and its raster is drawn
        // anew from it. Without one, the pixels decoded above stand in and a notice says so.
        if (std::optional<VectorShapeContent> content = vector_layer_shape(build, record)) {
            layer.set_vector_shape(std::move(*content));
            layer.metadata()["velmor.vector.shape"] = "1";
            mark_layer_vector_block_dirty(layer);
            update_vector_shape_raster(layer, Rect{0, 0, build.document->width(), build.document->height()},
                                       &build.document->metadata().pattern_store);
        } else {
            build.notices.insert(Notice::vector_as_pixels);
        }
    }
    if (record.is_link_layer) {
        build.notices.insert(Notice::link_layer);
    }
    apply_effects(build, record, layer);
    if (record.active && !build.has_active_layer) {
        build.active_layer_id = layer.id();
        build.has_active_layer = true;
    }
    return layer;
}

// Searches the list and its nested groups for `id` and puts `layer` directly above that layer, in
// the same list. `layer` is moved from only when this returns true; after false the caller still
// owns it intact.
bool insert_above(std::vector<Layer>& layers, std::uint64_t id, Layer& layer) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id() == id) {
            // One index further is one place higher, as lists run bottom first. The insertion may
            // move the list's storage, so the search ends here.
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(layer));
            return true;
        }
        if (layers[i].kind() == LayerKind::group && insert_above(layers[i].children(), id, layer)) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::xcf::detail
