#pragma once

// Text on a path: the rules that make a path usable for text, the stretch of
// it that carries the text, reading both from a text layer's metadata
// ("velmor.text.path", "velmor.text.path_range"), reversing the direction of
// travel, and an arc-length table over the path. Pure functions and
// immutable values, safe on any thread; bad geometry gives empty optionals,
// the full or zero range, an empty curve or neutral samples, never a throw.

#include "core/vector/vector_path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

class Layer;

// Curve parameters: the integer part is a segment index, the fraction the
// Bezier parameter within it. A normalised range of a closed path may run
// past the segment count (it wraps); on an open path it stays inside.
struct TextPathRange {
    double start = 0.0;
    double end = 0.0;

    friend bool operator==(const TextPathRange&, const TextPathRange&) = default;
};

struct TextPathFrame {
    VectorPath path;
    TextPathRange range;
};

// One subpath of 2 to 4096 anchors whose six coordinates are all finite and
// within +-1000000.
[[nodiscard]] bool valid_text_path(const VectorPath& path) noexcept;
// Of the first subpath: anchors - 1 when open, anchors when closed; 0 without
// a subpath of two anchors.
[[nodiscard]] int text_path_segment_count(const VectorPath& path) noexcept;
[[nodiscard]] TextPathRange full_text_path_range(const VectorPath& path) noexcept;
// A closed path wraps the start into [0, segments) and keeps the length up to
// one turn; an open path clamps both ends; anything unusable is the full range.
[[nodiscard]] TextPathRange normalized_text_path_range(const VectorPath& path, TextPathRange range) noexcept;
// "%.17g %.17g", independent of the locale.
[[nodiscard]] std::string serialize_text_path_range(const TextPathRange& range);
// Two finite numbers, the second directly after the first; the rest is ignored.
[[nodiscard]] std::optional<TextPathRange> parse_text_path_range(std::string_view text) noexcept;

// The text path of a layer with its fill rules, combine operation and shape
// group reset to 0; nothing when absent, unreadable or not a text path.
[[nodiscard]] std::optional<VectorPath> text_path_for_layer(const Layer& layer);
// The stored range normalised against `path`, else its full range.
[[nodiscard]] TextPathRange text_path_range_for_layer(const Layer& layer, const VectorPath& path);
// The text path mapped by the layer's text transform into the document.
[[nodiscard]] std::optional<VectorPath> text_path_in_document(const Layer& layer);
[[nodiscard]] std::optional<TextPathFrame> text_path_frame_for_layer(const Layer& layer);
// The layer's text flows in an area or along a path.
[[nodiscard]] bool text_layer_has_contour(const Layer& layer);

// The first subpath travelled the other way (a closed one keeps its first
// anchor first), so parameter p becomes segments - p; other subpaths stay.
[[nodiscard]] VectorPath reversed_text_path(const VectorPath& path);
[[nodiscard]] TextPathRange reversed_text_path_range(const VectorPath& path, TextPathRange range) noexcept;

struct TextPathSample {
    double x = 0.0;
    double y = 0.0;
    double tangent_x = 1.0;  // unit, in the direction of travel
    double tangent_y = 0.0;
};

struct TextPathProjection {
    double parameter = 0.0;
    double arc_length = 0.0;
    double distance = 0.0;
    bool side = false;  // on the left of the direction of travel (y downwards)
};

// An immutable arc-length table (129 chord lengths per segment) over a text
// path scaled by `scale`; empty, with neutral answers, for anything that is
// not a text path, a scale that is not finite and positive, or a path of no
// length. Holds copies of the points, so the path may change afterwards.
class TextPathCurve {
public:
    struct Segment {
        double x[4] = {};
        double y[4] = {};
    };

    TextPathCurve(const VectorPath& path, double scale);

    [[nodiscard]] bool empty() const noexcept { return segment_count_ == 0; }
    [[nodiscard]] std::int32_t segment_count() const noexcept { return segment_count_; }
    [[nodiscard]] double total_length() const noexcept { return total_length_; }
    [[nodiscard]] bool closed() const noexcept { return closed_; }
    [[nodiscard]] const std::vector<Segment>& segments() const noexcept { return segments_; }
    [[nodiscard]] const std::vector<double>& lengths() const noexcept { return lengths_; }

    // A closed curve adds one total length per whole turn of the parameter.
    [[nodiscard]] double distance_at_parameter(double parameter) const noexcept;
    [[nodiscard]] double parameter_at_distance(double distance) const noexcept;
    // `segment` below segment_count().
    [[nodiscard]] TextPathSample sample_segment(std::size_t segment, double t) const noexcept;
    // An open curve continues straight along its end tangents; a closed one wraps.
    [[nodiscard]] TextPathSample sample(double distance) const noexcept;
    [[nodiscard]] TextPathProjection nearest(double x, double y) const noexcept;

private:
    std::vector<Segment> segments_;
    std::vector<double> lengths_;
    std::int32_t segment_count_ = 0;
    double total_length_ = 0.0;
    bool closed_ = false;
};

// The start arc length of the range and the arc length of the stretch (at least 0).
[[nodiscard]] std::pair<double, double> text_path_span(const TextPathCurve& curve, TextPathRange range) noexcept;

}  // namespace velmor
