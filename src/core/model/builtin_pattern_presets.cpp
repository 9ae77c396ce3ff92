/*
 * Draws twelve small repeating tiles from formulas and keeps the tables that list them and the
 * photo patterns. An id is looked up in the preset table, its position there selects a size and a
 * pixel function, and that function is called for each pixel with its coordinates. The pixel
 * functions depend on nothing but x and y, with fixed seeds for their noise, so a tile can be
 * drawn again at any time instead of being stored.
 */
#include "core/model/builtin_pattern_presets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace velmor {

namespace {

// The position of a row picks its generator: kGenerators has to hold the matching entry at the
// same index, or an id draws another pattern.
constexpr std::array<BuiltinPatternPreset, 12> kGenerated{{
    {"c4a11e00-0001-4b1d-9c3e-7a7c9e55b001", "Checkerboard"},
    {"c4a11e00-0002-4b1d-9c3e-7a7c9e55b002", "Diagonal Stripes"},
    {"c4a11e00-0003-4b1d-9c3e-7a7c9e55b003", "Polka Dots"},
    {"c4a11e00-0004-4b1d-9c3e-7a7c9e55b004", "Grid"},
    {"c4a11e00-0005-4b1d-9c3e-7a7c9e55b005", "Fine Grain"},
    {"c4a11e00-0006-4b1d-9c3e-7a7c9e55b006", "Canvas Weave"},
    {"c4a11e00-0007-4b1d-9c3e-7a7c9e55b007", "Wood Grain"},
    {"c4a11e00-0008-4b1d-9c3e-7a7c9e55b008", "Brushed Metal"},
    {"c4a11e00-0009-4b1d-9c3e-7a7c9e55b009", "Bumps"},
    {"c4a11e00-000a-4b1d-9c3e-7a7c9e55b00a", "Bricks"},
    {"c4a11e00-000b-4b1d-9c3e-7a7c9e55b00b", "Scales"},
    {"c4a11e00-000c-4b1d-9c3e-7a7c9e55b00c", "Basketweave"},
}};

// These rows have no generator: the two functions that build tiles search kGenerated alone and
// give empty pixels for a photo id.
constexpr std::array<PhotoPatternPreset, 20> kPhoto{{
    {"f0705a00-0001-4c8b-9e3d-2a5b6c77e001", "Fine Wood Grain", "fine_grained_wood.png", 2},
    {"f0705a00-0002-4c8b-9e3d-2a5b6c77e002", "Dark Walnut", "dark_wood.png", 2},
    {"f0705a00-0003-4c8b-9e3d-2a5b6c77e003", "Oak Veneer", "oak_veneer_01.png", 2},
    {"f0705a00-0004-4c8b-9e3d-2a5b6c77e004", "Weathered Wood", "rough_wood.png", 2},
    {"f0705a00-0005-4c8b-9e3d-2a5b6c77e005", "Old Planks", "old_planks_02.png", 2},
    {"f0705a00-0006-4c8b-9e3d-2a5b6c77e006", "Medieval Wood", "medieval_wood.png", 2},
    {"f0705a00-0007-4c8b-9e3d-2a5b6c77e007", "Tree Bark", "bark_brown_01.png", 2},
    {"f0705a00-0008-4c8b-9e3d-2a5b6c77e008", "Weathered Marble", "marble_rock_01.png", 2},
    {"f0705a00-0009-4c8b-9e3d-2a5b6c77e009", "Slate Slabs", "slab_tiles.png", 2},
    {"f0705a00-000a-4c8b-9e3d-2a5b6c77e00a", "Granite Blocks", "japanese_stone_wall.png", 2},
    {"f0705a00-000b-4c8b-9e3d-2a5b6c77e00b", "Rock Face", "rock_face.png", 2},
    {"f0705a00-000c-4c8b-9e3d-2a5b6c77e00c", "Coarse Rust", "rust_coarse_01.png", 2},
    {"f0705a00-000d-4c8b-9e3d-2a5b6c77e00d", "Steel Plate", "metal_plate.png", 2},
    {"f0705a00-000e-4c8b-9e3d-2a5b6c77e00e", "Brown Leather", "brown_leather.png", 2},
    {"f0705a00-000f-4c8b-9e3d-2a5b6c77e00f", "Denim Weave", "denim_fabric.png", 2},
    {"f0705a00-0010-4c8b-9e3d-2a5b6c77e010", "Burlap", "hessian_230.png", 2},
    {"f0705a00-0011-4c8b-9e3d-2a5b6c77e011", "Rippled Sand", "damp_sand.png", 2},
    {"f0705a00-0012-4c8b-9e3d-2a5b6c77e012", "Snow", "snow_02.png", 2},
    {"f0705a00-0013-4c8b-9e3d-2a5b6c77e013", "Cracked Earth", "mud_cracked_dry_03.png", 2},
    {"f0705a00-0014-4c8b-9e3d-2a5b6c77e014", "Mossy Forest Floor", "forest_leaves_02.png", 2},
}};

constexpr std::uint32_t kStepX = 0x8DA6B343u;
constexpr std::uint32_t kStepY = 0xD8163841u;

// A negative seed wraps modulo 2^32: -411908535 becomes 3883058761.
constexpr std::uint32_t seed_of(std::int64_t value) noexcept { return static_cast<std::uint32_t>(value); }

std::uint32_t hash(std::uint32_t n) noexcept { return (n ^ (n >> 13)) * 0x7FEB352Du; }

// The first term has 17 bits and the second 24, so their exclusive or stays below 2^24 and the
// result lies in [0, 1).
double unit(std::uint32_t h) noexcept {
    return static_cast<double>((h >> 15) ^ (h & 0xFFFFFFu)) / 16777216.0;
}

double random_at(std::uint32_t seed, int x, int y) noexcept {
    return unit(hash(seed + static_cast<std::uint32_t>(x) * kStepX + static_cast<std::uint32_t>(y) * kStepY));
}

// Eases from 0 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease; 0.25 gives 0.15625.
double smooth(double t) noexcept { return t * t * (3.0 - 2.0 * t); }

double tri(double a) noexcept { return a < 0.5 ? 2.0 * a : 2.0 - 2.0 * a; }

// Value noise whose lattice wraps after nx × ny cells, so a tile of
// nx·w × ny·h pixels repeats without a seam.
double noise(std::uint32_t seed, int w, int h, int nx, int ny, int x, int y) noexcept {
    const double gx = static_cast<double>(x) / w;
    const double gy = static_cast<double>(y) / h;
    const int cx = static_cast<int>(std::floor(gx));
    const int cy = static_cast<int>(std::floor(gy));
    const double fx = smooth(gx - cx);
    const double fy = smooth(gy - cy);
    const auto corner = [&](int i, int j) {
        // Corner nx wraps to corner 0, so the last cell blends into the first. Adding nx before
        // the second remainder keeps a negative index in range.
        const auto wi = static_cast<std::uint32_t>(((i % nx) + nx) % nx);
        const auto wj = static_cast<std::uint32_t>(((j % ny) + ny) % ny);
        return unit(hash(seed + wi * kStepX + wj * kStepY));
    };
    return (1.0 - fy) * ((1.0 - fx) * corner(cx, cy) + fx * corner(cx + 1, cy)) +
           fy * ((1.0 - fx) * corner(cx, cy + 1) + fx * corner(cx + 1, cy + 1));
}

std::uint8_t to_byte(double v) noexcept {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

struct Rgb {
    double r, g, b;
};

Rgb gray(double v) noexcept { return {v, v, v}; }

// The shorter way around a period.
double wrapped(double d, double period) noexcept {
    // With period 32, a distance of -30 becomes 30 and then 2, which lets a shape near one edge
    // reach over the opposite one.
    d = std::fmod(std::fabs(d), period);
    return std::min(d, period - d);
}

Rgb checkerboard(int x, int y) { return gray((x < 8) == (y < 8) ? 64 : 192); }

// The tone changes every 4 steps of x + y; the period of 8 divides the tile width of 32, so the
// stripes meet at the edges.
Rgb diagonal_stripes(int x, int y) { return gray(((x + y) & 4) == 0 ? 70 : 185); }

Rgb polka_dots(int x, int y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    double coverage = 0.0;
    for (const double c : {8.0, 24.0}) {
        const double d = std::hypot(wrapped(px - c, 32.0), wrapped(py - c, 32.0));
        // Full up to a distance of 5 and fading to 0 at 6: a distance of 5.5 gives coverage 0.5
        // and gray 137.5.
        coverage = std::max(coverage, std::clamp(6.0 - d, 0.0, 1.0));
    }
    return gray(215.0 - 155.0 * coverage);
}

Rgb grid(int x, int y) { return gray(y == 0 || y == 16 || x == 0 || x == 16 ? 85 : 205); }

Rgb fine_grain(int x, int y) { return gray(128.0 + 90.0 * (random_at(0x2188AB3Bu, x, y) - 0.5)); }

Rgb canvas_weave(int x, int y) {
    // Blocks of 8 × 8 pixels alternate between shading across x and across y.
    const int k = (((x >> 3) ^ (y >> 3)) & 1) != 0 ? (x & 7) : (y & 7);
    const double a = (k + 0.5) / 8.0;
    return gray(142.0 + 52.0 * smooth(tri(a)) + 14.0 * (random_at(0x43115676u, x, y) - 0.5));
}

Rgb wood_grain(int x, int y) {
    // Over the tile width the last term adds exactly 5, a whole number that the floor below
    // removes, so the rings meet at the edges; a fractional count would leave a seam.
    double ring = 1.1 * noise(0x649A01B1u, 32, 16, 4, 8, x, y) + 5.0 * x / 128.0;
    ring -= std::floor(ring);
    const double e = smooth(smooth(tri(ring)));
    const double n = 12.0 * (random_at(0x2FB4B4D0u, x, y) - 0.5);
    return {107.0 + 49.0 * e + n, 74.0 + 48.0 * e + 0.8 * n, 43.0 + 36.0 * e + 0.6 * n};
}

// Noise cells 8 or 16 pixels wide but 2 high give horizontal streaks. The weights add up to 1, so
// the gray stays within 150 ± 48.
Rgb brushed_metal(int x, int y) {
    const double l = noise(0x513D600Bu, 16, 2, 8, 64, x, y);
    const double s = noise(0x1C58132Au, 8, 2, 16, 64, x, y);
    const double p = random_at(seed_of(-411908535), x, y);
    return gray(150.0 + 96.0 * (0.15 * p + 0.55 * l + 0.3 * s - 0.5));
}

Rgb bumps(int x, int y) {
    return gray(70.0 + 130.0 * (0.7 * noise(0x08FB7184u, 16, 16, 4, 4, x, y) +
                                0.3 * noise(seed_of(-736746333), 8, 8, 8, 8, x, y)));
}

Rgb bricks(int x, int y) {
    const Rgb mortar{198, 193, 186};
    if (y % 16 <= 1) {
        return mortar;
    }
    const int b = x + (y & 16);
    if (b % 32 <= 1) {
        return mortar;
    }
    // Darkens each brick from 0 on its first row below the mortar, y % 16 = 2, to -8 on its last,
    // 15.
    const double o = -8.0 * ((y % 16) - 2) / 13.0;
    // The shifted course's last brick runs over the right edge: counting
    // bricks modulo the tile width gives both halves one tone.
    const auto brick = static_cast<std::uint32_t>((b % 64) >> 5);
    const auto course = static_cast<std::uint32_t>(y >> 4);
    // The unsigned subtraction may wrap: brick 0 minus course 1, masked with 7, gives 7. The
    // offset t lies within ±13.
    const double t =
        26.0 * (unit(hash(seed_of(-174141474) + ((brick - course) & 7u) * kStepX + course * kStepY)) - 0.5);
    return {165.0 + t + o, 88.0 + 0.6 * t + o, 72.0 + 0.4 * t + o};
}

Rgb scales(int x, int y) {
    constexpr double radius = 11.5;
    const int row = y / 8;
    const double cy = y + 0.5 - 8.0 * row;
    const double own_offset = (row % 2) != 0 ? 8.0 : 0.0;
    const double above_offset = (row % 2) != 0 ? 0.0 : 8.0;
    const double px = x + 0.5;
    // Distance to the nearest centre of this row. Centres lie on the row's top edge, 16 apart, and
    // odd rows are shifted by 8.
    const double f = std::hypot(wrapped(px - own_offset, 16.0), cy);
    const double f_above = std::hypot(wrapped(px - above_offset, 16.0), cy + 8.0);
    double d = 0.0;
    if (f <= radius) {
        d = f;
    } else if (cy + 8.0 <= radius && f_above <= radius) {
        d = f_above;
    } else {
        return gray(205);
    }
    double v = 205.0 - 95.0 * (d / radius) * (d / radius);
    if (d > 10.1) {
        // Starts from 0 at distance 10.1, so the rim darkens without a step.
        v -= 55.0 * (d - 10.1) / 1.4;
    }
    return gray(v);
}

Rgb basketweave(int x, int y) {
    // Blocks of 16 × 16 alternate direction, each with two strands 8 pixels thick; k counts across
    // the strand, and 0 is the dark gap.
    const bool w = (((x >> 4) ^ (y >> 4)) & 1) == 0;
    const int k = w ? (y & 7) : (x & 7);
    if (k == 0) {
        return gray(95);
    }
    double v = 148.0 + 44.0 * smooth(tri((k + 0.5) / 8.0));
    if ((w ? (x & 15) : (y & 15)) == 0) {
        v -= 40.0;
    }
    return gray(v);
}

// The size has to hold a whole number of the pattern's repeats: in wood_grain, 4 noise cells of 32
// pixels fill the width of 128.
struct Generator {
    int width;
    int height;
    Rgb (*pixel)(int, int);
};

constexpr std::array<Generator, 12> kGenerators{{
    {16, 16, checkerboard},
    {32, 32, diagonal_stripes},
    {32, 32, polka_dots},
    {32, 32, grid},
    {64, 64, fine_grain},
    {64, 64, canvas_weave},
    {128, 128, wood_grain},
    {128, 128, brushed_metal},
    {64, 64, bumps},
    {64, 32, bricks},
    {64, 64, scales},
    {64, 64, basketweave},
}};

}  // namespace

std::span<const BuiltinPatternPreset> builtin_pattern_presets() noexcept { return kGenerated; }

std::span<const PhotoPatternPreset> photo_pattern_presets() noexcept { return kPhoto; }

// Compares the id exactly. The pointer returned lies inside kGenerated, which the tile generator
// relies on for its index.
const BuiltinPatternPreset* find_builtin_pattern_preset(std::string_view id) noexcept {
    for (const BuiltinPatternPreset& preset : kGenerated) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

const PhotoPatternPreset* find_photo_pattern_preset(std::string_view id) noexcept {
    for (const PhotoPatternPreset& preset : kPhoto) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

PixelBuffer generate_builtin_pattern_tile(std::string_view id) {
    const BuiltinPatternPreset* preset = find_builtin_pattern_preset(id);
    if (preset == nullptr) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    // The distance from the start of the table is the shared index: Grid, the fourth row, gives 3
    // and a 32 × 32 tile.
    const Generator& generator = kGenerators[static_cast<std::size_t>(preset - kGenerated.data())];
    PixelBuffer tile(generator.width, generator.height, PixelFormat::rgba8());
    for (int y = 0; y < generator.height; ++y) {
        std::uint8_t* out = tile.row(y).data();
        for (int x = 0; x < generator.width; ++x) {
            const Rgb c = generator.pixel(x, y);
            out[0] = to_byte(c.r);
            out[1] = to_byte(c.g);
            out[2] = to_byte(c.b);
            out[3] = 255;
            out += 4;
        }
    }
    return tile;
}

// For an unknown id the resource comes back with empty pixels and neither id nor name assigned;
// origin is 1 in both cases.
PatternResource builtin_pattern_resource(std::string_view id) {
    PatternResource resource;
    resource.pixels = PixelBuffer(0, 0, PixelFormat::rgb8());
    resource.origin = 1;
    const BuiltinPatternPreset* preset = find_builtin_pattern_preset(id);
    if (preset == nullptr) {
        return resource;
    }
    resource.id = std::string(preset->id);
    resource.name = std::string(preset->name);
    resource.pixels = generate_builtin_pattern_tile(id);
    return resource;
}

}  // namespace velmor
