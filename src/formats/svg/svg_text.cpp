// Text elements as text layers awaiting layout: one plain line, one style,
// placed at its baseline anchor. The interface lays the text out after the read.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmor::svg::detail {

namespace {

// Every run of white space becomes one space; none is kept at either end.
std::string collapsed(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (is_css_space(c)) {
            // Blanks at the start are dropped because out is still empty. At the end at most one
            // space can remain, which the loop below removes: "  a \n b " becomes "a b".
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// A missing attribute reads as "0" and gives one entry. An attribute that is present but holds no
// number gives an empty list, so callers must test for that.
std::vector<double> positions(const XmlNode& element, const char* name) {
    const std::string* text = element.attribute(name);
    return number_list(text != nullptr ? std::string_view(*text) : std::string_view("0"));
}

// lround rounds halves away from zero, so 0.5 gives 127.5 and then 128.
int byte_channel(double value) { return static_cast<int>(std::clamp<long>(std::lround(value * 255.0), 0, 255)); }

}  // namespace

std::optional<Layer> Importer::import_text(const XmlNode& element, const Style& style,
                                           const formats::Affine& parent_transform) {
    std::string text = collapsed(element.all_text());
    // Tested before any count or notice, so an element with only white space leaves no trace.
    if (text.empty()) {
        return std::nullopt;
    }
    count_drawable();
    notice(std::string(kTextNotDrawnNotice));
    const std::vector<double> xs = positions(element, "x");
    const std::vector<double> ys = positions(element, "y");
    // Several coordinates would place glyphs one by one. Only the first x and y are used below.
    if (xs.size() > 1 || ys.size() > 1 || element.attribute("textLength") != nullptr) {
        notice("Complex SVG text positioning was reduced to a plain text layer");
    }
    for (const XmlNode& child : element.children) {
        if (child.name == "textPath") {
            notice("SVG textPath was imported as ordinary text");
        }
    }
    const std::string* transform_text = element.attribute("transform");
    // Without a transform attribute the second factor is a default Affine, the same value
    // parse_transform returns for an empty text.
    const formats::Affine m = formats::multiply(
        parent_transform, transform_text != nullptr ? parse_transform(*transform_text) : formats::Affine{});
    // Only a plain scale and shift passes without the notice; rotation, skew or mirroring triggers
    // it.
    if (marker_depth > 0 && !(std::abs(m.b) < 1e-10 && std::abs(m.c) < 1e-10 && m.a > 0 && m.d > 0)) {
        notice("Text inside an SVG marker was placed without turning it");
    }
    const double x0 = xs.empty() ? 0.0 : xs.front();
    const double y0 = ys.empty() ? 0.0 : ys.front();
    const double bx = m.a * x0 + m.c * y0 + m.e;
    const double by = m.b * x0 + m.d * y0 + m.f;
    // The root of the determinant is the mean scale of both axes: scale(2,8) has determinant 16
    // and enlarges the font 4 times, while a pure rotation gives 1. A nearly flat matrix falls
    // back to 1.
    const double root = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    const double scale = root > 1e-9 ? root : 1.0;
    const double size = std::max(scale * style.font_size, 1.0);

    int rgb[3] = {0, 0, 0};
    double color_alpha = 1;
    // A fill that is not a plain colour, such as url(#g), leaves the defaults above: black with
    // full alpha.
    if (const std::optional<CssColor> color = parse_color(style.fill)) {
        rgb[0] = byte_channel(color->red);
        rgb[1] = byte_channel(color->green);
        rgb[2] = byte_channel(color->blue);
        color_alpha = color->alpha;
    }

    count_marker_layer();
    count_layer();
    Layer layer(document.allocate_layer_id(), name_for(element, "Text"), LayerKind::pixel);
    // Exactly room for "#rrggbb" and the final zero; byte_channel keeps every channel to two hex
    // digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    auto& metadata = layer.metadata();
    // text is moved from here and must not be read afterwards.
    metadata["velmor.text"] = std::move(text);
    metadata["velmor.text.font"] = style.font_family;
    metadata["velmor.text.size"] = std::to_string(std::max<long>(std::lround(size), 1));
    metadata["velmor.text.color"] = hex;
    metadata["velmor.text.bold"] = style.font_bold ? "true" : "false";
    metadata["velmor.text.italic"] = style.font_italic ? "true" : "false";
    metadata["velmor.svg.pending_text_render"] = std::string(1, '1');
    metadata["velmor.svg.text_anchor"] = style.text_anchor;
    // The baseline keeps its fraction here, while the bounds below are rounded to whole pixels.
    // format_number throws if the coordinate is not finite.
    metadata["velmor.svg.text_baseline_x"] = format_number(bx);
    metadata["velmor.svg.text_baseline_y"] = format_number(by);
    // A placeholder at the top left of the line until the text is rendered.
    layer.set_bounds(Rect{static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by - size)), 1, 1});
    // The three factors multiply: a colour alpha of 0.5 with a fill-opacity of 0.5 gives 0.25.
    layer.set_opacity(static_cast<float>(std::clamp(color_alpha * style.fill_opacity * style.opacity, 0.0, 1.0)));
    layer.set_blend_mode(blend_mode_from_css(style.mix_blend_mode));
    // Hidden text still becomes a layer, only switched off.
    layer.set_visible(!style.display_none && style.visible);
    return layer;
}

}  // namespace velmor::svg::detail
