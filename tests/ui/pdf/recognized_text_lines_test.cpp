// Recognized text lines: the stored line places, the lines recovered from a
// document's recognized-text groups and their placement in page points.

#include "ui/pdf/recognized_text_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/layer.h"

namespace velmor::ui {
namespace {

// Sets what the recovery of lines reads from a layer: its kind, its bounds and the text in the
// metadata. Tests add a stored place or an orientation on top.
Layer text_layer(std::uint64_t id, Rect bounds, const std::string& text) {
    Layer layer(id, "t", LayerKind::text);
    layer.set_bounds(bounds);
    layer.metadata()["velmor.text"] = text;
    return layer;
}

// The metadata key marks the group as recognized text; a text layer outside such a group is not
// reported. The children keep the order given, the last one being the topmost.
Layer ocr_group(std::uint64_t id, std::vector<Layer> children) {
    Layer group(id, "g", LayerKind::group);
    group.metadata()["velmor.ocr.group"] = "";
    for (Layer& child : children) {
        group.children().push_back(std::move(child));
    }
    return group;
}

// The corners run clockwise from the top left with y pointing down: 0 top left, 1 top right, 2
// bottom right, 3 bottom left. The tests below index them by this order.
RecognizedLinePlace place(double x0, double y0, double x1, double y1, bool vertical = false) {
    return {{QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)}, vertical};
}

TEST(RecognizedLinePlaces, SerializeAndParse) {
    // The parts are separated by bars: a leading 1, the layer bounds the places refer to, then for
    // each line eight coordinates with two decimals and a 0 or 1 for vertical.
    const std::string text = serialize_recognized_line_places({10, 20, 300, 40}, {place(10, 20, 310, 60)});
    EXPECT_EQ(text, "1|10,20,300,40|10.00,20.00,310.00,20.00,310.00,60.00,10.00,60.00,0");
    EXPECT_EQ(text.size(), 66U);
    const auto parsed = parse_recognized_line_places(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->reference.width, 300);
    ASSERT_EQ(parsed->places.size(), 1U);
    EXPECT_EQ(parsed->places[0].corners[2], QPointF(310, 60));
    EXPECT_FALSE(parsed->places[0].vertical);

    // Fractions in the reference are cut toward zero: 10.9 becomes 10 and -10.9 becomes -10, where
    // rounding down would give -11. The closing 1 makes the line vertical.
    const auto truncated = parse_recognized_line_places("1|10.9,-10.9,5,5|0,0,1,0,1,1,0,1,1");
    ASSERT_TRUE(truncated.has_value());
    EXPECT_EQ(truncated->reference.x, 10);
    EXPECT_EQ(truncated->reference.y, -10);
    EXPECT_TRUE(truncated->places[0].vertical);

    // One corner that is not finite must spoil the stored text as a whole, since a place with it
    // could not be positioned.
    RecognizedLinePlace infinite = place(0, 0, 1, 1);
    infinite.corners[1].setX(INFINITY);
    // The parser takes the exact form or nothing. Refused are an empty list, a trailing bar, a
    // flag other than 0 or 1 (also "00"), a line of eight or ten numbers instead of nine, an empty
    // number, nan, a reference of three numbers and a leading 2.
    const std::string refused[] = {
        serialize_recognized_line_places({1, 2, 3, 4}, {}),
        serialize_recognized_line_places({1, 2, 3, 4}, {infinite}),
        "1|0,0,5,5|0,0,1,0,1,1,0,1,0|",
        "1|0,0,5,5|0,0,1,0,1,1,0,1,2",
        "1|0,0,5,5|0,0,1,0,1,1,0,1",
        "1|0,0,5,5|0,0,1,0,1,1,0,1,0,0",
        "1|0,0,5,5|0,,1,0,1,1,0,1,0",
        "1|0,0,5,nan|0,0,1,0,1,1,0,1,0",
        "1|0,0,5|0,0,1,0,1,1,0,1,0",
        "2|0,0,5,5|0,0,1,0,1,1,0,1,0",
        "1|0,0,5,5|0,0,1,0,1,1,0,1,00",
        "",
    };
    for (const std::string& text_case : refused) {
        EXPECT_FALSE(parse_recognized_line_places(text_case).has_value()) << text_case;
    }
}

TEST(RecognizedTextLines, StoredPlacesFollowAMovedLayerWithinTheTolerance) {
    // The stored reference is 300 x 40. The rows put the limit at a tenth of each side: 30 more in
    // width is accepted and 31 is not, 4 more in height is accepted and 5 is not. Position does
    // not count, as the first row shows.
    const std::string stored = serialize_recognized_line_places({100, 100, 300, 40}, {place(105, 102, 390, 138)});
    const struct {
        Rect bounds;
        bool stored_used;
    } cases[] = {
        {{150, 80, 300, 40}, true},
        {{100, 100, 330, 40}, true},
        {{100, 100, 331, 40}, false},
        {{100, 100, 300, 44}, true},
        {{100, 100, 300, 45}, false},
    };
    for (const auto& row : cases) {
        Document document(1000, 1000, PixelFormat::rgba8());
        Layer layer = text_layer(2, row.bounds, "words here");
        layer.metadata()["velmor.ocr.line"] = stored;
        document.add_layer(ocr_group(1, {layer}));
        const std::vector<RecognizedTextLine> lines = recognized_text_lines(document);
        ASSERT_EQ(lines.size(), 1U);
        const Rect b = row.bounds;
        if (row.stored_used) {
            // Places move with the centre of the layer. The reference centre is (100 + 150, 100 +
            // 20) = (250, 120); bounds 150,80,300,40 have the centre (300, 100), so the shift is
            // (50, -20) and the corner (105, 102) lands on (155, 82).
            const QPointF shift(b.x + b.width / 2.0 - 250.0, b.y + b.height / 2.0 - 120.0);
            EXPECT_EQ(lines[0].corners[0], QPointF(105, 102) + shift) << b.x << "," << b.width;
            EXPECT_EQ(lines[0].corners[2], QPointF(390, 138) + shift);
        } else {
            // Beyond the tolerance the stored place is dropped, and the single line of text fills
            // the bounds of the layer.
            EXPECT_EQ(lines[0].corners[0], QPointF(b.x, b.y)) << b.width << "x" << b.height;
            EXPECT_EQ(lines[0].corners[2], QPointF(b.x + b.width, b.y + b.height));
        }
    }

    Document narrow(100, 100, PixelFormat::rgba8());
    Layer small = text_layer(2, {10, 10, 17, 10}, "x");
    // A tenth of 15 would be 1.5, yet a width of 17 is accepted, so small layers get at least 2
    // pixels of tolerance. The centre moves from 17.5 to 18.5, which takes the corner from 11 to
    // 12.
    small.metadata()["velmor.ocr.line"] = serialize_recognized_line_places({10, 10, 15, 10}, {place(11, 11, 20, 19)});
    narrow.add_layer(ocr_group(1, {small}));
    EXPECT_EQ(recognized_text_lines(narrow).at(0).corners[0], QPointF(12, 11));
}

TEST(RecognizedTextLines, EvenLayoutBlankLinesAndCanvasEdges) {
    Document document(400, 300, PixelFormat::rgba8());
    // Three rows share the height of 90, 30 each. The blank middle row yields no line but keeps
    // its space, so "b" starts at 60. Two stored places do not pair with three rows, and the even
    // layout is used instead.
    Layer three = text_layer(2, {0, 0, 300, 90}, "a\r\n\r\nb");
    three.metadata()["velmor.ocr.line"] = serialize_recognized_line_places({0, 0, 300, 90},
                                                                          {place(0, 0, 1, 1), place(0, 1, 1, 2)});
    // Columns of vertical text run from right to left. The width of 40 gives two columns of 20, so
    // "first" starts at x = 220 and "second" at x = 200.
    Layer vertical = text_layer(3, {200, 100, 40, 100}, "first\nsecond");
    vertical.metadata()["velmor.text.orientation"] = "vertical";
    // Both edge layers overlap the 400 x 300 canvas in part. The one with its centre at (410, 310)
    // is left out, while the other, with its centre exactly on the corner (400, 300), is kept.
    Layer off_canvas = text_layer(4, {390, 290, 40, 40}, "gone");
    Layer on_edge = text_layer(5, {380, 280, 40, 40}, "edge");
    Layer not_in_group = text_layer(6, {0, 0, 10, 10}, "loose");
    document.add_layer(not_in_group);
    // Lines are reported from the last child to the first, so "three" comes first and "edge" last.
    // The remaining five are a, b, first, second and edge.
    document.add_layer(ocr_group(1, {off_canvas, on_edge, vertical, three}));

    const std::vector<RecognizedTextLine> lines = recognized_text_lines(document);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0].text, QStringLiteral("a"));
    EXPECT_EQ(lines[0].corners[3], QPointF(0, 30));
    EXPECT_EQ(lines[1].text, QStringLiteral("b"));
    EXPECT_EQ(lines[1].corners[0], QPointF(0, 60));
    EXPECT_EQ(lines[1].corners[2], QPointF(300, 90));
    EXPECT_EQ(lines[2].text, QStringLiteral("first"));
    EXPECT_TRUE(lines[2].vertical);
    EXPECT_EQ(lines[2].corners[0], QPointF(220, 100));
    EXPECT_EQ(lines[3].corners[0], QPointF(200, 100));
    EXPECT_EQ(lines[4].text, QStringLiteral("edge"));

    EXPECT_TRUE(document_has_recognized_text(document));
    EXPECT_FALSE(document_has_hidden_recognized_text(document));
    // The last layer is the group. Hiding it turns on the hidden check, but the lines are still
    // returned, so a caller that wants only visible text has to ask separately.
    document.layers().back().set_visible(false);
    EXPECT_TRUE(document_has_hidden_recognized_text(document));
    EXPECT_EQ(recognized_text_lines(document).size(), 5U);
    EXPECT_FALSE(document_has_recognized_text(Document(4, 4, PixelFormat::rgba8())));
}

TEST(RecognizedTextLines, PagePointsForEveryRotation) {
    // The scale is one half, so the point is 5 right and 10 down on the page as seen. PDF counts y
    // upward: without rotation that is (5, 50 - 10) = (5, 40), at 180 degrees (100 - 5, 10) = (95,
    // 10). A rotation of 45 is treated as 0.
    const struct {
        int rotation;
        QPointF expected;  // of document point (10, 20) on a 200 x 100 image
    } cases[] = {
        {0, {5.0, 40.0}}, {90, {10.0, 5.0}}, {180, {95.0, 10.0}}, {270, {40.0, 95.0}}, {45, {5.0, 40.0}},
    };
    for (const auto& row : cases) {
        // The page size is the one before turning. For a quarter turn the sides are swapped, so
        // that the turned page has the 2:1 shape of the image again.
        const bool turned = row.rotation == 90 || row.rotation == 270;
        const QSizeF page = turned ? QSizeF(50, 100) : QSizeF(100, 50);
        const QPointF mapped = document_to_pdf_page(QSize(200, 100), page, row.rotation).map(QPointF(10, 20));
        EXPECT_NEAR(mapped.x(), row.expected.x(), 1e-9) << row.rotation;
        EXPECT_NEAR(mapped.y(), row.expected.y(), 1e-9) << row.rotation;
    }
    // A size with a zero or negative side gives the identity, so no scale is worked out from it.
    EXPECT_TRUE(document_to_pdf_page(QSize(0, 100), QSizeF(10, 10), 0).isIdentity());
    EXPECT_TRUE(document_to_pdf_page(QSize(10, 10), QSizeF(10, -1), 0).isIdentity());

    const QTransform to_page = document_to_pdf_page(QSize(200, 100), QSizeF(100, 50), 0);
    // The origin of a text line is its lower left corner: (20, 30) in the image becomes (10, 50 -
    // 15) = (10, 35). The width is 100 / 2 = 50 and the height 20 / 2 = 10.
    RecognizedTextLine horizontal{QStringLiteral("héllo"), place(20, 10, 120, 30).corners, false};
    // Vertical text is laid along its downward run, at -90 degrees from the top left corner (150,
    // 0), which maps to (75, 50). Its width is the 80 pixel run halved, 40, and its height the 20
    // pixel column halved, 10.
    RecognizedTextLine vertical{QStringLiteral("v"), place(150, 0, 170, 80, true).corners, true};
    // Top and bottom are both at y = 5, so the line has no height and is left out: three lines go
    // in and two come out.
    RecognizedTextLine flat{QStringLiteral("flat"), place(0, 5, 40, 5).corners, false};
    const std::vector<pdf::TextLine> text = pdf_text_lines({horizontal, vertical, flat}, to_page);
    ASSERT_EQ(text.size(), 2U);
    // The bytes C3 A9 are the é in UTF-8. The literal is written with escapes, so the check does
    // not depend on the encoding of the source.
    EXPECT_EQ(text[0].text, "h\xC3\xA9llo");
    EXPECT_DOUBLE_EQ(text[0].x, 10.0);
    EXPECT_DOUBLE_EQ(text[0].y, 35.0);
    EXPECT_DOUBLE_EQ(text[0].width, 50.0);
    EXPECT_DOUBLE_EQ(text[0].height, 10.0);
    EXPECT_DOUBLE_EQ(text[0].angle, 0.0);
    EXPECT_DOUBLE_EQ(text[1].x, 75.0);
    EXPECT_DOUBLE_EQ(text[1].y, 50.0);
    EXPECT_DOUBLE_EQ(text[1].width, 40.0);
    EXPECT_DOUBLE_EQ(text[1].height, 10.0);
    EXPECT_DOUBLE_EQ(text[1].angle, -90.0);
}

TEST(RecognizedTextLines, OcrResultLinesAreSimplified) {
    ocr::Result result;
    // The first text has leading, trailing and repeated white space, which collapses to single
    // spaces. The second is white space only and yields no line.
    for (const auto& [text, box] : {std::pair<const char*, ocr::Box>{"  two \t  words ", {0, 0, 100, 20}},
                                    std::pair<const char*, ocr::Box>{" \n ", {0, 0, 1, 1}}}) {
        ocr::Line line;
        line.text = text;
        line.quad = ocr::quad_from_box(box);
        line.box = box;
        result.lines.push_back(line);
    }
    const std::vector<pdf::TextLine> text = pdf_text_lines(result, QSize(100, 100), QSizeF(50, 50));
    ASSERT_EQ(text.size(), 1U);
    EXPECT_EQ(text[0].text, "two words");
    // The box ends at 20 of 100 pixels, which is 10 of 50 points from the top and so 40 from the
    // bottom.
    EXPECT_DOUBLE_EQ(text[0].y, 40.0);
    EXPECT_DOUBLE_EQ(text[0].width, 50.0);
}

}  // namespace
}  // namespace velmor::ui
