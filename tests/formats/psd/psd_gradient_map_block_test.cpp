// The gradient map block: what a payload reads as, the ramp a CMYK, Lab or
// gray document's native stops give, and the bytes a record is written as.

#include "formats/psd/adjustment_blocks.h"

#include "core/adjust/native_gradient_map.h"
#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the high byte first, as PSD stores numbers: 0x1234 becomes 0x12, 0x34. Bits above the low
// 16 are dropped.
void u16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
}

// The high half goes first, which keeps the whole value big-endian.
void u32(Bytes& out, unsigned v) {
    u16(out, v >> 16);
    u16(out, v & 0xffff);
}

// One colour stop as stored. Locations run from 0 to 4096, and the models used below are 0 for
// RGB, 1 for HSB, 2 for CMYK and 8 for gray. There are always four components; a gray stop uses
// just the first.
struct Stop {
    unsigned location;
    unsigned model;
    std::array<unsigned, 4> components;
};

// A block of the given version and method, name units, colour stops, two
// opaque transparency stops, smoothness 4096 and a noise section of `noise`.
Bytes gradient_block(unsigned version, const char* method, std::vector<unsigned> name, std::vector<Stop> stops,
                     std::uint8_t noise = 0, bool reverse = false) {
    Bytes out;
    u16(out, version);
    out.push_back(reverse ? 1 : 0);
    out.push_back(0);
    // Only version 3 carries the four method characters, so the name length sits at offset 8 there
    // and at offset 4 otherwise. The method must then point to at least four characters; for other
    // versions it is not read.
    if (version == 3) {
        out.insert(out.end(), method, method + 4);
    }
    // The length counts 16-bit units, including the closing zero if the caller passes one.
    u32(out, static_cast<unsigned>(name.size()));
    for (const unsigned unit : name) {
        u16(out, unit);
    }
    u16(out, static_cast<unsigned>(stops.size()));
    for (const Stop& stop : stops) {
        u32(out, stop.location);
        u32(out, 50);
        u16(out, stop.model);
        for (const unsigned component : stop.components) {
            u16(out, component);
        }
        u16(out, 0);
    }
    u16(out, 2);
    for (const unsigned location : {0u, 4096u}) {
        u32(out, location);
        u32(out, 50);
        u16(out, 255);
    }
    // The parser's expansion_offset points here. These two values take 4 bytes, so the noise
    // section covers bytes 4 to 39 from that offset.
    u16(out, 2);
    u16(out, 4096);
    out.insert(out.end(), 36, noise);
    return out;
}

const std::vector<unsigned> kName = {'A', 'b', 0};

// Version 1 and version 3 blocks are accepted; version 2, an unknown method, a single stop, an HSB
// stop and a truncated name give no result.
TEST(PsdGradientMapBlock, VersionsMethodsNamesAndStops) {
    const CmykColorConverter converter;
    EXPECT_FALSE(parse_photoshop_gradient_map_adjustment(
        gradient_block(2, "Gcls", kName, {{0, 0, {0, 0, 0, 0}}, {4096, 0, {0, 0, 0, 0}}}), converter, 3));
    // Version 1 has no method field and reads as classic. Components scale to 8 bits by dividing
    // by 257 and rounding: 128 gives 0 and 129 gives 1. Location 5000 lies past 4096 and is
    // clamped to 1.0.
    const auto v1 = parse_gradient_map_block(
        gradient_block(1, "", kName, {{0, 0, {65535, 128, 129, 0}}, {5000, 0, {0, 0, 0, 0}}}), converter, 3);
    ASSERT_TRUE(v1);
    const LayerStyleGradient& gradient = v1->settings.gradient_map.gradient;
    EXPECT_EQ(gradient.interpolation, GradientInterpolationMethod::classic);
    EXPECT_EQ(gradient.definition.name, "Ab");
    EXPECT_EQ(gradient.definition.color_stops[0].color, (RgbColor{255, 0, 1}));
    EXPECT_EQ(gradient.definition.color_stops[1].location, 1.0f);
    EXPECT_FALSE(v1->non_rgb_stops);
    const auto perceptual = parse_photoshop_gradient_map_adjustment(
        gradient_block(3, "Perc", kName, {{0, 0, {0, 0, 0, 0}}, {4096, 0, {0, 0, 0, 0}}}), converter, 3);
    ASSERT_TRUE(perceptual);
    EXPECT_EQ(perceptual->gradient_map.gradient.interpolation, GradientInterpolationMethod::perceptual);
    EXPECT_FALSE(parse_photoshop_gradient_map_adjustment(
        gradient_block(3, "Xxxx", kName, {{0, 0, {0, 0, 0, 0}}, {4096, 0, {0, 0, 0, 0}}}), converter, 3));
    EXPECT_FALSE(
        parse_photoshop_gradient_map_adjustment(gradient_block(3, "Gcls", kName, {{0, 0, {0, 0, 0, 0}}}), converter, 3));
    EXPECT_FALSE(parse_photoshop_gradient_map_adjustment(
        gradient_block(3, "Gcls", kName, {{0, 1, {0, 0, 0, 0}}, {4096, 0, {0, 0, 0, 0}}}), converter, 3))
        << "an HSB stop";
    Bytes short_name;
    u16(short_name, 3);
    // The name claims nine units but a single one follows, so the parser has to check the length
    // against the bytes left.
    short_name.insert(short_name.end(), {0, 0, 'G', 'c', 'l', 's', 0, 0, 0, 9, 0, 'A'});
    EXPECT_FALSE(parse_photoshop_gradient_map_adjustment(short_name, converter, 3));
}

// CMYK components are inverted: 65535 means no ink and 0 means full ink.
const std::vector<Stop> kCmykStops = {{0, 2, {65535, 65535, 65535, 0}}, {4096, 2, {0, 30000, 65535, 65535}}};

// A native ramp is expected only when the document's colour space matches the stops and the method
// is classic. The last argument selects that space: 4 gives the ink ramp, 1 the gray one, and 3
// none.
TEST(PsdGradientMapBlock, NativeRampsInTheDocumentsSpace) {
    const CmykColorConverter converter;
    const Bytes block = gradient_block(3, "Gcls", kName, kCmykStops);
    const auto cmyk = parse_gradient_map_block(block, converter, 4);
    ASSERT_TRUE(cmyk);
    EXPECT_TRUE(cmyk->non_rgb_stops);
    const std::shared_ptr<const NativeGradientMap>& map = cmyk->settings.native_gradient_map;
    ASSERT_TRUE(map);
    EXPECT_EQ(map->color_space, NativeGradientMap::ColorSpace::cmyk);
    // 1025 entries cover locations 0 to 4096 in steps of 4, so both end stops fall exactly on an
    // entry.
    EXPECT_EQ(map->ink_ramp.size(), 1025u);
    EXPECT_EQ(map->ink_ramp[0], (std::array<std::uint16_t, 4>{65535, 65535, 65535, 0}));
    EXPECT_EQ(map->ink_ramp[1024], (std::array<std::uint16_t, 4>{0, 30000, 65535, 65535}));
    // Without a profile: red = C × K / 65535.
    EXPECT_EQ(map->rgb_ramp[1024][1], 30000);
    EXPECT_FALSE(parse_gradient_map_block(block, converter, 3)->settings.native_gradient_map);
    EXPECT_FALSE(parse_gradient_map_block(gradient_block(3, "Perc", kName, kCmykStops), converter, 4)
                     ->settings.native_gradient_map);

    const auto reversed = parse_gradient_map_block(gradient_block(3, "Gcls", kName, kCmykStops, 0, true), converter, 4);
    ASSERT_TRUE(reversed && reversed->settings.native_gradient_map);
    // Reversing swaps the ends, while entry 512 is the midpoint and stays as it was.
    EXPECT_EQ(reversed->settings.native_gradient_map->ink_ramp[0], map->ink_ramp[1024]);
    EXPECT_EQ(reversed->settings.native_gradient_map->ink_ramp[512], map->ink_ramp[512]);

    // Gray components run from 0 for white to 10000 for black, so the ramp starts at 0 and ends at
    // 65535.
    const auto gray = parse_gradient_map_block(
        gradient_block(3, "Gcls", kName, {{0, 8, {10000, 0, 0, 0}}, {4096, 8, {0, 0, 0, 0}}}), converter, 1);
    ASSERT_TRUE(gray && gray->settings.native_gradient_map);
    EXPECT_EQ(gray->settings.native_gradient_map->rgb_ramp[0], (std::array<std::uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(gray->settings.native_gradient_map->rgb_ramp[1024], (std::array<std::uint16_t, 3>{65535, 65535, 65535}));
    EXPECT_EQ(gray->settings.gradient_map.gradient.definition.color_stops[1].color, (RgbColor{255, 255, 255}));
}

// An unedited adjustment must give back its original bytes, CMYK stops included. An edited one is
// rebuilt with RGB stops but keeps the noise section, and one with no earlier block gets defaults.
TEST(PsdGradientMapBlock, KeptBlocksAndFreshOnes) {
    const CmykColorConverter converter;
    UnknownPsdBlock kept;
    kept.key = "grdm";
    // The noise byte 0x5A differs from the helper's default 0, so kept noise can be told from
    // noise filled in anew.
    kept.payload = gradient_block(3, "Gcls", kName, kCmykStops, 0x5A);
    const GradientMapAdjustment read =
        parse_photoshop_gradient_map_adjustment(kept.payload, converter, 3)->gradient_map;
    // The last argument says whether the adjustment was edited; false returns the kept payload as
    // it is.
    EXPECT_EQ(photoshop_gradient_map_payload(read, &kept, false), kept.payload);
    const Bytes rewritten = photoshop_gradient_map_payload(read, &kept, true);
    EXPECT_NE(rewritten, kept.payload);
    const auto again = parse_gradient_map_block(rewritten, converter, 4);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->non_rgb_stops) << "all stops written as RGB";
    EXPECT_EQ(again->settings.gradient_map.gradient, read.gradient);
    // The kept payload is 122 bytes long, so the rebuilt block cannot pass this by simply reusing
    // that length.
    EXPECT_EQ(rewritten.size() % 4, 0u);
    // The kept noise section survives byte for byte.
    EXPECT_EQ(Bytes(rewritten.begin() + again->expansion_offset + 4, rewritten.begin() + again->expansion_offset + 40),
              Bytes(36, 0x5A));

    GradientMapAdjustment blue;
    blue.gradient.definition.name = "Blue";
    const Bytes fresh = photoshop_gradient_map_payload(blue);
    // Byte 11 is the low byte of the name length at offset 8: four letters and the zero make 5.
    EXPECT_EQ(fresh[11], 5) << "name length with its zero unit";
    const auto parsed = parse_gradient_map_block(fresh, converter, 3);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->settings.gradient_map.gradient.definition.name, "Blue");
    // The noise section starts at expansion_offset + 4, so this is its second byte.
    EXPECT_EQ(fresh[parsed->expansion_offset + 5], 32) << "the default noise section";
}

}  // namespace
}  // namespace velmor::psd
