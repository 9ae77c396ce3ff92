/*
 * Checks how build_text_render_document turns tool settings, encoded runs and scales into a
 * laid-out QTextDocument. The helpers supply settings with a fixed family and size, a call with
 * neutral defaults, and a path of known length. The tests then change one input at a time and read
 * the outcome back from the returned font, layout width, wrap mode and character formats. The last
 * two tests leave the builder aside and call the helpers that read a style name from runs and turn
 * runs into HTML.
 */
#include "ui/text/text_render_document.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <limits>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_font_features.h"

namespace velmor::ui {
namespace {

TextToolSettings settings_of(const QString& text) {
    TextToolSettings settings;
    settings.text = text;
    settings.family = "DejaVu Sans";
    settings.size = 20;
    return settings;
}

// The character runs come before the paragraph runs here, but the builder takes them the other way
// round. Both are strings, so a swapped pair would still compile.
TextRenderDocument build(const TextToolSettings& settings, int point_width = 40, double width_scale = 1.0,
                         double size_scale = 1.0, double layout_scale = 1.0, const QString& runs = {},
                         const QString& paragraph_runs = {}) {
    return build_text_render_document(settings, Qt::red, point_width, paragraph_runs, runs, width_scale, size_scale,
                                      layout_scale);
}

// An open path with two anchors whose handles lie on the line at one and two thirds, so its length
// is exactly the given one.
VectorPath straight_path(double length) {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = false;
    subpath.anchors = {PathAnchor{0, 0, 0, 0, length / 3.0, 0, false},
                       PathAnchor{length, 0, 2.0 * length / 3.0, 0, length, 0, false}};
    path.subpaths.push_back(subpath);
    return path;
}

TEST(TextRenderDocument, ScalesOutOfRangeFallBackOrClamp) {
    const double inf = std::numeric_limits<double>::infinity();
    // Finite width scales are clamped to 0.5 to 1.5 and infinity counts as 1. A size scale of
    // 0.005 also falls back to 1, leaving 20 pixels, while 0.51 is used: 20 * 0.51 = 10.2, which
    // gives 10.
    const struct {
        double width_scale;
        double size_scale;
        double used_width;
        int pixel_size;
    } cases[] = {{0.2, 1.0, 0.5, 20}, {3.0, 1.0, 1.5, 20}, {inf, 1.0, 1.0, 20},
                 {1.0, 0.005, 1.0, 20}, {1.0, 2.0, 1.0, 40}, {1.0, 0.51, 1.0, 10}};
    for (const auto& c : cases) {
        const TextRenderDocument built = build(settings_of("Scaled"), 40, c.width_scale, c.size_scale);
        // Stretch is compared with a document built at the expected width scale, so the test needs
        // no knowledge of how a scale maps to a stretch number.
        const TextRenderDocument reference = build(settings_of("Scaled"), 40, c.used_width, c.size_scale);
        EXPECT_EQ(built.font.pixelSize(), c.pixel_size) << c.size_scale;
        EXPECT_EQ(built.font.stretch(), reference.font.stretch()) << c.width_scale;
        EXPECT_EQ(built.document->defaultFont(), built.font);
    }
    // Without this, the comparisons above would also pass if the width scale never reached the
    // font.
    EXPECT_NE(build(settings_of("x"), 40, 0.5).font.stretch(), build(settings_of("x"), 40, 1.5).font.stretch());
}

TEST(TextRenderDocument, LayoutWidthOfEachKindOfText) {
    TextToolSettings point = settings_of("Point text");
    // Point text has a least layout width of 64, so 40 is raised and 320 is kept.
    EXPECT_EQ(build(point, 40).layout_width, 64);
    EXPECT_EQ(build(point, 320).layout_width, 320);
    const TextRenderDocument point_document = build(point, 320);
    EXPECT_EQ(point_document.document->defaultTextOption().wrapMode(), QTextOption::NoWrap);
    // Nothing wraps, so the document is as wide as its longest line and not as wide as the layout
    // width.
    EXPECT_EQ(point_document.document->textWidth(), point_document.document->idealWidth());

    TextToolSettings box = settings_of("Box text that wraps in its box");
    box.box = true;
    // Box text has a lower minimum than point text: 10 becomes 16.
    box.box_width = 10;
    EXPECT_EQ(build(box).layout_width, 16);
    box.box_width = 300;
    const TextRenderDocument half = build(box, 40, 1.0, 1.0, 0.5);
    EXPECT_EQ(half.layout_width, 150);
    EXPECT_EQ(half.document->textWidth(), 150.0);
    EXPECT_EQ(half.document->defaultTextOption().wrapMode(), QTextOption::WordWrap);
    EXPECT_TRUE(half.document->defaultTextOption().useDesignMetrics());

    TextToolSettings on_path = settings_of("Text along a path");
    on_path.path = straight_path(250.2);
    on_path.path_range = full_text_path_range(*on_path.path);
    const TextRenderDocument path_document = build(on_path);
    // The whole-number layout width rounds the path length up, while the document keeps the
    // fraction, so lines end where the path ends.
    EXPECT_EQ(path_document.layout_width, 251);
    EXPECT_NEAR(path_document.document->textWidth(), 250.2, 1e-6);
    EXPECT_EQ(path_document.document->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The layout scale lengthens the path.
    EXPECT_EQ(build(on_path, 40, 1.0, 1.0, 2.0).layout_width, 501);
}

TEST(TextRenderDocument, VerticalBoxTextKeepsItsLinesAndCarriesVert) {
    TextToolSettings vertical = settings_of("Vertical box text");
    vertical.box = true;
    vertical.vertical = true;
    // The box is too narrow for this text in one horizontal line, so an ideal-width document shows
    // that the width is not used for wrapping.
    vertical.box_width = 40;
    const TextRenderDocument built = build(vertical);
    EXPECT_EQ(built.document->defaultTextOption().wrapMode(), QTextOption::NoWrap);
    EXPECT_EQ(built.document->textWidth(), built.document->idealWidth());
    // The lists are compared in order, so "vert" has to come before "-calt".
    EXPECT_EQ(text_font_feature_names(built.font_features), QStringList({"vert", "-calt"}));
    EXPECT_EQ(text_font_feature_names(build(settings_of("x")).font_features), QStringList({"-calt"}));
}

TEST(TextRenderDocument, RunsWinOverHtmlAndPlainTextGetsOneFormat) {
    TextToolSettings settings = settings_of("Hello");
    // The HTML differs from the plain text in both wording and size, so the result tells which
    // source was used.
    settings.html = "<p><span style=\"font-size:40px\">Other</span></p>";
    const QString runs = "v3\n0\t5\t12\t0\t0\t#0000ff\tDejaVu%20Sans\tauto\t0\t1\t1";
    const TextRenderDocument with_runs = build(settings, 40, 1.0, 2.0, 1.0, runs);
    EXPECT_EQ(with_runs.document->toPlainText(), QString("Hello"));
    const QTextCharFormat run_format = with_runs.document->begin().begin().fragment().charFormat();
    EXPECT_EQ(run_format.font().pixelSize(), 24);  // the run's size times the size scale
    EXPECT_EQ(run_format.foreground().color(), QColor(Qt::blue));

    // Runs made only of white space count as absent, which lets the HTML through.
    const TextRenderDocument from_html = build(settings, 40, 1.0, 1.0, 1.0, " \n ");
    EXPECT_EQ(from_html.document->toPlainText(), QString("Other"));
    EXPECT_EQ(from_html.document->documentMargin(), 0.0);

    // Blank HTML counts as absent too, leaving the plain text with the base colour and size.
    settings.html = "  ";
    const TextRenderDocument plain = build(settings);
    int fragments = 0;
    for (auto it = plain.document->begin().begin(); !it.atEnd(); ++it) {
        ++fragments;
        EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(Qt::red));
        EXPECT_EQ(it.fragment().charFormat().font().pixelSize(), 20);
    }
    EXPECT_EQ(fragments, 1);
}

TEST(TextRenderDocument, JustifiedBoxParagraphsAreJustifiedWhileBuilt) {
    TextToolSettings box = settings_of(QString::fromUtf8(
        "\u0641\u064a \u0627\u0644\u0628\u062f\u0621 \u0643\u0627\u0646 \u0627\u0644\u0643\u0644\u0645\u0629 "
        "\u0648\u0627\u0644\u0643\u0644\u0645\u0629 \u0643\u0627\u0646 \u0639\u0646\u062f \u0627\u0644\u0644\u0647 "
        "\u0648\u0643\u0627\u0646 \u0627\u0644\u0643\u0644\u0645\u0629 \u0627\u0644\u0644\u0647"));
    box.family = "Noto Naskh Arabic";
    box.box = true;
    box.box_width = 230;
    // The paragraph run has to span the whole text, and size() counts UTF-16 units.
    const QString paragraph_runs = "v4\n0\t" + QString::number(box.text.size()) + "\tjustify\t0\t0\t0\t0\t0\t1.2\trtl";
    const TextRenderDocument built = build(box, 40, 1.0, 1.0, 1.0, {}, paragraph_runs);
    const QTextBlock block = built.document->begin();
    ASSERT_TRUE(block.blockFormat().alignment() & Qt::AlignJustify);
    // The alignment flag alone would not show that the lines were spread during the build. Word
    // spacing stored in the fragments does, and the largest value is taken because not every
    // fragment need be widened.
    double spacing = 0.0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        spacing = std::max(spacing, it.fragment().charFormat().fontWordSpacing());
    }
    EXPECT_GT(spacing, 0.0);
}

TEST(TextRenderDocument, FirstRunStyleName) {
    // In the first case the first run has an empty name, so the name comes from the second, with
    // its percent-encoded UTF-8 decoded. No runs, or runs without that field, give a null string.
    const struct {
        QString runs;
        QString name;
    } cases[] = {
        {"v9\n0\t1\t20\t0\t0\t#000000\tA\tauto\t0\t1\t1\t0\t\n1\t1\t20\t0\t0\t#000000\tA\tauto\t0\t1\t1\t0\tBold%20Oblique%C3%A9",
         QString::fromUtf8("Bold Oblique\u00e9")},
        {"v9", QString()},
        {"", QString()},
        {"v4\n0\t1\t20\t0\t0\t#000000\tA\tauto\t0\t1\t1", QString()},
    };
    for (const auto& c : cases) {
        const QString name = first_text_run_style_name(c.runs);
        EXPECT_EQ(name, c.name) << c.runs.toStdString();
        // QString compares null and empty as equal, so nullness needs its own check.
        EXPECT_EQ(name.isNull(), c.name.isNull());
    }
}

TEST(TextRenderDocument, HtmlFromRunsCarriesTheRunFormats) {
    TextToolSettings settings = settings_of("");
    // The settings hold size 20 and the base colour is black, so green and 30 pixels can only come
    // from the run.
    const QString html = document_html_from_text_runs(
        "Hi", "v3\n0\t2\t30\t0\t0\t#00ff00\tDejaVu%20Sans\tauto\t0\t1\t1", settings, Qt::black);
    QTextDocument document;
    document.setHtml(html);
    const QTextCharFormat format = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(document.toPlainText(), QString("Hi"));
    EXPECT_EQ(format.foreground().color(), QColor(Qt::green));
    EXPECT_EQ(format.font().pixelSize(), 30);
}

}  // namespace
}  // namespace velmor::ui
