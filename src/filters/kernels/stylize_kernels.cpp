/*
 * Draws three effects in place on a 4-byte-per-pixel buffer: streaks along slanted lines, square
 * tiles moved at random, and blocks pushed away from the image centre. The random numbers are
 * fixed by line, cell and seed through the SplitMix functions, so equal input gives an equal
 * picture. Tiles and blocks overlap, so those two effects keep a copy of the buffer before the
 * first write and read their source pixels from it. The streaks need no such copy, because the
 * lines share no pixel and each is gathered, changed and written back before the next.
 */
#include "filters/kernels/stylize_kernels.h"

#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/splitmix_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::kSplitMixGamma;
using kernel_detail::splitmix_mix;
using kernel_detail::splitmix_unit;

// Multipliers for the random keys: rows use `kPrime2`, seeds `kPrime3` and columns
// `kSplitMixGamma`. With one multiplier for rows and columns, row 1 of column 2 and row 2 of
// column 1 would get the same key.
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

// `memcpy` works for unaligned addresses and breaks no aliasing rule. The word keeps the bytes in
// memory order, so after copying it back to bytes, alpha is byte 3 on either endianness.
std::uint32_t load(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store(std::uint8_t* p, std::uint32_t v) noexcept { std::memcpy(p, &v, 4); }

// Rows are taken as packed, and nothing is checked: the caller has to clip x and y first. The cast
// makes the offset 64-bit where `size_t` is, so large images do not overflow an int.
std::uint8_t* pixel_at(PixelBuffer& buffer, int x, int y) {
    return buffer.data().data() + (static_cast<std::size_t>(y) * buffer.width() + x) * 4;
}

const std::uint8_t* pixel_at(const PixelBuffer& buffer, int x, int y) {
    return buffer.data().data() + (static_cast<std::size_t>(y) * buffer.width() + x) * 4;
}

// Sine of `d` degrees by its Taylor series up to t^9, nested so that the divisors are 2·3, 4·5,
// 6·7 and 8·9. It is meant for 0 to 45 degrees, where the first omitted term is below 2e-9. Plain
// arithmetic avoids the small differences between the sine functions of maths libraries.
double sine_polynomial(double d) noexcept {
    const double t = d * 0.017453292519943295;
    const double s = t * t;
    return t * (1 - (s / 6) * (1 - (s / 20) * (1 - (s / 42) * (1 - s / 72))));
}

// The matching cosine series up to t^10, for the same range; at 0 it is exactly 1.
double cosine_polynomial(double d) noexcept {
    const double t = d * 0.017453292519943295;
    const double s = t * t;
    return 1 - 0.5 * s * (1 - (s / 12) * (1 - (s / 30) * (1 - (s / 56) * (1 - s / 90))));
}

// One streak pass over a line's pixels: a running maximum of premultiplied
// values fading by `decay` per pixel downwind.
void streak(std::vector<std::uint32_t>& line, bool forward, int decay) {
    const auto count = static_cast<std::ptrdiff_t>(line.size());
    // Colour times alpha, and 255 times alpha in the last slot, so the values run from 0 to 65025.
    // All four fade by the same step, which keeps a colour from exceeding the alpha slot.
    std::int32_t acc[4] = {0, 0, 0, 0};
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        // Rewriting the line in place is fine: the pixel is read before it is replaced, and what
        // later pixels need is carried in `acc`.
        std::uint32_t& word = line[static_cast<std::size_t>(forward ? step : count - 1 - step)];
        std::uint8_t p[4];
        std::memcpy(p, &word, 4);
        const std::int32_t a = p[3];
        for (int c = 0; c < 3; ++c) {
            acc[c] = std::max(acc[c] - decay, p[c] * a);
        }
        acc[3] = std::max(acc[3] - decay, 255 * a);
        // No coverage from the pixel or the trail, so the pixel is cleared and the division below
        // is skipped.
        if (acc[3] == 0) {
            word = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Takes the alpha back out of the colour. Opaque white followed by a transparent pixel
            // at a decay of 650 leaves 64375 in all four slots, which gives colour 255 and alpha
            // 252.
            p[c] = static_cast<std::uint8_t>(std::min(255, (255 * acc[c] + acc[3] / 2) / acc[3]));
        }
        p[3] = static_cast<std::uint8_t>((acc[3] + 127) / 255);
        std::memcpy(&word, p, 4);
    }
}

}  // namespace

// Returns cosine and sine for a whole number of degrees. The angle is split into a quadrant and a
// rest of 0 to 89, so multiples of 90 give exact zeros and ones.
std::pair<double, double> degrees_unit_vector(int degrees) noexcept {
    int a = degrees % 360;
    // The remainder keeps the sign of `degrees` in C++: -90 becomes 270 here, which ends as (0,
    // -1).
    if (a < 0) {
        a += 360;
    }
    const int q = a / 90;
    const int r = a - 90 * q;
    double sine = 0.0;
    double cosine = 0.0;
    // Above 45 degrees the roles swap, as sin(60°) = cos(30°), so the polynomials stay in the
    // range where they are accurate.
    if (r <= 45) {
        sine = sine_polynomial(r);
        cosine = cosine_polynomial(r);
    } else {
        sine = cosine_polynomial(90 - r);
        cosine = sine_polynomial(90 - r);
    }
    switch (q) {
    case 0: return {cosine, sine};
    case 1: return {-sine, cosine};
    case 2: return {-cosine, -sine};
    default: return {sine, -cosine};
    }
}

// Splits the image into parallel lines one pixel wide that follow the direction, then shifts or
// streaks them one at a time. `o` numbers the lines, and `offsets` describes the staircase they
// share.
void render_wind(PixelBuffer& buffer, WindMethod method, int direction, int length, const FilterProgress* progress) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const int l = std::clamp(length, 1, 1000);
    const auto [ux, uy] = degrees_unit_vector(direction);
    // Lines run along the axis on which the direction moves further. The divisor of `g` is then
    // not zero, and the slope stays within -1 to 1, so a line has one pixel per step of the main
    // axis.
    const bool along_x = std::abs(ux) >= std::abs(uy);
    const int n = along_x ? width : height;
    const int m = along_x ? height : width;
    // Steps across the line per step along it. Image rows count downwards while the angle turns
    // upwards, hence the minus signs: 30 degrees gives about -0.577, to the right and up.
    const double g = along_x ? -uy / ux : ux / -uy;
    const bool forward = along_x ? ux > 0 : uy < 0;
    std::vector<int> offsets(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        // For a slope of -0.577 the offsets start 0, -1, -1, -2. Since all lines are this
        // staircase moved by `o`, a pixel belongs to exactly one of them.
        offsets[static_cast<std::size_t>(j)] = static_cast<int>(std::floor(j * g + 0.5));
    }
    // The offsets start at 0 and run in one direction, so the last one is the other extreme.
    const int lo = std::min(0, offsets.back());
    const int hi = std::max(0, offsets.back());
    // Counts the lines that start outside the image but slant into it, too.
    const std::int64_t total64 = std::int64_t{m} + hi - lo;
    const int total = static_cast<int>(std::min<std::int64_t>(total64, 2147483647));
    // The length of one step measured along the slanted line, about 1.41 at 45 degrees.
    const double e = std::sqrt(g * g + 1.0);
    std::uint64_t stagger_state = kSplitMixGamma + 1400136039ull;
    // A running generator, unlike the per-line hash `h`: its values depend on the draws before, so
    // the lines have to be handled in order.
    const auto draw = [&] {
        stagger_state += kSplitMixGamma;
        return splitmix_mix(stagger_state);
    };
    // The number of lines that still use the present `shift`. Both values outlive a turn of the
    // loop, which makes neighbouring lines move together as a band.
    int run = 0;
    std::uint64_t shift = 0;
    std::vector<int> majors;
    std::vector<std::uint32_t> line;
    std::vector<std::uint32_t> scratch;
    majors.reserve(static_cast<std::size_t>(n));
    line.reserve(static_cast<std::size_t>(n));
    scratch.reserve(static_cast<std::size_t>(n));
    // Needs a `j` and `o` whose cross position lies inside the image, as tested when the line is
    // gathered.
    const auto place = [&](int j, int o) -> std::uint8_t* {
        const int cross = offsets[static_cast<std::size_t>(j)] + o;
        return along_x ? pixel_at(buffer, j, cross) : pixel_at(buffer, cross, j);
    };
    for (std::int64_t o = -hi; o <= std::int64_t{m} - 1 - lo; ++o) {
        const std::int64_t f = o + hi;
        if (f % 16 == 0) {
            report_kernel_progress(progress, static_cast<int>(std::min<std::int64_t>(f, 2147483647)), total,
                                   FilterProgressStage::Distorting);
        }
        majors.clear();
        line.clear();
        for (int j = 0; j < n; ++j) {
            const std::int64_t cross = offsets[static_cast<std::size_t>(j)] + o;
            if (cross >= 0 && cross < m) {
                // The main-axis positions are kept with the pixels, because a line may enter the
                // image late or leave it early.
                majors.push_back(j);
                line.push_back(load(place(j, static_cast<int>(o))));
            }
        }
        // The code below needs at least one pixel: with none, the upper limit of the clamp would
        // be -1, below its lower one.
        if (line.empty()) {
            continue;
        }
        // Keyed by the line number, so `u1` and `u2` do not depend on other lines. A negative `o`
        // wraps to a large unsigned value, which is well defined.
        const std::uint64_t h = (static_cast<std::uint64_t>(o) * kSplitMixGamma) ^ 1466527332ull;
        const double u1 = splitmix_unit(h + 3 * kSplitMixGamma);
        double k = 0.0;
        if (method == WindMethod::blast) {
            // Streaks of 1.5 to 3 times the length: `u1` = 0.5 and a length of 100 give 225.
            k = (u1 * 1.5 + 1.5) * l;
        } else if (method == WindMethod::stagger) {
            // Short streaks below 0.35 of the length, added after the line has been shifted.
            k = u1 * (0.35 * l);
            // Starts a new band of 1 to 6 lines with a shift of 0 to `l` pixels. The order of the
            // two draws is part of the result.
            if (run <= 0) {
                run = static_cast<int>(draw() % 6) + 1;
                shift = draw() % static_cast<std::uint64_t>(l + 1);
            }
            const auto count = static_cast<std::int64_t>(line.size());
            // The shift reads from this copy, since pixels already moved would otherwise be read
            // again.
            scratch.assign(line.begin(), line.end());
            for (std::int64_t i = 0; i < count; ++i) {
                // Takes the pixel `shift` places upwind and repeats the edge pixel where there is
                // none: moving forward by 3, positions 0 to 3 get pixel 0 and position 4 gets
                // pixel 1.
                const std::int64_t from =
                    std::clamp<std::int64_t>(forward ? i - static_cast<std::int64_t>(shift)
                                                     : i + static_cast<std::int64_t>(shift),
                                             0, count - 1);
                line[static_cast<std::size_t>(i)] = scratch[static_cast<std::size_t>(from)];
            }
            --run;
        } else {
            const double u2 = splitmix_unit(h + 2 * kSplitMixGamma);
            // About 35 of 100 lines keep `k` at 0 and stay as they are.
            if (u2 >= 0.35) {
                // Between a quarter of the length and the full length, with the square favouring
                // short streaks: `u1` = 0.5 and a length of 100 give 43.75.
                k = ((u1 * 0.75) * u1 + 0.25) * l;
            }
        }
        if (k >= 1.0) {
            // Chosen so that an opaque pixel, worth 65025, fades out over about `k` pixels of
            // distance. For `k` = 100 at 45 degrees the decay is 919, used up after about 71 steps
            // of 1.41 pixels. The test above also keeps `k` from being zero here.
            const int decay = std::max(static_cast<int>(65025.0 / k * e), 1);
            streak(line, forward, decay);
            if (method == WindMethod::blast) {
                streak(line, forward, decay);
            }
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            store(place(majors[i], static_cast<int>(o)), line[i]);
        }
    }
    report_kernel_progress(progress, total, total, FilterProgressStage::Distorting);
}

// Fills the buffer first, then copies the tiles from the saved image to their moved places. Where
// two tiles overlap, the later one in row order wins.
void render_tiles(PixelBuffer& buffer, int count, int maximum_offset, TilesFill fill, RgbColor foreground,
                  RgbColor background, int seed, const FilterProgress* progress) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const PixelBuffer unfiltered = buffer;
    const int tiles = std::clamp(count, 1, 99);
    // The shorter side decides: 800 × 600 with a count of 10 gives tiles of 60 pixels.
    const int s = std::max(std::min(width, height) / tiles, 1);
    const int p = std::clamp(maximum_offset, 1, 99);
    // The largest move in pixels, a percentage of the tile rounded down: 60 pixels at 10 percent
    // give 6. Small tiles can end at 0 and then stay in place.
    const int b = s * p / 100;
    std::uint8_t* data = buffer.data().data();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto paint = [&](RgbColor c) {
        for (std::size_t i = 0; i < pixels; ++i) {
            std::uint8_t* d = data + i * 4;
            d[0] = c.r;
            d[1] = c.g;
            d[2] = c.b;
            d[3] = 255;
        }
    };
    switch (fill) {
    case TilesFill::background: paint(background); break;
    case TilesFill::foreground: paint(foreground); break;
    case TilesFill::inverse:
        for (std::size_t i = 0; i < pixels; ++i) {
            // Alpha is left alone; inverting it would make opaque pixels vanish.
            for (int c = 0; c < 3; ++c) {
                data[i * 4 + c] = static_cast<std::uint8_t>(255 - data[i * 4 + c]);
            }
        }
        break;
    case TilesFill::transparent: std::memset(data, 0, pixels * 4); break;
    // Other fills leave the image as it is, so it shows in the gaps between the tiles.
    default: break;
    }
    // Rounded up, so a remainder gets its own narrower tile: 800 columns at 60 make 14 tiles, the
    // last 20 wide.
    const int rows = (height + s - 1) / s;
    const int columns = (width + s - 1) / s;
    const std::uint64_t base = (static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)) * kPrime3) ^ 1416195173ull;
    // The number of possible moves from -b to b: 13 for a limit of 6.
    const auto span = static_cast<std::uint64_t>(2 * b + 1);
    for (int i = 0; i < rows; ++i) {
        if (i % 16 == 0) {
            report_kernel_progress(progress, i, rows, FilterProgressStage::Distorting);
        }
        for (int j = 0; j < columns; ++j) {
            // Keyed by row, column and seed, so a tile's move does not depend on the tiles before
            // it. The two moves use different multiples of the constant to be unlike each other.
            const std::uint64_t t = base ^ (static_cast<std::uint64_t>(i) * kPrime2) ^
                                    (static_cast<std::uint64_t>(j) * kSplitMixGamma);
            const int dy = static_cast<int>(splitmix_mix(t + 3 * kSplitMixGamma) % span) - b;
            const int dx = static_cast<int>(splitmix_mix(t + 2 * kSplitMixGamma) % span) - b;
            const int x0 = j * s;
            const int x1 = std::min(x0 + s, width);
            for (int y = i * s; y < std::min(i * s + s, height); ++y) {
                const int ty = y + dy;
                if (ty < 0 || ty >= height) {
                    continue;
                }
                // Keeps the columns that land inside the image. A tile at 0 of width 60 moved by
                // -4 copies columns 4 to 59 to 0 to 55. A narrow tile at the edge may leave
                // nothing, hence the test before the copy.
                const int from = std::max(x0, -dx);
                const int to = std::min(x1, width - dx);
                if (to > from) {
                    std::memcpy(pixel_at(buffer, from + dx, ty), pixel_at(unfiltered, from, y),
                                static_cast<std::size_t>(to - from) * 4);
                }
            }
        }
    }
    report_kernel_progress(progress, rows, rows, FilterProgressStage::Distorting);
}

namespace {

// One grid cell: its place and size in the unfiltered image, its average colour and alpha, and
// `level`, the height from 0 to 1 that scales how far it is pushed.
struct ExtrudeCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    double level = 0.0;
    std::uint64_t sequence = 0;
};

// The cap matters for factors above 1: 255 · 1.18 is 300.9 and would wrap as a byte.
std::uint8_t shaded(std::uint8_t value, double factor) noexcept {
    return static_cast<std::uint8_t>(std::min(255.0, std::floor(value * factor + 0.5)));
}

// Fills the rectangle at (x, y), clipped to the buffer, with one colour.
void fill_rect(PixelBuffer& buffer, int x, int y, int w, int h, const std::uint8_t (&colour)[4]) {
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + w, buffer.width());
    const int y1 = std::min(y + h, buffer.height());
    std::uint32_t word;
    // The colour replaces what is there, alpha included; nothing is blended.
    std::memcpy(&word, colour, 4);
    for (int yy = y0; yy < y1; ++yy) {
        std::uint8_t* d = pixel_at(buffer, 0, yy);
        for (int xx = x0; xx < x1; ++xx) {
            store(d + static_cast<std::size_t>(xx) * 4, word);
        }
    }
}

// Clamped before the cast, because converting a double outside the int range is undefined.
int nearest_int(double v) noexcept {
    return static_cast<int>(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0));
}

}  // namespace

// Measures the cells first, sorts them by height, then paints each visible one as a trail of
// shaded rectangles that ends in a front face. The image is not cleared, so places no block covers
// keep their pixels.
void render_extrude(PixelBuffer& buffer, bool pyramids, int size, int depth, bool level_based, bool solid_front,
                    int seed, const FilterProgress* progress) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const PixelBuffer unfiltered = buffer;
    const int s = std::clamp(size, 2, 255);
    const int d = std::clamp(depth, 1, 255);
    const std::uint64_t seed_key = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)) * kPrime3;
    std::vector<ExtrudeCell> cells;
    for (int y0 = 0; y0 < height; y0 += s) {
        for (int x0 = 0; x0 < width; x0 += s) {
            ExtrudeCell cell;
            cell.x = x0;
            cell.y = y0;
            cell.width = std::min(s, width - x0);
            cell.height = std::min(s, height - y0);
            std::uint64_t a = 0;
            std::uint64_t sums[3] = {0, 0, 0};
            for (int y = y0; y < y0 + cell.height; ++y) {
                const std::uint8_t* p = pixel_at(unfiltered, x0, y);
                for (int x = 0; x < cell.width; ++x, p += 4) {
                    a += p[3];
                    for (int c = 0; c < 3; ++c) {
                        // Weighted by alpha, so the hidden colour of transparent pixels does not
                        // tint the average: red 200 opaque beside a transparent pixel gives red
                        // 200 and alpha 128.
                        sums[c] += static_cast<std::uint64_t>(p[3]) * p[c];
                    }
                }
            }
            const auto area = static_cast<std::uint64_t>(cell.width) * static_cast<std::uint64_t>(cell.height);
            // A fully transparent cell keeps the colour 0, as there is no weight to divide by.
            if (a > 0) {
                cell.red = static_cast<std::uint8_t>((sums[0] + a / 2) / a);
                cell.green = static_cast<std::uint8_t>((sums[1] + a / 2) / a);
                cell.blue = static_cast<std::uint8_t>((sums[2] + a / 2) / a);
            }
            cell.alpha = static_cast<std::uint8_t>((a + area / 2) / area);
            if (level_based) {
                // Brightness from weights that add up to 100, scaled to 0 to 1 and then by alpha:
                // opaque white gives 1, and white at alpha 128 about 0.5.
                cell.level = ((30 * cell.red + 59 * cell.green + 11 * cell.blue) / 25500.0 * cell.alpha) / 255.0;
            } else {
                const std::uint64_t key = seed_key ^ (static_cast<std::uint64_t>(x0 / s) * kSplitMixGamma) ^
                                          (static_cast<std::uint64_t>(y0 / s) * kPrime2) ^ 1165522034ull;
                cell.level = splitmix_unit(key + 2 * kSplitMixGamma);
            }
            cell.sequence = cells.size();
            cells.push_back(cell);
        }
    }
    // Low blocks are painted first, so higher ones cover them. The stable sort keeps cells of
    // equal height in row order, which fixes the picture when levels tie.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const ExtrudeCell& a, const ExtrudeCell& b) { return a.level < b.level; });
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // Half the diagonal, so a block at a corner moves by nearly the full depth. The minimum of 1
    // covers tiny images.
    const double r = std::max(std::sqrt(cx * cx + cy * cy), 1.0);
    const int n = static_cast<int>(std::min<std::size_t>(cells.size(), 2147483647));
    for (int k = 0; k < n; ++k) {
        if (k % 16 == 0) {
            report_kernel_progress(progress, k, n, FilterProgressStage::Embossing);
        }
        const ExtrudeCell& cell = cells[static_cast<std::size_t>(k)];
        if (cell.alpha == 0) {
            continue;
        }
        // With an 800 × 600 image `r` is 500, so level 1 and depth 50 give 0.1: a cell centred 300
        // pixels right of the middle moves 30 to the right. One at the exact centre stays.
        const double f = cell.level * d / r;
        const double vx = f * ((cell.x + cell.width / 2.0) - cx);
        const double vy = f * ((cell.y + cell.height / 2.0) - cy);
        // Rounded up, so a step is at most one pixel long and the side has no gaps. A cell that
        // does not move has 0 steps, and the division by `steps` is not reached.
        const int steps = static_cast<int>(std::ceil(std::sqrt(vx * vx + vy * vy)));
        for (int j = 0; j < steps; ++j) {
            const double t = static_cast<double>(j) / steps;
            // The sides brighten from 0.4 at the base towards 0.75 at the front.
            const double shade = t * 0.35 + 0.4;
            const std::uint8_t colour[4] = {shaded(cell.red, shade), shaded(cell.green, shade),
                                            shaded(cell.blue, shade), cell.alpha};
            fill_rect(buffer, nearest_int(cell.x + t * vx), nearest_int(cell.y + t * vy), cell.width, cell.height,
                      colour);
        }
        const int fx = nearest_int(cell.x + vx);
        const int fy = nearest_int(cell.y + vy);
        // Pyramids take precedence: `solid_front` has no effect on them.
        if (pyramids) {
            for (int l = 0; l < cell.height; ++l) {
                const int ty = fy + l;
                if (ty < 0 || ty >= height) {
                    continue;
                }
                // The pixel centre on a scale from -1 to 1: with a height of 10, the first row is
                // at -0.9 and the last at 0.9.
                const double qy = (l + 0.5) * 2 / cell.height - 1;
                for (int kx = 0; kx < cell.width; ++kx) {
                    const int tx = fx + kx;
                    if (tx < 0 || tx >= width) {
                        continue;
                    }
                    const double qx = (kx + 0.5) * 2 / cell.width - 1;
                    double factor = 0.0;
                    // The diagonals split the front into four faces with fixed brightness: left
                    // 1.0, right 0.62, top 1.18, bottom 0.48. Pixels on a diagonal go to the left
                    // or right face.
                    if (std::abs(qx) >= std::abs(qy)) {
                        factor = qx < 0 ? 1.0 : 0.62;
                    } else {
                        factor = qy < 0 ? 1.18 : 0.48;
                    }
                    std::uint8_t* p = pixel_at(buffer, tx, ty);
                    p[0] = shaded(cell.red, factor);
                    p[1] = shaded(cell.green, factor);
                    p[2] = shaded(cell.blue, factor);
                    p[3] = cell.alpha;
                }
            }
        } else if (solid_front) {
            const std::uint8_t colour[4] = {cell.red, cell.green, cell.blue, cell.alpha};
            fill_rect(buffer, fx, fy, cell.width, cell.height, colour);
        } else {
            for (int l = 0; l < cell.height; ++l) {
                const int ty = fy + l;
                if (ty < 0 || ty >= height) {
                    continue;
                }
                const int from = std::max(0, -fx);
                const int to = std::min(cell.width, width - fx);
                if (to > from) {
                    // Copied from the saved image, because earlier blocks may already have painted
                    // over this cell in the buffer.
                    std::memcpy(pixel_at(buffer, fx + from, ty), pixel_at(unfiltered, cell.x + from, cell.y + l),
                                static_cast<std::size_t>(to - from) * 4);
                }
            }
        }
    }
    report_kernel_progress(progress, n, n, FilterProgressStage::Embossing);
}

}  // namespace velmor
