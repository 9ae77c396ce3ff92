// The declarations of one CSS rule: box, stacking, opacity and blend mode,
// then backgrounds, borders and radii of shapes, the font and paragraph of
// text, and drop shadows.

#include "formats/css/css_export_p.h"

#include "core/model/layer_locks.h"
#include "formats/css/css_blend_keyword.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/stroke_dash_presets.h"
#include "core/vector/vector_export.h"
#include "formats/psd/layer_metadata_value.h"
#include "formats/psd/text_engine_inputs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace velmor::css {

namespace {

// Turns one layer into an ordered list of CSS property and value pairs. layer_declarations writes
// the placement first, then opacity and blend mode where they differ from the defaults. A group
// ends there, a shape or text layer goes to its own routine, and other layers go straight to the
// drop shadows. Shapes and text carry the layer's fill opacity inside their colours, so the
// opacity property leaves it out for them. Shadows come last, and the caller picks the CSS
// property they are written to, because the three differ in syntax, blur and support for spread.
// The routines keep no state between calls.
enum class ShadowForm { box, text, filter };

// Opacity is rounded to whole hundredths before the form is chosen, so 0.996 counts as opaque and
// gives "#rrggbb", while 0.5 gives "rgba(r, g, b, …)" with the rounded alpha.
std::string color(RgbColor rgb, double opacity) {
    const long a = std::lround(std::clamp(opacity, 0.0, 1.0) * 100.0);
    if (a == 100) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out = "#";
        for (const std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
            out += kHex[channel >> 4];
            out += kHex[channel & 15];
        }
        return out;
    }
    return "rgba(" + std::to_string(rgb.r) + ", " + std::to_string(rgb.g) + ", " + std::to_string(rgb.b) + ", " +
           number(static_cast<double>(a) / 100.0, 2) + ")";
}

// `positions` runs parallel to `stops`, already in percent, and must be at least as long. Values
// below 0 or above 100 are kept, since CSS allows stops outside the gradient line. `opacity`
// multiplies the opacity of each stop.
std::string gradient_stop_list(const std::vector<vector_export::GradientExportStop>& stops,
                               const std::vector<double>& positions, double opacity) {
    std::string out;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += color(stops[i].color, static_cast<double>(stops[i].opacity) * opacity);
        out += ' ';
        out += number(positions[i], 2);
        out += '%';
    }
    return out;
}

// Also consulted by layer_declarations when it decides whether fill opacity may join the opacity
// property.
bool effects_shown(const Layer& layer) { return layer.layer_style().effects_visible && !layer.layer_style().empty(); }

void append_drop_shadows(Declarations& out, const Layer& layer, ShadowForm form) {
    if (!effects_shown(layer)) {
        return;
    }
    std::string items;
    for (const LayerDropShadow& shadow : layer.layer_style().drop_shadows) {
        // Written as a negated comparison so that a NaN opacity is skipped along with zero and
        // negative ones.
        if (!shadow.enabled || !(shadow.opacity > 0)) {
            continue;
        }
        // The angle points towards the light, counter-clockwise with y up, while the offset points
        // away from it with y down; 180 minus the angle covers both. At 120 degrees and distance
        // 10, theta is 60 degrees and the shadow moves 5px right and 8.66px down.
        const double theta = (180.0 - static_cast<double>(shadow.angle_degrees)) * std::numbers::pi / 180.0;
        const double x = std::cos(theta) * static_cast<double>(shadow.distance);
        const double y = std::sin(theta) * static_cast<double>(shadow.distance);
        const std::string shade = color(shadow.color, static_cast<double>(shadow.opacity));
        const double size = std::max(static_cast<double>(shadow.size), 0.0);
        const double spread = std::clamp(static_cast<double>(shadow.spread), 0.0, 100.0);
        const std::string offsets = px(x) + " " + px(y) + " ";
        std::string item;
        switch (form) {
        case ShadowForm::box: {
            // Spread is a percentage of the size that turns from blur into solid growth, so the
            // two lengths still add up to the size: size 10 with spread 30 gives a 7px blur and a
            // 3px spread. The fourth length is left out when it would print as zero.
            const double spread_px = size * spread / 100.0;
            item = offsets + px(size - spread_px);
            if (std::lround(spread_px * 100.0) != 0) {
                item += " " + px(spread_px);
            }
            item += " " + shade;
            break;
        }
        case ShadowForm::text: item = offsets + px(size) + " " + shade; break;
        // drop-shadow() uses its length as the standard deviation, whereas box-shadow and
        // text-shadow blur with half of theirs, so the size is halved to look the same. Like
        // text-shadow, it has no spread length.
        case ShadowForm::filter: item = "drop-shadow(" + offsets + px(size * 0.5) + " " + shade + ")"; break;
        }
        if (!items.empty()) {
            // Filter functions are separated by spaces, shadow lists by commas; the wrong
            // separator would make the whole declaration invalid.
            items += form == ShadowForm::filter ? " " : ", ";
        }
        items += item;
    }
    if (!items.empty()) {
        const char* property = form == ShadowForm::box ? "box-shadow" : form == ShadowForm::text ? "text-shadow" : "filter";
        out.emplace_back(property, std::move(items));
    }
}

// Returns an empty string for whatever CSS cannot draw from plain stops here: noise gradients,
// types other than linear and radial, an empty box or a degenerate line. The caller then writes no
// background-image.
std::string gradient_text(const Document& document, const VectorShapeContent& content, const ShapeBox& box,
                          double opacity) {
    const LayerStyleGradient& gradient = content.fill.gradient;
    const bool radial = gradient.type == LayerStyleGradientType::radial;
    if (gradient.definition.form == GradientForm::noise || box.inner.empty() ||
        (gradient.type != LayerStyleGradientType::linear && !radial)) {
        return {};
    }
    // CSS blends evenly between neighbouring stops, so the stops are taken from a copy with no
    // smoothness, classic interpolation and centred midpoints. The geometry below still comes from
    // the untouched gradient.
    LayerStyleGradient flat = gradient;
    flat.definition.smoothness = 0;
    flat.interpolation = GradientInterpolationMethod::classic;
    for (GradientColorStop& stop : flat.definition.color_stops) {
        stop.midpoint = 0.5f;
    }
    for (GradientAlphaStop& stop : flat.definition.alpha_stops) {
        stop.midpoint = 0.5f;
    }
    const std::vector<vector_export::GradientExportStop> stops = vector_export::gradient_export_stops(flat);
    if (stops.empty()) {
        return {};
    }
    const vector_export::GradientExportGeometry geometry = vector_export::gradient_export_geometry(
        gradient, content.path_disabled ? VectorPath{} : content.path, document.width(), document.height());
    std::vector<double> positions;
    positions.reserve(stops.size());
    if (radial) {
        for (const vector_export::GradientExportStop& stop : stops) {
            // With an explicit circle radius, CSS measures percentages along that radius, so stop
            // positions need only scaling. The centre is made relative to box.inner because CSS
            // places it from the corner of the background area.
            positions.push_back(stop.position * 100.0);
        }
        return "radial-gradient(circle " + px(geometry.radius) + " at " + px(geometry.center_x - box.inner.x) + " " +
               px(geometry.center_y - box.inner.y) + ", " + gradient_stop_list(stops, positions, opacity) + ")";
    }
    const double dx = geometry.x2 - geometry.x1;
    const double dy = geometry.y2 - geometry.y1;
    const double length = std::hypot(dx, dy);
    // A line without length has no direction to normalise; the negated test rejects NaN too.
    if (!(length >= 1e-9)) {
        return {};
    }
    const double ux = dx / length;
    const double uy = dy / length;
    // The length CSS gives its own gradient line, which runs through the box centre and depends
    // only on angle and box size. The gradient's own end points cannot be stated in CSS, so the
    // stops are re-measured along this line.
    const double line = std::abs(ux) * box.inner.width + std::abs(uy) * box.inner.height;
    if (!(line >= 1e-9)) {
        return {};
    }
    const double cx = box.inner.x + box.inner.width / 2;
    const double cy = box.inner.y + box.inner.height / 2;
    for (const vector_export::GradientExportStop& stop : stops) {
        const double px_ = geometry.x1 + stop.position * dx - cx;
        const double py_ = geometry.y1 + stop.position * dy - cy;
        // Projects the stop, taken relative to the box centre, onto the CSS line, whose middle is
        // 50%. In a box 200 wide starting at x = 0, a horizontal gradient from x = 50 to 150 has a
        // line of 200 and puts its ends at -50/200 + 0.5 = 25% and at 75%.
        positions.push_back(((px_ * ux + py_ * uy) / line + 0.5) * 100.0);
    }
    // CSS angles start at up and grow clockwise, hence the swapped arguments and negated y: a
    // rightward direction gives 90, a downward one 180.
    double angle = std::atan2(ux, -uy) * 180.0 / std::numbers::pi;
    if (angle < 0) {
        angle += 360.0;
    }
    // An angle such as 359.999 would print as 360 after rounding to two decimals, so it wraps to
    // 0.
    if (std::llround(angle * 100.0) >= 36000) {
        angle = 0;
    }
    return "linear-gradient(" + number(angle, 2) + "deg, " + gradient_stop_list(stops, positions, opacity) + ")";
}

// Fill opacity goes into the fill and border colours, not the opacity property, so that it leaves
// the shadows alone.
void shape_declarations(Declarations& out, const Document& document, const Layer& layer,
                        const VectorShapeContent& content) {
    const double f = layer.fill_opacity();
    const ShapeBox box = shape_box(document, layer, content);
    // box-shadow follows the element's rectangle and border radius, so it suits only live shapes
    // and whole-canvas fills. Other outlines use the filter, which follows the painted pixels.
    const ShadowForm shadows = box.live_shape != nullptr || box.whole_canvas ? ShadowForm::box : ShadowForm::filter;
    // A shape that is not a single part gets no background, border or radius from this rule, only
    // its shadows.
    if (!box.single_part) {
        append_drop_shadows(out, layer, shadows);
        return;
    }
    const VectorStroke& stroke = content.stroke;
    if (box.border_width > 0) {
        // Makes the width and height already written include the border; otherwise the border
        // would enlarge the element.
        out.emplace_back("box-sizing", "border-box");
    }
    // Only an enabled stroke can switch the fill off; with the stroke disabled, its fill_enabled
    // flag is ignored.
    if (!(stroke.enabled && !stroke.fill_enabled)) {
        if (content.fill.kind == VectorFillKind::solid) {
            out.emplace_back("background-color", color(content.fill.color, f));
        } else if (content.fill.kind == VectorFillKind::gradient) {
            std::string text = gradient_text(document, content, box, f);
            if (!text.empty()) {
                out.emplace_back("background-image", std::move(text));
            }
        }
    }
    if (box.border_width > 0) {
        std::string style = "solid";
        if (!stroke.dashes.empty()) {
            const std::optional<StrokeDashPreset> preset = stroke_dash_preset_for(stroke.dashes, stroke.cap);
            style = preset && stroke_dash_preset_is_dots(*preset) ? "dotted" : "dashed";
        }
        out.emplace_back("border", px(box.border_width) + " " + style + " " + color(stroke.paint.color, f * stroke.opacity));
    }
    if (box.live_shape != nullptr) {
        if (box.live_shape->kind == LiveShapeKind::rounded_rectangle) {
            double radii[4];
            for (int i = 0; i < 4; ++i) {
                const double r = std::max(box.live_shape->corner_radii[static_cast<std::size_t>(i)], 0.0);
                // A square corner stays square, while a rounded one grows by the outset to keep
                // the outer edge parallel: radius 10 with outset 2 gives 12px. Without the
                // threshold, the outset alone would round square corners.
                radii[i] = r > 0.0001 ? box.outset + r : 0.0;
            }
            if (radii[0] != 0 || radii[1] != 0 || radii[2] != 0 || radii[3] != 0) {
                const auto hundredths = [](double v) { return std::llround(v * 100.0); };
                // Compared in hundredths of a pixel, so corners that differ by less than the
                // printed precision share one value. Otherwise all four are written in index
                // order, which CSS reads clockwise from the top left.
                const bool one = hundredths(radii[0]) == hundredths(radii[1]) &&
                                 hundredths(radii[1]) == hundredths(radii[2]) &&
                                 hundredths(radii[3]) == hundredths(radii[0]);
                out.emplace_back("border-radius", one ? px(radii[0])
                                                      : px(radii[0]) + " " + px(radii[1]) + " " + px(radii[2]) + " " +
                                                            px(radii[3]));
            }
        } else if (box.live_shape->kind == LiveShapeKind::ellipse) {
            out.emplace_back("border-radius", "50%");
        }
    }
    append_drop_shadows(out, layer, shadows);
}

// The style name lowered, without spaces, hyphens and underscores.
std::string normalised_style(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_') {
            continue;
        }
        // Folds ASCII letters only, independent of locale; other bytes pass through unchanged.
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// The first key whose value parses decides; a missing or unreadable value falls through to the
// next key, and 1.0 is the last resort.
double text_scale(const Layer& layer) {
    for (const char* key : {"velmor.text.transform", "velmor.psd.text.transform"}) {
        const std::optional<std::string_view> text = psd::layer_metadata_value(layer, key);
        if (!text) {
            continue;
        }
        if (const std::optional<std::array<double, 6>> m = parse_layer_affine_transform(*text)) {
            // Taking the length of the pair keeps the scale free of rotation: 0 and 2 give 2, and
            // so do -1.2 and 1.6. A near-zero or non-finite length gives 1.0 at once, without
            // trying the other key.
            const double s = std::hypot((*m)[2], (*m)[3]);
            return s > 0.0001 && std::isfinite(s) ? s : 1.0;
        }
    }
    return 1.0;
}

// One CSS rule holds one style, so the first run and the first paragraph speak for the whole
// layer. Without runs, only the shadows are written.
void text_declarations(Declarations& out, const Layer& layer) {
    const std::vector<psd::PsdTextStyleRun> runs = psd::text_style_runs_from_layer(layer);
    if (runs.empty()) {
        append_drop_shadows(out, layer, ShadowForm::text);
        return;
    }
    const psd::PsdTextStyleRun& run = runs.front();
    const std::vector<psd::PsdTextParagraphRun> paragraphs = psd::text_paragraph_runs_from_layer(layer);
    const psd::PsdTextParagraphRun paragraph = paragraphs.empty() ? psd::PsdTextParagraphRun{} : paragraphs.front();
    const double s = text_scale(layer);
    const bool photoshop_layout = psd::layer_metadata_value(layer, "velmor.text.layout") == "photoshop";

    std::string family = "\"";
    for (const char c : run.font_family) {
        // Quotes and backslashes are escaped so that a font name cannot end the CSS string early.
        // Control characters become spaces, as a raw newline would break the string; the unsigned
        // cast keeps UTF-8 bytes above 0x7F from comparing as negative and being blanked.
        if (c == '\\' || c == '"') {
            family += '\\';
        }
        family += static_cast<unsigned char>(c) < 0x21 ? ' ' : c;
    }
    family += '"';
    out.emplace_back("font-family", std::move(family));
    out.emplace_back("font-size", px(run.font_size * s));
    const int weight = css_font_weight(run);
    out.emplace_back("font-weight", weight == 700 ? "bold" : weight == 400 ? "normal" : std::to_string(weight));
    const std::string style = normalised_style(run.font_style);
    if (run.italic || run.faux_italic || style.find("italic") != std::string::npos ||
        style.find("oblique") != std::string::npos) {
        out.emplace_back("font-style", "italic");
    }
    out.emplace_back("color", color(run.color, layer.fill_opacity()));
    // Fixed leading is a length and needs the same scale as the font size. The automatic fraction
    // is written without a unit, so CSS multiplies it by the already scaled font-size.
    if (run.leading && !run.auto_leading) {
        out.emplace_back("line-height", px(*run.leading * s));
    } else if (photoshop_layout) {
        out.emplace_back("line-height", number(paragraph.auto_leading_fraction, 2));
    } else {
        out.emplace_back("line-height", "normal");
    }
    // Tracking is in thousandths of an em, so 50 becomes 0.05em and follows the font size without
    // scaling. Values under 0.5 would round to zero at three decimals and are dropped.
    if (std::abs(run.tracking) >= 0.5) {
        out.emplace_back("letter-spacing", number(run.tracking / 1000.0, 3) + "em");
    }
    // Both tables are indexed by justification, 0 to 6, and must stay in step. Values 3 to 6 all
    // justify and differ only in the last line; anything out of range falls back to 0, left.
    static constexpr const char* kAlign[] = {"left", "right", "center", "justify", "justify", "justify", "justify"};
    static constexpr const char* kAlignLast[] = {nullptr, nullptr, nullptr, nullptr, "right", "center", "justify"};
    const int j = paragraph.justification >= 0 && paragraph.justification <= 6 ? paragraph.justification : 0;
    out.emplace_back("text-align", kAlign[j]);
    if (kAlignLast[j] != nullptr) {
        out.emplace_back("text-align-last", kAlignLast[j]);
    }
    if (paragraph.direction == "rtl") {
        out.emplace_back("direction", "rtl");
    }
    if (run.caps == 1) {
        out.emplace_back("font-variant", "small-caps");
    } else if (run.caps == 2) {
        out.emplace_back("text-transform", "uppercase");
    }
    if (run.underline || run.strikethrough) {
        // Both lines go into one declaration, because a second text-decoration would override the
        // first.
        out.emplace_back("text-decoration", run.underline && run.strikethrough ? "underline line-through"
                                            : run.underline                    ? "underline"
                                                                               : "line-through");
    }
    if (psd::layer_metadata_value(layer, "velmor.text.orientation") == "vertical") {
        out.emplace_back("writing-mode", "vertical-rl");
    }
    // Text not marked as box flow, including text with no such mark, must not wrap at the
    // element's width: "pre" keeps its own line breaks, and "nowrap" serves when there are none.
    if (psd::layer_metadata_value(layer, "velmor.text.flow") != "box") {
        const std::optional<std::string_view> text = psd::layer_metadata_value(layer, "velmor.text");
        out.emplace_back("white-space", text && text->find('\n') != std::string_view::npos ? "pre" : "nowrap");
    }
    append_drop_shadows(out, layer, ShadowForm::text);
}

}  // namespace

int css_font_weight(const psd::PsdTextStyleRun& run) {
    const std::string style = normalised_style(run.font_style);
    const auto has = [&style](std::string_view word) { return style.find(word) != std::string::npos; };
    // The first word found wins, so longer names must precede the words they contain: "semibold"
    // before "bold", "demilight" before both "light" and "demi". "Semi Bold Italic" is normalised
    // to "semibolditalic" and gives 600.
    static constexpr std::pair<std::string_view, int> kWords[] = {
        {"thin", 100},      {"hairline", 100},  {"extralight", 200}, {"ultralight", 200}, {"semilight", 350},
        {"demilight", 350}, {"light", 300},     {"medium", 500},     {"semibold", 600},   {"demi", 600},
        {"extrabold", 800}, {"ultrabold", 800}, {"black", 900},      {"heavy", 900},      {"bold", 700},
    };
    // The bold flag counts only when the style name holds no known word; a run flagged bold with
    // the style "Light" starts from 300.
    int weight = run.bold ? 700 : 400;
    for (const auto& [word, value] : kWords) {
        if (has(word)) {
            weight = value;
            break;
        }
    }
    // Faux bold lifts lighter weights to 700 but does not pull 800 or 900 down.
    if (run.faux_bold && weight <= 700) {
        weight = 700;
    }
    return weight;
}

Declarations layer_declarations(const Document& document, const Layer& layer, const Box& box, int z) {
    Declarations out;
    out.reserve(16);
    out.emplace_back("position", "absolute");
    out.emplace_back("left", px(box.x));
    out.emplace_back("top", px(box.y));
    out.emplace_back("width", px(box.width));
    out.emplace_back("height", px(box.height));
    out.emplace_back("z-index", std::to_string(z));

    const bool group = layer.kind() == LayerKind::group;
    const VectorShapeContent* content = layer_is_vector_shape(layer) ? layer.vector_shape() : nullptr;
    // Shape content takes precedence: a layer that has it is never treated as text.
    const bool text = content == nullptr && layer_is_text(layer);
    double o = layer.opacity();
    // Fill opacity joins the layer opacity only where nothing else would be affected: 0.8 with
    // fill 0.5 gives 0.4. Shapes and text already have it in their colours and would apply it
    // twice, and CSS opacity would fade visible effects too.
    if (content == nullptr && !text && !effects_shown(layer)) {
        o *= layer.fill_opacity();
    }
    o = std::clamp(o, 0.0, 1.0);
    // Tested after rounding, so 0.996 counts as full opacity and writes nothing, matching the two
    // decimals printed.
    if (std::lround(o * 100.0) <= 99) {
        out.emplace_back("opacity", number(o, 2));
    }
    if (const std::string_view mode = blend_keyword(layer.blend_mode()); !mode.empty()) {
        out.emplace_back("mix-blend-mode", std::string(mode));
    }
    // A group stops after its blend mode, so drop shadows in its own layer style are not written.
    if (group) {
        return out;
    }
    if (content != nullptr) {
        shape_declarations(out, document, layer, *content);
    } else if (text) {
        text_declarations(out, layer);
    } else {
        append_drop_shadows(out, layer, ShadowForm::filter);
    }
    return out;
}

}  // namespace velmor::css
