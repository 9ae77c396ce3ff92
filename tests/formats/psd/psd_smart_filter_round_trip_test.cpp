// A PSD the program saved with a smart filter (tests/data/psd/
// smart-filter-saved.psd: a script placed grad.png, a 64 x 64 red-to-blue
// gradient, as a smart object, added a Gaussian Blur of radius 2 and saved)
// reopens with the same abilities: psd-tools reads the stack and its filter
// mask, and the reader leaves the stack to the program, unlocked, so more
// filters can be added.

#include "core/model/smart_filter_stack.h"
#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

namespace tools = velmor::psd::testing;

const std::filesystem::path kSaved = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-filter-saved.psd";

// The smart filters of each smart object, and each filter-effects record's mask, as psd-tools reads them.
constexpr const char* kPsdToolsListSmartFilters = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    sold = layer._record.tagged_blocks.get_data(Tag.SMART_OBJECT_LAYER_DATA1)
    if sold is None:
        continue
    fx = sold.data[b'filterFX']
    names = [item[b'Nm  '].value.rstrip('\x00') for item in fx[b'filterFXList']]
    print(layer.name, bool(fx[b'enab']), bool(fx[b'filterMaskLinked']), names,
          float(fx[b'filterFXList'][0][b'Fltr'][b'Rds ']))
for record in psd._record.layer_and_mask_information.tagged_blocks.get_data(Tag.FILTER_EFFECTS2):
    print('mask', list(record.extra.rectangle), record.extra.compression, len(record.extra.data) > 0)
)";

TEST(PsdSmartFilterRoundTrip, OurOwnFileReopensWithItsStackEditable) {
    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_smart_filters.py", kPsdToolsListSmartFilters, tools::shell_quoted(kSaved));
    ASSERT_EQ(listed.status, 0) << listed.text;
    EXPECT_EQ(tools::lines_of(listed.text),
              (std::vector<std::string>{"grad True False ['Gaussian Blur...'] 2.0", "mask [0, 0, 64, 64] 1 True"}));

    const Document document = DocumentIo::read_file(kSaved, ReadOptions{true, false, false, nullptr, std::nullopt});
    const Layer* grad = nullptr;
    for (const Layer& layer : document.layers()) {
        if (layer.name() == "grad") {
            grad = &layer;
        }
    }
    ASSERT_NE(grad, nullptr);
    EXPECT_EQ(grad->metadata().count("velmor.smart_object.lock"), 0u)
        << grad->metadata().at("velmor.smart_object.lock");
    const SmartFilterStack* stack = grad->smart_filter_stack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->support, 0u);
    ASSERT_EQ(stack->entries.size(), 1u);
    EXPECT_EQ(stack->entries[0].kind, SmartFilterKind::gaussian_blur);
    EXPECT_EQ(stack->mask.bounds, (Rect{0, 0, 64, 64}));
}

}  // namespace
}  // namespace velmor::psd
