// The engine-data document of a generated type block: its fixed frame, the
// run arrays that always add up to the text, the font set, the shape and
// the resources; psd-tools' engine-data parser reads what it holds.

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/text_engine_document.h"
#include "formats/psd/text_engine_properties.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// Builds the engine-data bytes of a type block from hand-made style and paragraph runs and looks
// for expected fragments in them. The run builders feed document(), which calls
// engine_data_for_text and returns the bytes as a string that can be searched. The last test calls
// the generator directly, writes the bytes to a scratch file and compares what a Python script
// reads from it.
PsdTextStyleRun run_of(std::int32_t start, std::int32_t length, const char* family, double size = 12.0) {
    PsdTextStyleRun run;
    run.start = start;
    run.length = length;
    run.font_family = family;
    run.font_size = size;
    return run;
}

PsdTextParagraphRun paragraph_of(std::int32_t start, std::int32_t length, std::int32_t justification = 0) {
    PsdTextParagraphRun run;
    run.start = start;
    run.length = length;
    run.justification = justification;
    return run;
}

// The rectangle is fixed at 200 by 50, the numbers the box test expects in /BoxBounds. Building
// the string from iterators keeps the zero bytes of UTF-16 text, where a C string would end.
std::string document(std::string_view text, std::vector<PsdTextStyleRun> styles,
                     std::vector<PsdTextParagraphRun> paragraphs, bool box = false, int anti_alias = 3,
                     bool vertical = false, bool photoshop = false) {
    const std::vector<std::uint8_t> bytes =
        engine_data_for_text(text, styles, paragraphs, box, {0, 0, 200, 50}, anti_alias, vertical, photoshop);
    return std::string(bytes.begin(), bytes.end());
}

// Counts matches that do not overlap, since each search resumes after the whole match. part must
// not be empty: a step of 0 would find the same place without end.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PsdTextEngineDocument, FrameAndDefaults) {
    const std::string engine = document("Hi", {}, {});
    EXPECT_TRUE(engine.starts_with("<<\n/EngineDict <<\n/Editor << /Text (\xFE\xFF"));
    EXPECT_TRUE(engine.ends_with("\n>>"));
    EXPECT_TRUE(contains(engine, "/AntiAlias 3 /UseFractionalGlyphWidths true\n"));
    // No style runs: the default run with font 1, over the whole text with its carriage return.
    EXPECT_EQ(count(engine, "<< /StyleSheet << /StyleSheetData << /Font 1 /FontSize 36.000000 "), 1u);
    // Both arrays hold 3, two letters plus the carriage return, so the number after /IsJoinable is
    // what tells the style array (2) from the paragraph array (1).
    EXPECT_TRUE(contains(engine, "] /RunLengthArray [ 3 ] /IsJoinable 2 >>\n"));
    EXPECT_TRUE(contains(engine, "] /RunLengthArray [ 3 ] /IsJoinable 1 >>\n"));
    // AdobeInvisFont takes index 0, so Arial, the first font in use, has index 1, the number the
    // default run refers to.
    const std::string invisible = "/FontSet [ << /Name " + engine_escaped_utf16_string("AdobeInvisFont") +
                                  " /Script 0 /FontType 0 /Synthetic 0 >> << /Name " +
                                  engine_escaped_utf16_string("Arial") + " /Script 0 /FontType 1 /Synthetic 0 >> ]";
    EXPECT_EQ(count(engine, invisible), 2u);  // resources and document resources
    EXPECT_TRUE(contains(engine, "/PointBase [ 0.0 0.0 ]"));
    EXPECT_FALSE(contains(engine, "/StyleRunAlignment 2"));
    // Empty text is stored as a lone carriage return. Its string token starts at offset 35, after
    // the 3, 15 and 17 bytes of the fixed opening.
    EXPECT_EQ(document("", {}, {}).find(engine_escaped_utf16_string("\r")), 35u);
}

TEST(PsdTextEngineDocument, RunLengthsAddUpToTheText) {
    struct Case {
        std::vector<PsdTextStyleRun> styles;
        std::vector<PsdTextParagraphRun> paragraphs;
        const char* style_lengths;
        const char* paragraph_lengths;
    };
    // abcde and its carriage return make 6. In the second case A, first by start, covers B, so A
    // alone gets 5 + 1; the second paragraph would span 2 to 6 and is cut to 4 to 6. A run of 9 is
    // cut to 6 and a paragraph of 0 grows to 6. A style run starting at 3 leaves a gap, which
    // becomes a run of 3.
    const Case cases[] = {
        // The final carriage return joins the last run.
        {{run_of(0, 2, "A"), run_of(2, 3, "B")}, {paragraph_of(0, 5)}, "[ 2 4 ]", "[ 6 ]"},
        // Overlapping and unsorted runs are tiled: lengths never exceed the text.
        {{run_of(2, 2, "B"), run_of(0, 5, "A")}, {paragraph_of(0, 4), paragraph_of(2, 4)}, "[ 6 ]", "[ 4 2 ]"},
        {{run_of(0, 9, "A")}, {paragraph_of(0, 0)}, "[ 6 ]", "[ 6 ]"},
        {{run_of(3, 2, "A")}, {}, "[ 3 3 ]", "[ 6 ]"},
    };
    for (const Case& c : cases) {
        const std::string engine = document("abcde", c.styles, c.paragraphs);
        EXPECT_TRUE(contains(engine, std::string("/RunLengthArray ") + c.style_lengths + " /IsJoinable 2"))
            << c.style_lengths << "\n" << engine;
        EXPECT_TRUE(contains(engine, std::string("/RunLengthArray ") + c.paragraph_lengths + " /IsJoinable 1"))
            << c.paragraph_lengths;
    }
}

TEST(PsdTextEngineDocument, FontsShapesAndModes) {
    const std::string shared = document("abcd", {run_of(0, 2, "Same"), run_of(2, 2, "Same")}, {});
    EXPECT_EQ(count(shared, "/Font 1 /FontSize"), 4u);  // two runs and the normal sheet, written twice
    // The font set is written twice, so two matches mean one entry shared by both runs.
    EXPECT_EQ(count(shared, engine_escaped_utf16_string("Same")), 2u);
    // The bracketed part is dropped from the listed name, and as the second distinct family it
    // gets index 2.
    const std::string two = document("abcd", {run_of(0, 2, "One"), run_of(2, 2, "Two [Foundry]")}, {});
    EXPECT_TRUE(contains(two, "/Font 2 /FontSize"));
    EXPECT_TRUE(contains(two, engine_escaped_utf16_string("Two") + " /Script 0 /FontType 1"));

    // Values out of range are clamped to 0 to 16. The space ending each pattern makes the whole
    // number match.
    EXPECT_TRUE(contains(document("a", {}, {}, false, -1), "/AntiAlias 0 "));
    EXPECT_TRUE(contains(document("a", {}, {}, false, 40), "/AntiAlias 16 "));
    const std::string vertical_box = document("a", {}, {}, true, 3, true);
    EXPECT_TRUE(contains(vertical_box, "/WritingDirection 2 /Children [ << /ShapeType 1 /Procession 1 /Lines << "
                                       "/WritingDirection 2"));
    EXPECT_TRUE(contains(vertical_box, "/BoxBounds [ 0.000000 0.000000 200.000000 50.000000 ]"));
    EXPECT_TRUE(contains(vertical_box, "/Base << /ShapeType 1 "));
    EXPECT_TRUE(contains(document("a", {run_of(0, 1, "A")}, {}, false, 3, false, true),
                         " /StyleRunAlignment 2 >> >> ] /FontSet"));
    // The normal paragraph sheet hyphenates and takes the first paragraph's alignment.
    EXPECT_TRUE(contains(document("a", {}, {paragraph_of(0, 1, 2)}),
                         "/Properties << /Justification 2 /FirstLineIndent 0.0 /StartIndent 0.0 /EndIndent 0.0 "
                         "/SpaceBefore 0.0 /SpaceAfter 0.0 /AutoHyphenate true"));
}

// Arguments: an engine-data file. Prints the text, both run length arrays,
// the justifications, the font names and the font of each style run.
constexpr const char* kReadEngineData = R"PY(
import sys
from psd_tools.psd.engine_data import EngineData
data = EngineData.frombytes(open(sys.argv[1], 'rb').read())
engine = data['EngineDict']
print(repr(engine['Editor']['Text'].value))
print([int(n) for n in engine['StyleRun']['RunLengthArray']])
print([int(n) for n in engine['ParagraphRun']['RunLengthArray']])
print([int(r['ParagraphSheet']['Properties']['Justification']) for r in engine['ParagraphRun']['RunArray']])
print([f['Name'].value for f in data['ResourceDict']['FontSet']])
print([int(r['StyleSheet']['StyleSheetData']['Font']) for r in engine['StyleRun']['RunArray']])
print([float(r['StyleSheet']['StyleSheetData']['FontSize']) for r in engine['StyleRun']['RunArray']])
)PY";

TEST(PsdTextEngineDocument, PsdToolsReadsTheDocument) {
    // The text has 9 characters, so runs of 3 and 6 come back as 3 and 7, and paragraphs of 5 and
    // 4 as 5 and 5. Its parentheses and backslash have to be escaped inside an engine-data string.
    const std::vector<PsdTextStyleRun> styles = {run_of(0, 3, "Sample Sans", 12.5), run_of(3, 6, "Other", 30)};
    const std::vector<PsdTextParagraphRun> paragraphs = {paragraph_of(0, 5, 2), paragraph_of(5, 4, 3)};
    const std::vector<std::uint8_t> bytes =
        engine_data_for_text("(a\\b)\ncd)", styles, paragraphs, false, {}, 3, false, false);
    const std::filesystem::path path = testing::scratch() / "engine-document.bin";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Python opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const testing::ToolOutput output =
        testing::run_python("read_engine_document.py", kReadEngineData, testing::shell_quoted(path));
    ASSERT_EQ(output.status, 0) << output.text;
    EXPECT_EQ(output.text,
              "'(a\\\\b)\\rcd)\\r'\n[3, 7]\n[5, 5]\n[2, 3]\n['AdobeInvisFont', 'Sample Sans', 'Other']\n[1, 2]\n"
              "[12.5, 30.0]\n");
}

}  // namespace
}  // namespace velmor::psd
