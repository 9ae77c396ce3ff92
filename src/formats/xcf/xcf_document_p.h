#pragma once

// The GIMP reader's own records and steps: the byte source, property and
// parasite lists, layer, channel, effect and path records, the record tree,
// tile decoding and the layer building context.

#include "core/model/document.h"
#include "core/vector/vector_content.h"
#include "formats/xcf/xcf_effect_runner.h"
#include "formats/xcf/xcf_reader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor::xcf::detail {

class Unpacker;

// A compressed wrapper failed to unpack in the middle of a read. Not an
// ImportError, so that no step of the read takes it for damage of its own
// record and reads on: it ends the read, as a wrapper that cannot be
// unpacked does.
class WrapperDamage : public std::runtime_error {
public:
    explicit WrapperDamage(const std::string& what) : std::runtime_error(what) {}
};

// The plain XCF bytes of one read: the caller's, in place, or unpacked from
// a compressed wrapper only as far as the read has asked for them (the
// structure is read front to back, so damage stops the read before the
// rest of the stream is unpacked). Asking for bytes may unpack more, which
// moves the data: pointers into it are good until the next question.
// Unpacking happens on the reading thread only; the parallel tile decoders
// read ranges asked for before they start.
class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) noexcept;
    // `expected` bytes are reserved at once (the unpacked size is not known before the end).
    ByteSource(std::unique_ptr<Unpacker> unpacker, std::size_t expected);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Whether the file holds [offset, offset + length), unpacking as far as
    // needed. Throws WrapperDamage, SizeLimitError past the unpacked-size
    // limit, OperationCancelled when the reading thread's caller gives up.
    [[nodiscard]] bool holds(std::uint64_t offset, std::uint64_t length) const;
    // offset + length, or the end of the file when that comes first.
    [[nodiscard]] std::uint64_t end_within(std::uint64_t offset, std::uint64_t length) const;
    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }

private:
    void unpack_to(std::uint64_t end) const;

    mutable std::vector<std::uint8_t> unpacked_;
    mutable std::unique_ptr<Unpacker> unpacker_;  // null once the stream has ended or failed
    mutable std::exception_ptr failure_;          // thrown again by every later question
    mutable const std::uint8_t* data_ = nullptr;
    mutable std::uint64_t size_ = 0;
};

// The byte source of one read and the file's version; copies share the source.
struct Reader {
    const ByteSource* source = nullptr;
    std::int32_t version = 0;

    // Throws ImportError when the file does not hold the range.
    void need(std::uint64_t offset, std::uint64_t length) const;
    [[nodiscard]] bool holds(std::uint64_t offset, std::uint64_t length) const {
        return source->holds(offset, length);
    }
    [[nodiscard]] std::uint64_t end_within(std::uint64_t offset, std::uint64_t length) const {
        return source->end_within(offset, length);
    }
    // The file's bytes; good for a range `need` or `holds` has granted until the next question.
    [[nodiscard]] const std::uint8_t* bytes() const noexcept { return source->data(); }
    // A copy of the range, which must have been granted.
    [[nodiscard]] std::vector<std::uint8_t> copy(std::uint64_t offset, std::uint64_t length) const;
    [[nodiscard]] std::uint32_t u32_at(std::uint64_t offset) const;
    [[nodiscard]] std::uint8_t pointer_width() const noexcept { return version <= 10 ? 4 : 8; }
};

// A cursor end that is the end of the file, wherever that turns out to be.
inline constexpr std::uint64_t kToFileEnd = ~std::uint64_t{0};

// A read position inside a bounded region of the file.
struct Cursor {
    const Reader* reader = nullptr;
    std::uint64_t pos = 0;
    std::uint64_t end = 0;

    void need(std::uint64_t length) const;
    // Whether `length` more bytes lie within the region and the file.
    [[nodiscard]] bool holds(std::uint64_t length) const;
    [[nodiscard]] std::uint8_t u8();
    [[nodiscard]] std::uint32_t u32();
    [[nodiscard]] std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    [[nodiscard]] float f32();
    [[nodiscard]] std::uint64_t pointer();
    [[nodiscard]] std::string string();
    void skip(std::uint64_t length);
    // Within a bounded region; a region to the end of the file asks `holds` instead.
    [[nodiscard]] std::uint64_t left() const noexcept { return pos >= end ? 0 : end - pos; }
};

struct Property {
    std::uint32_t id = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Parasite {
    std::string name;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> data;
};

enum class Notice : std::uint8_t {
    damaged_pixels = 0,
    blend_space = 1,
    missing_mode = 2,
    floating_placed = 3,
    floating_dropped = 4,
    painted_text = 5,
    unreadable_text = 6,
    vector_as_pixels = 7,
    link_layer = 8,
    float_at_16 = 9,
    converted_to_8 = 10,
    partial = 11,
    backdrop_masks = 12,
    composite_approximated = 13,
    erase_groups = 14,
    effects_applied = 15,
    clipping_masks = 16,
    text_outline = 17,
    text_outline_pixels = 18,
    linear_composite = 19,
};

[[nodiscard]] const char* notice_text(Notice notice) noexcept;

// Sample type and tone curve of the image precision.
enum class Component : std::uint8_t { u8 = 0, u16 = 1, u32 = 2, half = 3, f32 = 4, f64 = 5 };
enum class Compression : std::uint8_t { none = 0, rle = 1, zlib = 2 };

[[nodiscard]] std::uint32_t component_bytes(Component component) noexcept;

struct SrgbColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

struct VectorLayerRecord {
    bool modified = false;
    std::uint32_t path_tattoo = 0;
    bool fill_enabled = false;
    bool stroke_enabled = false;
    std::uint32_t fill_style = 0;
    std::optional<SrgbColor> fill_color;
    std::uint32_t stroke_style = 0;
    std::optional<SrgbColor> stroke_color;
    float stroke_width = 0.0f;
    std::uint32_t cap_style = 0;
    std::uint32_t join_style = 0;
    float miter_limit = 0.0f;
    std::vector<float> dashes;
};

struct ChannelRecord {
    std::uint64_t offset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string name;
    float opacity = 1.0f;
    bool visible = false;
    bool is_selection = false;
    bool active = false;
    bool show_masked = false;
    RgbColor color{0, 0, 0};
    std::uint64_t hierarchy_offset = 0;
};

struct EffectArgument {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> value;
};

struct EffectRecord {
    std::string name;
    std::string operation;
    bool visible = true;
    float opacity = 1.0f;
    std::uint32_t mode = 28;
    std::int32_t blend_space = 0;
    std::int32_t region = 1;
    bool unclipped = false;
    std::vector<EffectArgument> arguments;
    std::uint64_t mask_offset = 0;
};

struct LayerRecord {
    std::uint64_t offset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t type = 0;
    std::string name;
    float opacity = 1.0f;
    bool visible = true;
    bool lock_alpha = false;
    bool lock_content = false;
    bool lock_position = false;
    bool apply_mask = true;
    bool has_apply_mask = false;
    bool active = false;
    bool is_group = false;
    bool expanded = true;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::uint32_t mode = 0;
    bool has_mode = false;
    bool stack_base = false;
    std::int32_t composite_mode = 0;
    std::int32_t composite_space = 0;
    std::int32_t blend_space = 0;
    std::int32_t color_tag = 0;
    std::uint32_t text_layer_flags = 0;
    bool is_vector_layer = false;
    std::optional<VectorLayerRecord> vector;
    bool is_link_layer = false;
    std::optional<std::uint64_t> floating_target;
    std::vector<std::uint32_t> item_path;
    std::vector<Parasite> parasites;
    std::uint64_t hierarchy_offset = 0;
    std::optional<ChannelRecord> mask;
    std::vector<EffectRecord> effects;
};

struct Node {
    std::uint64_t index = 0;
    std::vector<Node> children;
};

struct PathPoint {
    bool anchor = false;
    double x = 0.0;
    double y = 0.0;
};

struct PathStroke {
    bool closed = false;
    std::vector<PathPoint> points;
};

struct PathRecord {
    std::string name;
    std::uint32_t tattoo = 0;
    std::vector<PathStroke> strokes;
};

struct DecodeStats {
    std::atomic<std::uint64_t> damaged{0};
};

// What the layer building steps share within one read.
struct Build {
    Reader reader;
    std::uint8_t base_type = 0;
    Component component = Component::u8;
    std::uint8_t trc = 1;
    BitDepth depth = BitDepth::u8;
    Compression compression = Compression::none;
    std::vector<RgbColor> colormap;
    double resolution = 72.0;
    Document* document = nullptr;
    DecodeStats stats;
    std::set<Notice> notices;
    std::uint64_t decoded_bytes = 0;
    std::uint64_t decoded_byte_limit = 0;
    std::uint64_t active_layer_id = 0;
    bool has_active_layer = false;
    std::unordered_map<std::uint64_t, int> composite_modes;
    std::set<std::uint64_t> erase_layers;
    std::unordered_map<std::uint32_t, const PathRecord*> vector_paths;
    std::set<std::string> skipped_effects;
    // Taken once per read: a runner installed meanwhile does not reach it.
    std::shared_ptr<const EffectRunner> runner;
    bool partial = false;
};

// Structure (xcf_structure.cpp).
[[nodiscard]] std::vector<Property> read_properties(const Reader& reader, Cursor& cursor);
[[nodiscard]] std::vector<Parasite> read_parasites(const Reader& reader, const Property& property);
[[nodiscard]] Document read_document(const ByteSource& source, std::vector<std::string>& notices);

// Records (xcf_records.cpp).
[[nodiscard]] LayerRecord read_layer(const Reader& reader, std::uint64_t offset);
[[nodiscard]] ChannelRecord read_channel(const Reader& reader, std::uint64_t offset);
[[nodiscard]] std::optional<SrgbColor> read_gegl_color(Cursor& cursor);
// A GEGL colour: a babl format name and one pixel's bytes; none for a format
// it does not know.
[[nodiscard]] std::optional<SrgbColor> gegl_color_to_srgb(std::string_view format, std::span<const std::uint8_t> pixel);
[[nodiscard]] std::vector<Node> build_record_tree(const std::vector<LayerRecord>& records, bool& partial);

// Paths (xcf_paths.cpp). Each appends to `paths`.
[[nodiscard]] PathStroke read_bezier_stroke(Cursor& cursor);
void read_old_paths(const Reader& reader, const Property& property, std::vector<PathRecord>& paths);
void read_vector_paths(const Reader& reader, const Property& property, std::vector<PathRecord>& paths);
[[nodiscard]] PathRecord read_path_item(const Reader& reader, std::uint64_t offset);

// Pixels (xcf_tiles.cpp).
struct ConvertContext {
    std::uint8_t base_type = 0;
    bool has_alpha = false;
    Component component = Component::u8;
    std::uint8_t trc = 1;
    BitDepth depth = BitDepth::u8;
    const std::vector<RgbColor>* colormap = nullptr;
};

struct TileJob {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[nodiscard]] std::vector<TileJob> level_tiles(const Reader& reader, std::uint64_t hierarchy_offset,
                                               std::uint32_t width, std::uint32_t height, std::uint32_t bpp);
[[nodiscard]] bool decode_tile(const Reader& reader, const TileJob& job, std::uint32_t bpp,
                               Compression compression, std::vector<std::uint8_t>& out);
[[nodiscard]] PixelBuffer decode_color_drawable(const Reader& reader, std::uint64_t hierarchy_offset,
                                                std::uint32_t width, std::uint32_t height,
                                                const ConvertContext& context, Compression compression,
                                                DecodeStats& stats);
[[nodiscard]] PixelBuffer decode_coverage_drawable(const Reader& reader, const ChannelRecord& channel,
                                                   Component component, BitDepth depth, Compression compression,
                                                   DecodeStats& stats);
void account(Build& build, std::uint64_t width, std::uint64_t height);
// The bytes the drawables and working planes of one read may take.
[[nodiscard]] std::uint64_t decoded_byte_budget(const Build& build) noexcept;
void run_in_parallel(std::uint64_t count, const std::function<void(std::uint64_t)>& work);

// Layers (xcf_layers.cpp).
struct ModeMapping {
    BlendMode mode = BlendMode::normal;
    std::uint8_t notice = 0;  // 0 none, 1 or 2
};

[[nodiscard]] ModeMapping map_mode(std::uint32_t gimp_mode, bool is_group, std::int32_t blend_space) noexcept;
void mark_stack_bases(std::vector<LayerRecord>& records, const std::vector<Node>& nodes, bool base);
// Whether GIMP composites the record onto what lies below it in linear
// light, where the document's 8- and 16-bit stored values differ: a visible
// layer or isolated group above the bottom of its stack (after
// mark_stack_bases) that can be partly transparent, whose composite space
// is linear or, left to the mode, a mode that defaults to linear.
[[nodiscard]] bool composites_in_linear_light(const LayerRecord& record) noexcept;
[[nodiscard]] std::vector<Layer> build_layers(Build& build, const std::vector<LayerRecord>& records,
                                              const std::vector<Node>& nodes,
                                              std::unordered_map<std::uint64_t, std::uint64_t>& ids);
[[nodiscard]] Layer build_layer(Build& build, const LayerRecord& record);
[[nodiscard]] bool insert_above(std::vector<Layer>& layers, std::uint64_t id, Layer& layer);

// Erase layers and clipping to the backdrop (xcf_erase_clip.cpp).

// The union of the alpha of everything composited so far in one stack,
// row-major over the canvas, 0..1.
struct AlphaPlane {
    int width = 0;
    int height = 0;
    std::vector<float> alpha;
};

struct ClipPass {
    Build* build = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t masks_made = 0;
    std::uint64_t clipped = 0;
    std::uint64_t disabled_masks = 0;
    std::uint64_t approximated = 0;
};

// The float count of a width × height × channels working plane; throws
// SizeLimitError past either limit.
[[nodiscard]] std::uint64_t checked_float_plane(std::int64_t width, std::int64_t height, std::uint64_t channels,
                                                std::uint64_t byte_limit, std::uint64_t pixel_limit);
// A zero canvas plane, charged to the read's budget before it is made.
[[nodiscard]] AlphaPlane charged_plane(Build& build, int width, int height);
void convert_erase_layers(Build& build, std::vector<Layer>& layers, bool isolated);
void clip_pass(ClipPass& pass, std::vector<Layer>& layers, AlphaPlane& below, bool& drawn);

// Layer effects (xcf_effects.cpp, xcf_blur.cpp, xcf_effect_runner.cpp).

// An effect's decoded mask: 8-bit coverage, with the position of the layer's
// pixel (0, 0) inside it.
struct EffectMask {
    PixelBuffer coverage;
    std::int64_t offset_x = 0;
    std::int64_t offset_y = 0;
};

// The mask strength of layer pixel (x, y), 0 outside the mask.
[[nodiscard]] float effect_mask_strength(const EffectMask& mask, std::int64_t x, std::int64_t y);
// Applies the record's visible effects to the built layer, last record first.
void apply_effects(Build& build, const LayerRecord& record, Layer& layer);
[[nodiscard]] std::optional<EffectMask> effect_mask(Build& build, const EffectRecord& effect, const Layer& layer);
[[nodiscard]] std::string config_text(const EffectRecord& effect);
[[nodiscard]] double effect_number(const EffectRecord& effect, std::string_view name, double fallback);
[[nodiscard]] double config_number(const std::vector<std::pair<std::string, std::string>>& forms, std::size_t start,
                                   std::string_view name, double fallback);
// The first argument of that name, or null.
[[nodiscard]] const EffectArgument* find_argument(const EffectRecord& effect, std::string_view name);
// The argument's first four bytes, big-endian; none when it holds fewer.
[[nodiscard]] std::optional<std::uint32_t> argument_word(const EffectArgument& argument);
// A signed, unsigned or finite float argument of at least four bytes.
[[nodiscard]] std::optional<double> typed_number(const EffectRecord& effect, std::string_view name);
// An integer, boolean, enumeration or unsigned argument of at least four bytes.
[[nodiscard]] std::optional<std::int64_t> flag_integer(const EffectRecord& effect, std::string_view name);
// A colour argument: its babl format name, then the pixel bytes. None for an
// unknown format; throws ImportError when the bytes run short.
[[nodiscard]] std::optional<SrgbColor> argument_color(const EffectArgument& argument, std::string& format);

// sRGB transfer by table, for the 8- and 16-bit paths of the bakers.
[[nodiscard]] float decode_fast(float v) noexcept;
[[nodiscard]] float encode_fast(float v) noexcept;
// "std-dev-x" or "std-dev-y": 1.5 unless given, limited to 0..1500.
[[nodiscard]] double blur_deviation(const EffectRecord& effect, std::string_view name);
void bake_gaussian_blur(Build& build, Layer& layer, const EffectRecord& effect, const EffectMask* mask);
void gaussian_pass(std::vector<float>& plane, std::uint64_t width, std::uint64_t height, double deviation,
                   bool horizontal, bool clamp_edges);
void box_pass(std::vector<float>& plane, std::uint64_t width, std::uint64_t height, int radius, bool horizontal,
              bool clamp_edges);
[[nodiscard]] bool is_runner_operation(std::string_view operation);
// How far past the layer's edge the runner's buffer reaches.
[[nodiscard]] int runner_margin(const EffectRecord& effect);
// The settings the runner receives for the record's arguments.
[[nodiscard]] std::vector<EffectSetting> runner_settings(const EffectRecord& effect);
// False leaves the layer as it was: the runner refused, threw or changed the buffer's shape.
[[nodiscard]] bool bake_runner_effect(const EffectRunner& runner, Layer& layer, const EffectRecord& effect,
                                      const EffectMask* mask);

// S-expressions of GIMP filter settings and text parasites. Their own
// namespace: the record tree already has a Node.
namespace sexpr {

struct Node {
    bool is_list = false;
    bool is_string = false;  // so that "" is still a value
    std::string text;
    std::vector<Node> children;
};

// Throws ImportError with a sentence about "the text parasite".
struct Parser {
    std::string_view text;
    std::size_t pos = 0;

    [[nodiscard]] std::vector<Node> parse_all();
    [[nodiscard]] Node parse(int depth);
    void skip_blanks();
};

}  // namespace sexpr

// GIMP filter settings texts: (key value) forms, in text order; empty when
// the text is not a form list.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_config_forms(std::string_view text);

// The longest leading decimal number of the text (after blanks; sign,
// fraction and exponent allowed, trailing characters too); none when no
// character reads or the number is not finite.
[[nodiscard]] std::optional<double> leading_number(std::string_view text);

// GIMP's serialized curves: sample tables for value, red, green, blue and
// alpha (each empty or 2..65536 samples in 0..1).
struct CurvesConfig {
    std::array<std::vector<float>, 5> curves;
    bool linear = false;
};
[[nodiscard]] std::optional<CurvesConfig> parse_curves_config(std::string_view text);

// A per-pixel function on (red, green, blue sRGB-encoded 0..1, alpha 0..1).
using PointFunction = std::function<void(float*)>;
// A GEGL graph made only of inverts and source-over steps.
[[nodiscard]] std::optional<PointFunction> parse_point_graph(std::string_view text);
[[nodiscard]] bool is_point_operation(std::string_view operation);
// None when the effect's settings are ones the reader does not reproduce.
[[nodiscard]] std::optional<PointFunction> point_operation(const EffectRecord& effect);
void bake_point_operation(Layer& layer, const EffectRecord& effect, const EffectMask* mask,
                          const PointFunction& function);
void hsl_to_rgb(float hue, float saturation, float lightness, float* out);

// Text layers (xcf_text.cpp).

// The serialized text object of a GIMP text layer.
struct TextParasite {
    struct MarkupFont {
        std::string name;
        std::string fullname;
        std::string family;
        std::string style;
    };
    std::string text;
    std::string markup;
    std::string font;
    std::string font_family;
    std::string font_style;
    std::string font_psname;
    double font_size = 0.0;
    std::string font_size_unit = "pixels";
    bool antialias = true;
    std::string justify = "left";
    double indent = 0.0;
    double line_spacing = 0.0;
    double letter_spacing = 0.0;
    std::string box_mode = "dynamic";
    double box_width = 0.0;
    double box_height = 0.0;
    std::string base_direction = "ltr";
    bool has_color = false;
    SrgbColor color;
    std::string outline = "none";
    std::string outline_direction = "outer";
    double outline_width = 0.0;
    std::string outline_unit = "pixels";
    std::string outline_custom_style = "solid-color";
    bool outline_dashed = false;
    bool has_outline_foreground = false;
    SrgbColor outline_foreground;
    std::vector<MarkupFont> markup_fonts;  // at most 1000
};

struct TextLayerContext {
    double resolution = 72.0;
    int layer_width = 0;
    int layer_height = 0;
};

struct FontChoice {
    std::string family;
    std::string style;  // empty for a regular style
    bool bold = false;
    bool italic = false;
};

// Throws ImportError when the data is not well-formed.
[[nodiscard]] TextParasite parse_text_parasite(std::string_view data);
// 0 written, 1 written with a pending outline, 2 not usable as text, 3 an
// outline a Stroke effect cannot show; 2 and 3 leave the layer untouched.
// Throws ImportError "the text markup nests too deeply".
[[nodiscard]] std::uint8_t apply_text_parasite(const TextParasite& parasite, const TextLayerContext& context,
                                               Layer& layer);
[[nodiscard]] FontChoice choose_font_from(const std::string& font, const std::string& family, const std::string& style);
[[nodiscard]] std::string decode_entities(std::string_view text);

// Vector layers (xcf_vector_layers.cpp).
[[nodiscard]] std::optional<PathSubpath> subpath_from_stroke(const PathStroke& stroke);
[[nodiscard]] std::optional<VectorShapeContent> vector_layer_shape(const Build& build, const LayerRecord& record);
// A one-subpath content gains its live shape: a polygon, a box (its path
// rewritten to the box's own geometry) or a straight line (then a filled
// outline in the stroke's colour, the stroke switched off).
void recognize_vector_layer_live_shape(VectorShapeContent& content);

}  // namespace velmor::xcf::detail
