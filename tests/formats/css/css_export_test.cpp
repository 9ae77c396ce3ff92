// CSS of layers: class names, numbers, boxes, stacking, counts and the
// declarations of shapes, text, groups and plain layers.

#include "formats/css/css_export.h"
#include "formats/css/css_export_p.h"

#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmor::css {
namespace {

// Class names come out in lower case with each run of other characters folded to one dash, and
// dashes at the ends dropped. Lower-casing touches ASCII letters alone, so "Ünïcode Straße" keeps
// its capital Ü while its S becomes s. A name that would start with a digit gets "layer-" in
// front, and a name with nothing usable becomes "layer".
TEST(CssExport, ClassNames) {
    // The no-break space, the ideographic space and bytes that are not valid UTF-8 count as
    // separators. The lone 0xC3 at the end therefore leaves no dash behind. Some literals are
    // split before "b" because b is a hex digit and would otherwise be read as part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"  My Layer!! ", "my-layer"},
        {"2nd", "layer-2nd"},
        {"", "layer"},
        {"***", "layer"},
        {"Ünïcode Straße", "Ünïcode-straße"},
        {"a\xC2\xA0" "b", "a-b"},
        {"a\xE3\x80\x80" "b", "a-b"},
        {"a\xFF" "b", "a-b"},
        {"a\xC3", "a"},
        {"x\xE0\x80\x80y", "x-y"},
        {"snake_case--Name", "snake_case-name"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(class_name_from_layer_name(name), expected) << name;
    }
}

// German writes a decimal comma, which would break CSS, so the numbers are formatted with that
// locale set. Where the system lacks de_DE.UTF-8, setlocale leaves the current locale in force and
// the cases run under that one.
TEST(CssExport, NumbersIgnoreTheLocale) {
    // The window sets the C library locale from the environment.
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied into a string because a later setlocale call may overwrite the buffer
    // that the pointer refers to.
    const std::string saved = old != nullptr ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Halves round away from zero on both sides, trailing zeros go, and -0.004 loses its minus
    // once it rounds to 0. NaN is written as 0, and 1e300 is held at 1e15 so that no exponent
    // appears.
    const std::tuple<double, int, const char*> cases[] = {
        {0.125, 2, "0.13"}, {-0.125, 2, "-0.13"}, {-0.004, 2, "0"}, {2.5, 2, "2.5"},
        {12, 2, "12"},      {std::nan(""), 2, "0"}, {0.0005, 3, "0.001"}, {1e300, 2, "1000000000000000"},
        {0.996, 2, "1"},    {0.994, 2, "0.99"},
    };
    for (const auto& [value, decimals, text] : cases) {
        EXPECT_EQ(number(value, decimals), text) << value;
    }
    EXPECT_EQ(px(0), "0px");
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECT rather than ASSERT, which lets a failing case still reach this line.
    std::setlocale(LC_ALL, saved.c_str());
}

// The layer takes its id from the document but is not added to it; a caller that needs it in the
// stack moves it in. Its pixels are all 255, so it is opaque and counts as non-empty when the
// rectangle has an area.
Layer pixel_layer(Document& document, const std::string& name, Rect rect) {
    Layer layer(document.allocate_layer_id(), name, LayerKind::pixel);
    PixelBuffer pixels(rect.width, rect.height, PixelFormat::rgba8());
    pixels.clear(255);
    layer.pixels() = std::move(pixels);
    layer.set_bounds(rect);
    return layer;
}

// The result carries the metadata mark, the live parameters and the path made from them. Its solid
// fill is the #3366ff that the expected declarations repeat.
Layer live_shape_layer(Document& document, const std::string& name, LiveShapeKind kind, double left, double top,
                       double right, double bottom) {
    Layer layer(document.allocate_layer_id(), name, LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    LiveShapeParams live;
    live.kind = kind;
    live.left = left;
    live.top = top;
    live.right = right;
    live.bottom = bottom;
    // The corners are filled in before the path is generated and before the parameters are stored,
    // so that both come from the same completed set.
    populate_live_shape_box_corners(live);
    VectorShapeContent content;
    content.path.subpaths = generate_live_shape_subpaths(live);
    content.live_shapes.push_back(live);
    content.fill.kind = VectorFillKind::solid;
    content.fill.color = RgbColor{0x33, 0x66, 0xff};
    layer.set_vector_shape(std::move(content));
    return layer;
}

// Position, size and stacking are filtered out so that the tests can list just the declarations
// they are about. That also makes the z-index of 1 passed here irrelevant. The order of the rest
// is kept, which the callers using front() and back() rely on.
std::vector<std::string> declarations_of(const Document& document, const Layer& layer) {
    std::vector<std::string> out;
    for (const auto& [property, value] : layer_declarations(document, layer, layer_box(document, layer), 1)) {
        if (property != "position" && property != "left" && property != "top" && property != "width" &&
            property != "height" && property != "z-index") {
            out.push_back(property + ": " + value);
        }
    }
    return out;
}

// The stack is numbered from the bottom, children before their group: Bottom 1, Low 2, High 3, Set
// 4, the hidden Box 5 and the visible Box 6. Layers that are hidden or not selected still use up a
// number, so the values written have gaps.
TEST(CssExport, CountsStackingAndTheHeader) {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(pixel_layer(document, "Bottom", {0, 0, 5, 5}));
    Layer group(document.allocate_layer_id(), "Set", LayerKind::group);
    group.add_child(pixel_layer(document, "Low", {0, 0, 10, 10}));
    group.add_child(pixel_layer(document, "High", {20, 5, 10, 10}));
    document.add_layer(std::move(group));
    Layer hidden = pixel_layer(document, "Box", {1, 1, 2, 2});
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.add_layer(pixel_layer(document, "Box", {50, 50, 4, 4}));
    document.add_layer(Layer(document.allocate_layer_id(), "Empty", LayerKind::pixel));
    // This reference is taken after the last add_layer, since adding to the document could move
    // the layers it points at.
    const std::vector<Layer>& top = document.layers();
    // The selection holds the top-level layers, the group's child Low, an id that no layer has and
    // Bottom a second time. High stays out of it.
    std::vector<std::uint64_t> every;
    for (const Layer& layer : top) {
        every.push_back(layer.id());
    }
    every.push_back(top[1].children()[0].id());
    every.push_back(9999);
    every.push_back(top[0].id());

    // The unknown id is ignored and the repeated one is counted once, which leaves Box, Set, Low
    // and Bottom as the four written layers.
    const CssExport result = layers_to_css(document, every, "Poster\nOne */ two");
    EXPECT_EQ(result.layer_count, 4);
    EXPECT_EQ(result.hidden_count, 1);
    EXPECT_EQ(result.empty_count, 1);
    EXPECT_EQ(result.css, "/* Velmor: Poster One * / two */\n"
                          "\n.box {\n  position: absolute;\n  left: 50px;\n  top: 50px;\n  width: 4px;\n  height: 4px;\n"
                          "  z-index: 6;\n}\n"
                          "\n.set {\n  position: absolute;\n  left: 0px;\n  top: 0px;\n  width: 30px;\n  height: 15px;\n"
                          "  z-index: 4;\n}\n"
                          "\n.low {\n  position: absolute;\n  left: 0px;\n  top: 0px;\n  width: 10px;\n  height: 10px;\n"
                          "  z-index: 2;\n}\n"
                          "\n.bottom {\n  position: absolute;\n  left: 0px;\n  top: 0px;\n  width: 5px;\n  height: 5px;\n"
                          "  z-index: 1;\n}\n");
    // With nothing selected even the header is left out, while an empty title shortens the header
    // to its 13 characters, line break included.
    EXPECT_EQ(layers_to_css(document, {}, "x").css, "");
    EXPECT_EQ(layers_to_css(document, std::vector<std::uint64_t>{top[0].id()}, "").css.substr(0, 13), "/* Velmor */\n");

    // Layers sharing a name need distinct classes. The first rule written keeps the bare name and
    // the following ones get -2 and -3.
    Document same(10, 10, PixelFormat::rgba8());
    for (int i = 0; i < 3; ++i) {
        same.add_layer(pixel_layer(same, "Box", {0, 0, 1, 1}));
    }
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : same.layers()) {
        ids.push_back(layer.id());
    }
    const std::string css = layers_to_css(same, ids, "").css;
    EXPECT_NE(css.find(".box {"), std::string::npos);
    EXPECT_LT(css.find(".box {"), css.find(".box-2 {"));
    EXPECT_LT(css.find(".box-2 {"), css.find(".box-3 {"));
}

TEST(CssExport, OpacityAndBlendModes) {
    Document document(10, 10, PixelFormat::rgba8());
    Layer layer = pixel_layer(document, "P", {0, 0, 2, 2});
    // Opacity is rounded to two decimals before it is compared with the default: 0.996 becomes 1
    // and is not written, and 0.004 becomes 0.
    const std::pair<float, const char*> opacities[] = {{0.996f, ""}, {0.994f, "opacity: 0.99"}, {0.004f, "opacity: 0"}};
    for (const auto& [opacity, expected] : opacities) {
        layer.set_opacity(opacity);
        const std::vector<std::string> got = declarations_of(document, layer);
        EXPECT_EQ(got.empty() ? std::string() : got.front(), expected) << opacity;
    }
    // Without effects the two opacities multiply into one declaration, 0.5 × 0.5 = 0.25.
    layer.set_opacity(0.5f);
    layer.set_fill_opacity(0.5f);
    EXPECT_EQ(declarations_of(document, layer), std::vector<std::string>{"opacity: 0.25"});
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.angle_degrees = 90;
    shadow.distance = 5;
    shadow.size = 10;
    shadow.spread = 20;
    shadow.opacity = 0.75f;
    layer.layer_style().drop_shadows.push_back(shadow);
    // With a shadow present, fill opacity stays out of the declaration, because CSS opacity would
    // fade the shadow too. At 90 degrees the distance of 5 points straight down, and the blur is
    // half the size, 10 / 2 = 5. The spread of 20 does not alter the result.
    EXPECT_EQ(declarations_of(document, layer),
              (std::vector<std::string>{"opacity: 0.5", "filter: drop-shadow(0px 5px 5px rgba(0, 0, 0, 0.75))"}));

    Layer plain = pixel_layer(document, "M", {0, 0, 2, 2});
    // Modes with no CSS counterpart produce no declaration, the same as normal. A fresh layer is
    // used so that front() is the blend mode and not an opacity.
    const std::pair<BlendMode, const char*> modes[] = {
        {BlendMode::normal, ""},           {BlendMode::linear_burn, ""},
        {BlendMode::pin_light, ""},        {BlendMode::subtract, ""},
        {BlendMode::linear_dodge, "mix-blend-mode: plus-lighter"}, {BlendMode::multiply, "mix-blend-mode: multiply"},
        {BlendMode::color_dodge, "mix-blend-mode: color-dodge"},
    };
    for (const auto& [mode, expected] : modes) {
        plain.set_blend_mode(mode);
        const std::vector<std::string> got = declarations_of(document, plain);
        EXPECT_EQ(got.empty() ? std::string() : got.front(), expected) << static_cast<int>(mode);
    }
}

TEST(CssExport, ShapesWriteBackgroundsBordersAndRadii) {
    Document document(300, 200, PixelFormat::rgba8());
    Layer rounded = live_shape_layer(document, "Card", LiveShapeKind::rounded_rectangle, 0, 0, 200, 100);
    {
        // The content is changed in a copy and set again as a whole, as the other shapes below do.
        VectorShapeContent content = *rounded.vector_shape();
        content.live_shapes[0].corner_radii = {10, 10, 10, 10};
        content.stroke.enabled = true;
        content.stroke.width = 2;
        content.stroke.alignment = VectorStrokeAlignment::center;
        content.stroke.paint.kind = VectorFillKind::solid;
        content.stroke.paint.color = RgbColor{0, 0, 0};
        content.stroke.opacity = 0.5;
        rounded.set_vector_shape(std::move(content));
    }
    rounded.set_opacity(0.8f);
    rounded.set_blend_mode(BlendMode::multiply);
    // A centred stroke of 2 reaches 1 pixel beyond the path, so the 200 by 100 box grows to 202 by
    // 102 and starts at -1. The outer corner follows with a radius of 10 + 1 = 11. The complete
    // list is compared here, because the order of the declarations matters as well.
    const Declarations all = layer_declarations(document, rounded, layer_box(document, rounded), 3);
    std::string text;
    for (const auto& [property, value] : all) {
        text += property + ": " + value + "; ";
    }
    EXPECT_EQ(text, "position: absolute; left: -1px; top: -1px; width: 202px; height: 102px; z-index: 3; "
                    "opacity: 0.8; mix-blend-mode: multiply; box-sizing: border-box; background-color: #3366ff; "
                    "border: 2px solid rgba(0, 0, 0, 0.5); border-radius: 11px; ");

    Layer ellipse = live_shape_layer(document, "Dot", LiveShapeKind::ellipse, 10, 10, 50, 30);
    EXPECT_EQ(declarations_of(document, ellipse),
              (std::vector<std::string>{"background-color: #3366ff", "border-radius: 50%"}));

    // The shape is 3 pixels high and its inside stroke is 10 wide. The border is therefore limited
    // to half the shorter side, 1.5, and adds nothing outside the path. The stroke colour is left
    // at its default, which is written as #000000.
    Layer inside = live_shape_layer(document, "Thin", LiveShapeKind::rectangle, 10, 10, 110, 13);
    {
        VectorShapeContent content = *inside.vector_shape();
        content.stroke.enabled = true;
        content.stroke.width = 10;
        content.stroke.alignment = VectorStrokeAlignment::inside;
        content.stroke.paint.kind = VectorFillKind::solid;
        content.stroke.dashes = {2, 2};
        inside.set_vector_shape(std::move(content));
    }
    const ShapeBox thin = shape_box(document, inside, *inside.vector_shape());
    EXPECT_DOUBLE_EQ(thin.border_width, 1.5);
    EXPECT_DOUBLE_EQ(thin.outset, 0);
    EXPECT_EQ(declarations_of(document, inside),
              (std::vector<std::string>{"box-sizing: border-box", "background-color: #3366ff",
                                        "border: 1.5px dashed #000000"}));

    // The gradient's angle of 0 runs to the right, which CSS calls 90deg since it counts clockwise
    // from straight up. Both alpha stops are 1, so the colours can be plain hex.
    Layer linear = live_shape_layer(document, "Sky", LiveShapeKind::rectangle, 0, 0, 100, 50);
    {
        VectorShapeContent content = *linear.vector_shape();
        content.fill.kind = VectorFillKind::gradient;
        content.fill.gradient.angle_degrees = 0;
        content.fill.gradient.definition.color_stops = {GradientColorStop{0, RgbColor{255, 0, 0}},
                                                        GradientColorStop{1, RgbColor{0, 0, 255}}};
        content.fill.gradient.definition.alpha_stops = {GradientAlphaStop{0, 1}, GradientAlphaStop{1, 1}};
        linear.set_vector_shape(std::move(content));
    }
    EXPECT_EQ(declarations_of(document, linear),
              std::vector<std::string>{"background-image: linear-gradient(90deg, #ff0000 0%, #0000ff 100%)"});

    // A filled shape without a path covers the whole canvas, so its box is the document's 300 by
    // 200.
    Layer canvas(document.allocate_layer_id(), "Fill", LayerKind::pixel);
    canvas.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent whole;
    whole.fill.kind = VectorFillKind::solid;
    canvas.set_vector_shape(whole);
    const Box box = layer_box(document, canvas);
    EXPECT_EQ(box.width, 300);
    EXPECT_EQ(box.height, 200);
}

TEST(CssExport, TextLayers) {
    Document document(200, 100, PixelFormat::rgba8());
    Layer text = pixel_layer(document, "Title", {10, 10, 50, 20});
    // This refers to the layer's own map, so the changes further down show up in the next call of
    // declarations_of.
    auto& metadata = text.metadata();
    metadata["velmor.text"] = "Hello";
    metadata["velmor.text.font"] = "Ar\"ial";
    metadata["velmor.text.size"] = "24";
    metadata["velmor.text.color"] = "#000000";
    metadata["velmor.text.bold"] = "true";
    const std::vector<std::string> got = declarations_of(document, text);
    // The quote in the font name is escaped to keep the CSS string closed where it should be. Line
    // height and alignment are not in the metadata and fall back to normal and left. One line of
    // text outside a box gets nowrap.
    EXPECT_EQ(got, (std::vector<std::string>{"font-family: \"Ar\\\"ial\"", "font-size: 24px", "font-weight: bold",
                                             "color: #000000", "line-height: normal", "text-align: left",
                                             "white-space: nowrap"}));
    // Text in a box has to wrap at the box's width, so its line break must not bring in
    // "white-space: pre". Once the flow entry is erased, the same text needs pre to keep its two
    // lines.
    metadata["velmor.text"] = "Two\nlines";
    metadata["velmor.text.flow"] = "box";
    const std::vector<std::string> boxed = declarations_of(document, text);
    EXPECT_EQ(std::count(boxed.begin(), boxed.end(), "white-space: pre"), 0);
    metadata.erase("velmor.text.flow");
    const std::vector<std::string> lines = declarations_of(document, text);
    EXPECT_EQ(lines.back(), "white-space: pre");
}

}  // namespace
}  // namespace velmor::css

namespace velmor::css {
namespace {

// The style name decides first, with hyphens and spaces making no difference, and the longer names
// have to win: "Semi-Bold" is 600 rather than bold's 700. Faux bold lifts the weight to at least
// 700, so Light becomes 700 while Heavy stays at 900. The bold flag settles the case of an empty
// style name.
TEST(CssExport, FontWeightsFromStyleNames) {
    const std::tuple<const char*, bool, bool, int> cases[] = {
        {"Semi-Bold", false, false, 600}, {"Extra Light", false, false, 200}, {"Demi", false, false, 600},
        {"Book", false, false, 400},      {"Black Italic", false, false, 900}, {"Light", false, true, 700},
        {"", true, false, 700},           {"Heavy", false, true, 900},         {"Regular", false, false, 400},
    };
    for (const auto& [style, bold, faux_bold, weight] : cases) {
        psd::PsdTextStyleRun run;
        run.font_style = style;
        run.bold = bold;
        run.faux_bold = faux_bold;
        EXPECT_EQ(css_font_weight(run), weight) << style;
    }
}

}  // namespace
}  // namespace velmor::css
