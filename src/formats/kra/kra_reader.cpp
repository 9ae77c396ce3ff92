/*
 * Turns the bytes of a Krita archive into a Document. `DocumentIo::read` checks the archive and
 * its `maindoc.xml`, fills a ReadState with the canvas size, resolution, colour space and profile,
 * and reads a tree of nodes whose pixels are decoded once the bit depth is settled. The tree
 * becomes layers; guides, selection masks and, when no layer came out, the merged image follow.
 * ReadState ties the steps together: its pixel budget shrinks as pixels are claimed, and its lists
 * and flags become the warnings, which is why those are written last.
 */
#include "formats/kra/kra_reader.h"

#include "core/color/rgb_profile.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "core/model/sample_access.h"
#include "formats/kra/kra_document_p.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor::kra {

namespace {

using namespace detail;

// 2^28 is 268,435,456 pixels, for example 16384 by 16384; one 8-bit RGBA buffer of that size takes
// 1 GiB.
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kMaxMergedPixels = std::uint64_t{1} << 28;
constexpr int kMaxMergedSide = 300000;
constexpr std::size_t kMaxChannels = 53;
constexpr std::size_t kMaxNoticeNames = 50;
constexpr std::string_view kMimetype = "application/x-krita";

// Does no bounds check: the caller must know that `at + 1` is inside the span. In `sniff` the
// 57-byte minimum covers this, as the highest offset read there is 29.
std::uint16_t little_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Finds the archive folder, with its trailing slash, that holds the image's data. The name from
// the XML wins only if some entry really lies under its "layers" folder, so an archive whose
// folder differs from the image name can still be read.
std::string choose_image_folder(const std::string& name, const std::vector<std::string>& entries) {
    if (!name.empty()) {
        const std::string prefix = name + "/layers/";
        for (const std::string& entry : entries) {
            if (entry.starts_with(prefix)) {
                return name + "/";
            }
        }
    }
    // Takes the first top-level folder with a "layers" folder directly inside. "Art/layers/layer2"
    // gives "Art/", while "a/b/layers/x" is passed over because its first slash is not where
    // "/layers/" begins.
    for (const std::string& entry : entries) {
        const std::size_t slash = entry.find('/');
        if (slash != std::string::npos && entry.find("/layers/") == slash) {
            return entry.substr(0, slash + 1);
        }
    }
    return name + "/";
}

// Falls back to 72 when the attribute is missing, is not a number or lies outside 1 to 1,000,000.
// The result is therefore always positive, which the guide positions and print settings rely on.
double read_resolution(const svg::XmlNode& image, std::string_view name) {
    const std::string* text = image.attribute(name);
    const double value = parse_number(text != nullptr ? std::string_view(*text) : "72").value_or(72.0);
    return value >= 1.0 && value <= 1000000.0 ? value : 72.0;
}

void read_guide_list(const svg::XmlNode* list, GuideOrientation orientation, double resolution, Document& document) {
    if (list == nullptr) {
        return;
    }
    for (const svg::XmlNode& guide : list->children) {
        if (guide.name.empty()) {
            continue;
        }
        const std::string* text = guide.attribute("value");
        const auto value = parse_number(text != nullptr ? std::string_view(*text) : std::string_view());
        if (!value) {
            continue;
        }
        // Guide values are in points, 72 to the inch, and are stored in 1/32 pixel. A value of 36
        // at 300 pixels per inch is 150 pixels, stored as 4800.
        const double pixels = *value * resolution / 72.0;
        // Besides dropping far-off guides, this bound keeps the cast below in range: 300000 * 32
        // is 9,600,000, well inside 32 bits.
        if (std::fabs(pixels) > 300000.0) {
            continue;
        }
        document.guides().push_back(DocumentGuide{orientation, static_cast<std::int32_t>(std::round(pixels * 32.0))});
    }
}

void read_guides(const svg::XmlNode& image, Document& document, double x_resolution, double y_resolution) {
    const svg::XmlNode* guides = first_child(image, "guides");
    if (guides == nullptr) {
        return;
    }
    // A horizontal guide is placed by its height on the canvas, so it needs the vertical
    // resolution, and a vertical guide the horizontal one. Swapping them only shows in images
    // whose two resolutions differ.
    read_guide_list(first_child(*guides, "horizontalGuides"), GuideOrientation::horizontal, y_resolution, document);
    read_guide_list(first_child(*guides, "verticalGuides"), GuideOrientation::vertical, x_resolution, document);
}

// Copies one stored selection into a canvas-sized gray channel, cropped to the canvas. The mask
// must hold a selection; `masks_to_channels` checks that and charges the budget before calling.
void add_selection_channel(const Node& node, const MaskNode& mask, Document& document,
                           std::vector<std::string>& names) {
    const RawImage& selection = *mask.selection;
    PixelBuffer pixels(document.width(), document.height(), PixelFormat::gray8());
    // Canvas pixels outside the stored rectangle keep the selection's default value, or 0 when
    // none was stored, so the fill has to come before the rows are copied.
    pixels.clear(selection.default_pixel.empty() ? 0 : selection.default_pixel[0]);
    const int left = std::max(selection.x, 0);
    // Summed in 64 bits because x plus width may exceed 32. With x = -10, width 30 and a canvas
    // 100 wide, left is 0 and right is 20: each row skips 10 source bytes and copies 20.
    const int right = std::min<std::int64_t>(std::int64_t{selection.x} + selection.width, document.width());
    std::uint8_t* target = pixels.data().data();
    const auto canvas_width = static_cast<std::size_t>(document.width());
    // When the selection lies wholly beside the canvas, right is not above left and no row is
    // copied; without that test the byte count would go negative and wrap to a huge size.
    for (int row = 0; row < selection.height && right > left; ++row) {
        const std::int64_t y = std::int64_t{selection.y} + row;
        if (y < 0 || y >= document.height()) {
            continue;
        }
        const std::size_t source = static_cast<std::size_t>(row) * static_cast<std::size_t>(selection.width) +
                                   static_cast<std::size_t>(left - selection.x);
        std::memcpy(target + static_cast<std::size_t>(y) * canvas_width + static_cast<std::size_t>(left),
                    selection.pixels.data() + source, static_cast<std::size_t>(right - left));
    }
    std::string name = node.name + " " + mask.name;
    const std::uint64_t id = document.allocate_channel_id();
    document.add_channel(DocumentChannel(id, name, DocumentChannelKind::alpha, std::move(pixels)));
    names.push_back(std::move(name));
}

// Each channel is canvas-sized whatever its stored selection, so it is
// charged to the read's budget: a tiny file cannot claim 53 full canvases.
void masks_to_channels(const std::vector<Node>& nodes, ReadState& state, Document& document,
                       std::vector<std::string>& names) {
    const std::uint64_t canvas = std::uint64_t(document.width()) * std::uint64_t(document.height());
    for (const Node& node : nodes) {
        for (const MaskNode& mask : node.masks) {
            // The cap counts the channels already in the document, and it is tested before the
            // budget, so a mask beyond it costs nothing.
            if (mask.kind != MaskKind::selection || !mask.selection || document.channels().size() >= kMaxChannels) {
                continue;
            }
            // A 4000 by 3000 canvas costs 12,000,000 pixels per mask, however small the stored
            // selection. The budget here is what layer decoding left over.
            if (state.pixel_budget < canvas) {
                add_unique(state.list(NoticeList::unreadable_pixels), node.name + " / " + mask.name + " (too large)");
                continue;
            }
            state.pixel_budget -= canvas;
            add_selection_channel(node, mask, document, names);
        }
        // A node's own masks come before those of its children, so channels appear in tree order
        // from the parent down.
        masks_to_channels(node.children, state, document, names);
    }
}

// Gathers the masks that have no counterpart in the document, for the warnings alone. Selection
// masks are not listed here, since they become channels.
void list_left_out_masks(const std::vector<Node>& nodes, std::vector<std::string>& out) {
    for (const Node& node : nodes) {
        for (const MaskNode& mask : node.masks) {
            if (mask.kind == MaskKind::transform || mask.kind == MaskKind::colorize || mask.kind == MaskKind::other) {
                add_unique(out, node.name + " / " + mask.name + " (" + mask.node_type + ")");
            }
        }
        list_left_out_masks(node.children, out);
    }
}

// The merged image as a canvas-sized layer, or an empty "Layer 1".
void add_fallback_layer(ReadState& state, Document& document) {
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto merged = state.archive->extract("mergedimage.png", kLargeEntryCap);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The image decoder takes its length as an int, so larger entries are refused before the cast.
    // The signature test keeps it from trying the other image formats it knows.
    if (merged && merged->size() > sizeof kPngSignature &&
        merged->size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
        std::memcmp(merged->data(), kPngSignature, sizeof kPngSignature) == 0) {
        const auto length = static_cast<int>(merged->size());
        // Only the header is read here, so the size limits and the budget are applied before the
        // decoder allocates memory for the full image.
        if (stbi_info_from_memory(merged->data(), length, &width, &height, &channels) != 0 && width > 0 &&
            width <= kMaxMergedSide && height > 0 && height <= kMaxMergedSide) {
            const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
            if (pixels <= std::min(state.pixel_budget, kMaxMergedPixels)) {
                // Charged before decoding and not returned, even if decoding fails or the size
                // turns out not to match the canvas.
                state.pixel_budget -= pixels;
                // The final 4 forces RGBA output whatever the file stores, which is what makes the
                // copy of `pixels * 4` bytes below correct.
                if (stbi_uc* decoded = stbi_load_from_memory(merged->data(), length, &width, &height, &channels, 4)) {
                    // The merged image is neither scaled nor cropped. One of another size is freed
                    // and the empty layer at the end is used instead.
                    const bool fits = width == document.width() && height == document.height();
                    if (fits) {
                        PixelBuffer buffer(width, height, PixelFormat::rgba8());
                        std::memcpy(buffer.data().data(), decoded, static_cast<std::size_t>(pixels) * 4);
                        stbi_image_free(decoded);
                        // The decoded pixels are 8-bit, so a deeper document needs them converted
                        // to its own depth, while an 8-bit one takes the buffer over by move.
                        document.add_pixel_layer(
                            "Background",
                            document.format().depth == BitDepth::u8
                                ? std::move(buffer)
                                : convert_pixel_buffer_depth(buffer, document.format().depth, SampleKind::color));
                        return;
                    }
                    stbi_image_free(decoded);
                }
            }
        }
    }
    document.add_pixel_layer("Layer 1", PixelBuffer(document.width(), document.height(), document.format()));
}

// Pairs the opening words of a warning with the ReadState list that supplies its names.
struct SummaryLine {
    const char* text;
    NoticeList list;
};

// The notices drawn from the read state's lists, in the order they are shown.
constexpr SummaryLine kListNotices[] = {
    {"Krita blend modes Velmor does not have opened as Normal: ", NoticeList::unmatched_blend_modes},
    {"Krita blend modes opened as the nearest Velmor mode: ", NoticeList::nearest_blend_modes},
    {"Layers whose pixels could not be read opened empty: ", NoticeList::unreadable_pixels},
    {"Layers in a color space Velmor cannot read opened empty: ", NoticeList::unreadable_color_spaces},
    {"Krita layer types Velmor does not have opened as empty layers: ", NoticeList::unsupported_layer_types},
    {"Krita filters Velmor has no adjustment for were left out: ", NoticeList::filters_left_out},
    {"Krita filters opened as the nearest Velmor adjustment: ", NoticeList::nearest_filters},
    {"Krita fill layers Velmor cannot draw opened as empty layers: ", NoticeList::undrawable_fills},
    {"Several transparency masks were combined into one layer mask: ", NoticeList::combined_transparency_masks},
    {"Layers below an Inherit Alpha layer were grouped as \"Inherit Alpha base\" so the layer clips to all of "
     "them, as in Krita: ",
     NoticeList::inherit_alpha_bases},
    {"Groups with Inherit Alpha were merged into one clipped layer (Velmor cannot clip a group): ",
     NoticeList::merged_inherit_alpha_groups},
    {"Krita filter masks Velmor has no adjustment for were applied to the layer's pixels: ",
     NoticeList::applied_filter_masks},
    {"Krita filter layers Velmor has no adjustment for opened as filtered copies of the layers below: ",
     NoticeList::filtered_copy_layers},
    {"Pass-through groups whose bottom layer inherits alpha opened as their layers, so it clips to the layers "
     "below: ",
     NoticeList::inlined_pass_through_groups},
    {"Inherit Alpha layers with nothing below them in their group opened unclipped: ",
     NoticeList::unclipped_inherit_alpha},
    {"Clone layers opened as copies of their source layer: ", NoticeList::cloned_layers},
    {"File layers were loaded from their files as pixel layers: ", NoticeList::loaded_file_layers},
    {"File layers whose file was not found opened empty: ", NoticeList::missing_file_layers},
    {"File layers on a network server Velmor was not allowed to open opened empty: ",
     NoticeList::blocked_file_layers},
    {"Layer styles that are missing from the file were left out: ", NoticeList::missing_styles},
    {"Layer styles: ", NoticeList::style_notes},
    {"Vector layers: ", NoticeList::vector_layer_notes},
};

// The text and at most 50 entries, then "…".
void append_list_notice(std::vector<std::string>& warnings, const char* text, const std::vector<std::string>& list) {
    // An empty list gives no warning at all, so callers can pass every list without checking it
    // first.
    if (list.empty()) {
        return;
    }
    std::string notice = text;
    // With 60 names, the first 50 are joined by commas and the ellipsis stands for the other ten.
    const std::size_t shown = std::min(list.size(), kMaxNoticeNames);
    for (std::size_t index = 0; index < shown; ++index) {
        if (index > 0) {
            notice += ", ";
        }
        notice += list[index];
    }
    if (list.size() > shown) {
        notice += ", \u2026";
    }
    warnings.push_back(std::move(notice));
}

void append_notices(std::vector<std::string>& warnings, ReadState& state, bool servers_reported,
                    const std::vector<std::string>& left_out_masks, const std::vector<std::string>& channel_names) {
    for (const SummaryLine& line : kListNotices) {
        // When the caller collects refused servers itself, it already has them to report, so this
        // notice would tell the user the same thing twice.
        if (line.list == NoticeList::blocked_file_layers && servers_reported) {
            continue;
        }
        append_list_notice(warnings, line.text, state.list(line.list));
    }
    append_list_notice(warnings, "Krita masks Velmor does not have were left out: ", left_out_masks);
    append_list_notice(warnings, "Selection masks opened as alpha channels: ", channel_names);
    if (state.has_animation) {
        warnings.emplace_back("Animated layers opened at the current frame; their other frames were left out");
    }
    if (state.has_gray) {
        warnings.emplace_back("Grayscale layers opened as RGB");
    }
    if (state.has_cmyk) {
        warnings.emplace_back("CMYK layers were converted to RGB through their color profile");
    }
    if (state.has_lab) {
        warnings.emplace_back("Lab layers were converted to RGB");
    }
}

}  // namespace

// Reads the first ZIP local header directly, without opening the archive: compression method at
// offset 8, name length at 26, extra field length at 28, name at 30. The minimum of 57 is the
// 30-byte header, the 8 letters of "mimetype" and the 19 of the media type.
bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 57 || bytes[0] != 0x50 || bytes[1] != 0x4B || bytes[2] != 0x03 || bytes[3] != 0x04 ||
        little_u16(bytes, 8) != 0 || little_u16(bytes, 26) != 8 || std::memcmp(bytes.data() + 30, "mimetype", 8) != 0) {
        return false;
    }
    // The content follows the name and the extra field. With no extra field it starts at 38; with
    // one of 4 bytes, at 42, hence the second size check.
    const std::size_t start = 38 + std::size_t{little_u16(bytes, 28)};
    return bytes.size() >= start + kMimetype.size() &&
           std::memcmp(bytes.data() + start, kMimetype.data(), kMimetype.size()) == 0;
}

const std::vector<std::string>& kra_extensions() {
    static const std::vector<std::string> extensions = {".kra", ".krz"};
    return extensions;
}

std::uint64_t pixel_budget_for_memory(std::uint64_t memory_budget_bytes) noexcept {
    return formats::decoded_pixel_budget_for_memory(memory_budget_bytes, kMaxDecodedPixels);
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings,
                          const std::filesystem::path& base_folder,
                          const std::function<bool(const std::string&)>& allow_server,
                          std::vector<std::string>* refused_servers, std::uint64_t pixel_budget) {
    // Tested ahead of the ZIP reader so that a file of another kind is reported as not being Krita
    // rather than as a damaged archive.
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') {
        throw read_error(kNotKrita);
    }
    static const formats::ZipReaderMessages messages{
        "The Krita file is damaged: its zip directory is missing or cut short", kTooLarge,
        "The Krita file uses zip features Velmor cannot read (encryption or an unknown compression)",
        "The Krita file is damaged: an entry cannot be unpacked"};
    formats::ZipEntryReader archive(std::as_bytes(bytes), messages,
                                    formats::ZipReaderLimits{kLargeEntryCap, std::uint64_t{1} << 32, 200000});

    // A missing "mimetype" entry is accepted and leaves the decision to `maindoc.xml`; one that is
    // present must match once trailing spaces and line ends are trimmed.
    if (const auto mimetype = archive.extract("mimetype", 4096)) {
        std::string_view text(reinterpret_cast<const char*>(mimetype->data()), mimetype->size());
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
            text.remove_suffix(1);
        }
        if (text != kMimetype) {
            throw read_error(kNotKrita);
        }
    }
    const auto maindoc = archive.extract("maindoc.xml", kSmallEntryCap);
    if (!maindoc) {
        throw read_error(kNotKrita);
    }
    svg::XmlNode root;
    try {
        // Whatever the parser throws is replaced by the one damaged-document message, so its own
        // wording does not reach the user.
        root = svg::parse_xml(*maindoc);
    } catch (const std::exception&) {
        throw read_error(kDamagedXml);
    }
    const svg::XmlNode* image = local_name(root) == "DOC" ? first_child(root, "IMAGE") : nullptr;
    if (image == nullptr) {
        throw read_error(kDamagedXml);
    }

    ReadState state;
    state.archive = &archive;
    // A caller can lower the budget but not raise it above the fixed maximum.
    state.pixel_budget = std::min(pixel_budget, kMaxDecodedPixels);
    // A missing size attribute becomes 0 and is then refused along with zero and negative sizes,
    // so the multiplication below works on positive numbers only.
    state.width = attribute_int(*image, "width", 0);
    state.height = attribute_int(*image, "height", 0);
    if (state.width <= 0 || state.height <= 0) {
        throw read_error(kDamagedXml);
    }
    // Stricter than the format allows: a canvas is refused before anything
    // of its size is allocated.
    if (std::uint64_t(state.width) * std::uint64_t(state.height) > kMaxCanvasPixels) {
        throw read_error(kTooLarge);
    }
    state.x_resolution = read_resolution(*image, "x-res");
    state.y_resolution = read_resolution(*image, "y-res");
    const std::string* space = image->attribute("colorspacename");
    state.color_space = parse_color_space(space != nullptr ? std::string_view(*space) : "RGBA");
    const std::string* image_name = image->attribute("name");
    state.image_folder = choose_image_folder(image_name != nullptr ? *image_name : std::string(), archive.entry_names());
    if (const svg::XmlNode* animation = first_child(*image, "animation")) {
        if (const svg::XmlNode* time = first_child(*animation, "currentTime")) {
            state.current_time = attribute_int(*time, "value", 0);
        }
    }
    // The path needs the image folder chosen above. A file without a profile is still read, with
    // the profile left as it was.
    if (auto profile = archive.extract(state.image_folder + "annotations/icc", kSmallEntryCap)) {
        state.profile = std::move(*profile);
    }

    std::vector<Node> nodes;
    if (const svg::XmlNode* layers = first_child(*image, "layers")) {
        read_layers(*layers, nodes, state, nullptr, 0);
    }
    decide_linear(nodes, state);
    inline_pass_through_groups(nodes, state);
    BitDepth depth = BitDepth::u8;
    bool converted_to_8_bits = false;
    // One depth serves the whole document, and float wins over 16-bit: a file with both opens as
    // 32-bit float. With deep editing off it stays at 8 bits and the flag adds a warning at the
    // end. This has to precede decoding, which takes the depth.
    if (state.has_float || state.has_16_bit) {
        if (deep_editing_enabled()) {
            depth = state.has_float ? BitDepth::f32 : BitDepth::u16;
        } else {
            converted_to_8_bits = true;
        }
    }
    decode_paint_layers(nodes, depth, state);

    Document document(state.width, state.height, with_bit_depth(PixelFormat::rgba8(), depth));
    document.color_state().depth = depth;
    document.print_settings().horizontal_resolution = state.x_resolution;
    document.print_settings().vertical_resolution = state.y_resolution;
    // The embedded profile is kept only for an RGB image whose profile needs conversion; for other
    // colour models it would not describe the RGB pixels of this document.
    if (state.color_space.model == ColorModel::rgba && rgb_profile_needs_conversion(state.profile)) {
        document.color_state().icc_profile = state.profile;
    }
    BuildState build{document, depth, state, base_folder, allow_server, refused_servers, {}, {}, {}, {}, false, false};
    std::set<std::string> style_uuids;
    // `style_uuids` starts empty and passes through `index_nodes` first; calling `read_styles`
    // before it would hand over an empty set.
    index_nodes(nodes, build, style_uuids);
    read_styles(state, build, style_uuids);
    for (Layer& layer : build_list(nodes, build)) {
        document.add_layer(std::move(layer));
    }
    read_guides(*image, document, state.x_resolution, state.y_resolution);
    std::vector<std::string> channel_names;
    // Runs after the layers are decoded, so layers have first claim on the budget and channels
    // share what remains.
    masks_to_channels(nodes, state, document, channel_names);
    // A last resort that keeps the document from opening without a layer. It adds straight to the
    // document, so it must come after the built layers are in place.
    if (document.layers().empty()) {
        add_fallback_layer(state, document);
    }
    // Set only now because the layer it names has to be in the document already.
    if (build.active_layer) {
        document.set_active_layer(*build.active_layer);
    }
    if (warnings != nullptr) {
        std::vector<std::string> left_out_masks;
        list_left_out_masks(nodes, left_out_masks);
        append_notices(*warnings, state, refused_servers != nullptr, left_out_masks, channel_names);
        if (converted_to_8_bits) {
            warnings->emplace_back("16-bit and 32-bit layers were converted to 8 bits per channel");
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* warnings) {
    // Linked files are looked up from the document's own folder. No server callback is given and
    // refused servers are not collected, so blocked file layers show up among the warnings
    // instead.
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "Krita");
    return read(bytes, warnings, path.parent_path(), {}, nullptr);
}

}  // namespace velmor::kra
