// Kept effects blocks on a save: an unchanged style goes back as read, an
// edited one reaches the file as the style now is (psd-tools reads it), and a
// style emptied of its effects leaves no effects block behind.

#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;

Layer& named(Document& document, const std::string& name) {
    for (Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return layer;
        }
    }
    throw std::runtime_error("no layer " + name);
}

// Per layer: its name, its block keys, and the drop shadow's colour when
// an "lfx2" holds one.
constexpr const char* kListEffects = R"(
import sys
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]):
    blocks = layer._record.tagged_blocks
    keys = ','.join(k.value.decode() for k in blocks.keys() if k.value != b'luni')
    line = '%s|%s' % (layer.name, keys)
    fx = blocks.get_data(b'lfx2')
    if fx is not None and b'DrSh' in fx:
        c = fx[b'DrSh'][b'Clr ']
        line += '|%g %g %g' % (c[b'Rd  '], c[b'Grn '], c[b'Bl  '])
    print(line)
)";

std::vector<std::string> effects_of(const Document& document, const std::string& name) {
    return lines_of(run_python("effects.py", kListEffects,
                               shell_quoted(written(DocumentIo::write_layered_rgb8(document, {}), name)))
                        .text);
}

TEST(PsdKeptEffects, AnEditedStyleReplacesItsKeptBlocksAndAnUnchangedOneStays) {
    Document document = DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd", ReadOptions{});
    const std::vector<std::string> before = effects_of(document, "unchanged.psd");
    ASSERT_EQ(before.size(), 12u);
    EXPECT_EQ(before[0], "Drop Shadow|lrFX,lfx2|0 0 0");
    EXPECT_EQ(before[11], "Multiple|lmfx,lrFX");

    named(document, "Drop Shadow").layer_style().drop_shadows.at(0).color = RgbColor{0, 0, 255};
    named(document, "Stroke").layer_style() = LayerStyle{};
    named(document, "Multiple").layer_style().drop_shadows.at(1).distance = 9.0f;
    const std::vector<std::string> after = effects_of(document, "edited.psd");
    ASSERT_EQ(after.size(), 12u);
    EXPECT_EQ(after[0], "Drop Shadow|lfx2|0 0 255");
    EXPECT_EQ(after[8], "Stroke|") << "no effects block brings the stroke back";
    EXPECT_EQ(after[11], "Multiple|lfx2");
    for (const std::size_t untouched : {1u, 2u, 9u, 10u}) {
        EXPECT_EQ(after[untouched], before[untouched]);
    }

    // The written style opens as it was edited.
    const Document reopened = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), ReadOptions{});
    Document copy = reopened;
    EXPECT_EQ(named(copy, "Drop Shadow").layer_style().drop_shadows.at(0).color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(named(copy, "Stroke").layer_style().effect_count(), 0u);
    EXPECT_EQ(named(copy, "Multiple").layer_style().drop_shadows.at(1).distance, 9.0f);
}

}  // namespace
}  // namespace velmor::psd
