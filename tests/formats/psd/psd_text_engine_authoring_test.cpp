// Text objects and frames authored into the text engine block: runs that
// do not tile the text are normalised, values are clamped as written, frames
// carry the geometry of point, box, area and path text, and objects are
// replaced or appended in place; psd-tools reads the written block back.

#include "formats/psd/text_engine_block.h"

#include "core/model/document.h"
#include "core/vector/text_path.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/text_engine_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

TextEngineInputs inputs_of(std::string text) {
    TextEngineInputs inputs;
    inputs.text = std::move(text);
    return inputs;
}

// Lengths count UTF-16 units, including the closing carriage return that the test texts carry.
PsdTextStyleRun style(std::int32_t length) {
    PsdTextStyleRun run;
    run.length = length;
    run.font_size = 12;
    return run;
}

PsdTextParagraphRun paragraph(std::int32_t length) {
    PsdTextParagraphRun run;
    run.length = length;
    return run;
}

// Reads key 1, the run length, from each item of the list at path. An item without an integer
// there yields -1, which no expectation contains. A missing list is recorded as a failure and
// returns an empty vector, so the test carries on.
std::vector<std::int64_t> lengths(const EngineNode& object, std::initializer_list<std::string_view> path) {
    std::vector<std::int64_t> out;
    const EngineNode* list = object.at_path(path);
    if (list == nullptr) {
        ADD_FAILURE() << "no run list";
        return out;
    }
    for (const EngineNode& item : list->items) {
        out.push_back(item.find("1") != nullptr ? item.find("1")->integer().value_or(-1) : -1);
    }
    return out;
}

// Steps from a text object to the property dictionary of one style run. The result of at_path is
// dereferenced unchecked, so run must be below the number of runs actually written, which
// normalising can make smaller than the number supplied.
const EngineNode& style_data(const EngineNode& object, std::size_t run) {
    return *object.at_path({"0", "6", "0", std::to_string(run), "0", "0", "6"});
}

// Same shape as style_data with 5 in place of 6, and the same condition on run.
const EngineNode& paragraph_data(const EngineNode& object, std::size_t run) {
    return *object.at_path({"0", "5", "0", std::to_string(run), "0", "0", "5"});
}

// Keeps the order in which the entries are stored, because the tests check key order as well as
// presence.
std::vector<std::string> keys_of(const EngineNode& dict) {
    std::vector<std::string> out;
    for (const EngineDictEntry& e : dict.entries) {
        out.push_back(e.key);
    }
    return out;
}

TEST(PsdTextEngineAuthoring, RunsAreNormalisedToTileTheText) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> runs;
        std::vector<std::int64_t> written;
    };
    // The text is 6 units long. A shortfall goes to the last run: 2 and 1 leave 3, so 1 becomes 4.
    // An excess is cut: after 4 the zero is skipped, 3 shrinks to 2 and the final 2 is dropped.
    // With no runs at all, a single run covers the text.
    const std::vector<Case> cases = {
        {"none", {}, {6}},
        {"short", {2, 1}, {2, 4}},
        {"long", {4, 0, 3, 2}, {4, 2}},
        {"far too long", {9, 9}, {6}},
        {"empty and negative skipped", {0, -3, 6}, {6}},
        {"exact", {1, 5}, {1, 5}},
    };
    for (const Case& c : cases) {
        TextEngineBlock block = TextEngineBlock::from_template();
        TextEngineInputs inputs = inputs_of("Hello\r");
        // Style and paragraph runs get equal lengths, so one expected list serves for the two run
        // lists and for the third one under /1/1/0.
        for (std::int32_t n : c.runs) {
            inputs.style_runs.push_back(style(n));
            inputs.paragraph_runs.push_back(paragraph(n));
        }
        const EngineNode object = block.author_object(inputs, 0);
        EXPECT_EQ(lengths(object, {"0", "6", "0"}), c.written) << c.what;
        EXPECT_EQ(lengths(object, {"0", "5", "0"}), c.written) << c.what;
        EXPECT_EQ(lengths(object, {"1", "1", "0"}), c.written) << c.what;
    }
    TextEngineBlock block = TextEngineBlock::from_template();
    const EngineNode empty = block.author_object(inputs_of(""), 3);
    // Empty text still needs one run, of length 0, so that the property dictionaries exist.
    EXPECT_EQ(lengths(empty, {"0", "6", "0"}), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(empty.at_path({"0", "0"})->string_utf8(), std::optional<std::string>(""));
    // The second argument of author_object is the frame index, and it is stored at this path.
    EXPECT_EQ(empty.at_path({"1", "0", "0", "0"})->integer(), std::optional<std::int64_t>(3));
    EXPECT_EQ(keys_of(*empty.find("1")), (std::vector<std::string>{"4", "5", "0", "1", "2"}));
    // No style run was supplied here, so 36 is the default size rather than the 12 that style()
    // sets.
    EXPECT_EQ(style_data(empty, 0).find("1")->number(), std::optional<double>(36.0));
    // A surrogate pair counts two units.
    EXPECT_EQ(lengths(block.author_object(inputs_of("\xF0\x9F\x98\x80\r"), 0), {"0", "6", "0"}),
              (std::vector<std::int64_t>{3}));
}

TEST(PsdTextEngineAuthoring, FontsPastTheNamesAreArialAndNamesShareAnIndex) {
    TextEngineBlock block = TextEngineBlock::from_template();
    TextEngineInputs inputs = inputs_of("abcd\r");
    for (int i = 0; i < 4; ++i) {
        inputs.style_runs.push_back(style(1));
    }
    // The fourth run also covers the carriage return: 1 + 1 + 1 + 2 = 5 units.
    inputs.style_runs.back().length = 2;
    inputs.font_names = {"DejaVuSans-Bold", "", "DejaVuSans-Bold"};
    const EngineNode object = block.author_object(inputs, 0);
    const auto font = [&](std::size_t run) { return style_data(object, run).find("0")->integer().value_or(-1); };
    // Names are matched to runs by position. Runs 0 and 2 repeat a name and share an index; run 1
    // has an empty name and run 3 lies past the three names, so both fall back to Arial.
    EXPECT_EQ(font(0), font(2));
    EXPECT_EQ(font(1), font(3));
    EXPECT_NE(font(0), font(1));
    EXPECT_EQ(font(1), block.font_index("Arial"));
    // font_index is called again for a name that is already listed. It must return the existing
    // index and leave the list length alone, otherwise indices would multiply with each object.
    const std::size_t count = block.root.at_path({"0", "1", "0"})->items.size();
    EXPECT_EQ(block.font_index("DejaVuSans-Bold"), font(0));
    EXPECT_EQ(block.root.at_path({"0", "1", "0"})->items.size(), count);
}

TEST(PsdTextEngineAuthoring, ValuesAreClampedAsWritten) {
    TextEngineBlock block = TextEngineBlock::from_template();
    TextEngineInputs inputs = inputs_of("ab\r");
    PsdTextParagraphRun p = paragraph(3);
    // Out-of-range values move to the nearest limit: 9 to 6, 5000 to 1000, 7 to 4 and 3 to 2. The
    // auto leading fraction is different: 10 is replaced by 1.2.
    p.justification = 9;
    p.hyphenated_word_size = 5000;
    p.kashida = 7;
    p.layout_option = 3;
    p.auto_leading_fraction = 10;
    p.direction = "rtl";
    inputs.paragraph_runs = {p};
    // Three runs of one unit tile the text. The first has manual kerning and no leading, the
    // second has a kerning value in another mode, and the third has manual mode with kerning left
    // unset but an explicit leading.
    PsdTextStyleRun a = style(1);
    a.font_size = 0.5;
    a.kerning_mode = 0;
    a.kerning = -25;
    a.color = {255, 128, 0};
    a.tracking = 2.5;
    PsdTextStyleRun b = style(1);
    b.font_size = std::numeric_limits<double>::infinity();
    b.kerning_mode = 1;
    b.kerning = -25;
    b.language = 3;
    PsdTextStyleRun c = style(1);
    c.kerning_mode = 0;
    c.leading = 30;
    inputs.style_runs = {a, b, c};
    const EngineNode object = block.author_object(inputs, 0);
    const EngineNode& props = paragraph_data(object, 0);
    EXPECT_EQ(props.entries.size(), 30u);
    EXPECT_EQ(props.find("0")->integer(), std::optional<std::int64_t>(6));
    EXPECT_EQ(props.find("10")->integer(), std::optional<std::int64_t>(1000));
    EXPECT_EQ(props.find("40")->integer(), std::optional<std::int64_t>(4));
    EXPECT_EQ(props.find("35")->integer(), std::optional<std::int64_t>(2));
    EXPECT_EQ(props.find("7")->number(), std::optional<double>(1.2));
    EXPECT_EQ(props.find("33")->integer(), std::optional<std::int64_t>(1));

    const EngineNode& first = style_data(object, 0);
    EXPECT_EQ(first.entries.size(), 48u);
    // Size 0.5 is raised to 1; the infinite size of the second run ends up at 1 as well.
    EXPECT_EQ(first.find("1")->number(), std::optional<double>(1.0));
    EXPECT_EQ(first.find("8")->integer(), std::optional<std::int64_t>(3));
    const std::vector<std::string> keys = keys_of(first);
    // The kerning entry is optional, and when present it has to sit between 9 and 11 instead of
    // being appended at the end.
    const auto ten = std::find(keys.begin(), keys.end(), "10");
    ASSERT_NE(ten, keys.end());
    EXPECT_EQ(*(ten - 1), "9");
    EXPECT_EQ(*(ten + 1), "11");
    EXPECT_EQ(first.find("10")->number(), std::optional<double>(-25));
    const EngineNode* paint = first.at_path({"53", "0", "1"});
    ASSERT_NE(paint, nullptr);
    // The colour components follow the first item, scaled from 0..255 to 0..1: 255 gives 1, 128
    // about 0.502 and 0 gives 0. The tolerance allows for rounding in the written number.
    ASSERT_EQ(paint->items.size(), 4u);
    EXPECT_EQ(paint->items[1].number(), std::optional<double>(1.0));
    EXPECT_NEAR(paint->items[2].number().value_or(0), 128.0 / 255.0, 1e-5);
    EXPECT_EQ(paint->items[3].number(), std::optional<double>(0.0));
    // 14 is written when the run names no language; the second run sets 3 and keeps it.
    EXPECT_EQ(first.find("38")->integer(), std::optional<std::int64_t>(14));
    EXPECT_EQ(first.find("5")->number(), std::optional<double>(1.2));  // the factor 1.2 times size 1
    // Key 4 is true when the leading is automatic and key 5 holds the computed value; the third
    // run's explicit 30 turns it false.
    EXPECT_EQ(first.find("4")->boolean(), std::optional<bool>(true));

    const EngineNode& second = style_data(object, 1);
    // The value -25 is ignored here because kerning_mode is 1; the entry needs mode 0 and a
    // nonzero value.
    EXPECT_EQ(second.find("10"), nullptr);
    EXPECT_EQ(second.find("1")->number(), std::optional<double>(1.0));
    EXPECT_EQ(second.find("38")->integer(), std::optional<std::int64_t>(3));
    const EngineNode& third = style_data(object, 2);
    EXPECT_EQ(third.find("10"), nullptr);  // manual kerning 0
    EXPECT_EQ(third.find("5")->number(), std::optional<double>(30.0));
    EXPECT_EQ(third.find("4")->boolean(), std::optional<bool>(false));
    EXPECT_EQ(object.at_path({"0", "10", "0"})->integer(), std::optional<std::int64_t>(1));
}

TEST(PsdTextEngineAuthoring, WritingCodeIsFourForVerticalUpright) {
    TextEngineBlock block = TextEngineBlock::from_template();
    TextEngineInputs inputs = inputs_of("a\r");
    inputs.vertical = true;
    inputs.style_runs = {style(2)};
    // Vertical text alone keeps code 1, the same as horizontal text.
    EXPECT_EQ(block.author_object(inputs, 0).at_path({"0", "10", "0"})->integer(), std::optional<std::int64_t>(1));
    // A zero-length run is dropped when the runs are tiled, yet its baseline direction still
    // switches the code to 4, so the supplied runs count here, not the written ones.
    PsdTextStyleRun upright = style(0);
    upright.baseline_direction = 2;
    inputs.style_runs.push_back(upright);
    EXPECT_EQ(block.author_object(inputs, 0).at_path({"0", "10", "0"})->integer(), std::optional<std::int64_t>(4));
}

VectorPath closed_square() {
    VectorPath path;
    PathSubpath sub;
    for (const auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) {
        PathAnchor a;
        // Both handles sit on the anchor, which makes the edges straight and the expected curve
        // numbers easy to derive.
        a.x = a.in_x = a.out_x = x;
        a.y = a.in_y = a.out_y = y;
        sub.anchors.push_back(a);
    }
    sub.closed = true;
    path.subpaths.push_back(sub);
    return path;
}

// A missing list gives an empty vector, and an item that is not a number gives NaN. NaN equals
// nothing, itself included, so such an item fails the comparison.
std::vector<double> numbers(const EngineNode* list) {
    std::vector<double> out;
    if (list != nullptr) {
        for (const EngineNode& n : list->items) {
            out.push_back(n.number().value_or(std::nan("")));
        }
    }
    return out;
}

TEST(PsdTextEngineAuthoring, FramesOfEveryKind) {
    const TextEngineBlock block = TextEngineBlock::from_template();
    const EngineNode point = block.author_frame(inputs_of("a\r"));
    // Point text has no outline at all; the pair -1, -1 marks it, as -2 marks a box and -3 an area
    // shape.
    EXPECT_EQ(point.at_path({"0", "1"}), nullptr);
    EXPECT_EQ(keys_of(*point.at_path({"0", "2"})), (std::vector<std::string>{"6", "11"}));
    EXPECT_EQ(numbers(point.at_path({"0", "2", "6"})), (std::vector<double>{-1, -1}));

    TextEngineInputs box = inputs_of("a\r");
    box.box = true;
    box.box_width = 200;
    box.box_height = 50;
    const EngineNode boxed = block.author_frame(box);
    // Four edges of four points, two coordinates each, make 32 numbers. An edge lists start, start
    // handle, end handle and end, so the top edge reads 0,0 0,0 200,0 200,0.
    EXPECT_EQ(numbers(boxed.at_path({"0", "1", "0"})),
              (std::vector<double>{0, 0, 0, 0, 200, 0, 200, 0, 200, 0, 200, 0, 200, 50, 200, 50,
                                   200, 50, 200, 50, 0, 50, 0, 50, 0, 50, 0, 50, 0, 0, 0, 0}));
    EXPECT_EQ(keys_of(*boxed.at_path({"0", "2"})), (std::vector<std::string>{"0", "6", "10", "11"}));
    EXPECT_EQ(numbers(boxed.at_path({"0", "2", "6"})), (std::vector<double>{-2, -2}));
    // Both flags are switched on together, so the changed key list, with 1 added and 10 gone, is
    // their combined effect.
    box.photoshop_layout = true;
    box.vertical = true;
    box.box_width = std::numeric_limits<double>::quiet_NaN();
    box.box_height = 0.25;
    const EngineNode tiny = block.author_frame(box);
    EXPECT_EQ(keys_of(*tiny.at_path({"0", "2"})), (std::vector<std::string>{"0", "1", "6", "11"}));
    // Number 4 is the x of the first edge's end handle, which equals the box width; a width of NaN
    // is written as 1.
    EXPECT_EQ(numbers(tiny.at_path({"0", "1", "0"}))[4], 1.0);

    TextEngineInputs area = inputs_of("a\r");
    area.box = true;
    // The area takes precedence although box is set too: the pair is -3, -3 and key 10 is absent.
    area.area = closed_square();
    const EngineNode shaped = block.author_frame(area);
    EXPECT_EQ(numbers(shaped.at_path({"0", "1", "0"})).size(), 32u);
    EXPECT_EQ(numbers(shaped.at_path({"0", "2", "6"})), (std::vector<double>{-3, -3}));
    EXPECT_EQ(shaped.at_path({"0", "2", "10"}), nullptr);

    TextEngineInputs on_path = inputs_of("a\r");
    on_path.path = closed_square();
    // Opening the square removes the closing edge, leaving 3 segments of 8 numbers, 24 in total.
    on_path.path->subpaths[0].closed = false;
    // The range is measured in segments, so the end 9 is limited to 3 while the start 0.5 is kept.
    on_path.path_range = {0.5, 9.0};
    const EngineNode pathed = block.author_frame(on_path);
    EXPECT_EQ(numbers(pathed.at_path({"0", "1", "0"})).size(), 24u);
    EXPECT_EQ(pathed.at_path({"0", "2", "0"})->integer(), std::optional<std::int64_t>(2));
    EXPECT_EQ(numbers(pathed.at_path({"0", "2", "6"})), (std::vector<double>{0.5, 3.0}));
    on_path.path->subpaths[0].anchors.resize(1);  // not a usable path: point text
    EXPECT_EQ(numbers(block.author_frame(on_path).at_path({"0", "2", "6"})), (std::vector<double>{-1, -1}));
}

TEST(PsdTextEngineAuthoring, ObjectsAreReplacedInPlaceOrAppended) {
    TextEngineBlock block = TextEngineBlock::from_template();
    EXPECT_EQ(block.append_object(inputs_of("one\r")), 0u);
    EXPECT_EQ(block.append_object(inputs_of("two\r")), 1u);
    // Replacing keeps the object's own frame index and adds no frame, so the count stays at 2.
    EXPECT_EQ(block.set_object(0, inputs_of("uno\r")), 0u);
    EXPECT_EQ(block.object_text(0), std::optional<std::string>("uno\r"));
    EXPECT_EQ(block.object_frame_index(0), std::optional<std::int64_t>(0));
    EXPECT_EQ(block.frames()->items.size(), 2u);
    // Index 7 is past the end, so the object is appended; the returned value is its real index, 2,
    // and callers need to use that one. It brings a third frame with it.
    EXPECT_EQ(block.set_object(7, inputs_of("three\r")), 2u);
    // An unusable frame index gets a new frame.
    block.objects()->items[1].at_path({"1", "0", "0"})->set("0", engine_integer(99));
    EXPECT_EQ(block.set_object(1, inputs_of("dos\r")), 1u);
    // Frame 99 does not exist, so a fourth frame is appended and the object now points at index 3.
    EXPECT_EQ(block.object_frame_index(1), std::optional<std::int64_t>(3));
    EXPECT_EQ(block.frames()->items.size(), 4u);

    // Prepares two different states, a filled cache and a missing one. Stripping has to leave an
    // empty list in both, not just remove the entry.
    block.objects()->items[0].find("1")->set("2", engine_list_of({engine_integer(1)}));
    block.objects()->items[1].find("1")->erase("2");
    block.strip_layout_caches();
    for (std::size_t i = 0; i < 3; ++i) {
        const EngineNode* cache = block.objects()->items[i].at_path({"1", "2"});
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->kind == EngineNodeKind::list && cache->items.empty());
    }
    // Parsing the serialised block shows that the edits made in place still form a readable
    // structure.
    const std::optional<TextEngineBlock> reread = TextEngineBlock::parse(block.serialize());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->object_count(), 3u);
    EXPECT_EQ(reread->object_text(2), std::optional<std::string>("three\r"));

    // A root without the expected lists cannot take objects. The calls return 0 and leave the root
    // empty, so a returned 0 does not prove that an object was stored.
    TextEngineBlock bare;
    bare.root = engine_dict();
    EXPECT_EQ(bare.append_object(inputs_of("x\r")), 0u);
    EXPECT_EQ(bare.set_object(0, inputs_of("x\r")), 0u);
    bare.strip_layout_caches();
    EXPECT_TRUE(bare.root.entries.empty());
}

// Argument: a PSD. One line per text object of its engine block:
// text|paragraph run lengths|style run lengths|frame properties /6.
constexpr const char* kListTextObjects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.psd.engine_data import EngineData2

psd = PSDImage.open(sys.argv[1])
blocks = psd._record.layer_and_mask_information.tagged_blocks
raw = blocks.get_data(b'Txt2')
data = raw if isinstance(raw, EngineData2) else EngineData2.frombytes(bytes(raw.data if hasattr(raw, 'data') else raw))

def d(node, *keys):
    for key in keys:
        if isinstance(key, int):
            node = node[key]
        else:
            node = next(v for k, v in node.items() if str(k).strip("'") == key)
    return node

def has(node, key):
    return any(str(k).strip("'") == key for k in node.keys())

frames = d(data, '0', '8', '0')
for item in d(data, '1', '1'):
    text = str(d(item, '0', '0').value).rstrip('\r').replace('\r', '|')
    paragraphs = ','.join(str(int(d(p, '1'))) for p in d(item, '0', '5', '0'))
    styles = ','.join(str(int(d(s, '1'))) for s in d(item, '0', '6', '0'))
    frame = d(frames, int(d(item, '1', '0', 0, '0')), '0')
    kind = ','.join('%g' % float(v) for v in d(frame, '2', '6'))
    geometry = len(d(frame, '1', '0')) if has(frame, '1') else 0
    print('%s;%s;%s;%s;%d' % (text, paragraphs, styles, kind, geometry))
)";

// Starts from plain layer metadata instead of TextEngineInputs, so the path from document to
// engine block is covered too, with psd-tools as an independent reader.
TEST(PsdTextEngineAuthoring, PsdToolsReadsTheObjectsOfNewTypeLayers) {
    Document document(300, 200, PixelFormat::rgba8());
    const auto add = [&](int id, std::map<std::string, std::string> metadata) {
        Layer layer(id, "T" + std::to_string(id), PixelBuffer(20, 10, PixelFormat::rgba8()));
        for (auto& [k, v] : metadata) {
            layer.metadata()[k] = v;
        }
        document.add_layer(std::move(layer));
    };
    add(1, {{"velmor.text", "Point"}});
    // The backslash and the parentheses have to come back unchanged, and the newline must start a
    // second paragraph.
    add(2, {{"velmor.text", "Box (a)\\\nline"}, {"velmor.text.flow", "box"}, {"velmor.text.box_width", "200"},
            {"velmor.text.box_height", "50"}});
    const std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(document, WriteOptions{});
    const std::filesystem::path path = testing::written(file, "text_objects.psd");
    const testing::ToolOutput output =
        testing::run_python("psd_tools_list_text_objects.py", kListTextObjects, testing::shell_quoted(path));
    ASSERT_EQ(output.status, 0) << output.text;
    const std::vector<std::string> lines = testing::lines_of(output.text);
    // Stops before lines are indexed below, since a shorter output would be read out of range.
    ASSERT_EQ(lines.size(), 2u) << output.text;
    // "Point" has 5 units plus the closing carriage return, so both run lists hold 6. The pair -1,
    // -1 and geometry 0 are those of point text.
    EXPECT_EQ(lines[0], "Point;6;6;-1,-1;0");
    // The first paragraph is 8 characters plus its carriage return, 9, and "line" plus its own is
    // 5. The style run is split at the same place. The script shows the inner carriage return as a
    // bar and strips the last one; 32 is the outline of a box.
    EXPECT_EQ(lines[1], "Box (a)\\|line;9,5;9,5;-2,-2;32");
}

}  // namespace
}  // namespace velmor::psd
