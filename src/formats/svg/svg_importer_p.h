#pragma once

// The state of one SVG read, shared by the element handlers of the reader.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "formats/affine.h"
#include "formats/svg/svg_style.h"
#include "formats/svg/xml_parser.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor::svg::detail {

inline constexpr std::size_t kMaxInflatedSvgz = std::size_t{256} << 20;
inline constexpr double kMaxCanvasSide = 30000;

struct Importer {
    Importer(const XmlNode& root_element, std::vector<std::string>* notices);

    // Each distinct message reaches the caller's list once, in order of first occurrence.
    void notice(std::string message);
    // Indexes, collects the style sheets, sizes the canvas and resolves the root's style.
    void run();
    void index_ids(const XmlNode& element);
    // The style of a definition in its own place in the tree, cached for the read.
    const Style& definition_style(const XmlNode& element);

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
    std::unordered_map<const XmlNode*, const XmlNode*> parents;
    std::unordered_map<const XmlNode*, Style> definition_styles;
    std::vector<const XmlNode*> ancestors;
    // What the element walk starts from.
    formats::Affine root_transform;
    Style root_style;
};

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
