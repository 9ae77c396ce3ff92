// Engine data written by python3-psd-tools' engine-data serializer reads
// here and goes back byte for byte; what we write reads in psd-tools with
// the same values.

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_frames.h"
#include "formats/psd/psd_external_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// Exchanges engine data with psd-tools in both directions. In the first test a Python script
// writes a block with numbered keys and a layer document with named keys; both are parsed,
// serialized back to identical bytes and checked value by value. In the second, trees built here
// and a block made from the template are written to files, and another script prints one line per
// leaf for comparison. The scripts and the tests share the scratch directory, so each script must
// succeed before its files or output are used.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators do not skip whitespace bytes, which a byte-for-byte comparison
    // depends on. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Four text objects (point, box, text on a path, area) with their frames,
// fonts and sheets in the numbered form, and a type layer's engine data in
// the named full form.
constexpr const char* kWriteBlocks = R"PY(
import sys
from psd_tools.psd.engine_data import (EngineData, EngineData2, Dict, List, String, Integer, Float, Bool,
                                       Property)

def D(*pairs):
    d = Dict()
    for key, value in pairs:
        d[Property(key)] = value
    return d

def L(*items):
    return List(list(items))

def I(v): return Integer(v)
def F(v): return Float(v)

def font(name):
    return D(('0', D(('99', Property('CoolTypeFont')), ('0', D(('0', String(name)), ('2', I(0)))))))

def frame(data, outline=()):
    return D(('0', D(('1', D(('0', L(*[F(v) for v in outline])))), ('2', data))))

def text_object(text, frame_index, size, features):
    paragraph = D(('0', D(('0', D(('5', D(('32', D(('1', F(size)))), ('35', I(0)))), ('6', I(0)))))),
                  ('1', I(len(text))))
    style = D(('0', D(('0', D(('5', I(0)), ('6', features))))), ('1', I(len(text))))
    return D(('0', D(('0', String(text)), ('5', D(('0', L(paragraph)))), ('6', D(('0', L(style)))))),
             ('1', D(('0', L(D(('0', I(frame_index))))))))

line = [0, 0, 10, 0, 20, 0, 30, 0, 30, 0, 40, 5, 50, 10, 60, 20]
square = [0, 0, 0, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 50, 100, 50,
          100, 50, 100, 50, 0, 50, 0, 50, 0, 50, 0, 50, 0, 0, 0, 0]
frames = L(frame(D(('0', I(0)), ('6', L(F(-1.0), F(-1.0))))),
           frame(D(('0', I(1)), ('2', L(F(1.0), F(0.0), F(0.0), F(1.0), F(12.5), F(30.0))),
                   ('6', L(F(-2.0), F(-2.0))))),
           frame(D(('0', I(2)), ('2', L(F(1.0), F(0.0), F(0.0), F(1.0), F(100.0), F(200.0))),
                   ('6', L(F(0.25), F(1.5))), ('12', I(1)),
                   ('11', D(('0', Bool(False)), ('1', I(0)), ('5', F(0.0)), ('7', Bool(False))))), line),
           frame(D(('0', I(0)), ('6', L(F(-3.0), F(-3.0)))), square))
objects = L(text_object('Hello (world)\r', 0, 18.0, D(('24', Bool(True)), ('38', I(3)))),
            text_object('Box text\r', 1, 24.5, D(('11', I(0)), ('10', F(-20.0)))),
            text_object('On a path\r', 2, 12.0, D()),
            text_object('Area \u00e9\U0001F600\r', 3, 9.0, D()))
block = EngineData2()
def sheet(key, properties):
    return D(('0', D(('0', String('Normal RGB')), (key, properties))))

block[Property('0')] = D(('1', D(('0', L(font('AdobeInvisFont'), font('Lato-Bold'))))),
                         ('5', D(('0', L(sheet('6', D(('1', F(12.0)))))))),
                         ('6', D(('0', L(sheet('5', D(('7', F(1.2)))))))),
                         ('8', D(('0', frames))))
block[Property('1')] = D(('1', objects), ('2', D(('1', F(12.0)))), ('3', D(('7', F(1.2)))))
with open(sys.argv[1] + '/txt2.bin', 'wb') as f:
    block.write(f)

engine = EngineData()
engine[Property('EngineDict')] = D(('Editor', D(('Text', String('Hi\rthere\r')))),
                                   ('StyleRun', D(('RunLengthArray', L(I(3), I(6))),
                                                  ('IsJoinable', I(1)))),
                                   ('Rendered', D(('Version', I(1)), ('Scale', F(0.5)))))
engine[Property('ResourceDict')] = D(('FontSet', L(D(('Name', String('Lato-Bold')), ('Synthetic', I(0))))))
with open(sys.argv[1] + '/engine.bin', 'wb') as f:
    engine.write(f)
print('ok')
)PY";

TEST(PsdTextEngineInterchange, BlocksWrittenByPsdToolsReadAndRoundTrip) {
    // The script gets the scratch directory as its argument and leaves txt2.bin and engine.bin
    // there.
    const testing::ToolOutput output =
        testing::run_python("write_blocks.py", kWriteBlocks, testing::shell_quoted(testing::scratch()));
    ASSERT_EQ(output.status, 0) << output.text;

    const std::vector<std::uint8_t> txt2 = file_bytes(testing::scratch() / "txt2.bin");
    // The flag selects the bare form, whose top-level entries have no enclosing dictionary marks.
    // Serializing needs the same flag to give the same bytes; the layer document below uses false.
    const std::optional<EngineNode> tree = parse_engine_data(txt2, true);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(serialize_engine_data_bytes(*tree, true), txt2);

    std::optional<TextEngineBlock> block = TextEngineBlock::parse(txt2);
    ASSERT_TRUE(block.has_value());
    // Compared before the font lookups below, because font_index adds a font that is not there
    // yet, as the next test relies on. Both names asked for here exist, so they return their
    // positions in the list.
    EXPECT_EQ(block->serialize(), txt2);
    ASSERT_EQ(block->object_count(), 4u);
    EXPECT_EQ(block->object_text(0), "Hello (world)\r");
    EXPECT_EQ(block->object_text(1), "Box text\r");
    EXPECT_EQ(block->object_text(2), "On a path\r");
    EXPECT_EQ(block->object_text(3), "Area \xC3\xA9\xF0\x9F\x98\x80\r");
    EXPECT_EQ(block->font_index("AdobeInvisFont"), 0);
    EXPECT_EQ(block->font_index("Lato-Bold"), 1);

    const TextFramesRead read = read_text_frames(txt2);
    EXPECT_FALSE(read.named_key_engine);
    ASSERT_EQ(read.frames.size(), 4u);
    // The frame data holds 0 for the point frame and also for the area frame. What separates them
    // is the outline: the first has none, the last has a closed square.
    EXPECT_EQ(read.frames[0].kind, TextFrameKind::point);
    EXPECT_EQ(read.frames[1].kind, TextFrameKind::box);
    ASSERT_EQ(read.frames[2].kind, TextFrameKind::path);
    // The outline is stored as cubic segments of four points, and the frame's transform moves it
    // by 100, 200. The first segment ends at 30, 0 where the second starts, so the two share one
    // anchor at 130, 200, with the incoming handle 20, 0 at 120, 200 and the outgoing handle 40, 5
    // at 140, 205. At the open ends the missing handle equals the anchor.
    const PathSubpath& path = read.frames[2].path->subpaths.at(0);
    EXPECT_FALSE(path.closed);
    ASSERT_EQ(path.anchors.size(), 3u);
    EXPECT_EQ(path.anchors[0], (PathAnchor{100, 200, 100, 200, 110, 200, false}));
    EXPECT_EQ(path.anchors[1], (PathAnchor{130, 200, 120, 200, 140, 205, false}));
    EXPECT_EQ(path.anchors[2], (PathAnchor{160, 220, 150, 210, 160, 220, false}));
    EXPECT_EQ(read.frames[2].path_range, (TextPathRange{0.25, 1.5}));
    ASSERT_EQ(read.frames[3].kind, TextFrameKind::area);
    // Four segments hold 16 points. Joined ends merge, and the last point returns to the first,
    // which leaves 4 anchors.
    EXPECT_EQ(read.frames[3].area->subpaths.at(0).anchors.size(), 4u);

    // These are the sizes passed to text_object in the script, one paragraph sheet per object. Its
    // key 35, written as 0, is read as the layout option.
    const double sizes[] = {18.0, 24.5, 12.0, 9.0};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(read.frames[i].paragraph_font_sizes.size(), 1u);
        EXPECT_EQ(read.frames[i].paragraph_font_sizes[0].size, sizes[i]);
        ASSERT_EQ(read.frames[i].paragraph_composers.size(), 1u);
        EXPECT_EQ(read.frames[i].paragraph_composers[0].layout_option, 0);
    }
    ASSERT_EQ(read.frames[0].style_features.size(), 1u);
    EXPECT_TRUE(read.frames[0].style_features[0].ordinals);
    EXPECT_EQ(read.frames[0].style_features[0].language, 3);
    // "Hello (world)" has 13 characters and the run includes the carriage return, which makes 14.
    EXPECT_EQ(read.frames[0].style_features[0].length, 14);
    ASSERT_EQ(read.frames[1].style_kerning.size(), 1u);
    EXPECT_EQ(read.frames[1].style_kerning[0].kerning_mode, 0);
    EXPECT_EQ(read.frames[1].style_kerning[0].kerning, -20.0);
    // This object has an empty feature dictionary, and a run without features produces no entry at
    // all.
    EXPECT_TRUE(read.frames[2].style_features.empty());

    const std::vector<std::uint8_t> engine = file_bytes(testing::scratch() / "engine.bin");
    const std::optional<EngineNode> layer = parse_engine_data(engine, false);
    ASSERT_TRUE(layer.has_value());
    EXPECT_EQ(serialize_engine_data_bytes(*layer, false), engine);
    const EngineNode* text = layer->at_path({"EngineDict", "Editor", "Text"});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string_utf8(), "Hi\rthere\r");
    // Path steps are strings for lists too: "1" is the index of the second element of 3, 6.
    const EngineNode* lengths = layer->at_path({"EngineDict", "StyleRun", "RunLengthArray", "1"});
    ASSERT_NE(lengths, nullptr);
    EXPECT_EQ(lengths->integer(), 6);
    EXPECT_EQ(layer->at_path({"EngineDict", "Rendered", "Scale"})->number(), 0.5);
}

// Prints every value of a tree in one line per leaf: its path, its kind and
// its value as psd-tools reads it.
constexpr const char* kReadTree = R"PY(
import sys
from psd_tools.psd.engine_data import EngineData, EngineData2, Dict, List, String, Integer, Float, Bool, Property

def walk(node, path, out):
    if isinstance(node, Dict):
        for key, value in node.items():
            walk(value, path + [str(key.value)], out)
    elif isinstance(node, List):
        for i, value in enumerate(node):
            walk(value, path + [str(i)], out)
    elif isinstance(node, Bool):
        out.append('/'.join(path) + ' bool ' + ('true' if node.value else 'false'))
    elif isinstance(node, Integer):
        out.append('/'.join(path) + ' int ' + str(node.value))
    elif isinstance(node, Float):
        out.append('/'.join(path) + ' float ' + repr(node.value))
    elif isinstance(node, String):
        out.append('/'.join(path) + ' string ' + node.value.encode('utf-8').hex())
    elif isinstance(node, Property):
        out.append('/'.join(path) + ' name ' + str(node.value))
    else:
        out.append('/'.join(path) + ' other ' + repr(node))

data = open(sys.argv[1], 'rb').read()
tree = EngineData2.frombytes(data) if sys.argv[2] == 'bare' else EngineData.frombytes(data)
out = []
walk(tree, [], out)
print('\n'.join(out))
)PY";

// Gives two lower-case digits per byte, as Python's bytes.hex() does. The cast matters where char
// is signed: the byte C3 would be negative and index outside the digits, while unsigned it gives
// 12 and 3, "c3".
std::string hex(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

TEST(PsdTextEngineInterchange, OurTreesReadInPsdTools) {
    // Built nodes in the program's number form, strings that need escapes.
    const EngineNode built = engine_dict_of({
        {"Numbers", engine_list_of({engine_number(0.5), engine_number(-0.5), engine_number(12.0),
                                    engine_number(1.0 / 3.0), engine_number(-2.000004), engine_integer(-7)})},
        {"Text", engine_string("a (b) \xC3\xA9\xF0\x9F\x98\x80\r")},
        {"Empty", engine_string("")},
        {"Flag", engine_bool(true)},
        {"Font", engine_name("CoolTypeFont")},
        {"Nested", engine_dict_of({{"0", engine_list_of({engine_dict_of({{"1", engine_integer(42)}})})}})},
    });
    const std::filesystem::path full = testing::written(serialize_engine_data_bytes(built, false), "built.bin");
    const testing::ToolOutput output =
        testing::run_python("read_tree.py", kReadTree, testing::shell_quoted(full) + " full");
    ASSERT_EQ(output.status, 0) << output.text;
    // The order matters, since the whole list is compared: entries come back in the order they
    // were built. In "Nested/0/0/1" the steps are a key, a list index and another key. The empty
    // string leaves its line ending in a space, because it has no hex digits.
    const std::vector<std::string> expected = {
        "Numbers/0 float 0.5",
        "Numbers/1 float -0.5",
        "Numbers/2 float 12.0",
        "Numbers/3 float 0.33333",
        "Numbers/4 float -2.0",
        "Numbers/5 int -7",
        "Text string " + hex("a (b) \xC3\xA9\xF0\x9F\x98\x80\r"),
        "Empty string ",
        "Flag bool true",
        "Font name CoolTypeFont",
        "Nested/0/0/1 int 42",
    };
    EXPECT_EQ(testing::lines_of(output.text), expected);

    // The template with one more font, as the writer would start a block.
    TextEngineBlock block = TextEngineBlock::from_template();
    // The template already holds two fonts, so the new name gets index 2. Asking for the index is
    // what adds the font, so this has to come before the block is serialized.
    ASSERT_EQ(block.font_index("Lato-Bold"), 2);
    const std::filesystem::path bare = testing::written(block.serialize(), "block.bin");
    const testing::ToolOutput leaves = testing::run_python("read_tree.py", kReadTree, testing::shell_quoted(bare) + " bare");
    ASSERT_EQ(leaves.status, 0) << leaves.text;
    const std::vector<std::string> lines = testing::lines_of(leaves.text);
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("98/0 int 14"));
    EXPECT_TRUE(has("0/1/0/0/0/0/0 string " + hex("AdobeInvisFont")));
    EXPECT_TRUE(has("0/1/0/1/0/0/0 string " + hex("MyriadPro-Regular")));
    // The fourth step of the path is the font's index, so the added font must sit at 2, behind the
    // two from the template.
    EXPECT_TRUE(has("0/1/0/2/0/0/0 string " + hex("Lato-Bold")));
    EXPECT_TRUE(has("0/1/0/2/0/99 name CoolTypeFont"));
    EXPECT_TRUE(has("0/1/0/2/0/0/2 int 1"));
    EXPECT_TRUE(has("0/5/0/0/0/0 string " + hex("Normal RGB")));
    EXPECT_TRUE(has("0/5/0/0/0/6/1 float 12.0"));
    EXPECT_TRUE(has("0/6/0/0/0/5/7 float 1.2"));
    EXPECT_TRUE(has("1/4/3 string " + hex("Photoshop")));
    // Every leaf of ours is a leaf of theirs with the same reading.
    std::size_t leaf_count = 0;
    // A lambda cannot call itself by name, so it is passed in as self. The return type is spelled
    // out because it must be known before the recursive calls can compile.
    const auto count = [&leaf_count](const EngineNode& node, const auto& self) -> void {
        // Containers are not counted, just as the script prints no line for them, so an empty list
        // or dictionary adds nothing on either side.
        if (node.kind == EngineNodeKind::scalar) {
            ++leaf_count;
        }
        for (const EngineDictEntry& entry : node.entries) {
            self(entry.value, self);
        }
        for (const EngineNode& item : node.items) {
            self(item, self);
        }
    };
    count(block.root, count);
    // Equal counts mean that no leaf was lost or split in two. The script prints strings in hex,
    // so a carriage return inside one cannot break its line.
    EXPECT_EQ(lines.size(), leaf_count);
    for (const std::string& line : lines) {
        // The script prints "other" for a value of a kind it does not know.
        EXPECT_EQ(line.find(" other "), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace velmor::psd
