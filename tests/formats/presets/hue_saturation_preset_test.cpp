/*
 * Checks the hue and saturation preset code against hand-packed bytes and against psd-tools.
 * hue2_bytes packs a payload that ahu::read turns into fields, and ahu::write must give the same
 * bytes back, followed by a 36-byte table. Short, damaged and oversized input is matched against
 * exact error texts. psd::photoshop_hue2_payload is tested for when it reuses a kept block and
 * when it builds a fresh one. The last test swaps files with a Python script through the scratch
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "formats/presets/hue_saturation_preset.h"
#include "formats/psd/adjustment_blocks.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the value as two bytes, high byte first. The casts give two's complement, so -30 becomes
// 0xFFE2 and is stored as FF E2.
void i16(Bytes& bytes, int value) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
}

// The published layout: version 2, colorize byte, pad, colorize hue,
// saturation, lightness, master hue, saturation, lightness, six bands.
Bytes hue2_bytes(bool colorize, std::array<int, 6> head, const std::array<std::array<int, 7>, 6>& bands) {
    // The size is fixed: 2 version bytes, 2 for flag and pad, 12 for the head and 6 bands of 14
    // bytes, 100 in all. The tests below split longer payloads at offset 100 for this reason.
    Bytes bytes;
    i16(bytes, 2);
    bytes.push_back(colorize ? 1 : 0);
    bytes.push_back(0);
    for (const int value : head) {
        i16(bytes, value);
    }
    for (const auto& band : bands) {
        for (const int value : band) {
            i16(bytes, value);
        }
    }
    return bytes;
}

// Each row holds ramp start, full start, full end, ramp end, then the hue, saturation and
// lightness changes. The first row passes through 0, so the angles need not rise.
constexpr std::array<std::array<int, 7>, 6> kBands = {{
    {315, 345, 15, 45, 10, -20, 30},
    {15, 45, 75, 105, 0, 0, 0},
    {75, 105, 135, 165, -180, 100, -100},
    {135, 165, 195, 225, 0, 0, 0},
    {195, 225, 255, 285, 0, 0, 0},
    {255, 285, 315, 345, 5, 5, 5},
}};

TEST(HueSaturationPresetFile, ReadsThePublishedLayoutAndWritesItBack) {
    const Bytes published = hue2_bytes(true, {-30, 40, -10, 12, -34, 56}, kBands);
    const HueSaturationAdjustment hue = ahu::read(published);
    EXPECT_TRUE(hue.colorize);
    EXPECT_EQ(hue.colorize_hue, 330) << "a negative hue is brought into 0..359";
    EXPECT_EQ(hue.colorize_saturation, 40);
    EXPECT_EQ(hue.colorize_lightness, -10);
    EXPECT_EQ(hue.hue_shift, 12);
    EXPECT_EQ(hue.saturation_delta, -34);
    EXPECT_EQ(hue.lightness_delta, 56);
    EXPECT_EQ(hue.bands[0].ramp_start, 315);
    EXPECT_EQ(hue.bands[0].lightness_delta, 30);
    // A band's hue change is a signed offset, so -180 is kept, while the colorize hue is an angle
    // and wraps.
    EXPECT_EQ(hue.bands[2].hue_shift, -180);
    const Bytes written = ahu::write(hue);
    ASSERT_EQ(written.size(), 136U);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 100), published)
        << "hue 330 is written as -30, as the layout stores it";
    const Bytes table(written.begin() + 100, written.end());
    EXPECT_EQ(table, (Bytes{0, 0, 0, 100, 0, 50, 0, 60, 0, 100, 0, 50, 0, 120, 0, 100, 0, 50,
                            0, 180, 0, 100, 0, 50, 0, 240, 0, 100, 0, 50, 1, 44, 0, 100, 0, 50}));
    // The longer form must be readable too, and another round trip must change nothing.
    const HueSaturationAdjustment again = ahu::read(written);
    EXPECT_EQ(ahu::write(again), written);
}

TEST(HueSaturationPresetFile, ClampsShortPayloadsAndRefusesDamagedFiles) {
    struct Case {
        Bytes bytes;
        bool accepted;
    };
    Bytes short_head;  // colorize and master values only: the default bands
    i16(short_head, 2);
    short_head.insert(short_head.end(), {0, 0});
    // Each value is out of range. Colorize hue 400 wraps to 40, but master hue 500 is clamped to
    // 180, where wrapping would give 140. The others clamp to 100 or -100.
    for (const int value : {400, 300, -300, 500, 200, -200}) {
        i16(short_head, value);
    }
    Bytes version_one = short_head;
    // Byte 1 is the low byte of the version, so only the version differs from the accepted
    // payload.
    version_one[1] = 1;
    // A head of 16 bytes is enough to be accepted; with one byte less it is refused, not padded.
    const Case cases[] = {
        {short_head, true},
        {Bytes(short_head.begin(), short_head.end() - 1), false},
        {version_one, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        if (!c.accepted) {
            try {
                (void)ahu::read(c.bytes);
                ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "The preset file is damaged or unsupported");
            }
            continue;
        }
        const HueSaturationAdjustment hue = ahu::read(c.bytes);
        EXPECT_EQ(hue.colorize_hue, 40);
        EXPECT_EQ(hue.colorize_saturation, 100);
        EXPECT_EQ(hue.colorize_lightness, -100);
        EXPECT_EQ(hue.hue_shift, 180);
        EXPECT_EQ(hue.saturation_delta, 100);
        EXPECT_EQ(hue.lightness_delta, -100);
        // The payload ends after the head, so the bands must come from the defaults.
        EXPECT_EQ(hue.bands[3].full_start, default_hue_saturation_bands()[3].full_start);
    }
    test::ScratchFolder folder{"velmor-ahu"};
    const std::filesystem::path large = folder.path() / "large.ahu";
    {
        // The inner block closes the stream, so the bytes are written out before read_file opens
        // the file.
        std::ofstream file(large, std::ios::binary);
        // One byte more than 64 KiB. Zeros are no valid version either, so the expected message
        // shows that the size is checked first.
        const Bytes bytes(65537, 0);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        (void)ahu::read_file(large);
        ADD_FAILURE() << "a large file was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The preset file is too large");
    }
}

TEST(HueSaturationPayload, AKeptVersionTwoBlockKeepsItsTail) {
    UnknownPsdBlock kept;
    kept.key = "hue2";
    // The empty head is all zeros, so the 20 read back below must come from hue.
    kept.payload = hue2_bytes(false, {}, kBands);
    kept.payload.insert(kept.payload.end(), 20, 7);
    HueSaturationAdjustment hue;
    hue.hue_shift = 20;
    const Bytes patched = psd::photoshop_hue2_payload(hue, &kept);
    // The 100 patched bytes plus the 20 kept ones; the old tail stays and no 36-byte table is
    // added.
    ASSERT_EQ(patched.size(), 120U);
    EXPECT_EQ(Bytes(patched.begin() + 100, patched.end()), Bytes(20, 7));
    EXPECT_EQ(ahu::read(patched).hue_shift, 20);
    // The version is right, but 14 bytes cannot hold the 16-byte head, so a fresh payload is
    // built.
    kept.payload = Bytes(14, 0);
    kept.payload[1] = 2;
    EXPECT_EQ(psd::photoshop_hue2_payload(hue, &kept).size(), 136U) << "too short to patch";
    kept.payload = hue2_bytes(false, {}, kBands);
    kept.payload[1] = 1;
    EXPECT_EQ(psd::photoshop_hue2_payload(hue, &kept).size(), 136U) << "version 1 is not patched";
}

// psd-tools reads what we write, and we read what psd-tools writes.
TEST(HueSaturationPresetFile, PsdToolsReadsOursAndWeReadItsOwn) {
    HueSaturationAdjustment hue;
    hue.colorize = true;
    hue.colorize_hue = 200;
    hue.colorize_saturation = 60;
    hue.hue_shift = -45;
    hue.bands[1].saturation_delta = 33;
    const std::filesystem::path ours = psd::testing::scratch() / "ours.ahu";
    ahu::write_file(ours, hue);
    const std::filesystem::path theirs = psd::testing::scratch() / "theirs.ahu";
    static constexpr const char* kScript = R"(import sys
from psd_tools.psd.adjustments import HueSaturation
with open(sys.argv[1], 'rb') as f:
    h = HueSaturation.frombytes(f.read())
print(h.enable, *h.colorization, *h.master, *h.items[1][0], *h.items[1][1])
h2 = HueSaturation(version=2, enable=0, colorization=(0, 25, 0), master=(90, -50, 25),
                   items=[[(315, 345, 15, 45), (0, 0, 0)]] + [[(15, 45, 75, 105), (7, 8, 9)]] * 5)
with open(sys.argv[2], 'wb') as f:
    f.write(h2.tobytes())
)";
    const psd::testing::ToolOutput output = psd::testing::run_python(
        "read_ahu.py", kScript, psd::testing::shell_quoted(ours) + " " + psd::testing::shell_quoted(theirs));
    ASSERT_EQ(output.status, 0) << output.text;
    // Hue 200 is stored as 200 - 360 = -160. The master values follow, then the four angles of
    // band 1 and its changes, with the 33 set above.
    EXPECT_EQ(output.text, "1 -160 60 0 -45 0 0 15 45 75 105 0 33 0\n");
    const HueSaturationAdjustment read = ahu::read_file(theirs);
    EXPECT_FALSE(read.colorize);
    EXPECT_EQ(read.hue_shift, 90);
    EXPECT_EQ(read.saturation_delta, -50);
    EXPECT_EQ(read.lightness_delta, 25);
    // The script repeats its second band five times, so band 5 has the angles 15, 45, 75, 105.
    EXPECT_EQ(read.bands[5].full_end, 75);
    EXPECT_EQ(read.bands[5].lightness_delta, 9);
}

}  // namespace
}  // namespace velmor
