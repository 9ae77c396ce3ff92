/*
 * Covers the Blend If settings of a layer from stored bytes to blending weights.
 * decode_layer_blend_if turns a payload into four channels with two ranges each, and
 * encode_layer_blend_if writes them back in a 40-byte form, so the two are checked against each
 * other as well as against fixed bytes. The factor tests then take such settings and a colour and
 * compare the weight as a float, as a byte and for unrounded deep colours. Helpers build payloads
 * and single-range settings, with everything not set left at the identity.
 */
#include "core/color/blend_if.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four values are black_low, black_high, white_low and white_high. With both black values at 0
// and both white values at 255, no level from 0 to 255 is faded or cut.
constexpr BlendIfThresholds kIdentity{0, 0, 255, 255};

// Adds whole 4-byte ranges, so the result has exactly the asked size only for multiples of 4: 32
// gives eight ranges and 36 gives nine. Another size would be rounded up to the next multiple.
Bytes identity_payload(std::size_t size) {
    Bytes out;
    while (out.size() < size) {
        out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
    return out;
}

// Bytes 0..31 hold 0, 1, ..., 31: every range is ordered and each field is
// told apart by its value.
Bytes counting_ranges() {
    Bytes out(32);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(i);
    }
    return out;
}

// Changes one of the eight ranges and leaves the other seven at the identity, so a test can blame
// a result on that range. Channels 0 to 3 are gray, red, green and blue; the index is not checked
// here.
LayerBlendIf with_range(int channel, bool underlying, BlendIfThresholds t) {
    LayerBlendIf b;
    (underlying ? b.channels[channel].underlying_layer : b.channels[channel].this_layer) = t;
    return b;
}

// Returns the text of the exception, or a fixed phrase when nothing is thrown, so both outcomes
// can be compared as strings. An exception of another type is not caught and fails the calling
// test.
std::string thrown_message(const LayerBlendIf& b, const Bytes& current) {
    try {
        (void)encode_layer_blend_if(b, current);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no exception";
}

// --- Value types ---

TEST(BlendIfTypes, DefaultsAreTheIdentity) {
    EXPECT_EQ(BlendIfThresholds{}, kIdentity);
    EXPECT_TRUE(blend_if_is_identity(LayerBlendIf{}));
    EXPECT_EQ(DecodedLayerBlendIf{}.status, BlendIfPayloadStatus::absent);
    // A single value one step off, in the last channel's underlying range, is enough to lose the
    // identity. The next check does the same at the other end, in the first range.
    EXPECT_FALSE(blend_if_is_identity(with_range(3, true, {0, 0, 254, 255})));
    EXPECT_FALSE(blend_if_is_identity(with_range(0, false, {1, 1, 255, 255})));
}

// A range is valid when black_low <= black_high <= white_low <= white_high. Equal neighbours are
// allowed, so 7, 7, 7, 7 passes, while 0, 50, 40, 255 fails on the middle pair even though each
// black and white pair is ordered by itself.
TEST(BlendIfTypes, ThresholdOrder) {
    struct Case {
        BlendIfThresholds t;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0, 255, 255}, true},    {{7, 7, 7, 7}, true},       {{0, 50, 40, 255}, false},
        {{200, 100, 255, 255}, false}, {{0, 0, 254, 255}, true}, {{0, 0, 200, 100}, false},
        {{10, 20, 30, 40}, true},    {{1, 0, 255, 255}, false},
    };
    for (const Case& c : cases) {
        // The casts make the stream print numbers; a std::uint8_t would be printed as a character.
        EXPECT_EQ(blend_if_thresholds_are_valid(c.t), c.valid)
            << int(c.t.black_low) << " " << int(c.t.black_high) << " " << int(c.t.white_low) << " "
            << int(c.t.white_high);
    }
}

// --- Decoding ---

TEST(BlendIfDecode, EmptyPayloadIsAbsent) {
    // An empty payload has its own status, so callers can tell a layer with no stored setting from
    // one whose bytes could not be read, although both give the identity.
    const DecodedLayerBlendIf d = decode_layer_blend_if({});
    EXPECT_EQ(d.status, BlendIfPayloadStatus::absent);
    EXPECT_TRUE(blend_if_is_identity(d.blend_if));
}

TEST(BlendIfDecode, FieldsFollowThePayloadOrder) {
    Bytes payload = counting_ranges();
    // The same 32 bytes must decode alike with no tail and with a tail of two identity ranges,
    // which makes 40 bytes.
    for (const Bytes& tail : {Bytes{}, Bytes{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}}) {
        Bytes p = payload;
        p.insert(p.end(), tail.begin(), tail.end());
        const DecodedLayerBlendIf d = decode_layer_blend_if(p);
        ASSERT_EQ(d.status, BlendIfPayloadStatus::decoded) << p.size();
        for (int c = 0; c < 4; ++c) {
            // Each channel takes 8 bytes, this layer's range first and the underlying one after
            // it. For channel 2 the base is 16, so the bytes 16 to 19 belong to this layer and 20
            // to 23 to the underlying layer. Because each byte equals its own offset, a swapped
            // field shows up as a wrong number.
            const auto base = static_cast<std::uint8_t>(8 * c);
            const BlendIfThresholds own{base, std::uint8_t(base + 1), std::uint8_t(base + 2),
                                        std::uint8_t(base + 3)};
            const BlendIfThresholds below{std::uint8_t(base + 4), std::uint8_t(base + 5),
                                          std::uint8_t(base + 6), std::uint8_t(base + 7)};
            EXPECT_EQ(d.blend_if.channels[c].this_layer, own) << c;
            EXPECT_EQ(d.blend_if.channels[c].underlying_layer, below) << c;
        }
    }
}

TEST(BlendIfDecode, OtherShapesAreUnsupportedIdentity) {
    const Bytes ranges = counting_ranges();
    std::vector<Bytes> payloads;
    // resize cuts the 32 bytes short or pads them with zeros. The lengths 32 and 40 are left out
    // because they can be valid; 36 and 48 show that being a multiple of 4 is not enough.
    for (std::size_t n : {1, 4, 8, 31, 33, 36, 39, 41, 48, 64}) {
        Bytes p = ranges;
        p.resize(n, 0x00);
        payloads.push_back(p);
    }
    // 40 bytes whose tail is not two identity ranges.
    for (const Bytes& tail : {Bytes{0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFF},
                              Bytes{0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF},
                              Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}) {
        Bytes p = ranges;
        p.insert(p.end(), tail.begin(), tail.end());
        payloads.push_back(p);
    }
    // An unsupported payload must give the plain identity and keep nothing of the ranges, even
    // when the first 32 bytes would be valid by themselves.
    for (const Bytes& p : payloads) {
        const DecodedLayerBlendIf d = decode_layer_blend_if(p);
        EXPECT_EQ(d.status, BlendIfPayloadStatus::unsupported) << p.size();
        EXPECT_TRUE(blend_if_is_identity(d.blend_if)) << p.size();
    }
}

TEST(BlendIfDecode, AnyUnorderedRangeGivesUnsupportedIdentity) {
    // Each of the eight ranges in turn made unordered, in both payload forms.
    for (int range = 0; range < 8; ++range) {
        for (std::size_t size : {32, 40}) {
            Bytes p = identity_payload(size);
            p[0] = 5;  // a valid non-identity gray this-layer range before it
            p[1] = 6;
            // Ranges are 4 bytes apart, so range 3, red's underlying one, starts at byte 12. The
            // 200 and 100 written there put black_low above black_high. For range 0 they replace
            // the 5 and 6 set just before.
            const std::size_t at = static_cast<std::size_t>(range) * 4;
            p[at + 0] = 200;
            p[at + 1] = 100;
            const DecodedLayerBlendIf d = decode_layer_blend_if(p);
            EXPECT_EQ(d.status, BlendIfPayloadStatus::unsupported) << range << " " << size;
            EXPECT_TRUE(blend_if_is_identity(d.blend_if)) << range << " " << size;
        }
    }
    // The red this-layer range (200, 100, 255, 255) behind good gray ranges.
    Bytes p = identity_payload(40);
    p[0] = 10;
    p[1] = 20;
    p[8] = 200;
    p[9] = 100;
    EXPECT_EQ(decode_layer_blend_if(p).status, BlendIfPayloadStatus::unsupported);
}

// --- Encoding ---

TEST(BlendIfEncode, IdentityOverEmptyStaysEmpty) {
    // A layer that had no payload and still has no setting must not gain one, so the result is
    // empty and not 40 identity bytes.
    EXPECT_TRUE(encode_layer_blend_if(LayerBlendIf{}, {}).empty());
}

TEST(BlendIfEncode, IdentityOverAnyPayloadIsWrittenInFull) {
    Bytes forty = counting_ranges();
    forty.insert(forty.end(), {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF});
    // Once a payload exists it is never dropped: the identity is written over it as 40 bytes,
    // whether the old bytes were valid, held other ranges or were only three bytes long.
    for (const Bytes& current : {identity_payload(32), counting_ranges(), forty, Bytes{1, 2, 3}}) {
        EXPECT_EQ(encode_layer_blend_if(LayerBlendIf{}, current), identity_payload(40)) << current.size();
    }
}

TEST(BlendIfEncode, WritesTheRangesThenAnIdentityTail) {
    LayerBlendIf b;
    b.channels[0].this_layer = {0, 0, 128, 192};
    b.channels[1].underlying_layer = {10, 20, 230, 240};
    b.channels[3].this_layer = {1, 2, 3, 4};
    const Bytes expected = {
        0, 0, 128, 192, 0,  0,  255, 255,  // gray
        0, 0, 255, 255, 10, 20, 230, 240,  // red
        0, 0, 255, 255, 0,  0,  255, 255,  // green
        1, 2, 3,   4,   0,  0,  255, 255,  // blue
        0, 0, 255, 255, 0,  0,  255, 255,  // the two extra ranges
    };
    // A 40-byte payload with another tail is not built on: its tail goes.
    Bytes foreign_tail = identity_payload(32);
    foreign_tail.insert(foreign_tail.end(), {9, 9, 9, 9, 9, 9, 9, 9});
    // The result must depend on the new setting alone, so the old payloads range from none at all
    // to one of unsupported length, 36 bytes of 7, and must all lead to the same 40 bytes.
    for (const Bytes& current : {Bytes{}, identity_payload(40), counting_ranges(), Bytes(36, 7), foreign_tail}) {
        EXPECT_EQ(encode_layer_blend_if(b, current), expected) << current.size();
    }
}

// The check runs whether or not a payload exists already, and the loop puts a bad white pair, 200
// above 100, in each of the eight positions in turn. The ordered range in between must pass, which
// shows that the exception comes from the order and not from a changed value.
TEST(BlendIfEncode, UnorderedRangeThrowsWithoutResult) {
    const LayerBlendIf green_below = with_range(2, true, {0, 50, 40, 255});
    EXPECT_EQ(thrown_message(green_below, {}), "Blend If thresholds must remain ordered");
    EXPECT_EQ(thrown_message(green_below, identity_payload(40)), "Blend If thresholds must remain ordered");
    EXPECT_EQ(thrown_message(with_range(0, false, {0, 0, 254, 255}), {}), "no exception");
    for (int channel = 0; channel < 4; ++channel) {
        for (bool underlying : {false, true}) {
            EXPECT_THROW((void)encode_layer_blend_if(with_range(channel, underlying, {0, 0, 200, 100}), {}),
                         std::invalid_argument);
        }
    }
}

TEST(BlendIfEncode, RoundTripsAreByteExact) {
    // The fixed seed makes a failing trial repeatable on the same standard library. The
    // distributions may draw other numbers with another library, so no expected value may rest on
    // them.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 2);
    for (int trial = 0; trial < 500; ++trial) {
        LayerBlendIf b;
        for (BlendIfChannelRanges& ch : b.channels) {
            for (BlendIfThresholds* t : {&ch.this_layer, &ch.underlying_layer}) {
                if (coin(rng) == 0) {
                    continue;  // keep many ranges at the identity
                }
                std::array<std::uint8_t, 4> v{};
                for (auto& x : v) {
                    x = static_cast<std::uint8_t>(byte(rng));
                }
                // Random bytes are rarely in order, and the encoder throws on unordered ranges, so
                // they are sorted before use.
                std::sort(v.begin(), v.end());
                *t = {v[0], v[1], v[2], v[3]};
            }
        }
        // The old payload must not be empty here. If a trial left all eight ranges at the
        // identity, encoding over an empty payload would return no bytes and the size check would
        // fail.
        const Bytes payload = encode_layer_blend_if(b, identity_payload(40));
        ASSERT_EQ(payload.size(), 40U);
        const DecodedLayerBlendIf d = decode_layer_blend_if(payload);
        ASSERT_EQ(d.status, BlendIfPayloadStatus::decoded);
        EXPECT_EQ(d.blend_if, b);
        EXPECT_EQ(encode_layer_blend_if(d.blend_if, payload), payload);
        // The 32-byte form reads the same and comes back as 40 bytes.
        const Bytes short_form(payload.begin(), payload.begin() + 32);
        EXPECT_EQ(decode_layer_blend_if(short_form).blend_if, b);
        // Encoding over the short form must give the full 40 bytes again, so a 32-byte payload
        // changes its length on the first write but not its meaning.
        EXPECT_EQ(encode_layer_blend_if(b, short_form), payload);
    }
}

TEST(BlendIfPayload, ReportsNonIdentityOrUnsupported) {
    Bytes unordered = identity_payload(40);
    unordered[0] = 9;
    unordered[1] = 3;
    Bytes gray_range = identity_payload(32);
    // Byte 2 is white_low of this layer's gray range, which becomes 0, 0, 128, 255: ordered, but
    // no longer the identity.
    gray_range[2] = 128;
    struct Case {
        Bytes payload;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {identity_payload(32), false},
        {identity_payload(40), false},
        {gray_range, true},
        {counting_ranges(), true},
        {identity_payload(36), true},
        {unordered, true},
    };
    // Unreadable payloads count as true together with real settings, so a caller that acts on
    // false never skips bytes it could not interpret.
    for (const Case& c : cases) {
        EXPECT_EQ(blend_if_payload_has_non_identity_or_unsupported(c.payload), c.expected) << c.payload.size();
    }
}

// --- 8-bit factors ---

static_assert(blend_if_gray_value({255, 255, 255}) == 255);
// Evaluated by the compiler, so these lines also keep both functions usable in constant
// expressions.
static_assert(blend_if_gray_value({255, 0, 0}) == 76);
static_assert(blend_if_threshold_factor({10, 10, 255, 255}, 10) == 1.0F);

// On the fade-in the factor is (v - black_low + 1) / (black_high - black_low + 1), so 15 in 10 to
// 20 gives 6 / 11. On the fade-out it is (white_high - v + 1) / (white_high - white_low + 1), so
// 129 in 128 to 192 gives 64 / 65. The added 1 keeps the outer threshold itself above 0: 192 still
// gives 1 / 65 and 193 gives 0.
TEST(BlendIfFactor, ThresholdFactorTable) {
    struct Case {
        BlendIfThresholds t;
        int v;
        float expected;
    };
    const Case cases[] = {
        {kIdentity, 0, 1.0F},
        {kIdentity, 255, 1.0F},
        {{0, 0, 128, 192}, 128, 1.0F},
        {{0, 0, 128, 192}, 129, 64.0F / 65.0F},
        {{0, 0, 128, 192}, 192, 1.0F / 65.0F},
        {{0, 0, 128, 192}, 193, 0.0F},
        {{10, 10, 255, 255}, 9, 0.0F},
        {{10, 10, 255, 255}, 10, 1.0F},
        {{10, 20, 255, 255}, 10, 1.0F / 11.0F},
        {{10, 20, 255, 255}, 15, 6.0F / 11.0F},
        {{10, 20, 255, 255}, 19, 10.0F / 11.0F},
        {{10, 20, 255, 255}, 20, 1.0F},
        {{0, 255, 255, 255}, 0, 1.0F / 256.0F},
        {{0, 255, 255, 255}, 254, 255.0F / 256.0F},
        {{0, 255, 255, 255}, 255, 1.0F},
        {{0, 0, 0, 255}, 1, 255.0F / 256.0F},
        {{50, 50, 50, 50}, 49, 0.0F},
        {{50, 50, 50, 50}, 50, 1.0F},
        {{50, 50, 50, 50}, 51, 0.0F},
        {{0, 0, 200, 255}, 201, 55.0F / 56.0F},
        {{0, 0, 200, 255}, 255, 1.0F / 56.0F},
        // Unordered ranges never divide by zero or leave 0..1.
        {{200, 100, 255, 255}, 150, 0.0F},
        {{200, 100, 255, 255}, 220, 1.0F},
        {{0, 0, 200, 100}, 150, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_if_threshold_factor(c.t, static_cast<std::uint8_t>(c.v)), c.expected)
            << int(c.t.black_low) << " " << int(c.t.black_high) << " " << int(c.t.white_low) << " "
            << int(c.t.white_high) << " at " << c.v;
    }
}

// Weights of 0.299, 0.59 and 0.111 fit every row. For 15, 200, 100 they give 4.485 + 118 + 11.1 =
// 133.585, which rounds to 134.
TEST(BlendIfFactor, GrayValueUsesItsOwnWeights) {
    struct Case {
        RgbColor c;
        int gray;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0},     {{255, 255, 255}, 255}, {{255, 0, 0}, 76},     {{0, 255, 0}, 150},
        {{0, 0, 255}, 28},  {{128, 128, 128}, 128}, {{8, 0, 28}, 6},       // 5.5 rounds up
        {{15, 200, 100}, 134},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_if_gray_value(c.c), c.gray) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
    }
}

// Combines a gray fade-out and a red fade-in on this layer with a hard cut above 100 on the
// underlying green, so the source and underlying factors of one colour can differ.
LayerBlendIf mixed_setting() {
    LayerBlendIf b;
    b.channels[0].this_layer = {0, 0, 128, 192};
    b.channels[1].this_layer = {10, 20, 255, 255};
    b.channels[2].underlying_layer = {0, 0, 100, 100};
    return b;
}

// The steps of 15 reach both 0 and 255. The deep variants are included in both domains, since the
// identity must give exactly 1 there too, without any error left from encoding.
TEST(BlendIfFactor, IdentityPassesEverything) {
    const LayerBlendIf id;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const RgbColor c{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                ASSERT_EQ(blend_if_source_factor(id, c), 1.0F);
                ASSERT_EQ(blend_if_underlying_factor(id, c), 1.0F);
                ASSERT_EQ(blend_if_source_alpha_byte(id, c), 255);
                ASSERT_EQ(blend_if_underlying_alpha_byte(id, c), 255);
                const std::array<float, 3> deep{float(r), float(g), float(b)};
                for (DeepDomain d : {DeepDomain::display, DeepDomain::linear}) {
                    ASSERT_EQ(blend_if_source_factor_deep(id, deep, d), 1.0F);
                    ASSERT_EQ(blend_if_underlying_factor_deep(id, deep, d), 1.0F);
                }
            }
        }
    }
}

// Range factors are multiplied, but the byte path floors each weight first. For 15, 200, 100 the
// weights 59 / 65 and 6 / 11 become 231 and 139, and 231 * 139 / 255 floors to 125, where the
// float product times 255 would give 126.
TEST(BlendIfFactor, ColourFactorsTable) {
    LayerBlendIf gray_only;
    gray_only.channels[0].this_layer = {0, 0, 128, 192};
    // Green 2 has gray 1, so the weights 2 / 256 and 3 / 256 become the bytes 1 and 2. Their
    // product over 255 floors to 0 while the float factor stays above 0.
    LayerBlendIf cut_early;  // the integer path floors small weights to 0
    cut_early.channels[0].this_layer = {0, 255, 255, 255};
    cut_early.channels[2].this_layer = {0, 255, 255, 255};
    const LayerBlendIf blue_fade = with_range(3, false, {0, 0, 10, 20});
    struct Case {
        LayerBlendIf b;
        RgbColor c;
        float source;
        int source_byte;
        float underlying;
        int underlying_byte;
    };
    const Case cases[] = {
        // gray 134 on the fade-out ramp, red 15 on the fade-in ramp.
        {mixed_setting(), {15, 200, 100}, (59.0F / 65.0F) * (6.0F / 11.0F), 125, 0.0F, 0},
        {mixed_setting(), {128, 128, 128}, 1.0F, 255, 0.0F, 0},
        {mixed_setting(), {128, 100, 128}, 1.0F, 255, 1.0F, 255},
        {mixed_setting(), {9, 0, 0}, 0.0F, 0, 1.0F, 255},
        {mixed_setting(), {255, 255, 255}, 0.0F, 0, 0.0F, 0},
        {gray_only, {129, 129, 129}, 64.0F / 65.0F, 251, 1.0F, 255},
        {gray_only, {192, 192, 192}, 1.0F / 65.0F, 3, 1.0F, 255},
        {gray_only, {193, 193, 193}, 0.0F, 0, 1.0F, 255},
        {cut_early, {0, 2, 0}, (2.0F / 256.0F) * (3.0F / 256.0F), 0, 1.0F, 255},
        {cut_early, {255, 255, 255}, 1.0F, 255, 1.0F, 255},
        {blue_fade, {0, 0, 15}, 6.0F / 11.0F, 139, 1.0F, 255},
        {blue_fade, {0, 0, 21}, 0.0F, 0, 1.0F, 255},
    };
    for (const Case& c : cases) {
        const std::string where =
            std::to_string(c.c.r) + "," + std::to_string(c.c.g) + "," + std::to_string(c.c.b);
        EXPECT_EQ(blend_if_source_factor(c.b, c.c), c.source) << where;
        EXPECT_EQ(blend_if_source_alpha_byte(c.b, c.c), c.source_byte) << where;
        EXPECT_EQ(blend_if_underlying_factor(c.b, c.c), c.underlying) << where;
        EXPECT_EQ(blend_if_underlying_alpha_byte(c.b, c.c), c.underlying_byte) << where;
    }
}

TEST(BlendIfFactor, AlphaByteWeightsAreFloored) {
    // Every fade-in fraction num/den: the red range (0, den - 1, 255, 255)
    // at red = num - 1, with the other ranges passing 255.
    for (int den = 2; den <= 256; ++den) {
        const LayerBlendIf b = with_range(1, false, {0, std::uint8_t(den - 1), 255, 255});
        // Stopping before den keeps red below black_high, so each sample lies on the ramp. With
        // den 11 and num 6, red is 5 and the byte is 255 * 6 / 11 = 139. Multiplying before
        // dividing matters, since num / den alone would be 0 in integers.
        for (int num = 1; num < den; ++num) {
            const RgbColor c{std::uint8_t(num - 1), 0, 0};
            ASSERT_EQ(blend_if_source_alpha_byte(b, c), 255 * num / den) << num << "/" << den;
        }
    }
}

// --- Deep factors ---

TEST(BlendIfDeepFactor, DisplayDomainTable) {
    LayerBlendIf red_ramp;  // no ramp at the black end: only the tolerance
    // Unrounded values may pass a threshold by up to half a level. At 9.6 the factor is 9.6 - 10 +
    // 1 = 0.6, but 9.4 is more than half a level below 10 and gives 0. At the white end 254.4
    // gives 0.6 / 5 and 254.6 gives 0.
    red_ramp.channels[1].this_layer = {10, 10, 250, 254};
    struct Case {
        LayerBlendIf b;
        std::array<float, 3> c;
        float expected;
    };
    const Case cases[] = {
        // Gray is not rounded: 133.585 on the ramp (192 - g + 1) / 65.
        {mixed_setting(), {15.0F, 200.0F, 100.0F}, (59.415F / 65.0F) * (6.0F / 11.0F)},
        {red_ramp, {9.6F, 0.0F, 0.0F}, 0.6F},
        {red_ramp, {9.4F, 0.0F, 0.0F}, 0.0F},
        {red_ramp, {10.0F, 0.0F, 0.0F}, 1.0F},
        {red_ramp, {250.0F, 0.0F, 0.0F}, 1.0F},
        {red_ramp, {254.4F, 0.0F, 0.0F}, 0.6F / 5.0F},
        {red_ramp, {254.6F, 0.0F, 0.0F}, 0.0F},
        // Values outside 0..255 are clamped first.
        {red_ramp, {300.0F, 0.0F, 0.0F}, 0.0F},
        {red_ramp, {-5.0F, 0.0F, 0.0F}, 0.0F},
        {red_ramp, {std::numeric_limits<float>::quiet_NaN(), 0.0F, 0.0F}, 0.0F},
        {with_range(1, false, {0, 0, 255, 255}), {-5.0F, 0.0F, 0.0F}, 1.0F},
        {with_range(1, false, {0, 0, 200, 255}), {600.0F, 0.0F, 0.0F}, 1.0F / 56.0F},
        {with_range(3, false, {0, 0, 10, 20}), {0.0F, 0.0F, 15.0F}, 6.0F / 11.0F},
        {with_range(2, true, {0, 0, 10, 20}), {0.0F, 15.0F, 0.0F}, 1.0F},  // the other side
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(blend_if_source_factor_deep(c.b, c.c, DeepDomain::display), c.expected, 1e-5F)
            << c.c[0] << "," << c.c[1] << "," << c.c[2];
    }
}

TEST(BlendIfDeepFactor, LinearDomainEncodesFirst) {
    LayerBlendIf b;
    // The thresholds apply to encoded values, so linear 0.5 is first turned into 6.46 and then
    // gives 2.46 / 6 = 0.41. Compared without encoding, it would lie below 5 and give 0.
    b.channels[1].underlying_layer = {5, 10, 200, 250};
    struct Case {
        float linear_red;
        float expected;
    };
    const Case cases[] = {
        {0.0F, 0.0F},
        // 0.5 / 255 lies on the straight toe: 12.92 × 0.5 = 6.46.
        {0.5F, (6.46F - 5.0F + 1.0F) / 6.0F},
        // 255 × 0.2140411 is the linear value of encoded 0.5, i.e. 127.5.
        {255.0F * 0.21404114F, 1.0F},
        {255.0F, 0.0F},   // white encodes to 255, above 250.5
        {1000.0F, 0.0F},  // HDR values clamp to white
        {std::numeric_limits<float>::quiet_NaN(), 0.0F},  // read as black, not passed
    };
    for (const Case& c : cases) {
        const std::array<float, 3> colour{c.linear_red, 0.0F, 0.0F};
        EXPECT_NEAR(blend_if_underlying_factor_deep(b, colour, DeepDomain::linear), c.expected, 1e-4F)
            << c.linear_red;
        // The range was set on the underlying side, so the source factor must stay exactly 1, even
        // for the NaN and HDR rows.
        EXPECT_EQ(blend_if_source_factor_deep(b, colour, DeepDomain::linear), 1.0F);
    }
    // A linear gray whose encoded value sits on the gray fade-out ramp.
    LayerBlendIf gray;
    gray.channels[0].this_layer = {0, 0, 100, 164};
    // Three equal channels keep the gray at 127.5 after encoding, so the expected factor is 37.5 /
    // 65, about 0.577.
    const std::array<float, 3> mid{255.0F * 0.21404114F, 255.0F * 0.21404114F, 255.0F * 0.21404114F};
    EXPECT_NEAR(blend_if_source_factor_deep(gray, mid, DeepDomain::linear), (164.0F - 127.5F + 1.0F) / 65.0F,
                1e-4F);
}

TEST(BlendIfDeepFactor, IntegerDisplayColoursMatchTheEightBitFactor) {
    // Without a gray range (the deep gray is not rounded) the two paths agree
    // bit for bit on integer values.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 200; ++trial) {
        LayerBlendIf b;
        // Starts at 1 to leave gray at the identity. With a gray range, the deep path would use
        // 133.585 where the 8-bit path uses 134, and the exact comparison below would fail.
        for (int ch = 1; ch < 4; ++ch) {
            std::array<std::uint8_t, 4> v{};
            for (auto& x : v) {
                x = static_cast<std::uint8_t>(byte(rng));
            }
            std::sort(v.begin(), v.end());
            b.channels[ch].this_layer = {v[0], v[1], v[2], v[3]};
        }
        for (int i = 0; i < 64; ++i) {
            const RgbColor c{std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(byte(rng))};
            const std::array<float, 3> deep{float(c.r), float(c.g), float(c.b)};
            ASSERT_EQ(blend_if_source_factor_deep(b, deep, DeepDomain::display), blend_if_source_factor(b, c));
        }
    }
}

}  // namespace
}  // namespace velmor
