// The fixed binary adjustment blocks (colour balance, channel mixer, photo
// filter, selective colour, posterize, threshold, exposure): what each
// payload reads as, and how each record is written over a kept block.

#include "formats/psd/adjustment_blocks.h"

#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits, high byte first. Negative values come out in two's complement, so -10
// becomes 0xff 0xf6, and values up to 65535 can be stored for fields that are read as unsigned.
void u16(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
}

// Stores the float's bit pattern as two big-endian words, so 0.5, whose bits are 0x3f000000,
// becomes 3f 00 00 00. No arithmetic touches the value, which lets the exposure tests store NaN
// and infinities.
void f32(Bytes& out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    u16(out, static_cast<int>(bits >> 16));
    u16(out, static_cast<int>(bits & 0xffff));
}

Bytes words(std::initializer_list<int> values) {
    Bytes out;
    for (const int v : values) {
        u16(out, v);
    }
    return out;
}

// Builds the block a layer would have kept from its file, the base over which the payload writers
// patch or which they return unchanged.
UnknownPsdBlock kept(const char* key, Bytes payload) {
    UnknownPsdBlock block;
    block.key = key;
    block.payload = std::move(payload);
    return block;
}

int i16_at(const Bytes& bytes, std::size_t at) {
    // The two bytes are joined as an int, so the sign has to be restored by the cast to 16 bits:
    // 0xff 0xf6 gives 65526, then -10. The caller must make sure that at + 1 lies inside the
    // payload.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]));
}

TEST(PsdColorBalanceBlock, LengthDecidesWhatIsRead) {
    const Bytes full = [] {
        // Nine words make 18 bytes, followed by the flag at byte 18 and one more byte, 20 in all.
        // The last word, -250, lies outside the allowed range on purpose.
        Bytes out = words({-10, 5, 0, 20, -15, 10, 0, 0, -250});
        out.push_back(1);
        out.push_back(0);
        return out;
    }();
    struct Case {
        std::size_t length;
        bool highlights;
        bool preserve;
    };
    // Twelve bytes hold the shadows and midtones, 18 add the highlights and 19 add the flag. Parts
    // that are not there keep their defaults: zero highlights and a false flag.
    for (const Case c : {Case{12, false, false}, Case{18, true, false}, Case{19, true, true}, Case{20, true, true}}) {
        SCOPED_TRACE(c.length);
        // Shows the parser a prefix of the same bytes, so the cases differ in nothing but length.
        const auto settings = parse_photoshop_color_balance_adjustment(AdjustmentPayload(full.data(), c.length));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->kind, AdjustmentKind::color_balance);
        const ColorBalanceAdjustment& balance = settings->color_balance;
        EXPECT_EQ(balance.shadows.cyan_red, -10);
        EXPECT_EQ(balance.shadows.magenta_green, 5);
        const ColorBalanceTone mid = balance.tone(ColorBalanceToneRange::midtones);
        EXPECT_EQ(mid.cyan_red, 20);
        EXPECT_EQ(mid.magenta_green, -15);
        EXPECT_EQ(mid.yellow_blue, 10);
        // The stored -250 is clamped to -100 once the highlights are long enough to be read.
        EXPECT_EQ(balance.highlights.yellow_blue, c.highlights ? -100 : 0);
        EXPECT_EQ(balance.preserve_luminosity, c.preserve);
    }
    // Eleven bytes cut the sixth word in half, and with it the midtones.
    EXPECT_FALSE(parse_photoshop_color_balance_adjustment(AdjustmentPayload(full.data(), 11)));
}

TEST(PsdColorBalanceBlock, PatchedOverTheKeptBlock) {
    ColorBalanceAdjustment balance;
    balance.shadows = {300, -5, 0};
    balance.set_tone(ColorBalanceToneRange::midtones, {1, 2, 3});
    balance.highlights = {0, 0, -25};
    balance.preserve_luminosity = true;
    const Bytes fresh = photoshop_color_balance_payload(balance);
    // The 300 is clamped to 100 on writing, -5 is 0xfffb and -25 is 0xffe7. The flag comes after
    // the nine words, followed by a zero byte.
    EXPECT_EQ(fresh, (Bytes{0, 100, 0xff, 0xfb, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0xff, 0xe7, 1, 0}));
    // The filler value differs from what the writer would put there, so bytes taken from the kept
    // block can be told from new ones.
    Bytes long_block(24, 0xAB);
    const UnknownPsdBlock block = kept("blnc", long_block);
    const Bytes patched = photoshop_color_balance_payload(balance, &block);
    ASSERT_EQ(patched.size(), 24u);
    // Patching covers the 18 bytes of tones and the flag, 19 in all. Byte 19 is zero in a fresh
    // block but keeps its old value here, as does the tail past byte 20.
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + 19, patched.begin()));
    EXPECT_EQ(patched[19], 0xAB);
    EXPECT_EQ(patched[23], 0xAB);
}

// Rows of five values: three weights, the fourth, the constant.
Bytes mixer_block(int monochrome, std::initializer_list<std::array<int, 5>> rows, std::size_t length) {
    // The header is four bytes and each row ten, so three rows end at 34 and four at 44, the
    // lengths the callers pass.
    Bytes out = words({1, monochrome});
    for (const auto& row : rows) {
        for (const int v : row) {
            u16(out, v);
        }
    }
    out.resize(length, 0);
    return out;
}

TEST(PsdChannelMixerBlock, RgbAndCmykReading) {
    // The red row carries a fourth weight of 7; read as RGB it has no place to go, and the inks
    // stay unset.
    const Bytes rgb34 = mixer_block(0, {{80, 20, 0, 7, 0}, {0, 100, 0, 0, 0}, {10, 0, 90, 0, 5}}, 34);
    const auto rgb = parse_photoshop_channel_mixer_adjustment(rgb34, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->channel_mixer.red.from_red, 80);
    EXPECT_EQ(rgb->channel_mixer.red.from_green, 20);
    EXPECT_EQ(rgb->channel_mixer.blue.constant, 5);
    EXPECT_FALSE(rgb->channel_mixer.inks);
    EXPECT_FALSE(parse_photoshop_channel_mixer_adjustment(rgb34, true)) << "a CMYK mixer needs 44 bytes";
    // At 33 bytes the constant of the third row is incomplete.
    EXPECT_FALSE(parse_photoshop_channel_mixer_adjustment(Bytes(rgb34.begin(), rgb34.begin() + 33), false));
    Bytes wrong_version = rgb34;
    // Byte 1 is the low half of the version word, so the version becomes 2 while the rest stays
    // valid.
    wrong_version[1] = 2;
    EXPECT_FALSE(parse_photoshop_channel_mixer_adjustment(wrong_version, false));

    // In CMYK the fourth weight of the first three rows is the share of black, and the fourth row
    // mixes the black ink itself.
    const Bytes cmyk44 =
        mixer_block(0, {{100, 0, 0, 10, 0}, {0, 100, 0, 20, 0}, {0, 0, 100, 300, 0}, {5, 6, 7, 90, -400}}, 44);
    const auto cmyk = parse_photoshop_channel_mixer_adjustment(cmyk44, true);
    ASSERT_TRUE(cmyk);
    ASSERT_TRUE(cmyk->channel_mixer.inks);
    const ChannelMixerInks& inks = *cmyk->channel_mixer.inks;
    EXPECT_EQ(inks.red_from_black, 10);
    EXPECT_EQ(inks.green_from_black, 20);
    // Weights and constants are clamped to 200 either way: 300 becomes 200 here and the constant
    // -400 below becomes -200.
    EXPECT_EQ(inks.blue_from_black, 200);
    EXPECT_EQ(inks.black_from_black, 90);
    EXPECT_EQ(inks.black.from_red, 5);
    EXPECT_EQ(inks.black.constant, -200);
}

TEST(PsdChannelMixerBlock, MonochromeFillsOnlyGrayAndKeepsTheOtherRowsOnWrite) {
    // The rows after the first hold distinct numbers, so the check after writing can tell whether
    // they were kept, shifted or reset.
    const Bytes block = mixer_block(1, {{40, 40, 20, 0, 0}, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}, 44);
    const auto read = parse_photoshop_channel_mixer_adjustment(block, false);
    ASSERT_TRUE(read);
    const ChannelMixerAdjustment& mixer = read->channel_mixer;
    EXPECT_TRUE(mixer.monochrome);
    EXPECT_EQ(mixer.gray.from_red, 40);
    EXPECT_EQ(mixer.gray.from_blue, 20);
    // The second row is stored as 1, 2, 3, 4, 5, yet green reads as plain identity: in monochrome
    // the colour rows are not taken into the record. They live on in the kept block alone, which
    // is why the writer needs it.
    EXPECT_EQ(mixer.green.from_green, 100);
    EXPECT_EQ(mixer.green.from_red, 0);

    ChannelMixerAdjustment edited = mixer;
    edited.gray = {30, 50, 20, 0};
    const UnknownPsdBlock base = kept("mixr", block);
    const Bytes written = photoshop_channel_mixer_payload(edited, &base);
    ASSERT_EQ(written.size(), 44u);
    EXPECT_EQ(i16_at(written, 4), 30);
    EXPECT_EQ(i16_at(written, 6), 50);
    // Byte 14 is the end of the first row, four bytes of header and ten of row; everything from
    // there on must match the kept block.
    EXPECT_TRUE(std::equal(block.begin() + 14, block.end(), written.begin() + 14)) << "rows 2 to 4 survive";

    ChannelMixerAdjustment colour;
    // The members are the three weights and then the constant, with no place for the fourth weight
    // of the file's row. Green and blue keep their identity defaults.
    colour.red = {250, 0, 0, -7};
    const Bytes fresh = photoshop_channel_mixer_payload(colour);
    ASSERT_EQ(fresh.size(), 44u);
    EXPECT_EQ(i16_at(fresh, 0), 1);
    EXPECT_EQ(i16_at(fresh, 2), 0);
    // Rows start at bytes 4, 14, 24 and 34, with the constant eight bytes into each. So 4 is red
    // from red, clamped from 250 to 200, 12 is red's constant, 16 is green from green and 28 is
    // blue from blue.
    EXPECT_EQ(i16_at(fresh, 4), 200);
    EXPECT_EQ(i16_at(fresh, 10), 0) << "the fourth weight is never written";
    EXPECT_EQ(i16_at(fresh, 12), -7);
    EXPECT_EQ(i16_at(fresh, 16), 100);
    EXPECT_EQ(i16_at(fresh, 28), 100);
    EXPECT_EQ(i16_at(fresh, 34), 0) << "nor row 4";
}

// Six words fill bytes 0 to 11, the density is a 32-bit number at 12, the flag sits at 16 and
// three more bytes bring the block to 20.
Bytes photo_filter_block(int version, int space, int l, int a, int b, unsigned density, int preserve) {
    Bytes out = words({version, space, l, a, b, 0});
    u16(out, static_cast<int>(density >> 16));
    u16(out, static_cast<int>(density & 0xffff));
    out.push_back(static_cast<std::uint8_t>(preserve));
    out.insert(out.end(), {0, 0, 0});
    return out;
}

TEST(PsdPhotoFilterBlock, VersionAndColourSpaceDecide) {
    const auto read = parse_photoshop_photo_filter_adjustment(photo_filter_block(2, 7, 6719, -3314, 7279, 500, 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->photo_filter.lab_l, 6719);
    EXPECT_EQ(read->photo_filter.lab_a, -3314);
    EXPECT_EQ(read->photo_filter.lab_b, 7279);
    // The density is limited to 1 through 100, so 500 reads as 100 and the 0 further down reads as
    // 1.
    EXPECT_EQ(read->photo_filter.density, 100);
    EXPECT_TRUE(read->photo_filter.preserve_luminosity);
    // 60000 does not fit a signed word. Read as signed it would be -5536; reaching the upper limit
    // of 10000 shows that lightness is read as unsigned, while lab_a above does keep its sign.
    EXPECT_EQ(parse_photoshop_photo_filter_adjustment(photo_filter_block(2, 7, 60000, 0, 0, 0, 0))->photo_filter.lab_l,
              10000);
    EXPECT_EQ(parse_photoshop_photo_filter_adjustment(photo_filter_block(2, 7, 0, 0, 0, 0, 0))->photo_filter.density, 1);
    // The density of 25 is in range here and in the next case, so the version in one and the
    // colour space in the other are what cause the refusal.
    EXPECT_FALSE(parse_photoshop_photo_filter_adjustment(photo_filter_block(3, 7, 0, 0, 0, 25, 0)));
    EXPECT_FALSE(parse_photoshop_photo_filter_adjustment(photo_filter_block(2, 0, 0, 0, 0, 25, 0)));
    const Bytes block = photo_filter_block(2, 7, 0, 0, 0, 25, 0);
    // Sixteen bytes stop just before the flag, so the shortest readable block has 17.
    EXPECT_FALSE(parse_photoshop_photo_filter_adjustment(AdjustmentPayload(block.data(), 16)));
}

TEST(PsdPhotoFilterBlock, WrittenClampedOverTheKeptTail) {
    PhotoFilterAdjustment filter;
    filter.lab_l = 5000;
    filter.lab_a = -20000;
    filter.lab_b = 300;
    filter.density = 0;
    filter.preserve_luminosity = false;
    EXPECT_EQ(photoshop_photo_filter_payload(filter),
              (Bytes{0, 2, 0, 7, 0x13, 0x88, 0xce, 0, 1, 0x2c, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    Bytes tail = photo_filter_block(2, 7, 0, 0, 0, 25, 1);
    // Byte 17 comes right after the flag, and the byte appended next makes the block longer than a
    // fresh one; neither belongs to a field, so both must outlive the patch.
    tail[17] = 9;
    tail.push_back(8);
    const UnknownPsdBlock base = kept("phfl", tail);
    const Bytes patched = photoshop_photo_filter_payload(filter, &base);
    ASSERT_EQ(patched.size(), 21u);
    // The kept block had the flag set, so a 0 here shows that the flag was rewritten while its
    // neighbour was left alone.
    EXPECT_EQ(patched[16], 0);
    EXPECT_EQ(patched[17], 9);
    EXPECT_EQ(patched[20], 8);
    const auto again = parse_photoshop_photo_filter_adjustment(patched);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->photo_filter.lab_a, -12800);
    EXPECT_EQ(again->photo_filter.density, 1);
}

Bytes selective_block(int method, int first_value) {
    // Version, method and a first record of four words take 12 bytes; nine records of four words
    // follow, for 84 bytes in all.
    Bytes out = words({1, method, first_value, first_value, first_value, first_value});
    for (int record = 0; record < 9; ++record) {
        for (int ink = 0; ink < 4; ++ink) {
            // Each value is its own running index, which makes a misplaced record easy to spot.
            // Index 5, the second ink of the second record, holds the out-of-range -150.
            u16(out, record * 4 + ink == 5 ? -150 : record * 4 + ink);
        }
    }
    return out;
}

TEST(PsdSelectiveColorBlock, ReadsNineRecordsAfterTheUnusedFirst) {
    const auto read = parse_photoshop_selective_color_adjustment(selective_block(1, 77));
    ASSERT_TRUE(read);
    const SelectiveColorAdjustment& selective = read->selective_color;
    // Method 1 means absolute and 0 relative. The 77s of the first record show up in none of the
    // corrections.
    EXPECT_TRUE(selective.absolute);
    EXPECT_EQ(selective.corrections[0].magenta, 1);
    EXPECT_EQ(selective.corrections[1].magenta, -100);
    // The ninth record's black is index 8 * 4 + 3 = 35, the last word of the block, so this also
    // proves that the reader reaches the end.
    EXPECT_EQ(selective.corrections[8].black, 35);
    // A method of 2 makes the whole block unreadable and is not taken for one of the two known
    // methods.
    EXPECT_FALSE(parse_photoshop_selective_color_adjustment(selective_block(2, 0)));
    const Bytes block = selective_block(0, 0);
    EXPECT_FALSE(parse_photoshop_selective_color_adjustment(AdjustmentPayload(block.data(), 83)));
    EXPECT_FALSE(parse_photoshop_selective_color_adjustment(selective_block(0, 0)).value().selective_color.absolute);
}

TEST(PsdSelectiveColorBlock, ReusedWhenUnchangedElsePatchedKeepingTheFirstRecord) {
    const Bytes original = selective_block(1, 77);
    const UnknownPsdBlock base = kept("selc", original);
    SelectiveColorAdjustment selective = parse_photoshop_selective_color_adjustment(original)->selective_color;
    // The clamped -150 reads as -100: the record no longer matches the bytes but does match the reading.
    EXPECT_EQ(photoshop_selective_color_payload(selective, &base), original);
    // Yellow in the third record is index 2 * 4 + 2 = 10, hence the offset of 12 + 2 * 10 in the
    // check below.
    selective.corrections[2].yellow = 42;
    selective.absolute = false;
    const Bytes patched = photoshop_selective_color_payload(selective, &base);
    ASSERT_EQ(patched.size(), 84u);
    EXPECT_EQ(i16_at(patched, 2), 0);
    EXPECT_EQ(i16_at(patched, 4), 77) << "the first record survives";
    // Once anything changes, all nine records are written from the settings, so the stored -150
    // turns into the clamped -100.
    EXPECT_EQ(i16_at(patched, 12 + 2 * 5), -100);
    EXPECT_EQ(i16_at(patched, 12 + 2 * 10), 42);
    // The method makes this block unreadable, so it cannot match the settings, but it still serves
    // as the base: its first record stays and the method is overwritten.
    const UnknownPsdBlock method_two = kept("selc", selective_block(2, 55));
    const Bytes over_unreadable = photoshop_selective_color_payload(selective, &method_two);
    EXPECT_EQ(i16_at(over_unreadable, 4), 55);
    EXPECT_EQ(i16_at(over_unreadable, 2), 0);
    EXPECT_EQ(photoshop_selective_color_payload(SelectiveColorAdjustment{}).size(), 84u);
}

TEST(PsdPosterizeThresholdBlocks, ValuesAreClampedOnReadAndWrite) {
    struct Case {
        int stored;
        int posterize;
        int threshold;
    };
    // Posterize is limited to 2 through 255 and threshold to 1 through 255. A stored 1 tells the
    // two lower limits apart, and 300 tests the upper one.
    for (const Case c : {Case{0, 2, 1}, Case{1, 2, 1}, Case{2, 2, 2}, Case{3, 3, 3}, Case{128, 128, 128},
                         Case{255, 255, 255}, Case{300, 255, 255}}) {
        SCOPED_TRACE(c.stored);
        const Bytes block = words({c.stored, 0});
        EXPECT_EQ(parse_photoshop_posterize_adjustment(block)->posterize.levels, c.posterize);
        EXPECT_EQ(parse_photoshop_threshold_adjustment(block)->threshold.level, c.threshold);
        // The writers apply the same limits themselves, so a record set out of range in memory
        // gives the same word that the reader would have returned.
        EXPECT_EQ(photoshop_posterize_payload(PosterizeAdjustment{c.stored}), words({c.posterize, 0}));
        EXPECT_EQ(photoshop_threshold_payload(ThresholdAdjustment{c.stored}), words({c.threshold, 0}));
    }
    // One byte is less than the single word that holds the value.
    EXPECT_FALSE(parse_photoshop_posterize_adjustment(Bytes{5}));
    EXPECT_FALSE(parse_photoshop_threshold_adjustment(Bytes{}));

    // A kept block that reads as the same value comes back as it was, even with its odd trailing word.
    const UnknownPsdBlock posterize = kept("post", words({300, 7}));
    // The stored 300 reads as 255, which equals the record, so the block comes back with both its
    // 300 and its 7.
    EXPECT_EQ(photoshop_posterize_payload(PosterizeAdjustment{255}, &posterize), words({300, 7}));
    // On a change the block is rebuilt and the second word returns to 0, unlike colour balance,
    // where the bytes after the fields are kept.
    EXPECT_EQ(photoshop_posterize_payload(PosterizeAdjustment{6}, &posterize), words({6, 0}));
    const UnknownPsdBlock threshold = kept("thrs", words({0, 9}));
    EXPECT_EQ(photoshop_threshold_payload(ThresholdAdjustment{1}, &threshold), words({0, 9}));
    EXPECT_EQ(photoshop_threshold_payload(ThresholdAdjustment{100}, &threshold), words({100, 0}));
}

// The version word, three floats and a closing zero word make 16 bytes.
Bytes exposure_block(float exposure, float offset, float gamma, int version = 1) {
    Bytes out = words({version});
    f32(out, exposure);
    f32(out, offset);
    f32(out, gamma);
    u16(out, 0);
    return out;
}

// Halves (-12.5, -312.5, 12.5) round away from zero.
TEST(PsdExposureBlock, ScaledClampedAndRounded) {
    struct Case {
        float exposure, offset, gamma;
        int value, offset_units, gamma_units;
    };
    // Exposure and gamma are scaled by 100 and the offset by 10000, then clamped to plus or minus
    // 2000, 1 through 999 and plus or minus 5000. So an exposure of 25 becomes 2500, then 2000,
    // and a gamma of 20 becomes 2000, then 999.
    for (const Case c : {Case{0.5f, -0.125f, 1.25f, 50, -1250, 125}, Case{25.0f, 1.0f, 0.0f, 2000, 5000, 1},
                         Case{-0.125f, -0.03125f, 20.0f, -13, -313, 999}, Case{-30.0f, -0.6f, 0.125f, -2000, -5000, 13}}) {
        SCOPED_TRACE(c.exposure);
        const auto read = parse_photoshop_exposure_adjustment(exposure_block(c.exposure, c.offset, c.gamma));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->exposure.value, c.value);
        EXPECT_EQ(read->exposure.offset, c.offset_units);
        EXPECT_EQ(read->exposure.gamma, c.gamma_units);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A value that is not finite makes the block unreadable in each of the three places; clamping
    // does not turn an infinity into a limit.
    EXPECT_FALSE(parse_photoshop_exposure_adjustment(exposure_block(0, nan, 1)));
    EXPECT_FALSE(parse_photoshop_exposure_adjustment(exposure_block(inf, 0, 1)));
    EXPECT_FALSE(parse_photoshop_exposure_adjustment(exposure_block(0, 0, -inf)));
    EXPECT_FALSE(parse_photoshop_exposure_adjustment(exposure_block(0, 0, 1, 2)));
    const Bytes block = exposure_block(0, 0, 1);
    // Version and floats end at byte 14, so the closing word may be missing, but at 13 the gamma
    // is cut.
    EXPECT_TRUE(parse_photoshop_exposure_adjustment(AdjustmentPayload(block.data(), 14)));
    EXPECT_FALSE(parse_photoshop_exposure_adjustment(AdjustmentPayload(block.data(), 13)));
}

TEST(PsdExposureBlock, ReusedWhenUnchangedElseRebuilt) {
    Bytes original = exposure_block(0.5f, -0.125f, 1.25f);
    // The extra byte could not come from a rebuilt payload, so finding it in the result proves
    // reuse.
    original.push_back(0xEE);
    const UnknownPsdBlock base = kept("expA", original);
    EXPECT_EQ(photoshop_exposure_payload(ExposureAdjustment{50, -1250, 125}, &base), original);
    // The record is clamped before it is scaled back: 9000 to 2000, written as 20.0, and gamma 0
    // to 1, written as 0.01. The extra byte is gone because a changed block is rebuilt from
    // scratch.
    EXPECT_EQ(photoshop_exposure_payload(ExposureAdjustment{9000, -1250, 0}, &base),
              exposure_block(20.0f, -0.125f, 0.01f));
    EXPECT_EQ(photoshop_exposure_payload(ExposureAdjustment{}).size(), 16u);
}


// A version-16 descriptor of the given items, written by the descriptor writer.
Bytes descriptor_block(std::initializer_list<std::pair<const char*, DescriptorValue>> items) {
    DescriptorObject object;
    for (const auto& [key, value] : items) {
        // The order of the items is held in entries and their contents are found by key in values,
        // so an item has to be put into both.
        object.entries.push_back({key, false});
        object.values.emplace(key, value);
    }
    BigEndianWriter writer;
    writer.write_u32(16);
    write_descriptor(writer, object);
    // The writer is local and about to end, so its buffer is moved out and not copied.
    return std::move(writer.bytes());
}

// The kind says which member holds the value, so this helper and the two after it set both
// together.
DescriptorValue long_value(std::int32_t number) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::integer;
    value.integer = number;
    return value;
}

DescriptorValue bool_value(bool flag) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::boolean;
    value.boolean = flag;
    return value;
}

// Mostly used to store a number under a key that expects an integer, to see how strict a reader is
// about the type.
DescriptorValue double_value(double number) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::number;
    value.number = number;
    return value;
}

TEST(PsdBrightnessContrastBlocks, LegacyBlockAndDescriptorRanges) {
    // Three bytes leave the second word, the contrast, incomplete.
    EXPECT_FALSE(parse_photoshop_brightness_contrast_adjustment(Bytes{0, 1, 0}));
    const auto legacy = parse_photoshop_brightness_contrast_adjustment(words({200, -300}));
    ASSERT_TRUE(legacy);
    // Legacy settings are limited to plus or minus 100 for both values.
    EXPECT_EQ(legacy->brightness_contrast.brightness, 100);
    EXPECT_EQ(legacy->brightness_contrast.contrast, -100);
    EXPECT_TRUE(legacy->brightness_contrast.use_legacy);

    const auto modern =
        parse_photoshop_brightness_contrast_descriptor(descriptor_block({{"Brgh", long_value(200)},
                                                                         {"Cntr", long_value(-80)},
                                                                         {"Lab ", bool_value(true)}}));
    ASSERT_TRUE(modern);
    // Without the legacy flag the limits differ: brightness stops at 150 and contrast at -50, so
    // 200 and -80 are both clamped.
    EXPECT_EQ(modern->settings.brightness_contrast.brightness, 150);
    EXPECT_EQ(modern->settings.brightness_contrast.contrast, -50);
    EXPECT_FALSE(modern->use_legacy);
    EXPECT_TRUE(modern->lab_only);
    const auto old = parse_photoshop_brightness_contrast_descriptor(descriptor_block(
        {{"Brgh", long_value(200)}, {"Cntr", long_value(-80)}, {"useLegacy", bool_value(true)}}));
    ASSERT_TRUE(old);
    // The same two numbers with the legacy flag use the legacy limits: brightness drops to 100,
    // while -80 now fits and is kept.
    EXPECT_EQ(old->settings.brightness_contrast.brightness, 100);
    EXPECT_EQ(old->settings.brightness_contrast.contrast, -80);
    EXPECT_TRUE(old->settings.brightness_contrast.use_legacy);
    // Brightness has to be an integer: a floating-point 20 is refused and not rounded, unlike the
    // numbers in the artboard descriptors.
    EXPECT_FALSE(parse_photoshop_brightness_contrast_descriptor(
        descriptor_block({{"Brgh", double_value(20)}, {"Cntr", long_value(0)}})));
    // Brightness and contrast are both required; a missing contrast does not default to 0.
    EXPECT_FALSE(parse_photoshop_brightness_contrast_descriptor(descriptor_block({{"Brgh", long_value(20)}})));
}

TEST(PsdBrightnessContrastBlocks, WhatIsWrittenForLayersWithAndWithoutKeptBlocks) {
    const std::vector<UnknownPsdBlock> none;
    const BrightnessContrastAdjustment modern{30, 200, false};
    // For modern settings the old block is eight zero bytes, and the real values go into the
    // descriptor written next to it.
    EXPECT_EQ(photoshop_brightness_contrast_payload(modern, none), Bytes(8, 0));
    const auto fresh = photoshop_brightness_contrast_descriptor_payload(modern, none);
    ASSERT_TRUE(fresh);
    // The exact length pins down the set of items, and an odd number shows that this descriptor is
    // not padded.
    EXPECT_EQ(fresh->size(), 131u);
    const auto read = parse_photoshop_brightness_contrast_descriptor(*fresh);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->settings.brightness_contrast.brightness, 30);
    EXPECT_EQ(read->settings.brightness_contrast.contrast, 100);
    // This reader serves here as a general way to get at the raw descriptor, since the parsed
    // settings have no member for "means".
    const auto means = read_black_white_descriptor(*fresh);
    ASSERT_TRUE(means);
    EXPECT_EQ(descriptor_value(*means, "means")->integer, 127);

    const BrightnessContrastAdjustment legacy{-20, 40, true};
    // -20 is 0xffec, and the third word is the same 127 that a fresh descriptor stores as "means".
    EXPECT_EQ(photoshop_brightness_contrast_payload(legacy, none), (Bytes{0xff, 0xec, 0, 40, 0, 127, 0, 0}));
    // Legacy settings fit into the old block completely, so no descriptor is written for them.
    EXPECT_FALSE(photoshop_brightness_contrast_descriptor_payload(legacy, none));

    // Read with both blocks and unchanged: both come back as they were.
    const Bytes brit = {0, 20, 0xff, 0xf6, 0, 127, 0, 0, 9};
    const Bytes cged = descriptor_block({{"Brgh", long_value(20)},
                                         {"Cntr", long_value(-10)},
                                         {"means", long_value(99)},
                                         {"Auto", bool_value(true)}});
    const std::vector<UnknownPsdBlock> both = {kept("brit", brit), kept("CgEd", cged)};
    // The kept block returns with its ninth byte, although modern settings without a kept block
    // would have given eight zeros.
    EXPECT_EQ(photoshop_brightness_contrast_payload({20, -10, false}, both), brit);
    EXPECT_EQ(photoshop_brightness_contrast_descriptor_payload({20, -10, false}, both), cged);
    // Changed: the descriptor is written anew and keeps "means" and "Auto".
    const auto changed = photoshop_brightness_contrast_descriptor_payload({21, -10, false}, both);
    ASSERT_TRUE(changed);
    const auto object = read_black_white_descriptor(*changed);
    ASSERT_TRUE(object);
    EXPECT_EQ(descriptor_value(*object, "means")->integer, 99);
    EXPECT_TRUE(descriptor_value(*object, "Auto")->boolean);
    // A change of brightness from 20 to 21 is enough to stop the reuse of the old block: it
    // becomes eight zeros and loses its extra byte.
    EXPECT_EQ(photoshop_brightness_contrast_payload({21, -10, false}, both), Bytes(8, 0));
}

TEST(PsdVibranceBlock, ReadingAndTheColourAndVibranceVariant) {
    const Bytes plain = descriptor_block({{"vibrance", long_value(130)}, {"Strt", long_value(-10)}});
    const auto read = parse_photoshop_vibrance_adjustment(plain);
    ASSERT_TRUE(read);
    // The vibrance of 130 is clamped to 100.
    EXPECT_EQ(read->vibrance.vibrance, 100);
    EXPECT_EQ(read->vibrance.saturation, -10);
    EXPECT_FALSE(read->vibrance.color_and_vibrance);
    EXPECT_FALSE(photoshop_vibrance_block_is_color_and_vibrance(plain));
    // The item "useLegacy" marks the colour and vibrance variant even when its value is false. The
    // other items may be missing altogether.
    const auto modern = parse_photoshop_vibrance_adjustment(descriptor_block({{"useLegacy", bool_value(false)}}));
    ASSERT_TRUE(modern);
    EXPECT_TRUE(modern->vibrance.color_and_vibrance);

    // An unknown item makes the block unreadable as settings but marks it as the newer variant, so
    // the two functions answer different questions and a failed parse does not mean that the
    // variant is unknown.
    const Bytes extra = descriptor_block({{"vibrance", long_value(10)}, {"anything", long_value(1)}});
    EXPECT_FALSE(parse_photoshop_vibrance_adjustment(extra));
    EXPECT_TRUE(photoshop_vibrance_block_is_color_and_vibrance(extra));
    // The item name is known, but a floating-point tint is refused, as the values must be
    // integers.
    const Bytes wrong_type = descriptor_block({{"tint", double_value(3)}});
    EXPECT_FALSE(parse_photoshop_vibrance_adjustment(wrong_type));
    EXPECT_FALSE(photoshop_vibrance_block_is_color_and_vibrance(Bytes{0, 0, 0, 16, 1}));
}

TEST(PsdVibranceBlock, WrittenWithOnlyTheNonzeroItems) {
    // With no items the payload ends after the count, at byte 22, and is padded to 24.
    EXPECT_EQ(photoshop_vibrance_payload(VibranceAdjustment{}).size(), 24u);
    const Bytes written = photoshop_vibrance_payload(VibranceAdjustment{10, 0, 0, -5, false});
    EXPECT_EQ(written.size() % 4, 0u);
    // The item count is a 32-bit number at byte 18, so its high half is checked here and its low
    // half at byte 20.
    EXPECT_EQ(i16_at(written, 18), 0);
    EXPECT_EQ(i16_at(written, 20), 2) << "item count";
    const std::string text(written.begin(), written.end());
    // Keys are stored as plain characters, so their order can be checked by searching the bytes. A
    // missing "tint" would give npos and fail; a missing "vibrance" would pass here but is caught
    // by the value read back below.
    EXPECT_LT(text.find("tint"), text.find("vibrance"));
    EXPECT_EQ(text.find("Strt"), std::string::npos);
    const auto read = parse_photoshop_vibrance_adjustment(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vibrance.vibrance, 10);
    EXPECT_EQ(read->vibrance.tint, -5);

    // The members run vibrance, saturation, temperature, tint and then the variant flag.
    const VibranceAdjustment all{-20, 30, 40, -50, true};
    const auto again = parse_photoshop_vibrance_adjustment(photoshop_vibrance_payload(all));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->vibrance.saturation, 30);
    EXPECT_EQ(again->vibrance.temperature, 40);
    EXPECT_TRUE(again->vibrance.color_and_vibrance);
    // The items match the settings above but stand in another order than the writer's, which puts
    // tint before vibrance. Getting the same bytes back therefore shows reuse and not an identical
    // rebuild.
    const UnknownPsdBlock base = kept("vibA", descriptor_block({{"Strt", long_value(30)},
                                                                 {"vibrance", long_value(-20)},
                                                                 {"temperature", long_value(40)},
                                                                 {"tint", long_value(-50)},
                                                                 {"useLegacy", bool_value(false)}}));
    EXPECT_EQ(photoshop_vibrance_payload(all, &base), base.payload);
}

TEST(PsdAdjustmentPlaceholderValues, ReadFromTheKeptBlockWithDefaults) {
    Layer grain(1, "Grain", LayerKind::pixel);
    // The values to look for are chosen by this metadata entry, not by the layer's kind, which is
    // plain pixel here.
    grain.metadata()["velmor.adjustment.placeholder_kind"] = "grain";
    EXPECT_TRUE(adjustment_placeholder_values(grain).empty()) << "no block";
    // Of the expected items one is stored correctly, one has the wrong type and one is left out.
    grain.unknown_psd_blocks().push_back(kept("grnA", descriptor_block({{"grainAmount", long_value(12)},
                                                                        {"grainRoughness", double_value(3)}})));
    const std::vector<AdjustmentPlaceholderValue> values = adjustment_placeholder_values(grain);
    // Three values come back whatever the block holds, with defaults filling the gaps: 25 for the
    // item left out and 50 for the one of the wrong type.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, "grainAmount");
    EXPECT_EQ(values[0].value, 12);
    EXPECT_EQ(values[1].value, 25);
    EXPECT_EQ(values[2].value, 50) << "a value of another type counts as missing";

    Layer other(2, "Other", LayerKind::pixel);
    other.metadata()["velmor.adjustment.placeholder_kind"] = "clarity_dehaze";
    // Three bytes cannot even hold the version word. An unreadable block gives an empty list, not
    // a list of defaults, the same answer as having no block at all.
    other.unknown_psd_blocks().push_back(kept("clrd", Bytes{1, 2, 3}));
    EXPECT_TRUE(adjustment_placeholder_values(other).empty());
}

}  // namespace
}  // namespace velmor::psd
