/*
 * Checks how text imported from a PDF is measured, fitted to the character positions of the page
 * and drawn in its place. Measuring lays the text out and gives the baseline and, for a suitable
 * single line, its width and caret positions. Fitting compares such positions with the page's,
 * writes the difference as tracking into the layer's style runs and returns a stretch for the
 * line. The pass reads pending values from layer metadata, removes them and renders the layer.
 * Real glyph widths depend on the font, so those expectations are derived from font metrics or a
 * measurement and compared with tolerances.
 */
#include "ui/text/imported_pdf_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/text_path.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"
#include "support/solid_pixels.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {
namespace {

// The default of 20 pixels matches the matrix size used in the pass tests, so positions measured
// with these inputs can serve there as the page's positions.
LayerTextRenderInputs inputs_for(const QString& text, int size = 20) {
    LayerTextRenderInputs inputs;
    inputs.settings.text = text;
    inputs.settings.family = QStringLiteral("Liberation Sans");
    inputs.settings.size = size;
    inputs.color = Qt::black;
    return inputs;
}

// Takes the width from Qt's font metrics, as a reference that doesn't depend on the measuring code
// under test.
double advance(const QString& text, int size = 20) {
    const QFont font = render_text_font_for_display_family(QStringLiteral("Liberation Sans"), size, false, false, 1,
                                                           QString());
    return QFontMetricsF(font).horizontalAdvance(text);
}

// A missing key becomes a visible marker, so it can be compared and printed like any value and is
// not confused with a stored empty string.
std::string value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? found->second : std::string("<absent>");
}

// ---- measuring ----

TEST(PdfTextLineMeasure, OneLineGivesItsWidthAndEveryCaretPosition) {
    struct Case {
        const char* text;
        std::size_t starts;  // 0: none expected
        bool width;
    };
    // There is one caret position more than there are characters, since the end of the line counts
    // too: "Hello you" has 9 characters and 10 positions. Empty text still has the one position at
    // 0, but no width.
    const Case cases[] = {{"", 1, false}, {"A", 2, true}, {"Hello you", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const std::optional<PdfTextLineMeasure> measure = measure_pdf_text_line(inputs_for(text));
        ASSERT_TRUE(measure.has_value());
        EXPECT_TRUE(std::isfinite(measure->x));
        EXPECT_GT(measure->baseline_y, 10.0);  // below the line's top by about the ascent
        EXPECT_EQ(measure->width.has_value(), c.width);
        ASSERT_EQ(measure->character_starts.size(), c.starts);
        EXPECT_EQ(measure->character_starts.front(), 0.0);
        for (std::size_t i = 1; i < measure->character_starts.size(); ++i) {
            EXPECT_GE(measure->character_starts[i], measure->character_starts[i - 1]);
        }
        if (c.width) {
            // The last caret position is the right end of the line, so it has to agree with the
            // width.
            EXPECT_NEAR(*measure->width, measure->character_starts.back(), 1e-6);
            EXPECT_NEAR(*measure->width, advance(text), 1.0);
        }
    }
    const std::optional<PdfTextLineMeasure> one = measure_pdf_text_line(inputs_for(QStringLiteral("W")));
    ASSERT_TRUE(one && one->character_starts.size() == 2);
    EXPECT_NEAR(one->character_starts[1], advance(QStringLiteral("W")), 0.5);
}

TEST(PdfTextLineMeasure, SeveralLinesGiveOnlyTheFirstLinesPlace) {
    LayerTextRenderInputs two = inputs_for(QStringLiteral("first\nsecond"));
    // Two ways to get several lines: a line break in the text above, and here a box of 60 pixels,
    // too narrow for seven words at size 20.
    LayerTextRenderInputs wrapped = inputs_for(QStringLiteral("one two three four five six seven"));
    wrapped.settings.box = true;
    wrapped.settings.box_width = 60;
    wrapped.settings.box_height = 400;
    wrapped.point_width = 60;
    // The same font and size on one line gives the reference baseline. The longer texts must
    // report their first line's baseline, not that of a later line or of the whole block.
    const std::optional<PdfTextLineMeasure> single = measure_pdf_text_line(inputs_for(QStringLiteral("first")));
    ASSERT_TRUE(single.has_value());
    for (const LayerTextRenderInputs* inputs : {&two, &wrapped}) {
        const std::optional<PdfTextLineMeasure> measure = measure_pdf_text_line(*inputs);
        ASSERT_TRUE(measure.has_value());
        EXPECT_FALSE(measure->width.has_value());
        EXPECT_TRUE(measure->character_starts.empty());
        EXPECT_NEAR(measure->baseline_y, single->baseline_y, 1.0);
    }
}

// In right-to-left text the caret moves left as the characters advance, so its positions could not
// keep the rising order that the starts have elsewhere. The total width doesn't depend on
// direction and stays available.
TEST(PdfTextLineMeasure, RightToLeftTextKeepsItsWidthWithoutStarts) {
    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    LayerTextRenderInputs inputs = inputs_for(hebrew);
    inputs.settings.family = QStringLiteral("DejaVu Sans");
    const std::optional<PdfTextLineMeasure> measure = measure_pdf_text_line(inputs);
    ASSERT_TRUE(measure.has_value());
    EXPECT_TRUE(measure->width.has_value());
    EXPECT_TRUE(measure->character_starts.empty());
}

TEST(PdfTextLineMeasure, VerticalTextAndTextOnAPathAreNotMeasured) {
    LayerTextRenderInputs vertical = inputs_for(QStringLiteral("abc"));
    vertical.settings.vertical = true;
    EXPECT_FALSE(measure_pdf_text_line(vertical).has_value());

    LayerTextRenderInputs on_path = inputs_for(QStringLiteral("abc"));
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = false;
    // The path is a straight, level line from 0 to 300, so the text would look much like an
    // ordinary line. Having a path at all is what rules out measuring.
    subpath.anchors = {PathAnchor{0, 0, 0, 0, 100, 0, false}, PathAnchor{300, 0, 200, 0, 300, 0, false}};
    path.subpaths.push_back(subpath);
    on_path.settings.path = path;
    on_path.settings.path_range = full_text_path_range(path);
    EXPECT_FALSE(measure_pdf_text_line(on_path).has_value());
}

// ---- fitting ----

psd::PsdTextStyleRun run(int start, int length, double size = 20, double shift = 0) {
    psd::PsdTextStyleRun r;
    r.start = start;
    r.length = length;
    r.font_family = "Liberation Sans";
    r.font_size = size;
    r.baseline_shift = shift;
    return r;
}

// Sets metadata only and no pixels, as fitting works on the stored runs. The runs go in through
// the serializer, in the form that text_style_runs_from_layer reads back.
Layer fitted_layer(const QString& text, const std::vector<psd::PsdTextStyleRun>& runs) {
    Layer layer(1, "pdf", LayerKind::text);
    layer.metadata()["velmor.text"] = text.toStdString();
    layer.metadata()["velmor.text.font"] = "Liberation Sans";
    layer.metadata()["velmor.text.size"] = "20";
    layer.metadata()["velmor.text.runs"] = psd::serialize_velmor_text_runs(runs);
    return layer;
}

// Tracking is in thousandths of an em: 75 at 20 pixels adds 1.5 pixels after each character.
struct TrackedRun {
    int start;
    int length;
    double tracking;
};

TEST(PdfTextFit, GapsInFrontOfWordsAbsorbTheCorrection) {
    // Seven positions for the six characters of "ab  cd": each letter is 10 wide and each space 5,
    // so the second word starts at index 4, at 30.
    const std::vector<double> laid = {0, 10, 20, 25, 30, 40, 50};
    struct Case {
        const char* name;
        std::vector<double> targets;
        double stretch;
        std::vector<TrackedRun> runs;  // empty: runs unchanged
    };
    // In the first three cases the letters keep their width of 10 and only the gap moves, so the
    // stretch stays 1. In "negative" the word should move 29.5 left, but the gap is only 10 wide:
    // 5 per space, or -250. In "squeezed" the letters are half as wide, and 0.5 is raised to 0.7.
    // The target 15 is divided by that stretch, giving about 21.4 in unstretched pixels; the
    // missing 8.6 over two spaces is about -214 each.
    const Case cases[] = {
        // 3 pixels over two spaces at 20 pixels: 3 / 2 / 20 em each.
        {"three right", {0, 10, 20, 25, 33, 43, 53}, 1.0, {{0, 2, 0}, {2, 2, 75}, {4, 2, 0}}},
        // Below a hundredth of an em (0.2 pixels): nothing.
        {"tiny", {0, 10, 20, 25, 30.1, 40.1, 50.1}, 1.0, {}},
        // Pulled left by more than the gap is wide: the gap closes to nothing.
        {"negative", {0, 10, 20, 25, 0.5, 10.5, 20.5}, 1.0, {{0, 2, 0}, {2, 2, -250}, {4, 2, 0}}},
        // Glyphs twice as wide as the page's: the stretch stops at 0.7.
        {"squeezed", {0, 5, 10, 12.5, 15, 20, 25}, 0.7, {{0, 2, 0}, {2, 2, (15 / 0.7 - 30) / 2 / 20 * 1000}, {4, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = fitted_layer(QStringLiteral("ab  cd"), {run(0, 6)});
        const std::string before = value(layer, "velmor.text.runs");
        EXPECT_NEAR(fit_pdf_text_to_character_starts(layer, QStringLiteral("ab  cd"), laid, c.targets), c.stretch,
                    1e-9);
        if (c.runs.empty()) {
            // The serialized string is compared, so even rewriting the runs with equal values in
            // another form would fail here.
            EXPECT_EQ(value(layer, "velmor.text.runs"), before);
            continue;
        }
        const std::vector<psd::PsdTextStyleRun> runs = psd::text_style_runs_from_layer(layer);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].start, c.runs[i].start);
            EXPECT_EQ(runs[i].length, c.runs[i].length);
            EXPECT_NEAR(runs[i].tracking, c.runs[i].tracking, 1e-6);
            // Splitting one run into three must carry its other attributes over to each part.
            EXPECT_EQ(runs[i].font_size, 20);
        }
    }
}

TEST(PdfTextFit, TextThatCannotBeFittedKeepsItsRunsAndAStretchOfOne) {
    struct Case {
        const char* name;
        QString text;
        std::vector<psd::PsdTextStyleRun> runs;
        std::vector<double> positions;
        std::vector<double> targets;
    };
    // A single character has no later one whose start could be moved. In the second case six laid
    // out positions face seven targets, so they can't be paired.
    const Case cases[] = {
        {"one character", QStringLiteral("a"), {run(0, 1)}, {0, 10}, {0, 20}},
        {"counts differ", QStringLiteral("ab  cd"), {run(0, 6)}, {0, 10, 20, 25, 30, 40}, {0, 5, 10, 12, 13, 20, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = fitted_layer(c.text, c.runs);
        const std::string before = value(layer, "velmor.text.runs");
        EXPECT_EQ(fit_pdf_text_to_character_starts(layer, c.text, c.positions, c.targets), 1.0);
        EXPECT_EQ(value(layer, "velmor.text.runs"), before);
    }
}

TEST(PdfTextFit, ABaselineShiftBoundaryIsAnAnchorOfItsOwn) {
    // The runs meet at character 2, where the baseline shift changes. There is no space in this
    // text, so that boundary is the only place for a correction.
    Layer layer = fitted_layer(QStringLiteral("abcd"), {run(0, 2), run(2, 2, 20, 5)});
    const double stretch = fit_pdf_text_to_character_starts(layer, QStringLiteral("abcd"), {0, 10, 20, 30, 40},
                                                            {0, 10, 24, 34, 44});
    // The page's glyphs sum to 44 against 40 laid out; the rest of the step
    // to character 2 goes to character 1, the boundary's gap.
    EXPECT_NEAR(stretch, 1.1, 1e-9);
    const std::vector<psd::PsdTextStyleRun> runs = psd::text_style_runs_from_layer(layer);
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[0].length, 1);
    EXPECT_EQ(runs[1].start, 1);
    EXPECT_EQ(runs[1].length, 1);
    // The target 24 is 21.8 before the stretch of 1.1, against 20 laid out. The 1.8 pixels go onto
    // character 1 alone, about 91 thousandths of an em, which is why the first run is split in
    // two.
    EXPECT_NEAR(runs[1].tracking, (24 / 1.1 - 20) / 20 * 1000, 1e-6);
    EXPECT_EQ(runs[2].baseline_shift, 5);
    EXPECT_EQ(runs[2].tracking, 0);
}

// ---- the pass ----

Layer pdf_layer(const std::string& text, const std::string& xfrm) {
    Layer layer(1, "pdf", LayerKind::text);
    // A small block of pixels at known bounds lets a test tell a layer that was rendered from one
    // that was left as it was.
    layer.set_pixels(test::solid_pixels(3, 3, PixelFormat::rgba8(), {1, 0, 0, 1}));
    layer.set_bounds(Rect{1, 2, 3, 3});
    auto& m = layer.metadata();
    m["velmor.text"] = text;
    m["velmor.text.font"] = "Liberation Sans";
    // Differs from the matrix size of 20 on purpose, so a size of 20 after the pass can only have
    // come from the matrix.
    m["velmor.text.size"] = "12";
    m["velmor.pdf.pending_text_render"] = "1";
    m["velmor.pdf.text_xfrm"] = xfrm;
    return layer;
}

// Gives the box of visible pixels in document coordinates. The layer's bounds alone won't do, as
// they may include transparent margins. A layer with nothing visible records a failure and gives
// an empty rectangle.
Rect ink(const Layer& layer) {
    const std::optional<Rect> local = visible_alpha_local_bounds(layer.pixels());
    EXPECT_TRUE(local.has_value());
    return local ? Rect{layer.bounds().x + local->x, layer.bounds().y + local->y, local->width, local->height} : Rect{};
}

TEST(PdfTextPass, AMatrixOfOtherThanSixNumbersOnlyLosesTheKeys) {
    // Five numbers, seven numbers, and six with a doubled space. The last is refused as well, so
    // single spaces between the numbers are part of the format.
    for (const char* xfrm : {"20 0 0 -20 100", "20 0 0 -20 100 200 1", "20 0 0 -20  100 200"}) {
        SCOPED_TRACE(xfrm);
        Layer layer = pdf_layer("HEH", xfrm);
        // The width and the starts are of no use without a matrix, but they must go too, or they
        // would stay in the layer's metadata.
        layer.metadata()["velmor.pdf.text_intended_width"] = "80";
        layer.metadata()["velmor.pdf.text_character_starts"] = "0 10 20";
        std::vector<Layer> layers{layer};
        render_pending_pdf_text_layers(layers);
        for (const char* key : {"velmor.pdf.pending_text_render", "velmor.pdf.text_xfrm",
                                "velmor.pdf.text_intended_width", "velmor.pdf.text_character_starts"}) {
            EXPECT_EQ(value(layers.front(), key), "<absent>") << key;
        }
        // Unchanged bounds and no raster status show that nothing was drawn.
        EXPECT_EQ(layers.front().bounds(), (Rect{1, 2, 3, 3}));
        EXPECT_EQ(value(layers.front(), "velmor.text.raster_status"), "<absent>");
    }
}

TEST(PdfTextPass, TheLineStartsOnTheMatrixOriginAtTheMatrixSize) {
    // The matrix scales by 20 and puts the origin at 100, 200. Its fourth number is negative
    // because PDF's y axis points up while the document's points down.
    Layer plain = pdf_layer("HEH HEH", "20 0 0 -20 100 200");
    Layer wide = plain;
    const double natural = advance(QStringLiteral("HEH HEH"));
    // A factor of 1.2 can be met in full, while the factor of 3 below goes past the upper limit of
    // the stretch.
    wide.metadata()["velmor.pdf.text_intended_width"] = std::to_string(natural * 1.2);
    Layer too_wide = plain;
    too_wide.metadata()["velmor.pdf.text_intended_width"] = std::to_string(natural * 3);
    std::vector<Layer> layers{plain, wide, too_wide};
    render_pending_pdf_text_layers(layers);
    for (const Layer& layer : layers) {
        EXPECT_EQ(value(layer, "velmor.text.raster_status"), "velmor_raster");
        EXPECT_EQ(value(layer, "velmor.text.size"), "20");
        EXPECT_NE(value(layer, "velmor.text.transform"), "<absent>");
        EXPECT_EQ(value(layer, "velmor.pdf.pending_text_render"), "<absent>");
        const Rect drawn = ink(layer);
        EXPECT_NEAR(drawn.x, 100, 3);
        // H and E have no descenders, so the lower edge of the ink is the baseline and should lie
        // on the origin's y. The x check is looser, since a glyph's ink starts slightly right of
        // its origin.
        EXPECT_NEAR(drawn.y + drawn.height, 200, 1.5);
    }
    const double base = ink(layers[0]).width;
    EXPECT_NEAR(ink(layers[1]).width / base, 1.2, 0.05);
    // The stretch stops at 1.4, as it stops at 0.7 in the other direction, so a very wide intended
    // width is only partly met.
    EXPECT_NEAR(ink(layers[2]).width / base, 1.4, 0.05);
}

TEST(PdfTextPass, RecordedStartsMoveTheSecondWord) {
    // The PDF puts the second word 30 pixels further right than the font does.
    const std::optional<PdfTextLineMeasure> measure = measure_pdf_text_line(inputs_for(QStringLiteral("HEH  HEH")));
    // Eight characters and the end of the line make nine positions; index 8 is read below.
    ASSERT_TRUE(measure && measure->character_starts.size() == 9);
    std::string starts;
    // Writes one start per character and leaves out the end, which follows from the intended width
    // instead. The second word begins at index 5, after three letters and two spaces, so the shift
    // applies from there on.
    for (std::size_t i = 0; i < 8; ++i) {
        const double shifted = measure->character_starts[i] + (i >= 5 ? 30.0 : 0.0);
        starts += (starts.empty() ? "" : " ") + std::to_string(shifted);
    }
    Layer layer = pdf_layer("HEH  HEH", "20 0 0 -20 100 200");
    layer.metadata()["velmor.pdf.text_character_starts"] = starts;
    // The width has to grow by the same 30 pixels. Otherwise the last character's end would no
    // longer fit its shifted start.
    layer.metadata()["velmor.pdf.text_intended_width"] = std::to_string(measure->character_starts[8] + 30);
    std::vector<Layer> layers{layer};
    render_pending_pdf_text_layers(layers);
    const std::vector<psd::PsdTextStyleRun> runs = psd::text_style_runs_from_layer(layers.front());
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].length, 2);
    // The 30 pixels are shared by the two spaces: 15 each, which is 750 thousandths of an em at
    // size 20.
    EXPECT_NEAR(runs[1].tracking, 30.0 / 2 / 20 * 1000, 1.0);
    // Ink is a little narrower than the advance width because of the space at the sides of the
    // outer letters, hence the tolerance of 4.
    EXPECT_NEAR(ink(layers.front()).width, measure->character_starts[8] + 30, 4);
}

}  // namespace
}  // namespace velmor::ui
