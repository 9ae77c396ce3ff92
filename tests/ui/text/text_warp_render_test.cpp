/*
 * Checks how a text layer's metadata becomes pixels: measuring the box a warp bends, folding a
 * transform's scale into the font size, and rendering through the remaining transform and the
 * warp. The tests share small helpers that build a layer from a metadata map and read single
 * entries back. That map is the link between the steps, since the functions take text, size,
 * transform and warp from it and write the changed values back. Sizes are chosen so that expected
 * values can be worked out by hand, while glyph-dependent results are only bounded.
 */
#include "ui/text/text_warp_render.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <map>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/text_warp.h"
#include "support/qt_print.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_warp_box.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

// The default bounds matter: their top-left corner (10, 20) reappears as the translation stored by
// the applied-warp test.
Layer text_layer(Metadata metadata, Rect bounds = {10, 20, 300, 120}) {
    Layer layer(1, "text", LayerKind::text);
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

Metadata liberation(const std::string& text, const std::string& size = "40") {
    return {{"velmor.text", text}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", size}};
}

// The marker keeps a missing key apart from one stored with an empty value, and lets tests expect
// absence with a plain comparison.
std::string value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? found->second : std::string("<absent>");
}

// Builds a zero-filled table and writes each value as a big-endian 16-bit number at its byte
// offset. Negative values come out in two's complement, so -210 becomes FF 2E. Each offset needs
// two bytes inside the table.
QByteArray table(int size, std::initializer_list<std::pair<int, int>> values) {
    QByteArray bytes(size, '\0');
    for (const auto& [offset, v] : values) {
        bytes[offset] = static_cast<char>((v >> 8) & 0xFF);
        bytes[offset + 1] = static_cast<char>(v & 0xFF);
    }
    return bytes;
}

// ---- warp box ----

TEST(WarpBox, FontFractionsComeFromTheTablesWithinTheirLimits) {
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray os2;
        std::optional<double> h;
        double cap;
        double descent;
    };
    // Values are divided by the 1000 units per em, so 700 gives a cap height of 0.7 and -210 a
    // descent of 0.21. A version 1 table has no cap height field, so its 700 is ignored and the
    // caller's 0.65 is used. Without a usable value the results fall back to 0.716 and 0.21; that
    // covers a positive lower bound, a head table one byte short, and cap heights of 0.04 or 2.5
    // em.
    const Case cases[] = {
        {"both tables", table(54, {{38, -210}}), table(90, {{0, 2}, {88, 700}}), std::nullopt, 0.7, 0.21},
        {"version 1 table reads H", table(54, {{38, -300}}), table(90, {{0, 1}, {88, 700}}), 0.65, 0.65, 0.3},
        {"no H, no table", table(54, {{38, 100}}), QByteArray(), std::nullopt, 0.716, 0.21},
        {"short head", table(53, {{38, -300}}), table(90, {{0, 2}, {88, 700}}), std::nullopt, 0.7, 0.21},
        {"cap 0.04 em", table(54, {}), table(90, {{0, 2}, {88, 40}}), std::nullopt, 0.716, 0.21},
        {"cap 2.5 em", table(54, {}), table(90, {{0, 2}, {88, 2500}}), std::nullopt, 0.716, 0.21},
    };
    for (const Case& c : cases) {
        const WarpBoxFontFractions f = warp_box_fractions_from_tables(c.head, c.os2, 1000.0, c.h);
        EXPECT_NEAR(f.cap_height, c.cap, 1e-12) << c.name;
        EXPECT_NEAR(f.descent, c.descent, 1e-12) << c.name;
    }
}

TEST(WarpBox, HundredPixelTextReachesEightyFiveAboveAndTwentyOneBelow) {
    // Above the baseline the box reaches half of one em plus the cap height, (1 + 0.7) * 50 = 85.
    // Below it reaches the descent, 0.21 * 100 = 21.
    const WarpBoxExtent extent = warp_box_character_extent(100.0, WarpBoxFontFractions{0.7, 0.21});
    EXPECT_DOUBLE_EQ(extent.above, 85.0);
    EXPECT_DOUBLE_EQ(extent.below, 21.0);
}

// Takes the same route as a real layer, from metadata through render inputs to a render document,
// and measures that. The box_text flag is passed on as given and not derived from the metadata, so
// a caller testing box text sets the flow entry as well.
std::optional<QRectF> box_of(const Metadata& metadata, bool box_text, QRectF frame) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(text_layer(metadata));
    EXPECT_TRUE(inputs.has_value());
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and the missing inputs are handled here.
    if (!inputs) {
        return std::nullopt;
    }
    TextRenderDocument built = build_text_render_document(inputs->settings, inputs->color, inputs->point_width,
                                                          inputs->paragraph_runs, inputs->runs, 1.0, 1.0, 1.0);
    return psd_warp_box(*built.document, box_text, frame);
}

TEST(WarpBox, PointTextRunsFromAboveTheFirstBaselineToBelowTheLast) {
    const std::optional<QRectF> one = box_of(liberation("Wide", "100"), false, {});
    const std::optional<QRectF> two = box_of(liberation("Wide\nWide", "100"), false, {});
    ASSERT_TRUE(one && two);
    // The fractions are read from the font in use, so the expected height follows its tables
    // instead of fixed numbers.
    const WarpBoxFontFractions f = warp_box_font_fractions(QFont(QStringLiteral("Liberation Sans")));
    // One line is above + below tall; a second adds one automatic leading.
    EXPECT_NEAR(one->height(), (1.0 + f.cap_height) * 50.0 + f.descent * 100.0, 0.5);
    // The automatic leading is 1.2 times the size, 120 for 100 pixels. The width is unchanged
    // because both lines hold the same word.
    EXPECT_NEAR(two->height() - one->height(), 120.0, 0.5);
    EXPECT_GT(one->width(), 150.0);
    EXPECT_NEAR(one->width(), two->width(), 0.5);
}

TEST(WarpBox, BlankTextAndEmptyBoxesGiveNoBox) {
    // Blank text has no render inputs; a document of blank lines has no box.
    QTextDocument blank;
    blank.setPlainText(QStringLiteral("   \n  "));
    EXPECT_FALSE(psd_warp_box(blank, false, {}).has_value());
    Metadata box = liberation("Boxed words");
    box["velmor.text.flow"] = "box";
    // A frame without width has nothing to bend. With a real frame, the left edge, width and
    // bottom come from the frame, while the top rises above it.
    EXPECT_FALSE(box_of(box, true, QRectF(0, 0, 0, 200)).has_value());
    const std::optional<QRectF> boxed = box_of(box, true, QRectF(0, 0, 300, 200));
    ASSERT_TRUE(boxed);
    EXPECT_DOUBLE_EQ(boxed->left(), 0.0);
    EXPECT_DOUBLE_EQ(boxed->width(), 300.0);
    EXPECT_DOUBLE_EQ(boxed->bottom(), 200.0);
    EXPECT_LT(boxed->top(), 0.0);
}

// ---- folding the scale into the font size ----

TEST(TextTransformFold, ScaleBecomesTheFontSize) {
    struct Case {
        const char* name;
        QTransform transform;
        const char* size;
        std::string stored_size;  // "<absent>" when nothing was written
        double residual_scale;
    };
    // Doubling 36 stores 72 and leaves a scale of 1. At 1.004 the size would be 100.4 and at 0.005
    // it would be 0.18; neither is stored and the transform keeps its scale. Scaling 100 by 300
    // stops at 8192, a factor of 81.92, and the residual keeps the remaining 300 / 81.92, about
    // 3.66.
    const Case cases[] = {
        {"scale 2", QTransform::fromScale(2, 2).translate(5, 6), "36", "72", 1.0},
        {"1.004 of 100 px", QTransform::fromScale(1.004, 1.004), "100", "<absent>", 1.004},
        {"0.005 is too small", QTransform::fromScale(0.005, 0.005), "36", "<absent>", 0.005},
        {"the ceiling", QTransform::fromScale(300, 300), "100", "8192", 300.0 / 81.92},
    };
    for (const Case& c : cases) {
        Layer layer = text_layer(liberation("Hi", c.size));
        const QTransform residual = fold_text_transform_scale_into_font_size(layer, c.transform);
        // This is the length of the transformed unit y vector, so it measures the vertical scale
        // whatever the rotation.
        EXPECT_NEAR(std::hypot(residual.m21(), residual.m22()), c.residual_scale, 1e-9) << c.name;
        // Size and transform are written together or not at all. Writing only one would apply the
        // scale twice or lose it.
        EXPECT_EQ(value(layer, "velmor.text.transform") == "<absent>", c.stored_size == "<absent>") << c.name;
        if (c.stored_size != "<absent>") {
            EXPECT_EQ(value(layer, "velmor.text.size"), c.stored_size) << c.name;
            EXPECT_DOUBLE_EQ(residual.dx(), c.transform.dx()) << c.name;
        } else {
            EXPECT_EQ(value(layer, "velmor.text.size"), c.size) << c.name;
        }
    }
}

TEST(TextTransformFold, RunsKeepTheirKindOfSizes) {
    struct Case {
        const char* name;
        QString runs;
        QString expected;
    };
    // The size is the third column. Version 3 runs keep fractions, so 10.5 becomes 21, and the
    // automatic leading stays as it is. In version 2 the numeric last column is a length and
    // doubles with the size, 14 to 28. A size of zero is raised to 1, while text or a negative
    // number in these columns is passed through unchanged.
    const Case cases[] = {
        {"v3 fractional", "v3\n0\t2\t10.5\t0\t0\t#000000\tA\tauto\t0\t1\t1",
         "v3\n0\t2\t21\t0\t0\t#000000\tA\tauto\t0\t1\t1"},
        {"v2 whole", "v2\n0\t2\t11\t0\t0\t#000000\tA\t14", "v2\n0\t2\t22\t0\t0\t#000000\tA\t28"},
        {"no header, zero size", "x\n0\t2\t0\t0\t0\t#000000\tA", "x\n0\t2\t1\t0\t0\t#000000\tA"},
        {"unreadable columns stay", "v2\n0\t2\tbig\t0\t0\t#000000\tA\t-3", "v2\n0\t2\tbig\t0\t0\t#000000\tA\t-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_text_run_sizes(c.runs, 2.0), c.expected) << c.name;
    }
    // A factor this close to 1 returns the runs as they were. Paragraph runs double their five
    // trailing lengths, but not the range or the alignment in front of them.
    EXPECT_EQ(scale_text_run_sizes(QStringLiteral("v2\n0\t2\t11"), 1.00001), QStringLiteral("v2\n0\t2\t11"));
    EXPECT_EQ(scale_paragraph_run_lengths(QStringLiteral("v2\n0\t2\tleft\t1\t2\t3\t4\t5"), 2.0),
              QStringLiteral("v2\n0\t2\tleft\t2\t4\t6\t8\t10"));
}

TEST(TextTransformFold, BoxTextKeepsAtLeastSixteenPixels) {
    Metadata box = liberation("Boxed", "40");
    box["velmor.text.flow"] = "box";
    box["velmor.text.box_width"] = "100";
    box["velmor.text.box_height"] = "60";
    Layer layer = text_layer(box);
    // The size goes from 40 to 4. The box would shrink to 10 by 6, and both sides are raised to
    // 16.
    static_cast<void>(fold_text_transform_scale_into_font_size(layer, QTransform::fromScale(0.1, 0.1)));
    EXPECT_EQ(value(layer, "velmor.text.size"), "4");
    EXPECT_EQ(value(layer, "velmor.text.box_width"), "16");
    EXPECT_EQ(value(layer, "velmor.text.box_height"), "16");
}

// ---- rendering through transforms and warps ----

TEST(TextTransformRender, RotatedTextIsDrawnAgainAtItsNewSize) {
    Metadata metadata = liberation("Turn", "36");
    // Qt applies the last call first: the text is scaled, then rotated, then moved. The scale of 2
    // turns 36 into 72, and the rotation and translation remain.
    const QTransform turned = QTransform().translate(100, 80).rotate(30).scale(2, 2);
    metadata["velmor.text.transform"] = serialize_layer_affine_transform(
        {turned.m11(), turned.m12(), turned.m21(), turned.m22(), turned.dx(), turned.dy()});
    Layer layer = text_layer(metadata);
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(layer));
    EXPECT_EQ(value(layer, "velmor.text.size"), "72");
    const std::optional<LayerAffineTransform> residual = parse_layer_affine_transform(value(layer,
                                                                                            "velmor.text.transform"));
    ASSERT_TRUE(residual);
    // Entries 2 and 3 are m21 and m22, in the order they were serialized above. A length of 1
    // shows that the scale has left the transform.
    EXPECT_NEAR(std::hypot((*residual)[2], (*residual)[3]), 1.0, 1e-9);
    // Cropped to its ink, which a 72-pixel word turned by 30 degrees fills widely.
    const std::optional<Rect> ink = visible_alpha_local_bounds(layer.pixels());
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->width, layer.pixels().width());
    EXPECT_GT(layer.bounds().width, 120);
    EXPECT_GT(layer.bounds().height, 70);
    EXPECT_NE(value(layer, "velmor.text.first_baseline"), "<absent>");
}

TEST(TextTransformRender, ImportedOrProtectedLayersKeepTheirPixels) {
    Metadata psd = liberation("Kept");
    psd["velmor.text.font"] = "PSD Text";
    psd["velmor.psd.text.transform"] = "2 0 0 2 10 20";
    Metadata warped_psd = liberation("Kept");
    warped_psd["velmor.psd.text.transform"] = "2 0 0 2 10 20";
    warped_psd["velmor.text.warp"] = "warpArc Hrzn 50 0 0 0 0 0 0 0";
    Metadata protected_text = liberation("Kept");
    protected_text["velmor.text.transform"] = "2 0 0 2 10 20";
    protected_text["velmor.text.geometry_protected"] = "true";
    // Each of the three must be refused on its own grounds: the "PSD Text" font with an imported
    // transform, an imported transform together with a warp, and the protection flag. The whole
    // map is compared, so a refusal must not leave partial changes behind.
    for (const Metadata& metadata : {psd, warped_psd, protected_text}) {
        Layer layer = text_layer(metadata);
        const Metadata before = layer.metadata();
        EXPECT_FALSE(rerender_text_layer_through_stored_transform(layer));
        EXPECT_EQ(layer.metadata(), before);
    }
}

TEST(WarpedTextRender, EveryStyleBendsTheTextWithinItsWarpBox) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(text_layer(liberation("Bend me")));
    ASSERT_TRUE(inputs);
    const std::optional<PlacedTextPixels> flat = render_text_layer_pixels_through_transform(
        text_layer(liberation("Bend me")), QTransform(), true);
    ASSERT_TRUE(flat);
    for (const char* style : {"warpArc", "warpArcLower", "warpArcUpper", "warpArch", "warpBulge", "warpShellLower",
                              "warpShellUpper", "warpFlag", "warpWave", "warpFish", "warpRise", "warpFisheye",
                              "warpInflate", "warpSqueeze", "warpTwist"}) {
        TextWarp warp;
        warp.style = style;
        warp.bend = 50;
        TextWarp finished;
        // The last argument receives the warp with its measured box and baseline filled in. It may
        // be null when the caller only wants the pixels, as in the calls at the end of this test.
        const std::optional<PlacedTextPixels> bent = render_warped_text_pixels_for_layer(
            *inputs, warp, QTransform::fromTranslate(40, 30), &finished);
        ASSERT_TRUE(bent) << style;
        EXPECT_GT(finished.right - finished.left, 0.0) << style;
        EXPECT_GT(finished.bottom - finished.top, 0.0) << style;
        EXPECT_GT(finished.baseline, 0.0) << style;
        const std::optional<Rect> ink = visible_alpha_local_bounds(bent->pixels);
        ASSERT_TRUE(ink) << style;
        EXPECT_EQ(ink->width, bent->pixels.width()) << style;
        // Joins width and height into one number, for example 300 by 120 to 300120, so a change in
        // either side is enough.
        EXPECT_NE(bent->bounds.width * 1000 + bent->bounds.height,
                  flat->bounds.width * 1000 + flat->bounds.height)
            << style;
    }
    // "warpNone" gives no pixels even with a bend set, and style names are case-sensitive, so
    // "warparc" is unknown.
    TextWarp none;
    none.style = "warpNone";
    none.bend = 50;
    EXPECT_FALSE(render_warped_text_pixels_for_layer(*inputs, none, QTransform(), nullptr));
    TextWarp unknown;
    unknown.style = "warparc";
    unknown.bend = 50;
    EXPECT_FALSE(render_warped_text_pixels_for_layer(*inputs, unknown, QTransform(), nullptr));
}

TEST(WarpedTextRender, BoxTextHasNoFirstBaseline) {
    Metadata box = liberation("Boxed words");
    box["velmor.text.flow"] = "box";
    box["velmor.text.box_width"] = "200";
    box["velmor.text.box_height"] = "80";
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(text_layer(box));
    ASSERT_TRUE(inputs);
    TextWarp warp;
    warp.style = "warpFlag";
    warp.bend = 40;
    TextWarp finished;
    ASSERT_TRUE(render_warped_text_pixels_for_layer(*inputs, warp, QTransform(), &finished));
    // With several possible lines inside a frame, box text reports a baseline of zero, and its
    // warp box takes the stored width of 200.
    EXPECT_EQ(finished.baseline, 0.0);
    EXPECT_DOUBLE_EQ(finished.right - finished.left, 200.0);
}

TEST(WarpedTextRender, AppliedWarpIsStoredAndTheIdentityRemovesIt) {
    Layer layer = text_layer(liberation("Arc"));
    TextWarp warp;
    warp.style = "warpArc";
    warp.bend = 60;
    // Applying measures the warp and stores it with its box, so the style given without a box
    // comes back with right beyond left.
    ASSERT_TRUE(apply_text_warp_to_layer(layer, warp));
    const std::optional<TextWarp> stored = text_warp_from_layer(layer);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->style, "warpArc");
    EXPECT_GT(stored->right, stored->left);
    EXPECT_EQ(value(layer, "velmor.text.raster_status"), "velmor_raster");
    EXPECT_EQ(value(layer, "velmor.text.transform"), "1 0 0 1 10 20");
    const QTransform session = warped_text_session_transform(layer);
    EXPECT_DOUBLE_EQ(session.m11(), 1.0);
    // The session sits where the warped pixels are.
    const std::optional<PlacedTextPixels> again =
        render_warped_text_pixels_for_layer(*text_render_inputs_from_layer(layer), *stored, session, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bounds.x, layer.bounds().x);
    EXPECT_EQ(again->bounds.y, layer.bounds().y);

    // A default-constructed warp bends nothing. It removes the stored entry and redraws the layer
    // flat instead of leaving it without pixels.
    TextWarp none;
    ASSERT_TRUE(apply_text_warp_to_layer(layer, none));
    EXPECT_EQ(value(layer, "velmor.text.warp"), "<absent>");
    EXPECT_FALSE(layer.pixels().empty());
}

TEST(WarpedTextRender, StoredWarpIsMeasuredAgainAfterScaling) {
    Metadata metadata = liberation("Arc", "30");
    // The last five numbers are a deliberately tiny box and baseline. Scaling 30 by 2 gives a size
    // of 60, and a width above 60 with a baseline above 30 can only come from measuring again.
    metadata["velmor.text.warp"] = "warpArc Hrzn 50 0 0 1 2 3 4 5";
    metadata["velmor.text.transform"] = "2 0 0 2 10 20";
    Layer layer = text_layer(metadata);
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(layer));
    EXPECT_EQ(value(layer, "velmor.text.size"), "60");
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    ASSERT_TRUE(warp);
    EXPECT_GT(warp->right - warp->left, 60.0);
    EXPECT_GT(warp->baseline, 30.0);
}

}  // namespace
}  // namespace velmor::ui
