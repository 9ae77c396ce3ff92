/*
 * Checks the control-point grids that bend text: style meshes against known positions, the added
 * distortion, the route from a TextWarp to a finished mesh, and the cylinder wrap. Grids are
 * stored row by row in parallel x and y arrays, so point k of row r sits at r * columns + k.
 * Positions are compared with a tolerance, while exact equality is kept for calls that must give
 * the same grid, such as a bend past the limit and the limit itself.
 */
#include "core/vector/text_warp_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor {
namespace {

// The column check comes first because k indexes both want and the mesh. On a mismatch ASSERT
// leaves only this helper, and the calling test goes on. The default tolerance lets callers write
// thirds to three decimals.
void expect_points(const WarpMeshGrid& mesh, std::int32_t row, const std::vector<std::pair<double, double>>& want,
                   double tolerance = 1e-3) {
    ASSERT_EQ(static_cast<std::size_t>(mesh.columns), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        const auto i = static_cast<std::size_t>(row * mesh.columns) + k;
        EXPECT_NEAR(mesh.x[i], want[k].first, tolerance) << "row " << row << " point " << k;
        EXPECT_NEAR(mesh.y[i], want[k].second, tolerance) << "row " << row << " point " << k;
    }
}

TEST(TextWarpMeshes, EveryStyleHasItsSizeAndStaysValid) {
    struct Case {
        const char* style;
        std::int32_t columns;
        std::int32_t rows;
    };
    const Case cases[] = {{"warpArc", 4, 2},        {"warpArcLower", 4, 2},   {"warpArcUpper", 4, 2},
                          {"warpArch", 4, 2},       {"warpBulge", 4, 2},      {"warpShellLower", 4, 4},
                          {"warpShellUpper", 4, 4}, {"warpFlag", 4, 2},       {"warpWave", 4, 3},
                          {"warpFish", 4, 2},       {"warpRise", 4, 2},       {"warpFisheye", 4, 4},
                          {"warpInflate", 3, 3},    {"warpSqueeze", 3, 3},    {"warpTwist", 4, 4}};
    for (const Case& c : cases) {
        EXPECT_TRUE(can_generate_style_warp_mesh(c.style));
        // Both limits, zero and values between them are tried, since the grid size must follow
        // from the style alone.
        for (const double bend : {-100.0, -35.0, 0.0, 60.0, 100.0}) {
            const std::optional<WarpMeshGrid> m = generate_style_warp_mesh(c.style, bend, false, 100, 20);
            ASSERT_TRUE(m) << c.style;
            EXPECT_EQ(m->columns, c.columns) << c.style << " " << bend;
            EXPECT_EQ(m->rows, c.rows) << c.style << " " << bend;
            EXPECT_TRUE(warp_mesh_is_valid(*m)) << c.style;
        }
        const std::optional<WarpMeshGrid> vertical = generate_style_warp_mesh(c.style, 40, true, 100, 20);
        ASSERT_TRUE(vertical);
        // A vertical warp swaps rows and columns, so warpWave turns from 4 by 3 into 3 by 4. The
        // twist is the exception: its vertical mesh must equal the horizontal one.
        if (std::string(c.style) == "warpTwist") {
            EXPECT_EQ(*vertical, *generate_style_warp_mesh(c.style, 40, false, 100, 20));
        } else {
            EXPECT_EQ(vertical->columns, c.rows) << c.style;
            EXPECT_EQ(vertical->rows, c.columns) << c.style;
        }
        // A bend outside -100 to 100 acts as the nearer limit, so 150 gives exactly the mesh of
        // 100.
        EXPECT_EQ(*generate_style_warp_mesh(c.style, 150, false, 100, 20),
                  *generate_style_warp_mesh(c.style, 100, false, 100, 20));
        EXPECT_EQ(*generate_style_warp_mesh(c.style, -150, false, 100, 20),
                  *generate_style_warp_mesh(c.style, -100, false, 100, 20));
    }
    for (const char* name : {"warpCustom", "warpNone", "warparc", ""}) {
        EXPECT_FALSE(can_generate_style_warp_mesh(name)) << name;
        EXPECT_FALSE(generate_style_warp_mesh(name, 50, false, 100, 20)) << name;
    }
    EXPECT_FALSE(generate_style_warp_mesh("warpArc", 50, false, 0, 20));
    EXPECT_FALSE(generate_style_warp_mesh("warpArc", std::nan(""), false, 100, 20));
}

TEST(TextWarpMeshes, ArcFlagAndTwistPoints) {
    const WarpMeshGrid arc = *generate_style_warp_mesh("warpArc", 100, false, 100, 20);
    // At bend 100 the bottom edge approximates a half circle over the width, radius 50. Its cubic
    // handles are 4/3 of the radius long, so they end at 20 - 66.667 = -46.667. The top edge lies
    // 20 further out: radius 70, handles 93.333, ending at -73.333.
    expect_points(arc, 1, {{0, 20}, {0, -46.667}, {100, -46.667}, {100, 20}});
    expect_points(arc, 0, {{-20, 20}, {-20, -73.333}, {120, -73.333}, {120, 20}});
    const WarpMeshGrid down = *generate_style_warp_mesh("warpArc", -100, false, 100, 20);
    expect_points(down, 0, {{0, 0}, {0, 66.667}, {100, 66.667}, {100, 0}});
    expect_points(down, 1, {{-20, 0}, {-20, 93.333}, {120, 93.333}, {120, 0}});

    const WarpMeshGrid flag = *generate_style_warp_mesh("warpFlag", 50, false, 100, 20);
    expect_points(flag, 0, {{0, 0}, {100.0 / 3, -20}, {200.0 / 3, 20}, {100, 0}});
    expect_points(flag, 1, {{0, 20}, {100.0 / 3, 0}, {200.0 / 3, 40}, {100, 20}});

    const WarpMeshGrid twist = *generate_style_warp_mesh("warpTwist", 50, false, 100, 60);
    const WarpMeshGrid straight = identity_warp_mesh(0, 0, 100, 60, 4, 4);
    // Only the four inner points move, at bend 50 by half the box: (33.333, 20) goes right by 50
    // and (66.667, 20) down by 30. In the next row one goes up by 30 and the other left by 50.
    expect_points(twist, 1, {{0, 20}, {83.333, 20}, {66.667, 50}, {100, 20}});
    expect_points(twist, 2, {{0, 40}, {33.333, 10}, {16.667, 40}, {100, 40}});
    for (std::int32_t r : {0, 3}) {
        for (std::int32_t k = 0; k < 4; ++k) {
            const auto i = static_cast<std::size_t>(r * 4 + k);
            EXPECT_NEAR(twist.x[i], straight.x[i], 1e-12);
            EXPECT_NEAR(twist.y[i], straight.y[i], 1e-12);
        }
    }

    // Equality is exact here, so a bend as small as 1e-10 must give the flat grid itself, with no
    // rounding residue.
    EXPECT_EQ(*generate_style_warp_mesh("warpArch", 1e-10, false, 100, 20), identity_warp_mesh(0, 0, 100, 20, 4, 2));
    EXPECT_EQ(*generate_style_warp_mesh("warpShellLower", 0, false, 100, 20), identity_warp_mesh(0, 0, 100, 20, 4, 4));
    const WarpMeshGrid lower = *generate_style_warp_mesh("warpArcLower", 60, false, 100, 20);
    // With four columns, index 5 is the second point of the bottom row.
    EXPECT_GT(lower.y[5], 20);  // the bottom sags
    const WarpMeshGrid upper = *generate_style_warp_mesh("warpArcUpper", 60, false, 100, 20);
    EXPECT_LT(upper.y[1], 0);  // the top rises
}

TEST(TextWarpMeshes, DistortionAndTheTextWarp) {
    WarpMeshGrid m = identity_warp_mesh(0, 0, 100, 20, 4, 2);
    apply_warp_distortion(m, 0, 50);
    // Vertical distortion 50 scales the top row by 0.5 and the bottom row by 1.5 about the centre
    // x of 50, giving 25 to 75 and -25 to 125.
    expect_points(m, 0, {{25, 0}, {41.667, 0}, {58.333, 0}, {75, 0}});
    expect_points(m, 1, {{-25, 20}, {25, 20}, {75, 20}, {125, 20}});
    WarpMeshGrid h = identity_warp_mesh(0, 0, 90, 20, 4, 2);
    apply_warp_distortion(h, 200, std::nan(""));
    EXPECT_NEAR(h.y[0], 10, 1e-12);  // 200 counts as 100: the left column shrinks to its middle
    EXPECT_NEAR(h.y[3], -10, 1e-12);  // and the right one doubles

    TextWarp warp;
    warp.style = "warpArc";
    warp.right = 100;
    warp.bottom = 20;
    EXPECT_FALSE(generate_text_warp_mesh(warp));  // all three values 0
    warp.horizontal_distortion = 10;
    const std::optional<WarpMeshGrid> distorted = generate_text_warp_mesh(warp);
    ASSERT_TRUE(distorted);
    WarpMeshGrid want = identity_warp_mesh(0, 0, 100, 20, 4, 2);
    apply_warp_distortion(want, 10, 0);
    EXPECT_EQ(*distorted, want);

    warp.left = 10;
    warp.top = 5;
    warp.right = 110;
    warp.bottom = 25;
    warp.bend = 40;
    const WarpMeshGrid shifted = *generate_text_warp_mesh(warp);
    // The box is still 100 by 20 but moved by (10, 5). Bend comes first, then distortion, and the
    // offset is added last.
    WarpMeshGrid local = *generate_style_warp_mesh("warpArc", 40, false, 100, 20);
    apply_warp_distortion(local, 10, 0);
    for (std::size_t i = 0; i < local.x.size(); ++i) {
        EXPECT_NEAR(shifted.x[i], local.x[i] + 10, 1e-12);
        EXPECT_NEAR(shifted.y[i], local.y[i] + 5, 1e-12);
    }
    warp.orientation = "Vrtc";
    EXPECT_EQ(generate_text_warp_mesh(warp)->columns, 2);
    warp.style = "warpCustom";
    EXPECT_FALSE(generate_text_warp_mesh(warp));
}

TEST(TextWarpMeshes, CylinderWrap) {
    const WarpMeshGrid m = *generate_cylinder_wrap_warp_mesh(100, 90, 30);
    // At 100 the inner points of a row sink by the full height of 30. Larger values are clamped,
    // so -300 lifts them by 30, not 90.
    expect_points(m, 0, {{0, 0}, {0, 30}, {90, 30}, {90, 0}});
    expect_points(m, 3, {{0, 30}, {0, 60}, {90, 60}, {90, 30}});
    EXPECT_EQ(*generate_cylinder_wrap_warp_mesh(300, 90, 30), m);
    const WarpMeshGrid back = *generate_cylinder_wrap_warp_mesh(-300, 90, 30);
    EXPECT_NEAR(back.y[1], -30, 1e-12);
    EXPECT_FALSE(generate_cylinder_wrap_warp_mesh(50, 0, 30));
    EXPECT_FALSE(generate_cylinder_wrap_warp_mesh(std::nan(""), 90, 30));
}

}  // namespace
}  // namespace velmor
