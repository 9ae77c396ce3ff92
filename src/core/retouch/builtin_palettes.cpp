// The built-in palettes: listed ones as 0xRRGGBB keys, generated ones built
// at compile time from their level rules.

#include "core/retouch/builtin_palettes.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/retouch/palette_lut.h"

namespace velmor {
namespace {

// The key tables state no size: colors_of_keys deduces it, so adding or removing a key resizes the
// palette. The order of the keys is the order of the palette's colours.
constexpr std::uint32_t k_nes[] = {
    0x545454, 0x001E74, 0x081090, 0x300088, 0x440064, 0x5C0030, 0x540400, 0x3C1800, 0x202A00, 0x083A00, 0x004000,
    0x003C00, 0x00323C, 0x000000, 0x989698, 0x084CC4, 0x3032EC, 0x5C1EE4, 0x8814B0, 0xA01464, 0x982220, 0x783C00,
    0x545A00, 0x287200, 0x087C00, 0x007628, 0x006678, 0xECEEEC, 0x4C9AEC, 0x787CEC, 0xB062EC, 0xE454EC, 0xEC58B4,
    0xEC6A64, 0xD48820, 0xA0AA00, 0x74C400, 0x4CD020, 0x38CC6C, 0x38B4CC, 0x3C3C3C, 0xA8CCEC, 0xBCBCEC, 0xD4B2EC,
    0xECAEEC, 0xECAED4, 0xECB4B0, 0xE4C490, 0xCCD278, 0xB4DE78, 0xA8E290, 0x98E2B4, 0xA0D6E4, 0xA0A2A0
};
constexpr std::uint32_t k_c64[] = {
    0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F, 0x6F4F25, 0x433900, 0x9A6759,
    0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595
};
constexpr std::uint32_t k_gameboy[] = {
    0x0F380F, 0x306230, 0x8BAC0F, 0x9BBC0F
};
constexpr std::uint32_t k_pico8[] = {
    0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8, 0xFF004D, 0xFFA300, 0xFFEC27,
    0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA
};
// Eight combinations of the levels 00 and D7 come first, then those of 00 and FF. Black would be
// the same in both groups and is listed once, which makes 15 entries instead of 16.
constexpr std::uint32_t k_zx_spectrum[] = {
    0x000000, 0x0000D7, 0xD70000, 0xD700D7, 0x00D700, 0x00D7D7, 0xD7D700, 0xD7D7D7, 0x0000FF, 0xFF0000, 0xFF00FF,
    0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF
};
constexpr std::uint32_t k_msx[] = {
    0x000000, 0x3EB849, 0x74D07D, 0x5955E0, 0x8076F1, 0xB95E51, 0x65DBEF, 0xDB6559, 0xFF897D, 0xCCC35E, 0xDED087,
    0x3AA241, 0xB766B5, 0xCCCCCC, 0xFFFFFF
};
constexpr std::uint32_t k_emberlight16[] = {
    0x140C1C, 0x442434, 0x30346D, 0x4E4A4E, 0x854C30, 0x346524, 0xD04648, 0x757161, 0x597DCE, 0xD27D2C, 0x8595A1,
    0x6DAA2C, 0xD2AA99, 0x6DC2CA, 0xDAD45E, 0xDEEED6
};
constexpr std::uint32_t k_emberlight32[] = {
    0x000000, 0x222034, 0x45283C, 0x663931, 0x8F563B, 0xDF7126, 0xD9A066, 0xEEC39A, 0xFBF236, 0x99E550, 0x6ABE30,
    0x37946E, 0x4B692F, 0x524B24, 0x323C39, 0x3F3F74, 0x306082, 0x5B6EE1, 0x639BFF, 0x5FCDE4, 0xCBDBFC, 0xFFFFFF,
    0x9BADB7, 0x847E87, 0x696A6A, 0x595652, 0x76428A, 0xAC3232, 0xD95763, 0xD77BBA, 0x8F974A, 0x8A6F30
};
// The keys run in strictly falling order, so a repeated or misplaced entry is easy to spot.
// Nothing in the code here depends on that order.
constexpr std::uint32_t k_tobble[] = {
    0xFFFFFF, 0xFFFFCA, 0xFFFF02, 0xFFF794, 0xFFE7A5, 0xFFE773, 0xFFDE94, 0xFFCE6B, 0xFFC6FF, 0xFFBD52, 0xFFB531,
    0xFFB3B3, 0xFF9C4A, 0xFF8C39, 0xFF8C18, 0xFF8484, 0xFF7D00, 0xFF6B2D, 0xFF4040, 0xFF0000, 0xFB4500, 0xF7FF94,
    0xF7D66B, 0xF7CEAD, 0xF7BD6B, 0xF7AD73, 0xEFDE7B, 0xE7CE5A, 0xE7BD9C, 0xE73104, 0xDEDEDE, 0xDEC663, 0xDEBDA5,
    0xDEADFF, 0xDEAD5A, 0xD7C8C8, 0xD6EF73, 0xD6E7B5, 0xD6CE73, 0xD6A584, 0xD69442, 0xCEB884, 0xCEB5B5, 0xCEB55F,
    0xCE7331, 0xCE6BE7, 0xC6DE6B, 0xC6A58C, 0xC6A552, 0xC694FF, 0xC68C52, 0xC63108, 0xC62100, 0xBDCEA5, 0xBDB5A5,
    0xBDAD63, 0xBDAD4A, 0xBD7B52, 0xBBD052, 0xB5E7FF, 0xB5BDCE, 0xB59C94, 0xB59C4A, 0xB59473, 0xB584FF, 0xB5773E,
    0xB30000, 0xB16725, 0xADBD8C, 0xADB5BD, 0xADAD94, 0xADA57B, 0xAD6B39, 0xA9DAE7, 0xA98C1D, 0xA7A7A7, 0xA5BDC6,
    0xA5AD4A, 0xA59C5A, 0xA59C4A, 0xA59442, 0xA58C3E, 0xA573F7, 0xA57352, 0xA55218, 0xA53110, 0xA50808, 0x9CCEFF,
    0x9CAD73, 0x9C947B, 0x9C946B, 0x9C8C63, 0x9C5A29, 0x99D5E3, 0x94C6FF, 0x94B5BD, 0x94AD31, 0x948473, 0x8CBDFF,
    0x8CADE7, 0x8CA57B, 0x8C9C6B, 0x8C848C, 0x8C8463, 0x8C7B39, 0x8C7352, 0x8C7342, 0x8C5A39, 0x8C5221, 0x8C31A5,
    0x84B54A, 0x849C84, 0x8498A9, 0x847310, 0x845ACE, 0x8452DE, 0x840000, 0x814214, 0x7D00FF, 0x7B8C31, 0x7B8463,
    0x7B7B6B, 0x7B7331, 0x7B6B29, 0x7B52BD, 0x7B5229, 0x7B4AC6, 0x7B1894, 0x73ADFF, 0x73A5AD, 0x739494, 0x73945A,
    0x738410, 0x73735A, 0x736B73, 0x736394, 0x736342, 0x735A4A, 0x735239, 0x734ABD, 0x734221, 0x732929, 0x731010,
    0x6F98A9, 0x6F6F6F, 0x6B944A, 0x6B7B84, 0x6B6B63, 0x6B6B4A, 0x6B6B42, 0x6B3131, 0x678888, 0x63DEF7, 0x639CE7,
    0x639431, 0x63848C, 0x63844A, 0x637B52, 0x636B29, 0x635A52, 0x634229, 0x6339A5, 0x63087B, 0x5A7B31, 0x5A6B73,
    0x5A6B08, 0x5A637B, 0x5A6331, 0x5A5AC6, 0x5A5A42, 0x5A5242, 0x5A5221, 0x5A4A39, 0x5A3108, 0x5A0808, 0x5A0000,
    0x528CDE, 0x527BB5, 0x52739C, 0x52737B, 0x527342, 0x526B73, 0x525A00, 0x524A84, 0x522D1D, 0x522100, 0x4E6731,
    0x4A73BD, 0x4A6339, 0x4A5A7B, 0x4A5A31, 0x4A5239, 0x4A4A21, 0x4A4229, 0x4A317B, 0x4A295A, 0x4A0063, 0x49596A,
    0x47646A, 0x465F67, 0x465625, 0x426BA5, 0x426B9C, 0x42678C, 0x420808, 0x3E4625, 0x396318, 0x395252, 0x394200,
    0x393925, 0x393118, 0x39296B, 0x392110, 0x391852, 0x391800, 0x373737, 0x315A8C, 0x314A4A, 0x314A29, 0x314A18,
    0x314218, 0x313942, 0x312918, 0x310000, 0x2D5A84, 0x295A84, 0x294A73, 0x29395A, 0x293942, 0x293139, 0x290031,
    0x254673, 0x253514, 0x219CB5, 0x213952, 0x212910, 0x212163, 0x212118, 0x211839, 0x211810, 0x1A0121, 0x18849C,
    0x184A84, 0x182931, 0x181008, 0x141C04, 0x105A73, 0x103963, 0x10315A, 0x100000, 0x081000, 0x080842, 0x00FF00,
    0x002C4D, 0x0000FF, 0x000000
};

// Taking the table by reference to an array keeps its length in the type, so the result has
// exactly one colour per key, in the same order. Duplicate keys would be kept; only make_vga256
// removes repeats.
template <std::size_t N>
constexpr std::array<RgbColor, N> colors_of_keys(const std::uint32_t (&keys)[N]) {
    std::array<RgbColor, N> colors{};
    for (std::size_t i = 0; i < N; ++i) {
        colors[i] = palette_color_from_key(keys[i]);
    }
    return colors;
}

// Index i = intensity * 8 + red * 4 + green * 2 + blue; index 6 is brown.
constexpr std::array<RgbColor, 16> make_cga() {
    std::array<RgbColor, 16> colors{};
    for (int i = 0; i < 16; ++i) {
        // Intensity raises all three channels, also those that are off: index 4 is AA0000 and
        // index 12 is FF5555. The highest sum is 0xAA + 0x55 = 0xFF, so it fits a byte.
        const int add = (i & 8) != 0 ? 0x55 : 0;
        const auto level = [add](bool on) { return static_cast<std::uint8_t>((on ? 0xAA : 0) + add); };
        colors[static_cast<std::size_t>(i)] = RgbColor{level((i & 4) != 0), level((i & 2) != 0), level((i & 1) != 0)};
    }
    // The rule alone gives AAAA00 for index 6; halving the green makes it AA5500. Index 14 keeps
    // the plain rule and is FFFF55.
    colors[6].g = 0x55;
    return colors;
}

// Every combination of the levels, red varying slowest and blue fastest.
template <std::size_t Levels>
constexpr std::array<RgbColor, Levels * Levels * Levels> make_level_cube(const std::array<std::uint8_t, Levels>& levels) {
    // A colour's index is r * Levels² + g * Levels + b, counted in level positions. With the four
    // levels of kEga64, index 27 is 1 * 16 + 2 * 4 + 3 and so holds 55AAFF.
    std::array<RgbColor, Levels * Levels * Levels> colors{};
    std::size_t n = 0;
    for (const std::uint8_t r : levels) {
        for (const std::uint8_t g : levels) {
            for (const std::uint8_t b : levels) {
                colors[n++] = RgbColor{r, g, b};
            }
        }
    }
    return colors;
}

// One palette entry before widening. Each component must lie in 0 to 63, the range that widen_dac
// maps onto a byte.
struct Dac {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Repeating the top two bits at the bottom stretches 0 to 63 over the full byte range: 63 becomes
// 252 | 3 = 255 and 21 becomes 84 | 1 = 85, where a plain shift would stop at 252. A value above
// 63 would lose its high bits in the cast.
constexpr std::uint8_t widen_dac(int v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// The default 256 VGA entries, in 6-bit DAC units.
constexpr std::array<Dac, 256> make_vga_dac() {
    std::array<Dac, 256> dac{};
    std::size_t n = 0;
    constexpr std::array<int, 4> cga_levels{0, 21, 42, 63};
    for (int i = 0; i < 16; ++i) {
        const int add = (i & 8) != 0 ? 1 : 0;
        // The position combines the colour bit and the intensity bit: off is 0 or 21, on is 42 or
        // 63. Widened, these are 00, 55, AA and FF, so the first sixteen entries equal those of
        // make_cga, including the brown at index 6.
        const auto level = [&](bool on) { return cga_levels[static_cast<std::size_t>((on ? 2 : 0) + add)]; };
        dac[n++] = Dac{level((i & 4) != 0), i == 6 ? 21 : level((i & 2) != 0), level((i & 1) != 0)};
    }
    // Sixteen greys follow at indices 16 to 31. The first and last repeat the black and white of
    // the sixteen entries before them.
    for (const int v : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}) {
        dac[n++] = Dac{v, v, v};
    }
    // Each row holds the highest level, the lowest level and three steps between them. Rows go
    // from bright to dark in groups of three, and within a group the lowest level rises, which
    // makes the colours paler.
    constexpr int wheels[9][5] = {{63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                                  {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                                  {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    for (const auto& wheel : wheels) {
        const int high = wheel[0];
        const int low = wheel[1];
        const int level[5] = {low, wheel[2], wheel[3], wheel[4], high};
        // Six runs of four entries walk round the hue circle from blue through magenta, red,
        // yellow, green and cyan, back towards blue. One channel moves in each run while the other
        // two stay at low or high. A run stops one step before the corner at which the next one
        // starts, so no corner appears twice and a wheel has 24 entries.
        for (int k = 0; k < 4; ++k) {
            dac[n++] = Dac{level[k], low, high};
        }
        // Falling runs go from step 4 to step 1; step 0 would be the first entry of the next run.
        for (int k = 4; k > 0; --k) {
            dac[n++] = Dac{high, low, level[k]};
        }
        for (int k = 0; k < 4; ++k) {
            dac[n++] = Dac{high, level[k], low};
        }
        for (int k = 4; k > 0; --k) {
            dac[n++] = Dac{level[k], high, low};
        }
        for (int k = 0; k < 4; ++k) {
            dac[n++] = Dac{low, high, level[k]};
        }
        for (int k = 4; k > 0; --k) {
            dac[n++] = Dac{low, level[k], high};
        }
    }
    // 16 + 16 + 9 * 24 makes 248 entries, so the last eight are black.
    while (n < dac.size()) {
        dac[n++] = Dac{};
    }
    return dac;
}

// Of the 256 entries, ten are repeats: the black and white among the greys and the eight black
// ones at the end. The count must change together with the tables; one set too high would still
// compile and leave unfilled entries at the end.
constexpr std::size_t kVgaColorCount = 246;

// The VGA entries widened to 8 bits, each colour kept at its first occurrence.
constexpr std::array<RgbColor, kVgaColorCount> make_vga256() {
    std::array<RgbColor, kVgaColorCount> colors{};
    std::size_t n = 0;
    for (const Dac& entry : make_vga_dac()) {
        const RgbColor color{widen_dac(entry.r), widen_dac(entry.g), widen_dac(entry.b)};
        bool seen = false;
        for (std::size_t i = 0; i < n; ++i) {
            // Comparing widened colours merges the same entries as comparing the 6-bit values
            // would, because widening maps no two values in 0 to 63 to the same byte.
            seen = seen || colors[i] == color;
        }
        if (!seen) {
            colors[n++] = color;  // past the end fails the build: the count is fixed
        }
    }
    return colors;
}

// These arrays are computed during compilation and have static storage, so views of them stay
// valid for the whole run.
constexpr auto kNes = colors_of_keys(k_nes);
constexpr auto kC64 = colors_of_keys(k_c64);
constexpr auto kGameBoy = colors_of_keys(k_gameboy);
constexpr auto kPico8 = colors_of_keys(k_pico8);
constexpr auto kCga = make_cga();
// The level count is written out because it cannot be deduced from a braced list. Four levels give
// 64 colours, and the three of kAmstradCpc give 27.
constexpr auto kEga64 = make_level_cube<4>({0x00, 0x55, 0xAA, 0xFF});
constexpr auto kVga256 = make_vga256();
constexpr auto kZxSpectrum = colors_of_keys(k_zx_spectrum);
constexpr auto kMsx = colors_of_keys(k_msx);
constexpr auto kAmstradCpc = make_level_cube<3>({0x00, 0x80, 0xFF});
constexpr auto kEmberlight16 = colors_of_keys(k_emberlight16);
constexpr auto kEmberlight32 = colors_of_keys(k_emberlight32);
constexpr auto kTobble = colors_of_keys(k_tobble);

// Callers get the presets in this order. Ids must be unique, since a lookup stops at the first
// match. The array size is explicit: an extra row fails the build, while a missing one leaves a
// value-initialised preset at the end.
constexpr std::array<BuiltinPalettePreset, 13> kPresets = {{
    {"nes", "NES", kNes},
    {"c64", "Commodore 64", kC64},
    {"gameboy", "Game Boy", kGameBoy},
    {"pico8", "PICO-8", kPico8},
    {"cga", "CGA / EGA 16", kCga},
    {"ega64", "EGA 64", kEga64},
    {"vga256", "DOS / VGA 256", kVga256},
    {"zx_spectrum", "ZX Spectrum", kZxSpectrum},
    {"msx", "MSX", kMsx},
    {"amstrad_cpc", "Amstrad CPC", kAmstradCpc},
    {"emberlight16", "Emberlight 16", kEmberlight16},
    {"emberlight32", "Emberlight 32", kEmberlight32},
    {"tobble", "Tobble Ferncastle", kTobble},
}};

}  // namespace

// The span views the static table, so callers may keep it but do not own what it shows.
std::span<const BuiltinPalettePreset> builtin_palette_presets() noexcept { return kPresets; }

// The match is exact and case-sensitive, and display names are not searched: "nes" finds a preset,
// "NES" gives null. The result points into the static table and must not be deleted.
const BuiltinPalettePreset* find_builtin_palette_preset(std::string_view id) noexcept {
    for (const BuiltinPalettePreset& preset : kPresets) {
        if (id == preset.id) {
            return &preset;
        }
    }
    return nullptr;
}

}  // namespace velmor
