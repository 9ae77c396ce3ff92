/*
 * Builds sharp-cornered paths and solid-filled shape layers for tests, and turns results back into
 * values that are easy to compare. Anchors are collected into subpaths, subpaths into a path, and
 * the path goes into shape content that is handed to a layer. On the checking side, anchor
 * coordinates come out as pairs for a tolerance comparison, and rasterized coverage comes out as a
 * flat array over the whole clip, so a test can index it without knowing how the rasterizer
 * trimmed its buffer.
 */
#pragma once

// Small builders and comparisons shared by the vector engine tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_path.h"

namespace velmor::vector_test {

// Both handles sit on the anchor itself, so a segment between two such anchors is a straight line.
inline PathAnchor sharp_at(double x, double y) { return {x, y, x, y, x, y, false}; }

// The closing edge comes from the flag, so the first point need not be repeated at the end: a
// square takes four points.
inline PathSubpath sharp_polygon(const std::vector<std::pair<double, double>>& points, bool closed = true,
                                 std::int32_t group = 0) {
    PathSubpath s;
    for (const auto& [x, y] : points) {
        s.anchors.push_back(sharp_at(x, y));
    }
    s.closed = closed;
    s.shape_group = group;
    return s;
}

inline VectorPath path_of(std::vector<PathSubpath> subpaths) {
    VectorPath p;
    p.subpaths = std::move(subpaths);
    return p;
}

inline std::pair<double, double> point(const PathAnchor& a) { return {a.x, a.y}; }
inline std::pair<double, double> in_point(const PathAnchor& a) { return {a.in_x, a.in_y}; }
inline std::pair<double, double> out_point(const PathAnchor& a) { return {a.out_x, a.out_y}; }

// Both coordinates within `tolerance`.
inline ::testing::AssertionResult near_point(std::pair<double, double> actual, std::pair<double, double> expected,
                                             double tolerance = 1e-9) {
    // Each axis is tested on its own, so with a tolerance of 1 a point off by (1, 1) still passes.
    // A NaN coordinate fails, because comparisons with it are false.
    if (std::abs(actual.first - expected.first) <= tolerance && std::abs(actual.second - expected.second) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.first << ", " << actual.second << ") is not ("
                                         << expected.first << ", " << expected.second << ")";
}

// The fill coverage of the path within `clip`, every pixel of it (0 outside the trimmed buffer).
inline std::vector<std::uint8_t> coverage_pixels(const VectorPath& path, Rect clip) {
    const CoverageBuffer c = rasterize_vector_path(path, {clip, false, true});
    // Row-major with clip.width entries per row: clip pixel (x, y) is at y * clip.width + x.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(clip.width) * static_cast<std::size_t>(clip.height), 0);
    for (int y = 0; y < clip.height; ++y) {
        for (int x = 0; x < clip.width; ++x) {
            const int cx = clip.x + x;
            const int cy = clip.y + y;
            if (!c.bounds.empty() && c.bounds.contains(cx, cy)) {
                // Two origins are in play. With clip.x 10 and bounds.x 12, x = 3 is canvas column
                // 13, which is column 1 of the trimmed buffer.
                out[static_cast<std::size_t>(y) * static_cast<std::size_t>(clip.width) + static_cast<std::size_t>(x)] =
                    *c.pixels.pixel(cx - c.bounds.x, cy - c.bounds.y);
            }
        }
    }
    return out;
}

// The number of pixels with any coverage.
inline int covered_count(const std::vector<std::uint8_t>& pixels) {
    int n = 0;
    for (const std::uint8_t v : pixels) {
        n += v != 0 ? 1 : 0;
    }
    return n;
}

}  // namespace velmor::vector_test

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"

namespace velmor::vector_test {

// A shape layer (pixel kind, the marker, vector content) at the canvas origin.
inline Layer shape_layer(std::uint64_t id, const std::string& name, VectorShapeContent content) {
    Layer layer(id, name, PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    return layer;
}

inline VectorShapeContent solid_content(VectorPath path, RgbColor color) {
    VectorShapeContent c;
    c.path = std::move(path);
    c.fill.kind = VectorFillKind::solid;
    c.fill.color = color;
    return c;
}

inline PathSubpath square_at(double x, double y, double side, std::int32_t group = 0) {
    // The corners run along x first, then y: square_at(2, 3, 4) gives (2, 3), (6, 3), (6, 7), (2,
    // 7).
    return sharp_polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true, group);
}

}  // namespace velmor::vector_test
