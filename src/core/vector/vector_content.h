#pragma once

// Vector content that layers hold: the geometry, fill and stroke of a shape
// or fill layer, the parametric live shapes beside its path, the painted
// parts of a compound layer, and a layer's vector mask; plus the queries
// that recognise vector layers and the metadata markers that tie them to the
// PSD reader and writer.
//
// Plain copyable values: copying copies everything, while the pixel buffers
// inside share their storage copy-on-write (a mutable access copies only
// when shared). A layer holds content and mask only through shared pointers
// to const and replaces them whole. Nothing here fails or keeps state.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/color/gradient.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

namespace velmor {

class Layer;
struct VectorFillNativeVariants;

// Script words "none", "solid", "gradient", "pattern".
enum class VectorFillKind : std::uint8_t {
    none = 0,
    solid = 1,
    gradient = 2,
    pattern = 3,
};

struct VectorFillNativeGray;

// The paint of a fill or of a stroke. Equal when every field is equal,
// doubles by value, the native attachments by the fills they hold (two
// null ones are equal) and `native_extra` by identity.
struct VectorFill {
    VectorFillKind kind = VectorFillKind::solid;
    RgbColor color{};
    LayerStyleGradient gradient{};
    std::int32_t noise_seed = 0;  // of a noise gradient
    std::string pattern_id;       // in the document's pattern store
    std::string pattern_name;     // as read from a file
    double pattern_scale = 1.0;   // 1 = 100 %
    double pattern_angle = 0.0;   // degrees
    bool pattern_linked = true;   // moves with the layer
    double pattern_offset_x = 0.0;
    double pattern_offset_y = 0.0;
    // Attached by the PSD reader when the file gives the colours in CMYK;
    // read-only and possibly null.
    std::shared_ptr<const VectorFillNativeVariants> native_variants;
    // A second read-only attachment, only carried, copied and compared.
    std::shared_ptr<const void> native_extra;
    // Attached by the PSD reader in grayscale and duotone documents: the fill
    // as read and read again with plain gray levels; read-only, may be null.
    std::shared_ptr<const VectorFillNativeGray> native_gray;

    friend bool operator==(const VectorFill& a, const VectorFill& b);
};

// The fill as it was read and the same fill prepared for each of the
// compositor's two native channel renderings. A renderer uses a variant only
// while the fill, apart from this attachment, still equals `as_read`.
struct VectorFillNativeVariants {
    VectorFill as_read;
    std::array<VectorFill, 2> channel_renderings;

    friend bool operator==(const VectorFillNativeVariants&, const VectorFillNativeVariants&) = default;
};

struct VectorFillNativeGray {
    VectorFill as_read;
    VectorFill plain_gray;

    friend bool operator==(const VectorFillNativeGray&, const VectorFillNativeGray&) = default;
};

// Script words "butt", "round", "square".
enum class VectorStrokeCap : std::uint8_t { butt = 0, round = 1, square = 2 };
// Script words "miter", "round", "bevel".
enum class VectorStrokeJoin : std::uint8_t { miter = 0, round = 1, bevel = 2 };
// Script words "inside", "center", "outside".
enum class VectorStrokeAlignment : std::uint8_t { inside = 0, center = 1, outside = 2 };

// Equal when every field is equal, doubles by value.
struct VectorStroke {
    bool enabled = false;
    bool fill_enabled = true;  // whether the shape's fill is painted
    double width = 1.0;        // document pixels
    double dash_offset = 0.0;  // multiples of `width`
    double miter_limit = 100.0;
    VectorStrokeCap cap = VectorStrokeCap::butt;
    VectorStrokeJoin join = VectorStrokeJoin::miter;
    VectorStrokeAlignment alignment = VectorStrokeAlignment::center;
    bool scale_lock = false;
    bool adjust = false;
    std::vector<double> dashes;  // dash, gap, ... in multiples of `width`; empty is a solid line
    BlendMode blend_mode = BlendMode::normal;
    double opacity = 1.0;
    VectorFill paint{};
    double resolution = 72.0;  // pixels per inch the stroke was defined at

    friend bool operator==(const VectorStroke&, const VectorStroke&) = default;
};

// One separately painted part of a compound vector layer: the subpaths and
// live shapes whose shape group is listed in `groups`.
struct VectorShapePart {
    std::vector<std::int32_t> groups;
    bool whole_canvas = false;  // came from a fill layer
    bool path_disabled = false;
    bool path_inverted = false;
    VectorFill fill{};
    VectorStroke stroke{};
    float opacity = 1.0f;
    float fill_opacity = 1.0f;
    std::array<double, 2> effects_reference_point{};  // x, y of the layer it came from
};

struct VectorShapeContent {
    VectorPath path;  // empty for a fill layer
    bool path_disabled = false;
    bool path_inverted = false;
    std::uint8_t density = 255;  // 255 = full
    double feather = 0.0;        // pixels
    VectorFill fill{};
    VectorStroke stroke{};
    std::vector<LiveShapeParams> live_shapes;
    std::string custom_shape_id;  // the custom shape library entry the geometry came from
    std::vector<VectorShapePart> parts;  // empty for an ordinary shape layer
    // Cached renders of the shape rasteriser.
    PixelBuffer fill_raster;
    PixelBuffer stroke_raster;
    PixelBuffer effect_matte;
};

struct LayerVectorMask {
    VectorPath path;
    bool disabled = false;  // hides nothing while set
    bool inverted = false;
    bool unlinked = false;  // does not move with the layer
    std::uint8_t density = 255;
    double feather = 0.0;
    // Cached 8-bit gray coverage of the path; its top-left pixel lies at the
    // rectangle's x and y. An empty raster means nothing is covered.
    Rect raster_bounds{};
    PixelBuffer raster;
};

// "velmor.vector.shape" holds a non-empty value.
[[nodiscard]] bool layer_has_vector_shape_marker(const Layer& layer);

// The marker is present and the layer holds vector content; the layer kind
// is never consulted.
[[nodiscard]] bool layer_is_vector_shape(const Layer& layer);

// A vector shape whose path has no anchor, without parts, with a fill that
// paints something.
[[nodiscard]] bool layer_is_fill_layer(const Layer& layer);

// The layer's pixels are regenerated from content: a text layer, a smart
// object, or a vector shape.
[[nodiscard]] bool layer_pixels_are_procedural(const Layer& layer);

// The value of "velmor.vector.lock"; empty when absent. Non-empty means the
// vector data must not be edited.
[[nodiscard]] std::string vector_lock_reason(const Layer& layer);

// "velmor.vector.block_dirty" is present, whatever its value.
[[nodiscard]] bool layer_vector_block_dirty(const Layer& layer);

// Sets "velmor.vector.block_dirty" to "1" so that writers encode the vector
// blocks anew. Moves only the layer's render revision, not its content one.
void mark_layer_vector_block_dirty(Layer& layer);

// Unless `groups` is empty: clears `custom_shape_id` and removes the live
// shapes of those groups, keeping the order of the others.
void drop_live_shape_origination(VectorShapeContent& content, std::span<const std::int32_t> groups);

// Moves the path (anchors and both control points), the effects reference
// point of every part and the positional fields of every live shape (box,
// box corners, transform translation, line ends) by (dx, dy). Fill, stroke
// and cached rasters stay as they are.
void translate_vector_shape_content(VectorShapeContent& content, double dx, double dy) noexcept;

// Removes the vector content, the vector mask, every metadata entry whose key
// begins with "velmor.vector." and the preserved PSD blocks of vector data
// ("vmsk", "vsms", "vscg", "vstk", "vogk", "vowv", "SoCo", "GdFl", "PtFl").
// Pixels, kind and all else stay; revisions move only for what was there.
void strip_layer_vector_data(Layer& layer);

// The plain content that paints what `part` paints: the part's fill, stroke
// and path flags, the content's density and feather, and the subpaths and
// live shapes of the part's groups in content order. Without subpaths a part
// that is neither whole-canvas nor path-disabled paints nothing.
[[nodiscard]] VectorShapeContent vector_shape_part_content(const VectorShapeContent& content,
                                                           const VectorShapePart& part);

// Maps each part's effects reference point by the affine m (as
// transform_vector_path) and, when `scale` > 0, multiplies each part's stroke
// width by it. A content without parts is left unchanged.
void transform_vector_part_appearance(VectorShapeContent& content, const std::array<double, 6>& m,
                                      double scale) noexcept;

}  // namespace velmor
