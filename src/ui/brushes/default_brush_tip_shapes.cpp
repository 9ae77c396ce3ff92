// The line, pattern and symbol factory tips and the maker's mark.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/brushes/default_brush_tip_drawing_p.h"

namespace velmor::ui::default_tips {

namespace {

float distance_to(float x, float y, float cx, float cy) { return length(x - cx, y - cy); }

// Runs the callback over the whole buffer row by row and hands it each position twice, as indices
// for writing and as floats for the geometry. A callback that returns early leaves the pixel as it
// was, which is 0 in a fresh buffer.
template <typename Pixel>
void each_pixel(CoverageBuffer& buffer, Pixel pixel) {
    for (int y = 0; y < buffer.height; ++y) {
        for (int x = 0; x < buffer.width; ++x) {
            pixel(x, y, static_cast<float>(x), static_cast<float>(y));
        }
    }
}

// Multiplies by 1 − h where the disc of radius `r` around (cx, cy) covers h.
void cut_disc(CoverageBuffer& buffer, int first_row, int last_row, int first_column, int last_column, float cx,
              float cy, float r) {
    // Both ends of each range are inclusive and at() does no range check, so the rectangle must
    // lie inside the buffer. It must also hold the disc plus its half-pixel edge: radius 14 around
    // column 85 reaches 70.5 to 99.5, which columns 70 to 100 cover.
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = first_column; x <= last_column; ++x) {
            // Coverage falls from 1 at half a pixel inside the radius to 0 at half a pixel
            // outside; a pixel exactly on the circle gets 0.5.
            const float h = clamp01(0.5f - (distance_to(static_cast<float>(x), static_cast<float>(y), cx, cy) - r));
            if (h > 0.0f) {
                // Scaling instead of subtracting keeps the result at or above 0 and lets an edge
                // pixel keep its share: 0.8 under h = 0.5 becomes 0.4.
                buffer.at(x, y) *= 1.0f - h;
            }
        }
    }
}

// Draws one print as an elliptical pad plus four toe dots. The toes are absolute buffer positions,
// not offsets from the pad, so moving a print means changing the pad centre and its toe table
// together.
void paw_print(CoverageBuffer& buffer, float pad_x, float pad_y, const float (&toes)[4][3]) {
    each_pixel(buffer, [&](int x, int y, float fx, float fy) {
        // The fallback distance of -12 counts as deep inside, so the pixel exactly at the pad
        // centre comes out fully covered instead of depending on an undefined ellipse distance.
        const float c = clamp01(0.5f - ellipse_distance(fx - pad_x, fy - pad_y, 12.0f, 13.5f, -12.0f));
        if (c > 0.0f) {
            buffer.add(x, y, c);
        }
    });
    for (const auto& toe : toes) {
        stamp_dot(buffer, toe[0], toe[1], toe[2], 1.0f, 0.2f);
    }
}

// Rounded bars, a disc, a wedge and a bottom bar with a one-pixel
// anti-aliased edge, and one carved slot.
void tolvane_logo(CoverageBuffer& buffer) {
    // Centre, half sizes and corner radius of a bar. The half sizes are subtracted from the
    // absolute offset, which folds the four quadrants into one before the corner is rounded.
    struct Bar {
        float cx, cy, hx, hy, r;
    };
    static constexpr Bar bars[] = {{60.0f, 24.0f, 40.0f, 6.0f, 4.0f}, {44.0f, 86.0f, 6.0f, 54.0f, 4.0f}};
    each_pixel(buffer, [&](int x, int y, float fx, float fy) {
        for (const Bar& bar : bars) {
            const float d = rounded_box_distance(fabsf(fx - bar.cx) - bar.hx, fabsf(fy - bar.cy) - bar.hy, bar.r);
            const float c = clamp01(0.5f - d);
            if (c > 0.0f) {
                buffer.add(x, y, c);
            }
        }
        // The hard disc.
        if (distance_to(fx, fy, 84.0f, 150.0f) <= 14.0f) {
            // There is no ramp here: a pixel centre at distance 14 or less gets full coverage and
            // the next one out gets none. Since add() stops at 1, overlap with the other parts
            // cannot push a pixel higher.
            buffer.add(x, y, 1.0f);
        }
        // The wedge between the stem and the disc: x ≥ 56, y ≥ 44 and
        // below the line from (100, 44) to (56, 120).
        const float e1 = fx - 56.0f;
        const float e2 = fy - 44.0f;
        // The factors form the unit normal of the slanted edge, so e3 is a distance in pixels,
        // positive on the wedge side. Both ends of the line give 0: at (56, 120) the terms are 44
        // × 0.8654 and 76 × 0.5010, which cancel.
        const float e3 = -((fx - 100.0f) * 0.8654263f + (fy - 44.0f) * 0.5010363f);
        // The smallest edge distance decides, so a pixel must be inside all three edges. At (60,
        // 60) the distances are 4, 16 and about 26.6, giving full coverage; a centre right on the
        // nearest edge gets 0.5.
        const float wedge = clamp01(std::min({e1, e2, e3}) + 0.5f);
        if (wedge > 0.0f) {
            buffer.add(x, y, wedge);
        }
        // No x term, so this bar runs across the full buffer width. Rows 186 to 195 are solid and
        // rows 185 and 196 get 0.5.
        const float bottom = clamp01(0.5f - (fabsf(fy - 190.5f) - 5.5f));
        if (bottom > 0.0f) {
            buffer.add(x, y, bottom);
        }
    });
    // The slot has to come after the pixel pass, because the disc is added there and would fill a
    // slot carved earlier.
    carve_capsule(buffer, 76.0f, 150.0f, 92.0f, 150.0f, 2.0f, 2.0f, 1.0f);
}

}  // namespace

// Picks a drawing by exact, case-sensitive name; `name` goes straight to strcmp and must not be
// null. Each branch fills its own buffer in fixed pixel coordinates, so changing a buffer size
// means reworking the numbers in that branch too.
BrushTip make_shape_tip(const char* name) {
    const auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("Dotted Line")) {
        CoverageBuffer buffer(96, 96);
        stamp_dot(buffer, 48.0f, 48.0f, 40.0f, 1.0f, 0.0f);
        return coverage_to_tip(buffer, 2.5);
    }
    if (is("Dashed Line")) {
        CoverageBuffer buffer(144, 48);
        stamp_rounded_rect(buffer, 72.0f, 24.0f, 62.0f, 14.0f, 12.0f);
        return coverage_to_tip(buffer, 2.0);
    }
    if (is("Stitches")) {
        CoverageBuffer buffer(48, 128);
        stamp_capsule(buffer, 24.0f, 14.0f, 24.0f, 114.0f, 9.0f, 9.0f, 1.0f);
        return coverage_to_tip(buffer, 1.5);
    }
    if (is("Chain")) {
        CoverageBuffer buffer(128, 88);
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            const float u = fx - 64.0f;
            const float v = fy - 44.0f;
            // This length is 0 only at pixel (64, 44); one pixel away it is already about 0.00037,
            // far above the limit. Returning there keeps the hole of the link empty, since the
            // fallback distance 0 would otherwise read as lying on the outline and light a lone
            // dot.
            const float k1 = length(u / (52.0f * 52.0f), v / (30.0f * 30.0f));
            if (k1 < 0.000001f) {
                return;
            }
            const float d = ellipse_distance(u, v, 52.0f, 30.0f, 0.0f);
            // Taking the absolute distance turns the filled ellipse into a ring reaching about 9
            // pixels to either side of the outline.
            buffer.at(x, y) = clamp01(0.5f - (fabsf(d) - 9.0f));
        });
        return coverage_to_tip(buffer, 0.85);
    }
    if (is("Rope")) {
        CoverageBuffer buffer(128, 64);
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            // 31.5 is the middle of rows 0 to 63. Rows 1 to 62 are fully covered, while rows 0 and
            // 63 come out at 0.
            const float band = clamp01(0.5f - (fabsf(fy - 31.5f) - 31.0f));
            // Position along a unit direction across the slanted strands, folded into one period
            // below. The period is 128 × 0.87157 / 4, so exactly four strands fit the buffer width
            // and the pattern meets itself at the left and right edges. Changing the width, slope
            // or period alone breaks that match.
            float s = 0.87157f * fx + 0.49026f * fy;
            s -= floorf(s / 27.89024f) * 27.89024f;
            // The smaller of s and its remainder is the distance to the nearest strand centre.
            // Strands are about 20.9 wide with gaps of 7: s = 0 gives 1, and the gap middle at s =
            // 13.9 gives 0.
            const float strand = clamp01(0.5f - (std::min(27.89024f - s, s) - 10.44512f));
            buffer.at(x, y) = strand * band;
        });
        return coverage_to_tip(buffer, 1.0);
    }
    if (is("Arrow")) {
        CoverageBuffer buffer(128, 96);
        // The shaft runs on to x = 74, past the back of the head at x = 68, so its round end
        // disappears inside the head instead of leaving a notch.
        stamp_capsule(buffer, 14.0f, 48.0f, 74.0f, 48.0f, 8.0f, 8.0f, 1.0f);
        for (int y = 10; y <= 87; ++y) {
            for (int x = 62; x <= 127; ++x) {
                const float u = static_cast<float>(x) - 68.0f;
                const auto fy = static_cast<float>(y);
                // With u and e3 this bounds a triangle with corners (68, 14), (68, 82) and (120,
                // 48). The factors are unit normals, so the three values are pixel distances and
                // their minimum gives an even one-pixel edge. The loop bounds leave a margin of
                // several pixels around those corners.
                const float e2 = (fy - 48.0f) * 0.8369696f - (u - 52.0f) * 0.5472494f;
                const float e3 = -(fy - 82.0f) * 0.8369696f - u * 0.5472494f;
                const float c = clamp01(std::min({u, e2, e3}) + 0.5f);
                if (c > 0.0f) {
                    buffer.add(x, y, c);
                }
            }
        }
        return coverage_to_tip(buffer, 2.2);
    }
    if (is("Brick Road")) {
        CoverageBuffer buffer(128, 128);
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            // The two courses are shifted by half a brick: upright joints fall at x = 48 and 112
            // in the upper one, and at x = 16 and 80 in the lower one.
            const float offset = y < 64 ? 16.0f : 48.0f;
            const float m = fmodf(fx + offset, 64.0f);
            const auto n = static_cast<std::int32_t>(floorf((fx + offset) / 64.0f));
            // Distance to the nearest joint, either the horizontal one at y = 64 or an upright one
            // where m wraps to 0.
            const float e = std::min(fabsf(fy - 64.0f), std::min(64.0f - m, m));
            // Pixels within 3 of a joint line stay empty, and coverage is full from a distance of
            // about 4.1.
            const float c = clamp01((e - 3.0f) * 0.9f);
            if (c > 0.0f) {
                // Brick numbers are reduced to 0 or 1 so that a brick cut by the buffer edge keeps
                // one shade. In the upper course x = 120 gives n = 2, which becomes 0, the same
                // brick as at x = 0.
                const float shade = lattice_value(((n % 2) + 2) % 2, y < 64 ? 0 : 1, 2107);
                buffer.at(x, y) = (shade * 0.2f + 0.8f) * c;
            }
        });
        return coverage_to_tip(buffer, 1.0);
    }
    if (is("Cobblestone")) {
        CoverageBuffer buffer(128, 128);
        const auto L = [](std::int32_t a, std::int32_t b) { return lattice_value(a, b, 2108); };
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            float value = 0.0f;
            for (int j = 0; j <= 2; ++j) {
                // Columns -1 and 3 repeat columns 2 and 0 exactly 128 pixels away, so a stone
                // crossing the left or right edge continues on the opposite side. Rows are not
                // repeated.
                for (int i = -1; i <= 3; ++i) {
                    const int c = ((i % 3) + 3) % 3;
                    const auto fj = static_cast<float>(j);
                    const float cx = (static_cast<float>(i) + 0.5f) * 42.666668f + (L(c, 3 * j) - 0.5f) * 7.0f;
                    const float cy = (fj + 0.5f) * 42.666668f + (L(c, 3 * j + 1) - 0.5f) * 7.0f;
                    const float dx = fx - cx;
                    const float dy = fy - cy;
                    // Skips the costly trigonometry for stones out of reach. With lattice values
                    // in 0..1 the largest radius is 17.5 × 1.14, just under 20, so the 24-pixel
                    // box cuts nothing off; larger stones need a larger box.
                    if (fabsf(dx) > 24.0f || fabsf(dy) > 24.0f) {
                        continue;
                    }
                    const float a = atan2f(dy, dx);
                    // Rows 9 to 11 of the lattice lie past the rows 0 to 8 used for position and
                    // size, so the outline phase is not tied to them.
                    const float phi = 2.0f * 3.1415927f * L(c, j + 9);
                    // Varies the radius by at most 14 percent. The angle is multiplied by whole
                    // numbers, so the outline closes without a step where atan2f jumps from π to
                    // -π.
                    const float m = 1.0f + 0.09f * sinf(3.0f * a + phi) + 0.05f * sinf(2.0f * phi + 5.0f * a);
                    const float rx = m * (3.0f * L(c, 3 * j + 2) + 14.5f);
                    const float ry = m * (3.0f * L(c + 17, 3 * j + 2) + 14.5f);
                    const float d = ellipse_distance(dx, dy, rx, ry, -std::min(rx, ry));
                    const float stone = clamp01(0.5f - d) * (0.84f + 0.15f * L(c + 31, j));
                    // The maximum keeps touching stones at their own shade; summing would brighten
                    // the places where their edges overlap.
                    value = std::max(value, stone);
                }
            }
            buffer.at(x, y) = value;
        });
        return coverage_to_tip(buffer, 0.95);
    }
    if (is("Leaf")) {
        CoverageBuffer buffer(128, 128);
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            // The larger of the two distances must be within 70, which leaves the lens shared by
            // both discs. It spans about y = 42 to 86 and comes to points near x = 13 and x = 115.
            buffer.at(x, y) = clamp01(
                0.5f - (std::max(distance_to(fx, fy, 64.0f, 112.0f), distance_to(fx, fy, 64.0f, 16.0f)) - 70.0f));
        });
        stamp_capsule(buffer, 6.0f, 64.0f, 17.0f, 64.0f, 2.0f, 3.2f, 1.0f);
        // Ribs are carved after the lens and stem are in place; the lens pass assigns its pixels
        // and would wipe out anything drawn before it. Strengths of 0.8 and 0.55 leave some
        // coverage in the grooves.
        carve_capsule(buffer, 20.0f, 64.0f, 104.0f, 64.0f, 2.2f, 1.2f, 0.8f);
        static constexpr float veins[6][4] = {{40, 64, 56, 51}, {49, 64, 65, 77}, {62, 64, 78, 51},
                                              {71, 64, 87, 77}, {84, 64, 100, 51}, {93, 64, 109, 77}};
        for (const auto& vein : veins) {
            carve_capsule(buffer, vein[0], vein[1], vein[2], vein[3], 1.2f, 0.7f, 0.55f);
        }
        return coverage_to_tip(buffer, 1.2);
    }
    if (is("Snowflake")) {
        CoverageBuffer buffer(144, 144);
        for (int k = 0; k < 6; ++k) {
            // Six arms, 60 degrees apart.
            const float a = static_cast<float>(k) * 3.1415927f / 3.0f;
            stamp_capsule(buffer, 72.0f, 72.0f, 72.0f + 62.0f * cosf(a), 72.0f + 62.0f * sinf(a), 5.0f, 2.0f, 1.0f);
            // Each pair holds the position along the arm as a fraction and the twig length: 0.55
            // puts the first fork 34.1 pixels from the centre. Twigs leave at 55 degrees
            // (0.9599311 radians) to each side of the arm.
            static constexpr float branches[2][2] = {{0.55f, 16.0f}, {0.8f, 10.0f}};
            for (const auto& branch : branches) {
                const float bx = 72.0f + 62.0f * branch[0] * cosf(a);
                const float by = 72.0f + 62.0f * branch[0] * sinf(a);
                for (const float b : {a - 0.9599311f, a + 0.9599311f}) {
                    stamp_capsule(buffer, bx, by, bx + branch[1] * cosf(b), by + branch[1] * sinf(b), 2.4f, 1.1f,
                                  1.0f);
                }
            }
        }
        stamp_dot(buffer, 72.0f, 72.0f, 8.0f, 1.0f, 0.25f);
        return coverage_to_tip(buffer, 2.0);
    }
    if (is("Rain")) {
        CoverageBuffer buffer(64, 128);
        stamp_capsule(buffer, 44.0f, 8.0f, 20.0f, 120.0f, 2.0f, 4.5f, 1.0f);
        return coverage_to_tip(buffer, 1.5);
    }
    if (is("Bubbles")) {
        CoverageBuffer buffer(112, 112);
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            // A ring of radius 40 with 7 pixels to either side, so it covers roughly 33 to 47 from
            // the centre.
            buffer.at(x, y) = clamp01(0.5f - (fabsf(distance_to(fx, fy, 56.0f, 56.0f) - 40.0f) - 7.0f));
        });
        // The disc centre lies about 41 from the ring centre, right on the band, so the cut opens
        // a gap in it.
        cut_disc(buffer, 12, 42, 70, 100, 85.0f, 27.0f, 14.0f);
        return coverage_to_tip(buffer, 1.4);
    }
    if (is("Flower")) {
        CoverageBuffer buffer(144, 144);
        for (int k = 0; k < 5; ++k) {
            // Petals are 72 degrees apart and start at -90, so the first centre is (72, 34),
            // toward row 0.
            const float phi = (72.0f * static_cast<float>(k) - 90.0f) * 3.1415927f / 180.0f;
            const float px = 72.0f + 38.0f * cosf(phi);
            const float py = 72.0f + 38.0f * sinf(phi);
            const float cos_phi = cosf(phi);
            const float sin_phi = sinf(phi);
            each_pixel(buffer, [&](int x, int y, float fx, float fy) {
                const float dx = fx - px;
                const float dy = fy - py;
                // Rotates the offset into the petal's own axes: u runs outward from the flower
                // centre and v across, matching radii 34 and 20.
                const float u = dx * cos_phi + dy * sin_phi;
                const float v = dy * cos_phi - dx * sin_phi;
                const float c = clamp01(0.5f - ellipse_distance(u, v, 34.0f, 20.0f, -20.0f));
                if (c > 0.0f) {
                    buffer.add(x, y, c);
                }
            });
        }
        // The petals reach to within 4 pixels of the centre, so this must follow the whole loop or
        // later petals would fill the hole again.
        cut_disc(buffer, 57, 87, 57, 87, 72.0f, 72.0f, 14.0f);
        return coverage_to_tip(buffer, 1.7);
    }
    if (is("Sparkle")) {
        CoverageBuffer buffer(128, 128);
        static constexpr float rays[4][2] = {{10, 64}, {64, 10}, {118, 64}, {64, 118}};
        for (const auto& ray : rays) {
            stamp_capsule(buffer, 64.0f, 64.0f, ray[0], ray[1], 7.0f, 0.8f, 1.0f);
        }
        static constexpr float diagonals[4][2] = {{45, 45}, {45, 83}, {83, 45}, {83, 83}};
        for (const auto& ray : diagonals) {
            stamp_capsule(buffer, 64.0f, 64.0f, ray[0], ray[1], 3.0f, 0.6f, 0.9f);
        }
        // Adds a soft glow over the crossing; the rays already there simply saturate at 1.
        stamp_dot(buffer, 64.0f, 64.0f, 12.0f, 0.6f, 0.8f);
        return coverage_to_tip(buffer, 1.8);
    }
    if (is("Heart")) {
        CoverageBuffer buffer(128, 120);
        // Sixteen sample points per pixel, four by four, stand in for a distance formula. Coverage
        // is the share of samples inside, so 8 hits give 0.5.
        static constexpr float offsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
        each_pixel(buffer, [&](int x, int y, float fx, float fy) {
            int inside = 0;
            for (const float oy : offsets) {
                for (const float ox : offsets) {
                    const float X = (fx + ox - 64.0f) / 46.0f;
                    // Rows grow downward while the curve grows upward, hence the flipped sign. One
                    // curve unit is 46 pixels, and on the middle column the heart runs from about
                    // row 15.5 to 107.5.
                    const float Y = (50.0f - (fy + oy)) / 46.0f + 0.25f;
                    const float q = X * X + Y * Y - 1.0f;
                    if (q * q * q - X * X * Y * Y * Y <= 0.0f) {
                        ++inside;
                    }
                }
            }
            if (inside > 0) {
                buffer.add(x, y, static_cast<float>(inside) / 16.0f);
            }
        });
        return coverage_to_tip(buffer, 1.5);
    }
    if (is("Confetti")) {
        CoverageBuffer buffer(64, 64);
        stamp_rounded_rect(buffer, 32.0f, 32.0f, 18.0f, 18.0f, 5.0f);
        return coverage_to_tip(buffer, 1.0);
    }
    if (is("Paw Prints")) {
        CoverageBuffer buffer(128, 128);
        // Rows hold x, y and radius. In both tables the toes sit at the same offsets from their
        // pad, (11.17, ±15.37) and (19.97, ±6.49), mirrored about the pad's row, so both prints
        // point toward larger x.
        static constexpr float first[4][3] = {{47.16792f, 70.62868f, 5.0f},
                                              {55.972187f, 79.51064f, 5.5f},
                                              {55.972187f, 92.48936f, 5.5f},
                                              {47.16792f, 101.37132f, 5.0f}};
        static constexpr float second[4][3] = {{103.16792f, 26.628677f, 5.0f},
                                               {111.97218f, 35.510643f, 5.5f},
                                               {111.97218f, 48.489357f, 5.5f},
                                               {103.16792f, 57.371323f, 5.0f}};
        paw_print(buffer, 36.0f, 86.0f, first);
        paw_print(buffer, 92.0f, 42.0f, second);
        return coverage_to_tip(buffer, 2.0);
    }
    if (is("Footprints")) {
        CoverageBuffer buffer(128, 128);
        stamp_shoe_print(buffer, 44.0f, 40.0f);
        stamp_shoe_print(buffer, 86.0f, 88.0f);
        return coverage_to_tip(buffer, 2.2);
    }
    if (is("Crosshatch")) {
        CoverageBuffer buffer(128, 128);
        // Five parallel 45-degree strokes, given as start and end points and spaced 22 pixels
        // apart. The first starts left of column 0, so the drawing relies on pixels outside the
        // buffer being dropped.
        static constexpr float strokes[5][4] = {
            {-0.894115448f, 61.331562f, 60.6544952f, 122.880173f},
            {16.6858101f, 47.7986488f, 78.1901627f, 109.303001f},
            {32.6269417f, 32.6269417f, 94.1906738f, 94.1906738f},
            {53.3531113f, 22.2402706f, 109.954071f, 78.8412323f},
            {69.144371f, 6.91869545f, 124.439682f, 62.2140045f},
        };
        for (const auto& s : strokes) {
            stamp_capsule(buffer, s[0], s[1], s[2], s[3], 3.5f, 3.5f, 0.9f);
        }
        return coverage_to_tip(buffer, 0.5);
    }
    if (is("Tolvane Logo")) {
        CoverageBuffer buffer(120, 198);
        tolvane_logo(buffer);
        return coverage_to_tip(buffer, 1.3);
    }
    // An unmatched name is not reported as an error; the caller gets a default-constructed tip.
    return {};
}

}  // namespace velmor::ui::default_tips
