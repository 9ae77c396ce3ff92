#pragma once

// What the steps of one Krita read share: the read state, the layer tree
// of "maindoc.xml" with its masks, and the helpers every step uses.

#include "core/adjust/adjustment_settings.h"
#include "core/color/icc_transform.h"
#include "core/vector/vector_content.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "formats/kra/kra_tiles.h"
#include "formats/presets/asl_file.h"
#include "formats/svg/xml_parser.h"
#include "formats/zip/zip_entry_reader.h"

#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <map>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::kra::detail {

inline constexpr const char* kNotKrita = "This file is not a Krita document";
inline constexpr const char* kDamagedXml = "The Krita layer list (maindoc.xml) is damaged or not valid XML";
inline constexpr const char* kTooLarge = "The Krita file is too large to open";

inline constexpr std::uint64_t kSmallEntryCap = 67108864;  // profiles, keyframes, configurations, vectors
inline constexpr std::uint64_t kLargeEntryCap = 2147483647;  // pixel data

// The lists behind the notices, in the order the read state keeps them.
enum class NoticeList : std::size_t {
    unmatched_blend_modes,
    nearest_blend_modes,
    unreadable_pixels,
    unreadable_color_spaces,
    unsupported_layer_types,
    filters_left_out,
    nearest_filters,
    undrawable_fills,
    combined_transparency_masks,
    inherit_alpha_bases,
    unclipped_inherit_alpha,
    inlined_pass_through_groups,
    applied_filter_masks,
    filtered_copy_layers,
    merged_inherit_alpha_groups,
    cloned_layers,
    missing_file_layers,
    blocked_file_layers,
    loaded_file_layers,
    vector_layer_notes,
    missing_styles,
    style_notes,
    count,
};

struct ReadState {
    formats::ZipEntryReader* archive = nullptr;
    std::string image_folder;  // ends in "/"
    std::vector<std::uint8_t> profile;
    ColorSpace color_space;
    std::uint64_t pixel_budget = 0;
    int width = 0;
    int height = 0;
    double x_resolution = 72.0;
    double y_resolution = 72.0;
    int current_time = 0;
    int layers_seen = 0;
    std::array<std::vector<std::string>, static_cast<std::size_t>(NoticeList::count)> notices;
    bool has_float = false;
    bool has_16_bit = false;
    bool has_gray = false;
    bool has_cmyk = false;
    bool has_lab = false;
    bool has_animation = false;
    // By profile bytes; an empty entry is tried again.
    std::map<std::string, std::optional<CmykToRgbTransform>> cmyk_transforms;

    [[nodiscard]] std::vector<std::string>& list(NoticeList which) {
        return notices[static_cast<std::size_t>(which)];
    }
    // image_folder + "layers/"
    [[nodiscard]] std::string layers_folder() const { return image_folder + "layers/"; }
};

// A filter or generator configuration: its id, version and parameters.
struct FilterConfig {
    std::string name;
    int version = 0;
    std::map<std::string, std::string> params;

    [[nodiscard]] const std::string* find(const std::string& key) const;
    // The value read as a number, else the fallback.
    [[nodiscard]] double number(const std::string& key, double fallback) const;
    // True for exactly "true" or "1"; the fallback when absent.
    [[nodiscard]] bool flag(const std::string& key, bool fallback) const;
};

// Throws the XML parser's std::runtime_error for text that is not XML.
[[nodiscard]] FilterConfig parse_filter_config(std::string name, std::span<const std::uint8_t> bytes);
// The adjustment that stands for the filter, none when Velmor has none;
// `nearest` tells that it only approximates Krita's filter.
[[nodiscard]] std::optional<AdjustmentSettings> adjustment_from_filter(const FilterConfig& config, bool& nearest,
                                                                       BlendMode& blend_mode);

enum class MaskKind : std::uint8_t { transparency = 0, filter = 1, selection = 2, transform = 3, colorize = 4, other = 5 };

struct MaskNode {
    MaskKind kind = MaskKind::other;
    std::string node_type;
    std::string name = "Mask";
    std::string file_name;
    std::string filter_name;
    int x = 0;
    int y = 0;
    bool visible = true;
    std::optional<RawImage> selection;
    std::optional<FilterConfig> filter;
};

enum class NodeKind : std::uint8_t {
    paint = 0,
    group = 1,
    shape = 2,
    adjustment = 3,
    generator = 4,
    clone = 5,
    file = 6,
    other = 7,
};

struct SampleSource {
    ColorSpace color_space;
    std::vector<std::uint8_t> profile;
};

struct Node {
    NodeKind kind = NodeKind::other;
    std::string node_type;
    std::string name;
    std::string uuid;
    std::string file_name;
    std::string data_file;
    std::string composite_op = "normal";
    std::string layer_style;
    std::string clone_from_uuid;
    std::string clone_from;
    std::string source;
    std::string filter_name;
    int x = 0;
    int y = 0;
    float opacity = 1.0f;
    bool visible = true;
    bool locked = false;
    bool alpha_locked = false;
    bool inherit_alpha = false;
    bool pass_through = false;
    bool selected = false;
    std::uint8_t restricted_channels = 0;
    int color_label = 0;
    SampleSource sample_source;
    std::vector<MaskNode> masks;
    std::vector<Node> children;
    bool linear = false;  // integer samples in linear light
    std::optional<RawImage> raw;
    std::optional<PixelBuffer> pixels;
    Rect pixel_bounds;
    bool opaque_cover = false;  // covers the canvas with full alpha
    std::vector<std::uint8_t> tile_data;
    std::optional<FilterConfig> filter;
    std::optional<RawImage> selection;
    std::vector<std::uint8_t> svg_data;
    std::vector<std::uint8_t> odg_data;

    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

struct Keyframe {
    std::string file;
    std::optional<std::pair<int, int>> offset;
};

[[nodiscard]] inline std::runtime_error read_error(const char* message) { return std::runtime_error(message); }

// Spaces stripped from both ends, then one number read from the start in
// the classic locale; nothing for empty, unreadable or non-finite text.
[[nodiscard]] std::optional<double> parse_number(std::string_view text);
// The attribute rounded half away from zero when it reads within ±300000,
// else the fallback.
[[nodiscard]] int attribute_int(const svg::XmlNode& element, std::string_view name, int fallback);
// The part of an element name after its last ':'.
[[nodiscard]] std::string_view local_name(const svg::XmlNode& element) noexcept;
// The first child element of that local name, or null.
[[nodiscard]] const svg::XmlNode* first_child(const svg::XmlNode& element, std::string_view name) noexcept;
// Appends the text unless an equal one is there.
void add_unique(std::vector<std::string>& list, std::string text);

// The layer list of maindoc.xml. Throws at a depth above 64.
void read_layers(const svg::XmlNode& layers, std::vector<Node>& out, ReadState& state, Node* parent, int depth);
[[nodiscard]] std::optional<Keyframe> current_keyframe(std::span<const std::uint8_t> bytes, int time);
void inline_pass_through_groups(std::vector<Node>& nodes, ReadState& state);

void read_mask_element(const svg::XmlNode& element, Node& owner, ReadState& state);
void read_channel_flags(std::string_view text, const ColorSpace& space, std::uint8_t& channel_bits, bool& alpha);
[[nodiscard]] std::optional<RawImage> read_selection(ReadState& state, const std::string& file_name, int x, int y,
                                                     std::string& error);

// Marks paint layers whose integer samples are linear light and records the
// sample kinds and colour models the document holds.
void decide_linear(std::vector<Node>& nodes, ReadState& state);
// A gray or RGB profile that maps middle gray to a bright sRGB gray.
[[nodiscard]] bool profile_is_linear(const SampleSource& source);
// Every paint layer's tiles, on parallel workers, within the read's budget,
// then each converted to RGBA at `depth`; throws "too large" when the
// declared tile counts or the canvas-sized layers exceed the budget.
void decode_paint_layers(std::vector<Node>& nodes, BitDepth depth, ReadState& state);

// Sharpen, unsharp mask, Gaussian blur and pixelize are drawn into pixels.
[[nodiscard]] bool krita_filter_is_applied(const FilterConfig& config);
// Filters 8-, 16- or 32-bit RGBA pixels in place; `area` places them in the
// document (pixelize's grid). False, changing nothing, for other filters,
// empty pixels or other formats.
bool apply_krita_filter(const FilterConfig& config, PixelBuffer& pixels, const Rect& area);
// The fill of a fill layer's generator: plain colours and the default gradient.
[[nodiscard]] std::optional<VectorFill> fill_from_generator(const FilterConfig& config);

// Ten significant digits in the classic locale, as "%g" chooses.
[[nodiscard]] std::string format_number(double value);
// The layers of a vector layer's SVG, its root fitted to the document's
// canvas, with new ids of the document. Throws "the vector data is not SVG"
// and the SVG importer's errors.
[[nodiscard]] std::vector<Layer> read_vector_layer(std::span<const std::uint8_t> bytes, Document& document,
                                                   std::vector<std::string>& warnings);
// The layers of a vector layer's OpenDocument drawing: its shapes through
// read_vector_layer, then one text layer per text frame awaiting its render.
// Throws "the vector data has no drawing" and the XML and SVG readers' errors.
[[nodiscard]] std::vector<Layer> read_odg_vector_layer(std::span<const std::uint8_t> bytes, Document& document,
                                                       std::vector<std::string>& warnings);

// Building the document's layers from the node tree.
struct BuildState {
    Document& document;
    BitDepth depth;
    ReadState& read;
    const std::filesystem::path& base_folder;
    const std::function<bool(const std::string&)>& allow_server;
    std::vector<std::string>* refused_servers = nullptr;
    std::map<std::string, psd::AslStyle> styles;  // by normalised uuid
    std::map<std::string, const Node*> nodes_by_uuid;
    std::map<std::string, const Node*> nodes_by_name;
    std::optional<std::uint64_t> active_layer;
    bool opaque_below = false;       // the list lies, through pass-through groups, above an opaque base
    bool node_opaque_below = false;  // the same for the node being built, its lower siblings counted
};

// Braces removed, letters lower-cased.
[[nodiscard]] std::string normalized_uuid(std::string text);
void index_nodes(const std::vector<Node>& nodes, BuildState& state, std::set<std::string>& style_uuids);
// The embedded style library: its patterns adopted, the global light set
// (the styles in use may agree on its angle), every style stored in the
// build state with the light applied.
void read_styles(ReadState& state, BuildState& build, const std::set<std::string>& style_uuids);
// The layers of one sibling list, index 0 at the bottom.
[[nodiscard]] std::vector<Layer> build_list(const std::vector<Node>& nodes, BuildState& state);

}  // namespace velmor::kra::detail
