// Affinity layer effects as layer styles, Gaussian blurs baked into the
// pixels, adjustment layers, Erase layers folded into masked groups, and
// artboards with their backgrounds and guides.

#include "formats/af/af_file_builder.h"
#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"
#include "formats/own_codec_test_support.h"

#include "core/adjust/adjustment_metadata.h"
#include "filters/kernels/gaussian_blur.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor {
namespace {

namespace af_files = test::af_files;
using af_files::Body;
using af_files::Bytes;
using Nodes = std::vector<std::pair<std::string, Body>>;
constexpr double kPi = std::numbers::pi;

// Outcome of one read. When the reader throws, error holds its message and document stays
// default-constructed, while notices keeps whatever was reported before the throw. Tests therefore
// check error before they look at any layer.
struct Read {
    Document document;
    std::vector<std::string> notices;
    std::string error;
};

// Writes the layer tree into the container as doc.dat, builds the file in memory and reads it
// back. The container comes in by reference because the pixel nodes were built with it and handed
// it their bitmaps, so the nodes and the container must belong together. spread_extra carries keys
// for the spread itself, such as its box and guides.
Read read_nodes(af_files::Container& container, int width, int height, const Nodes& nodes, Body spread_extra = {}) {
    container.add("doc.dat", af_files::document_tree(width, height, nodes, 12, true, spread_extra));
    Read result;
    try {
        result.document = af::DocumentIo::read(container.build(), &result.notices);
    } catch (const std::exception& error) {
        // Kept as text instead of rethrown, so that a failing ASSERT_EQ on the error prints the
        // reader's own message.
        result.error = error.what();
    }
    return result;
}

// Depth-first search that tests a layer before its children and returns the first match, so a test
// needs distinct names for the layers it looks up. The pointer leads into the document it was
// given and lives only as long as that does; a missing name gives nullptr.
const Layer* find(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) return &layer;
        if (const Layer* inner = find(layer.children(), name)) return inner;
    }
    return nullptr;
}

// Looks through the whole tree for the key that marks a blur still waiting to be applied. A
// finished read must leave none behind, at any depth, because the key is a note from the reader to
// itself.
bool any_pending_blur(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if (layer.metadata().contains("velmor.af.pending_blur") || any_pending_blur(layer.children())) return true;
    }
    return false;
}

// Builds an effect record from its numeric keys. A disabled effect is written by leaving Enab out,
// not by storing false, so the reader has to treat a missing key as off. Keys that are not passed
// stay absent too, which is how the tests reach the reader's defaults.
Body effect(bool enabled, std::initializer_list<std::pair<const char*, double>> numbers = {}) {
    Body body;
    if (enabled) body.boolean("Enab", true);
    for (const auto& [name, value] : numbers) body.f64(name, value);
    return body;
}

// Wraps RGBA bytes, four per pixel and row by row, into a pixel layer whose bitmap goes through
// the container. xfrm is a 2 x 3 matrix in row order: {1, 0, 40, 0, 1, 30} moves the layer by (40,
// 30). Left empty, the layer sits at the canvas origin.
Body pixels_node(af_files::Container& container, const std::string& name, int width, int height,
                 const Bytes& rgba, std::vector<double> xfrm = {}) {
    return af_files::pixel_node(name, af_files::bitmap_body(af_files::rgba_raster(width, height, rgba), container, name),
                                std::move(xfrm));
}

// One layer carries seventeen effect entries, so a single read covers defaults, clamping,
// approximation and refusal. Effects of one kind land in one list in file order, and the notices
// follow file order as well, which is why the indices and the notice list below depend on the
// order of the entries.
TEST(AffinityEffects, EffectsBecomeLayerStyleRecords) {
    af_files::Container container;
    Body node = pixels_node(container, "Fx", 4, 4, Bytes(64, 255));
    // The effect's opacity and the alpha of its colour multiply: 0.8 x 0.5 gives the 0.4 expected
    // of the first shadow. Angle, size and blend mode are left out, so this shadow also shows the
    // defaults of 180 degrees, 5 and multiply.
    Body shadow = effect(true, {{"Opac", 0.8}});
    shadow.child("Colr", "RGBA", af_files::colour({0, 0, 0, 0.5f}));
    shadow.boolean("Knck", false);
    Body colour_overlay = effect(true, {{"Opac", 0.8}});
    // This mode is reported as Average, which has no counterpart among the layer style modes. It
    // becomes Normal at half strength, so the opacity of 0.8 comes back as 0.4.
    colour_overlay.enumeration("BlnM", 21, 0);
    Body outline = effect(true, {{"Radi", 2}});
    outline.enumeration("Ftyp", 2, 0).enumeration("Alig", 2, 0);
    // A gradient with a single stop has nothing to blend, so the stroke falls back to a solid
    // paint, with a notice, and uses_gradient stays false.
    outline.child("GrFl", "FilG", af_files::gradient_fill({{0, {1, 0, 0, 1}}}));
    Body gradient = effect(true);
    // Type 3 reads as an angle gradient. The matrix sends the x axis (1, 0) to (0, 1), which
    // points down the canvas and so comes back as 270 degrees. The second stop's alpha of 0.25
    // must end up in the alpha stops, apart from its colour.
    gradient.child("GrFl", "FilG",
                   af_files::gradient_fill({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.25f}}}, 3, {0, -1, 0, 1, 0, 0}));
    Body broken_gradient = effect(true);
    Body uneven = af_files::gradient_fill({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}});
    // Stops written by hand, with Posn as two plain numbers beside two colours. The reader cannot
    // decode this form: it skips the overlay with a notice, so gradient_fills ends up with one
    // entry although two GrdO effects are enabled.
    broken_gradient.child("GrFl", "FilG", Body{}.child("FDeF", "FilG",
                                                      Body{}.child("Grad", "Grad",
                                                                   Body{}.f64s("Posn", {0, 1}).children(
                                                                       "Cols", {{"RGBA", af_files::colour({1, 0, 0, 1})},
                                                                                {"RGBA", af_files::colour({0, 1, 0, 1})}}))));
    Body green_glow = effect(true);
    // Hue 1/3, full saturation and lightness 0.5 is pure green, so the expected (0, 255, 0) proves
    // that HSLA colours are converted and not taken as RGB.
    green_glow.child("Colr", "HSLA", af_files::colour({1.0f / 3, 1, 0.5f, 1}));
    Body red_glow = effect(true);
    // No cyan, full magenta and yellow, no black: red once converted from CMYK. Cntr moves the
    // source of the inner glow from the edge to the centre.
    red_glow.child("Colr", "CMYK", af_files::colour({0, 1, 1, 0, 1}));
    red_glow.boolean("Cntr", true);
    // The first Shad is disabled and must vanish without a notice, which leaves two drop shadows.
    // The same goes for the stroke of radius 0 and the entry with an empty tag at the end. The tag
    // with a control byte is given an explicit length of four, and the byte shows as a question
    // mark in the notice.
    node.children("FiEf", {{"Shad", effect(false, {{"Angl", 1}})},
                           {"Shad", shadow},
                           {"InnS", effect(true, {{"Angl", kPi / 2}})},
                           {"ColO", Body{}.boolean("Enab", true).enumeration("BlnM", 40, 6)},
                           {"Shad", effect(true, {{"Angl", 3 * kPi / 2}, {"Opac", 1.7}})},
                           {"BevE", effect(true, {{"Elev", 2 * kPi / 3}, {"Dept", 100}, {"Radi", 5}})},
                           {"BevE", effect(true, {{"Dept", 0}, {"Radi", 0}})},
                           {"ColO", colour_overlay},
                           {"Strk", outline},
                           {"Strk", effect(true, {{"Radi", 0}})},
                           {"GrdO", gradient},
                           {"GrdO", broken_gradient},
                           {"PhgB", effect(true, {{"Opac", 0.6}})},
                           {std::string("Xyz\x01", 4), effect(true)},
                           {"OutG", green_glow},
                           {"InnG", red_glow},
                           {"", Body{}}});
    const Read read = read_nodes(container, 4, 4, {{"PxlN", node}});
    ASSERT_EQ(read.error, "");
    const LayerStyle& style = find(read.document.layers(), "Fx")->layer_style();
    // Sizes are asserted, not just expected, before the lists are indexed: a wrong count ends the
    // test here instead of reading past the end.
    ASSERT_EQ(style.drop_shadows.size(), 2u);
    EXPECT_FLOAT_EQ(style.drop_shadows[0].angle_degrees, 180);
    EXPECT_FLOAT_EQ(style.drop_shadows[0].opacity, 0.4f);
    EXPECT_EQ(style.drop_shadows[0].blend_mode, BlendMode::multiply);
    EXPECT_FLOAT_EQ(style.drop_shadows[0].size, 5);
    EXPECT_FLOAT_EQ(style.drop_shadows[1].angle_degrees, 270);
    // An opacity of 1.7 is out of range and is clamped to 1.
    EXPECT_FLOAT_EQ(style.drop_shadows[1].opacity, 1);
    ASSERT_EQ(style.inner_shadows.size(), 1u);
    EXPECT_NEAR(style.inner_shadows[0].angle_degrees, 90, 1e-4);
    ASSERT_EQ(style.bevels.size(), 3u);
    // An Elev of 2π/3 is 120 degrees and is held at 90. The angle of 135 is what a bevel without
    // an Angl key receives.
    EXPECT_FLOAT_EQ(style.bevels[0].altitude_degrees, 90);
    EXPECT_FLOAT_EQ(style.bevels[0].angle_degrees, 135);
    // Depth is held within limits at both ends: 100 with a radius of 5 comes back as 10, and 0
    // with a radius of 0 comes back as 0.05, so a flat bevel still has some depth.
    EXPECT_FLOAT_EQ(style.bevels[0].depth, 10);
    EXPECT_FLOAT_EQ(style.bevels[1].depth, 0.05f);
    // The third bevel stands in for the PhgB effect, which has no style of its own. Its shadow
    // opacity of 0.45 is three quarters of the effect's 0.6.
    EXPECT_FLOAT_EQ(style.bevels[2].angle_degrees, 45);
    EXPECT_FLOAT_EQ(style.bevels[2].altitude_degrees, 45);
    EXPECT_FLOAT_EQ(style.bevels[2].shadow_opacity, 0.45f);
    ASSERT_EQ(style.color_overlays.size(), 2u);
    EXPECT_EQ(style.color_overlays[0].color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(style.color_overlays[1].blend_mode, BlendMode::normal);
    EXPECT_FLOAT_EQ(style.color_overlays[1].opacity, 0.4f);
    ASSERT_EQ(style.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(style.strokes[0].size, 2);
    EXPECT_FALSE(style.strokes[0].uses_gradient);
    EXPECT_EQ(style.strokes[0].position, LayerStrokePosition::inside);
    ASSERT_EQ(style.gradient_fills.size(), 1u);
    const LayerStyleGradient& fill = style.gradient_fills[0].gradient;
    EXPECT_EQ(fill.type, LayerStyleGradientType::angle);
    EXPECT_FLOAT_EQ(fill.angle_degrees, 270);
    EXPECT_FLOAT_EQ(fill.scale, 1);
    ASSERT_EQ(fill.definition.color_stops.size(), 2u);
    EXPECT_EQ(fill.definition.color_stops[1].color, (RgbColor{0, 0, 255}));
    EXPECT_FLOAT_EQ(fill.definition.alpha_stops[1].opacity, 0.25f);
    ASSERT_EQ(style.outer_glows.size(), 1u);
    EXPECT_EQ(style.outer_glows[0].color, (RgbColor{0, 255, 0}));
    EXPECT_EQ(style.outer_glows[0].blend_mode, BlendMode::screen);
    ASSERT_EQ(style.inner_glows.size(), 1u);
    EXPECT_EQ(style.inner_glows[0].color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(style.inner_glows[0].source, LayerInnerGlowSource::center);
    // Comparing the whole list also proves what is absent: the disabled, zero-width and empty
    // entries add nothing, and clamped values are not reported.
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{
                  "Layer 'Fx': shadow drawn behind the layer ('fill knocks out shadow' off is not supported)",
                  "Layer 'Fx': effect blend mode approximated",
                  "Layer 'Fx': bevel/emboss effect approximated (engine rendering differs)",
                  "Layer 'Fx': bevel/emboss effect approximated (engine rendering differs)",
                  "Layer 'Fx': effect blend mode 'Average' approximated as Normal at half opacity",
                  "Layer 'Fx': stroke effect fill approximated as solid",
                  "Layer 'Fx': gradient overlay effect not decoded; skipped",
                  "Layer 'Fx': 3D effect approximated as Bevel/Emboss",
                  "Layer 'Fx': effect 'Xyz?' is not supported; skipped"}));
}

// The layer's pixels padded by the margin, blurred as the reader blurs them.
FilterRenderResult expected_blur(const Bytes& rgba, int width, int height, int x, int y, double radius) {
    // Three times the radius rounded up, plus one pixel. Radius 0.2 gives 4, radius 2.5 gives 10
    // and radius 4 gives 13. The expected bounds in the blur tests all rest on this formula, so it
    // has to match the reader's.
    const int margin = 3 * static_cast<int>(std::ceil(radius)) + 1;
    PixelBuffer padded(width + 2 * margin, height + 2 * margin, PixelFormat::rgba8());
    for (int row = 0; row < height; ++row) {
        // Copies each source row into the middle of the padded buffer, margin rows down and margin
        // pixels in. With width 20 and margin 4 the padded width is 28, so row 0 starts at byte (4
        // x 28 + 4) x 4 = 464.
        std::memcpy(padded.mutable_bytes().data() + ((std::size_t(row) + margin) * padded.width() + margin) * 4,
                    rgba.data() + std::size_t(row) * width * 4, std::size_t(width) * 4);
    }
    // The rectangle moves up and left by the margin so that the picture itself stays put: (40, 30)
    // with margin 4 becomes (36, 26), sized 28 x 18. The filter is given half of the Affinity
    // radius.
    return render_photoshop_gaussian_blur(padded, Rect{x - margin, y - margin, padded.width(), padded.height()},
                                          radius * 0.5, nullptr);
}

// A 20 x 10 pixel layer placed at (40, 30) that carries two enabled Gaussian blurs. preserve sets
// the flag that keeps the layer's alpha, and with it the layer's bounds, unchanged.
Body blurred(af_files::Container& container, const std::string& name, const Bytes& rgba, double radius,
             double opacity, bool preserve) {
    Body node = pixels_node(container, name, 20, 10, rgba, {1, 0, 40, 0, 1, 30});
    Body blur = effect(true, {{"Radi", radius}, {"Opac", opacity}});
    blur.boolean("PrAl", preserve);
    // The first blur, of radius 30, is a decoy. The expected bounds follow from the second one
    // alone, so a reader that took the first, or added the two up, would produce a far larger
    // margin.
    node.children("FiEf", {{"Gaus", effect(true, {{"Radi", 30}})}, {"Gaus", blur}});
    return node;
}

// Covers the blur at a tiny radius, with alpha preserved, at opacity 0, with an infinite radius,
// on text, on a group and on a layer inside that group. The pixel cases are compared with
// expected_blur, which repeats the padding and filter call on its own.
TEST(AffinityBlur, GaussianBlurEffectsAreBakedIntoThePixels) {
    const Bytes source = test::test_picture(20, 10, true, 5).pixels;
    af_files::Container container;
    Body words;
    words.str("Desc", "Words");
    // The smallest text story used here: a block with its characters in Glyp and one run in GAtt.
    // A valid text layer is needed so that the notice is about the blur and not about unreadable
    // text.
    Body block;
    block.child("Glyp", "Glyp", Body{}.str("Utf8", "Hi"));
    block.child("GAtt", "GAtt",
                Body{}.children("Runs", {{"Run ", Body{}.child("Item", "ChAt", Body{}.f64s("Doub", {12}))}}));
    words.child("StSt", "StSt", Body{}.children("Blok", {{"Blok", block}}));
    words.child("TxtH", "TxtH", Body{}.f64s("FrmB", {0, 0, 10, 10}));
    words.children("FiEf", {{"Gaus", effect(true, {{"Radi", 4}})}});
    Body group;
    group.str("Desc", "Folder");
    group.children("Chld", {{"PxlN", blurred(container, "Inner", source, 2, 1, false)}});
    // The blur on the folder gives neither a notice nor a change to its child: Inner is blurred by
    // its own radius of 2, with a margin of 7, and not by the folder's 4.
    group.children("FiEf", {{"Gaus", effect(true, {{"Radi", 4}})}});
    const Read read = read_nodes(container, 200, 100,
                                 {{"PxlN", blurred(container, "Fine", source, 0.1, 1, false)},
                                  {"PxlN", blurred(container, "Kept", source, 4, 1, true)},
                                  {"PxlN", blurred(container, "Faded", source, 3, 0, false)},
                                  {"PxlN", blurred(container, "Wild", source, INFINITY, 1, false)},
                                  {"TxtA", words},
                                  {"Grup", group}});
    ASSERT_EQ(read.error, "");
    EXPECT_FALSE(any_pending_blur(read.document.layers()));

    // Radius 0.1 is raised to 0.2: a 4-pixel margin and a blur of 0.1.
    const Layer* fine = find(read.document.layers(), "Fine");
    const FilterRenderResult fine_blur = expected_blur(source, 20, 10, 40, 30, 0.2);
    EXPECT_EQ(fine->bounds(), (Rect{36, 26, 28, 18}));
    EXPECT_EQ(fine->pixels().const_bytes(), fine_blur.pixels.const_bytes());

    const Layer* kept = find(read.document.layers(), "Kept");
    // With alpha preserved the layer does not grow, although the blur itself is computed on the
    // padded picture.
    EXPECT_EQ(kept->bounds(), (Rect{40, 30, 20, 10}));
    const FilterRenderResult kept_blur = expected_blur(source, 20, 10, 40, 30, 4);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const std::uint8_t* ours = kept->pixels().const_bytes().data() + (std::size_t(y) * 20 + x) * 4;
            // Turns a layer pixel into a pixel of the blurred picture by way of canvas
            // coordinates. With a margin of 13 the blurred picture starts at x = 27, so the
            // layer's column 0 is its column 13.
            const int bx = x + 40 - kept_blur.bounds.x;
            const int by = y + 30 - kept_blur.bounds.y;
            const std::uint8_t* theirs =
                kept_blur.pixels.const_bytes().data() + (std::size_t(by) * kept_blur.pixels.width() + bx) * 4;
            ASSERT_EQ(ours[0], theirs[0]);
            // Alpha comes from the unblurred source while the colour above comes from the blur;
            // this pairing is what preserving alpha means.
            ASSERT_EQ(ours[3], source[(std::size_t(y) * 20 + x) * 4 + 3]);
        }
    }

    // At opacity 0 the unblurred pixels come back inside a transparent margin.
    const Layer* faded = find(read.document.layers(), "Faded");
    // Radius 3 gives a margin of 10 on each side, so 20 x 10 grows to 40 x 30 even though the blur
    // contributes nothing.
    EXPECT_EQ(faded->bounds(), (Rect{30, 20, 40, 30}));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* ours = faded->pixels().const_bytes().data() + (std::size_t(y) * 40 + x) * 4;
            // The picture's place inside the margin. Source pixels with alpha 0 are not compared
            // below, because their colour bytes have no visible effect and need not survive.
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
            if (!inside) {
                ASSERT_EQ(ours[3], 0);
            } else if (source[((std::size_t(y) - 10) * 20 + x - 10) * 4 + 3] != 0) {
                ASSERT_EQ(std::memcmp(ours, &source[((std::size_t(y) - 10) * 20 + x - 10) * 4], 4), 0);
            }
        }
    }
    const Layer* inner = find(read.document.layers(), "Inner");
    // A margin of 7 for radius 2: (40 - 7, 30 - 7), sized 20 + 14 by 10 + 14.
    EXPECT_EQ(inner->bounds(), (Rect{33, 23, 34, 24}));
    const Layer* text = find(read.document.layers(), "Words");
    EXPECT_EQ(text->metadata().at("velmor.text"), "Hi");
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{"Layer 'Fine': Gaussian blur layer effect baked into the layer pixels",
                                        "Layer 'Kept': Gaussian blur layer effect baked into the layer pixels",
                                        "Layer 'Faded': Gaussian blur layer effect baked into the layer pixels",
                                        "Layer 'Wild': invalid Gaussian blur radius; effect skipped",
                                        "Layer 'Words': Gaussian blur layer effect is not applied to text",
                                        "Layer 'Inner': Gaussian blur layer effect baked into the layer pixels"}));
}

// The padded plane would be 12,022 x 12,012, about 144 million pixels, against a budget of
// 4,194,304. The read must still succeed, with the layer's pixels and bounds as they were before
// the blur. The budget object is scoped, so it has to be alive while read_nodes runs.
TEST(AffinityBlur, APaddedPlaneOverTheReadsBudgetKeepsThePixels) {
    const Bytes source = test::test_picture(20, 10, true, 5).pixels;
    af_files::Container container;
    // A radius of 5000 is lowered to 2000: 6,001 pixels of margin a side, over 1 GB padded.
    const af::ScopedReadBudget budget(std::uint64_t{4} << 20);
    const Read read = read_nodes(container, 100, 100, {{"PxlN", blurred(container, "Wide", source, 5000, 1, false)}});
    ASSERT_EQ(read.error, "");
    const Layer* wide = find(read.document.layers(), "Wide");
    EXPECT_EQ(wide->bounds(), (Rect{40, 30, 20, 10}));
    EXPECT_EQ(wide->pixels().const_bytes(), source);
    EXPECT_EQ(read.notices, std::vector<std::string>{"Layer 'Wide': Gaussian blur could not be applied; original "
                                                     "pixels kept"});
}

// Fetches the settings of a named adjustment layer. It returns a value, so the fatal ASSERT macros
// cannot be used; a missing layer is recorded as a failure and default settings are returned,
// which lets the remaining checks run.
AdjustmentSettings settings_of(const Read& read, const std::string& name) {
    const Layer* layer = find(read.document.layers(), name);
    EXPECT_NE(layer, nullptr) << name;
    if (layer == nullptr) return {};
    EXPECT_EQ(layer->kind(), LayerKind::adjustment) << name;
    return adjustment_settings_from_layer(*layer).value_or(AdjustmentSettings{});
}

TEST(AffinityAdjustments, AdjustmentNodesBecomeAdjustmentLayers) {
    af_files::Container container;
    // An empty name leaves Desc out, so the reader has to supply one: the unnamed HsRA node is
    // later looked up as Hue/Saturation.
    const auto adjustment = [](const std::string& name, const Body& params) {
        Body node;
        if (!name.empty()) node.str("Desc", name);
        node.child("AdjP", "AdjP", params);
        return node;
    };
    Body spline;
    // Vals holds the x values of every point first and then the y values. Here the points are (0,
    // 0.2) and (1, 0.9), which scale to (0, 51) and (255, 230), since 0.9 x 255 = 229.5 rounds up.
    spline.i32("Cnt ", 2).f64s("Vals", {0, 1, 0.2, 0.9});
    Body identity;
    identity.i32("Cnt ", 2).f64s("Vals", {0, 1, 0, 1});
    Body short_spline;
    // Three points need six values and only five are present, so the curve is refused and the
    // layer becomes a placeholder.
    short_spline.i32("Cnt ", 3).f64s("Vals", {0, 0.5, 1, 0, 1});
    Body curves;
    // Mast feeds the combined curve, C1Sp red and C2Sp green. Red gets a different spline from the
    // other two, so a mix-up of channels would show.
    curves.child("Mast", "Spln", spline).child("C1Sp", "Spln", identity).child("C2Sp", "Spln", spline);
    Body bad_curves;
    bad_curves.child("Mast", "Spln", short_spline);
    Body invert;
    // An invert has no parameters, so this node is complete without an AdjP record. The levels
    // node named Bare lacks the same record and becomes a placeholder.
    invert.str("Desc", "Flip");
    const Read read = read_nodes(
        container, 8, 8,
        {{"PxlN", pixels_node(container, "Photo", 8, 8, Bytes(256, 128))},
         {"PoRA", adjustment("Poster", Body{}.i32("Post", 1))},
         {"HsRA", adjustment("", Body{}.f64("HueA", 0.6).f64("SatA", -2))},
         {"LeRA", adjustment("Levels", Body{}.f64("Gamm", 0.05).f64s("BlkC", {0.1}))},
         {"CrRA", adjustment("Curves", curves)},
         {"CrRA", adjustment("Short", bad_curves)},
         {"InRA", invert},
         {"LeRA", Body{}.str("Desc", "Bare")},
         {"CBRA", adjustment("Balance", Body{}.f64("MiCR", 0.5))},
         {"ThRA", adjustment("Threshold", Body{})},
         {"BCRA", adjustment("Contrast", Body{}.f64("Ctrs", 1.5))},
         {"ExRA", adjustment("Exposure", Body{})}});
    ASSERT_EQ(read.error, "");
    // One posterize level would leave nothing to tell apart, so the value is raised to 2.
    EXPECT_EQ(settings_of(read, "Poster").posterize.levels, 2);
    const AdjustmentSettings hue = settings_of(read, "Hue/Saturation");
    // A HueA of 0.6 and a SatA of -2 both lie beyond the range and stop at its ends, 180 and -100.
    EXPECT_EQ(hue.hue_saturation.hue_shift, 180);
    EXPECT_EQ(hue.hue_saturation.saturation_delta, -100);
    const AdjustmentSettings levels = settings_of(read, "Levels");
    // A gamma of 0.05 would be 5 percent and is raised to 10. BlkC lists one value per channel:
    // 0.1 x 255 = 25.5 becomes 26 for red, and green, which has no entry, keeps 0.
    EXPECT_EQ(levels.levels.master.gamma_percent, 10);
    EXPECT_EQ(levels.levels.red.black_input, 26);
    EXPECT_EQ(levels.levels.green.black_input, 0);
    const AdjustmentSettings curve = settings_of(read, "Curves");
    EXPECT_EQ(curve.curves.rgb, (std::vector<CurveControlPoint>{{0, 51}, {255, 230}}));
    EXPECT_EQ(curve.curves.red, (std::vector<CurveControlPoint>{{0, 0}, {255, 255}}));
    EXPECT_EQ(curve.curves.green, (std::vector<CurveControlPoint>{{0, 51}, {255, 230}}));
    EXPECT_EQ(settings_of(read, "Flip").kind, AdjustmentKind::invert);
    EXPECT_EQ(settings_of(read, "Balance").color_balance.midtones.cyan_red, 20);
    EXPECT_EQ(settings_of(read, "Threshold").threshold.level, 128);
    EXPECT_EQ(settings_of(read, "Contrast").brightness_contrast.contrast, 50);
    const auto placeholder = [](const std::string& name) {
        return "Layer '" + name +
               "' is an Affinity adjustment or live filter (not applied yet); imported as an empty placeholder (not "
               "rendered)";
    };
    // Clamped values pass without a notice. The conversions reported as approximate are the colour
    // balance and the contrast, and Exposure is a placeholder even though it has an AdjP record.
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{
                  placeholder("Short"), placeholder("Bare"),
                  "Layer 'Balance': adjustment converted approximately (the engines' math differs)",
                  "Layer 'Contrast': adjustment converted approximately (the engines' math differs)",
                  placeholder("Exposure")}));
}

// Takes the node by value and returns the changed copy. 25 with 0 is one spelling of the Erase
// mode; the folder in a later test uses 32 with 6 and is reported as Erase too.
Body erase_node(Body node) {
    node.enumeration("Blnd", 25, 0);
    return node;
}

// An Erase layer takes the layers beneath it in its list into a new group whose mask is the
// inverse of its own alpha. E1 first gathers A and B; E half then gathers that group together with
// C, which leaves one layer at the top and nests the folds.
TEST(AffinityErase, EraseLayersFoldIntoMaskedGroups) {
    af_files::Container container;
    const Bytes opaque(4 * 4 * 4, 255);
    Bytes corner(4 * 4 * 4, 0);
    corner[3] = 255;  // only pixel (0, 0) removes anything
    Body half = pixels_node(container, "E half", 4, 4, opaque);
    // Both opacities weaken the erasing: 0.5 x 0.5 removes a quarter, so each mask byte is 255 -
    // 63.75, stored as 191.
    half.f64("Opac", 0.5).f64("FOpc", 0.5);
    half.children("FiEf", {{"Shad", effect(true)}});
    const Read read = read_nodes(container, 4, 4,
                                 {{"PxlN", pixels_node(container, "A", 4, 4, opaque)},
                                  {"PxlN", pixels_node(container, "B", 4, 4, opaque)},
                                  {"PxlN", erase_node(pixels_node(container, "E1", 4, 4, corner, {1, 0, 2, 0, 1, 2}))},
                                  {"PxlN", pixels_node(container, "C", 4, 4, opaque)},
                                  {"PxlN", erase_node(half)}});
    ASSERT_EQ(read.error, "");
    const std::vector<Layer>& layers = read.document.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name(), "E half (Erase)");
    EXPECT_EQ(layers[0].kind(), LayerKind::group);
    ASSERT_EQ(layers[0].children().size(), 2u);
    const Layer& first = layers[0].children()[0];
    EXPECT_EQ(first.name(), "E1 (Erase)");
    ASSERT_EQ(first.children().size(), 2u);
    EXPECT_EQ(first.children()[0].name(), "A");
    EXPECT_EQ(first.children()[1].name(), "B");
    ASSERT_TRUE(first.mask());
    // The erase layer lies at (2, 2): only its on-canvas part makes the mask.
    EXPECT_EQ(first.mask()->bounds, (Rect{2, 2, 2, 2}));
    // The opaque corner pixel of E1 becomes 0, hidden, and the three transparent ones become 255,
    // shown.
    EXPECT_EQ(first.mask()->pixels.const_bytes(), (Bytes{0, 255, 255, 255}));
    // Outside the mask's rectangle nothing is erased, so the default has to be white. With 0,
    // everything outside the 2 x 2 patch would disappear.
    EXPECT_EQ(first.mask()->default_color, 255);
    EXPECT_EQ(layers[0].children()[1].name(), "C");
    ASSERT_TRUE(layers[0].mask());
    EXPECT_EQ(layers[0].mask()->pixels.const_bytes(), Bytes(16, 191));
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{
                  "Layer 'E1': Affinity blend mode 'Erase' imported as a mask on a new group holding the layers "
                  "beneath it",
                  "Layer 'E half': Affinity blend mode 'Erase' imported as a mask on a new group holding the layers "
                  "beneath it",
                  "Layer 'E half': its layer effects were dropped when the Erase was applied"}));
}

// Each fold adds one level of nesting, so the number of folds is capped. Of 66 Erase layers, E0 to
// E63 fold; E64 and E65 stay. The 65 notices are 64 folds plus one for E64: passing the limit is
// reported once, not per layer.
TEST(AffinityErase, AtMost64ErasesFoldInOneList) {
    af_files::Container container;
    Nodes nodes{{"PxlN", pixels_node(container, "Base", 1, 1, Bytes(4, 255))}};
    for (int i = 0; i < 66; ++i) {
        nodes.emplace_back("PxlN", erase_node(pixels_node(container, "E" + std::to_string(i), 1, 1, Bytes(4, 255))));
    }
    const Read read = read_nodes(container, 1, 1, nodes);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.notices.size(), 65u);
    EXPECT_EQ(read.notices.back(), "Layer 'E64': Affinity blend mode 'Erase' exceeds the supported number of Erase "
                                   "layers; shown as Normal");
    // The 64th fold's group, then the two layers left as they were.
    ASSERT_EQ(read.document.layers().size(), 3u);
    EXPECT_EQ(read.document.layers()[0].name(), "E63 (Erase)");
}

// Each node here breaks a different condition for folding and must stay in place as a Normal
// layer. Hidden gives no notice of its own.
TEST(AffinityErase, EraseLayersThatCannotFoldStayNormalWithANotice) {
    af_files::Container container;
    const Bytes opaque(4 * 4 * 4, 255);
    Body clipped_base = erase_node(pixels_node(container, "Base", 4, 4, opaque));
    // Children of a pixel layer are clipped to it and come out as its siblings, which makes seven
    // top-level layers from six nodes.
    clipped_base.children("Chld", {{"PxlN", erase_node(pixels_node(container, "Inner", 4, 4, opaque))}});
    Body erase_group;
    erase_group.str("Desc", "Folder").enumeration("Blnd", 32, 6);
    erase_group.children("Chld", {{"PxlN", pixels_node(container, "In folder", 4, 4, opaque)}});
    Body hidden = erase_node(pixels_node(container, "Hidden", 4, 4, opaque));
    hidden.boolean("Visi", false);
    const Read read = read_nodes(container, 4, 4,
                                 {{"PxlN", erase_node(pixels_node(container, "Bottom", 4, 4, opaque))},
                                  {"PxlN", pixels_node(container, "Paint", 4, 4, opaque)},
                                  {"PxlN", erase_node(pixels_node(container, "Clear", 4, 4, Bytes(64, 0)))},
                                  {"Grup", erase_group},
                                  {"PxlN", hidden},
                                  {"PxlN", clipped_base}});
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.document.layers().size(), 7u);
    EXPECT_EQ(find(read.document.layers(), "Bottom")->blend_mode(), BlendMode::normal);
    const auto kept = [](const std::string& name, const std::string& reason) {
        return "Layer '" + name + "': Affinity blend mode 'Erase' " + reason + "; shown as Normal";
    };
    // Inner comes first because the clipped children are dealt with before the list that holds
    // their base.
    EXPECT_EQ(read.notices, (std::vector<std::string>{kept("Inner", "is not supported inside a clipping group"),
                                                      kept("Bottom", "has no layers beneath it"),
                                                      kept("Clear", "is empty"),
                                                      kept("Folder", "is not supported on a group or adjustment layer"),
                                                      kept("Base", "is not supported on the base of a clipping group")}));
}

// An artboard is a rectangle shape with ABEn set. box holds left, top, right and bottom, so {0, 2,
// 50, 42} is 50 x 40. An empty fill leaves the background key out, which reads as transparent, and
// guides are the board's own horizontal ones.
Body artboard(const std::string& name, std::vector<double> box, std::vector<float> fill,
              std::vector<double> guides = {}) {
    Body node;
    node.str("Desc", name);
    node.boolean("ABEn", true);
    node.child("Shpe", "ShNR", Body{});
    node.f64s("ShpB", box);
    if (!fill.empty()) node.child("BFFl", "FilD", af_files::solid_fill(fill));
    if (!guides.empty()) node.child("phrp", "phrp", Body{}.f64s("GdsH", guides));
    return node;
}

TEST(AffinityArtboards, ArtboardsTakeTheirBackgroundsAndGuides) {
    af_files::Container container;
    Body spread;
    // The spread starts at y = 2, and that origin is subtracted from what lies on it. Its width of
    // 100 also replaces the declared canvas width of 10.
    spread.f64s("SprB", {0, 2, 100, 102});
    // Guide positions come back in 1/32 pixel: (12.5 - 2) x 32 = 336. The repeated value is
    // merged, and the far-off, infinite and NaN positions are dropped.
    spread.f64s("GdsH", {12.5, 12.5, 300002.5, INFINITY});
    spread.f64s("GdsV", {NAN, 4});
    // Guides of a board count from the board's own top, which lies at canvas y = 0. So 10.5 gives
    // 336 again and merges with the spread's guide, while 20 adds the third guide at 640.
    Body board = artboard("White", {0, 2, 50, 42}, {1, 1, 1, 1}, {10.5, 20});
    board.children("Chld", {{"PxlN", pixels_node(container, "Art", 4, 4, Bytes(64, 255))}});
    const Read read = read_nodes(container, 10, 10,
                                 {{"ShpN", board},
                                  {"ShpN", artboard("Tinted", {50, 2, 100, 42}, {0.2f, 0.4f, 0.6f, 1})},
                                  {"ShpN", artboard("Bare", {0, 52, 50, 92}, {})}},
                                 spread);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.document.width(), 100);
    const std::vector<DocumentGuide>& guides = read.document.guides();
    ASSERT_EQ(guides.size(), 3u);
    EXPECT_EQ(guides[0].orientation, GuideOrientation::horizontal);
    EXPECT_EQ(guides[0].position, 336);
    EXPECT_EQ(guides[1].orientation, GuideOrientation::vertical);
    EXPECT_EQ(guides[1].position, 128);
    EXPECT_EQ(guides[2].position, 640);
    const Layer* white = find(read.document.layers(), "White");
    ASSERT_TRUE(white->artboard());
    EXPECT_EQ(white->artboard()->bounds, (Rect{0, 0, 50, 40}));
    EXPECT_EQ(white->artboard()->background, ArtboardBackground::white);
    ASSERT_EQ(white->children().size(), 1u);
    EXPECT_EQ(white->children()[0].name(), "Art");
    const Layer* tinted = find(read.document.layers(), "Tinted");
    EXPECT_EQ(tinted->artboard()->background, ArtboardBackground::other);
    // Each component times 255: 0.2, 0.4 and 0.6 give 51, 102 and 153.
    EXPECT_EQ(tinted->artboard()->background_color, (RgbColor{51, 102, 153}));
    EXPECT_EQ(find(read.document.layers(), "Bare")->artboard()->background, ArtboardBackground::transparent);
    // The artboard key is working data of the reader and must not reach the finished document.
    for (const Layer& layer : read.document.layers()) EXPECT_FALSE(layer.metadata().contains("velmor.af.artboard"));
}

// The declared 10 x 10 canvas passes a size check; only the board at 20,000 pushes the canvas over
// the limit. The check therefore has to run again after the boards are measured. The failure is
// not an error to the caller: the 2 x 2 preview is returned with a notice.
TEST(AffinityArtboards, TheCanvasCapHoldsAfterArtboardsWidenTheCanvas) {
    af_files::Container container;
    container.preview_png = af_files::png_of(2, 2, Bytes(16, 90));
    const Read read = read_nodes(container, 10, 10,
                                 {{"ShpN", artboard("Near", {0, 0, 10, 10}, {1, 1, 1, 1})},
                                  {"ShpN", artboard("Far", {20000, 20000, 20010, 20010}, {1, 1, 1, 1})}});
    ASSERT_EQ(read.error, "");
    ASSERT_FALSE(read.notices.empty());
    EXPECT_EQ(read.notices[0], "Full layer import failed (Affinity document canvas is too large to open); fell back to "
                               "the embedded preview");
    EXPECT_EQ(read.document.width(), 2);
}

// The budget counts units of four bytes. In the first case two layers of 262,144 bytes leave
// 35,712 of 560,000, too little for a one-byte mask of 65,536. In the second, 280,000 bytes hold
// one layer but not the board's mask. Both must fall back to a plainer layer instead of failing
// the read.
TEST(AffinityBudget, EraseMasksAndArtboardMasksCountAgainstTheReadsBudget) {
    const Bytes opaque(256 * 256 * 4, 255);
    {
        // 4 x 140,000 bytes hold the two decoded layers but not the Erase mask beside them.
        const af::ScopedReadBudget budget(140000);
        af_files::Container container;
        const Read read = read_nodes(container, 256, 256,
                                     {{"PxlN", pixels_node(container, "Under", 256, 256, opaque)},
                                      {"PxlN", erase_node(pixels_node(container, "Over", 256, 256, opaque))}});
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.document.layers().size(), 2u);
        EXPECT_EQ(read.notices, std::vector<std::string>{"Layer 'Over': Affinity blend mode 'Erase' is too large to "
                                                         "convert; shown as Normal"});
    }
    {
        const af::ScopedReadBudget budget(70000);
        af_files::Container container;
        Body board = artboard("Board", {0, 0, 256, 256}, {});
        board.children("Chld", {{"PxlN", pixels_node(container, "Inside", 256, 256, opaque)}});
        const Read read = read_nodes(container, 256, 256, {{"ShpN", board}});
        ASSERT_EQ(read.error, "");
        const Layer* group = find(read.document.layers(), "Board");
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->artboard());
        EXPECT_EQ(read.notices, std::vector<std::string>{"Layer 'Board': artboard is too large to import as an "
                                                         "artboard; imported as a group"});
    }
}

// A locale with a decimal comma would turn a stored 2.5 into 2 when parsed with the C functions,
// and would print commas into the text metadata. The test reads under such a locale and expects
// the same results as under the usual one.
TEST(AffinityBlur, TheStoredBlurAndTextNumbersIgnoreACommaDecimalLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer that this one
    // returns.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is installed by install-deps.sh";
    const Bytes source = test::test_picture(20, 10, true, 5).pixels;
    af_files::Container container;
    Body words;
    words.str("Desc", "Words");
    Body block;
    block.child("Glyp", "Glyp", Body{}.str("Utf8", "Hi"));
    block.child("GAtt", "GAtt",
                Body{}.children("Runs", {{"Run ", Body{}.child("Item", "ChAt", Body{}.f64s("Doub", {12}))}}));
    words.child("StSt", "StSt", Body{}.children("Blok", {{"Blok", block}}));
    words.child("TxtH", "TxtH", Body{}.f64s("FrmB", {0.25, 1.5, 10.75, 10}));
    const Read read =
        read_nodes(container, 100, 100, {{"PxlN", blurred(container, "Half", source, 2.5, 0.5, false)}, {"TxtF", words}});
    // Restored before the first assertion after the read, so that a failure there cannot leave the
    // comma locale to the tests that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(find(read.document.layers(), "Words")->metadata().at("velmor.af.text_frame"),
              "0.250000 1.500000 10.750000 10.000000");
    // Radius 2.5 read back as 2.5, not 2: a margin of 3 × 3 + 1.
    EXPECT_EQ(find(read.document.layers(), "Half")->bounds(), (Rect{30, 20, 40, 30}));
}

}  // namespace
}  // namespace velmor
