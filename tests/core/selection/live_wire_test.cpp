/*
 * Tests an engine that draws a path from an anchor to a target so that it clings to image edges. A
 * test attaches an RGBA image, sets the parameters and the anchor, and then asks for paths or for
 * a point snapped to a nearby edge. The engine keeps a field for its anchor inside a window of the
 * image, and several tests check when that field is valid. On flat images, or when the node budget
 * is too small, the path must equal the Bresenham line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/selection/live_wire.h"

namespace velmor {
namespace {

struct Rgba {
    int width;
    int height;
    std::vector<unsigned char> bytes;

    Rgba(int w, int h, unsigned char value)
        : width(w), height(h), bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, value) {
        // Alpha is set to 255 whatever the grey value, so an image filled with 0 is still opaque
        // black.
        for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    }
    // There is no clipping, so the rectangle must lie inside the image.
    void fill(int x0, int y0, int w, int h, unsigned char value) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                unsigned char* p = bytes.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                   static_cast<std::size_t>(x)) * 4;
                p[0] = p[1] = p[2] = value;
            }
        }
    }
    void attach(LiveWireEngine& engine) const { engine.set_image(bytes.data(), width, height, width * 4L); }
};

TEST(LiveWire, ParametersAreClamped) {
    LiveWireEngine engine;
    const struct {
        MagneticLassoParams in;
        int width;
        int contrast;
        int nodes;
    } cases[] = {{{0, 0, 10}, 1, 1, 1024}, {{1000, 150, 600000}, 256, 100, 600000}, {{10, 10, 5000}, 10, 10, 5000}};
    for (const auto& c : cases) {
        engine.set_params(c.in);
        EXPECT_EQ(engine.width_param(), c.width);
        EXPECT_EQ(engine.edge_contrast(), c.contrast);
        EXPECT_EQ(engine.max_nodes(), c.nodes);
    }
}

TEST(LiveWire, BresenhamLinesIncludeBothEnds) {
    const std::vector<PointI32> line = bresenham_line({0, 0}, {3, 1});
    EXPECT_EQ(line, (std::vector<PointI32>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(bresenham_line({4, 5}, {4, 5}), (std::vector<PointI32>{{4, 5}}));
    const std::vector<PointI32> back = bresenham_line({5, 9}, {-2, 1});
    EXPECT_EQ(back.front(), (PointI32{5, 9}));
    EXPECT_EQ(back.back(), (PointI32{-2, 1}));
    // A line has one point per step along its longer axis plus the start: the distances are 7 and
    // 8, so 8 + 1 = 9.
    EXPECT_EQ(back.size(), 9U);
}

TEST(LiveWire, SnapFindsTheEdgeOrKeepsTheClampedPoint) {
    Rgba flat(40, 40, 100);
    LiveWireEngine engine;
    flat.attach(engine);
    engine.set_params({10, 10, 600000});
    // A flat image offers no edge, so what remains is the point clamped into columns and rows 0 to
    // 39.
    EXPECT_EQ(engine.snap({-5, 50}), (PointI32{0, 39}));
    Rgba edge(40, 40, 0);
    edge.fill(20, 0, 20, 40, 255);  // a vertical edge between columns 19 and 20
    edge.attach(engine);
    const PointI32 snapped = engine.snap({17, 10});
    // The step lies between the two columns and both border it, so either answer is accepted.
    EXPECT_TRUE(snapped.x == 19 || snapped.x == 20) << snapped.x;
    EXPECT_EQ(snapped.y, 10);
    LiveWireEngine detached;
    // Without an image there are no limits to clamp to, and the point comes back as it was.
    EXPECT_EQ(detached.snap({-3, 7}), (PointI32{-3, 7}));
}

TEST(LiveWire, PathsOnAFlatImageAreStraightLines) {
    Rgba flat(60, 60, 128);
    LiveWireEngine engine;
    flat.attach(engine);
    engine.set_params({10, 10, 600000});
    engine.set_anchor({5, 5});
    EXPECT_EQ(engine.path_to({40, 20}), bresenham_line({5, 5}, {40, 20}));
    EXPECT_EQ(engine.path_to({5, 5}), (std::vector<PointI32>{{5, 5}}));
    const std::vector<PointI32> outside = engine.path_to({100, -10});
    // The target is clamped as well: (100, -10) becomes (59, 0) in a 60 × 60 image.
    EXPECT_EQ(outside.back(), (PointI32{59, 0}));
}

// Anchor and target on a diagonal across a bent edge: the path follows the
// edge instead of cutting across, and every step reaches an 8-neighbour.
TEST(LiveWire, PathsClingToEdges) {
    Rgba image(80, 80, 30);
    image.fill(20, 20, 40, 40, 220);  // a light square: its border is the edge
    LiveWireEngine engine;
    image.attach(engine);
    engine.set_params({10, 10, 600000});
    // The anchor lies on the left border of the square and the target on its top border, with the
    // corner at (20, 20) between them.
    engine.set_anchor({20, 40});
    const std::vector<PointI32> path = engine.path_to({40, 20});
    ASSERT_GE(path.size(), 2U);
    EXPECT_EQ(path.front(), (PointI32{20, 40}));
    EXPECT_EQ(path.back(), (PointI32{40, 20}));
    int on_edge = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (engine.gradient_g8(path[i].x, path[i].y) >= engine.edge_threshold()) ++on_edge;
        if (i == 0) continue;
        EXPECT_LE(std::abs(path[i].x - path[i - 1].x), 1);
        EXPECT_LE(std::abs(path[i].y - path[i - 1].y), 1);
        EXPECT_FALSE(path[i] == path[i - 1]);
    }
    // The straight diagonal crosses the square's flat inside; the wire runs round its corner.
    EXPECT_GT(on_edge * 10, static_cast<int>(path.size()) * 9);
    EXPECT_TRUE(engine.field_valid());
}

TEST(LiveWire, AFarTargetGetsAWindowSpanningBothOrAStraightLine) {
    Rgba image(700, 40, 30);
    image.fill(0, 20, 700, 20, 220);  // a horizontal edge between rows 19 and 20
    LiveWireEngine engine;
    image.attach(engine);
    engine.set_params({10, 10, 600000});
    engine.set_anchor({0, 19});
    const std::vector<PointI32> path = engine.path_to({690, 19});
    EXPECT_TRUE(engine.field_valid());
    EXPECT_EQ(engine.window().x, 0);
    EXPECT_EQ(engine.window().width, 700);
    EXPECT_EQ(path.back(), (PointI32{690, 19}));
    // A budget below the spanning window's size gives the straight line and an invalid field.
    engine.set_params({10, 10, 1024});
    EXPECT_EQ(engine.path_to({690, 0}), bresenham_line({0, 19}, {690, 0}));
    EXPECT_FALSE(engine.field_valid());
    EXPECT_EQ(engine.window().width, 0);
}

TEST(LiveWire, TheAnchorKeepsItsFieldUntilItMoves) {
    Rgba image(50, 50, 30);
    image.fill(25, 0, 25, 50, 220);
    LiveWireEngine engine;
    image.attach(engine);
    engine.set_params({10, 10, 600000});
    engine.set_anchor({24, 5});
    (void)engine.path_to({24, 40});
    EXPECT_TRUE(engine.field_valid());
    // Setting the same anchor again must not discard the field, or repeated calls would force it
    // to be computed anew.
    engine.set_anchor({24, 5});
    EXPECT_TRUE(engine.field_valid());
    engine.set_anchor({-4, 5});
    EXPECT_FALSE(engine.field_valid());
    // The anchor is stored after clamping, so reading it back gives column 0 and not -4.
    EXPECT_EQ(engine.anchor(), (PointI32{0, 5}));
}

}  // namespace
}  // namespace velmor
