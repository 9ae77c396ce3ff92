/*
 * Reads the layer records and their channel data from a stream and turns them into a tree of
 * layers. All records come before the channel data, so read_layer_info_records reads them first,
 * then prepares the channels in order, decodes them, and builds a Layer from each decoded record.
 * The apply helpers fill that layer in a fixed order, since later steps take over data that
 * earlier ones look at. build_group_hierarchy finally folds the flat list into groups by the
 * divider types. An error in the channel data is held back until the records before it have been
 * handled.
 */
#include "formats/psd/layer_info.h"

#include "core/model/layer_locks.h"
#include "formats/psd/adjustment_layers.h"
#include "formats/psd/artboard_blocks.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/layer_channels.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/layer_section.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/smart_object_layers.h"
#include "formats/psd/text_layers.h"
#include "formats/psd/vector_layers.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::int32_t kMaxLayerOffset = 8388608;
constexpr std::size_t kMaxGroupFrames = 65;  // the root and 64 open groups
constexpr std::size_t kMinimalRecordBytes = 34;

// Positions are limited on both sides: 9000000 becomes 8388608 and -9000000 becomes -8388608.
// Widths and heights do not pass through here.
std::int32_t clamp_offset(std::int32_t value) noexcept {
    return std::clamp(value, -kMaxLayerOffset, kMaxLayerOffset);
}

// Bounds, blend mode, opacity, fill, visibility, blend-if, channel
// restriction, clipping, style, locks, colour label and the effects list's
// disclosure: everything of a record but content, masks and kept blocks.
void apply_record_properties(Layer& layer, const LayerRecord& record, int document_width, int document_height,
                             std::uint16_t color_mode) {
    // An adjustment record usually has an empty rectangle, as encode_adjustment_layer writes it,
    // so the layer takes the canvas instead.
    if (layer.kind() == LayerKind::adjustment) {
        layer.set_bounds(Rect::from_size(document_width, document_height));
    } else {
        const Rect& r = record.bounds;
        // The size is at least that of the layer's pixels, so the bounds cover the whole buffer: a
        // record width of 0 with pixels 40 wide gives 40. This is why the pixels must be in the
        // layer before this call.
        layer.set_bounds(Rect{clamp_offset(r.x), clamp_offset(r.y), std::max(layer.pixels().width(), r.width),
                              std::max(layer.pixels().height(), r.height)});
    }
    layer.set_blend_mode(record.blend_mode);
    layer.set_opacity(static_cast<float>(record.opacity) / 255.0f);
    // A record without a fill opacity counts as fully filled; a stored 128 becomes about 0.502.
    layer.set_fill_opacity(record.fill_opacity ? static_cast<float>(*record.fill_opacity) / 255.0f : 1.0f);
    layer.set_visible(record.visible);

    // Colour mode 3 is RGB. The restriction bits below are stored for that mode; in other modes a
    // list is marked unsupported.
    const bool rgb = color_mode == 3;
    layer.set_blend_if_payload(record.blending_ranges, rgb);

    if (record.restricted_channels) {
        const std::vector<std::uint32_t>& list = *record.restricted_channels;
        const bool readable = !record.restricted_channels_unreadable;
        // An empty list differs from an absent one: in a readable RGB record it stores 0, while an
        // absent list leaves the layer's setting untouched.
        if (list.empty()) {
            if (rgb && readable) {
                layer.set_restricted_channels(0);
            } else {
                layer.set_channel_restriction_unsupported();
            }
        } else if (rgb && readable && std::all_of(list.begin(), list.end(), [](std::uint32_t c) { return c < 3; })) {
            std::uint8_t bits = 0;
            for (const std::uint32_t c : list) {
                // Channel c sets bit c, so the list 0, 2 gives 1 + 4 = 5, and a repeated channel
                // changes nothing. One channel of 3 or more sends the whole list to the
                // unsupported branch.
                bits = static_cast<std::uint8_t>(bits | (1u << (c & 31)));
            }
            layer.set_restricted_channels(bits);
        } else {
            layer.set_channel_restriction_unsupported();
        }
    } else if (record.restricted_channels_unreadable) {
        layer.set_channel_restriction_unsupported();
    }

    // Clipping is taken from ordinary records; group dividers leave it at the layer's default.
    if (record.section_type == 0) {
        layer.set_clipped(record.clipping);
    }

    LayerStyle& style = layer.layer_style();
    // This replaces the whole style, so the four flags that the record keeps apart must be set
    // after it or they would be overwritten.
    style = record.style;
    style.layer_mask_hides_effects = record.layer_mask_hides_effects;
    style.vector_mask_hides_effects = record.vector_mask_hides_effects;
    style.blend_interior_elements = record.blend_interior_elements;
    style.blend_clipped_elements = record.blend_clipped_elements;

    set_layer_lock_flags(layer, layer_locks_from_psd_protection(record.protection));
    if (record.protection != 0) {
        // The raw number is kept as text beside the lock flags derived from it. A value of 0
        // leaves no entry.
        layer.metadata()["velmor.psd.protection_flags"] = std::to_string(record.protection);
    }
    layer.set_color_label(record.color_label);

    const bool smart_filters = record.placed && record.placed->smart_filters.has_value();
    if (record.fx_expanded) {
        // The key is written as "false" just for layers that have effects or smart filters to
        // list. A layer with neither, and not marked expanded, gets no key.
        layer.metadata()["velmor.layer_fx_expanded"] = "true";
    } else if (record.style.effect_count() > 0 || smart_filters) {
        layer.metadata()["velmor.layer_fx_expanded"] = "false";
    }
}

// The decoded real user mask wins over the user mask; density and feather
// come from the record's mask parameters.
void apply_record_masks(Layer& layer, const LayerRecord& record, DecodedLayerPixels& decoded) {
    bool linked = record.mask ? record.mask->linked : true;
    std::optional<LayerMask> mask = std::move(decoded.user_mask);
    if (decoded.real_user_mask) {
        mask = std::move(decoded.real_user_mask);
        // The link state follows the mask that won: the real mask's own flag when the record has
        // one, else the flag of the ordinary mask, else linked.
        linked = record.mask && record.mask->real ? record.mask->real->linked : linked;
    }
    // Without decoded mask pixels, density, feather and link state of the record are dropped too.
    if (!mask) {
        return;
    }
    mask->density = 255;
    mask->feather = 0.0;
    if (record.mask) {
        if (record.mask->user_density) {
            mask->density = *record.mask->user_density;
        }
        if (record.mask->user_feather) {
            const double feather = *record.mask->user_feather;
            // Feather values of zero or less, above 1000, or not a number fail this test and leave
            // 0.0 in place.
            if (feather > 0.0 && feather <= 1000.0) {
                mask->feather = feather;
            }
        }
    }
    layer.set_mask(std::move(*mask));
    if (!linked) {
        set_layer_mask_linked(layer, false);
    }
}

void keep_record_blocks(Layer& layer, const LayerRecord& record, bool drop_origination) {
    std::vector<UnknownPsdBlock>& kept = layer.unknown_psd_blocks();
    kept.reserve(kept.size() + record.blocks.size());
    // Blocks are appended in file order, which matters because find_layer_block returns the first
    // match for a key. The skipped pair depends on the flag from apply_vector_content, so that
    // call has to run first.
    for (const UnknownPsdBlock& block : record.blocks) {
        if (drop_origination && (block.key == "vogk" || block.key == "vowv")) {
            continue;
        }
        kept.push_back(block);
    }
}

// The first of the group's artboard blocks that reads; the blocks stay kept.
std::optional<LayerArtboard> artboard_from_blocks(const Layer& group) {
    for (const UnknownPsdBlock& block : group.unknown_psd_blocks()) {
        if (is_artboard_block_key(block.key)) {
            if (std::optional<LayerArtboard> artboard = parse_artboard_block(block.payload)) {
                return artboard;
            }
        }
    }
    return std::nullopt;
}

// An open group while its records arrive: the children so far and the blending ranges of its end
// record. Name and properties come later, with the folder record. The bottom frame of the stack is
// the root, not a group.
struct GroupFrame {
    std::vector<Layer> children;
    std::vector<std::uint8_t> boundary_blending_ranges;
};

}  // namespace

// Looks at no record after index, so it can be called while the list is still being read, as the
// reading loop does.
std::string default_layer_record_name(const std::vector<LayerRecord>& records, std::size_t index) {
    const LayerRecord& record = records[index];
    if (record.section_type != 0) {
        return "Layer";
    }
    if (index == 0) {
        const bool transparent = std::any_of(record.channels.begin(), record.channels.end(),
                                             [](const LayerChannelInfo& c) { return c.id == kChannelTransparency; });
        if (!transparent) {
            return "Background";
        }
    }
    // Ordinary records are counted up to and including this one, dividers skipped. For ordinary,
    // group end, ordinary, the record at index 2 becomes "Layer 2".
    std::size_t normal = 0;
    for (std::size_t i = 0; i <= index; ++i) {
        if (records[i].section_type == 0) {
            ++normal;
        }
    }
    return "Layer " + std::to_string(normal);
}

// The list runs from the bottom up, so type 3 opens a group and the later type 1 or 2 closes it.
// Unbalanced dividers cause no error: surplus folders become empty groups and unclosed groups
// dissolve into their parent.
std::vector<Layer> build_group_hierarchy(std::vector<DecodedLayer> decoded) {
    std::vector<GroupFrame> stack(1);
    stack.reserve(kMaxGroupFrames);
    std::size_t overflow = 0;
    for (DecodedLayer& entry : decoded) {
        switch (entry.section_type) {
        case 3:
            if (stack.size() >= kMaxGroupFrames) {
                // With 64 groups open, a further one is counted but gets no frame, so its layers
                // land in the deepest open group.
                ++overflow;
            } else {
                GroupFrame frame;
                frame.boundary_blending_ranges = entry.layer.raw_psd_blending_ranges();
                stack.push_back(std::move(frame));
            }
            break;
        case 1:
        case 2: {
            // Inner groups close first, so this folder belongs to a group that was counted only.
            // Its record is dropped, and the real frames stay open for their own folders.
            if (overflow > 0) {
                --overflow;
                break;
            }
            GroupFrame frame;
            // Just the root is left when a folder has no matching end record. The root must not be
            // popped, so the group is built from an empty frame.
            if (stack.size() >= 2) {
                frame = std::move(stack.back());
                stack.pop_back();
            }
            Layer group(0, entry.layer.name(), LayerKind::group);
            copy_layer_state(group, entry.layer);
            group.raw_psd_group_boundary_blending_ranges() = std::move(frame.boundary_blending_ranges);
            // The group's own frame is off the stack by now, so a size of 1 means the group sits
            // at the top level; nested groups get no artboard. The blocks searched come with the
            // state copied above.
            if (stack.size() == 1) {
                if (std::optional<LayerArtboard> artboard = artboard_from_blocks(group)) {
                    group.set_artboard(std::move(*artboard));
                }
            }
            // Divider type 1 is an open folder and type 2 a closed one.
            set_layer_group_expanded(group, entry.section_type == 1);
            group.children() = std::move(frame.children);
            stack.back().children.push_back(std::move(group));
            overflow = 0;
            break;
        }
        default:
            stack.back().children.push_back(std::move(entry.layer));
            break;
        }
    }
    // Groups whose folder record never came have no name or properties, so their children move up
    // in order: root A with an open frame B, C becomes A, B, C.
    while (stack.size() > 1) {
        GroupFrame frame = std::move(stack.back());
        stack.pop_back();
        std::vector<Layer>& parent = stack.back().children;
        for (Layer& layer : frame.children) {
            parent.push_back(std::move(layer));
        }
    }
    return std::move(stack.front().children);
}

std::vector<Layer> read_layer_info_records(BigEndianReader& reader, int document_width, int document_height,
                                           std::uint16_t color_mode, std::uint16_t depth, bool psb,
                                           const CmykColorConverter& converter, bool& merged_alpha_in_first_channel,
                                           std::vector<std::string>* notices, std::size_t* damaged_rows,
                                           bool keep_deep, const ImportedTextFrames& text_frames,
                                           const SourceFileBytes* source) {
    // Measured before the count is read, because the decode budget below is based on the size of
    // the whole section.
    const std::uint64_t available = reader.remaining();
    const std::int16_t signed_count = static_cast<std::int16_t>(reader.read_u16());
    merged_alpha_in_first_channel = signed_count < 0;
    // A negative count is a flag on top of the number: 0xFFFD reads as -3 and means three layers.
    // The negation is done in 32 bits because -32768 has no positive counterpart in 16.
    const std::size_t count = signed_count < 0 ? std::size_t(-std::int32_t{signed_count}) : std::size_t(signed_count);
    if (count == 0) {
        return {};
    }

    std::vector<LayerRecord> records;
    // The count comes from the file, so the reservation is also bounded by the bytes left: with
    // 340 bytes it is at most 340 / 34 + 1 = 11, whatever the count claims.
    records.reserve(std::min(count, reader.remaining() / kMinimalRecordBytes + 1));
    bool effects_limited = false;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(read_layer_record(reader, psb, converter, text_frames.frames, text_frames.present,
                                            text_frames.named_key_engine));
        // The record is already in the list at this point, as default_layer_record_name needs it
        // at index i.
        if (records.back().name.empty()) {
            records.back().name = default_layer_record_name(records, i);
        }
        if (limit_effect_instances(records.back().style)) {
            effects_limited = true;
        }
    }
    if (effects_limited && notices != nullptr) {
        notices->emplace_back(kEffectInstancesLimitedNotice);
    }

    const LayerChannelPlan plan = make_layer_channel_plan(color_mode, depth, psb, keep_deep, converter);
    LayerDecodeBudget budget = make_layer_decode_budget(available, document_width, document_height);

    // Every record's channel checks run first, in file order, so that the
    // decoding can spread over threads and still end at the error one thread
    // would meet first: a decoding failure of an earlier record, else the
    // check's.
    std::vector<PreparedLayerChannels> prepared;
    prepared.reserve(count);
    std::exception_ptr error;
    for (const LayerRecord& record : records) {
        try {
            prepared.push_back(prepare_layer_channels(reader, record, plan, budget, damaged_rows));
        } catch (...) {
            error = std::current_exception();
            break;
        }
        // When deep pixels are kept, the 8-bit form is still requested for records whose text
        // preview has to look at it.
        prepared.back().eight_bit_pixels = !plan.keep_deep_pixels || text_preview_reads_pixels(record);
    }
    DecodedLayers pixels_of_records =
        decode_prepared_layers(prepared, std::span<const LayerRecord>(records).first(prepared.size()), plan,
                               converter, damaged_rows, source);
    prepared.clear();
    if (pixels_of_records.error) {
        // A decoding failure concerns a record that passed its check, hence one before the record
        // whose check failed, so it replaces that error.
        error = pixels_of_records.error;
    }

    std::vector<DecodedLayer> decoded;
    decoded.reserve(count);
    bool placeholder_set = false;
    for (std::size_t index = 0; index < pixels_of_records.layers.size(); ++index) {
        const LayerRecord& record = records[index];
        DecodedLayerPixels pixels = std::move(pixels_of_records.layers[index]);
        // Decided before the deep pixels are finished, because replaced text discards them and
        // needs no such work.
        const TextPreview preview =
            decide_text_preview(record, pixels.pixels, text_frames.frames, text_frames.present);
        // Placeholder and re-rendered text keep 8-bit pixels and no native planes.
        const bool text_pixels_replaced = preview != TextPreview::stored;
        if (text_pixels_replaced) {
            pixels.deep.reset();
        } else {
            finish_deep_layer_pixels(pixels, plan, converter);
        }

        const RecordAdjustment adjustment = read_record_adjustment(record.blocks, color_mode, converter);
        const VectorBlockPass vector_pass =
            read_vector_blocks(record.blocks, document_width, document_height, converter);
        // Readable adjustment settings make an adjustment layer, and the decoded pixels are then
        // not used for it. Otherwise deep pixels take precedence over the 8-bit ones.
        Layer layer = adjustment.settings
                          ? Layer(0, record.name, LayerKind::adjustment)
                          : Layer(0, record.name, pixels.deep ? std::move(*pixels.deep) : std::move(pixels.pixels));
        if (apply_record_adjustment(layer, adjustment, document_width, document_height)) {
            placeholder_set = true;
        }
        apply_record_properties(layer, record, document_width, document_height, color_mode);
        // Must run before apply_record_masks, which moves the user mask out of the decoded pixels
        // that this call still reads.
        const bool drop_origination = apply_vector_content(layer, record, vector_pass, pixels.user_mask);
        apply_record_masks(layer, record, pixels);
        keep_record_blocks(layer, record, drop_origination);
        apply_smart_object_record(layer, record);
        apply_text_record_metadata(layer, record, preview);

        // Native planes describe the stored pixels, so they are not attached to text whose pixels
        // were replaced.
        if (plan.capture_native_planes && !text_pixels_replaced) {
            auto colors = std::make_shared<PsdNativeLayerColors>();
            // A record rectangle can have a negative extent; it counts as 0 here.
            colors->width = std::max(record.bounds.width, 0);
            colors->height = std::max(record.bounds.height, 0);
            colors->planes = std::move(pixels.native_planes);
            if (adjustment.settings) {
                colors->gradient_map = adjustment.settings->native_gradient_map;
            }
            colors->brightness_contrast_flag = adjustment.brightness_lab_only;
            layer.set_psd_native_colors(std::move(colors));
        }
        decoded.push_back(DecodedLayer{std::move(layer), static_cast<std::int32_t>(record.section_type)});
    }
    // Thrown after the loop so that an exception raised while building an earlier record comes
    // first. The layers built so far are discarded.
    if (error) {
        std::rethrow_exception(error);
    }
    append_placeholder_adjustment_notice(placeholder_set, notices);
    return build_group_hierarchy(std::move(decoded));
}

}  // namespace velmor::psd
