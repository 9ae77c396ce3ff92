#pragma once

// The converter of OpenDocument drawings (older Krita vector layers) into SVG
// and text frames. Private to the Krita reader; the tests reach its pieces.

#include "core/model/pixel_format.h"
#include "formats/svg/xml_parser.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::kra::detail {

using PropertyMap = std::map<std::string, std::string>;

// One named style; no parent style is resolved.
struct GraphicStyle {
    PropertyMap graphic_properties;
    PropertyMap text_properties;
    PropertyMap paragraph_properties;
};

using StyleTable = std::map<std::string, GraphicStyle>;

// One text frame, lengths in points.
struct TextBox {
    std::string text;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string font_family = "Sans Serif";
    double font_size = 12.0;
    RgbColor color{};
    bool bold = false;
    bool italic = false;
    std::int32_t alignment = 0;  // 0 start, 1 centre, 2 end
};

struct Converter {
    const StyleTable* styles = nullptr;
    std::string svg;
    std::vector<TextBox> text_boxes;
    std::int32_t skipped = 0;

    void shape(const svg::XmlNode& element);
    void frame(const svg::XmlNode& element);
    [[nodiscard]] std::string placement(const svg::XmlNode& element) const;
    [[nodiscard]] std::string view_box_scale(const svg::XmlNode& element) const;
};

[[nodiscard]] std::string fmt(double value);
void collect_styles(const svg::XmlNode& node, StyleTable& table);
[[nodiscard]] const std::string* attr(const svg::XmlNode& node, std::string_view local_name);
[[nodiscard]] double length_or(const svg::XmlNode& node, std::string_view local_name, double fallback);
[[nodiscard]] std::string get(const PropertyMap& map, const std::string& key, std::string fallback);
[[nodiscard]] std::optional<double> number_prefix(std::string_view text, std::string_view* rest = nullptr);
[[nodiscard]] std::optional<double> length_pt(std::string_view text);
[[nodiscard]] std::string escape(std::string_view text);
[[nodiscard]] std::string svg_paint(const GraphicStyle* style);
[[nodiscard]] std::string svg_transform(std::string_view text);
void collect_text(const svg::XmlNode& element, std::string& text, const StyleTable& styles, TextBox& box);
void apply_text_style(const GraphicStyle& style, TextBox& box);

}  // namespace velmor::kra::detail
