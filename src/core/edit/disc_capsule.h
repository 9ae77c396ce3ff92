#pragma once

// The capsule a round computed tip sweeps along one stroke segment, row by
// row: the clipped rectangle it may touch and, for one row, the coverage of
// each pixel (the largest the disc gives it along the segment). The plain
// segment painter and the stroke compositor's banded chain writer both take
// their coverage from here, so the two write the same bytes. A value type
// without state between rows: rows may be asked from several threads.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

// The columns [from, to] of row `py` strictly inside `cap` by a pixel, which
// the previous segment of a hard stroke painted already; from > to when none.
void previous_cap_interior(const PreviousCap& cap, int py, std::int64_t& from, std::int64_t& to) noexcept;

class DiscCapsule {
public:
    // The segment (x0, y0) to (x1, y1) of a disc of diameter `size` with the
    // soft edge `softness` (percent of the radius); `clip` bounds the rectangle.
    DiscCapsule(double x0, double y0, double x1, double y1, std::int32_t size, std::int32_t softness, Rect clip);

    // The clipped rectangle the capsule may touch; empty when it paints
    // nothing (also for a segment of non-finite length).
    [[nodiscard]] Rect rect() const noexcept { return rect_; }
    [[nodiscard]] double end_x() const noexcept { return x1_; }
    [[nodiscard]] double end_y() const noexcept { return y1_; }
    [[nodiscard]] double radius() const noexcept { return r_; }

    // Row `py` (inside rect()): its columns [first, end), with the coverage
    // of column first + i in coverage[i] (resized to fit), 0 where nothing
    // is painted and where `skip` (the previous segment's end cap of a hard
    // brush) holds the pixel strictly inside. first >= end when the row
    // paints nothing.
    void row(int py, const PreviousCap* skip, std::int64_t& first, std::int64_t& end,
             std::vector<float>& coverage) const;

    // A hard capsule (softness 0) covers whole pixels: the covered columns of
    // row `py` are [first, last], the pixels row() gives coverage 1; first >
    // last when none. Cheaper than row() for short pieces.
    void hard_row(int py, std::int64_t& first, std::int64_t& last) const;
    // Columns [left, right] of row `py` holding every pixel a hard capsule
    // covers there, within rect(); false when the row holds none.
    [[nodiscard]] bool hard_row_bounds(int py, std::int64_t& left, std::int64_t& right) const noexcept;
    // The hard capsule covers the pixel: row()'s test of coverage 1.
    [[nodiscard]] bool covers(int px, int py) const noexcept { return !(distance_squared(px, py) > r2_); }

private:
    [[nodiscard]] double distance_squared(int px, int py) const noexcept;

    double x0_ = 0.0;
    double y0_ = 0.0;
    double x1_ = 0.0;
    double y1_ = 0.0;
    double dx_ = 0.0;
    double dy_ = 0.0;
    double length_squared_ = 0.0;
    double r_ = 0.0;
    double r2_ = 0.0;
    bool soft_ = false;
    double edge_ = 1.0;
    double core_ = 0.0;
    bool has_body_ = false;
    double quad_x_[4] = {};
    double quad_y_[4] = {};
    Rect rect_{};
};

}  // namespace velmor
