// Kept effects blocks follow a changed global light: only the effects that
// use it change, the rest of the block survives, and a file made by
// psd-tools with such effects saves with the new light.

#include "formats/psd/document_reader.h"
#include "formats/psd/layer_effects.h"
#include "psd_descriptor_builder.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

constexpr GlobalLight kLight{30, 60};

Bytes effects(Items items, std::initializer_list<std::uint32_t> versions = {0, 16}) {
    return d_payload(versions, d_object_of("null", items));
}

DescriptorObject effect_of(const Bytes& payload, const char* key) {
    return *descriptor_object(d_read(payload, 8), key);
}

TEST(PsdEffectsGlobalLight, OnlyEffectsThatUseTheLightChange) {
    // Not using the light: never rewritten.
    EXPECT_FALSE(layer_effects_with_global_light(
        effects({{"DrSh", d_object("DrSh", {{"uglg", d_bool(false)}, {"lagl", d_unit("#Ang", 45)}})}}), kLight));
    // Already at the light as a unit float: nothing to do; as a plain double it becomes one.
    EXPECT_FALSE(layer_effects_with_global_light(
        effects({{"DrSh", d_object("DrSh", {{"uglg", d_bool(true)}, {"lagl", d_unit("#Prc", 30)}})}}), kLight));
    const std::optional<Bytes> from_double = layer_effects_with_global_light(
        effects({{"DrSh", d_object("DrSh", {{"uglg", d_bool(true)}, {"lagl", d_number(30)}})}}), kLight);
    ASSERT_TRUE(from_double);
    const DescriptorObject shadow_effect = effect_of(*from_double, "DrSh");
    const DescriptorValue& angle = *descriptor_value(shadow_effect, "lagl");
    EXPECT_EQ(angle.kind, DescriptorValue::Kind::unit_number);
    EXPECT_EQ(angle.unit, "#Ang");
    EXPECT_EQ(angle.number, 30.0);
    // Versions other than 0 and 16, or a cut descriptor, give nothing.
    const Items shadow{{"DrSh", d_object("DrSh", {{"uglg", d_bool(true)}})}};
    EXPECT_FALSE(layer_effects_with_global_light(effects(shadow, {1, 16}), kLight));
    EXPECT_FALSE(layer_effects_with_global_light(effects(shadow, {0, 15}), kLight));
    Bytes cut = effects(shadow);
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(layer_effects_with_global_light(cut, kLight));
}

TEST(PsdEffectsGlobalLight, BevelsTakeTheAltitudeListsEveryItemAndTrailingBytesStay) {
    Bytes payload = effects({
        {"ebbl", d_object("ebbl", {{"uglg", d_bool(true)}})},
        {"DrSh", d_object("DrSh", {{"uglg", d_bool(true)}, {"lagl", d_unit("#Ang", 120)}})},
        {"OrGl", d_object("OrGl", {{"uglg", d_bool(true)}, {"lagl", d_unit("#Ang", 7)}})},
        {"innerShadowMulti", d_list({d_object("IrSh", {{"uglg", d_bool(true)}}),
                                     d_object("IrSh", {{"uglg", d_bool(false)}, {"lagl", d_unit("#Ang", 5)}})})},
    });
    payload.insert(payload.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    const std::optional<Bytes> lit = layer_effects_with_global_light(payload, kLight);
    ASSERT_TRUE(lit);
    EXPECT_TRUE(std::equal(lit->end() - 4, lit->end(), payload.end() - 4));
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 8, lit->begin()));

    const DescriptorObject read = d_read(*lit, 8);
    const DescriptorObject& bevel = *descriptor_object(read, "ebbl");
    EXPECT_EQ(descriptor_number(bevel, "lagl", 0), 30.0);
    EXPECT_EQ(descriptor_number(bevel, "Lald", 0), 60.0);
    const DescriptorObject& drop = *descriptor_object(read, "DrSh");
    EXPECT_EQ(descriptor_number(drop, "lagl", 0), 30.0);
    EXPECT_EQ(descriptor_value(drop, "Lald"), nullptr) << "a shadow has no altitude";
    EXPECT_EQ(descriptor_number(*descriptor_object(read, "OrGl"), "lagl", 0), 7.0) << "glows are left alone";
    const std::vector<DescriptorValue>& inner = descriptor_value(read, "innerShadowMulti")->items;
    EXPECT_EQ(descriptor_number(*inner[0].object, "lagl", 0), 30.0);
    EXPECT_EQ(descriptor_number(*inner[1].object, "lagl", 0), 5.0);
}

// The drop shadow's and the bevel's angles (and the bevel's altitude) as
// psd-tools reads them, with the blocks of those two layers and the inner
// shadow's angle.
constexpr const char* kUseGlobalLight = R"(
import sys
from psd_tools import PSDImage
from psd_tools.psd.descriptor import Bool
psd = PSDImage.open(sys.argv[1])
psd[0]._record.tagged_blocks.get_data(b'lfx2')[b'DrSh'][b'uglg'] = Bool(True)
psd[4]._record.tagged_blocks.get_data(b'lfx2')[b'ebbl'][b'uglg'] = Bool(True)
psd.save(sys.argv[2])
)";

constexpr const char* kReadAngles = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
def fx(i, key):
    return psd[i]._record.tagged_blocks.get_data(b'lfx2')[key]
keys = lambda i: ','.join(k.value.decode() for k in psd[i]._record.tagged_blocks.keys() if k.value != b'luni')
print('drop %g %s' % (fx(0, b'DrSh')[b'lagl'], keys(0)))
print('inner %g' % fx(1, b'IrSh')[b'lagl'])
print('bevel %g %g %s' % (fx(4, b'ebbl')[b'lagl'], fx(4, b'ebbl')[b'Lald'], keys(4)))
)";

TEST(PsdEffectsGlobalLight, KeptBlocksOfAFileFollowTheDocumentsNewLight) {
    const std::string source = std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd";
    const std::filesystem::path made = scratch() / "use-global-light.psd";
    const ToolOutput making =
        run_python("use_global_light.py", kUseGlobalLight, shell_quoted(source) + " " + shell_quoted(made));
    ASSERT_EQ(making.status, 0) << making.text;

    Document document = DocumentIo::read_file(made, ReadOptions{});
    document.set_global_light(kLight);
    const ToolOutput read = run_python("read_angles.py", kReadAngles,
                                       shell_quoted(written(DocumentIo::write_layered_rgb8(document, {}), "lit.psd")));
    // The kept blocks (their legacy records beside them) were patched, not replaced.
    EXPECT_EQ(read.text, "drop 30 lrFX,lfx2\ninner 90\nbevel 30 60 lrFX,lfx2\n") << read.text;
}

}  // namespace
}  // namespace velmor::psd
