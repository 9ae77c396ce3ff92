/*
 * Turns a line record into closed outlines and moves one end of such a line if the result still
 * draws something. line_subpaths reduces the record to a LineFrame and then takes one of three
 * ways: separate band and heads when the heads are no wider than the band, a single dart when one
 * wide head uses up the line, or one merged outline. The append helpers write the merged outline
 * as one loop, so the start must be appended before the end, with opposite signs.
 * set_live_line_point runs the same generation on a copy to test a move.
 */
#include "core/vector/line_shape.h"

#include <algorithm>
#include <cmath>

#include "core/vector/vector_geometry_p.h"

namespace velmor {

namespace {

using namespace geometry_detail;

// The quantities of one line record that every part of its outline uses.
struct LineFrame {
    Vec2 start;
    Vec2 end;
    double length = 0.0;
    Vec2 t;  // unit direction from start to end
    double half_weight = 0.0;
    double half_arrow = 0.0;
    double arrow_length = 0.0;
    bool start_arrow = false;
    bool end_arrow = false;
    double concavity = 0.0;  // within -0.5..0.5
    bool wide = false;       // heads wider than the band
    double rho = 1.0;        // half weight / half arrow width for wide heads
    // Distance from a tip to where the head's back meets the band's edge, as a multiple of
    // arrow_length. Weight 4, arrow width 12 and concavity 0.5 give rho = 1/3 and q = 1 - 2/3 ·
    // 0.5 = 2/3.
    double q = 1.0;
    Vec2 band;  // half the band across the line
    Vec2 head;  // half a head across the line
    bool shortened = false;
};

class Outline {
public:
    void add(Vec2 p) { anchors_.push_back(sharp_anchor(p.x, p.y)); }
    std::vector<PathAnchor>& anchors() noexcept { return anchors_; }

    // Drops doubled points and zero-width spikes where heads and band meet.
    void remove_near_duplicates() {
        const auto same = [](const PathAnchor& a, const PathAnchor& b) {
            return std::abs(a.x - b.x) < 1e-7 && std::abs(a.y - b.y) < 1e-7;
        };
        // Each erase shifts the indices, so the scan starts over after it; three anchors always
        // remain.
        bool removed = true;
        while (removed && anchors_.size() > 3) {
            removed = false;
            const std::size_t n = anchors_.size();
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t j = (i + 1) % n;
                const std::size_t k = (i + 2) % n;
                // A match two places on marks a spike that goes out and comes straight back.
                // Erasing its point leaves two equal neighbours, which a later pass reduces to
                // one.
                if (same(anchors_[i], anchors_[j]) || same(anchors_[i], anchors_[k])) {
                    anchors_.erase(anchors_.begin() + static_cast<std::ptrdiff_t>(j));
                    removed = true;
                    break;
                }
            }
        }
    }

private:
    std::vector<PathAnchor> anchors_;
};

Vec2 across(Vec2 u) noexcept { return {-u.y, u.x}; }

// A head with its tip at p pointing from the tip into the line along u.
PathSubpath arrowhead_subpath(const LineFrame& f, Vec2 p, Vec2 u, std::int32_t group) {
    const Vec2 base = p + f.arrow_length * u;
    const Vec2 w = f.half_arrow * across(u);
    Outline outline;
    outline.add(p);
    outline.add(base + w);
    // The middle of the back: positive concavity pulls it towards the tip, negative concavity
    // pushes it beyond the base.
    outline.add(base - f.concavity * f.arrow_length * u);
    outline.add(base - w);
    return closed_unite_subpath(std::move(outline.anchors()), group);
}

// Runs from one edge of the band round the tip to the other edge. k1 lies half_arrow off the axis
// and the notch lies on it, so scaling their difference by rho lands exactly half_weight off the
// axis. f.head follows the line's direction and not u, so sign must be 1 at the start and -1 at
// the end to keep the loop going one way round.
void append_arrow_end(const LineFrame& f, Outline& outline, Vec2 p, Vec2 u, double sign) {
    const Vec2 base = p + f.arrow_length * u;
    const Vec2 notch = p + (1.0 - f.concavity) * f.arrow_length * u;
    const Vec2 k1 = base + sign * f.head;
    const Vec2 k2 = base - sign * f.head;
    outline.add(notch + f.rho * (k1 - notch));
    outline.add(k1);
    outline.add(p);
    outline.add(k2);
    outline.add(notch + f.rho * (k2 - notch));
}

// u points away from the band. True when the pointed back of the head at the
// far end reaches past this end.
bool append_plain_end(const LineFrame& f, Outline& outline, Vec2 p, Vec2 u, double sign) {
    outline.add(p + sign * f.band);
    bool protrudes = false;
    const double reach = (1.0 - f.concavity) * f.arrow_length;
    if (f.concavity < 0.0 && reach > f.length) {
        // The width of the pointed back where it crosses this end, as a share of the band. Length
        // 14, arrow length 10, concavity -0.5 and rho 1/3 give reach 15 and 10 · q = 13.33, so d =
        // 1 / 1.67 = 0.6. The dart case has already taken lines no longer than arrow_length · q,
        // which keeps d below 1 and the divisor positive.
        const double d = (reach - f.length) / (reach - f.arrow_length * f.q);
        protrudes = true;
        outline.add(p + sign * d * f.band);
        outline.add(p + (reach - f.length) * u);
        outline.add(p - sign * d * f.band);
    }
    outline.add(p - sign * f.band);
    return protrudes;
}

}  // namespace

namespace live_shape_detail {

std::vector<PathSubpath> line_subpaths(const LiveShapeParams& params) {
    LineFrame f;
    f.start = {params.line_start[0], params.line_start[1]};
    f.end = {params.line_end[0], params.line_end[1]};
    const Vec2 d = f.end - f.start;
    const double squared = d.x * d.x + d.y * d.y;
    // The negated test also stops NaN coordinates, and the division by the length below needs a
    // positive value.
    if (!(squared > 0.0)) {
        return {};
    }
    f.length = std::sqrt(squared);
    f.t = (1.0 / f.length) * d;
    const Vec2 n = across(f.t);
    f.half_weight = std::max(params.line_weight, 0.0) / 2.0;
    f.half_arrow = std::max(params.arrow_width, 0.0) / 2.0;
    f.arrow_length = std::max(params.arrow_length, 0.0);
    f.start_arrow = params.arrow_start && params.arrow_length > 0.0;
    f.end_arrow = params.arrow_end && params.arrow_length > 0.0;
    f.concavity = std::clamp(static_cast<double>(params.arrow_concavity) / 100.0, -0.5, 0.5);
    f.wide = f.half_arrow > f.half_weight && (f.start_arrow || f.end_arrow);
    f.rho = f.wide ? f.half_weight / f.half_arrow : 1.0;
    f.q = f.wide ? 1.0 - (1.0 - f.rho) * f.concavity : 1.0;
    f.band = f.half_weight * n;
    f.head = f.half_arrow * n;
    const double qmax = std::max(f.q, 1.0);
    if (f.start_arrow && f.end_arrow && 2.0 * f.arrow_length * qmax >= f.length) {
        f.arrow_length = f.length / (2.0 * qmax);
        f.shortened = true;
    }
    const std::int32_t group = params.group;
    std::vector<PathSubpath> result;

    if (!f.wide) {
        Vec2 s = f.start;
        Vec2 e = f.end;
        double remaining = f.length;
        if (f.start_arrow) {
            s = s + f.arrow_length * f.t;
            remaining -= f.arrow_length;
        }
        if (f.end_arrow) {
            e = e - f.arrow_length * f.t;
            remaining -= f.arrow_length;
        }
        // After shortening, remaining may hold a rounding residue instead of 0, so the flag
        // decides. A single head as long as the line or longer leaves nothing here and is drawn
        // alone.
        if (!f.shortened && remaining > 0.0) {
            Outline band;
            band.add(s + f.band);
            band.add(s - f.band);
            band.add(e - f.band);
            band.add(e + f.band);
            result.push_back(closed_unite_subpath(std::move(band.anchors()), group));
        }
        if (f.start_arrow) {
            result.push_back(arrowhead_subpath(f, f.start, f.t, group));
        }
        if (f.end_arrow) {
            result.push_back(arrowhead_subpath(f, f.end, -f.t, group));
        }
        return result;
    }

    if (f.start_arrow != f.end_arrow && f.q * f.arrow_length >= f.length) {
        // One head at least as long as the line: a single dart.
        const bool at_start = f.start_arrow;
        const Vec2 tip = at_start ? f.start : f.end;
        const Vec2 u = at_start ? f.t : -f.t;
        const double sign = at_start ? 1.0 : -1.0;
        const Vec2 base = tip + f.arrow_length * u;
        Outline head;
        head.add(base + sign * f.head);
        head.add(tip);
        head.add(base - sign * f.head);
        Outline tail;
        // The line ends between notch and base, so the band fills the notch only up to that end.
        // Arrow length 10, concavity 0.5 and length 6 give cut = (6 - 5) / 5 = 0.2, a flat piece
        // 0.2 of the head's width.
        if (f.concavity > 0.0 && f.length > (1.0 - f.concavity) * f.arrow_length) {
            const Vec2 far = tip + f.length * u;
            const double cut = (f.length - (1.0 - f.concavity) * f.arrow_length) / (f.concavity * f.arrow_length);
            tail.add(far - cut * sign * f.head);
            tail.add(far + cut * sign * f.head);
        } else {
            tail.add(tip + (1.0 - f.concavity) * f.arrow_length * u);
        }
        Outline outline;
        std::vector<PathAnchor>& anchors = outline.anchors();
        // With the head at the end the tail goes first, which keeps the loop's direction the same
        // as in the merged outline.
        Outline& first = at_start ? head : tail;
        Outline& second = at_start ? tail : head;
        anchors = first.anchors();
        anchors.insert(anchors.end(), second.anchors().begin(), second.anchors().end());
        outline.remove_near_duplicates();
        result.push_back(closed_unite_subpath(std::move(anchors), group));
        return result;
    }

    Outline outline;
    bool protrudes = false;
    if (f.start_arrow) {
        append_arrow_end(f, outline, f.start, f.t, 1.0);
    } else {
        // The call stands left of the || so that it runs, and adds its anchors, whatever protrudes
        // holds.
        protrudes = append_plain_end(f, outline, f.start, -f.t, 1.0) || protrudes;
    }
    if (f.end_arrow) {
        append_arrow_end(f, outline, f.end, -f.t, -1.0);
    } else {
        protrudes = append_plain_end(f, outline, f.end, f.t, -1.0) || protrudes;
    }
    if (f.shortened || protrudes) {
        outline.remove_near_duplicates();
    }
    result.push_back(closed_unite_subpath(std::move(outline.anchors()), group));
    return result;
}

}  // namespace live_shape_detail

bool set_live_line_point(LiveShapeParams& params, bool end_point, double x, double y) {
    LiveShapeParams moved = params;
    (end_point ? moved.line_end : moved.line_start) = {x, y};
    const double dx = moved.line_end[0] - moved.line_start[0];
    const double dy = moved.line_end[1] - moved.line_start[1];
    // Negated so that a NaN distance is refused too.
    if (!(std::hypot(dx, dy) >= 1.0)) {
        return false;
    }
    VectorPath outline;
    outline.subpaths = live_shape_detail::line_subpaths(moved);
    if (!outline.bounds()) {
        return false;
    }
    // The record is written only after both tests passed. Its box fields keep their former values;
    // just the end point changes.
    params = std::move(moved);
    return true;
}

}  // namespace velmor
