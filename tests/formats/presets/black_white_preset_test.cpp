/*
 * Checks the black and white preset code from three sides: bytes it writes and reads back itself,
 * bytes it must refuse, and bytes exchanged with psd-tools. The same descriptor bytes also serve
 * as the payload of a kept PSD block, so the second suite builds its block with blw::write and
 * reads the patched result with blw::read. Most checks are round trips, while the last one runs a
 * Python script on a scratch file and reads the file that script leaves behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "formats/presets/black_white_preset.h"
#include "formats/psd/adjustment_blocks.h"
#include "formats/psd/psd_external_tools.h"

namespace velmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the outcome into text, so that a file wrongly accepted shows up as "read" instead of an
// error message. An exception not derived from std::runtime_error passes through and fails the
// test.
std::string message_of(const Bytes& bytes) {
    try {
        (void)blw::read(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "read";
}

TEST(BlackWhitePresetFile, AFreshFileIsTheTemplateWithTheRecordPatchedIn) {
    BlackWhiteAdjustment black_white;
    black_white.weights = {-250, 300, 10, 20, 30, 400};
    black_white.tint = true;
    black_white.tint_color = {10, 20, 30};
    const Bytes written = blw::write(black_white);
    ASSERT_EQ(written.size(), 296U);
    // The file opens with a big-endian 32-bit descriptor version of 16.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{0, 0, 0, 16}));
    const BlackWhiteAdjustment read = blw::read(written);
    EXPECT_EQ(read.weights, (std::array<std::int32_t, 6>{-200, 300, 10, 20, 30, 300})) << "clamped to -200..300";
    EXPECT_TRUE(read.tint);
    EXPECT_EQ(read.tint_color, (RgbColor{10, 20, 30}));
    // Writing the clamped values again must give identical bytes: -250 was already stored as -200
    // and 400 as 300.
    EXPECT_EQ(blw::write(read), written);
    const BlackWhiteAdjustment defaults = blw::read(blw::write(BlackWhiteAdjustment{}));
    EXPECT_EQ(defaults.weights, BlackWhiteAdjustment{}.weights);
    EXPECT_FALSE(defaults.tint);
}

TEST(BlackWhitePresetFile, RefusesWhatIsNotABlackAndWhiteDescriptor) {
    Bytes no_weight = blw::write(BlackWhiteAdjustment{});
    no_weight[26] = 'X';  // "Rd  " becomes "Xd  "
    Bytes version = blw::write(BlackWhiteAdjustment{});
    // Lowers the last byte of the version word, turning 16 into 15.
    version[3] = 15;
    const Bytes cut(no_weight.begin(), no_weight.begin() + 100);
    for (const Bytes& bytes : {Bytes{}, no_weight, version, cut}) {
        EXPECT_EQ(message_of(bytes), "The preset file is damaged or unsupported") << bytes.size();
    }
}

TEST(BlackWhitePayload, AKeptBlockComesBackUnchangedOrPatchedInPlace) {
    BlackWhiteAdjustment black_white;
    UnknownPsdBlock kept;
    kept.key = "blwh";
    kept.payload = blw::write(black_white);
    // The extra bytes make the kept payload differ from a freshly written one, so equality below
    // shows that the kept block itself came back.
    kept.payload.insert(kept.payload.end(), {0, 0, 0, 0});  // bytes another writer left
    EXPECT_EQ(psd::photoshop_black_white_payload(black_white, &kept), kept.payload);
    black_white.weights[2] = 77;
    const Bytes patched = psd::photoshop_black_white_payload(black_white, &kept);
    ASSERT_EQ(patched.size(), kept.payload.size()) << "patched in place";
    EXPECT_EQ(blw::read(patched).weights[2], 77);
}

// psd-tools reads what we write; what it writes back after changing values we read.
TEST(BlackWhitePresetFile, PsdToolsReadsOursAndWeReadItsOwn) {
    BlackWhiteAdjustment black_white;
    black_white.weights = {-150, 250, 10, 20, 30, 40};
    black_white.tint = true;
    black_white.tint_color = {10, 20, 200};
    const std::filesystem::path ours = psd::testing::scratch() / "ours.blw";
    blw::write_file(ours, black_white);
    const std::filesystem::path theirs = psd::testing::scratch() / "theirs.blw";
    // Any failed assert makes the script exit with a nonzero status. It prints the six weights in
    // the order of the weights array, then the colour, and changes only the green weight and the
    // tint flag before saving.
    static constexpr const char* kScript = R"(import sys
from psd_tools.psd.descriptor import DescriptorBlock, Integer, Bool
with open(sys.argv[1], 'rb') as f:
    data = f.read()
d = DescriptorBlock.frombytes(data)
assert d.version == 16
def name(k):
    return k.decode('ascii') if isinstance(k, bytes) else str(k)
items = {name(k).strip(): v for k, v in d.items()}
print(*[int(items[k]) for k in ('Rd', 'Yllw', 'Grn', 'Cyn', 'Bl', 'Mgnt')], bool(items['useTint']))
color = {name(k).strip(): v for k, v in items['tintColor'].items()}
print(*[int(color[k]) for k in ('Rd', 'Grn', 'Bl')])
for k in list(d.keys()):
    if name(k).strip() == 'Grn':
        d[k] = Integer(-120)
    if name(k).strip() == 'useTint':
        d[k] = Bool(False)
with open(sys.argv[2], 'wb') as f:
    f.write(d.tobytes())
)";
    const psd::testing::ToolOutput output = psd::testing::run_python(
        "read_blw.py", kScript, psd::testing::shell_quoted(ours) + " " + psd::testing::shell_quoted(theirs));
    ASSERT_EQ(output.status, 0) << output.text;
    EXPECT_EQ(output.text, "-150 250 10 20 30 40 True\n10 20 200\n");
    const BlackWhiteAdjustment read = blw::read_file(theirs);
    // Only index 2, the green weight, differs from what was written.
    EXPECT_EQ(read.weights, (std::array<std::int32_t, 6>{-150, 250, -120, 20, 30, 40}));
    EXPECT_FALSE(read.tint);
    // The colour survives even though the tint was switched off.
    EXPECT_EQ(read.tint_color, (RgbColor{10, 20, 200}));
}

}  // namespace
}  // namespace velmor
