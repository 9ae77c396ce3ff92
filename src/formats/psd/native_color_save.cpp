/*
 * Decides whether layers read from a file in another colour mode can be written back from their
 * kept colour planes, and swaps those planes into the encoded records. native_color_save_eligible
 * checks the document and then walks the layer tree, where native_layer_unchanged compares a layer
 * with the layer as read that its colour record holds. restore_native_layer_color_channels then
 * drops a record's RGB channels and appends native ones, either the kept planes or a fresh
 * separation of the RGB pixels. cmyk_proof_layer_refusal uses the same per-layer test to exempt
 * layers from its refusals.
 */
#include "formats/psd/native_color_save.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/color/blend_if.h"
#include "core/color/icc_transform.h"
#include "core/model/bit_depth.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/core_services_p.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/write_services_p.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kModeCmyk = 4;
constexpr std::uint16_t kModeLab = 9;
constexpr std::uint16_t kIccProfileResource = 1039;

// Looks at the raw blocks carried with the layer, not at parsed settings; a layer without such
// blocks gives false.
bool keeps_block(const Layer& layer, std::initializer_list<std::string_view> keys) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (std::find(keys.begin(), keys.end(), block.key) != keys.end()) {
            return true;
        }
    }
    return false;
}

bool keeps_effects_block(const Layer& layer) {
    return keeps_block(layer, {"lfx2", "lfxs", "lrFX", "lmfx"});
}

// Both styles give the same "lfx2" payload. While the effects serializer
// declines, only two styles without any effect record count as the same.
bool same_effects_payload(const LayerStyle& a, const LayerStyle& b) {
    const std::optional<detail::Bytes> first = detail::lfx2_layer_style_payload(a);
    const std::optional<detail::Bytes> second = detail::lfx2_layer_style_payload(b);
    if (first && second) {
        return *first == *second;
    }
    return !first && !second && a.effect_count() == 0 && b.effect_count() == 0;
}

// Order counts as well as content: the same blocks in another sequence are a difference, and so is
// another long_length flag on an equal payload.
bool same_blocks(const std::vector<UnknownPsdBlock>& a, const std::vector<UnknownPsdBlock>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].payload != b[i].payload || a[i].long_length != b[i].long_length) {
            return false;
        }
    }
    return true;
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) {
        return false;
    }
    const std::span<const std::uint8_t> first = a.data();
    const std::span<const std::uint8_t> second = b.data();
    // Buffers of equal dimensions and format that share storage are equal without reading a byte.
    // For separate storage the sizes are matched first, so that std::equal stays inside the second
    // span.
    return first.data() == second.data() ||
           (first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin()));
}

std::size_t bytes_per_sample(BitDepth depth) {
    return depth == BitDepth::u8 ? 1 : 2;
}

bool is_rgb_at(const PixelBuffer& pixels, BitDepth depth) {
    const PixelFormat format = pixels.format();
    return !pixels.empty() && format.color_model == ColorMode::rgb && format.depth == depth &&
           (format.channel_count == 3 || format.channel_count == 4);
}

// The smart object's source is still the one that was read.
bool smart_object_source_unchanged(const Layer& layer, const PsdNativeLayerColors& record,
                                   const SmartObjectStore& store) {
    // A source missing from the store counts as changed. A dirty smart object block fails the test
    // even when the source itself is still equal.
    const SmartObjectSource* source = store.find(smart_object_source_uuid(layer));
    return source != nullptr && record.source_smart_object != nullptr && !source->modified &&
           *source == *record.source_smart_object && !layer_smart_object_block_dirty(layer);
}

// The current pixels' first three samples as an RGB image at the depth.
PixelBuffer rgb_copy(const PixelBuffer& pixels, BitDepth depth) {
    PixelBuffer rgb(pixels.width(), pixels.height(), PixelFormat{ColorMode::rgb, depth, 3});
    const std::size_t sample = bytes_per_sample(depth);
    const std::size_t in_step = pixels.format().channel_count * sample;
    const std::size_t out_step = 3 * sample;
    const std::uint8_t* in = pixels.data().data();
    std::uint8_t* out = rgb.data().data();
    const std::size_t count = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
    // Each pixel is copied as one run of three samples and a fourth is stepped over: with four
    // 16-bit channels the input advances 8 bytes per pixel and the output 6.
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * out_step, in + i * in_step, out_step);
    }
    return rgb;
}

// The tests run in a fixed order and the first hit wins, so an adjustment layer that also has a
// style gets the adjustment sentence. The result is a string literal, which the caller must not
// free, or null when nothing stands in the way.
const char* refusal_for_layer(const Layer& layer) {
    if (layer.kind() == LayerKind::adjustment) {
        return "In a CMYK file its adjustment layers would act on the inks and change the colors.";
    }
    if (layer_is_vector_shape(layer) || layer.vector_shape() != nullptr) {
        return "Velmor can save shape and fill layers only in an RGB PSD.";
    }
    // Pass-through adds no mixing of its own, so a group set to it is judged by its children,
    // which cmyk_proof_layer_refusal visits in any case.
    if (layer.blend_mode() != BlendMode::normal && layer.blend_mode() != BlendMode::pass_through) {
        return "In a CMYK file its layer blend modes would mix the inks and change the colors.";
    }
    if (!layer.layer_style().empty() || !layer.layer_style().satins.empty()) {
        return "Velmor can save layer styles only in an RGB PSD.";
    }
    if (blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges()) ||
        layer.restricted_channels() != 0) {
        return "Its Blend If or channel blending settings refer to RGB channels.";
    }
    return nullptr;
}

}  // namespace

bool native_color_save_eligible(const Document& document, const WriteOptions& options) {
    if (!options.keep_source_color_mode) {
        return false;
    }
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    // The document must still have the depth the planes were stored in, and a colour state with an
    // ICC profile of its own rules the save out.
    if (space == nullptr || document_bit_depth(document) != space->depth || !document.color_state().icc_profile.empty()) {
        return false;
    }
    if (!native_layer_colors_unchanged(document.layers(), space, document.metadata().smart_object_store)) {
        return false;
    }
    const std::optional<std::vector<std::uint8_t>> profile =
        find_image_resource_payload(document.metadata().raw_image_resources, kIccProfileResource);
    // A missing profile resource reads as an empty profile, so it matches a colour space recorded
    // without one. Otherwise the bytes must be equal, since the same ink values under another
    // profile are other colours.
    const std::vector<std::uint8_t> kept = profile.value_or(std::vector<std::uint8_t>{});
    return kept == space->icc_profile;
}

bool native_layer_colors_unchanged(const std::vector<Layer>& layers,
                                   const std::shared_ptr<const PsdNativeColorSpace>& space,
                                   const SmartObjectStore& store) {
    for (const Layer& layer : layers) {
        // One changed layer at any depth ends the walk and makes the whole answer false. An empty
        // list gives true, which is also how the recursion ends.
        if (!native_layer_unchanged(layer, space, store) ||
            !native_layer_colors_unchanged(layer.children(), space, store)) {
            return false;
        }
    }
    return true;
}

bool native_layer_unchanged(const Layer& layer, const std::shared_ptr<const PsdNativeColorSpace>& space,
                            const SmartObjectStore& store) {
    const bool effects_block = keeps_effects_block(layer);
    const std::shared_ptr<const PsdNativeLayerColors>& record = layer.psd_native_colors();
    // The colour space is compared by pointer, so a layer that came with another document's colour
    // space fails even if mode and profile are equal. source_layer must exist because the
    // comparisons below are made against it.
    if (record == nullptr || space == nullptr || record->color_space != space || record->source_layer == nullptr) {
        return false;
    }
    const Layer& source = *record->source_layer;
    if (layer_vector_block_dirty(layer) || layer_is_text(layer)) {
        return false;
    }
    const LayerStyle& style = layer.layer_style();
    // A style passes only while an effects block is still kept with the layer.
    if ((!style.empty() || !style.satins.empty()) && !effects_block) {
        return false;
    }
    if (detail::layer_is_smart_object(layer)) {
        const SmartObjectSource* found = store.find(smart_object_source_uuid(layer));
        // A CMYK smart object may have been rendered anew. It passes without the metadata, block
        // and pixel checks below, because restore_native_layer_color_channels makes new planes
        // from its current RGB pixels. That function tests the same is_rgb_at condition before it
        // separates, so the two must stay in step.
        if (space->mode == kModeCmyk && found != nullptr && layer.kind() == LayerKind::pixel &&
            layer.vector_shape() == nullptr && is_rgb_at(layer.pixels(), space->depth) &&
            same_effects_payload(style, source.layer_style())) {
            return true;  // the writer separates the current pixels again
        }
        if (layer.smart_filter_stack() != nullptr || !smart_object_source_unchanged(layer, *record, store)) {
            return false;
        }
    }
    // The shape test compares pointers: a layer passes while it still shares the shape content of
    // the layer as read, and equal content held elsewhere counts as a change.
    if (layer.kind() != source.kind() || layer.vector_shape() != source.vector_shape() ||
        layer.vector_mask() != source.vector_mask()) {
        return false;
    }
    if (layer.metadata() != source.metadata() && !native_lab_adjustment_metadata(layer, source, *space)) {
        return false;
    }
    if (layer.kind() == LayerKind::adjustment) {
        // An adjustment layer needs a kept block of one of these kinds. A channel mixer is
        // accepted in CMYK alone, and only when its metadata holds the ink entry.
        const bool native_block = keeps_block(layer, {"levl", "curv", "hue2", "nvrt", "post", "thrs", "brit", "blnc",
                                                      "expA", "grdm"}) ||
                                  (space->mode == kModeCmyk && keeps_block(layer, {"mixr"}) &&
                                   layer.metadata().contains("velmor.adjustment.channel_mixer.inks"));
        if (!native_block) {
            return false;
        }
    }
    if (!same_blocks(layer.unknown_psd_blocks(), source.unknown_psd_blocks())) {
        return false;
    }
    // An equal content revision settles the style question without building two effects payloads;
    // they are serialized and compared only after the revision has moved.
    if (layer.content_revision() != record->content_revision && !same_effects_payload(style, source.layer_style())) {
        return false;
    }
    if (layer.kind() != LayerKind::pixel || layer_is_vector_shape(layer)) {
        return true;
    }
    // From here on only plain pixel layers remain. Their RGB pixels must be those that were read,
    // because the kept planes show nothing of a later edit.
    if (record->width != layer.pixels().width() || record->height != layer.pixels().height() ||
        !same_pixels(layer.pixels(), source.pixels())) {
        return false;
    }
    // A colour plane must hold one sample per pixel: 100 by 50 pixels at 16 bits need 10000 bytes.
    // The planes are later encoded with the record's width and height, so one of another size has
    // to be caught here.
    const std::size_t plane_bytes = static_cast<std::size_t>(record->width) *
                                    static_cast<std::size_t>(record->height) * bytes_per_sample(space->depth);
    const std::uint16_t planes = composite_color_channel_count(space->mode);
    for (std::uint16_t i = 0; i < planes && i < record->planes.size(); ++i) {
        if (record->planes[i].size() != plane_bytes) {
            return false;
        }
    }
    return true;
}

bool native_lab_adjustment_metadata(const Layer& layer, const Layer& source, const PsdNativeColorSpace& space) {
    if (space.mode != kModeLab || layer.kind() != LayerKind::adjustment) {
        return false;
    }
    const std::optional<AdjustmentSettings> current = adjustment_settings_from_layer(layer);
    const std::optional<AdjustmentSettings> as_read = adjustment_settings_from_layer(source);
    if (!current || !as_read || current->kind != as_read->kind) {
        return false;
    }
    // Starts from the settings as read and takes over only values that may change. Any other edit
    // keeps its old value in this copy and so shows up in the metadata comparison at the end.
    AdjustmentSettings merged = *as_read;
    std::string_view key;
    switch (current->kind) {
    case AdjustmentKind::levels: {
        const LevelsRecord& a = current->levels.black_ink;
        const LevelsRecord& b = as_read->levels.black_ink;
        // The black ink record is not carried over into the merged settings, so it has to be equal
        // on both sides.
        if (a.black_input != b.black_input || a.white_input != b.white_input || a.gamma_percent != b.gamma_percent ||
            a.black_output != b.black_output || a.white_output != b.white_output) {
            return false;
        }
        merged.levels.master = current->levels.master;
        merged.levels.channel = current->levels.channel;
        merged.levels.red = current->levels.red;
        merged.levels.green = current->levels.green;
        merged.levels.blue = current->levels.blue;
        key = "levl";
        break;
    }
    case AdjustmentKind::curves: {
        const auto is_identity = [&](const std::vector<CurveControlPoint>& points) {
            return points.size() == 2 && points[0].input == 0 && points[0].output == 0 && points[1].input == 255 &&
                   points[1].output == 255;
        };
        // Both black curves must be the straight line from 0,0 to 255,255 with just its two end
        // points; only then is the whole curves record taken over.
        if (!is_identity(current->curves.black) || !is_identity(as_read->curves.black)) {
            return false;
        }
        merged.curves = current->curves;
        key = "curv";
        break;
    }
    case AdjustmentKind::posterize:
        merged.posterize.levels = current->posterize.levels;
        key = "post";
        break;
    case AdjustmentKind::threshold:
        merged.threshold.level = current->threshold.level;
        key = "thrs";
        break;
    case AdjustmentKind::brightness_contrast:
        if (current->brightness_contrast.use_legacy != as_read->brightness_contrast.use_legacy) {
            return false;
        }
        merged.brightness_contrast.brightness = current->brightness_contrast.brightness;
        merged.brightness_contrast.contrast = current->brightness_contrast.contrast;
        // Current and stored flags are equal at this point, so either one names the block that the
        // layer as read has to carry.
        key = current->brightness_contrast.use_legacy ? "brit" : "CgEd";
        break;
    default:
        return false;
    }
    if (find_layer_block(source, key) == nullptr) {
        return false;
    }
    // Applies the merged settings to a copy of the layer as read. If the resulting metadata equal
    // the current ones, nothing but the permitted values was edited.
    Layer configured = source;
    configure_adjustment_layer(configured, merged);
    return configured.metadata() == layer.metadata();
}

void restore_native_layer_color_channels(EncodedLayer& record, std::uint16_t color_channels, bool psb,
                                         const SmartObjectStore& store) {
    // Set before the early returns, so a record that is not a content layer or has no kept colours
    // is marked too.
    record.native_colors = true;
    if (record.kind != kEncodedContentLayer || record.layer == nullptr) {
        return;
    }
    const Layer& layer = *record.layer;
    const std::shared_ptr<const PsdNativeLayerColors>& colors = layer.psd_native_colors();
    if (colors == nullptr || colors->color_space == nullptr) {
        return;
    }
    const PsdNativeColorSpace& space = *colors->color_space;
    // Ids are unsigned here, so the negative ids that PSD gives to transparency and masks are
    // large numbers (-1 is 65535) and stay, while 0 to 3 go.
    std::erase_if(record.channels, [](const EncodedChannel& channel) { return channel.id <= 3; });

    std::optional<PixelBuffer> separated;
    if (detail::layer_is_smart_object(layer)) {
        // The kept planes serve again only if neither the source nor the pixels changed. Otherwise
        // the pixels are separated to CMYK, the mode in which native_layer_unchanged lets a newly
        // rendered smart object through. An empty profile is replaced by the default CMYK one.
        const bool unchanged = colors->source_layer != nullptr && smart_object_source_unchanged(layer, *colors, store) &&
                               same_pixels(colors->source_layer->pixels(), layer.pixels());
        if (!unchanged && is_rgb_at(layer.pixels(), space.depth)) {
            const std::vector<std::uint8_t>& profile =
                space.icc_profile.empty() ? default_cmyk_profile() : space.icc_profile;
            separated = detail::rgb_to_native_color_space(rgb_copy(layer.pixels(), space.depth), kModeCmyk, profile,
                                                          1, true);
        }
    }
    const bool shape = layer_is_vector_shape(layer);
    // A shape's raster goes to the file's colour space like the other pixels.
    if (shape && !record.bounds.empty() && is_rgb_at(layer.pixels(), space.depth) &&
        (space.mode == kModeCmyk || space.mode == kModeLab)) {
        const std::vector<std::uint8_t>& profile =
            space.mode == kModeCmyk && space.icc_profile.empty() ? default_cmyk_profile() : space.icc_profile;
        separated = detail::rgb_to_native_color_space(rgb_copy(layer.pixels(), space.depth), space.mode, profile, 1,
                                                      true);
    }
    if (shape && !separated) {
        // Without colour planes the record names no pixels at all.
        for (EncodedChannel& channel : record.channels) {
            if (channel.id == static_cast<std::uint16_t>(kChannelTransparency)) {
                // A fresh channel drops the encoded samples, and the id with them, so the id has
                // to be set again.
                channel = EncodedChannel{};
                channel.id = static_cast<std::uint16_t>(kChannelTransparency);
            }
        }
        record.bounds = {};
    }
    // The new channels take the ids 0, 1, 2 and so on, behind those that were kept. One source
    // serves the whole record: the separated image, empty channels for a shape without one, or the
    // kept planes.
    for (std::uint16_t i = 0; i < color_channels; ++i) {
        if (separated) {
            const std::vector<std::uint8_t> plane = big_endian_plane(*separated, i);
            record.channels.push_back(
                encode_channel_at_depth(i, separated->width(), separated->height(), plane, space.depth, psb));
        } else if (shape) {
            EncodedChannel empty;
            empty.id = i;
            record.channels.push_back(std::move(empty));
        } else {
            const std::vector<std::uint8_t>& plane = colors->planes[i < colors->planes.size() ? i : 0];
            record.channels.push_back(
                encode_channel_at_depth(i, colors->width, colors->height, plane, space.depth, psb));
        }
    }
}

const char* cmyk_proof_layer_refusal(const std::vector<Layer>& layers, const CmykProofPlan& plan,
                                     const SmartObjectStore& store) {
    for (const Layer& layer : layers) {
        // Without a native space in the plan no layer is exempt.
        const bool exempt = plan.native_space != nullptr && native_layer_unchanged(layer, plan.native_space, store);
        if (!exempt) {
            if (const char* refusal = refusal_for_layer(layer)) {
                return refusal;
            }
        }
        // Children are checked even when their parent is exempt, since the exemption speaks for
        // one layer and not for its subtree.
        if (const char* refusal = cmyk_proof_layer_refusal(layer.children(), plan, store)) {
            return refusal;
        }
    }
    return nullptr;
}

}  // namespace velmor::psd
