#pragma once

// The state of one SVG read, shared by the element handlers of the reader.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "formats/affine.h"
#include "formats/document_layer_limit.h"
#include "formats/svg/svg_style.h"
#include "formats/svg/xml_parser.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmor::svg::detail {

inline constexpr std::size_t kMaxInflatedSvgz = std::size_t{256} << 20;
// Wider or taller canvases are scaled down to it; one of more pixels than
// kMaxCanvasSide squared is refused.
inline constexpr double kMaxCanvasSide = 30000;
inline constexpr std::uint64_t kMaxDrawables = 2000;
inline constexpr std::uint64_t kMaxUseExpansions = 20000;
inline constexpr int kMaxUseDepth = 32;
// Budgets of the whole read, so that references cannot multiply a small file.
inline constexpr std::uint64_t kMaxMadeLayers = formats::kMaxDocumentLayers;
inline constexpr std::uint64_t kMaxCopiedNodes = 1000000;
inline constexpr std::uint64_t kMaxRenderedPixels = std::uint64_t{1} << 30;
// Regrouping a non-zero path tests each of its subpaths against the larger
// ones; the pairs of all paths of the read are held to this.
inline constexpr std::uint64_t kMaxSubpathPairs = std::uint64_t{1} << 28;

// Text layers are made awaiting layout, which the read does not do.
inline constexpr std::string_view kTextNotDrawnNotice =
    "SVG text was not drawn: its text layers keep the text, font, size and colour but stay empty until their text "
    "is laid out again";

// An element's outline in its own user space, and its live shape.
struct ElementGeometry {
    VectorPath path;
    std::optional<LiveShapeParams> live_shape;
};

// Applies the affine to every point of the path.
void transform_path(VectorPath& path, const formats::Affine& m) noexcept;

// The geometry a paint is resolved against.
struct PaintSpace {
    // The painted element's user space (after its own transform) to document pixels.
    formats::Affine user_to_document;
    // The element's untransformed path bounds; none without geometry.
    std::optional<VectorPathBounds> user_bounds;
    // The space of a context element (a marker's host, a <use> in marker
    // content) rather than of the painted geometry itself.
    bool from_context = false;
};

struct ResolvedPaint {
    VectorFill vector_fill;
    double alpha = 1;  // of a colour value; 1 for none, gradients and replacements
};

// What "context-fill" and "context-stroke" answer while marker content is placed.
struct ContextPaint {
    const Style* context_style = nullptr;
    PaintSpace context_space;
    ContextPaint* previous_context = nullptr;
    bool set_by_marker = false;
};

// A marker position in the marked element's own user space and the unit
// direction orient "auto" follows there.
struct MarkerVertex {
    double x = 0;
    double y = 0;
    double dx = 1;
    double dy = 0;
};

struct PathSegment;

// The segments of a path, line, polyline or polygon that markers are placed on.
[[nodiscard]] std::vector<PathSegment> marker_segments(const XmlNode& element);
// The marker positions of a segment list, in path order.
[[nodiscard]] std::vector<MarkerVertex> marker_vertices(const std::vector<PathSegment>& segments);

// Marker content budgets of the whole read.
inline constexpr std::uint64_t kMaxMarkerLayers = 2000;
inline constexpr std::uint64_t kMaxMarkerCharge = 250000;
inline constexpr int kMaxMarkerDepth = 32;

struct Importer {
    Importer(const XmlNode& root_element, std::vector<std::string>* notices);

    // Each distinct message reaches the caller's list once, in order of first occurrence.
    void notice(std::string message);
    // Indexes, collects the style sheets, sizes the canvas and resolves the root's style.
    void run();
    void index_ids(const XmlNode& element);
    // The style of a definition in its own place in the tree, cached for the read.
    const Style& definition_style(const XmlNode& element);

    struct ShapeOptions {
        std::optional<std::string> name;
        bool apply_masks = true;
        bool separate_stroke = false;
    };

    // The layers of the children of `parent`, first = lowest.
    std::vector<Layer> import_children(const XmlNode& parent, const Style& parent_style,
                                       const formats::Affine& parent_transform, int depth);
    void import_children_into(const XmlNode& parent, const Style& parent_style,
                              const formats::Affine& parent_transform, int depth, std::vector<Layer>& out);
    void import_element(const XmlNode& element, const Style& parent_style, const formats::Affine& parent_transform,
                        int depth, std::vector<Layer>& out, bool as_group = false);
    void expand_use(const XmlNode& use, const Style& style, const formats::Affine& parent_transform, int depth,
                    std::vector<Layer>& out);
    std::string name_for(const XmlNode& element, const std::string& fallback);
    Layer make_element_folder(const XmlNode& element, std::string name, const Style& style,
                              const formats::Affine& transform, std::vector<Layer> children);
    void count_drawable();
    void count_layer();
    void charge_nodes(const XmlNode& element);
    [[nodiscard]] bool draws_something(const Layer& layer) const;

    std::optional<ElementGeometry> element_geometry(const XmlNode& element);
    std::optional<Layer> import_shape(const XmlNode& element, const Style& style,
                                      const formats::Affine& parent_transform, const ShapeOptions& options);
    Layer make_shape_layer(const XmlNode& element, const std::string& fallback_name, VectorShapeContent content,
                           const Style& style, const formats::Affine& transform, const ShapeOptions& options);
    // `path` is in document pixels and may be empty. Never fails: what cannot
    // be resolved becomes gray or black with a notice.
    ResolvedPaint resolve_paint(const std::string& paint, const Style& style, const VectorPath& path,
                                const PaintSpace& space);
    VectorFill gradient_fill(const XmlNode& gradient, const VectorPath& path, const PaintSpace& space);
    // The pattern's tile stored once in the document's pattern store and the
    // fill that repeats it; none when the fill model cannot draw it (the
    // caller paints gray).
    std::optional<VectorFill> pattern_fill(const XmlNode& pattern, const PaintSpace& space);
    // The element's only image child (titles, descriptions and text aside), or null.
    [[nodiscard]] static const XmlNode* sole_image_child(const XmlNode& element);
    // True when the image, placed by the content matrix, covers the tile exactly.
    [[nodiscard]] static bool image_fills_tile(const XmlNode& image, const formats::Affine& content,
                                               double tile_width, double tile_height);
    // The plain shapes of the content drawn into a tile of the given size, or
    // none (with a notice) when the content holds anything else.
    std::optional<PixelBuffer> rasterize_pattern_tile(const XmlNode& content, int width, int height,
                                                      const formats::Affine& raster);
    // Paths, lines, polylines and polygons carry markers; other shapes never do.
    [[nodiscard]] static bool takes_markers(const XmlNode& element);
    // The "marker" element a marker property names, or null.
    [[nodiscard]] const XmlNode* find_marker(const std::string& value);
    // Masks and pattern tiles draw shapes without their markers, and say so.
    void notice_skipped_markers(const XmlNode& element, const Style& style);
    // A group of the shape and its placed markers, or none when no marker draws.
    std::optional<Layer> import_marked_shape(const XmlNode& element, const Style& style,
                                             const formats::Affine& parent_transform, int depth);
    struct MarkedShape;
    void place_marker_instance(MarkedShape& shape, const XmlNode* marker, std::size_t vertex, bool is_start,
                               const std::string& name);
    double marker_length(const XmlNode& marker, const char* name, const Style& style, double fallback, double base);
    double marker_reference(const XmlNode& marker, const char* name, const Style& style, double start, double size);
    std::optional<Layer> place_marker_content(const XmlNode& marker, const Style& style,
                                              const formats::Affine& transform,
                                              const std::array<std::array<double, 2>, 4>& quad,
                                              const std::string& name, int depth);
    Layer make_marker_group(const std::string& name, std::vector<Layer> layers);
    [[nodiscard]] bool stays_inside(const Layer& layer, const std::array<std::array<double, 2>, 4>& quad) const;
    // False once the marker budget is exhausted.
    bool charge_marker_content(const XmlNode& element, bool descendants);
    // One layer made inside marker content.
    void count_marker_layer();

    // The element named by the id after the first "#" of `text`, or null.
    [[nodiscard]] const XmlNode* find_reference(std::string_view text) const;
    // The element's "clip-path" as the layer's vector mask and its "mask" as its raster mask.
    void set_element_masks(Layer& layer, const XmlNode& element, const formats::Affine& transform);
    void set_clip_path(Layer& layer, const XmlNode& element, const formats::Affine& transform);
    void set_mask(Layer& layer, const XmlNode& element, const formats::Affine& transform);
    // A pixel layer over the image's box keeping its data URI in
    // "velmor.svg.pending_image", or none for an external reference or an empty box.
    std::optional<Layer> import_image(const XmlNode& element, const Style& style,
                                      const formats::Affine& parent_transform);
    // A text layer awaiting layout, or none for an element without visible characters.
    std::optional<Layer> import_text(const XmlNode& element, const Style& style,
                                     const formats::Affine& parent_transform);

    const XmlNode& root;
    std::vector<std::string>* warnings;
    CssRules css_rules;
    std::unordered_map<std::string, const XmlNode*> ids;
    Document document{1, 1, PixelFormat::rgba8()};
    std::optional<Layer> companion_layer;
    Rect canvas;
    double viewport_width = 300;
    double viewport_height = 150;
    std::uint64_t drawable_count = 0;
    std::uint64_t made_layers = 0;
    std::uint64_t copied_nodes = 0;
    std::uint64_t rendered_pixels = 0;
    std::uint64_t subpath_pairs = 0;
    std::uint64_t use_expansions = 0;
    std::unordered_map<std::string, int> name_counters;
    std::unordered_set<std::string> use_targets_in_progress;
    std::unordered_map<const XmlNode*, const XmlNode*> parents;
    std::unordered_map<const XmlNode*, Style> definition_styles;
    std::vector<const XmlNode*> ancestors;
    // The stored tile of each distinct pattern content, size, raster matrix
    // and orientation: content identity, width, height, matrix, mirrored.
    std::map<std::tuple<std::uintptr_t, int, int, std::array<double, 6>, bool>, std::string> pattern_tiles;
    // Set while a pattern tile's shapes resolve their paints.
    bool in_pattern_tile = false;
    // Set while marker content is placed; null elsewhere.
    ContextPaint* marker_context = nullptr;
    // Above 0 while marker content is imported.
    int marker_depth = 0;
    std::set<const XmlNode*> markers_in_progress;
    std::uint64_t marker_layers = 0;
    std::uint64_t marker_charge = 0;
    bool marker_budget_exhausted = false;
    // What the element walk starts from.
    formats::Affine root_transform;
    Style root_style;
};

// The paint server followed by the elements its href leads to; a repeated
// href text ends the chain, so a cycle ends.
[[nodiscard]] std::vector<const XmlNode*> href_chain(const XmlNode& start,
                                                     const std::unordered_map<std::string, const XmlNode*>& ids);
// The value of the first element of the chain that carries the attribute.
[[nodiscard]] const std::string* chain_attribute(const std::vector<const XmlNode*>& chain, const char* name);

// The inflated member of gzip data, within kMaxInflatedSvgz bytes.
[[nodiscard]] std::vector<std::uint8_t> inflate_svgz(std::span<const std::uint8_t> bytes);

// A root "width" or "height" in pixels (at 96 per inch), or none for an
// absent, percentage or unreadable length; `physical` is set for in, cm,
// mm, pt and pc.
[[nodiscard]] std::optional<double> canvas_length(const std::string* text, bool& physical);

// The viewBox (x, y, w, h) fitted into width × height under preserveAspectRatio (may be null).
[[nodiscard]] formats::Affine view_box_transform(const std::vector<double>& box, double width, double height,
                                                 const std::string* preserve_aspect_ratio);

}  // namespace velmor::svg::detail
