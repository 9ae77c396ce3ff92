/*
 * Covers the path that text runs along: which paths are valid, how a range on one is normalized,
 * stored and read back from a layer's metadata, and how a path is reversed. A range is given in
 * path parameters, where the whole part picks the segment and the fraction the place on it, so 1.5
 * is halfway along the second segment. TextPathCurve turns such parameters into distances and
 * back, samples points with a tangent, and finds the nearest point. The builders at the top keep
 * segment lengths simple enough to check by hand.
 */
#include "core/vector/text_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/text_area.h"
#include "core/vector/vector_path.h"

namespace velmor {
namespace {

// With both handles on the anchor the segments are straight, but points do not move evenly with
// the Bezier parameter: they are slow near the ends. Tests that need even motion use
// uniform_line().
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

VectorPath path_of(std::vector<PathAnchor> anchors, bool closed) {
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// A zigzag with anchors 10 apart in x and y alternating between 0 and 10, so no two neighbours
// coincide.
VectorPath polyline(int anchors, bool closed) {
    std::vector<PathAnchor> points;
    for (int i = 0; i < anchors; ++i) {
        points.push_back(sharp(10.0 * i, (i % 2) * 10.0));
    }
    return path_of(points, closed);
}

// Each side is 25 long: 100 in total when closed, 75 when open.
VectorPath square(bool closed) {
    return path_of({sharp(0, 0), sharp(25, 0), sharp(25, 25), sharp(0, 25)}, closed);
}

// A straight segment whose handles sit at its thirds, so its points move
// uniformly with the Bezier parameter.
VectorPath uniform_line(double length) {
    // With handles at 1/3 and 2/3 the cubic reduces to x = length * t, so on a line of 100 the
    // parameter 0.4 is exactly 40 along.
    PathAnchor start = sharp(0, 0);
    start.out_x = length / 3.0;
    PathAnchor end = sharp(length, 0);
    end.in_x = 2.0 * length / 3.0;
    return path_of({start, end}, false);
}

// The layer kind is plain pixel; what the tests read as text comes from the metadata entries given
// here.
Layer layer_with(std::initializer_list<std::pair<const char*, std::string>> entries) {
    Layer layer(1, "text", LayerKind::pixel);
    for (const auto& [key, value] : entries) {
        layer.metadata()[key] = value;
    }
    return layer;
}

TEST(TextPathTest, ValidityRules) {
    // A text path is a single subpath, so a second one makes it invalid even though each is fine
    // alone.
    VectorPath two_subpaths = polyline(3, false);
    two_subpaths.subpaths.push_back(two_subpaths.subpaths.front());
    VectorPath handle_at_limit = polyline(3, false);
    // The limit of 1,000,000 is inclusive and applies to handles as well as anchors; half a unit
    // more is refused.
    handle_at_limit.subpaths[0].anchors[1].out_x = 1000000.0;
    VectorPath handle_past_limit = handle_at_limit;
    handle_past_limit.subpaths[0].anchors[1].out_x = 1000000.5;
    VectorPath infinite = handle_at_limit;
    infinite.subpaths[0].anchors[1].in_y = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        VectorPath path;
        bool valid;
    } cases[] = {
        {"two subpaths", two_subpaths, false},
        {"one anchor", polyline(1, false), false},
        {"4096 anchors", polyline(4096, true), true},
        {"4097 anchors", polyline(4097, false), false},
        {"handle at the limit", handle_at_limit, true},
        {"handle past the limit", handle_past_limit, false},
        {"infinite handle", infinite, false},
        {"no subpath", VectorPath{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_text_path(c.path), c.valid) << c.name;
    }
}

TEST(TextPathTest, SegmentCountsAndFullRanges) {
    EXPECT_EQ(text_path_segment_count(polyline(3, false)), 2);
    // Closing the path adds the segment from the last anchor back to the first, so three anchors
    // give three segments instead of two.
    EXPECT_EQ(text_path_segment_count(polyline(3, true)), 3);
    EXPECT_EQ(text_path_segment_count(VectorPath{}), 0);
    EXPECT_EQ(full_text_path_range(VectorPath{}), (TextPathRange{0, 0}));
    EXPECT_EQ(full_text_path_range(polyline(3, true)), (TextPathRange{0, 3}));
}

TEST(TextPathTest, RangeNormalisation) {
    const VectorPath open = polyline(3, false);
    const VectorPath closed = polyline(4, true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const VectorPath* path;
        TextPathRange in;
        TextPathRange out;
    } cases[] = {
        {&open, {-1, 5}, {0, 2}},
        {&open, {1.5, 1.5000005}, {0, 2}},
        {&open, {3, 4}, {0, 2}},
        {&open, {0.5, 1.25}, {0.5, 1.25}},
        {&open, {nan, 1}, {0, 2}},
        {&closed, {-1, 2}, {3, 6}},
        {&closed, {2, 11}, {2, 6}},
        {&closed, {8, 9}, {0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalized_text_path_range(*c.path, c.in), c.out) << c.in.start << " " << c.in.end;
    }
    EXPECT_EQ(normalized_text_path_range(VectorPath{}, {0.5, 1}), (TextPathRange{0, 0}));
}

TEST(TextPathTest, RangeTextForm) {
    EXPECT_EQ(parse_text_path_range("1.5 3"), (TextPathRange{1.5, 3}));
    // Only the first two numbers are read and any further text is ignored. A missing or infinite
    // number rejects the whole string.
    EXPECT_EQ(parse_text_path_range("2 3 more words"), (TextPathRange{2, 3}));
    EXPECT_FALSE(parse_text_path_range("1.5").has_value());
    EXPECT_FALSE(parse_text_path_range("1.5 inf").has_value());
    EXPECT_FALSE(parse_text_path_range("").has_value());
    // Seventeen significant digits are enough to read back the very same double, so storing a
    // range does not shift it.
    EXPECT_EQ(serialize_text_path_range({0.1, 2}), "0.10000000000000001 2");
}

TEST(TextPathTest, LayerReadingTakesTheStoredRangeOrTheWholePath) {
    const VectorPath open = polyline(3, false);
    const std::string path_text = serialize_vector_path(open);
    const struct {
        const char* range;
        TextPathRange expected;
    } cases[] = {
        {nullptr, {0, 2}},
        {"garbage", {0, 2}},
        {"0.5 7", {0.5, 2}},
        {"0.25 1", {0.25, 1}},
    };
    for (const auto& c : cases) {
        Layer layer = layer_with({{"velmor.text", "t"}, {"velmor.text.path", path_text}});
        if (c.range != nullptr) {
            layer.metadata()["velmor.text.path_range"] = c.range;
        }
        const std::optional<TextPathFrame> frame = text_path_frame_for_layer(layer);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->range, c.expected) << (c.range ? c.range : "absent");
        EXPECT_EQ(frame->path.subpaths[0].operation, PathCombineOp::exclude);
    }
    // No frame results when the path text cannot be read, nor when it reads well but fails the
    // validity rules, as a single anchor does.
    EXPECT_FALSE(text_path_frame_for_layer(layer_with({{"velmor.text.path", "v1 0 0 nonsense"}})).has_value());
    EXPECT_FALSE(text_path_frame_for_layer(layer_with({{"velmor.text.path", serialize_vector_path(polyline(1, false))}}))
                     .has_value());
}

TEST(TextPathTest, DocumentPathFollowsTheTextTransform) {
    Layer layer = layer_with({{"velmor.text.path", serialize_vector_path(polyline(2, false))},
                              {"velmor.text.transform", "2 0 0 2 100 50"}});
    const std::optional<VectorPath> placed = text_path_in_document(layer);
    ASSERT_TRUE(placed.has_value());
    // Anchor 1 is at (10, 10); scaled by 2 and moved by (100, 50) it lands at (120, 70).
    EXPECT_EQ(placed->subpaths[0].anchors[1].x, 120.0);
    EXPECT_EQ(placed->subpaths[0].anchors[1].y, 70.0);

    Layer unplaced = layer_with({{"velmor.text.path", serialize_vector_path(polyline(2, false))}});
    unplaced.set_bounds({7, 9, 10, 10});
    // Without a transform entry the path is placed at the top-left corner of the layer's bounds.
    EXPECT_EQ(text_path_in_document(unplaced)->subpaths[0].anchors[0].x, 7.0);
}

TEST(TextPathTest, ContoursAreAreasOrPaths) {
    EXPECT_FALSE(text_layer_has_contour(layer_with({{"velmor.text", "t"}})));
    EXPECT_TRUE(text_layer_has_contour(layer_with({{"velmor.text.area", serialize_vector_path(square(true))}})));
    // An open shape is no area.
    EXPECT_FALSE(text_layer_has_contour(layer_with({{"velmor.text.area", serialize_vector_path(square(false))}})));
    // The same open square that is refused as an area counts as a path, because text can run along
    // an open line.
    EXPECT_TRUE(text_layer_has_contour(layer_with({{"velmor.text.path", serialize_vector_path(square(false))}})));
}

TEST(TextPathTest, AreaTransformFallsBackThroughThePsdPlacement) {
    // The first transform has five numbers instead of six and is passed over, so the second entry
    // is used. Once that is erased, the position of the bounds takes its place.
    Layer layer = layer_with({{"velmor.text.transform", "1 0 0 1 5"}, {"velmor.psd.text.transform", "1 0 0 1 3 4"}});
    EXPECT_EQ(text_area_transform(layer), (LayerAffineTransform{1, 0, 0, 1, 3, 4}));
    layer.metadata().erase("velmor.psd.text.transform");
    layer.set_bounds({11, 12, 1, 1});
    EXPECT_EQ(text_area_transform(layer), (LayerAffineTransform{1, 0, 0, 1, 11, 12}));
}

TEST(TextPathTest, ReversingKeepsTheStartOfAClosedPath) {
    VectorPath closed = square(true);
    // Unequal handles around x = 25 make it visible whether reversing swaps them.
    closed.subpaths[0].anchors[1].in_x = 20;
    closed.subpaths[0].anchors[1].out_x = 30;
    const VectorPath reversed = reversed_text_path(closed);
    ASSERT_EQ(reversed.subpaths[0].anchors.size(), 4U);
    // Anchor 0 stays first and the others follow backwards, as 0, 3, 2, 1. Old anchor 1 is
    // therefore last, with its incoming and outgoing handles exchanged so that the shape stays the
    // same.
    EXPECT_EQ(reversed.subpaths[0].anchors[0].x, 0.0);
    EXPECT_EQ(reversed.subpaths[0].anchors[1].y, 25.0);
    EXPECT_EQ(reversed.subpaths[0].anchors[1].x, 0.0);
    EXPECT_EQ(reversed.subpaths[0].anchors[3].in_x, 30.0);
    EXPECT_EQ(reversed.subpaths[0].anchors[3].out_x, 20.0);

    // Parameter p on the path is d - p on the reversed one.
    const TextPathCurve forward(closed, 1.0);
    const TextPathCurve backward(reversed, 1.0);
    for (const double p : {0.25, 1.5, 3.75}) {
        const TextPathSample a = forward.sample(forward.distance_at_parameter(p));
        // The closed square has 4 segments, so p = 0.25 on the path corresponds to 3.75 on the
        // reversed one.
        const TextPathSample b = backward.sample(backward.distance_at_parameter(4 - p));
        EXPECT_NEAR(a.x, b.x, 1e-6) << p;
        EXPECT_NEAR(a.y, b.y, 1e-6) << p;
    }
    // Here the open path has 3 segments, so {0.5, 2} becomes {3 - 2, 3 - 0.5}. The ends change
    // places to keep the start below the end.
    EXPECT_EQ(reversed_text_path_range(polyline(4, false), {0.5, 2}), (TextPathRange{1, 2.5}));
}

TEST(TextPathCurveTest, LengthsScaleAndBadInputIsEmpty) {
    const VectorPath open = square(false);
    const TextPathCurve one(open, 1.0);
    const TextPathCurve two(open, 2.0);
    EXPECT_NEAR(one.total_length(), 75.0, 1e-9);
    EXPECT_NEAR(two.total_length(), 150.0, 1e-9);
    // The table holds 129 lengths for each of the three segments.
    EXPECT_EQ(one.lengths().size(), 3U * 129U);
    VectorPath coincident = path_of({sharp(5, 5), sharp(5, 5)}, false);
    // A scale that is zero, negative or NaN, a path without length and a missing path all give an
    // empty curve. It still answers every query, with the origin and a tangent along x, so callers
    // get finite values and a usable direction.
    for (const TextPathCurve& empty : {TextPathCurve(open, 0.0), TextPathCurve(open, -1.0),
                                       TextPathCurve(open, std::numeric_limits<double>::quiet_NaN()),
                                       TextPathCurve(coincident, 1.0), TextPathCurve(VectorPath{}, 1.0)}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.total_length(), 0.0);
        const TextPathSample sample = empty.sample(10);
        EXPECT_EQ(sample.x, 0.0);
        EXPECT_EQ(sample.y, 0.0);
        EXPECT_EQ(sample.tangent_x, 1.0);
        EXPECT_EQ(sample.tangent_y, 0.0);
        EXPECT_EQ(empty.nearest(3, 4).distance, 0.0);
        EXPECT_EQ(text_path_span(empty, {0, 1}), (std::pair{0.0, 0.0}));
    }
}

TEST(TextPathCurveTest, OpenCurvesExtrapolateAndClosedOnesWrap) {
    const TextPathCurve line(uniform_line(100), 1.0);
    // Beyond either end an open curve goes on straight along its end tangent, so distance -10 lies
    // 10 before the start.
    const TextPathSample before = line.sample(-10);
    EXPECT_NEAR(before.x, -10.0, 1e-9);
    EXPECT_NEAR(before.y, 0.0, 1e-9);
    EXPECT_NEAR(line.sample(110).x, 110.0, 1e-9);
    EXPECT_NEAR(line.sample(37.5).x, 37.5, 1e-9);

    const TextPathCurve loop(square(true), 1.0);
    ASSERT_NEAR(loop.total_length(), 100.0, 1e-9);
    for (const auto& [a, b] : {std::pair{130.0, 30.0}, std::pair{-30.0, 70.0}}) {
        const TextPathSample first = loop.sample(a);
        const TextPathSample second = loop.sample(b);
        EXPECT_NEAR(first.x, second.x, 1e-9);
        EXPECT_NEAR(first.y, second.y, 1e-9);
    }
    // Every turn of the parameter adds one length on a closed curve.
    EXPECT_NEAR(loop.distance_at_parameter(5.5), 137.5, 1e-9);
    EXPECT_NEAR(loop.distance_at_parameter(-0.5), -12.5, 1e-9);
    EXPECT_NEAR(loop.parameter_at_distance(62.5), 2.5, 1e-9);
    // The full length maps to the end parameter 4 and does not wrap to 0, so a range over the
    // whole loop keeps its extent.
    EXPECT_NEAR(loop.parameter_at_distance(100.0), 4.0, 1e-9);
    // The pair is the start distance and the length covered, not the end: parameters 1 to 3 start
    // at 25 and cover two sides, 50.
    EXPECT_EQ(text_path_span(loop, {1, 3}), (std::pair{25.0, 50.0}));
}

TEST(TextPathCurveTest, RetractedHandlesStillGiveATangent) {
    // A curved segment whose handles sit on its ends: the derivative vanishes there.
    VectorPath curve = path_of({sharp(0, 0), sharp(50, 50)}, false);
    curve.subpaths[0].anchors[1].in_x = 50;
    curve.subpaths[0].anchors[1].in_y = 50;
    const TextPathCurve c(curve, 1.0);
    const TextPathSample start = c.sample_segment(0, 0.0);
    EXPECT_NEAR(std::hypot(start.tangent_x, start.tangent_y), 1.0, 1e-12);
    // With the derivative zero at the start, the tangent has to come from control points further
    // on. They lie at (50, 50), which gives the 45 degree direction with components sqrt(0.5).
    EXPECT_NEAR(start.tangent_x, std::sqrt(0.5), 1e-9);
}

TEST(TextPathCurveTest, NearestPointAndSide) {
    const TextPathCurve line(uniform_line(100), 1.0);
    const TextPathProjection above = line.nearest(40, -3);
    EXPECT_NEAR(above.parameter, 0.4, 1e-9);
    EXPECT_NEAR(above.arc_length, 40.0, 1e-9);
    EXPECT_NEAR(above.distance, 3.0, 1e-9);
    EXPECT_TRUE(above.side);  // left of travel with y growing downwards
    EXPECT_FALSE(line.nearest(40, 3).side);
    // The projection stops at the end of an open curve, while sample() would continue past it: the
    // nearest point to (-20, 0) is the start, 20 away.
    EXPECT_NEAR(line.nearest(-20, 0).distance, 20.0, 1e-9);
}

}  // namespace
}  // namespace velmor
