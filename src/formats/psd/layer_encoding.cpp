/*
 * Walks a layer tree depth first and appends flat records whose channels are already split into
 * planes and compressed. append_encoded_layers dispatches on the layer kind; encode_layer resolves
 * pixels, bounds and mask of a pixel layer and hands vector shapes to encode_shape_layer, while
 * adjustments and groups get empty colour channels plus an optional mask. Pixels are brought to
 * the document depth first, then 8-bit planes and deeper big-endian planes take separate encoders.
 * The output list is also an input: whether it is still empty decides if a record counts as the
 * first of the file. Records borrow pointers into the tree, which must outlive them.
 */
#include "formats/psd/layer_encoding.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/write_services_p.h"

#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

// The format's ids -1 and -2 are used here in unsigned 16-bit form, 65535 and 65534, so that they
// share one type with the colour ids 0, 1 and 2.
constexpr std::uint16_t kTransparencyId = static_cast<std::uint16_t>(kChannelTransparency);
constexpr std::uint16_t kUserMaskId = static_cast<std::uint16_t>(kChannelUserMask);
// Alpha sits behind the three colours in an interleaved pixel, so id 65535 has to be mapped to
// sample 3 before it can serve as an index.
constexpr std::size_t kAlphaSample = 3;
constexpr std::uint16_t kRgbColorChannels = 3;

[[noreturn]] void throw_mask_not_gray8() {
    throw std::runtime_error("Layered PSD export requires 8-bit grayscale layer masks");
}

[[noreturn]] void throw_mask_size() {
    throw std::runtime_error("Layer mask bounds do not match mask pixels");
}

// The channel is encoded at the size of the pixels, while the mask rectangle is written elsewhere
// from the layer. If the two differed, the file would announce a plane of another size than the
// one it holds.
void check_mask_size(const LayerMask& mask) {
    if (mask.bounds.width != mask.pixels.width() || mask.bounds.height != mask.pixels.height()) {
        throw_mask_size();
    }
}

// The bytes are handed over as stored, without conversion, so the plane must already hold one byte
// per sample. Raster masks are tested for gray8 before they get here.
EncodedChannel encode_gray8_plane(std::uint16_t id, const PixelBuffer& plane, bool psb) {
    return encode_channel(id, plane.width(), plane.height(), plane.data(), psb);
}

// The user mask of a group or adjustment record at 8 bits: the raster mask,
// else the plane of a parameterized vector mask, else nothing.
void append_8bit_mask_channel(const Layer& layer, EncodedLayer& record, bool psb, Rect canvas) {
    if (layer.mask()) {
        const LayerMask& mask = *layer.mask();
        if (mask.pixels.format() != PixelFormat::gray8()) {
            throw_mask_not_gray8();
        }
        check_mask_size(mask);
        record.channels.push_back(encode_gray8_plane(kUserMaskId, mask.pixels, psb));
        return;
    }
    // A raster mask has already returned above, so a record gets at most one channel 65534.
    if (const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer)) {
        const detail::VectorMaskPlane plane = detail::vector_mask_derived_plane(*vector, canvas);
        if (!plane.rect.empty()) {
            record.channels.push_back(encode_gray8_plane(kUserMaskId, plane.pixels, psb));
        }
    }
}

// The two paths accept different masks: at 8 bits a raster mask must already be gray8 or the
// export throws, at a deeper depth it is converted from whatever format it has.
void append_mask_channel(const Layer& layer, EncodedLayer& record, BitDepth depth, bool psb, Rect canvas) {
    if (depth == BitDepth::u8) {
        append_8bit_mask_channel(layer, record, psb, canvas);
    } else {
        append_deep_mask_channel(layer, record, depth, psb, canvas);
    }
}

// The pixels at the target depth with 3 or 4 channels; none for any other form.
std::optional<PixelBuffer> pixels_for_record(const PixelBuffer& source, BitDepth depth) {
    const std::uint16_t source_channels = source.format().channel_count;
    // For a deep target a 1-channel source is turned away before conversion. At 8 bits it is
    // converted first and judged by its result below.
    if (depth != BitDepth::u8 && source_channels != 3 && source_channels != 4) {
        return std::nullopt;
    }
    PixelBuffer pixels = convert_pixel_buffer_depth(source, depth, SampleKind::color);
    const std::uint16_t channels = pixels.format().channel_count;
    // The result is tested rather than assumed, because the plane splitting that follows uses its
    // channel count as the stride and picks its encoder by the requested depth.
    if (pixels.format().depth != depth || (channels != 3 && channels != 4)) {
        return std::nullopt;
    }
    return pixels;
}

// The planes of `pixels` for the ids, in order: 0, 1, 2 the colours, 65535
// the alpha (all opaque when the pixels have none).
void append_pixel_channels(EncodedLayer& record, const PixelBuffer& pixels, std::span<const std::uint16_t> ids,
                           BitDepth depth, bool psb) {
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t channel_count = pixels.format().channel_count;
    // Both factors are widened before the multiplication: 50000 by 50000 is 2500000000 samples,
    // more than a 32-bit int can hold.
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const std::uint16_t id = ids[position];
        const std::size_t index = id == kTransparencyId ? kAlphaSample : id;
        if (depth == BitDepth::u8) {
            // The fill of 255 is what makes absent alpha opaque. With 3-channel pixels, id 65535
            // maps to index 3, the test 3 < 3 fails, and the plane keeps its fill.
            std::vector<std::uint8_t> plane(samples, 255);
            if (index < channel_count) {
                const std::uint8_t* interleaved = pixels.data().data();
                for (std::size_t k = 0; k < samples; ++k) {
                    // For RGBA pixels and id 1 this reads bytes 1, 5, 9 and so on, the green
                    // sample of consecutive pixels.
                    plane[k] = interleaved[index + k * channel_count];
                }
            }
            record.channels.push_back(encode_channel(id, width, height, plane, psb));
        } else {
            // The same index is passed on, even 3 for pixels without alpha, so the opaque plane
            // for that case has to come from big_endian_plane.
            const std::vector<std::uint8_t> plane = big_endian_plane(pixels, index);
            record.channels.push_back(encode_channel_at_depth(id, width, height, plane, depth, psb));
        }
    }
}

// Shape and fill layers carry their rendered raster as their pixels, as
// other writers' files do, so that readers without the vector blocks show
// them; readers that know the blocks draw them from those.
EncodedLayer encode_shape_layer(const Layer& layer, bool psb, BitDepth depth) {
    EncodedLayer record;
    record.layer = &layer;
    record.kind = kEncodedContentLayer;
    record.blending_ranges = &layer.raw_psd_blending_ranges();
    // Missing or unconvertible pixels are no error for a shape: the record falls back to empty
    // channels and keeps its default empty rectangle, where encode_layer would throw.
    const std::optional<PixelBuffer> pixels =
        layer.pixels().empty() ? std::nullopt : pixels_for_record(layer.pixels(), depth);
    if (pixels) {
        record.bounds = layer.bounds().empty() ? Rect::from_size(pixels->width(), pixels->height()) : layer.bounds();
        // Transparency comes first here, the same order set_empty_color_channels uses in the other
        // branch, so a shape record lists its channels alike with and without a raster.
        static constexpr std::array<std::uint16_t, 4> kIds{kTransparencyId, 0, 1, 2};
        append_pixel_channels(record, *pixels, kIds, depth, psb);
    } else {
        set_empty_color_channels(record, kRgbColorChannels);
    }
    // A kept mask goes as it is, at the size of its pixels.
    if (layer.mask()) {
        const PixelBuffer& mask = layer.mask()->pixels;
        // At 8 bits a mask in another format than gray8 adds no channel and raises no error.
        // Either way the mask is pushed last, which keeps 65534 behind the colour channels.
        if (depth == BitDepth::u8) {
            if (mask.format() == PixelFormat::gray8()) {
                record.channels.push_back(encode_gray8_plane(kUserMaskId, mask, psb));
            }
        } else {
            record.channels.push_back(encode_mask_at_depth(mask, depth, psb));
        }
    }
    return record;
}

// The preview still describes the layer when it shows exactly the layer's
// pixel storage at the layer's bounds.
const SmartFilterLayerPreview* describing_preview(const Layer& layer) {
    const SmartFilterStack* stack = layer.smart_filter_stack();
    if (stack == nullptr || !stack->saved_preview) {
        return nullptr;
    }
    const SmartFilterLayerPreview& preview = *stack->saved_preview;
    const PixelBuffer& pixels = layer.pixels();
    // The data pointers are compared, not the samples, so the cost does not grow with the layer,
    // and equal pixels in another buffer do not count as a match. Empty pixels are excluded first
    // because two empty buffers may well have equal pointers. The returned preview belongs to the
    // layer's filter stack.
    if (pixels.empty() || preview.layer_bounds != layer.bounds() ||
        preview.layer_pixels.data().data() != pixels.data().data()) {
        return nullptr;
    }
    return &preview;
}

}  // namespace

EncodedChannel encode_mask_at_depth(const PixelBuffer& mask, BitDepth depth, bool psb) {
    // Plane 0 of the converted mask is the one written; further channels of the source would be
    // ignored. The size passed on comes from the source, which relies on the conversion keeping
    // the dimensions.
    const PixelBuffer converted = convert_pixel_buffer_depth(mask, depth, SampleKind::coverage);
    const std::vector<std::uint8_t> plane = big_endian_plane(converted, 0);
    return encode_channel_at_depth(kUserMaskId, mask.width(), mask.height(), plane, depth, psb);
}

void append_deep_mask_channel(const Layer& layer, EncodedLayer& record, BitDepth depth, bool psb, Rect canvas) {
    if (layer.mask()) {
        check_mask_size(*layer.mask());
        record.channels.push_back(encode_mask_at_depth(layer.mask()->pixels, depth, psb));
        return;
    }
    if (const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer)) {
        const detail::VectorMaskPlane plane = detail::vector_mask_derived_plane(*vector, canvas);
        if (!plane.rect.empty()) {
            record.channels.push_back(encode_mask_at_depth(plane.pixels, depth, psb));
        }
    }
}

std::optional<LayerVectorMask> parameterized_vector_mask(const Layer& layer) {
    // A vector mask at density 255 and feather 0.0 does not end the search: the shape content
    // below is still asked. Density 128 or feather 2.5 would be enough to return a copy here.
    if (const LayerVectorMask* mask = layer.vector_mask();
        mask != nullptr && (mask->density != 255 || mask->feather > 0.0)) {
        return *mask;
    }
    const VectorShapeContent* shape = layer.vector_shape();
    // A shape with an empty path has no outline to rasterize, so its density and feather are
    // disregarded.
    if (shape != nullptr && !shape->path.empty() && (shape->density != 255 || shape->feather > 0.0)) {
        LayerVectorMask mask;
        mask.path = shape->path;
        mask.disabled = shape->path_disabled;
        mask.inverted = shape->path_inverted;
        mask.density = shape->density;
        mask.feather = shape->feather;
        mask.unlinked = true;
        return mask;
    }
    return std::nullopt;
}

EncodedLayer encode_layer(const Layer& layer, bool psb, bool is_first, Rect canvas, BitDepth depth) {
    if (layer.kind() != LayerKind::pixel) {
        throw std::runtime_error("Layered PSD export currently supports pixel and group layers only");
    }
    // Shapes leave before the RGB check and the mask size check below, so neither can stop the
    // export of a shape layer.
    if (layer_is_vector_shape(layer)) {
        return encode_shape_layer(layer, psb, depth);
    }

    const PixelBuffer* source = &layer.pixels();
    Rect source_rect = layer.bounds();
    // Pixels and rectangle must be switched together: a filter result can extend beyond the layer,
    // and pairing it with the layer's own bounds would misplace it.
    if (const SmartFilterLayerPreview* preview = describing_preview(layer)) {
        source = &preview->filter_result_pixels;
        source_rect = preview->filter_result_bounds;
    }

    const std::optional<PixelBuffer> converted = pixels_for_record(*source, depth);
    if (!converted) {
        throw std::runtime_error("Layered PSD export currently supports RGB/RGBA 8-bit layers only");
    }
    const PixelBuffer& pixels = *converted;
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t channel_count = pixels.format().channel_count;

    EncodedLayer record;
    record.layer = &layer;
    record.kind = kEncodedContentLayer;
    record.bounds = source_rect.empty() ? Rect::from_size(width, height) : source_rect;
    record.blending_ranges = &layer.raw_psd_blending_ranges();

    std::vector<std::uint16_t> ids{0, 1, 2};
    // Transparency is left out when all three conditions hold. On an 800 by 600 canvas, an RGB
    // layer covering it as first record gets ids 0, 1, 2; the same layer higher up also gets
    // 65535, filled with 255. On reading, default_layer_record_name calls an unnamed first record
    // without that channel "Background".
    if (!(is_first && record.bounds == canvas && channel_count <= 3)) {
        ids.push_back(kTransparencyId);
    }
    const PixelBuffer* user_mask = nullptr;
    // Declared outside the branch because user_mask may point into it until the mask has been
    // encoded at the end.
    detail::VectorMaskPlane vector_plane;
    if (layer.mask()) {
        const LayerMask& mask = *layer.mask();
        if (depth == BitDepth::u8 && mask.pixels.format() != PixelFormat::gray8()) {
            throw_mask_not_gray8();
        }
        check_mask_size(mask);
        user_mask = &mask.pixels;
    } else if (const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer)) {
        vector_plane = detail::vector_mask_derived_plane(*vector, canvas);
        if (!vector_plane.rect.empty()) {
            user_mask = &vector_plane.pixels;
        }
    }
    if (user_mask != nullptr) {
        ids.push_back(kUserMaskId);
    }

    record.channels.reserve(ids.size());
    // The mask id is last and must stay out of the span: for 0, 1, 2, 65535, 65534 the first four
    // are passed on. append_pixel_channels would take 65534 for a sample index beyond the pixel.
    const std::size_t colour_ids = user_mask != nullptr ? ids.size() - 1 : ids.size();
    append_pixel_channels(record, pixels, std::span(ids).first(colour_ids), depth, psb);
    if (user_mask != nullptr) {
        record.channels.push_back(depth == BitDepth::u8 ? encode_gray8_plane(kUserMaskId, *user_mask, psb)
                                                        : encode_mask_at_depth(*user_mask, depth, psb));
    }
    return record;
}

EncodedLayer encode_adjustment_layer(const Layer& layer, bool psb, BitDepth depth, Rect canvas) {
    if (!layer_is_adjustment(layer)) {
        throw std::runtime_error("Adjustment layer is missing Velmor adjustment settings");
    }
    // The adjustment is carried by its blocks: the record holds no pixels,
    // so it has an empty rectangle and empty colour channels.
    EncodedLayer record;
    record.layer = &layer;
    record.kind = kEncodedAdjustmentLayer;
    record.blending_ranges = &layer.raw_psd_blending_ranges();
    set_empty_color_channels(record, kRgbColorChannels);
    append_mask_channel(layer, record, depth, psb, canvas);
    return record;
}

void append_encoded_layers(const Layer& layer, std::vector<EncodedLayer>& out, bool psb, Rect canvas, BitDepth depth) {
    switch (layer.kind()) {
    case LayerKind::pixel:
        // The emptiness of the list is read before the push. A layer inside a bottom group is
        // therefore not the first record, since the group's end record is already in the list.
        out.push_back(encode_layer(layer, psb, out.empty(), canvas, depth));
        return;
    case LayerKind::adjustment:
        out.push_back(encode_adjustment_layer(layer, psb, depth, canvas));
        return;
    case LayerKind::group: {
        // Records run from the bottom up, so the end marker precedes the children. A group with
        // children A and B yields end, A, B, folder, which build_group_hierarchy folds back into a
        // group when reading.
        EncodedLayer end;
        end.kind = kEncodedGroupEnd;
        end.blending_ranges = &layer.raw_psd_group_boundary_blending_ranges();
        set_empty_color_channels(end, kRgbColorChannels);
        out.push_back(std::move(end));
        for (const Layer& child : layer.children()) {
            append_encoded_layers(child, out, psb, canvas, depth);
        }
        // A group holds no pixels of its own: an empty rectangle, so that no
        // reader looks for pixel data behind its empty channels.
        EncodedLayer folder;
        folder.layer = &layer;
        folder.kind = kEncodedGroupFolder;
        // The folder and the end record carry separate blending ranges, so both survive reading
        // and writing a group.
        folder.blending_ranges = &layer.raw_psd_blending_ranges();
        set_empty_color_channels(folder, kRgbColorChannels);
        append_mask_channel(layer, folder, depth, psb, canvas);
        out.push_back(std::move(folder));
        return;
    }
    default:
        throw std::runtime_error("Layered PSD export currently supports pixel, adjustment, and group layers only");
    }
}

void set_empty_color_channels(EncodedLayer& record, std::uint16_t color_channels) {
    // An existing user mask survives and ends up behind the new channels, so this can be called
    // before or after the mask is encoded.
    std::erase_if(record.channels, [](const EncodedChannel& channel) { return channel.id != kUserMaskId; });
    // One more than the colours, for transparency in slot 0. Four colour channels give the ids
    // 65535, 0, 1, 2, 3.
    std::vector<EncodedChannel> empty(std::size_t{color_channels} + 1);
    empty[0].id = kTransparencyId;
    for (std::uint16_t id = 0; id < color_channels; ++id) {
        empty[std::size_t{id} + 1].id = id;
    }
    for (EncodedChannel& channel : empty) {
        channel.compression = kCompressionRaw;
    }
    record.channels.insert(record.channels.begin(), std::make_move_iterator(empty.begin()),
                           std::make_move_iterator(empty.end()));
}

std::vector<std::uint8_t> section_divider_payload(std::uint32_t type, BlendMode mode, bool with_blend_key) {
    BigEndianWriter writer;
    writer.write_u32(type);
    if (with_blend_key) {
        write_signature(writer, FourCharKey{'8', 'B', 'I', 'M'});
        // The mode is first mapped to one that can be written, so the key may stand for another
        // mode than the one passed in.
        write_signature(writer, blend_mode_key(writable_layer_blend_mode(mode)));
    }
    return std::move(writer.bytes());
}

const UnknownPsdBlock* find_layer_block(const Layer& layer, std::string_view key) noexcept {
    // The result points into the layer's own block list, so adding or removing blocks can leave it
    // dangling.
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (block.key == key) {
            return &block;
        }
    }
    return nullptr;
}

}  // namespace velmor::psd
