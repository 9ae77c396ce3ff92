/*
 * Text layers imported from SVG, Affinity and GIMP files carry their text and placement as
 * metadata, and these tests check the passes that turn it into pixels. A typical test builds a
 * layer with the common text keys plus the source's own keys, runs that source's pass on a list of
 * layers, and then reads back the ink position, the raster status and the source keys, which
 * should be gone. Glyph positions are compared with a tolerance, while pure arithmetic is compared
 * exactly. The last group covers GIMP text that was painted over: it becomes a text layer only on
 * request, either in place or as a hidden copy.
 */
#include "ui/text/imported_text_layers.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_style.h"
#include "support/scratch_folder.h"
#include "support/solid_pixels.h"
#include "ui/shell/preferences.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

Metadata liberation(const std::string& text, const std::string& size = "40") {
    return {{"velmor.text", text}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", size}};
}

// The id is the same for each layer made here, so tests tell layers apart by their index. The
// bounds start at 3,4 with size 1 x 1, which makes a layer that was never placed easy to spot.
Layer marked(Metadata metadata, LayerKind kind = LayerKind::pixel) {
    Layer layer(7, "marked", kind);
    layer.set_bounds(Rect{3, 4, 1, 1});
    layer.metadata() = std::move(metadata);
    return layer;
}

std::string value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? found->second : std::string("<absent>");
}

// The layer's visible ink in document pixels.
Rect ink(const Layer& layer) {
    const std::optional<Rect> local = visible_alpha_local_bounds(layer.pixels());
    // ASSERT_TRUE can't be used in a function that returns a value, so a blank layer records a
    // failure here and an empty rectangle is returned below.
    EXPECT_TRUE(local.has_value());
    if (!local) {
        return {};
    }
    return Rect{layer.bounds().x + local->x, layer.bounds().y + local->y, local->width, local->height};
}

bool has_prefix(const Layer& layer, const std::string& prefix) {
    for (const auto& [key, unused] : layer.metadata()) {
        // Searching backwards from position 0 can only match at the start of the key, so this is a
        // plain prefix test.
        if (key.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// ---- SVG ----

TEST(ImportedSvgText, TheAnchorPutsTheInkWhereTheSourceDrewIt) {
    // Capitals without descenders: the ink bottom is the baseline.
    struct Case {
        const char* anchor;  // null: no anchor key
        double ink_left_from;  // which part of the ink meets x 200: 0 left, 0.5 centre, 1 right
    };
    // The anchor word has to match exactly. "Middle" with a capital, the unknown "left" and a
    // missing key are placed like "start", with the ink's left side at x 200.
    const Case cases[] = {{"start", 0}, {"middle", 0.5}, {"end", 1}, {"Middle", 0}, {nullptr, 0}, {"left", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor != nullptr ? c.anchor : "<none>");
        Metadata metadata = liberation("HEH");
        metadata["velmor.svg.pending_text_render"] = "1";
        metadata["velmor.svg.text_baseline_x"] = "200";
        metadata["velmor.svg.text_baseline_y"] = "120.0";
        if (c.anchor != nullptr) {
            metadata["velmor.svg.text_anchor"] = c.anchor;
        }
        std::vector<Layer> layers{marked(metadata)};
        render_pending_svg_text_layers(layers);
        const Layer& layer = layers.front();
        const Rect drawn = ink(layer);
        // The buffer carries a margin around the glyphs.
        const double meet = drawn.x + c.ink_left_from * drawn.width;
        // For "middle" this is the ink's left plus half its width. The 6 pixels leave room for the
        // side space of the outer glyphs.
        EXPECT_NEAR(meet, 200.0, 6.0);
        EXPECT_NEAR(drawn.y + drawn.height, 120.0, 1.5);
        EXPECT_EQ(layer.bounds().width, layer.pixels().width());
        EXPECT_EQ(value(layer, "velmor.text.raster_status"), "velmor_raster");
        // The pending mark shares this prefix, so it has to go along with the baseline and anchor
        // keys.
        EXPECT_FALSE(has_prefix(layer, "velmor.svg."));
        EXPECT_NE(value(layer, "velmor.text.first_baseline"), "<absent>");
    }
}

TEST(ImportedSvgText, HalfPixelsRoundAwayFromZero) {
    // The render result is made by hand, so no font is involved and the expected positions are
    // exact. The odd width of 101 is what brings the halves into the centred case.
    RenderedTextPixels rendered;
    rendered.pixels = PixelBuffer(101, 10, PixelFormat::rgba8());
    rendered.local_rect = QRectF(-2, 0, 101, 10);
    rendered.metrics.first_baseline = 7.5;
    struct Case {
        const char* anchor;
        double baseline_x;
        double baseline_y;
        int left;
        int top;
    };
    // Left is the baseline x, less half the width for "middle" or the full width for "end", plus
    // the rectangle's x of -2. So "middle" gives 50 - 50.5 - 2 = -2.5, which rounds to -3, "end"
    // gives 50 - 101 - 2 = -53, and "start" gives 50.4 - 2 = 48.4, which rounds to 48. Top is the
    // baseline y less the first baseline: 20 - 7.5 = 12.5 rounds to 13.
    const Case cases[] = {
        {"middle", 50.0, 20.0, -3, 13},  // lround(-2.5), lround(12.5)
        {"end", 50.0, 20.0, -53, 13},
        {"start", 50.4, -2.5, 48, -10},  // lround(-10.0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        const std::optional<QPoint> at = svg_text_top_left(c.baseline_x, c.baseline_y, QString::fromLatin1(c.anchor),
                                                           rendered);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->x(), c.left);
        EXPECT_EQ(at->y(), c.top);
    }
}

TEST(ImportedSvgText, EmptyTextLosesItsMarkersAndKeepsItsPixels) {
    Metadata metadata = liberation("");
    metadata["velmor.svg.pending_text_render"] = "1";
    metadata["velmor.svg.text_anchor"] = "middle";
    metadata["velmor.svg.text_baseline_x"] = "10";
    metadata["velmor.svg.text_baseline_y"] = "10";
    Layer layer = marked(metadata);
    layer.set_pixels(test::solid_pixels(1, 1, PixelFormat::rgba8(), {0, 0, 0, 0}));
    layer.set_bounds(Rect{3, 4, 1, 1});
    // The list holds a copy, and layer stays as it was for the comparison at the end.
    std::vector<Layer> layers{layer};
    render_pending_svg_text_layers(layers);
    EXPECT_FALSE(has_prefix(layers.front(), "velmor.svg."));
    EXPECT_EQ(value(layers.front(), "velmor.text.raster_status"), "<absent>");
    EXPECT_EQ(layers.front().bounds(), (Rect{3, 4, 1, 1}));
    // Comparing addresses is stricter than comparing colours: it holds only while both layers
    // share one buffer, so replacing the pixels with equal ones would fail too. std::as_const
    // selects the const access, so that the check itself does not ask for writable pixels.
    EXPECT_EQ(std::as_const(layers).front().pixels().data().data(), std::as_const(layer).pixels().data().data());
}

// The mark decides, not the layer kind: a group that carries it is drawn itself, and its children
// are still visited.
TEST(ImportedSvgText, MarkedGroupsAndTheirChildrenAreBothDrawn) {
    Metadata metadata = liberation("Hi");
    metadata["velmor.svg.pending_text_render"] = "1";
    metadata["velmor.svg.text_baseline_x"] = "30";
    metadata["velmor.svg.text_baseline_y"] = "60";
    Layer group(1, "group", LayerKind::group);
    group.add_child(marked(metadata));
    group.metadata() = metadata;
    Document document(200, 200, PixelFormat::rgba8());
    // The document gets a copy of the group, so the results have to be read from the document.
    document.add_layer(group);
    render_pending_svg_text_layers(document);
    const Layer& top = document.layers().front();
    EXPECT_EQ(value(top, "velmor.text.raster_status"), "velmor_raster");
    ASSERT_EQ(top.children().size(), 1U);
    EXPECT_EQ(value(top.children().front(), "velmor.text.raster_status"), "velmor_raster");
    EXPECT_FALSE(has_prefix(top.children().front(), "velmor.svg."));
}

// ---- Affinity ----

Metadata af(const std::string& text, const std::string& frame) {
    // The frame is left, top, right, bottom and not a width and height: "100 50 400 90" is 300
    // wide and has its centre at x 250.
    Metadata metadata = liberation(text);
    metadata["velmor.af.pending_text_render"] = "1";
    metadata["velmor.af.text_frame"] = frame;
    return metadata;
}

TEST(ImportedAfText, TheFrameAndItsAscentPlaceThePlainRoute) {
    struct Case {
        const char* name;
        const char* frame;
        const char* ascent;  // null: none
        const char* align;   // null: none
        int ink_top;         // expected, within 2 pixels; INT_MIN when not checked
        int ink_bottom;
        double ink_centre;   // NaN when not checked
        int right;           // the buffer's right side; INT_MIN when not checked
    };
    // NaN is not equal to itself, so the loop has to test for it with std::isnan.
    const double none = std::nan("");
    // With the frame top at 50 and an ascent of 36 the baseline falls at 86, which is also the ink
    // bottom of capitals. Align "1" centres on (100 + 400) / 2 = 250, and "2" puts the buffer's
    // right side on 400. "7" is treated like "2", while "99999999999" does not fit a 32-bit
    // integer and falls back to left.
    const Case cases[] = {
        // Without an ascent the capitals hang from the frame top.
        {"cap height", "100 50 400 90", nullptr, nullptr, 50, INT_MIN, none, INT_MIN},
        // With one, the first baseline lies at frame top + ascent.
        {"given ascent", "100 50 400 90", "36", nullptr, INT_MIN, 86, none, INT_MIN},
        {"centred", "100 50 400 90", "36", "1", INT_MIN, INT_MIN, 250.0, INT_MIN},
        {"right", "100 50 400 90", "36", "2", INT_MIN, INT_MIN, none, 400},
        {"far right", "100 50 400 90", "36", "7", INT_MIN, INT_MIN, none, 400},
        {"bad align", "100 50 400 90", "36", "99999999999", INT_MIN, INT_MIN, none, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Metadata metadata = af("HEH", c.frame);
        if (c.ascent != nullptr) {
            metadata["velmor.af.text_ascent"] = c.ascent;
        }
        if (c.align != nullptr) {
            metadata["velmor.af.text_align"] = c.align;
        }
        std::vector<Layer> layers{marked(metadata)};
        render_pending_af_text_layers(layers);
        const Layer& layer = layers.front();
        ASSERT_EQ(value(layer, "velmor.text.raster_status"), "velmor_raster");
        EXPECT_FALSE(has_prefix(layer, "velmor.af."));
        // This route places the text through the layer bounds alone, so no transform may be left
        // behind.
        EXPECT_EQ(value(layer, "velmor.text.transform"), "<absent>");
        const Rect drawn = ink(layer);
        if (c.ink_top != INT_MIN) {
            EXPECT_NEAR(drawn.y, c.ink_top, 2);
        }
        if (c.ink_bottom != INT_MIN) {
            EXPECT_NEAR(drawn.y + drawn.height, c.ink_bottom, 2);
        }
        if (!std::isnan(c.ink_centre)) {
            // Centring is measured on the whole buffer, not on the ink, whose side spaces may
            // differ.
            EXPECT_NEAR(layer.bounds().x + layer.bounds().width / 2.0, c.ink_centre, 1.0);
        }
        if (c.right != INT_MIN) {
            EXPECT_EQ(layer.bounds().x + layer.bounds().width, c.right);
        }
        if (std::string(c.name) == "bad align") {
            // Read as 0, left: the buffer's own offset, the ink near the frame's left.
            EXPECT_NEAR(drawn.x, 100, 6);
        }
    }
}

TEST(ImportedAfText, AZeroWidthFrameKeepsTheRenderOffsetWhenCentred) {
    Metadata metadata = af("HEH", "100 50 100 90");
    metadata["velmor.af.text_align"] = "1";
    metadata["velmor.af.text_ascent"] = "36";
    // The layer takes its own copy of the metadata, so the next edit reaches only the second
    // layer.
    Layer left_one = marked(metadata);
    metadata["velmor.af.text_align"] = "0";
    std::vector<Layer> layers{left_one, marked(metadata)};
    render_pending_af_text_layers(layers);
    // Left and right are both 100, so there is no width to centre in, and the centred layer must
    // end up exactly where the left-aligned one does.
    EXPECT_EQ(layers[0].bounds(), layers[1].bounds());
}

TEST(ImportedAfText, SixNumbersDrawThroughTheTransformAndOtherCountsDoNot) {
    // A quarter turn: frame x runs down the page.
    Metadata turned = af("HEHEH", "0 0 300 60");
    turned["velmor.af.text_ascent"] = "36";
    // Read as rows, this gives x' = -y + 200 and y' = x + 100. The frame's start 0,0 goes to
    // 200,100 and its far end 300,0 to 200,400, so the line runs down the page.
    turned["velmor.af.text_xfrm"] = "0 -1 200 1 0 100";
    Metadata seven = turned;
    // A seventh number makes the whole list unusable: it is not cut down to the first six.
    seven["velmor.af.text_xfrm"] = "0 -1 200 1 0 100 5";
    Metadata box = turned;
    // Box text takes the plain route even though its six numbers are valid.
    box["velmor.text.flow"] = "box";
    box["velmor.text.box_width"] = "300";
    box["velmor.text.box_height"] = "80";
    std::vector<Layer> layers{marked(turned), marked(seven), marked(box)};
    render_pending_af_text_layers(layers);

    const Layer& rotated = layers[0];
    ASSERT_EQ(value(rotated, "velmor.text.raster_status"), "velmor_raster");
    // The layer's transform stores the numbers by column, so the list's 0 -1 / 1 0 comes back as
    // 0, 1, -1, 0. Swapping the two middle values would turn the text the other way.
    const std::optional<LayerAffineTransform> t = canonical_text_affine_transform_for_layer(rotated);
    ASSERT_TRUE(t.has_value());
    // x' = p1 x + p2 y + p3, y' = p4 x + p5 y + p6 after the move to the frame.
    EXPECT_NEAR((*t)[0], 0, 1e-9);
    EXPECT_NEAR((*t)[1], 1, 1e-9);
    EXPECT_NEAR((*t)[2], -1, 1e-9);
    EXPECT_NEAR((*t)[3], 0, 1e-9);
    // Five capitals in a row are much wider than high, so ink that is over twice as high as wide
    // shows that the pixels were turned, not just the metadata.
    EXPECT_GT(ink(rotated).height, ink(rotated).width * 2);
    EXPECT_FALSE(has_prefix(rotated, "velmor.af."));

    for (const Layer* plain : {static_cast<const Layer*>(&layers[1]), static_cast<const Layer*>(&layers[2])}) {
        EXPECT_EQ(value(*plain, "velmor.text.raster_status"), "velmor_raster");
        EXPECT_EQ(value(*plain, "velmor.text.transform"), "<absent>");
        EXPECT_FALSE(has_prefix(*plain, "velmor.af."));
    }
    EXPECT_GT(ink(layers[1]).width, ink(layers[1]).height * 2);
}

TEST(ImportedAfText, OnlyStyleRunsOnTheFirstLineRaiseTheReferenceAscent) {
    // Without an ascent the first line's capitals hang from the frame top by
    // the tallest first-line font; a larger run on the second line changes nothing.
    const std::string small = "v1\n0\t2\t20\t0\t0\t-\tLiberation%20Sans";
    // In "HHH\nHH" this run starts at character 2 and is one long, so it covers the third H, still
    // on the first line.
    const std::string first_big = small + "\n2\t1\t80\t0\t0\t-\tLiberation%20Sans";
    // This run covers characters 3 and 4, the line break and the first H after it. The size on the
    // line break must not count for the first line either.
    const std::string second_big = small + "\n3\t2\t80\t0\t0\t-\tLiberation%20Sans";
    Metadata plain = af("HHH\nHH", "10 100 600 300");
    plain["velmor.text.size"] = "20";
    Metadata a = plain;
    a["velmor.text.runs"] = first_big;
    Metadata b = plain;
    b["velmor.text.runs"] = second_big;
    std::vector<Layer> layers{marked(plain), marked(a), marked(b)};
    render_pending_af_text_layers(layers);
    // The first line's big capital hangs from the frame top.
    EXPECT_NEAR(ink(layers[1]).y, 100, 3);
    // With only the second line big, the first line's top is that of 20-pixel capitals at the frame top.
    EXPECT_NEAR(ink(layers[2]).y, 100, 3);
}

// ---- GIMP outlines ----

struct OutlineCase {
    // The words are position, size, colour, opacity and fill. The fields after them are the
    // expected values, where stroke tells whether an effect is made at all.
    const char* words;
    bool stroke;
    LayerStrokePosition position;
    float size;
    RgbColor color;
    float opacity;
    float fill_opacity;
};

TEST(XcfTextOutline, OutlineWordsBecomeAStrokeEffect) {
    // Out-of-range numbers are clamped: size 0.5 becomes 1 and 900 becomes 250, opacity 2 becomes
    // 1 and -1 becomes 0. Words that can't be read fall back to centre, size 1, black and opacity
    // 0, and a sixth word is ignored. "nofill" sets the layer's fill opacity to 0, so only the
    // stroke shows. With four words the text is still drawn, but without a stroke.
    const OutlineCase cases[] = {
        {"outside 3 #ff0000 1 fill", true, LayerStrokePosition::outside, 3, {255, 0, 0}, 1, 1},
        {"center 0.5 #000000 2 nofill", true, LayerStrokePosition::center, 1, {0, 0, 0}, 1, 0},
        {"inside 900 nocolour -1 fill", true, LayerStrokePosition::inside, 250, {0, 0, 0}, 0, 1},
        {"Outside x #00ff00 y fill extra", true, LayerStrokePosition::center, 1, {0, 255, 0}, 0, 1},
        {"outside 3 #ff0000 1", false, LayerStrokePosition::outside, 0, {}, 0, 1},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.words);
        Layer layer = marked(liberation("Hi"), LayerKind::text);
        layer.set_bounds(Rect{20, 30, 1, 1});
        const QList<QString> words = QString::fromLatin1(c.words).split(QLatin1Char(' '));
        ASSERT_TRUE(draw_xcf_text_layer(layer, words));
        EXPECT_EQ(value(layer, "velmor.text.raster_status"), "velmor_raster");
        EXPECT_FLOAT_EQ(layer.fill_opacity(), c.fill_opacity);
        if (!c.stroke) {
            EXPECT_TRUE(layer.layer_style().strokes.empty());
            // The other stroke fields of such a row are never compared, so their values have no
            // meaning.
            continue;
        }
        ASSERT_EQ(layer.layer_style().strokes.size(), 1U);
        const LayerStroke& stroke = layer.layer_style().strokes.front();
        EXPECT_TRUE(stroke.enabled);
        EXPECT_EQ(stroke.blend_mode, BlendMode::normal);
        EXPECT_FALSE(stroke.uses_gradient);
        EXPECT_EQ(stroke.position, c.position);
        EXPECT_FLOAT_EQ(stroke.size, c.size);
        EXPECT_EQ(stroke.color, c.color);
        EXPECT_FLOAT_EQ(stroke.opacity, c.opacity);
    }
}

TEST(XcfTextOutline, TheTextMovesByTheRoundedRenderOffsetAtTheLayersDepth) {
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat{ColorMode::rgb, BitDepth::u16, 4}}) {
        Layer layer = marked(liberation("Hi"), LayerKind::text);
        // The old pixels matter only for their format: the drawn text must come back at the same
        // depth.
        layer.set_pixels(PixelBuffer(2, 2, format));
        layer.set_bounds(Rect{20, 30, 2, 2});
        // Rendered before the layer is drawn, from the same metadata, to get the offset and size
        // that the draw call should arrive at.
        const std::optional<RenderedTextPixels> expected = render_text_layer_from_metadata(layer);
        ASSERT_TRUE(expected.has_value());
        ASSERT_TRUE(draw_xcf_text_layer(layer, {}));
        EXPECT_EQ(layer.pixels().format().depth, format.depth);
        // The render's offset is rounded by itself and then added to the old position. An offset
        // of -2.5 would round to -3 and move the layer from x 20 to 17.
        EXPECT_EQ(layer.bounds(), (Rect{20 + static_cast<int>(std::lround(expected->local_rect.x())),
                                        30 + static_cast<int>(std::lround(expected->local_rect.y())),
                                        expected->pixels.width(), expected->pixels.height()}));
        EXPECT_TRUE(layer.layer_style().strokes.empty());
    }
}

TEST(XcfTextOutline, NothingToDrawChangesNothing) {
    Layer layer = marked(liberation("   "), LayerKind::text);
    layer.set_pixels(test::solid_pixels(4, 4, PixelFormat::rgba8(), {1, 0, 0, 1}));
    layer.set_bounds(Rect{5, 6, 4, 4});
    // The outline words are complete, so the blank text is the only reason for the refusal.
    // Nothing may change then, not even the style.
    EXPECT_FALSE(draw_xcf_text_layer(layer, QString("outside 3 #ff0000 1 fill").split(' ')));
    EXPECT_EQ(layer.bounds(), (Rect{5, 6, 4, 4}));
    EXPECT_TRUE(layer.layer_style().strokes.empty());
    EXPECT_EQ(value(layer, "velmor.text.raster_status"), "<absent>");
}

TEST(XcfTextOutline, ThePassDrawsOnlyTextLayersWithFiveWords) {
    struct Case {
        const char* words;
        bool text_layer;
        bool drawn;
    };
    // Words are split at single spaces, so the double space in the third row yields an empty
    // second word and the count is still five. The last row has enough words but no text.
    const Case cases[] = {{"outside 3 #ff0000 1 fill", true, true},
                          {"outside 3 #ff0000 1", true, false},
                          {"outside  #ff0000 1 fill", true, true},
                          {"outside 3 #ff0000 1 fill", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The kind stays pixel in both cases, so it is the text metadata that makes a layer count
        // as text here.
        Metadata metadata = c.text_layer ? liberation("Hi") : Metadata{};
        metadata["velmor.xcf.pending_outline"] = c.words;
        Layer layer = marked(metadata);
        layer.set_pixels(test::solid_pixels(4, 4, PixelFormat::rgba8(), {1, 0, 0, 1}));
        layer.set_bounds(Rect{5, 6, 4, 4});
        std::vector<Layer> layers{layer};
        render_pending_xcf_text_layers(layers);
        // The marker goes in each case, also when the layer is not drawn.
        EXPECT_EQ(value(layers.front(), "velmor.xcf.pending_outline"), "<absent>");
        EXPECT_EQ(layers.front().layer_style().strokes.size(), c.drawn ? 1U : 0U);
        // Compares two truth values: the bounds must stay the same exactly when nothing was drawn.
        // That works because "Hi" at size 40 needs more than the 4 x 4 pixels set here.
        EXPECT_EQ(layers.front().bounds() == (Rect{5, 6, 4, 4}), !c.drawn);
    }
}

// ---- painted GIMP text ----

Layer painted(std::uint64_t id, const std::string& name, const std::string& text) {
    // The solid pixels stand for the painted picture of the text, which differs from what the
    // stored text would draw.
    Layer layer(id, name, test::solid_pixels(30, 20, PixelFormat::rgba8(), {0, 0, 1, 1}));
    layer.set_bounds(Rect{10, 10, 30, 20});
    // The four lowest lock bits are set, so that copies without locks can be told from copies that
    // took them over.
    layer.set_lock_flags(0xF);
    auto& m = layer.metadata();
    // The box starts at 12,14 while the layer sits at 10,10, so a test can see which of the two
    // places the text.
    m["velmor.xcf.stored_text_box"] = "12 14 200 60";
    // Stored text uses the usual text keys behind a prefix. The layer therefore doesn't count as
    // text until those keys are brought back under their own names.
    m["velmor.xcf.stored_text.velmor.text"] = text;
    m["velmor.xcf.stored_text.velmor.text.font"] = "Liberation Sans";
    m["velmor.xcf.stored_text.velmor.text.size"] = "24";
    return layer;
}

TEST(PaintedGimpText, StoredTextBecomesATextLayerInTheStoredBox) {
    Layer layer = painted(5, "Title", "Title");
    // Conversion draws at once, so the outline is expected as a finished stroke and its marker
    // must be gone.
    layer.metadata()["velmor.xcf.pending_outline"] = "outside 2 #00ff00 1 fill";
    const std::optional<Layer> text = text_layer_from_stored_gimp_text(layer);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(layer_is_text(*text));
    EXPECT_FALSE(layer_has_stored_xcf_text(*text));
    EXPECT_EQ(value(*text, "velmor.text"), "Title");
    EXPECT_EQ(value(*text, "velmor.xcf.pending_outline"), "<absent>");
    EXPECT_EQ(text->layer_style().strokes.size(), 1U);
    EXPECT_NEAR(ink(*text).x, 12, 6);
    EXPECT_NEAR(ink(*text).y, 14, 10);

    // Without a stored box there is no place for the text, and blank text has nothing to draw.
    // Both give an empty result, not an empty layer.
    Layer without_box = painted(5, "Title", "Title");
    without_box.metadata().erase("velmor.xcf.stored_text_box");
    EXPECT_FALSE(text_layer_from_stored_gimp_text(without_box).has_value());
    EXPECT_FALSE(text_layer_from_stored_gimp_text(painted(5, "Blank", "  ")).has_value());
}

TEST(PaintedGimpText, CopiesGoHiddenAndUnlockedDirectlyAboveEachPaintedLayer) {
    Document document(300, 200, PixelFormat::rgba8());
    Layer group(document.allocate_layer_id(), "group", LayerKind::group);
    group.add_child(painted(document.allocate_layer_id(), "Title", "Title"));
    document.add_layer(group);
    document.add_layer(painted(document.allocate_layer_id(), "A", "Alpha"));
    document.add_layer(painted(document.allocate_layer_id(), "B", "Beta"));
    document.add_layer(painted(document.allocate_layer_id(), "Blank", " "));
    // The count goes into groups and includes the blank layer: one child and three at the top
    // level.
    ASSERT_EQ(count_stored_gimp_text_layers(document.layers()), 4U);

    // The function works on this separate list, while the document is passed beside it and keeps
    // its own layers.
    std::vector<Layer> layers = document.layers();
    // Copies are made of Title, A and B, but not of the blank layer, so the result is 3. The top
    // level grows only from 4 to 6, because Title's copy goes into the group next to its original.
    EXPECT_EQ(make_text_from_stored_gimp_text(document, layers, true, QStringLiteral("%1 (text)")), 3);
    ASSERT_EQ(layers.size(), 6U);
    const char* names[] = {"group", "A", "A (text)", "B", "B (text)", "Blank"};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].name(), names[i]);
    }
    ASSERT_EQ(layers[0].children().size(), 2U);
    // A higher index is further up in the stack, so the copy directly above its painted layer
    // comes right after it.
    const Layer& title_copy = layers[0].children()[1];
    EXPECT_EQ(title_copy.name(), "Title (text)");
    for (const Layer* copy : {&title_copy, static_cast<const Layer*>(&layers[2]), static_cast<const Layer*>(&layers[4])}) {
        EXPECT_FALSE(copy->visible());
        EXPECT_EQ(copy->lock_flags(), 0U);
        EXPECT_TRUE(layer_is_text(*copy));
    }
    // A copy needs an id of its own, because the painted layer stays in the list with the old one.
    EXPECT_NE(title_copy.id(), layers[0].children()[0].id());
    EXPECT_NE(layers[2].id(), layers[4].id());
    // Painted layers keep their pixels and lose their stored text, the blank one too.
    EXPECT_EQ(count_stored_gimp_text_layers(layers), 0U);
    EXPECT_FALSE(layer_is_text(layers[1]));
    EXPECT_EQ(layers[1].bounds(), (Rect{10, 10, 30, 20}));
}

TEST(PaintedGimpText, ConvertingReplacesTheLayerAndKeepsWhatCannotBeDrawn) {
    Document document(300, 200, PixelFormat::rgba8());
    document.add_layer(painted(document.allocate_layer_id(), "A", "Alpha"));
    document.add_layer(painted(document.allocate_layer_id(), "Blank", " "));
    std::vector<Layer> layers = document.layers();
    // With false the text takes the painted layer's place and no copies are made. Only "Alpha" can
    // be drawn, so the count is 1.
    EXPECT_EQ(make_text_from_stored_gimp_text(document, layers, false, QStringLiteral("%1 (text)")), 1);
    ASSERT_EQ(layers.size(), 2U);
    // The id and name carry over, so whatever refers to the layer by id still finds it.
    EXPECT_EQ(layers[0].id(), document.layers()[0].id());
    EXPECT_EQ(layers[0].name(), "A");
    EXPECT_TRUE(layer_is_text(layers[0]));
    EXPECT_FALSE(layer_has_stored_xcf_text(layers[0]));
    // Unlike in the copies mode, a layer that can't be drawn keeps its stored text here.
    EXPECT_TRUE(layer_has_stored_xcf_text(layers[1]));
    std::vector<Layer> none;
    EXPECT_EQ(make_text_from_stored_gimp_text(document, none, false, QStringLiteral("%1")), 0);
}

TEST(PaintedGimpText, ThePolicyReadsOnlyTheFourExactWords) {
    const struct {
        const char* stored;
        // The comparison respects case and trims nothing, so "Copies" and "copies " both read as
        // "ask", as does an empty value.
        const char* read;
    } cases[] = {{"ask", "ask"},       {"pixels", "pixels"}, {"text", "text"}, {"copies", "copies"},
                 {"Copies", "ask"},    {"", "ask"},          {"copies ", "ask"}};
    const test::ScratchFolder folder("painted-policy");
    // The settings root has to be moved before app_settings is called, so that the values go into
    // the scratch folder. The folder is declared before settings and so is destroyed after it,
    // which leaves it in place when QSettings writes its last changes.
    set_app_settings_root(QString::fromStdString(folder.path().string()));
    QSettings settings = app_settings();
    for (const auto& c : cases) {
        // QSettings objects for the same store in one process see each other's changes at once, so
        // no sync is needed before the policy is read.
        settings.setValue("imports/xcfPaintedTextLayers", QString::fromLatin1(c.stored));
        EXPECT_EQ(painted_gimp_text_policy(), QString::fromLatin1(c.read)) << c.stored;
    }
    // Removing the key checks a setting that was never stored, which is a different case from the
    // empty string above.
    settings.remove("imports/xcfPaintedTextLayers");
    EXPECT_EQ(painted_gimp_text_policy(), QStringLiteral("ask"));
    // The root is global to the process, so it is reset for the tests that follow. The checks
    // above are EXPECTs, so a failed one does not skip this line.
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
