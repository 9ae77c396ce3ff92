/*
 * Checks that carets, hit tests, selection rectangles and line ranges agree with one another for
 * point, box, Photoshop box, vertical, area and path text. Settings become a render plan, and a
 * TextLineGeometry is built from the plan's document, in some kinds together with its line items
 * or vertical layout. Lines in the geometry refer to that document, so the plan has to live as
 * long as the geometry. General rules run over all the kinds; the other tests pin down soft
 * breaks, vertical columns and empty text.
 */
#include "ui/text/text_line_geometry.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextDocument>

#include <string>

#include "ui/text/text_render_plan.h"

namespace velmor::ui {
namespace {

// Four cubic quarter arcs, with `k` as the handle length that brings them close to a true circle.
// Each anchor lists its point, the handle towards the previous anchor and the handle towards the
// next, running right, bottom, left, top with y downwards. For circle(100, 100, 90) the first
// point is (190, 100) and k is about 49.7.
VectorPath circle(double cx, double cy, double r) {
    const double k = r * 0.5522847498;
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = {PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                       PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                       PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                       PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    subpath.closed = true;
    path.subpaths.push_back(subpath);
    return path;
}

TextToolSettings sans(const QString& text) {
    TextToolSettings settings;
    settings.text = text;
    settings.family = "DejaVu Sans";
    settings.size = 20;
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Sans")) << "the test needs DejaVu Sans";
    return settings;
}

TextRenderPlan plan_of(const TextToolSettings& settings) {
    return build_text_render_plan(settings, Qt::black, 64, {}, {}, std::nullopt, 1.0, QTransform(), 1.0);
}

// Keeps the plan beside the geometry because the plan holds the document that the geometry's lines
// point into.
struct Kind {
    const char* name;
    TextRenderPlan plan;
    TextLineGeometry geometry;
};

// The order matters: tests take the point text with front() and the box with index 1. In each
// block the geometry is built before the plan is moved away, and the move leaves the document
// itself in place.
std::vector<Kind> every_kind() {
    std::vector<Kind> kinds;
    const QString text = "Words that wrap\nand a second paragraph";
    {
        TextRenderPlan plan = plan_of(sans(text));
        TextLineGeometry geometry = TextLineGeometry::build(*plan.document, false, false);
        kinds.push_back({"point", std::move(plan), std::move(geometry)});
    }
    {
        TextToolSettings box = sans(text);
        box.box = true;
        box.box_width = 90;
        box.box_height = 400;
        TextRenderPlan plan = plan_of(box);
        TextLineGeometry geometry = TextLineGeometry::build(*plan.document, true, false);
        kinds.push_back({"box", std::move(plan), std::move(geometry)});
    }
    {
        TextToolSettings box = sans(text);
        box.box = true;
        box.box_width = 90;
        box.box_height = 400;
        box.photoshop_layout = true;
        TextRenderPlan plan = plan_of(box);
        // The two flags repeat the settings: the first stands for box text, the second for the
        // Photoshop layout.
        TextLineGeometry geometry = TextLineGeometry::build(*plan.document, true, true);
        kinds.push_back({"psd box", std::move(plan), std::move(geometry)});
    }
    {
        TextToolSettings vertical = sans("縦書きの文\n二段落");
        vertical.vertical = true;
        TextRenderPlan plan = plan_of(vertical);
        TextLineGeometry geometry = TextLineGeometry::from_vertical_plan(*plan.document, plan.vertical_layout);
        kinds.push_back({"vertical", std::move(plan), std::move(geometry)});
    }
    {
        TextToolSettings area = sans("text flowing inside a circle of some size");
        area.area = circle(100, 100, 90);
        TextRenderPlan plan = plan_of(area);
        // Text that did not fit would have no line items, and the caret checks walk through every
        // position up to the end.
        EXPECT_FALSE(plan.overflow) << "the circle must hold the whole text";
        TextLineGeometry geometry = TextLineGeometry::from_lines(*plan.document, plan.line_items);
        kinds.push_back({"area", std::move(plan), std::move(geometry)});
    }
    {
        TextToolSettings path = sans("around the circle");
        path.path = circle(100, 100, 60);
        // The range is computed from the path, so the path must be assigned first.
        path.path_range = full_text_path_range(*path.path);
        TextRenderPlan plan = plan_of(path);
        TextLineGeometry geometry = TextLineGeometry::from_lines(*plan.document, {plan.path_plan.line_item});
        kinds.push_back({"path", std::move(plan), std::move(geometry)});
    }
    return kinds;
}

TEST(TextLineGeometry, CaretsHitTestBackToTheirPosition) {
    for (const Kind& kind : every_kind()) {
        ASSERT_NE(kind.plan.document, nullptr) << kind.name;
        const int last = kind.geometry.max_position;
        ASSERT_GT(last, 5) << kind.name;
        // Vertical geometry keeps its cells in columns, so its `lines` may be empty.
        ASSERT_TRUE(kind.geometry.vertical || !kind.geometry.lines.empty()) << kind.name;
        // The end position is included, since a caret can also stand after the last character.
        for (int p = 0; p <= last; ++p) {
            const QRectF caret = kind.geometry.caret_rect(p);
            ASSERT_GT(caret.width() * caret.height(), 0.0) << kind.name << " " << p;
            EXPECT_EQ(kind.geometry.position_at(caret.center()), p) << kind.name << " at " << p;
        }
    }
}

TEST(TextLineGeometry, SelectionsCoverExactlyTheSelectedAdvances) {
    const std::vector<Kind> kinds = every_kind();
    for (const Kind& kind : kinds) {
        // Position 9 is the end of the shortest text, the vertical one: five characters, a
        // separator and three more. There the selection runs across both columns.
        const std::vector<QRectF> forward = kind.geometry.selection_rects(2, 9);
        EXPECT_EQ(kind.geometry.selection_rects(9, 2), forward) << kind.name;
        EXPECT_TRUE(kind.geometry.selection_rects(4, 4).empty()) << kind.name;
        ASSERT_FALSE(forward.empty()) << kind.name;
        for (const QRectF& rect : forward) {
            EXPECT_TRUE(kind.geometry.bounding_rect().adjusted(-1, -1, 1, 1).contains(rect)) << kind.name;
        }
    }
    // Point text, one line: from the first selected glyph's origin to the next glyph's origin.
    const TextLineGeometry& point = kinds.front().geometry;
    const QTextLine& line = point.lines.front().line;
    // Line indices count from the block's start, which for the first block equals the document
    // position. Glyph x values leave out the line's offset, so it is added in the check below.
    const double left = line.glyphRuns(2, 1).front().positions().front().x();
    const double right = line.glyphRuns(9, 1).front().positions().front().x();
    const std::vector<QRectF> rects = point.selection_rects(2, 9);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects.front().left(), point.lines.front().offset.x() + left, 1e-3);
    EXPECT_NEAR(rects.front().width(), right - left, 1e-3);
    EXPECT_EQ(rects.front().height(), line.height());
}

TEST(TextLineGeometry, ASoftLineBreakShowsItsCaretAtTheStartOfTheNextLine) {
    const std::vector<Kind> kinds = every_kind();
    const TextLineGeometry& box = kinds[1].geometry;
    ASSERT_GE(box.lines.size(), 2u);
    const TextLineGeometry::Line& second = box.lines[1];
    // Being still in block 0 shows that the break is a soft one, and it makes textStart() usable
    // as a document position.
    ASSERT_EQ(second.block_position, 0) << "the first paragraph must wrap";
    // This position is both the end of the first line and the start of the second; caret and line
    // range must both choose the second.
    const int wrap = second.line.textStart();
    const QRectF caret = box.caret_rect(wrap);
    EXPECT_NEAR(caret.x(), second.offset.x() + second.line.cursorToX(wrap), 1e-9);
    EXPECT_NEAR(caret.y(), second.offset.y() + second.line.y(), 1e-9);
    EXPECT_EQ(box.line_range_at(wrap)->first, wrap);
}

TEST(TextLineGeometry, VerticalParagraphEndsKeepTheirCaretInTheLastColumn) {
    TextToolSettings vertical = sans("縦書き\n二段");
    vertical.vertical = true;
    const TextRenderPlan plan = plan_of(vertical);
    const TextLineGeometry geometry = TextLineGeometry::from_vertical_plan(*plan.document, plan.vertical_layout);
    ASSERT_EQ(geometry.columns.size(), 2u);
    const VerticalTextColumn& first = geometry.columns.front();
    // Positions 0 to 2 are the three characters and 3 is the separator, so this caret stands after
    // the last cell. Position 4 opens the second column.
    const QRectF end_of_paragraph = geometry.caret_rect(3);
    // A column's x is its centre line, so the caret's left edge lies half a width before it.
    EXPECT_DOUBLE_EQ(end_of_paragraph.x(), first.x - first.width / 2.0);
    EXPECT_DOUBLE_EQ(end_of_paragraph.y(), first.cells.back().y + first.cells.back().advance);
    EXPECT_EQ(geometry.line_range_at(3), std::optional(std::pair{0, 3}));
    // Right of every column is the first column; below its last cell is its end.
    EXPECT_EQ(geometry.position_at(QPointF(first.x + 500, first.y + 1)), 0);
    EXPECT_EQ(geometry.position_at(QPointF(first.x, first.y + 5000)), 3);
    // A column per selected paragraph.
    EXPECT_EQ(geometry.selection_rects(1, 5).size(), 2u);
}

TEST(TextLineGeometry, EmptyAndDefaultGeometriesAnswerEmptily) {
    const TextLineGeometry none;
    // Without lines or columns, a position past the end still gets an answer: a zero rectangle
    // here, position 0 from a hit test and no line range.
    EXPECT_EQ(none.caret_rect(3), QRectF(0, 0, 0, 0));
    EXPECT_EQ(none.position_at(QPointF(5, 5)), 0);
    EXPECT_FALSE(none.line_range_at(0).has_value());
    EXPECT_TRUE(none.bounding_rect().isNull());

    const TextRenderPlan plan = plan_of(sans(""));
    const TextLineGeometry empty = TextLineGeometry::build(*plan.document, false, false);
    EXPECT_EQ(empty.max_position, 0);
    // An empty document still has one block with one empty line, which gives the caret a place to
    // stand.
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.caret_rect(0).width(), 1.0);
    EXPECT_EQ(empty.position_at(QPointF(50, 50)), 0);
    // Position 7 lies beyond max_position 0 and is answered with the only line's range, not with
    // an empty optional.
    EXPECT_EQ(empty.line_range_at(7), std::optional(std::pair{0, 0}));
}

}  // namespace
}  // namespace velmor::ui
