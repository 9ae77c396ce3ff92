/*
 * Turns a document into the bytes of a layered PSD or PSB file. The writer first passes rewritten
 * copies of the document back to itself until no rewrite applies. It then flattens the image,
 * settles the file's colour mode, encodes the layers and exchanges their colour channels where
 * that mode needs it. The layer section is built in its own buffer before the header is written,
 * because its length must stand in front of it. Header channel count, channel descriptions and
 * merged image planes come from the same lists and have to agree.
 */
#include "core/color/icc_transform.h"
#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "formats/blend_baking.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/composite_writer.h"
#include "formats/psd/descriptor_items.h"
#include "formats/psd/document_image_resources.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/flat_writer.h"
#include "formats/psd/header.h"
#include "formats/psd/layer_encoding.h"
#include "formats/psd/layer_record_writer.h"
#include "formats/psd/layered_global_blocks.h"
#include "formats/psd/layered_save_plan.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/native_color_save.h"
#include "formats/psd/own_resources.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/thumbnail_resources.h"
#include "render/native_renders.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::size_t kMaxRecords = 8000;
constexpr std::size_t kMaxChannels = 56;
constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kModeCmyk = 4;
constexpr std::uint16_t kModeDuotone = 8;
constexpr std::uint16_t kModeLab = 9;
constexpr int kThumbnailSide = 160;

// Does nothing when the caller gave no callback, so the writer can report at each stage without
// testing for one.
void report(const WriteOptions& options, int done, int total, std::string_view stage) {
    if (options.progress) {
        options.progress(done, total, stage);
    }
}

// Placed-layer ids of the filter-effects records that a 32-bit file cannot
// carry as they are.
std::set<std::string> records_needing_regeneration(const SmartFilterEffectsStore& store) {
    std::set<std::string> ids;
    for (const SmartFilterEffectsBlock& block : store.blocks) {
        // A block stored at 32 bits with its bytes kept covers the records inside it, whatever
        // depth they state. Otherwise each record has to be 32 bits deep itself: a 16-bit record
        // in a 16-bit block is listed, a 32-bit record in the same block is not.
        const bool block_cached_at_32 = block.depth == 32 && block.bytes != nullptr;
        for (const SmartFilterEffectsRecord& record : block.records) {
            if (record.depth != 32 && !block_cached_at_32) {
                ids.insert(record.key);
            }
        }
    }
    return ids;
}

// Strips the smart objects whose placed id is in `ids`; whether any was.
bool strip_smart_objects(Document& document, std::vector<Layer>& layers, const std::set<std::string>& ids) {
    bool stripped = false;
    for (Layer& layer : layers) {
        // The layer itself is stripped before its children are visited, and the search goes on
        // below a layer that was already stripped.
        if (detail::layer_is_smart_object(layer) && ids.contains(smart_object_placed_uuid(layer))) {
            detail::strip_layer_smart_object_data(document, layer);
            stripped = true;
        }
        // The recursive call stands left of the || on purpose. With the operands swapped, the
        // first stripped layer would short-circuit the test and the children of later layers would
        // keep their smart objects.
        stripped = strip_smart_objects(document, layer.children(), ids) || stripped;
    }
    return stripped;
}

// Records over the whole tree, a group counting twice; throws as soon as
// the count passes the limit.
[[nodiscard]] std::size_t count_records(const std::vector<Layer>& layers, std::size_t count) {
    for (const Layer& layer : layers) {
        const bool group = layer.kind() == LayerKind::group;
        // The running count is passed down and handed back, so the limit applies to the whole tree
        // and not to one level. A group holding two plain layers counts 2 + 1 + 1 = 4.
        count += group ? 2 : 1;
        if (count > kMaxRecords) {
            throw std::runtime_error("Photoshop supports at most 8000 layer records, including group boundaries");
        }
        if (group) {
            count = count_records(layer.children(), count);
        }
    }
    return count;
}

// Looks in the smart object store first, then for preserved blocks whose key starts with either
// spelling of the prefix. The answer decides whether smart objects without a layer id are given
// one when the records are written.
bool document_has_links(const Document& document) {
    if (!document.metadata().smart_object_store.empty()) {
        return true;
    }
    for (const UnknownPsdBlock& block : document.metadata().preserved_psd_blocks) {
        if (block.key.starts_with("lnk") || block.key.starts_with("Lnk")) {
            return true;
        }
    }
    return false;
}

// The merged image in the file's colour mode, for a native save.
std::optional<PixelBuffer> native_composite(const Document& document, const PixelBuffer& composite) {
    // Dereferenced without a test, so this function may only be called for a document that has a
    // native colour space.
    const PsdNativeColorSpace& space = *document.metadata().native_color_space;
    const Rect canvas{0, 0, document.width(), document.height()};
    // CMYK, Lab and duotone documents the compositor renders from their own
    // samples give those samples; others go through the colour conversion.
    if (space.mode == kModeLab) {
        std::optional<PixelBuffer> lab =
            render_native_lab_adjustments(document, canvas, space.depth, nullptr, LabRenderOutput::lab);
        // A render of another size than the canvas cannot serve as the merged image. Lab then
        // falls through to the colour conversion at the end, as CMYK does below.
        if (lab && lab->width() == canvas.width && lab->height() == canvas.height) {
            return lab;
        }
    }
    if (space.mode == kModeCmyk && space.depth == BitDepth::u8) {
        std::optional<PixelBuffer> inks = render_native_cmyk8_inks(document, canvas, nullptr);
        if (inks && inks->width() == canvas.width && inks->height() == canvas.height) {
            return inks;
        }
    }
    if (space.mode == kModeDuotone) {
        const std::optional<PixelBuffer> densities = render_native_duotone8(document, canvas, nullptr, false);
        // Duotone has no conversion to fall back on. Returning nothing here makes the caller write
        // the file as RGB instead.
        if (!densities || densities->width() != canvas.width || densities->height() != canvas.height) {
            return std::nullopt;
        }
        PixelBuffer gray(canvas.width, canvas.height, PixelFormat::gray8());
        std::uint8_t* out = gray.data().data();
        const std::uint8_t* in = densities->data().data();
        const std::size_t count = static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
        for (std::size_t i = 0; i < count; ++i) {
            // The densities have four bytes per pixel and the first one is taken as the gray
            // value, so pixel 2 is read from byte 8.
            out[i] = in[i * 4];
        }
        return gray;
    }
    std::vector<std::uint8_t> profile = space.icc_profile;
    // A document without its own profile gets a stand-by one for CMYK or gray. For Lab the profile
    // stays empty.
    if (profile.empty()) {
        if (space.mode == kModeCmyk) {
            profile = default_cmyk_profile();
        } else if (space.mode != kModeLab) {
            profile = assumed_gray_profile();
        }
    }
    const std::uint16_t target = space.mode == kModeCmyk || space.mode == kModeLab ? space.mode : 1;
    return detail::rgb_to_native_color_space(composite, target, profile, 1, true);
}

// Gives one record the four ink channels of a CMYK proof save. The record must have a layer, which
// the caller checks. An unchanged native layer gets its stored channels back; other content layers
// are separated from their pixels.
void separate_layer_for_proof(EncodedLayer& record, const CmykProofPlan& proof, BitDepth depth, bool psb,
                              const SmartObjectStore& store) {
    const Layer& layer = *record.layer;
    if (proof.native_space != nullptr && native_layer_unchanged(layer, proof.native_space, store)) {
        restore_native_layer_color_channels(record, 4, psb, store);
        return;
    }
    // The pointer comparison drops only the ranges that belong to the layer itself. Ranges the
    // record takes from elsewhere stay in place.
    if (record.blending_ranges == &layer.raw_psd_blending_ranges()) {
        record.blending_ranges = nullptr;
    }
    // Other kinds of record have no pixels to separate. They get their empty ink channels later,
    // in the loop of write_layered_rgb8 that calls set_empty_color_channels.
    if (record.kind != kEncodedContentLayer) {
        return;
    }
    // Clears ids 0 to 3 so that the inks pushed below do not repeat an id. Channels with higher
    // ids stay and now come before the inks; the record and the channel data both follow this
    // order.
    std::erase_if(record.channels, [](const EncodedChannel& channel) { return channel.id <= 3; });
    // A shape with empty bounds has no pixels, so it gets four channels without data and does not
    // reach the separation, where a failure would end the save.
    if (layer_is_vector_shape(layer) && record.bounds.empty()) {
        for (std::uint16_t id = 0; id < 4; ++id) {
            EncodedChannel empty;
            empty.id = id;
            record.channels.push_back(std::move(empty));
        }
        return;
    }
    const std::optional<PixelBuffer> separated = separate_for_cmyk_proof(layer.pixels(), depth, proof);
    // Its RGB channels are already gone at this point, so going on would leave a layer without
    // colour. The whole save stops instead.
    if (!separated) {
        throw std::runtime_error("The CMYK profile could not separate a layer");
    }
    for (std::uint16_t id = 0; id < 4; ++id) {
        const std::vector<std::uint8_t> plane = big_endian_plane(*separated, id);
        record.channels.push_back(
            encode_channel_at_depth(id, separated->width(), separated->height(), plane, depth, psb));
    }
}

// PSB stores section lengths in 8 bytes, PSD in 4. The narrow form goes through checked_u32
// because a size_t can hold more than the field.
void write_section_length(BigEndianWriter& writer, std::size_t length, bool psb) {
    if (psb) {
        writer.write_u64(length);
    } else {
        writer.write_u32(checked_u32(length, "section length"));
    }
}

}  // namespace

// The four blocks at the top each return the result of a fresh call on a changed copy, so the copy
// passes the same checks again. The code after them can rely on at least one layer and on filter
// effects that suit the depth. The caller's document is not changed.
std::vector<std::uint8_t> DocumentIo::write_layered_rgb8(const Document& document, WriteOptions options) {
    const bool psb = options.psb;
    check_write_dimensions(document, psb);
    const BitDepth depth = document_bit_depth(document);

    if (depth == BitDepth::f32 && !document.metadata().smart_filter_effects_store.empty()) {
        const std::set<std::string> ids = records_needing_regeneration(document.metadata().smart_filter_effects_store);
        if (!ids.empty()) {
            Document copy = document;
            const bool stripped = strip_smart_objects(copy, copy.layers(), ids);
            // Stripping has to remove the listed records from the copy. If one were left, the call
            // below would list it again and recurse without end, so this throws first.
            for (const SmartFilterEffectsBlock& block : copy.metadata().smart_filter_effects_store.blocks) {
                for (const SmartFilterEffectsRecord& record : block.records) {
                    if (ids.contains(record.key)) {
                        throw std::runtime_error("PSD filter-effects block cannot be regenerated");
                    }
                }
            }
            if (stripped && options.notices != nullptr) {
                options.notices->emplace_back(
                    "Smart objects with smart filters were saved as pixel layers, because a 32-bit PSD file cannot "
                    "keep their filter results.");
            }
            return write_layered_rgb8(copy, options);
        }
    }
    // The result runs through this function again, so the recursion ends only because the helper
    // returns nothing for a document that needs no more work. The same holds for the compound
    // vector step below.
    if (std::optional<Document> standardized = standardize_aseprite_cels_for_photoshop(document)) {
        return write_layered_rgb8(*standardized, options);
    }
    if (std::optional<Document> prepared = prepare_compound_vector_psd(document)) {
        return write_layered_rgb8(*prepared, options);
    }
    if (document.layers().empty()) {
        Document copy = document;
        const std::uint64_t id = copy.allocate_layer_id();
        // One 1x1 pixel layer gives the file a layer record. Merged transparency is marked by the
        // sign of the record count, and a count of zero has no sign.
        copy.layers().emplace_back(id, "Layer", PixelBuffer(1, 1, PixelFormat::rgba8()));
        return write_layered_rgb8(copy, options);
    }

    // Counted before any compositing, so a document over the limit fails early. The number also
    // sizes the list of encoded records.
    const std::size_t records = count_records(document.layers(), 0);
    // Progress counts top-level layers, not records, plus one last step. Three layers report 0, 1,
    // 2, 3 and 4 of 4.
    const int total = static_cast<int>(document.layers().size()) + 1;
    report(options, 0, total, {});
    // Bound to a named local so that its scope lasts to the end of the function and covers the
    // descriptors written further down.
    const ScopedLinearDescriptorColors linear_colors(depth == BitDepth::f32);

    const bool deep = depth != BitDepth::u8;
    // Just one of the two is filled, depending on the depth. The references below point into it,
    // so both are declared here to live as long as the function.
    std::optional<DocumentAlphaComposite> flat;
    std::optional<DeepDocumentComposite> deep_composite;
    if (deep) {
        deep_composite = deep_merged_flatten_composite(document, depth);
    } else {
        flat = merged_flatten_composite(document);
    }
    const PixelBuffer& composite_pixels = deep ? deep_composite->pixels : flat->pixels;
    const char* alpha_name = deep ? deep_composite->alpha_name : flat->alpha_name;
    const std::vector<std::uint8_t>& alpha_plane = deep ? deep_composite->alpha_bytes : flat->alpha;
    // Compares the text, not the pointers. The result later sets the sign of the layer count, the
    // opacity in the channel's display information and whether the thumbnail uses the alpha plane.
    const bool merged_transparency = std::string_view(alpha_name) == kMergedTransparencyName;

    const LayeredSaveColorPlan plan = layered_save_color_plan(document, options);
    std::optional<PixelBuffer> native;
    if (plan.kind == LayeredSaveColorKind::cmyk_proof) {
        native = separate_for_cmyk_proof(composite_pixels, depth, *plan.cmyk_proof);
        if (!native) {
            throw std::runtime_error("The CMYK profile could not separate the image");
        }
    } else if (plan.kind == LayeredSaveColorKind::native && native_color_save_eligible(document, options)) {
        // An empty result is no error here: native_file turns false and the file is written as
        // RGB. A failed proof separation above throws instead, because the caller asked for that
        // colour mode.
        native = native_composite(document, composite_pixels);
    }
    const bool native_file = plan.kind == LayeredSaveColorKind::native && native.has_value();
    std::uint16_t color_mode = kModeRgb;
    if (native_file) {
        color_mode = document.metadata().native_color_space->mode;
    } else if (plan.kind == LayeredSaveColorKind::cmyk_proof) {
        color_mode = kModeCmyk;
    } else {
        native.reset();
    }
    const std::uint16_t color_channels = composite_color_channel_count(color_mode);

    // The two lists run in parallel: infos[i] describes planes[i]. The planes are only views, so
    // the alpha data and the document must outlive them.
    std::vector<std::span<const std::uint8_t>> planes;
    std::vector<CompositeChannelInfo> infos;
    if (*alpha_name != '\0') {
        planes.push_back(alpha_plane);
        CompositeChannelInfo info;
        info.name = alpha_name;
        info.is_merged_transparency = merged_transparency;
        info.display_info.color = RgbColor{255, 0, 0};
        info.display_info.opacity = merged_transparency ? 1.0f : 0.5f;
        info.display_info.indicates = 0;
        infos.push_back(std::move(info));
    }
    append_document_channels_for_write(document, planes, infos);
    // With four colour channels, 52 further planes still fit and 53 throw. The check comes before
    // the layers are encoded, so that work is not wasted.
    if (color_channels + planes.size() > kMaxChannels) {
        throw std::runtime_error("PSD files support at most 56 total channels, including merged transparency");
    }

    const Rect canvas = Rect::from_size(document.width(), document.height());
    std::vector<EncodedLayer> encoded;
    encoded.reserve(records);
    for (std::size_t i = 0; i < document.layers().size(); ++i) {
        const Layer& layer = document.layers()[i];
        // The step number is i + 1 because 0 was already reported before compositing. A group at
        // the top level counts as one step, whatever it holds.
        report(options, static_cast<int>(i) + 1, total, layer.name());
        append_encoded_layers(layer, encoded, psb, canvas, depth);
    }
    report(options, total, total, {});

    const SmartObjectStore& store = document.metadata().smart_object_store;
    if (native_file) {
        for (EncodedLayer& record : encoded) {
            restore_native_layer_color_channels(record, color_channels, psb, store);
        }
    } else if (plan.kind == LayeredSaveColorKind::cmyk_proof) {
        for (EncodedLayer& record : encoded) {
            // separate_layer_for_proof dereferences the layer, so records without one must not
            // reach it.
            if (record.layer != nullptr) {
                separate_layer_for_proof(record, *plan.cmyk_proof, depth, psb, store);
            }
        }
    }

    // Records without pixels carry the file's colour channels, empty.
    if (color_channels != 3) {
        for (EncodedLayer& record : encoded) {
            if (record.kind != kEncodedContentLayer) {
                set_empty_color_channels(record, color_channels);
            }
        }
    }

    const PreparedTextEngine text_engine = prepare_text_engine(document, encoded);

    BigEndianWriter info;
    const std::size_t count = encoded.size();
    if (count == 0 && merged_transparency) {
        throw std::runtime_error("A layered PSD needs a layer record to identify merged transparency");
    }
    const std::uint16_t stored_count = checked_u16(count, "layer count");
    // A negative count is the PSD way of saying that the first extra channel holds the merged
    // transparency. Three records are stored as -3, which is 65533 in the unsigned field.
    info.write_u16(merged_transparency ? static_cast<std::uint16_t>(-static_cast<std::int32_t>(stored_count))
                                       : stored_count);
    const bool links = document_has_links(document);
    std::uint32_t next_id = next_photoshop_layer_id(document.layers());
    const GlobalLight global_light = document.metadata().global_light;
    for (const EncodedLayer& record : encoded) {
        std::uint32_t layer_id = 0;
        // Only a smart object without an id, in a document with links, gets a new number. Other
        // records pass 0. Numbering starts from next_photoshop_layer_id and goes up by one for
        // each id given out.
        if (links && record.layer != nullptr && detail::layer_is_smart_object(*record.layer) &&
            !photoshop_layer_id(*record.layer)) {
            layer_id = next_id++;
        }
        write_layer_record(info, record, !links, psb, layer_id, canvas, global_light);
    }
    // A second loop is needed because the format puts the channel data after the last record. The
    // order of records and channels must be the same as above, since a reader matches data to
    // records by position.
    for (const EncodedLayer& record : encoded) {
        for (const EncodedChannel& channel : record.channels) {
            info.write_u16(channel.compression);
            info.write_bytes(channel.bytes);
        }
    }
    // The padding byte is added before the length is taken, so it counts: 1001 bytes become 1002,
    // and 1002 is what gets written.
    if (info.bytes().size() % 2 != 0) {
        info.write_u8(0);
    }

    BigEndianWriter section;
    // Only 8-bit files keep the layer data in this place. Deep files write a length of zero here
    // and carry the same bytes in a tagged block after the global mask information.
    if (!deep) {
        write_section_length(section, info.bytes().size(), psb);
        section.write_bytes(info.bytes());
    } else {
        write_section_length(section, 0, psb);
    }
    write_length_prefixed_block(section, document.metadata().raw_global_layer_mask_info);
    if (deep) {
        write_global_block(section, depth == BitDepth::u16 ? "Lr16" : "Lr32", info.bytes(), psb, false);
    }
    // The effects must match the colour data that was really written. When a native save has
    // fallen back to RGB, the document's own store is used, not the plan's.
    const std::vector<SmartFilterEffectsBlock>& effects =
        native_file ? plan.native_filter_effects
        : plan.kind == LayeredSaveColorKind::cmyk_proof ? plan.cmyk_proof->filter_effects
                                                        : document.metadata().smart_filter_effects_store.blocks;
    write_global_blocks(section, document, effects, depth, psb, text_engine);

    BigEndianWriter file;
    Header header;
    header.psb = psb;
    // The merged image at the end must hold exactly this many planes, colour first and then the
    // extra ones.
    header.channels = static_cast<std::uint16_t>(color_channels + planes.size());
    header.height = static_cast<std::uint32_t>(document.height());
    header.width = static_cast<std::uint32_t>(document.width());
    header.depth = static_cast<std::uint16_t>(depth);
    header.color_mode = color_mode;
    write_header(file, header);
    // Duotone data is copied as it was kept; the other modes have theirs built from the document.
    if (color_mode == kModeDuotone) {
        write_length_prefixed_block(file, document.metadata().raw_color_mode_data);
    } else {
        write_color_mode_data(file, document, depth);
    }

    // No thumbnail payload keeps the one the file information carries.
    std::optional<std::vector<std::uint8_t>> thumbnail;
    if (options.encode_thumbnail) {
        // The thumbnail is made from the flattened composite, not from the native or separated
        // image. A plain alpha channel is not transparency, so the plane is passed only for merged
        // transparency.
        const PixelBuffer small = thumbnail_pixels(
            composite_pixels, merged_transparency ? std::span<const std::uint8_t>(alpha_plane)
                                                  : std::span<const std::uint8_t>{},
            kThumbnailSide);
        if (!small.empty()) {
            const std::vector<std::uint8_t> jpeg = options.encode_thumbnail(small);
            if (!jpeg.empty()) {
                thumbnail = thumbnail_resource(small.width(), small.height(), jpeg);
            }
        }
    }
    // A proof save embeds the profile from its plan. In the other cases the null pointer leaves
    // the profile to image_resources_for_document.
    const std::vector<std::uint8_t>* profile =
        plan.kind == LayeredSaveColorKind::cmyk_proof ? &plan.cmyk_proof->embedded_profile : nullptr;
    write_length_prefixed_block(file, image_resources_for_document(document, infos, color_mode, profile,
                                                                   thumbnail ? &*thumbnail : nullptr, true));
    write_section_length(file, section.bytes().size(), psb);
    file.write_bytes(section.bytes());

    if (!deep) {
        // Native and separated images take the general writer even without extra planes, because
        // the plain one below serves only an RGB composite.
        if (native) {
            write_rgb8_image_data_with_extra_channels(file, *native, planes, psb);
        } else if (planes.empty()) {
            write_rgb8_image_data(file, composite_pixels, psb);
        } else {
            write_rgb8_image_data_with_extra_channels(file, composite_pixels, planes, psb);
        }
    } else {
        // The deep extras are built anew at the file's depth, but the header was counted from
        // planes. Both lists must therefore have the same length.
        const std::vector<std::vector<std::uint8_t>> deep_planes = deep_extra_planes(document, *deep_composite, depth);
        write_deep_image_data(file, native ? *native : composite_pixels, deep_planes, depth, psb);
    }
    return std::move(file.bytes());
}

void DocumentIo::write_layered_rgb8_file(const Document& document, const std::filesystem::path& path,
                                         WriteOptions options) {
    // The whole file is built in memory first, so an exception while encoding leaves the target
    // path untouched.
    const std::vector<std::uint8_t> bytes = write_layered_rgb8(document, std::move(options));
    write_file_bytes(path, bytes);
}

}  // namespace velmor::psd
