// Documents keep the patterns of the PSD patterns block by id, with the
// references layer styles make to them and the layer's effects reference
// point ("fxrp"): an independent file opened, saved, reopened and saved
// again byte for byte, and the saved file read back with psd-tools.

#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include "core/model/layer_effects_reference.h"
#include "core/model/pattern_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCheckerId = "5a3f0c2e-1b2d-4c3e-9f00-0123456789ab";

ReadOptions read_options() {
    ReadOptions options;
    options.keep_native_colors = true;
    return options;
}

TEST(PsdPatternReferences, PatternsAndTheReferencePointSurviveSaveAndReopenByteForByte) {
    Document source =
        DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd", read_options());
    const PatternResource* checker = source.metadata().pattern_store.find(kCheckerId);
    // The file gives the tile's size only in the channel list's rectangle.
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->name, "Checker 4");
    EXPECT_EQ(checker->origin, 0);
    ASSERT_EQ(checker->pixels.width(), 4);
    ASSERT_EQ(checker->pixels.height(), 4);
    EXPECT_EQ(checker->pixels.pixel(0, 0)[0], 255);
    EXPECT_EQ(checker->pixels.pixel(2, 0)[0], 64);
    EXPECT_EQ(checker->pixels.pixel(2, 2)[3], 255);
    EXPECT_TRUE(unresolved_pattern_ids(source.layers(), source.metadata().pattern_store).empty());
    ASSERT_GE(source.layers().size(), 10u);
    Layer& overlay = source.layers()[9];
    ASSERT_EQ(overlay.name(), "Pattern Overlay");
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(overlay, ids);
    EXPECT_EQ(ids, std::vector<std::string>{kCheckerId});
    set_layer_effects_reference_point(overlay, 10.5, -3);

    const Bytes first = DocumentIo::write_layered_rgb8(source, WriteOptions{});
    const Document reopened = DocumentIo::read(first, read_options());
    EXPECT_EQ(layer_effects_reference_point(reopened.layers()[9]), (std::array<double, 2>{10.5, -3}));
    ASSERT_NE(reopened.metadata().pattern_store.find(kCheckerId), nullptr);
    EXPECT_EQ(reopened.metadata().pattern_store.patterns.size(), 1u);
    EXPECT_EQ(DocumentIo::write_layered_rgb8(reopened, WriteOptions{}), first);

    const auto output = testing::run_python("pattern_refs.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
print([key.name for key in psd._record.layer_and_mask_information.tagged_blocks.keys()])
layer = list(psd)[9]
print(layer.name, list(layer.tagged_blocks.get_data(Tag.REFERENCE_POINT)))
)",
                                            testing::shell_quoted(testing::written(first, "pattern_refs.psd")));
    EXPECT_EQ(output.status, 0) << output.text;
    const std::vector<std::string> lines = testing::lines_of(output.text);
    ASSERT_EQ(lines.size(), 2u) << output.text;
    EXPECT_NE(lines[0].find("PATTERNS1"), std::string::npos) << output.text;
    EXPECT_EQ(lines[1], "Pattern Overlay [10.5, -3.0]");
}

}  // namespace
}  // namespace velmor::psd
