#pragma once

// The smart filter stack of a smart object layer: filters stored with their
// settings, each with its own opacity and blend mode, under one shared filter
// mask; the settings records an entry can hold; and the two constant tables
// that describe the filters without a record type of their own (the schema
// table of small-integer filters and the table of table-driven filters).
//
// Stacks, entries and masks are plain values: copying a stack copies the
// entries and shares the mask pixels (copy on write) and the saved preview.
// The tables are constant; the table-driven one is built once on first use,
// safely from any thread. Every function here is pure and never throws
// (apart from memory exhaustion).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/adjust/adjustment_settings.h"
#include "core/color/blend_mode.h"
#include "core/model/filter_gallery.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

// The smart object commands' rendered preview (the layer's pixels with and
// without its smart filters); only held here.
struct SmartFilterLayerPreview;

// Which filter an entry applies; the settings alternative follows from it.
enum class SmartFilterKind : std::uint32_t {
    unknown = 0,  // not recognised: the program cannot edit the entry
    gaussian_blur = 1,
    high_pass = 2,
    median = 3,
    dust_and_scratches = 4,
    surface_blur = 5,
    unsharp_mask = 6,
    motion_blur = 7,
    plastic_wrap = 8,
    mosaic = 9,
    emboss = 10,
    box_blur = 11,
    radial_blur = 12,
    add_noise = 13,
    solarize = 14,
    find_edges = 15,
    zigzag = 16,
    wave = 17,
    offset = 18,
    maximum = 19,
    minimum = 20,
    custom = 21,
    fragment = 22,
    crystallize = 23,
    pointillize = 24,
    mezzotint = 25,
    fibers = 26,
    adjustment = 27,
    ripple = 28,
    shear = 29,
    twirl = 30,
    pinch = 31,
    spherize = 32,
    polar_coordinates = 33,
    trace_contour = 34,
    diffuse = 35,
    filter_gallery = 36,
    blur = 37,
    blur_more = 38,
    sharpen = 39,
    sharpen_more = 40,
    invert = 41,
    average = 42,
    smart_sharpen = 43,
    sharpen_edges = 44,
};

// A filter without parameters and without a PSD descriptor object.
struct ParameterlessSmartFilter {
    SmartFilterKind kind;
    const char* name;
    std::uint32_t id;  // the four-character PSD filter id, read big-endian
};

// Blur, Blur More, Sharpen, Sharpen More, Invert, Average, Sharpen Edges.
extern const std::array<ParameterlessSmartFilter, 7> kParameterlessSmartFilters;

// Settings records ------------------------------------------------------------

struct GaussianBlurSmartFilter {
    double radius = 0.0;  // pixels
};

struct HighPassSmartFilter {
    double radius = 0.0;  // pixels
};

struct MedianSmartFilter {
    double radius = 0.0;  // pixels
};

struct DustAndScratchesSmartFilter {
    std::int32_t radius = 0;     // pixels
    std::int32_t threshold = 0;  // 0 to 255
};

struct SurfaceBlurSmartFilter {
    double radius = 0.0;  // pixels
    std::int32_t threshold = 0;
};

struct UnsharpMaskSmartFilter {
    double amount = 0.0;  // percent
    double radius = 0.0;  // pixels
    std::int32_t threshold = 0;
};

struct MotionBlurSmartFilter {
    std::int32_t angle = 0;     // degrees
    std::int32_t distance = 0;  // pixels
};

struct MosaicSmartFilter {
    std::int32_t cell_size = 0;  // pixels
};

struct EmbossSmartFilter {
    std::int32_t angle = 0;  // degrees
    std::int32_t height = 0;
    std::int32_t amount = 0;  // percent
};

struct BoxBlurSmartFilter {
    double radius = 0.0;  // pixels
};

struct RadialBlurSmartFilter {
    std::int32_t amount = 0;
    std::int32_t quality = 0;  // 0 draft, 1 good, 2 best
    bool zoom = false;         // false: spin
};

struct AddNoiseSmartFilter {
    double amount = 0.0;  // percent
    bool gaussian = false;  // false: uniform
    bool monochromatic = false;
    std::uint32_t seed = 0;
};

// One value per schema field; a point-list field stores its point count in
// `values` and its points in `points` as x, y pairs.
struct SchemaSmartFilter {
    std::vector<std::int32_t> values;
    std::vector<double> points;
};

// i32, double, string, bool, vector of i32, in this order.
using SmartFilterTableValue =
    std::variant<std::int32_t, double, std::string, bool, std::vector<std::int32_t>>;

// One value per field of the filter's table row.
struct TableSmartFilter {
    std::vector<SmartFilterTableValue> values;
};

// An adjustment applied as a smart filter.
struct AdjustmentSmartFilter {
    AdjustmentKind kind = AdjustmentKind::levels;
    AdjustmentSettings settings;
};

// False when the kinds differ or are no adjustment kind; otherwise compares
// only the record of that kind (invert is always equal).
[[nodiscard]] bool operator==(const AdjustmentSmartFilter& a,
                              const AdjustmentSmartFilter& b) noexcept;

struct SmartSharpenSmartFilter {
    double amount = 0.0;  // percent
    double radius = 0.0;  // pixels
};

// The variant index is the alternative's index in this list.
using SmartFilterSettings =
    std::variant<std::monostate, GaussianBlurSmartFilter, HighPassSmartFilter, MedianSmartFilter,
                 DustAndScratchesSmartFilter, SurfaceBlurSmartFilter, UnsharpMaskSmartFilter,
                 MotionBlurSmartFilter, PlasticWrapSmartFilter, MosaicSmartFilter,
                 EmbossSmartFilter, BoxBlurSmartFilter, RadialBlurSmartFilter,
                 AddNoiseSmartFilter, SchemaSmartFilter, TableSmartFilter, AdjustmentSmartFilter,
                 FilterGallerySmartFilter, SmartSharpenSmartFilter>;

// Stack ---------------------------------------------------------------------

// One filter of a stack.
struct SmartFilterEntry {
    SmartFilterKind kind = SmartFilterKind::unknown;
    std::string name;              // empty: the filter's menu name stands in
    std::string descriptor_class;  // class id of the PSD descriptor object as read
    std::int32_t filter_id = 0;    // PSD filter id as read
    bool enabled = true;
    bool has_options = true;
    double opacity = 1.0;  // 0 to 1
    BlendMode blend_mode = BlendMode::normal;
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    SmartFilterSettings settings;
};

// The stack's filter mask: 8-bit gray pixels placed at `bounds`.
struct SmartFilterMask {
    Rect bounds;
    PixelBuffer pixels;
    std::uint8_t outside_value = 255;  // the mask value outside `bounds`
    bool enabled = true;
    bool linked = true;
    bool extend_with_white = true;
};

struct SmartFilterStack {
    bool enabled = true;            // the whole stack is shown
    bool valid_at_position = true;  // kept as read from and written to PSD
    std::vector<SmartFilterEntry> entries;  // bottom filter first, applied in this order
    SmartFilterMask mask;
    std::shared_ptr<const SmartFilterLayerPreview> saved_preview;  // null when none
    // 1 when the program made the stack or fully understood its descriptor;
    // a stack with any other value is kept but never rendered or edited.
    std::uint8_t editable = 1;
    // 0 when the program can render and edit the stack itself, 1 otherwise.
    std::uint32_t support = 1;
};

// 1 when the stack cannot be expressed by the program itself: its framing
// was not fully read (`editable` is not 1), it has no entries, its mask is
// linked, or it is enabled with an enabled entry of unknown kind; 0
// otherwise.
[[nodiscard]] std::uint32_t smart_filter_stack_support(const SmartFilterStack& stack) noexcept;

// Schema table ----------------------------------------------------------------

enum class SmartFilterFieldType : std::uint8_t {
    integer = 0,
    choice = 1,      // stores the option index
    toggle = 2,      // stores 0 or 1
    point_list = 3,  // stores the number of points
};

struct SmartFilterFieldOption {
    const char* value;       // PSD enumeration value
    const char* script_key;
    const char* label;
};

// One parameter of a schema.
struct SmartFilterField {
    const char* key;         // PSD descriptor key
    const char* script_key;  // parameter name in filter invocations
    const char* label;
    SmartFilterFieldType type;
    const char* enum_type;  // PSD enumeration type of a choice
    const SmartFilterFieldOption* options;
    std::size_t option_count;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t default_value;
    std::int32_t slider_minimum;
    std::int32_t slider_maximum;
    const char* suffix;  // shown after the value, or null
    std::uint8_t control_hint;
    std::uint8_t hidden;  // 1 keeps the field out of the dialog
};

// A filter whose parameters are small integers.
struct SmartFilterSchema {
    SmartFilterKind kind;
    const char* class_id;     // PSD descriptor class, four characters
    bool class_id_is_string;  // a long string id rather than a four-character code
    std::uint32_t filter_id;  // the class id's four bytes read big-endian
    const char* name;         // name of the filter's descriptor object
    const char* menu_name;    // entry name used when an entry has none
    const char* display_name; // translated before display
    const char* id;           // filter invocation id that edits this smart filter
    const SmartFilterField* fields;
    std::size_t field_count;
    bool has_descriptor_object;
};

// The twelve rows of the schema table.
[[nodiscard]] std::span<const SmartFilterSchema> smart_filter_schemas() noexcept;

// Kinds 14 to 17 and 28 to 35 have a row; null for any other kind.
[[nodiscard]] const SmartFilterSchema* find_smart_filter_schema(SmartFilterKind kind) noexcept;

// The row whose class id and filter id both match, among the ten with a
// descriptor object; null unless `class_id` is exactly four bytes.
[[nodiscard]] const SmartFilterSchema* find_smart_filter_schema_for_class(
    std::string_view class_id, std::uint32_t filter_id) noexcept;

// Solarize for 'Slrz', Find Edges for 'FndE', otherwise null.
[[nodiscard]] const SmartFilterSchema* find_smart_filter_schema_without_object(
    std::uint32_t filter_id) noexcept;

// Each field's default; a point list gets 2 with the points (0, 0), (0, 128).
[[nodiscard]] SchemaSmartFilter default_schema_settings(const SmartFilterSchema& schema);

// One value per field, each within its field's range; point lists hold
// exactly two finite numbers per point.
[[nodiscard]] bool schema_settings_valid(const SmartFilterSchema& schema,
                                         const SchemaSmartFilter& settings) noexcept;

// Table of table-driven filters -------------------------------------------------

enum class SmartFilterTableFieldType : std::uint8_t {
    integer = 0,
    number = 1,
    choice = 2,  // held as the chosen option's key
    toggle = 3,
    integer_list = 4,
};

struct SmartFilterTableOption {
    const char* value;     // PSD enumeration value
    bool value_is_string;  // the value is a long string id
    const char* key;       // what a TableSmartFilter stores and scripts pass
    const char* label;
};

struct SmartFilterTableField {
    const char* key = nullptr;  // PSD descriptor key
    bool key_is_string = false;
    SmartFilterTableFieldType type = SmartFilterTableFieldType::integer;
    const char* script_key = nullptr;
    const char* label = nullptr;
    double minimum = 0.0;
    double maximum = 0.0;
    double default_value = 0.0;
    double slider_minimum = 0.0;
    double slider_maximum = 0.0;
    const char* unit = nullptr;  // PSD unit of a number, such as "#Pxl"
    bool whole_numbers = false;  // a number must be integral
    const char* suffix = nullptr;
    const char* enum_type = nullptr;
    bool enum_type_is_string = false;
    std::vector<SmartFilterTableOption> options;
    const char* default_option = nullptr;  // the default of a choice
    std::uint32_t count = 0;               // length of an integer list
    // May be missing from a descriptor (its default stands in) and is left
    // out of a written one while it holds its default.
    bool optional = false;
};

struct SmartFilterTableRow {
    SmartFilterKind kind = SmartFilterKind::unknown;
    const char* menu_name = nullptr;
    const char* name = nullptr;
    const char* class_id = nullptr;  // may be null
    bool class_id_is_string = false;
    std::uint32_t filter_id = 0;
    const char* display_name = nullptr;
    const char* id = nullptr;
    bool has_descriptor_object = false;
    std::vector<SmartFilterTableField> fields;
};

// The nine rows, built once on the first call from any thread and never
// changed afterwards.
[[nodiscard]] const std::vector<SmartFilterTableRow>& smart_filter_table();

// The first row of that kind, or null.
[[nodiscard]] const SmartFilterTableRow* smart_filter_table_row(SmartFilterKind kind);

// One default value per field, in field order.
[[nodiscard]] TableSmartFilter default_table_smart_filter(const SmartFilterTableRow& table_row);

// One value per field, each of the field's alternative and within its range;
// a choice must be one of the field's option keys.
[[nodiscard]] bool table_smart_filter_valid(const SmartFilterTableRow& table_row,
                                            const TableSmartFilter& filter) noexcept;

// The index of the first field whose key equals `key`, or nothing.
[[nodiscard]] std::optional<std::size_t> table_field_index(const SmartFilterTableRow& table_row,
                                                           const char* key) noexcept;

// Entries -----------------------------------------------------------------------

// The entry's Plastic Wrap settings: those of a Plastic Wrap entry, or of a
// Filter Gallery entry whose only effect is Plastic Wrap; null otherwise.
[[nodiscard]] const PlasticWrapSmartFilter* editable_plastic_wrap(
    const SmartFilterEntry& entry) noexcept;
[[nodiscard]] PlasticWrapSmartFilter* editable_plastic_wrap(SmartFilterEntry& entry) noexcept;

// The kind whose dialog edits the entry: its own kind, except Plastic Wrap
// for a Filter Gallery entry whose only effect is Plastic Wrap.
[[nodiscard]] SmartFilterKind smart_filter_dialog_kind(const SmartFilterEntry& entry) noexcept;

}  // namespace velmor
