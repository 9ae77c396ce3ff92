/*
 * Checks how text engine data with numbered keys is parsed, queried and written back, and how
 * frames and run settings are read from it. Most tests write the data as text: small helpers
 * produce one object, frame, run or sheet, BlockText nests the pieces, and parsed() yields a
 * TextEngineBlock that is asked by object index. The pieces refer to each other by position, an
 * object to a frame and a run to a sheet, so the order in which a test joins them is part of its
 * input. The last tests hand raw bytes to the free functions, which also read a form with named
 * keys.
 */
#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_engine_template.h"
#include "formats/psd/text_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// The span borrows the string's storage, so the string has to outlive every use of the span. In
// parse(bytes_of(text.text())) the temporary lasts until the end of the full expression, which
// covers the call but nothing after it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A numbered-key block around the given pieces: the objects, the frames,
// the character and paragraph sheets and the document defaults.
struct BlockText {
    std::string objects;
    std::string frames;
    std::string style_sheets;
    std::string paragraph_sheets;
    // The two defaults are spliced in directly after their keys and so must be complete values,
    // even when they hold nothing. The four list members above may stay empty because text()
    // writes their brackets.
    std::string default_style = "<< >>";
    std::string default_paragraph = "<< >>";
    // Carries its own brackets, unlike the other lists, so that a test can put a different kind of
    // node where the font list belongs.
    std::string fonts = "[ ]";

    // The top level has no enclosing << >>. Fonts end up at /0 /1 /0, character sheets at /0 /5
    // /0, paragraph sheets at /0 /6 /0, frames at /0 /8 /0, objects at /1 /1, and the default
    // style and paragraph at /1 /2 and /1 /3. A misplaced bracket here would make every test built
    // on it fail in parsed().
    [[nodiscard]] std::string text() const {
        return " /0 << /1 << /0 " + fonts + " >> /5 << /0 [ " + style_sheets + " ] >> /6 << /0 [ " +
               paragraph_sheets + " ] >> /8 << /0 [ " + frames + " ] >> >> /1 << /1 [ " + objects + " ] /2 " +
               default_style + " /3 " + default_paragraph + " >>";
    }
};

// An object whose frame is the frame list's item `frame`.
std::string object(int frame, const std::string& paragraph_runs = "", const std::string& style_runs = "") {
    // Inside the object, /0 holds the content: the text at /0, paragraph runs at /5 /0 and style
    // runs at /6 /0. The frame number sits at /1, in the first item of the list at /0. Run
    // arguments left empty still give the two lists, with no items in them.
    return "<< /0 << /0 (text) /5 << /0 [ " + paragraph_runs + " ] >> /6 << /0 [ " + style_runs +
           " ] >> >> /1 << /0 [ << /0 " + std::to_string(frame) + " >> ] >> >>";
}

// The data argument is a series of bare key and value pairs that lands inside the dictionary at /0
// /2, so it must not bring its own << >>. The outline is a flat run of numbers for the list at /0
// /1 /0.
std::string frame(const std::string& data, const std::string& outline = "") {
    return "<< /0 << /1 << /0 [ " + outline + " ] >> /2 << " + data + " >> >> >>";
}

// Uses EXPECT because the fatal ASSERT macros of GoogleTest need a function returning void. On
// failure the input text is reported and a default block is returned, so the caller goes on
// without dereferencing an empty optional.
TextEngineBlock parsed(const std::string& text) {
    std::optional<TextEngineBlock> block = TextEngineBlock::parse(bytes_of(text));
    EXPECT_TRUE(block.has_value()) << text;
    return block ? std::move(*block) : TextEngineBlock{};
}

TEST(PsdTextEngineTemplate, IsAnEmptyDocumentThatRoundTrips) {
    const std::span<const std::uint8_t> bytes = text_engine_template_bytes();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), ' ');
    const std::optional<EngineNode> tree = parse_engine_data(bytes, true);
    ASSERT_TRUE(tree.has_value());
    // Compares byte for byte, so a change in the serializer's spacing, number format or key order
    // shows up here even when the tree still means the same.
    EXPECT_EQ(serialize_engine_data_bytes(*tree, true), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The keys are expected as 98, 0, 1, which is not sorted order: entries keep the order in
    // which the data lists them, and the round trip above depends on that.
    ASSERT_EQ(tree->entries.size(), 3u);
    EXPECT_EQ(tree->entries[0].key, "98");
    EXPECT_EQ(tree->entries[1].key, "0");
    EXPECT_EQ(tree->entries[2].key, "1");

    TextEngineBlock block = TextEngineBlock::from_template();
    EXPECT_EQ(block.object_count(), 0u);
    ASSERT_NE(block.objects(), nullptr);
    EXPECT_EQ(block.objects()->kind, EngineNodeKind::list);
    ASSERT_NE(block.frames(), nullptr);
    EXPECT_EQ(block.frames()->kind, EngineNodeKind::list);
    EXPECT_TRUE(block.frames()->items.empty());
    // The accessors called before this must leave the block untouched, since its bytes still have
    // to equal the template.
    EXPECT_EQ(block.serialize(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

    // One sheet of each kind, named "Normal RGB", and the document defaults.
    for (const std::string_view sheets : {"5", "6"}) {
        const EngineNode* list = block.root.at_path({"0", sheets, "0"});
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->items.size(), 1u);
        const EngineNode* name = list->items[0].at_path({"0", "0"});
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->string_utf8(), "Normal RGB");
    }
    // A path can step through lists as well as dictionaries. Here /0 /5 /0 leads to the list of
    // character sheets, the fourth step picks its item 0, and /0 /6 leads on to that sheet's
    // style. The paragraph path below works alike, but ends in /5.
    const EngineNode* style = block.root.at_path({"0", "5", "0", "0", "0", "6"});
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->find("1")->number(), 12.0);
    EXPECT_EQ(style->find("87")->number(), 100.0);
    const EngineNode* paragraph = block.root.at_path({"0", "6", "0", "0", "0", "5"});
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->find("7")->number(), 1.2);
    EXPECT_EQ(paragraph->find("14")->number(), 36.0);
    // Only the presence of one entry in the default style and one in the default paragraph is
    // checked, not their values.
    EXPECT_NE(block.root.at_path({"1", "2", "1"}), nullptr);
    EXPECT_NE(block.root.at_path({"1", "3", "7"}), nullptr);
    EXPECT_FALSE(text_engine_block_is_named_key_engine(bytes));
    EXPECT_TRUE(read_text_frame_geometries(bytes).empty());
}

TEST(PsdTextEngineBlock, FontIndexFindsOrAppends) {
    TextEngineBlock block = TextEngineBlock::from_template();
    // The template already holds two fonts, at 0 and 1, so the first unknown name is appended at
    // 2. Asking for it again returns the same 2 instead of adding a second copy.
    EXPECT_EQ(block.font_index("AdobeInvisFont"), 0);
    EXPECT_EQ(block.font_index("MyriadPro-Regular"), 1);
    EXPECT_EQ(block.font_index("Lato-Bold"), 2);
    EXPECT_EQ(block.font_index("Lato-Bold"), 2);
    EXPECT_EQ(block.font_index("Lato-bold"), 3);  // byte for byte

    // The new font reads as the builders write it and survives a reparse.
    const EngineNode* fonts = block.root.at_path({"0", "1", "0"});
    ASSERT_NE(fonts, nullptr);
    // The name is serialized on its own and spliced into the expected text, so this check covers
    // the layout of the font entry without spelling out how a string is encoded.
    const std::string added = serialize_engine_data(fonts->items[2], false);
    const std::string name = serialize_engine_data(engine_string("Lato-Bold"), false);
    EXPECT_EQ(added, " << /0 << /99 /CoolTypeFont /0 << /0" + name + " /2 1 >> >> >>");
    const std::vector<std::uint8_t> written = block.serialize();
    std::optional<TextEngineBlock> again = TextEngineBlock::parse(written);
    ASSERT_TRUE(again.has_value());
    // An index of 2 shows that the reparsed list contains the font; had it been lost, the call
    // would have appended it. The bytes compared next confirm that a successful lookup changes
    // nothing.
    EXPECT_EQ(again->font_index("Lato-Bold"), 2);
    EXPECT_EQ(again->serialize(), written);

    // Without a font list: 1 and no change.
    BlockText text;
    // A dictionary takes the place of the font list. The block still parses, because parse asks
    // for the place and not for a list in it, and font_index then has nowhere to append.
    text.fonts = "<< >>";
    TextEngineBlock without = parsed(text.text());
    const std::vector<std::uint8_t> before = without.serialize();
    EXPECT_EQ(without.font_index("Anything"), 1);
    EXPECT_EQ(without.serialize(), before);
}

TEST(PsdTextEngineBlock, ParseNeedsTheThreePlaces) {
    BlockText text;
    EXPECT_TRUE(TextEngineBlock::parse(bytes_of(text.text())).has_value());
    // The valid block above shows that empty lists are enough, so each failure here comes from
    // what was taken away. The first three drop the objects at /1 /1, the frames under /0 /8 and
    // the fonts under /0 /1 in turn. The fourth has all three but closes one dictionary too many.
    const std::string missing[] = {
        " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << >>",       // no object list
        " /0 << /1 << /0 [ ] >> >> /1 << /1 [ ] >>",                // no frame list
        " /0 << /8 << /0 [ ] >> >> /1 << /1 [ ] >>",                // no font set
        " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 [ ] >> >>",  // not engine data
    };
    for (const std::string& bytes : missing) {
        EXPECT_FALSE(TextEngineBlock::parse(bytes_of(bytes)).has_value()) << bytes;
    }
    // Of any kind: a scalar object list counts no objects.
    const std::string scalar = " /0 << /1 << /0 1 >> /8 << /0 2 >> >> /1 << /1 3 >>";
    // All three places hold plain numbers here, which parse accepts. Callers therefore cannot take
    // a parsed block as proof that the object or frame entry is a list.
    std::optional<TextEngineBlock> block = TextEngineBlock::parse(bytes_of(scalar));
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->object_count(), 0u);
    // With no objects, index 0 is already out of range. The geometry query answers that with the
    // unsupported kind, so a caller needs no range check of its own.
    EXPECT_EQ(block->object_geometry(0).kind, TextFrameKind::unsupported);
}

TEST(PsdTextEngineBlock, ObjectTextAndFrameIndex) {
    BlockText text;
    // Three objects: one with text and frame 3, one whose text is the number 12 and whose frame is
    // -1, and an empty one. The first text has a carriage return and a character of four UTF-8
    // bytes, and both must come back unchanged.
    text.objects = "<< /0 << /0 " + serialize_engine_data(engine_string("Hi\r\xF0\x9F\x98\x80"), false) +
                   " >> /1 << /0 [ << /0 3 >> ] >> >> << /0 << /0 12 >> /1 << /0 [ << /0 -1 >> ] >> >> << >>";
    const TextEngineBlock block = parsed(text.text());
    ASSERT_EQ(block.object_count(), 3u);
    EXPECT_EQ(block.object_text(0), "Hi\r\xF0\x9F\x98\x80");
    EXPECT_EQ(block.object_text(1), std::nullopt);
    EXPECT_EQ(block.object_text(3), std::nullopt);
    // The index is returned as stored although this block's frame list is empty, so a result does
    // not prove that the frame exists. A negative number, a missing entry and an object past the
    // end all give no value.
    EXPECT_EQ(block.object_frame_index(0), 3);
    EXPECT_EQ(block.object_frame_index(1), std::nullopt);
    EXPECT_EQ(block.object_frame_index(2), std::nullopt);
    EXPECT_EQ(block.object_frame_index(9), std::nullopt);
}

TEST(PsdTextEngineBlock, PointBoxAndUnsupportedFrames) {
    struct Case {
        std::string data;
        TextFrameKind kind;
    };
    // For these kinds the pair at /6 is a marker: both numbers -1 mean a point and both -2 a box,
    // whether written as integers or decimals. There must be exactly two numbers and they must
    // agree, so [ -1 -2 ] and three times -1 are refused, as are strings, a dictionary in place of
    // the list, or no /6 at all.
    const Case cases[] = {
        {"/6 [ -1 -1 ]", TextFrameKind::point},
        {"/6 [ -1.0 -1 ]", TextFrameKind::point},
        {"/6 [ -2 -2 ]", TextFrameKind::box},
        {"/0 0 /6 [ -2.0 -2.0 ]", TextFrameKind::box},
        {"/6 [ -1 -2 ]", TextFrameKind::unsupported},
        {"/6 [ -1 -1 -1 ]", TextFrameKind::unsupported},
        {"/6 [ -4 -4 ]", TextFrameKind::unsupported},
        {"/6 [ (a) (a) ]", TextFrameKind::unsupported},
        {"/6 << >>", TextFrameKind::unsupported},
        {"/0 1", TextFrameKind::unsupported},
        {"/6 [ -3 -3 ]", TextFrameKind::unsupported},  // an area without an outline
    };
    for (const Case& c : cases) {
        BlockText text;
        text.objects = object(0);
        text.frames = frame(c.data);
        EXPECT_EQ(parsed(text.text()).object_geometry(0).kind, c.kind) << c.data;
    }
    // A frame index past the frame list.
    BlockText text;
    // The only frame has index 0 and is a valid point, so falling back to it for the bad index 1
    // would be noticed.
    text.objects = object(1);
    text.frames = frame("/6 [ -1 -1 ]");
    EXPECT_EQ(parsed(text.text()).object_geometry(0).kind, TextFrameKind::unsupported);
}

// A closed square 0..10 as four straight segments.
constexpr const char* kSquare =
    "0 0 0 0 10 0 10 0  10 0 10 0 10 10 10 10  10 10 10 10 0 10 0 10  0 10 0 10 0 0 0 0";

TEST(PsdTextEngineBlock, AreaFrames) {
    struct Case {
        std::string outline;
        std::string matrix;
        bool area;
        // A closed outline gives one anchor for each segment; the refused cases put 0 here, and it
        // is not compared for them.
        std::size_t anchors;
    };
    // A segment is eight numbers: x and y of its start, first control, second control and end. In
    // the third case the join and the closing point are each off by 0.00005, within the tolerance,
    // while 3.001 leaves a gap of 0.001. 1e400 does not fit in a double. The coordinate limit also
    // applies after the matrix: scaling by 1e6 takes the corner at 10 to 10,000,000.
    const Case cases[] = {
        {kSquare, "", true, 4},
        {kSquare, "/2 [ 2 0 0 2 5 7 ]", true, 4},
        {"0 0 1 1 2 2 3 3  3.00005 3 2 2 1 1 0.00005 0", "", true, 2},  // meets within 0.0001
        {"0 0 1 1 2 2 3 3  3.001 3 2 2 1 1 0 0", "", false, 0},          // gap at the join
        {"0 0 1 1 2 2 3 3", "", false, 0},                               // one segment
        {"0 0 1 1 2 2 3 3  3 3 2 2 1 1 0", "", false, 0},                // not a multiple of 8
        {"0 0 1 1 2 2 3 3  3 3 2 2 1 1 0 (x)", "", false, 0},
        {"0 0 1 1 2 2 3 3  3 3 2 2 1 1 0 2000000", "", false, 0},
        {kSquare, "/2 [ 1 0 0 1 0 ]", false, 0},
        {kSquare, "/2 [ 1 0 0 1 0 1e400 ]", false, 0},
        {kSquare, "/2 [ 1e6 0 0 1e6 0 0 ]", false, 0},  // coordinates grow past 1,000,000
    };
    for (const Case& c : cases) {
        BlockText text;
        text.objects = object(0);
        // The pair of -3 marks an area. An empty matrix string leaves /2 out altogether, which
        // must be accepted, whereas a matrix that is present but has five numbers is refused.
        text.frames = frame("/6 [ -3 -3 ] " + c.matrix, c.outline);
        const TextFrameGeometry geometry = parsed(text.text()).object_geometry(0);
        SCOPED_TRACE(c.outline + " " + c.matrix);
        // A refused outline must leave no partial result behind: the kind is unsupported and the
        // area stays empty.
        if (!c.area) {
            EXPECT_EQ(geometry.kind, TextFrameKind::unsupported);
            EXPECT_FALSE(geometry.area.has_value());
            continue;
        }
        ASSERT_EQ(geometry.kind, TextFrameKind::area);
        ASSERT_TRUE(geometry.area.has_value());
        // The area and the path are separate optionals, and an area frame fills only the first.
        EXPECT_FALSE(geometry.path.has_value());
        ASSERT_EQ(geometry.area->subpaths.size(), 1u);
        const PathSubpath& subpath = geometry.area->subpaths[0];
        EXPECT_TRUE(subpath.closed);
        EXPECT_EQ(subpath.operation, PathCombineOp::exclude);
        EXPECT_EQ(subpath.anchors.size(), c.anchors);
    }

    // Anchors: point at the segment start, incoming from the previous
    // segment's second control, outgoing from its own first; then the matrix.
    BlockText text;
    text.objects = object(0);
    text.frames = frame("/6 [ -3 -3 ] /2 [ 1 0 0 1 100 200 ]", "0 0 1 2 3 4 5 6  5 6 7 8 9 10 0 0");
    const TextFrameGeometry geometry = parsed(text.text()).object_geometry(0);
    ASSERT_EQ(geometry.kind, TextFrameKind::area);
    const std::vector<PathAnchor>& a = geometry.area->subpaths[0].anchors;
    ASSERT_EQ(a.size(), 2u);
    // The first segment is (0,0) (1,2) (3,4) (5,6) and the second (5,6) (7,8) (9,10) (0,0); the
    // matrix adds 100 to x and 200 to y. Anchor 0 lies at (0,0), with incoming control (9,10) from
    // the last segment and outgoing (1,2), giving 100 200, 109 210 and 101 202. Anchor 1 lies at
    // (5,6), with (3,4) coming in and (7,8) going out.
    EXPECT_EQ(a[0], (PathAnchor{100, 200, 109, 210, 101, 202, false}));
    EXPECT_EQ(a[1], (PathAnchor{105, 206, 103, 204, 107, 208, false}));
}

TEST(PsdTextEngineBlock, PathFrames) {
    // Two segments along the x axis, with points at 0, 3 and 6 and the controls at 1, 2, 4 and 5.
    // Each x value names one role, so a swapped control is easy to spot in the expected anchors.
    const std::string open_line = "0 0 1 0 2 0 3 0  3 0 4 0 5 0 6 0";
    struct Case {
        std::string data;
        std::string outline;
        bool path;
    };
    // A path frame has 2 at /0, and /6 then holds a start and an end instead of a marker. The
    // settings in /11 and /12 are accepted only with the values of the second case: a nonzero /1
    // or /5, a true /7 or /12 2 each refuse the frame. An entry such as /22 inside /11 is ignored,
    // while an extra /4 beside /6 is not.
    const Case cases[] = {
        {"/0 2 /6 [ 0.0 2.0 ]", open_line, true},
        {"/0 2 /6 [ 0 2 ] /12 1 /11 << /0 false /1 0 /2 0 /3 0 /5 0.0 /7 false /22 (anything) >>", open_line, true},
        {"/0 2 /6 [ 1 1 ]", open_line, false},        // end not above start
        {"/0 2 /6 [ 0 2 ] /4 1", open_line, false},    // a key a plain path frame lacks
        {"/0 2 /6 [ 0 2 ] /12 2", open_line, false},
        {"/0 2 /6 [ 0 2 ] /11 << /1 1 >>", open_line, false},
        {"/0 2 /6 [ 0 2 ] /11 << /5 0.5 >>", open_line, false},
        {"/0 2 /6 [ 0 2 ] /11 << /7 true >>", open_line, false},
        {"/0 2 /6 [ 0 2 ] /11 << /0 1 >>", open_line, false},
        {"/0 2 /6 [ 0 2 ] /11 5", open_line, false},
        {"/0 2 /6 [ 0 2 ]", "0 0 1 0 2 0 3 0  3.5 0 4 0 5 0 6 0", false},  // segments do not meet
        {"/0 2 /6 [ 0 2 ]", "", false},
        {"/0 2 /6 [ 0 2 ] /2 [ 1 0 0 1 0 ]", open_line, false},
        {"/0 2 /6 [ (a) 2 ]", open_line, false},
    };
    for (const Case& c : cases) {
        BlockText text;
        text.objects = object(0);
        text.frames = frame(c.data, c.outline);
        const TextFrameGeometry geometry = parsed(text.text()).object_geometry(0);
        EXPECT_EQ(geometry.kind, c.path ? TextFrameKind::path : TextFrameKind::unsupported) << c.data;
        EXPECT_EQ(geometry.path.has_value(), c.path) << c.data;
    }

    // Open: one anchor more than segments, end controls on the points.
    BlockText text;
    text.objects = object(0);
    text.frames = frame("/0 2 /6 [ 0.5 1.5 ] /2 [ 1 0 0 1 10 0 ]", open_line);
    TextFrameGeometry geometry = parsed(text.text()).object_geometry(0);
    ASSERT_EQ(geometry.kind, TextFrameKind::path);
    // This reference points into geometry, which is assigned anew further down, so it must not be
    // used after that assignment.
    const PathSubpath& open = geometry.path->subpaths[0];
    EXPECT_FALSE(open.closed);
    ASSERT_EQ(open.anchors.size(), 3u);
    // The matrix adds 10 to x, which puts the points at 10, 13 and 16. The first anchor has no
    // segment before it and the last none after it, so those controls fall on the anchors
    // themselves: 10 and 16. The middle anchor takes 12 from the first segment and 14 from the
    // second.
    EXPECT_EQ(open.anchors[0], (PathAnchor{10, 0, 10, 0, 11, 0, false}));
    EXPECT_EQ(open.anchors[1], (PathAnchor{13, 0, 12, 0, 14, 0, false}));
    EXPECT_EQ(open.anchors[2], (PathAnchor{16, 0, 15, 0, 16, 0, false}));
    // The range passes through the matrix unchanged because it counts segments, not distance: 0.5
    // to 1.5 runs from the middle of the first segment to the middle of the second.
    EXPECT_EQ(geometry.path_range, (TextPathRange{0.5, 1.5}));

    // Closed: as many anchors as segments; the first takes its incoming
    // control from the last segment.
    text.frames = frame("/0 2 /6 [ 0 4 ]", kSquare);
    geometry = parsed(text.text()).object_geometry(0);
    ASSERT_EQ(geometry.kind, TextFrameKind::path);
    EXPECT_TRUE(geometry.path->subpaths[0].closed);
    EXPECT_EQ(geometry.path->subpaths[0].anchors.size(), 4u);
    // All zeros is a real result here: the last segment of the square has its second control and
    // its end at the origin, and the first segment's outgoing control lies there too.
    EXPECT_EQ(geometry.path->subpaths[0].anchors[0], (PathAnchor{0, 0, 0, 0, 0, 0, false}));
    EXPECT_EQ(geometry.path_range, (TextPathRange{0, 4}));

    // Reversed: the path travelled the other way and the range mirrored.
    text.frames = frame("/0 2 /6 [ 0.5 1.25 ] /11 << /0 true >>", open_line);
    geometry = parsed(text.text()).object_geometry(0);
    ASSERT_EQ(geometry.kind, TextFrameKind::path);
    const PathSubpath& reversed = geometry.path->subpaths[0];
    ASSERT_EQ(reversed.anchors.size(), 3u);
    // Reversing swaps the two controls of each anchor as well as the order. The old last anchor at
    // 6, with 5 coming in, now comes first with 5 going out; the old first anchor at 0 comes last
    // with 1 coming in.
    EXPECT_EQ(reversed.anchors[0], (PathAnchor{6, 0, 6, 0, 5, 0, false}));
    EXPECT_EQ(reversed.anchors[2], (PathAnchor{0, 0, 1, 0, 0, 0, false}));
    // With two segments a position p becomes 2 - p, and the two ends change places so that start
    // stays below end: 2 - 1.25 = 0.75 and 2 - 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(geometry.path_range.start, 0.75);
    EXPECT_DOUBLE_EQ(geometry.path_range.end, 1.5);
}

TEST(PsdTextEngineBlock, ValidTextArea) {
    // Every anchor has the given x and its own index as y. Even with 100,001 anchors y stays far
    // below the coordinate limit, so the cases on the count fail or pass by the count alone.
    const auto outline = [](std::size_t anchors, bool closed, double coordinate) {
        PathSubpath subpath;
        subpath.closed = closed;
        for (std::size_t i = 0; i < anchors; ++i) {
            subpath.anchors.push_back(PathAnchor{coordinate, static_cast<double>(i), 0, 0, 0, 0, false});
        }
        VectorPath path;
        path.subpaths.push_back(subpath);
        return path;
    };
    // The limits themselves are allowed: 2 and 100,000 anchors pass while 1 and 100,001 do not,
    // and a coordinate of 1e6 passes while 1.000001e6 does not. The outline must also be closed
    // and every coordinate a number.
    EXPECT_TRUE(valid_text_area(outline(2, true, 1e6)));
    EXPECT_TRUE(valid_text_area(outline(100'000, true, 0)));
    EXPECT_FALSE(valid_text_area(outline(100'001, true, 0)));
    EXPECT_FALSE(valid_text_area(outline(1, true, 0)));
    EXPECT_FALSE(valid_text_area(outline(4, false, 0)));
    EXPECT_FALSE(valid_text_area(outline(4, true, 1.000001e6)));
    EXPECT_FALSE(valid_text_area(outline(4, true, std::nan(""))));
    VectorPath two = outline(4, true, 0);
    // Appending a vector's own element is allowed by the standard library even when the vector has
    // to grow. An area takes exactly one subpath, so two are refused here, and none below.
    two.subpaths.push_back(two.subpaths[0]);
    EXPECT_FALSE(valid_text_area(two));
    EXPECT_FALSE(valid_text_area(VectorPath{}));
}

// Paragraph runs: each with a holder whose "5" is `own` and whose "6" names
// a paragraph sheet.
std::string paragraph_run(int length, const std::string& own, int sheet = 0) {
    // The run's length is at /1, beside the holder and not inside it. With the default sheet 0 and
    // no sheets in the block, the index points past the list and adds no values.
    return "<< /0 << /0 << /5 " + own + " /6 " + std::to_string(sheet) + " >> >> /1 " + std::to_string(length) +
           " >>";
}

// The keys swap roles compared with paragraph_run: /5 is the sheet index here and /6 holds the
// run's own style. Mixing up the two helpers still gives data that parses, only without the
// settings.
std::string style_run(int length, const std::string& own, int sheet = 0) {
    return "<< /0 << /0 << /5 " + std::to_string(sheet) + " /6 " + own + " >> >> /1 " + std::to_string(length) +
           " >>";
}

// Properties sit at /0 /5 in a paragraph sheet, while style_sheet below puts its style at /0 /6.
// Both follow the key that the matching run uses for its own values.
std::string paragraph_sheet(const std::string& properties) {
    return "<< /0 << /0 (sheet) /5 " + properties + " >> >>";
}

std::string style_sheet(const std::string& style) {
    return "<< /0 << /0 (sheet) /6 " + style + " >> >>";
}

TEST(PsdTextObjectRunSettings, ParagraphFontSizes) {
    struct Case {
        std::string own_style;    // the paragraph's default style
        std::string sheet_style;  // the paragraph sheet's default style
        std::optional<double> size;
    };
    // The size is /1 of the style at /32, looked up in the paragraph itself and then in its sheet.
    // A size has to be above 0 and below 100,000, so 0.0, -3, 100000 and a string are passed over
    // and the sheet decides, while 99999.5 still counts. If neither has a usable size, the entry
    // stays with its length but no size.
    const Case cases[] = {
        {"<< /1 24.0 >>", "<< /1 12.0 >>", 24.0},
        {"<< /1 0.0 >>", "<< /1 12.0 >>", 12.0},
        {"<< /1 -3 >>", "<< /1 12.0 >>", 12.0},
        {"<< /1 100000 >>", "<< /1 99999.5 >>", 99999.5},
        {"<< /1 (x) >>", "<< /1 12.0 >>", 12.0},
        {"<< >>", "<< /1 0 >>", std::nullopt},
    };
    for (const Case& c : cases) {
        BlockText text;
        text.paragraph_sheets = paragraph_sheet("<< /32 " + c.sheet_style + " >>");
        // The second paragraph has a size of its own in every case. It keeps the list from coming
        // back empty when the first has none, and shows that the shared sheet does not override a
        // paragraph's own 9.0.
        text.objects = object(0, paragraph_run(5, "<< /32 " + c.own_style + " >>") +
                                     paragraph_run(3, "<< /32 << /1 9.0 >> >>"));
        const std::vector<TextParagraphFontSize> sizes = parsed(text.text()).object_paragraph_font_sizes(0);
        ASSERT_EQ(sizes.size(), 2u) << c.own_style;
        EXPECT_EQ(sizes[0].length, 5);
        EXPECT_EQ(sizes[0].size, c.size) << c.own_style << " / " << c.sheet_style;
        EXPECT_EQ(sizes[1].size, 9.0);
    }
    // No paragraph with a size, no paragraph runs, or an index past the objects: empty.
    BlockText text;
    // The paragraph of object 0 names sheet 4 in a block without sheets. Since it ends up without
    // a size, its list is empty too, so an empty list does not mean that the object has no
    // paragraphs.
    text.objects = object(0, paragraph_run(5, "<< >>", 4)) + " " + object(0);
    const TextEngineBlock block = parsed(text.text());
    EXPECT_TRUE(block.object_paragraph_font_sizes(0).empty());
    EXPECT_TRUE(block.object_paragraph_font_sizes(1).empty());
    EXPECT_TRUE(block.object_paragraph_font_sizes(2).empty());
    EXPECT_TRUE(block.object_paragraph_composers(1).empty());
    EXPECT_TRUE(block.object_style_features(1).empty());
    EXPECT_TRUE(block.object_style_kerning(1).empty());
}

TEST(PsdTextObjectRunSettings, RunLengthsAreClamped) {
    BlockText text;
    // Each run carries /35 0 so that the list has something to report and the lengths can be seen.
    // 2,000,000,000 is cut to 1 << 30, which is 1,073,741,824. A negative length and a string both
    // become 0, and those runs keep their places in the list.
    text.objects = object(0,
                          "<< /0 << /0 << /5 << /35 0 >> >> >> /1 2000000000 >> "
                          "<< /0 << /0 << /5 << /35 0 >> >> >> /1 -4 >> "
                          "<< /0 << /0 << /5 << /35 0 >> >> >> /1 (7) >>");
    const std::vector<TextParagraphComposer> composers = parsed(text.text()).object_paragraph_composers(0);
    ASSERT_EQ(composers.size(), 3u);
    EXPECT_EQ(composers[0].length, 1 << 30);
    EXPECT_EQ(composers[1].length, 0);
    EXPECT_EQ(composers[2].length, 0);
}

TEST(PsdTextObjectRunSettings, StyleFeatures) {
    struct Case {
        std::string own;
        std::string sheet;
        std::string defaults;
        TextStyleRunFeatures expected;
    };
    // Starts from default features and sets the length 4 that every style run below is given, so a
    // case states only what it changes.
    const auto with = [](auto change) {
        TextStyleRunFeatures features;
        features.length = 4;
        change(features);
        return features;
    };
    // Values are looked up in the run's own style, then its sheet, then the document defaults, but
    // a refused value acts differently by key. /38 300 is passed over and the sheet's 3 is taken,
    // while /38 14 ends the search without a language. A refused /70 20 or /72 200000 also ends
    // it, so the sheet's 2 and 9 are not used. For the mark distance, /88 true in the sheet gives
    // 100 ahead of /87 40 in the defaults.
    const Case cases[] = {
        {"<< /24 true /23 true /20 true /25 true /26 true /28 true >>", "<< >>", "<< >>",
         with([](TextStyleRunFeatures& f) {
             f.ordinals = f.fractions = f.contextual_alternates = f.swash = f.titling_alternates =
                 f.stylistic_alternates = true;
         })},
        // Switches count in the run's own style only.
        {"<< /24 false >>", "<< /24 true /70 2 >>", "<< >>", with([](TextStyleRunFeatures& f) { f.digits = 2; })},
        {"<< /38 14 >>", "<< /38 3 >>", "<< >>", with([](TextStyleRunFeatures& f) { f.justification_alternates.reset(); })},
        {"<< /38 300 /70 1 >>", "<< /38 3 >>", "<< >>", with([](TextStyleRunFeatures& f) {
             f.language = 3;
             f.digits = 1;
         })},
        {"<< /70 1 >>", "<< >>", "<< /38 7 >>", with([](TextStyleRunFeatures& f) {
             f.language = 7;
             f.digits = 1;
         })},
        // The first place holding digits decides, even when it is refused.
        {"<< /70 20 /75 true >>", "<< /70 2 >>", "<< >>",
         with([](TextStyleRunFeatures& f) { f.justification_alternates = true; })},
        {"<< /72 1.5 >>", "<< /72 9 /73 -2 >>", "<< >>", with([](TextStyleRunFeatures& f) {
             f.diacritic_x_offset = 1.5;
             f.diacritic_y_offset = -2.0;
         })},
        {"<< /72 200000 /73 1 >>", "<< /72 9 >>", "<< >>",
         with([](TextStyleRunFeatures& f) { f.diacritic_y_offset = 1.0; })},
        {"<< >>", "<< /88 true >>", "<< /87 40 /70 3 >>", with([](TextStyleRunFeatures& f) {
             f.mark_y_distance = 100.0;
             f.digits = 3;
         })},
        {"<< /87 40 >>", "<< /88 false >>", "<< >>", with([](TextStyleRunFeatures& f) { f.mark_y_distance = 40.0; })},
    };
    for (const Case& c : cases) {
        BlockText text;
        text.style_sheets = style_sheet(c.sheet);
        text.default_style = c.defaults;
        text.objects = object(0, "", style_run(4, c.own));
        const std::vector<TextStyleRunFeatures> features = parsed(text.text()).object_style_features(0);
        SCOPED_TRACE(c.own + " | " + c.sheet + " | " + c.defaults);
        const TextStyleRunFeatures& e = c.expected;
        // A list is expected only when the run holds something worth reporting. A mark distance of
        // 100 does not count by itself, and neither does justification_alternates unless it is
        // true. Testing ordinals covers the six switches, because the one case that sets them sets
        // them together.
        const bool expected_any = e.ordinals || e.language || e.digits || e.diacritic_x_offset ||
                                  e.diacritic_y_offset || (e.mark_y_distance && *e.mark_y_distance != 100.0) ||
                                  e.justification_alternates == true;
        if (!expected_any) {
            EXPECT_TRUE(features.empty());
            continue;
        }
        ASSERT_EQ(features.size(), 1u);
        const TextStyleRunFeatures& f = features[0];
        EXPECT_EQ(f.length, 4);
        EXPECT_EQ(f.ordinals, e.ordinals);
        EXPECT_EQ(f.fractions, e.fractions);
        EXPECT_EQ(f.contextual_alternates, e.contextual_alternates);
        EXPECT_EQ(f.swash, e.swash);
        EXPECT_EQ(f.titling_alternates, e.titling_alternates);
        EXPECT_EQ(f.stylistic_alternates, e.stylistic_alternates);
        EXPECT_EQ(f.language, e.language);
        EXPECT_EQ(f.digits, e.digits);
        EXPECT_EQ(f.diacritic_x_offset, e.diacritic_x_offset);
        EXPECT_EQ(f.diacritic_y_offset, e.diacritic_y_offset);
        // A case that leaves the mark distance unset makes no statement about it, so whatever the
        // run reports is not compared.
        if (e.mark_y_distance) {
            EXPECT_EQ(f.mark_y_distance, e.mark_y_distance);
        }
        EXPECT_EQ(f.justification_alternates, e.justification_alternates);
    }
}

TEST(PsdTextObjectRunSettings, ParagraphComposers) {
    BlockText text;
    // The sheet and the defaults share /35, /40 and /29 with different values, so each result
    // below tells which of the two it came from.
    text.paragraph_sheets = paragraph_sheet("<< /35 1 /33 1 /40 3 /9 true /10 9 /29 true >>");
    text.default_paragraph = "<< /35 2 /40 1 /29 false >>";
    text.objects = object(0,
                          paragraph_run(3, "<< /35 7 /33 0 /10 4 /11 1001 /12 3 /13 0 /14 12.5 /15 false >>") + " " +
                              paragraph_run(2, "<< /35 0 /40 9 /9 (x) /29 false /14 -1 >>") + " " +
                              paragraph_run(1, "<< >>", 5));
    const std::vector<TextParagraphComposer> c = parsed(text.text()).object_paragraph_composers(0);
    ASSERT_EQ(c.size(), 3u);
    // Own properties first; a refused value falls through to the sheet.
    EXPECT_EQ(c[0].length, 3);
    // The run's own /35 7 is refused, and the search goes on to the sheet's 1 before the defaults'
    // 2.
    EXPECT_EQ(c[0].layout_option, 1);
    EXPECT_EQ(c[0].direction_code, 0);
    EXPECT_EQ(c[0].kashida, 3);
    EXPECT_EQ(c[0].auto_hyphenate, true);
    EXPECT_EQ(c[0].hyphenated_word_size, 4);  // the sheet's 9 is not consulted
    // 1001 is refused, and neither the sheet nor the defaults have an /11, so nothing is reported.
    EXPECT_EQ(c[0].pre_hyphen, std::nullopt);
    EXPECT_EQ(c[0].post_hyphen, 3);
    EXPECT_EQ(c[0].consecutive_hyphens, 0);
    EXPECT_EQ(c[0].hyphenation_zone, 12.5);
    EXPECT_EQ(c[0].hyphenate_capitalized, false);
    EXPECT_EQ(c[0].every_line_composer, true);
    // "9" held by the run's own properties but not a boolean: absent.
    EXPECT_EQ(c[1].layout_option, 0);
    // The run's own /40 9 is passed over for the sheet's 3. That differs from /9 on the next line,
    // where an unusable own value ends the search although the sheet has true.
    EXPECT_EQ(c[1].kashida, 3);
    EXPECT_EQ(c[1].auto_hyphenate, std::nullopt);
    EXPECT_EQ(c[1].every_line_composer, false);
    EXPECT_EQ(c[1].hyphenation_zone, std::nullopt);
    // A sheet index past the sheets: the document defaults only.
    EXPECT_EQ(c[2].layout_option, 2);
    EXPECT_EQ(c[2].direction_code, std::nullopt);
    EXPECT_EQ(c[2].kashida, 1);
    EXPECT_EQ(c[2].every_line_composer, false);
    // The 9 at /10 belongs to sheet 0, which this run does not name, and the defaults have no /10.
    EXPECT_EQ(c[2].hyphenated_word_size, std::nullopt);

    // Nothing anywhere: empty.
    BlockText none;
    none.objects = object(0, paragraph_run(3, "<< /35 5 >>"));
    EXPECT_TRUE(parsed(none.text()).object_paragraph_composers(0).empty());
}

TEST(PsdTextObjectRunSettings, StyleKerning) {
    BlockText text;
    text.style_sheets = style_sheet("<< /11 1 >>");
    text.paragraph_sheets = paragraph_sheet("<< /32 << /11 0 /10 30 >> >>");
    text.default_style = "<< /11 2 >>";
    // Style runs are matched to paragraphs by position. The paragraphs cover 0 to 3 and 4 to 7,
    // and the style runs start at 0, 2, 4, 8 and 11. The first two therefore belong to the first
    // paragraph and the third to the second, while the last two start beyond both and use the
    // second.
    text.objects = object(0,
                          paragraph_run(4, "<< /32 << /11 7 >> >>") + " " +
                              paragraph_run(4, "<< /32 << /11 0 >> >>", 9),
                          style_run(2, "<< /11 0 /10 -25.5 >>") + " " +  // own style, manual
                              style_run(2, "<< /11 2 /10 40 >>") + " " +   // optical: no value
                              style_run(4, "<< /11 9 >>") + " " +          // second paragraph: mode 0, no value
                              style_run(3, "<< /11 0 /10 200000 >>") + " " +
                              style_run(1, "<< >>", 3));                   // past the paragraphs: the last one
    const std::vector<TextStyleRunKerning> k = parsed(text.text()).object_style_kerning(0);
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k[0].kerning_mode, 0);
    EXPECT_EQ(k[0].kerning, -25.5);
    EXPECT_EQ(k[1].kerning_mode, 2);
    EXPECT_EQ(k[1].kerning, std::nullopt);
    EXPECT_EQ(k[2].kerning_mode, 0);
    // The own mode 9 is refused, and the paragraph's default style is asked before the character
    // sheet, so the mode is 0 and not the sheet's 1 or the defaults' 2. Mode 0 without a value
    // reads as 0.0, while mode 2 above reports no value.
    EXPECT_EQ(k[2].kerning, 0.0);
    EXPECT_EQ(k[3].kerning_mode, 0);
    // The run's own mode 0 holds, but its value of 200000 is refused and becomes 0.0.
    EXPECT_EQ(k[3].kerning, 0.0);
    EXPECT_EQ(k[4].length, 1);
    EXPECT_EQ(k[4].kerning_mode, 0);
    EXPECT_EQ(k[4].kerning, 0.0);

    // The first paragraph's default style is refused (7): its sheet's
    // default style gives manual kerning with its own value.
    BlockText sheet;
    sheet.paragraph_sheets = paragraph_sheet("<< /32 << /11 0 /10 30 >> >>");
    sheet.objects = object(0, paragraph_run(4, "<< /32 << /11 7 >> >>"), style_run(4, "<< >>"));
    const std::vector<TextStyleRunKerning> from_sheet = parsed(sheet.text()).object_style_kerning(0);
    ASSERT_EQ(from_sheet.size(), 1u);
    EXPECT_EQ(from_sheet[0].kerning_mode, 0);
    EXPECT_EQ(from_sheet[0].kerning, 30.0);

    // Without paragraph runs the character sheet and the defaults decide;
    // without a mode anywhere the list is empty.
    BlockText plain;
    plain.style_sheets = style_sheet("<< /11 1 >>");
    plain.objects = object(0, "", style_run(4, "<< >>")) + " " + object(0, "", style_run(4, "<< >>", 2));
    const TextEngineBlock block = parsed(plain.text());
    const std::vector<TextStyleRunKerning> metrics = block.object_style_kerning(0);
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].kerning_mode, 1);
    // This run names character sheet 2 although there is only one sheet, and the default style is
    // empty, so no place supplies a mode.
    EXPECT_TRUE(block.object_style_kerning(1).empty());
}

TEST(PsdTextFrames, NumberedBlocksGiveEveryObjectsFrameAndSettings) {
    BlockText text;
    // The first object gives one entry to each of the four settings lists, while the other two
    // have no runs at all.
    text.objects = object(1, paragraph_run(5, "<< /32 << /1 30.0 >> /35 0 >>"),
                          style_run(5, "<< /24 true /11 0 /10 5 >>")) +
                   " " + object(0) + " " + object(7);
    text.frames = frame("/6 [ -2 -2 ]") + " " + frame("/6 [ -1 -1 ]");
    const std::string bytes = text.text();
    const TextFramesRead read = read_text_frames(bytes_of(bytes));
    EXPECT_FALSE(read.named_key_engine);
    // Results follow the order of the objects, not of the frames: object 0 names frame 1 and so
    // comes out as the point. The object naming frame 7 still gets an entry, which keeps positions
    // in the result equal to object indexes.
    ASSERT_EQ(read.frames.size(), 3u);
    EXPECT_EQ(read.frames[0].kind, TextFrameKind::point);
    EXPECT_EQ(read.frames[1].kind, TextFrameKind::box);
    EXPECT_EQ(read.frames[2].kind, TextFrameKind::unsupported);
    ASSERT_EQ(read.frames[0].paragraph_font_sizes.size(), 1u);
    EXPECT_EQ(read.frames[0].paragraph_font_sizes[0].size, 30.0);
    ASSERT_EQ(read.frames[0].paragraph_composers.size(), 1u);
    EXPECT_EQ(read.frames[0].paragraph_composers[0].layout_option, 0);
    ASSERT_EQ(read.frames[0].style_features.size(), 1u);
    EXPECT_TRUE(read.frames[0].style_features[0].ordinals);
    ASSERT_EQ(read.frames[0].style_kerning.size(), 1u);
    EXPECT_EQ(read.frames[0].style_kerning[0].kerning, 5.0);
    EXPECT_TRUE(read.frames[1].style_kerning.empty());
    EXPECT_EQ(read_text_frame_geometries(bytes_of(bytes)).size(), 3u);
    EXPECT_FALSE(text_engine_block_is_named_key_engine(bytes_of(bytes)));
}

TEST(PsdTextFrames, NamedKeyBlocksGivePointAndBoxOnly) {
    // The same structure with words for keys: /Resource is the index into /Resources and
    // /TextOnPathTRange holds the pair that is /6 in the numbered form. The objects name frames 1,
    // 0, 2 and 3 and the last names none. Frame 3 does not exist, and frame 2 has a path range,
    // which is reported as unsupported in this form.
    const std::string named =
        "/DocumentResources << /TextFrameSet << /Resources [ "
        "<< /Resource << /Data << /TextOnPathTRange [ -1.0 -1.0 ] >> >> >> "
        "<< /Resource << /Data << /TextOnPathTRange [ -2.0 -2.0 ] >> >> >> "
        "<< /Resource << /Data << /TextOnPathTRange [ 0.0 2.0 ] /Type 2 >> >> >> ] >> >> "
        "/DocumentObjects << /TextObjects [ "
        "<< /View << /Frames [ << /Resource 1 >> ] >> >> "
        "<< /View << /Frames [ << /Resource 0 >> ] >> >> "
        "<< /View << /Frames [ << /Resource 2 >> ] >> >> "
        "<< /View << /Frames [ << /Resource 3 >> ] >> >> "
        "<< >> ] >>";
    const TextFramesRead read = read_text_frames(bytes_of(named));
    EXPECT_TRUE(read.named_key_engine);
    EXPECT_TRUE(text_engine_block_is_named_key_engine(bytes_of(named)));
    ASSERT_EQ(read.frames.size(), 5u);
    EXPECT_EQ(read.frames[0].kind, TextFrameKind::box);
    EXPECT_EQ(read.frames[1].kind, TextFrameKind::point);
    EXPECT_EQ(read.frames[2].kind, TextFrameKind::unsupported);
    EXPECT_EQ(read.frames[3].kind, TextFrameKind::unsupported);
    EXPECT_EQ(read.frames[4].kind, TextFrameKind::unsupported);

    // Without the frame list no frames; not engine data at all: neither.
    const std::string no_frames = "/DocumentObjects << /TextObjects [ << >> ] >>";
    // One object is present, yet no entry is made for it, unlike an object with a bad index in a
    // block that has a frame list. The named form is still recognised without the frame list.
    EXPECT_TRUE(read_text_frames(bytes_of(no_frames)).frames.empty());
    EXPECT_TRUE(text_engine_block_is_named_key_engine(bytes_of(no_frames)));
    const std::string broken = "/DocumentObjects << /TextObjects [ << >> ] >> >>";
    // One closing >> too many makes the whole text invalid, so the key /DocumentObjects at its
    // start is not enough to call it the named form.
    EXPECT_FALSE(text_engine_block_is_named_key_engine(bytes_of(broken)));
    EXPECT_TRUE(read_text_frame_geometries(bytes_of(broken)).empty());
}

}  // namespace
}  // namespace velmor::psd
