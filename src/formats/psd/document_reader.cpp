/*
 * Turns PSD or PSB bytes into a document. One forward reader takes the header, colour mode data,
 * image resources, layer section and merged image in file order, so every section must be consumed
 * before the next can be read. Depending on the options and on whether layers turn up, the
 * document keeps its layers or is replaced by the merged image, with a few document-level parts
 * carried across that replacement. The layered route then runs passes for smart objects, vectors,
 * text and ink colours, whose order matters because later ones work on what earlier ones restored.
 * Notices and the damaged-row count are gathered along the way.
 */
#include "formats/psd/document_reader.h"

#include "core/model/sample_access.h"
#include "core/vector/vector_compound.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_import_policy.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/document_channel_access_p.h"
#include "formats/psd/document_path_resources.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/file_info_lift.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/layer_section.h"
#include "formats/psd/own_resources.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/read_finalization.h"
#include "formats/psd/text_frames.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/vector_layers.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

// Shared by both public entry points, so an allocation failure reads the same whether the bytes
// came from memory or from a file.
constexpr const char* kOutOfMemory = "There is not enough memory available to open this file.";

// The parts of a document that survive its replacement by the merged image.
struct KeptDocumentParts {
    DocumentMetadata metadata;
    std::vector<std::uint8_t> icc_profile;
    DocumentPrintSettings print_settings;
    DocumentGridSettings grid_settings;
    std::vector<DocumentGuide> guides;
};

// Moves the metadata, profile and guides out, leaving the document's own copies unspecified. Call
// it only when the document is about to be overwritten, and pair it with restore_kept_parts.
KeptDocumentParts take_kept_parts(Document& document) {
    return KeptDocumentParts{std::move(document.metadata()), std::move(document.color_state().icc_profile),
                             document.print_settings(), document.grid_settings(), std::move(document.guides())};
}

// Overwrites whatever the merged image reader put in these parts, metadata included as a whole.
// The layers, the channels, the format and the rest of the colour state stay as the merged image
// set them.
void restore_kept_parts(Document& document, KeptDocumentParts parts) {
    document.metadata() = std::move(parts.metadata);
    document.color_state().icc_profile = std::move(parts.icc_profile);
    document.print_settings() = parts.print_settings;
    document.grid_settings() = parts.grid_settings;
    document.guides() = std::move(parts.guides);
}

// Reads the payload's first four bytes as a big-endian signed number and ignores any after them. A
// missing or shorter payload gives nullopt, so callers leave their setting alone. For example 00
// 00 00 1E gives 30 and FF FF FF 88 gives -120.
std::optional<std::int32_t> first_i32(std::span<const std::uint8_t> section, std::uint16_t id) {
    const std::optional<std::vector<std::uint8_t>> payload = find_image_resource_payload(section, id);
    if (!payload || payload->size() < 4) {
        return std::nullopt;
    }
    const auto& p = *payload;
    // The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

// Each resource is applied independently, so one that is absent or unreadable does not stop the
// others.
void apply_document_resources(Document& document, std::span<const std::uint8_t> resources) {
    // Three outcomes: a readable resolution resource replaces the print settings, an absent one
    // sets 72 by 72, and one that is present but does not parse leaves the settings the document
    // already had.
    if (const auto payload = find_image_resource_payload(resources, 1005)) {
        if (std::optional<DocumentPrintSettings> settings = print_settings_from_resolution_resource(*payload)) {
            document.print_settings() = *settings;
        }
    } else {
        document.print_settings().horizontal_resolution = 72.0;
        document.print_settings().vertical_resolution = 72.0;
    }
    if (const auto payload = find_image_resource_payload(resources, 1032)) {
        // Grid and guides come from one parse, so they are replaced together or not at all.
        if (std::optional<GridAndGuides> grid = grid_guides_from_resource(*payload)) {
            document.grid_settings() = grid->grid;
            document.guides() = std::move(grid->guides);
        }
    }
    if (const std::optional<std::int32_t> angle = first_i32(resources, 1037)) {
        document.metadata().global_light.angle_degrees = *angle;
    }
    if (const std::optional<std::int32_t> altitude = first_i32(resources, 1049)) {
        document.metadata().global_light.altitude_degrees = *altitude;
    }
}

// Walks the layer tree depth first. Empty buffers and buffers already at the target depth are
// skipped, so a second call with the same depth changes nothing. Layer pixels convert as colour
// and mask pixels as coverage, which keeps the two kinds of sample apart.
void convert_layer_depth(Layer& layer, BitDepth depth) {
    if (!layer.pixels().empty() && layer.pixels().format().depth != depth) {
        const PixelBuffer converted = convert_pixel_buffer_depth(layer.pixels(), depth, SampleKind::color);
        layer.pixels() = converted;
    }
    if (layer.mask() && !layer.mask()->pixels.empty() && layer.mask()->pixels.format().depth != depth) {
        LayerMask& mask = *layer.mask();
        mask.pixels = convert_pixel_buffer_depth(mask.pixels, depth, SampleKind::coverage);
    }
    for (Layer& child : layer.children()) {
        convert_layer_depth(child, depth);
    }
}

// Layers and masks at the document's deep depth; saved channels keep their
// 8-bit pixels beside the deep samples the reader stored for them.
void convert_document_depth(Document& document, BitDepth depth) {
    for (Layer& layer : document.layers()) {
        convert_layer_depth(layer, depth);
    }
    // The depth is held both in the format and in the colour state, so the two must change
    // together.
    document.set_format(with_bit_depth(document.format(), depth));
    document.color_state().depth = depth;
}

// The merged-transparency flag of a file read without its layers: the sign
// of the layer count, or of the depth's global layer block when the layer
// info is empty. Any framing problem leaves it false.
bool merged_transparency_without_layers(std::span<const std::uint8_t> section, const Header& header) {
    try {
        BigEndianReader reader(section);
        // The layer info length is 8 bytes in PSB and 4 in PSD. Reading the wrong width would
        // shift every later field.
        const std::size_t field = header.psb ? 8 : 4;
        if (reader.remaining() < field) {
            return false;
        }
        const std::uint64_t info = header.psb ? reader.read_u64() : reader.read_u32();
        // Layer info starts with a signed 16-bit layer count, and a negative count marks merged
        // transparency. A count of -3 is stored as 0xFFFD, whose top bit is set, so this returns
        // true; 3 is 0x0003 and returns false.
        if (info >= 2 && reader.remaining() >= 2) {
            return (reader.read_u16() & 0x8000) != 0;
        }
        // The search for a deep layer block goes on only when the layer info is empty and the file
        // is not 8-bit. A leftover nonzero length is bad framing.
        if (info != 0 || header.depth == 8) {
            return false;
        }
        const std::string_view wanted = header.depth == 16 ? "Lr16" : "Lr32";
        if (reader.remaining() < 4) {
            return false;
        }
        // This is the length of the global layer mask info, which sits between the layer info and
        // the tagged blocks. The skip is clamped, so an oversized length ends the search instead
        // of throwing.
        const std::uint32_t mask = reader.read_u32();
        reader.skip(std::min<std::size_t>(mask, reader.remaining()));
        // 12 bytes is the smallest block head: signature, key and a 4-byte length.
        while (reader.remaining() >= 12) {
            const FourCharKey signature = read_signature(reader);
            if (signature != four_char_key("8BIM") && signature != four_char_key("8B64")) {
                return false;
            }
            const std::string key = key_string(read_signature(reader));
            // An 8B64 block has an 8-byte length. An 8BIM block has one only in PSB and only for
            // certain keys.
            const bool long_length =
                signature == four_char_key("8B64") || (header.psb && tagged_block_length_is_u64(key));
            // The loop condition covered a 4-byte length only, so the wider one needs its own
            // check once the signature and key are consumed.
            if (long_length && reader.remaining() < 8) {
                return false;
            }
            const std::uint64_t length = long_length ? reader.read_u64() : reader.read_u32();
            if (length > reader.remaining()) {
                return false;
            }
            if (key == wanted) {
                return length >= 2 && (reader.read_u16() & 0x8000) != 0;
            }
            // Rounds up to a multiple of 4: a length of 10 gives 10 + 2 = 12, while 12 gives 12 +
            // 0. The sum cannot wrap, since the length was already checked against the bytes left.
            // The clamp allows a last block without its padding.
            const std::uint64_t padded = length + (4 - length % 4) % 4;
            reader.skip(static_cast<std::size_t>(std::min<std::uint64_t>(padded, reader.remaining())));
        }
    } catch (const std::runtime_error&) {
    }
    return false;
}

// The merged image saved beside the layers (keep_composite): the pixels as
// the saved composite and the saved channels. A failure is tolerated only
// when the file has no channel beyond the colour channels.
void keep_merged_image(Document& document, BigEndianReader& reader, const Header& header,
                       const CmykColorConverter& converter, const ParsedCompositeChannelResources& channels,
                       bool merged_transparency, std::size_t* damaged_rows, bool deep, std::uint16_t color_channels) {
    try {
        // Decodes into a separate document, so the layers already read are not touched; only the
        // pixels and the channels are taken over.
        Document merged = read_flat_composite(reader, header, converter, channels, merged_transparency,
                                              damaged_rows, deep, false);
        if (!merged.layers().empty() && merged.layers().front().kind() == LayerKind::pixel) {
            document.metadata().flat_composite = merged.layers().front().pixels();
            for (DocumentChannel& channel : merged.channels()) {
                detail::add_document_channel(document, std::move(channel));
            }
        }
    } catch (const std::exception&) {
        // The composite may already be assigned when adding a channel throws, so it is cleared
        // first. With RGB, 3 channels in the file and 3 colour channels mean that only the
        // composite is lost and opening continues; a fourth, saved channel would be lost too, so
        // the error goes on to the caller.
        document.metadata().flat_composite.reset();
        if (header.channels != color_channels) {
            throw;
        }
    }
}

// The saved alpha and spot channels after the merged image's colours.
void read_saved_channels(Document& document, BigEndianReader& reader, const Header& header,
                         const ParsedCompositeChannelResources& channels, std::size_t* damaged_rows, bool deep,
                         std::uint16_t color_channels) {
    // Without extra channels the merged image is left unread. The caller has already ruled out
    // fewer channels than colour channels, so a difference here means more.
    if (header.channels == color_channels) {
        return;
    }
    if (reader.remaining() < 2) {
        throw std::runtime_error("PSD composite image data is missing");
    }
    const std::uint16_t compression = reader.read_u16();
    std::vector<std::vector<std::uint8_t>> planes =
        read_flat_image_channels_from(reader, header, compression, damaged_rows, deep, color_channels);
    if (!deep) {
        add_saved_composite_channels(document, planes, color_channels, header, channels);
        return;
    }
    // The deep route makes an 8-bit copy of each plane for the channel list and keeps the original
    // planes for the native samples below.
    std::vector<std::vector<std::uint8_t>> narrow;
    narrow.reserve(planes.size());
    for (const std::vector<std::uint8_t>& plane : planes) {
        narrow.push_back(convert_channel_to_8bit(plane, header.depth, false));
    }
    // Taken before the new channels are appended, so the native planes are matched to those
    // channels and not to ones the document already had.
    const std::size_t before = document.channels().size();
    add_saved_composite_channels(document, narrow, color_channels, header, channels);
    keep_native_saved_channels(document, before, planes, header.depth);
}

std::optional<std::vector<std::uint8_t>> resource(std::span<const std::uint8_t> resources, std::uint16_t id) {
    return find_image_resource_payload(resources, id);
}

using ApplyResource = void (*)(Document&, std::span<const std::uint8_t>);

// Does nothing when the resource is absent. The payload is a local copy that ends with this call,
// so an apply function must not keep the span.
void apply_own_resource(Document& document, std::span<const std::uint8_t> resources, std::uint16_t id,
                        ApplyResource apply) {
    if (const std::optional<std::vector<std::uint8_t>> payload = resource(resources, id)) {
        apply(document, *payload);
    }
}

}  // namespace

// Checks the signature alone, so a true result does not promise that reading will succeed. The
// size test comes first to keep the indexing in range.
bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 4 && bytes[0] == '8' && bytes[1] == 'B' && bytes[2] == 'P' && bytes[3] == 'S';
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, ReadOptions options) {
    try {
        return read_document(bytes, std::move(options));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemory);
    }
}

Document DocumentIo::read_file(const std::filesystem::path& path, ReadOptions options) {
    try {
        // The file object must outlive the read, because the reader works on a span of its bytes.
        // Opening it inside the try lets an allocation failure there get the same message.
        const SourceFileBytes file(path);
        return read_document(file.bytes(), std::move(options), &file);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemory);
    }
}

std::vector<std::uint8_t> DocumentIo::source_icc_profile(const Document& document) {
    try {
        if (std::optional<std::vector<std::uint8_t>> payload =
                find_image_resource_payload(document.metadata().raw_image_resources, 1039)) {
            return std::move(*payload);
        }
    } catch (const std::exception&) {
    }
    return {};
}

Document read_document(std::span<const std::uint8_t> bytes, ReadOptions options, const SourceFileBytes* source) {
    std::vector<std::string>* notices = options.notices;
    BigEndianReader reader(bytes);
    const Header header = read_header(reader);
    // The limit depends on the container: a width of 30001 is refused in a PSD and accepted in a
    // PSB. Checking here also keeps the later casts to int in range.
    const std::uint32_t limit = header.psb ? 300000 : 30000;
    if (header.width == 0 || header.height == 0 || header.width > limit || header.height > limit) {
        throw std::runtime_error(header.psb ? "Invalid PSB canvas size" : "Invalid PSD canvas size");
    }
    const PixelFormat format = format_from_header(header);
    const ColorImportDecisions decisions =
        decide_color_import(header, options.keep_native_colors, options.prefer_composite, options.deep_editing);
    const bool deep = decisions.deep;
    const bool native = decisions.native;
    append_depth_notice(header, decisions, notices);

    const std::vector<std::uint8_t> color_mode_data = read_length_block(reader, "color mode data");
    append_color_mode_notice(header, decisions, notices);
    const std::vector<std::uint8_t> resources = read_length_block(reader, "image resources");
    const ParsedCompositeChannelResources channel_resources = parse_composite_channel_resources(resources);

    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    Document document(width, height, format);
    // Stored as a copy, because the local section is still read by many steps below. The kept
    // section is also where source_icc_profile looks.
    document.metadata().raw_image_resources = resources;
    // The raw block is kept only for deep 32-bit files and for colour mode 8, which is duotone.
    if ((deep && header.depth == 32) || header.color_mode == 8) {
        document.metadata().raw_color_mode_data = color_mode_data;
    }
    set_source_depth_property(document, header);

    // The setup owns the converter referenced on the next line and is used again for ink and
    // native colours, so it has to live until the end of the function.
    const ColorImportSetup setup(document, header, color_mode_data, resources, notices);
    const CmykColorConverter& converter = setup.converter();
    // Must run before the document can be replaced by the merged image, so that these settings are
    // among the parts carried over.
    apply_document_resources(document, resources);

    const std::uint64_t section_length = header.psb ? reader.read_u64() : reader.read_u32();
    bool merged_transparency = false;
    std::size_t damaged_rows = 0;

    bool composite_only = options.prefer_composite;
    if (composite_only) {
        const std::optional<std::vector<std::uint8_t>> version = resource(resources, 1057);
        // Resource 1057 holds a 4-byte version and then a flag for real merged data. A flag of 0
        // sends the read to the layers despite the option; an absent or shorter resource leaves
        // the choice as asked.
        if (version && version->size() > 4 && (*version)[4] == 0) {
            composite_only = false;
        }
    }
    if (composite_only) {
        if (section_length > reader.remaining()) {
            throw std::runtime_error("Invalid PSD layer and mask information length");
        }
        const std::span<const std::uint8_t> section = reader.read_span(static_cast<std::size_t>(section_length));
        // The section is consumed even though its layers are skipped, since the merged image
        // follows it. The flag has to be known before that image is decoded.
        merged_transparency = merged_transparency_without_layers(section, header);
        KeptDocumentParts kept = take_kept_parts(document);
        document = read_flat_composite(reader, header, converter, channel_resources, merged_transparency,
                                       &damaged_rows, deep, false);
        restore_kept_parts(document, std::move(kept));
        // Set after the replacement, so the properties land on the document that is returned.
        set_source_format_properties(document, header);
        apply_own_resource(document, resources, kVelmorPaletteResource, apply_velmor_palette_resource);
        append_damaged_row_notice(damaged_rows, notices);
        if (deep) {
            convert_document_depth(document, decisions.deep_target);
        }
        // This route ends before the link, smart object, path, vector, text and native colour
        // steps below.
        return document;
    }
    if (section_length > reader.remaining()) {
        throw std::runtime_error("Invalid PSD layer and mask information length");
    }

    if (section_length != 0) {
        // The text pre-scan and the layers read the section in place.
        const std::span<const std::uint8_t> section = reader.read_span(static_cast<std::size_t>(section_length));
        // The context holds pointers to locals of this function, so it is valid only during this
        // read. Damaged rows from layers and from the merged image add up in the same counter.
        LayerSectionContext context;
        context.header = &header;
        context.converter = &converter;
        context.cmyk_transform = converter.cmyk_transform;
        context.notices = notices;
        context.damaged_rows = &damaged_rows;
        context.keep_deep = deep;
        context.source = source;
        read_layer_and_mask_section(document, section, context, merged_transparency);
    }

    // An RGB file has 3 colour channels, or 4 with merged transparency, in which case the fifth
    // channel is the first saved one.
    const std::uint16_t color_channels =
        static_cast<std::uint16_t>(composite_color_channel_count(header.color_mode) + (merged_transparency ? 1 : 0));
    if (!document.layers().empty()) {
        if (color_channels > header.channels) {
            throw std::runtime_error("PSD merged transparency flag has no matching composite channel");
        }
        // Exactly one branch reads the merged image, because the reader cannot go back over it.
        // Both add the saved channels; this one also keeps the pixels.
        if (options.keep_composite) {
            keep_merged_image(document, reader, header, converter, channel_resources, merged_transparency,
                              &damaged_rows, deep, color_channels);
        } else {
            read_saved_channels(document, reader, header, channel_resources, &damaged_rows, deep, color_channels);
        }
    } else {
        // No layers were found, so the merged image becomes the document. The last argument is
        // true only for CMYK files, colour mode 4, whose native colours are kept.
        KeptDocumentParts kept = take_kept_parts(document);
        document = read_flat_composite(reader, header, converter, channel_resources, merged_transparency,
                                       &damaged_rows, deep, native && header.color_mode == 4);
        restore_kept_parts(document, std::move(kept));
    }
    append_damaged_row_notice(damaged_rows, notices);

    const bool rgb_8_or_16 = header.color_mode == 3 && (header.depth == 8 || header.depth == 16);
    finalize_smart_filter_layers(document.layers(), document.metadata().smart_filter_effects_store, rgb_8_or_16);
    if (const auto links = resource(resources, 1026)) {
        apply_layer_link_resource(document.layers(), *links);
    }
    SmartObjectImportCounts counts;
    finalize_smart_object_layers(document.layers(), document.metadata().smart_object_store, counts);
    append_smart_object_notices(counts, notices);

    // Runs on the final document, once a file without layers has been replaced by its merged
    // image.
    parse_document_path_resources(document, resources);
    // The groups the writer's vector passes made fold back once their kinds
    // are restored; then shape layers get their rasters.
    apply_own_resource(document, resources, kStarShapeResource, apply_star_shape_resource);
    apply_own_resource(document, resources, kCompoundVectorResource, apply_compound_vector_resource);
    collapse_compound_vector_groups(document);
    finalize_vector_layers(document);
    apply_own_resource(document, resources, kLongShadowResource, apply_long_shadow_resource);
    apply_own_resource(document, resources, kRecognizedTextResource, apply_recognized_text_resource);
    import_text_frame_geometry(document);

    set_source_format_properties(document, header);
    // Adjustment settings that act on the inks come from the adjustment
    // codec; none are read without it, so nothing counts yet.
    record_ink_adjustments(document, setup.ink_space().get(), native, [](const Layer&) { return false; },
                           notices);
    apply_own_resource(document, resources, kVelmorPaletteResource, apply_velmor_palette_resource);
    // Comes after the vector pass so that the rasters made there are converted too, and before the
    // native colours are completed so that step sees layers at their final depth.
    if (deep) {
        convert_document_depth(document, decisions.deep_target);
    }
    if (native) {
        const std::shared_ptr<const PsdNativeColorSpace> space =
            capture_native_color_space(document, header, decisions, setup, notices);
        complete_native_layer_colors(document.layers(), space, document.metadata().smart_object_store);
    }
    lift_file_info_resources(document, header.color_mode, header.psb);
    return document;
}

}  // namespace velmor::psd
