/*
 * Checks the mapping between a straight line of laid-out text and a vector path that the text
 * follows. The tests build a path and a document, ask for a plan, and move points from line space,
 * where x is the distance along the line and y = 0 is the baseline, to the path and back. Straight
 * lines and a circle serve as paths because their lengths and normals are known by arithmetic. The
 * document must outlive the plan, whose QTextLine refers to the document's layout.
 */
#include "ui/text/text_path_line_plan.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <numbers>

namespace velmor::ui {
namespace {

// Both handles sit on the anchor, so a segment between two such anchors is straight. The values
// are the point, the incoming handle, the outgoing handle and the smooth flag.
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

VectorPath path_of(std::vector<PathAnchor> anchors, bool closed) {
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Handles at the thirds, so arc length runs uniformly along the segment.
VectorPath straight(double x0, double y0, double x1, double y1) {
    PathAnchor a = sharp(x0, y0);
    PathAnchor b = sharp(x1, y1);
    // From 0 to 100 the handles go to 33.3 and 66.7, which makes x grow evenly with the curve
    // parameter. Handles left on the anchors would make it speed up and slow down.
    a.out_x = x0 + (x1 - x0) / 3.0;
    a.out_y = y0 + (y1 - y0) / 3.0;
    b.in_x = x0 + 2.0 * (x1 - x0) / 3.0;
    b.in_y = y0 + 2.0 * (y1 - y0) / 3.0;
    return path_of({a, b}, false);
}

// A closed circle of radius 50 about (100, 100), running clockwise on screen.
VectorPath circle() {
    // The usual handle length for a quarter circle drawn as one cubic, about 27.6 for radius 50.
    // The curve strays slightly from a true circle, so the checks against one allow 0.05.
    const double k = 50.0 * 0.5522847498;
    const auto anchor = [&](double x, double y, double in_x, double in_y, double out_x, double out_y) {
        return PathAnchor{x, y, in_x, in_y, out_x, out_y, true};
    };
    return path_of({anchor(150, 100, 150, 100 - k, 150, 100 + k), anchor(100, 150, 100 + k, 150, 100 - k, 150),
                    anchor(50, 100, 50, 100 + k, 50, 100 - k), anchor(100, 50, 100 - k, 50, 100 + k, 50)},
                   true);
}

std::unique_ptr<QTextDocument> line_document(const QString& text, double width) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    // A non-fatal check, because gtest allows fatal assertions only in functions that return void.
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Sans")) << "the test needs DejaVu Sans";
    document->setDefaultFont(font);
    document->setPlainText(text);
    // Qt lays a document out lazily, so the size query that follows forces it. Text, font and
    // width must be set by then for the first line to be ready with its final breaks.
    document->setTextWidth(width);
    (void)document->documentLayout()->documentSize();
    return document;
}

void expect_point(const QPointF& actual, const QPointF& expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

TEST(TextPathLinePlan, StraightAndReversedPathsMapLinePoints) {
    auto document = line_document("Path", 100);
    const VectorPath forward = straight(0, 0, 100, 0);
    const TextPathLinePlan plan = text_path_line_plan(*document, forward, full_text_path_range(forward), 1.0);
    ASSERT_TRUE(plan.valid);
    EXPECT_FALSE(plan.overflow);
    EXPECT_NEAR(plan.length, 100.0, 1e-6);
    EXPECT_NEAR(plan.start, 0.0, 1e-9);
    expect_point(plan.map({10, 5}), {10, 5}, 1e-6, "forward map");
    expect_point(plan.glyph_transform(10).map(QPointF(10, 5)), {10, 5}, 1e-6, "forward glyph");
    expect_point(plan.unmap({50, -3}), {50, -3}, 1e-6, "above the path");
    // Positions beyond the ends are held to the range of the path, here 0 to 100.
    EXPECT_NEAR(plan.unmap({-20, 0}).x(), 0.0, 1e-9);
    EXPECT_NEAR(plan.unmap({130, 4}).x(), 100.0, 1e-9);
    // The line's baseline sits at y = 0 in line space.
    const QTextLine line = plan.line_item.line;
    EXPECT_NEAR(line.y() + line.ascent() + plan.line_item.offset.y(), 0.0, 1e-9);

    const VectorPath backward = straight(100, 0, 0, 0);
    const TextPathLinePlan reversed = text_path_line_plan(*document, backward, full_text_path_range(backward), 1.0);
    ASSERT_TRUE(reversed.valid);
    // A path running right to left turns the text by 180 degrees: x = 10 counts from the start at
    // 100 and gives 90, and 5 below the baseline becomes 5 above it, y = -5.
    expect_point(reversed.map({10, 5}), {90, -5}, 1e-6, "reversed map");
    const QTransform upside_down = reversed.glyph_transform(10);
    EXPECT_NEAR(upside_down.m11(), -1.0, 1e-6);
    EXPECT_NEAR(upside_down.m22(), -1.0, 1e-6);
    expect_point(upside_down.map(QPointF(10, 5)), {90, -5}, 1e-6, "reversed glyph");
    expect_point(reversed.unmap({90, -5}), {10, 5}, 1e-6, "reversed unmap");

    // At scale 2 the same path is twice as long.
    EXPECT_NEAR(text_path_layout_width(forward, full_text_path_range(forward), 2.0), 200.0, 1e-6);
}

TEST(TextPathLinePlan, GlyphsOnACircleFollowItsTangentAndWrap) {
    // The width of 1000 keeps the text on a single line, although the circle is only about 314
    // round.
    auto document = line_document("round and round", 1000);
    const VectorPath path = circle();
    const TextPathLinePlan plan = text_path_line_plan(*document, path, full_text_path_range(path), 1.0);
    ASSERT_TRUE(plan.valid);
    const double circumference = 2.0 * std::numbers::pi * 50.0;
    EXPECT_NEAR(plan.length, circumference, 0.05);
    int glyphs = 0;
    for (const QGlyphRun& run : plan.line_item.line.glyphRuns()) {
        for (const QPointF& position : run.positions()) {
            const QPointF line_point = position + plan.line_item.offset;
            EXPECT_NEAR(line_point.y(), 0.0, 1e-6);
            const QPointF on_path = plan.map(line_point);
            EXPECT_NEAR(std::hypot(on_path.x() - 100.0, on_path.y() - 100.0), 50.0, 0.05);
            // Line y grows towards the centre for a clockwise circle.
            const QPointF inside = plan.map(line_point + QPointF(0, 10));
            EXPECT_NEAR(std::hypot(inside.x() - 100.0, inside.y() - 100.0), 40.0, 0.05);
            const QTransform turn = plan.glyph_transform(line_point.x());
            // A glyph transform is one turn and shift for a given x, so it agrees with the curved
            // map on points straight above or below that x.
            expect_point(turn.map(line_point + QPointF(0, 10)), inside, 1e-6, "glyph transform");
            const QPointF back = plan.unmap(on_path);
            EXPECT_NEAR(back.x(), line_point.x(), 0.05);
            ++glyphs;
        }
    }
    // The text has 15 characters, 13 without its spaces, so the count holds whether or not spaces
    // get glyphs.
    EXPECT_GE(glyphs, 13);
    expect_point(plan.map({circumference + 10.0, 0}), plan.map({10.0, 0}), 0.1, "wraps");

    // A range over half the circle, starting half way round: a point just
    // before its start is nearer the start going round, so x is 0.
    const TextPathRange half{2.0, 4.0};
    const TextPathLinePlan shifted = text_path_line_plan(*document, path, half, 1.0);
    ASSERT_TRUE(shifted.valid);
    // Range values count segments: 2 of the circle's 4 is half way round, about 157.08 along.
    EXPECT_NEAR(shifted.start, circumference / 2.0, 0.05);
    const QPointF before_start = plan.map({circumference / 2.0 - 3.0, 0});
    EXPECT_EQ(shifted.unmap(before_start).x(), 0.0);
    EXPECT_NEAR(shifted.length, circumference / 2.0, 0.05);
    // The point lies 20 past the start of the range, which shows that x counts from there and not
    // from the start of the path.
    EXPECT_NEAR(shifted.unmap(plan.map({circumference / 2.0 + 20.0, 0})).x(), 20.0, 0.05);
}

TEST(TextPathLinePlan, StripsBendRectanglesInBoundedPieces) {
    auto document = line_document("x", 100);
    const VectorPath path = straight(0, 0, 100, 0);
    const TextPathLinePlan plan = text_path_line_plan(*document, path, full_text_path_range(path), 1.0);
    const QPolygonF small = plan.strip(QRectF(2, -4, 3, 6));
    ASSERT_EQ(small.size(), 6);
    // The width of 3 is cut into two pieces of 1.5. The polygon runs along the top edge from left
    // to right and back along the bottom, so n pieces give 2n + 2 points, here 6.
    const QPointF expected[] = {{2, -4}, {3.5, -4}, {5, -4}, {5, 2}, {3.5, 2}, {2, 2}};
    for (int i = 0; i < 6; ++i) {
        expect_point(small[i], expected[i], 1e-6, "strip");
    }
    // The number of pieces stops at 4096, which bounds the polygon for very wide rectangles.
    EXPECT_EQ(plan.strip(QRectF(0, 0, 10000, 5)).size(), 2 * 4096 + 2);
    EXPECT_TRUE(plan.strip(QRectF(0, 0, 0, 5)).isEmpty());
}

TEST(TextPathLinePlan, OverflowWhenTextFollowsTheFirstLine) {
    const VectorPath path = straight(0, 0, 100, 0);
    const struct {
        QString text;
        double width;
        bool overflow;
    } cases[] = {
        {"fits", 100, false},
        {"fits   ", 100, false},
        {"fits\n", 100, true},  // a further, empty paragraph
        {"several words that do not fit on one line", 100, true},
    };
    // Trailing spaces do not count as overflow, while a line break or wrapped words put something
    // after the first line.
    for (const auto& c : cases) {
        auto document = line_document(c.text, c.width);
        const TextPathLinePlan plan = text_path_line_plan(*document, path, full_text_path_range(path), 1.0);
        ASSERT_TRUE(plan.valid);
        EXPECT_EQ(plan.overflow, c.overflow) << c.text.toStdString();
    }
}

TEST(TextPathLinePlan, PathsWithoutACurveGiveNeutralMappings) {
    auto document = line_document("x", 100);
    for (const VectorPath& path : {VectorPath{}, path_of({sharp(5, 5), sharp(5, 5)}, false)}) {
        // Neither path has any length: one has no subpath, the other two equal anchors. The layout
        // width is then 1 and not 0.
        EXPECT_EQ(text_path_layout_width(path, {0, 1}, 1.0), 1.0);
        const TextPathLinePlan plan = text_path_line_plan(*document, path, {0, 1}, 1.0);
        EXPECT_FALSE(plan.valid);
        EXPECT_FALSE(plan.curve);
        // Without a curve both directions return the point unchanged, so callers get a defined
        // result even from an invalid plan.
        EXPECT_EQ(plan.map({3, 4}), QPointF(3, 4));
        EXPECT_EQ(plan.unmap({3, 4}), QPointF(3, 4));
        EXPECT_TRUE(plan.glyph_transform(7).isIdentity());
        EXPECT_TRUE(plan.strip(QRectF(0, 0, 10, 10)).isEmpty());
    }
    // Copies share the curve.
    const VectorPath path = straight(0, 0, 100, 0);
    const TextPathLinePlan plan = text_path_line_plan(*document, path, full_text_path_range(path), 1.0);
    const TextPathLinePlan copy = plan;
    EXPECT_EQ(copy.curve.get(), plan.curve.get());
}

}  // namespace
}  // namespace velmor::ui
