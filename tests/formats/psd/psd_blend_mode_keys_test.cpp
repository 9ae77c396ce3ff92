/*
 * Checks how blend modes translate to and from PSD keys, how descriptor names are read, which
 * modes 32-bit saves keep, and how layer locks map to a protection word. Tables pair inputs with
 * expected results, and the input is streamed so a failing row identifies itself. Some tests build
 * modes from plain integers, which ties them to the numeric values of BlendMode.
 * ScopedLinearDescriptorColors is the state that carries across calls: it changes what
 * writable_layer_blend_mode returns while an instance is alive.
 */
#include "formats/psd/blend_mode_keys.h"

#include "formats/psd/descriptor_items.h"

#include "core/model/layer.h"
#include "core/model/layer_locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// The text needs at least four characters because indexes 0 to 3 are read unchecked; short keys
// are padded with spaces, as in "H   ".
FourCharKey key(const char* text) {
    return {text[0], text[1], text[2], text[3]};
}

BlendMode mode(int value) {
    return static_cast<BlendMode>(value);
}

TEST(PsdBlendModeKeys, WrittenKeysReadBack) {
    // A key's position is the numeric value of its mode, so "pass" is 0 and "diss" is 27;
    // reordering the enumerators shifts the table.
    const std::vector<std::string> keys = {
        "pass", "norm", "mul ", "scrn", "over", "dark", "lite", "div ", "idiv", "hLit",
        "sLit", "diff", "lbrn", "pLit", "sat ", "lum ", "smud", "hue ", "colr", "lddg",
        "fsub", "fdiv", "vLit", "lLit", "hMix", "dkCl", "lgCl", "diss",
    };
    ASSERT_EQ(keys.size(), 28u);
    for (int value = 0; value < 28; ++value) {
        const FourCharKey written = blend_mode_key(mode(value));
        EXPECT_EQ(key_string(written), keys[static_cast<std::size_t>(value)]) << value;
        // Reading back must return the same mode, so no two of these modes can share a key.
        EXPECT_EQ(blend_mode_from_key(written), mode(value)) << value;
    }
    for (const int value : {28, 32, 57, 58, 1000, -1}) {
        EXPECT_EQ(key_string(blend_mode_key(mode(value))), "norm") << value;
    }
}

TEST(PsdBlendModeKeys, ReadKeysTable) {
    struct Case {
        const char* key;
        BlendMode mode;
    };
    // Reading accepts more keys than writing produces: "Mltp" and "mul " both mean multiply.
    // Matching is case-sensitive, so "PASS" is unknown and, like "zzzz", gives normal.
    const std::vector<Case> cases = {
        {"Nrml", BlendMode::normal},        {"norm", BlendMode::normal},       {"zzzz", BlendMode::normal},
        {"Dslv", BlendMode::dissolve},      {"Mltp", BlendMode::multiply},     {"Scrn", BlendMode::screen},
        {"Ovrl", BlendMode::overlay},       {"Drkn", BlendMode::darken},       {"Lghn", BlendMode::lighten},
        {"CDdg", BlendMode::color_dodge},   {"CBrn", BlendMode::color_burn},   {"HrdL", BlendMode::hard_light},
        {"SftL", BlendMode::soft_light},    {"Dfrn", BlendMode::difference},   {"Strt", BlendMode::saturation},
        {"Lmns", BlendMode::luminosity},    {"Xclu", BlendMode::exclusion},    {"H   ", BlendMode::hue},
        {"Clr ", BlendMode::color},         {"pass", BlendMode::pass_through}, {"PASS", BlendMode::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_mode_from_key(key(c.key)), c.mode) << c.key;
    }
}

TEST(PsdBlendModeKeys, DescriptorEnumNames) {
    struct Case {
        std::string name;
        const char* fallback;
        BlendMode mode;
    };
    // A known name beats the fallback key: "normal" with "mul " stays normal. An empty or unknown
    // name uses the fallback, so "unknownMode" with "scrn" gives screen. A four-character name
    // such as "Zzzz" is read as a key instead, and as an unknown key it gives normal even though
    // the fallback says multiply.
    const std::vector<Case> cases = {
        {"passThrough", "norm", BlendMode::pass_through},   {"normal", "mul ", BlendMode::normal},
        {"dissolve", "norm", BlendMode::dissolve},          {"darken", "norm", BlendMode::darken},
        {"multiply", "norm", BlendMode::multiply},          {"colorBurn", "norm", BlendMode::color_burn},
        {"linearBurn", "norm", BlendMode::linear_burn},     {"darkerColor", "norm", BlendMode::darker_color},
        {"lighten", "norm", BlendMode::lighten},            {"screen", "norm", BlendMode::screen},
        {"colorDodge", "norm", BlendMode::color_dodge},     {"linearDodge", "norm", BlendMode::linear_dodge},
        {"lighterColor", "norm", BlendMode::lighter_color}, {"overlay", "norm", BlendMode::overlay},
        {"softLight", "norm", BlendMode::soft_light},       {"hardLight", "norm", BlendMode::hard_light},
        {"vividLight", "norm", BlendMode::vivid_light},     {"linearLight", "norm", BlendMode::linear_light},
        {"pinLight", "norm", BlendMode::pin_light},         {"hardMix", "norm", BlendMode::hard_mix},
        {"difference", "norm", BlendMode::difference},      {"exclusion", "norm", BlendMode::exclusion},
        {"blendSubtraction", "norm", BlendMode::subtract},  {"blendDivide", "norm", BlendMode::divide},
        {"hue", "norm", BlendMode::hue},                    {"saturation", "norm", BlendMode::saturation},
        {"color", "norm", BlendMode::color},                {"luminosity", "norm", BlendMode::luminosity},
        {"Mltp", "scrn", BlendMode::multiply},              {"LinearBurn", "norm", BlendMode::normal},
        {"", "mul ", BlendMode::multiply},                  {"unknownMode", "scrn", BlendMode::screen},
        {"Zzzz", "mul ", BlendMode::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_mode_from_descriptor_enum(c.name, key(c.fallback)), c.mode) << c.name;
    }
}

TEST(PsdBlendModeKeys, WritableModesInThirtyTwoBitSaves) {
    const std::vector<int> rendered = {0, 1, 2, 5, 6, 11, 14, 15, 17, 18, 19, 20, 21, 25, 26, 27};
    for (int value = -1; value < 62; ++value) {
        EXPECT_EQ(writable_layer_blend_mode(mode(value)), mode(value)) << value;
    }
    {
        const ScopedLinearDescriptorColors linear(true);
        for (int value = -1; value < 62; ++value) {
            // Only values 0 to 57 are filtered. For example, 3 (screen) and 28 become normal, 2
            // (multiply) is kept, and 58 and -1 pass through unchanged.
            const bool keeps = value < 0 || value > 57 ||
                               std::find(rendered.begin(), rendered.end(), value) != rendered.end();
            EXPECT_EQ(writable_layer_blend_mode(mode(value)), keeps ? mode(value) : BlendMode::normal) << value;
        }
        EXPECT_EQ(key_string(blend_mode_key(writable_layer_blend_mode(BlendMode::screen))), "norm");
        EXPECT_EQ(key_string(blend_mode_key(writable_layer_blend_mode(BlendMode::multiply))), "mul ");
        // The inner scope overrides the outer one while both are alive, so screen is kept again.
        const ScopedLinearDescriptorColors off(false);
        EXPECT_EQ(writable_layer_blend_mode(BlendMode::screen), BlendMode::screen);
    }
    EXPECT_EQ(writable_layer_blend_mode(BlendMode::overlay), BlendMode::overlay);
}

TEST(PsdBlendModeKeys, LocksFromProtection) {
    struct Case {
        std::uint32_t word;
        std::uint32_t locks;
    };
    // The top bit stands for the three low locks: 0x80000008 gives 7 plus 8, or 15. Otherwise the
    // low four bits are the locks and higher bits are dropped, so 16 gives 0.
    const std::vector<Case> cases = {
        {0x80000000u, 7}, {0x80000008u, 15}, {5, 5}, {16, 0}, {0, 0}, {0xFFFFFFF0u, 7}, {0x7FFFFFFFu, 15}, {8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer_locks_from_psd_protection(c.word), c.locks) << c.word;
    }
}

TEST(PsdBlendModeKeys, ProtectionForLayers) {
    struct Case {
        std::uint32_t locks;
        const char* stored;  // null: none stored
        std::uint32_t word;
    };
    // A stored word is written back only when it decodes to the layer's current locks.
    // "2147483648" decodes to 7, so it is kept for locks 7 but replaced by 3 for locks 3. Without
    // a usable stored word, locks 7 become the top bit alone.
    const std::vector<Case> cases = {
        {7, nullptr, 0x80000000u},
        {15, nullptr, 0x80000008u},
        {2, nullptr, 2},
        {0, nullptr, 0},
        {8, nullptr, 8},
        {7, "2147483648", 0x80000000u},
        {7, "7", 7},
        {3, "2147483648", 3},
        {1, "65537", 65537},  // bits the program does not model survive
        {7, "0", 0x80000000u},
        {5, "x5", 5},
        {5, " 5", 5},
        {5, "-5", 5},
        {5, "99999999999", 5},
    };
    for (const Case& c : cases) {
        Layer layer(1, "Layer", LayerKind::pixel);
        set_layer_lock_flags(layer, c.locks);
        if (c.stored != nullptr) {
            layer.metadata()["velmor.psd.protection_flags"] = c.stored;
        }
        EXPECT_EQ(psd_protection_for_layer(layer), c.word) << c.locks << " " << (c.stored ? c.stored : "-");
    }
}

}  // namespace
}  // namespace velmor::psd
