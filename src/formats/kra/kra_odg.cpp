// Krita vector layers kept as OpenDocument drawings: shapes are written out as
// SVG for the program's importer, text frames become text layers that the
// editor lays out when the document opens.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_odg_p.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace velmor::kra::detail {

namespace {

// Takes plain strings, so it serves attribute keys as well as element names: "draw:style-name"
// gives "style-name".
std::string_view local_name(std::string_view name) noexcept {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Unnamed nodes hold text and match no name, so callers can test any child without checking first.
bool is_named(const svg::XmlNode& node, std::string_view name) noexcept {
    return !node.name.empty() && local_name(node.name) == name;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads a double as a classic-locale stream does: a sign only first or after
// the exponent letter, one point before the exponent; all taken must convert.
std::optional<double> stream_double(std::string_view run) {
    std::size_t at = 0;
    std::string taken;
    if (at < run.size() && (run[at] == '+' || run[at] == '-')) {
        taken += run[at++];
    }
    bool point = false;
    while (at < run.size() && (is_digit(run[at]) || (run[at] == '.' && !point))) {
        point = point || run[at] == '.';
        taken += run[at++];
    }
    if (at < run.size() && (run[at] == 'e' || run[at] == 'E')) {
        taken += run[at++];
        if (at < run.size() && (run[at] == '+' || run[at] == '-')) {
            taken += run[at++];
        }
        while (at < run.size() && is_digit(run[at])) {
            taken += run[at++];
        }
    }
    std::string_view text = taken;
    // std::from_chars does not accept a leading plus, so it is removed: "+5" reads as 5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects a half-finished number: for "5e" the conversion stops before the
    // letter, so the result is nullopt and not 5.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The leading space lets results be chained straight after a tag name. The value is written as
// given, so text taken from the drawing has to go through escape first.
std::string attribute_text(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + value + "\"";
}

std::string hex_color(RgbColor color) {
    // Room for the hash sign, six digits and the closing zero.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", color.r, color.g, color.b);
    return hex;
}

// UTF-16 code units of UTF-8 text, counted by lead bytes.
std::int32_t utf16_length(std::string_view text) noexcept {
    std::int32_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            count += 1;
            at += 1;
        } else if (lead < 0xE0) {
            count += 1;
            at += 2;
        } else if (lead < 0xF0) {
            count += 1;
            at += 3;
        } else {
            // A four-byte sequence lies above U+FFFF and takes a surrogate pair in UTF-16. The
            // letter "a" followed by one such character is 5 bytes but 3 units.
            count += 2;
            at += 4;
        }
    }
    return count;
}

// Uses the first line of the text, at most 40 bytes long, without splitting a UTF-8 character.
std::string layer_name(const std::string& text) {
    std::string name = text.substr(0, text.find('\n'));
    if (name.size() >= 40) {
        const bool cut = name.size() > 40;
        name.resize(40);
        if (cut) {
            // Looks at the first byte that was cut off. While it is a continuation byte, the
            // character before it is incomplete and another byte goes. For a three-byte character
            // at bytes 39 to 41, byte 40 is a continuation, so the name shrinks to 39 bytes and
            // stops at the lead byte.
            while (!name.empty() && (static_cast<unsigned char>(text[name.size()]) & 0xC0) == 0x80) {
                name.pop_back();
            }
        }
    }
    return name;
}

// Turns a box measured in points into a layer in pixels. The two resolutions are applied
// separately, since they may differ; at 144 dpi a point becomes 2 pixels. The text and its look
// are stored as metadata, not drawn here.
Layer text_layer(const TextBox& box, Document& document) {
    const double xs = document.print_settings().horizontal_resolution / 72.0;
    const double ys = document.print_settings().vertical_resolution / 72.0;
    const double left = box.x * xs;
    const double top = box.y * ys;
    const double right = (box.x + box.width) * xs;
    const double bottom = (box.y + box.height) * ys;
    // Follows the vertical resolution: 12 pt at 300 dpi gives 50 pixels. The clamp keeps a zero or
    // huge size from the drawing within 1 to 4000.
    const long size = std::clamp<long>(std::lround(box.font_size * ys), 1, 4000);

    Layer layer(document.allocate_layer_id(), layer_name(box.text), LayerKind::pixel);
    auto& metadata = layer.metadata();
    metadata["velmor.text"] = box.text;
    metadata["velmor.text.font"] = box.font_family;
    metadata["velmor.text.size"] = std::to_string(size);
    metadata["velmor.text.color"] = hex_color(box.color);
    metadata["velmor.text.bold"] = box.bold ? "true" : "false";
    metadata["velmor.text.italic"] = box.italic ? "true" : "false";
    metadata["velmor.text.flow"] = "box";
    // Rounded from the scaled edges and kept at 1 or more, so a frame without a size still gives a
    // usable box.
    metadata["velmor.text.box_width"] = std::to_string(std::max<long>(std::lround(right - left), 1));
    metadata["velmor.text.box_height"] = std::to_string(std::max<long>(std::lround(bottom - top), 1));
    // Start-aligned text is described by the plain keys above. Centred and end-aligned text also
    // needs paragraph data, written as one style run and one paragraph run that both span the
    // whole text, with lengths in UTF-16 units.
    if (box.alignment > 0) {
        const std::int32_t length = utf16_length(box.text);
        psd::PsdTextStyleRun style;
        style.start = 0;
        style.length = length;
        style.font_family = box.font_family;
        style.font_size = static_cast<double>(size);
        style.color = box.color;
        style.bold = box.bold;
        style.italic = box.italic;
        psd::PsdTextParagraphRun paragraph;
        paragraph.start = 0;
        paragraph.length = length;
        // The two numberings differ: in the box 1 is centre and 2 is end, while the paragraph run
        // uses 2 for centre and 1 for end.
        paragraph.justification = box.alignment == 1 ? 2 : 1;
        const std::span<const psd::PsdTextStyleRun> styles(&style, 1);
        const std::span<const psd::PsdTextParagraphRun> paragraphs(&paragraph, 1);
        metadata["velmor.text.runs"] = psd::serialize_velmor_text_runs(styles);
        metadata["velmor.text.paragraph_runs"] = psd::serialize_velmor_paragraph_runs(paragraphs);
        metadata["velmor.text.html"] = psd::html_from_text_runs(box.text, styles, paragraphs);
        metadata["velmor.af.text_align"] = std::to_string(box.alignment);
    }
    metadata["velmor.af.pending_text_render"] = "1";
    // Keeps the frame's edges in unrounded pixels, left, top, right, bottom, while the bounds
    // below are rounded.
    metadata["velmor.af.text_frame"] = fmt(left) + " " + fmt(top) + " " + fmt(right) + " " + fmt(bottom);
    // One pixel in size: it marks the rounded top left corner, while the real extent is in the
    // frame and box keys.
    layer.set_bounds(Rect{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), 1, 1});
    return layer;
}

// Searches depth first in document order and stops at the first page, so further pages are not
// read. The pointer refers into the parsed tree.
const svg::XmlNode* find_page(const svg::XmlNode& node) {
    for (const svg::XmlNode& child : node.children) {
        if (child.name.empty()) {
            continue;
        }
        if (is_named(child, "page")) {
            return &child;
        }
        if (const svg::XmlNode* found = find_page(child)) {
            return found;
        }
    }
    return nullptr;
}

// Returns null both for an element that names no style and for a name the table lacks. The pointer
// stays good as long as the table entry does.
const GraphicStyle* style_of(const svg::XmlNode& element, const StyleTable& styles) {
    const std::string* name = attr(element, "style-name");
    if (name == nullptr) {
        return nullptr;
    }
    const auto found = styles.find(*name);
    return found == styles.end() ? nullptr : &found->second;
}

}  // namespace

std::string fmt(double value) { return format_number(value); }

// Walks the whole tree, so styles from different sections land in one table, keyed by name. Styles
// that share a name are merged property by property, and the one read later wins.
void collect_styles(const svg::XmlNode& node, StyleTable& table) {
    for (const svg::XmlNode& child : node.children) {
        if (child.name.empty()) {
            continue;
        }
        if (is_named(child, "style")) {
            if (const std::string* name = attr(child, "name")) {
                // Creates the entry even if the style has no property parts. Such a style is found
                // with empty maps, so svg_paint uses its defaults per property and not the ones
                // for a missing style.
                GraphicStyle& style = table[*name];
                for (const svg::XmlNode& part : child.children) {
                    PropertyMap* target = nullptr;
                    if (is_named(part, "graphic-properties")) {
                        target = &style.graphic_properties;
                    } else if (is_named(part, "text-properties")) {
                        target = &style.text_properties;
                    } else if (is_named(part, "paragraph-properties")) {
                        target = &style.paragraph_properties;
                    }
                    if (target != nullptr) {
                        // Keys are stored without their prefix, which is why lookups ask for plain
                        // "fill" or "font-size". Two keys of one part that differ in prefix alone
                        // share a slot, and the later one stays.
                        for (const auto& [key, value] : part.attributes) {
                            (*target)[std::string(local_name(key))] = value;
                        }
                    }
                }
            }
        }
        collect_styles(child, table);
    }
}

// Returns the first attribute whose name matches after the prefix. An empty value still gives a
// pointer; null means the attribute is absent. The string belongs to the node.
const std::string* attr(const svg::XmlNode& node, std::string_view name) {
    for (const auto& [key, value] : node.attributes) {
        if (local_name(key) == name) {
            return &value;
        }
    }
    return nullptr;
}

// The fallback covers a length that cannot be read as well as a missing one. The result is in
// points.
double length_or(const svg::XmlNode& node, std::string_view name, double fallback) {
    const std::string* value = attr(node, name);
    if (value == nullptr) {
        return fallback;
    }
    return length_pt(*value).value_or(fallback);
}

// The fallback is for an absent key; a key stored with an empty value returns that empty value.
// Callers that pass an empty fallback treat both cases as "not set".
std::string get(const PropertyMap& map, const std::string& key, std::string fallback) {
    const auto found = map.find(key);
    return found == map.end() ? std::move(fallback) : found->second;
}

// Skips spaces, collects a run of number characters and converts the number at its start. The
// remainder begins after the whole run, so "1.2.3cm" gives 1.2 with "cm" left over. On failure the
// caller's remainder is not touched.
std::optional<double> number_prefix(std::string_view text, std::string_view* rest) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::size_t start = at;
    while (at < text.size()) {
        const char c = text[at];
        if (is_digit(c) || c == '+' || c == '-' || c == '.') {
            // The letter e belongs to the number if a digit or sign follows. That keeps "2em"
            // readable as 2 with the unit "em".
            ++at;
        } else if ((c == 'e' || c == 'E') && at + 1 < text.size() &&
                   (is_digit(text[at + 1]) || text[at + 1] == '+' || text[at + 1] == '-')) {
            ++at;
        } else {
            break;
        }
    }
    if (at == start) {
        return std::nullopt;
    }
    const std::optional<double> value = stream_double(text.substr(start, at - start));
    if (value && rest != nullptr) {
        *rest = text.substr(at);
    }
    return value;
}

// Gives a length in points: "2.54cm", "25.4mm", "1in", "6pc" and "96px" each give 72. A bare
// number, "pt" or an unknown unit returns the number unchanged.
std::optional<double> length_pt(std::string_view text) {
    std::string_view rest;
    const std::optional<double> number = number_prefix(text, &rest);
    if (!number) {
        return std::nullopt;
    }
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    // A remainder shorter than two characters cannot be one of the units below, so "10%" gives 10.
    if (rest.size() < 2) {
        return number;
    }
    const std::string_view unit = rest.substr(0, 2);
    const double value = *number;
    if (unit == "cm") {
        return value * 72.0 / 2.54;
    }
    if (unit == "mm") {
        return value * 72.0 / 25.4;
    }
    if (unit == "in") {
        return value * 72.0;
    }
    if (unit == "pc") {
        return value * 12.0;
    }
    if (unit == "px") {
        // CSS pixels are 96 to the inch and points 72, hence 0.75.
        return value * 0.75;
    }
    return value;
}

// Handles the input character by character in one pass, so the ampersands it writes are not
// escaped again. Single quotes can stay, because attribute_text encloses values in double quotes.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Builds the fill and stroke attributes for one shape. Without a style the shape is white with a
// black outline; with one, each missing property gets its own default, including a stroke width of
// 0.
std::string svg_paint(const GraphicStyle* style) {
    if (style == nullptr) {
        return " fill=\"#ffffff\" stroke=\"#000000\"";
    }
    const PropertyMap& p = style->graphic_properties;
    std::string out;
    out += attribute_text("fill", get(p, "fill", "solid") == "none" ? std::string("none")
                                                                      : escape(get(p, "fill-color", "#ffffff")));
    const std::string opacity = get(p, "opacity", {});
    if (!opacity.empty()) {
        // Read as a percentage, so "50%" gives 0.5; text without a number gives full opacity.
        const std::optional<double> percent = number_prefix(opacity);
        out += attribute_text("fill-opacity", fmt(percent ? *percent / 100.0 : 1.0));
    }
    if (get(p, "fill-rule", {}) == "evenodd") {
        out += attribute_text("fill-rule", "evenodd");
    }
    // Width, opacity, caps and joins mean nothing without a stroke, so the attributes end here.
    if (get(p, "stroke", "solid") == "none") {
        out += attribute_text("stroke", "none");
        return out;
    }
    out += attribute_text("stroke", escape(get(p, "stroke-color", "#000000")));
    out += attribute_text("stroke-width", fmt(length_pt(get(p, "stroke-width", "0")).value_or(0.0)));
    const std::string stroke_opacity = get(p, "stroke-opacity", {});
    if (!stroke_opacity.empty()) {
        // May be written as a fraction or a percentage: "0.5" and "50%" both give 0.5, since the
        // division depends on the percent sign.
        double value = number_prefix(stroke_opacity).value_or(1.0);
        if (stroke_opacity.find('%') != std::string::npos) {
            value /= 100.0;
        }
        out += attribute_text("stroke-opacity", fmt(value));
    }
    const std::string cap = get(p, "stroke-linecap", {});
    if (!cap.empty()) {
        out += attribute_text("stroke-linecap", escape(cap));
    }
    const std::string join = get(p, "stroke-linejoin", {});
    if (!join.empty()) {
        out += attribute_text("stroke-linejoin", escape(join));
    }
    return out;
}

// Rewrites an OpenDocument transform list as an SVG one, keeping the order of the functions.
// Unknown functions and those without arguments are dropped, and an unclosed bracket ends the
// reading with what was gathered so far.
std::string svg_transform(std::string_view text) {
    std::string out;
    std::size_t cursor = 0;
    // OpenDocument angles are in radians and turn the opposite way to SVG's degrees, hence the
    // negative factor: rotate(1.5708) comes out at about -90.
    constexpr double degrees = -180.0 / std::numbers::pi;
    while (true) {
        const std::size_t open = text.find('(', cursor);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        // Everything since the last closing bracket, including separators between two functions,
        // which the loops below trim off.
        std::string_view name = text.substr(cursor, open - cursor);
        while (!name.empty() && (name.front() == ',' || name.front() == ' ')) {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        std::vector<double> a;
        const std::string_view arguments = text.substr(open + 1, close - open - 1);
        std::size_t at = 0;
        while (at <= arguments.size()) {
            const std::size_t end = arguments.find_first_of(", ", at);
            const std::size_t stop = end == std::string_view::npos ? arguments.size() : end;
            if (stop > at) {
                // Lengths with units become points and plain numbers pass unchanged. An unreadable
                // argument counts as 0 instead of being left out, so the ones after it keep their
                // places. Empty pieces, as between a comma and a space, are skipped.
                a.push_back(length_pt(arguments.substr(at, stop - at)).value_or(0.0));
            }
            at = stop + 1;
        }
        if (!a.empty()) {
            if (name == "rotate") {
                out += " rotate(" + fmt(a[0] * degrees) + ")";
            } else if (name == "translate") {
                // A missing second value means no vertical shift, whereas scale below repeats its
                // first value for both axes.
                out += " translate(" + fmt(a[0]) + " " + fmt(a.size() > 1 ? a[1] : 0.0) + ")";
            } else if (name == "scale") {
                out += " scale(" + fmt(a[0]) + " " + fmt(a.size() > 1 ? a[1] : a[0]) + ")";
            } else if (name == "skewX") {
                out += " skewX(" + fmt(a[0] * degrees) + ")";
            } else if (name == "skewY") {
                out += " skewY(" + fmt(a[0] * degrees) + ")";
            } else if (name == "matrix" && a.size() == 6) {
                out += " matrix(";
                for (std::size_t i = 0; i < 6; ++i) {
                    out += (i == 0 ? "" : " ") + fmt(a[i]);
                }
                out += ")";
            }
        }
        cursor = close + 1;
    }
    return out;
}

// A transform attribute replaces x and y altogether; the two are not combined. With neither, the
// result is a translation by zero.
std::string Converter::placement(const svg::XmlNode& element) const {
    if (const std::string* transform = attr(element, "transform")) {
        return svg_transform(*transform);
    }
    return " translate(" + fmt(length_or(element, "x", 0.0)) + " " + fmt(length_or(element, "y", 0.0)) + ")";
}

// Maps viewBox coordinates to the element's size in points. SVG applies the rightmost function
// first, so the origin is moved before scaling. For "100 20 200 100" with width and height 50 this
// gives a scale of 0.25 and 0.5 after a shift of -100 and -20, which puts the point 300, 120 at
// 50, 50.
std::string Converter::view_box_scale(const svg::XmlNode& element) const {
    const std::string* box = attr(element, "viewBox");
    if (box == nullptr) {
        return {};
    }
    std::vector<double> numbers;
    std::string_view rest = *box;
    while (true) {
        std::string_view after;
        const std::optional<double> number = number_prefix(rest, &after);
        // Also ends the loop at the end of the text. Each successful read moves past at least one
        // character, so the loop cannot stall.
        if (!number) {
            break;
        }
        numbers.push_back(*number);
        while (!after.empty() && (after.front() == ',' || after.front() == ' ')) {
            after.remove_prefix(1);
        }
        rest = after;
    }
    // A zero width or height would be divided by below. Without four usable numbers the
    // coordinates are taken as they are.
    if (numbers.size() != 4 || numbers[2] == 0.0 || numbers[3] == 0.0) {
        return {};
    }
    // An element without its own width takes the viewBox width, which makes the factor 1; the
    // height works the same way.
    const double w = length_or(element, "width", numbers[2]);
    const double h = length_or(element, "height", numbers[3]);
    return " scale(" + fmt(w / numbers[2]) + " " + fmt(h / numbers[3]) + ") translate(" + fmt(-numbers[0]) + " " +
           fmt(-numbers[1]) + ")";
}

// Appends SVG for one drawing element and recurses into groups. Text frames go to text_boxes
// instead, and elements it does not know are counted in skipped for the closing warning.
void Converter::shape(const svg::XmlNode& element) {
    const std::string_view name = local_name(element.name);
    const GraphicStyle* style = style_of(element, *styles);
    // "glue-point", with 10 characters, is the longest name handled below, so a longer one cannot
    // match and is counted at once. Its children are not visited.
    if (name.size() > 10) {
        ++skipped;
        return;
    }
    const auto length = [&element](std::string_view key) { return fmt(length_or(element, key, 0.0)); };
    if (name == "g") {
        svg += "<g>";
        for (const svg::XmlNode& child : element.children) {
            if (!child.name.empty()) {
                shape(child);
            }
        }
        svg += "</g>";
    } else if (name == "line") {
        svg += "<line" + attribute_text("x1", length("x1")) + attribute_text("y1", length("y1")) +
               attribute_text("x2", length("x2")) + attribute_text("y2", length("y2"));
        // The end points already hold the position, so placement, which would add a translation
        // from x and y, is not used here.
        if (const std::string* transform = attr(element, "transform")) {
            svg += attribute_text("transform", svg_transform(*transform));
        }
        svg += svg_paint(style) + "/>";
    } else if (name == "path") {
        if (const std::string* d = attr(element, "d")) {
            // The viewBox mapping stands last and so acts first; the placement then moves the
            // scaled outline to its spot on the page.
            svg += "<path" + attribute_text("transform", placement(element) + view_box_scale(element)) +
                   attribute_text("d", escape(*d)) + svg_paint(style) + "/>";
        }
    } else if (name == "rect") {
        // Drawn from the origin, because the transform carries the position. Writing x and y as
        // well would shift the shape twice.
        svg += "<rect" + attribute_text("transform", placement(element)) + attribute_text("width", length("width")) +
               attribute_text("height", length("height"));
        const double r = length_or(element, "corner-radius", 0.0);
        if (r > 0.0) {
            svg += attribute_text("rx", fmt(r)) + attribute_text("ry", fmt(r));
        }
        svg += svg_paint(style) + "/>";
    } else if (name == "circle" || name == "ellipse") {
        const double w = length_or(element, "width", 0.0);
        const double h = length_or(element, "height", 0.0);
        // The centre lies at half the size, so the bounding box starts at the origin as the
        // placement expects. A width of 40 and height of 20 give centre and radii of 20 and 10.
        svg += "<ellipse" + attribute_text("transform", placement(element)) + attribute_text("cx", fmt(w / 2.0)) +
               attribute_text("cy", fmt(h / 2.0)) + attribute_text("rx", fmt(w / 2.0)) +
               attribute_text("ry", fmt(h / 2.0)) + svg_paint(style) + "/>";
    } else if (name == "polygon" || name == "polyline") {
        if (const std::string* points = attr(element, "points")) {
            svg += "<" + std::string(name) +
                   attribute_text("transform", placement(element) + view_box_scale(element)) +
                   attribute_text("points", escape(*points)) + svg_paint(style) + "/>";
        }
    } else if (name == "frame") {
        frame(element);
    } else if (name != "glue-point") {
        // Glue points are connection marks that draw nothing, so they are the one unknown name not
        // reported as left out.
        ++skipped;
    }
}

// Changes just the properties the style sets, so calls build on one another. The box has one value
// per property for all of its text, so when paragraphs or spans differ, the last style applied
// wins.
void apply_text_style(const GraphicStyle& style, TextBox& box) {
    const PropertyMap& text = style.text_properties;
    if (const std::string family = get(text, "font-family", {}); !family.empty()) {
        box.font_family = family;
    }
    if (const std::string size = get(text, "font-size", {}); !size.empty()) {
        if (const std::optional<double> points = length_pt(size)) {
            box.font_size = *points;
        }
    }
    if (const std::string color = get(text, "color", {}); color.size() == 7 && color.front() == '#') {
        try {
            // std::stoi throws invalid_argument when no digits can be read, which is a
            // logic_error. The box colour is assigned after all three parts have converted, so a
            // failure cannot leave it half changed.
            const int r = std::stoi(color.substr(1, 2), nullptr, 16);
            const int g = std::stoi(color.substr(3, 2), nullptr, 16);
            const int b = std::stoi(color.substr(5, 2), nullptr, 16);
            box.color = RgbColor{static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>(g & 0xFF),
                                 static_cast<std::uint8_t>(b & 0xFF)};
        } catch (const std::logic_error&) {
            // an unreadable colour keeps the one before it
        }
    }
    if (const std::string weight = get(text, "font-weight", {}); !weight.empty()) {
        const std::optional<double> number = number_prefix(weight);
        // Numeric weights count as bold from 600 up: "700" is bold, "500" is not, and a word other
        // than "bold" has no number and is not either.
        box.bold = weight == "bold" || (number && *number >= 600.0);
    }
    if (const std::string slant = get(text, "font-style", {}); !slant.empty()) {
        box.italic = slant == "italic" || slant == "oblique";
    }
    if (const std::string align = get(style.paragraph_properties, "text-align", {}); !align.empty()) {
        // 0 is start, 1 centre and 2 end, the numbers text_layer works with. Other values,
        // "justify" among them, become 0.
        box.alignment = (align == "end" || align == "right") ? 2 : align == "center" ? 1 : 0;
    }
}

// Adds the text below an element in reading order. Unnamed children hold the characters
// themselves, and tabs, runs of spaces and line breaks are elements of their own.
void collect_text(const svg::XmlNode& element, std::string& text, const StyleTable& styles, TextBox& box) {
    for (const svg::XmlNode& child : element.children) {
        if (child.name.empty()) {
            text += child.text;
        } else if (is_named(child, "tab")) {
            text += '\t';
        } else if (is_named(child, "s")) {
            const std::string* c = attr(child, "c");
            // Unreadable text makes std::atoi return 0, which the next line lifts to one space.
            // The upper limit of 1000 stops a single element from swelling the text.
            int count = c == nullptr ? 1 : std::atoi(c->c_str());
            count = count < 2 ? 1 : std::min(count, 1000);
            text.append(static_cast<std::size_t>(count), ' ');
        } else if (is_named(child, "line-break")) {
            text += '\n';
        } else {
            // Spans and other wrappers apply their style to the whole box and are then searched
            // for text.
            if (const GraphicStyle* style = style_of(child, styles)) {
                apply_text_style(*style, box);
            }
            collect_text(child, text, styles, box);
        }
    }
}

// Gathers all paragraphs of a frame into one text box. If a frame holds several text-box elements
// the last is used; a frame with none is counted as skipped.
void Converter::frame(const svg::XmlNode& element) {
    const svg::XmlNode* text_box = nullptr;
    for (const svg::XmlNode& child : element.children) {
        if (is_named(child, "text-box")) {
            text_box = &child;
        }
    }
    if (text_box == nullptr) {
        ++skipped;
        return;
    }
    TextBox box;
    box.x = length_or(element, "x", 0.0);
    box.y = length_or(element, "y", 0.0);
    box.width = length_or(element, "width", 0.0);
    box.height = length_or(element, "height", 0.0);
    for (const svg::XmlNode& paragraph : text_box->children) {
        if (paragraph.name.empty()) {
            continue;
        }
        if (const GraphicStyle* style = style_of(paragraph, *styles)) {
            apply_text_style(*style, box);
        }
        // The break goes in before a paragraph once there is text, so empty paragraphs at the
        // start leave no blank lines, while one in the middle does: "A", empty, "B" gives A, a
        // blank line, then B.
        if (!box.text.empty()) {
            box.text += '\n';
        }
        collect_text(paragraph, box.text, *styles, box);
    }
    // Empty paragraphs at the end have left line breaks behind. A box with nothing left after
    // trimming yields no layer and is not counted as skipped.
    while (!box.text.empty() && (box.text.back() == ' ' || box.text.back() == '\n')) {
        box.text.pop_back();
    }
    if (!box.text.empty()) {
        text_boxes.push_back(std::move(box));
    }
}

// Reads the styles, then the shapes of the first page, hands the collected SVG to the vector
// importer and adds the text layers. Text that is not XML makes the parser throw, and a drawing
// without a page throws here, so the caller has to handle both.
std::vector<Layer> read_odg_vector_layer(std::span<const std::uint8_t> bytes, Document& document,
                                         std::vector<std::string>& warnings) {
    const svg::XmlNode root = svg::parse_xml(bytes);
    StyleTable styles;
    collect_styles(root, styles);
    const svg::XmlNode* page = find_page(root);
    if (page == nullptr) {
        throw std::runtime_error("the vector data has no drawing");
    }
    Converter converter;
    // The converter just points at the table, which must be filled before the first shape and
    // outlive the last.
    converter.styles = &styles;
    for (const svg::XmlNode& child : page->children) {
        if (!child.name.empty()) {
            converter.shape(child);
        }
    }
    // The page size in points: 600 pixels at 300 dpi are 144. The viewBox below uses the same
    // figures, so one SVG unit is one point and matches the lengths the shapes were written with.
    const double width = static_cast<double>(document.width()) * 72.0 / document.print_settings().horizontal_resolution;
    const double height = static_cast<double>(document.height()) * 72.0 / document.print_settings().vertical_resolution;
    std::vector<Layer> layers;
    // A page with text frames alone skips the importer and gives text layers only.
    if (!converter.svg.empty()) {
        const std::string text = "<svg" + attribute_text("xmlns", "http://www.w3.org/2000/svg") +
                                 attribute_text("width", fmt(width) + "pt") +
                                 attribute_text("height", fmt(height) + "pt") +
                                 attribute_text("viewBox", "0 0 " + fmt(width) + " " + fmt(height)) + ">" +
                                 converter.svg + "</svg>";
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        // The span refers to the bytes of the string above, which has to stay alive until this
        // call returns.
        layers = read_vector_layer(std::span<const std::uint8_t>(data, text.size()), document, warnings);
    }
    // Text layers follow the layers made from shapes, wherever the frames stood in the drawing.
    for (const TextBox& box : converter.text_boxes) {
        layers.push_back(text_layer(box, document));
    }
    // One warning carries the total, covering unknown elements and frames without text boxes,
    // nested ones included.
    if (converter.skipped > 0) {
        warnings.push_back(std::to_string(converter.skipped) + " OpenDocument shapes Velmor cannot read were left out");
    }
    return layers;
}

}  // namespace velmor::kra::detail
