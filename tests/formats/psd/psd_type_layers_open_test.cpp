// Type layers that psd-tools assembled (type tool block and engine data
// through its own classes) open with their text, runs and paragraphs stored
// as run text.

#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// Reads the whole file in binary mode, so no byte is translated on the way. The braces pick the
// iterator range constructor, since stream iterators do not convert to bytes. A path that cannot
// be opened gives an empty vector, not an error, so callers check first that the script succeeded.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string metadata(const Layer& layer, const std::string& key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string("<none>") : it->second;
}

TEST(PsdTypeLayersOpen, RunsOfLayersWrittenByPsdTools) {
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path made = testing::scratch() / "type-layers.psd";
    const testing::ToolOutput output = testing::run_python(
        "make_type_layers.py", testing::kMakeTypeLayers, testing::shell_quoted(source) + " " + testing::shell_quoted(made));
    // Without a made file the reads below would fail for a misleading reason, so the test stops
    // here and shows the script's own output.
    ASSERT_EQ(output.status, 0) << output.text;

    const Document document = read_document(file_bytes(made), ReadOptions{});
    // The map holds pointers into the document, which therefore has to be a named variable that
    // outlives it. Looking layers up by name keeps the test independent of their order in the
    // file.
    std::map<std::string, const Layer*> by_name;
    for (const Layer& layer : document.layers()) {
        by_name[layer.name()] = &layer;
    }
    // These checks have to come before the lookups with [], which would insert a null pointer for
    // a missing name and then dereference it.
    ASSERT_TRUE(by_name.count("Hello"));
    ASSERT_TRUE(by_name.count("Winter Sale -40%"));

    const Layer& first = *by_name["Hello"];
    // Two fonts, three sizes, red and blue, left and a centred right-to-left paragraph.
    EXPECT_EQ(metadata(first, "velmor.text"), "Hello World\nSecond");
    // The file stores only lengths, 6 6 7, and the starts 0, 6 and 12 are their running sum. The
    // last run shrinks from 7 to 6 because the closing return is not part of the stored text. The
    // font name ending in BoldItalicMT turns into a family name with escaped spaces and two flags
    // set to 1, while ArialMT gives 0 and 0.
    EXPECT_EQ(metadata(first, "velmor.text.runs"), "v3\n0\t6\t12\t0\t0\t#ff0000\tArial\tauto\t0\t1\t1\n6\t6\t18.5\t1\t1\t#0000ff\tTimes%20New%20Roman\tauto\t0\t1\t1\n12\t6\t30\t0\t0\t#ff0000\tArial\tauto\t0\t1\t1");
    // Justification 2 becomes center and direction 1 becomes rtl. The second paragraph also loses
    // the closing return, 7 to 6.
    EXPECT_EQ(metadata(first, "velmor.text.paragraph_runs"), "v4\n0\t12\tleft\t0\t0\t0\t0\t0\t1.2\tltr\n12\t6\tcenter\t0\t0\t0\t0\t0\t1.2\trtl");
    const Layer& second = *by_name["Winter Sale -40%"];
    EXPECT_EQ(metadata(second, "velmor.text"), "Sale\nNow");
    EXPECT_EQ(metadata(second, "velmor.text.runs"), "v3\n0\t5\t24\t1\t1\t#0000ff\tTimes%20New%20Roman\tauto\t0\t1\t1\n5\t3\t9\t0\t0\t#ff0000\tArial\tauto\t0\t1\t1");
    // Covers the other two justification codes of the script: 1 is right and 3 is justify.
    EXPECT_EQ(metadata(second, "velmor.text.paragraph_runs"), "v4\n0\t5\tright\t0\t0\t0\t0\t0\t1.2\tltr\n5\t3\tjustify\t0\t0\t0\t0\t0\t1.2\tltr");
}

// Broken engine data must not cost the layer its name, bounds or pixels. The script puts
// infinities, nan, negative lengths and unclosed brackets into the block, and opening the file
// still has to succeed.
TEST(PsdTypeLayersOpen, DamagedEngineDataKeepsTheStoredPixels) {
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path made = testing::scratch() / "damaged-type-layers.psd";
    const testing::ToolOutput output =
        testing::run_python("make_type_layers.py", testing::kMakeTypeLayers,
                            testing::shell_quoted(source) + " " + testing::shell_quoted(made) + " malformed");
    ASSERT_EQ(output.status, 0) << output.text;

    const Document document = read_document(file_bytes(made), ReadOptions{});
    // The index 1 used next needs this count to hold, so it is an ASSERT and not an EXPECT.
    ASSERT_EQ(document.layers().size(), 3u);
    const Layer& layer = document.layers()[1];
    EXPECT_EQ(layer.name(), "Hello");
    // Rect takes x, y, width and height, so the script's left 2, top 4, right 30, bottom 20 become
    // 2, 4, 30 - 2 = 28 and 20 - 4 = 16.
    EXPECT_EQ(layer.bounds(), (Rect{2, 4, 28, 16}));
    ASSERT_EQ(layer.pixels().width(), 28);
    // The script fills each colour channel with 0x40 and the alpha channel with 0xFF, so any
    // position inside the layer would serve equally well.
    EXPECT_EQ(layer.pixels().pixel(5, 5)[0], 0x40);
    EXPECT_EQ(layer.pixels().pixel(5, 5)[3], 0xFF);
    // The unclosed string runs to the end of the block; the run array never closes.
    EXPECT_EQ(metadata(layer, "velmor.text").substr(0, 2), std::string("H\0", 2));
    // No runs are stored at all, rather than runs guessed from the damaged numbers.
    EXPECT_EQ(metadata(layer, "velmor.text.runs"), "<none>");
}

}  // namespace
}  // namespace velmor::psd
