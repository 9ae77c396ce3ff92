// A smart object whose placement carries a style warp without a mesh (made
// by psd-tools from the fixture) opens unlocked with a generated mesh, and
// saves the style warp back for psd-tools to read.

#include "core/model/smart_object_placement.h"
#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmor::psd {
namespace {

using namespace testing;

// Turns the fixture's second layer, psd[1], into an arc warp of value 50 and deletes
// customEnvelopeWarp, so the reader finds a style but no mesh and has to generate one.
constexpr const char* kMakeArc = R"(
import sys
from psd_tools import PSDImage
from psd_tools.psd.descriptor import Double
psd = PSDImage.open(sys.argv[1])
warp = psd[1]._record.tagged_blocks.get_data(b'SoLd').data[b'warp']
warp[b'warpStyle'].enum = b'warpArc'
warp[b'warpValue'] = Double(50.0)
del warp[b'customEnvelopeWarp']
psd.save(sys.argv[2])
)";

constexpr const char* kReadWarp = R"(
import sys
from psd_tools import PSDImage
warp = PSDImage.open(sys.argv[1])[1]._record.tagged_blocks.get_data(b'SoLd').data[b'warp']
print(warp[b'warpStyle'].enum.decode(), '%g' % warp[b'warpValue'])
)";

TEST(PsdStyleWarp, AnArcWarpedSmartObjectOpensEditableAndSavesItsWarp) {
    const std::filesystem::path made = scratch() / "arc-warp.psd";
    const ToolOutput making = run_python(
        "make_arc.py", kMakeArc,
        shell_quoted(std::string(VELMOR_TEST_DATA_DIR) + "/psd/smart-object.psd") + " " + shell_quoted(made));
    // Without a successful script there is no arc-warp.psd to rely on, so the test stops here and
    // shows the script's output.
    ASSERT_EQ(making.status, 0) << making.text;

    const Document document = DocumentIo::read_file(made, ReadOptions{});
    // Index 1 is the layer that both scripts reach as psd[1]; a fixture with another layer order
    // needs all three changed together.
    const Layer& layer = document.layers().at(1);
    EXPECT_EQ(smart_object_lock_reason(layer), "") << "a style warp the program can mesh stays editable";
    const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->style, "warpArc");
    EXPECT_TRUE(warp->generated);
    // The mesh holds one x per control point, so a 4 by 4 mesh would need 16.
    EXPECT_EQ(warp->x.size(), static_cast<std::size_t>(warp->u_order * warp->v_order));

    // The script's %g prints 50.0 as 50 and print adds the newline, hence the exact text.
    const ToolOutput saved = run_python("read_warp.py", kReadWarp,
                                        shell_quoted(written(DocumentIo::write_layered_rgb8(document, {}), "arc.psd")));
    EXPECT_EQ(saved.text, "warpArc 50\n") << saved.text;
}

}  // namespace
}  // namespace velmor::psd
