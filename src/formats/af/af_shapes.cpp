// Affinity shape objects (rectangles, ellipses, stars, cogs and the rest):
// a kind with a few parameters inside a box, turned into a plain closed path
// in the node's own coordinates, or refused with a short reason.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "formats/af/af_reader_p.h"

namespace velmor::af::detail {

namespace {

// Turns one parametric shape record into a closed vector outline. parametric_shape_path finds the
// record and its box, rejects an empty or non-finite box, then picks a branch by the record's tag;
// the longer kinds have their own helpers and the rest add anchors in place. Anchors are appended
// in drawing order to one PathSubpath, and arc, join and crescent_side look back at the last
// anchor, so calls must follow the outline around. Outlines that end where they began finish with
// close_merge. A refused shape returns nullopt together with a reason.
constexpr double kPi = std::numbers::pi;
// Handle length, as a share of the radius, that lets one cubic curve stand in for a quarter
// circle: (4/3)·tan(π/8), about 0.5523. A radius of 100 gets handles about 55.2 long.
constexpr double kKappa1 = 0.5522847498307935;
// Differs from kKappa1 in the last decimal place. Ellipses and rectangle corners use this one;
// clouds, crescents and the ShTr outline use the other.
constexpr double kKappa2 = 0.5522847498307936;
// An absolute tolerance, used both for distances in node coordinates, as in near, and for unit
// parameters such as the cog's hole radius.
constexpr double kNear = 0.000001;

// A NaN fails both comparisons and comes back unchanged, so callers that must refuse NaN test for
// it with a negated comparison.
double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
double clamp_to(double x, double low, double high) { return x < low ? low : (x > high ? high : x); }
long long clamp_count(long long x, long long low, long long high) { return x < low ? low : (x > high ? high : x); }

struct Point {
    double x = 0;
    double y = 0;
};

// The box with its derived width, height, centre and half extents, so branches can work either in
// node coordinates or in unit coordinates. The fields are filled by position in
// parametric_shape_path, so their order here matters.
struct Box {
    double x0, y0, x1, y1, w, h, cx, cy, hx, hy;

    // Maps unit coordinates to the box: (0, 0) is the centre and ±1 are the edges. In a box from 0
    // to 200 by 0 to 100, m(1, -1) is (200, 0).
    Point m(double u, double v) const { return {cx + u * hx, cy + v * hy}; }
    // Polar form of m. Because y grows downwards, angle 0 points right, -π/2 points up, and
    // growing angles run clockwise on screen. In a box that is not square, rho 1 traces the
    // inscribed ellipse.
    Point e(double rho, double theta) const { return m(rho * std::cos(theta), rho * std::sin(theta)); }
    // The tangent of E(ρ, θ) per unit ρ·dθ.
    Point tangent(double theta) const { return {-std::sin(theta) * hx, std::cos(theta) * hy}; }
};

// Handles are absolute positions, not offsets from the anchor. A handle equal to p means the curve
// leaves or arrives without bending, which is how corner makes straight edges and how cog later
// recognises them.
PathAnchor anchor(Point p, Point in, Point out, bool smooth) {
    PathAnchor a;
    a.x = p.x;
    a.y = p.y;
    a.in_x = in.x;
    a.in_y = in.y;
    a.out_x = out.x;
    a.out_y = out.y;
    a.smooth = smooth;
    return a;
}

void corner(PathSubpath& s, Point p) { s.anchors.push_back(anchor(p, p, p, false)); }

// Compares each axis on its own, because the same point computed from two different angles can
// differ by rounding.
bool near(const PathAnchor& a, Point p) { return std::fabs(a.x - p.x) <= kNear && std::fabs(a.y - p.y) <= kNear; }

// Appends an elliptical arc as cubic pieces of at most 60 degrees each. A quarter turn gives
// ceil(1.5) = 2 pieces of 45 degrees, a full turn gives 6; the small subtraction keeps an exact
// multiple from rounding up to one more piece. theta_b may be below theta_a, which draws the arc
// backwards.
void arc(PathSubpath& s, const Box& box, double rho, double theta_a, double theta_b) {
    // Every caller spans at most a full turn; a span that is not a number stays one piece.
    const double pieces = std::ceil(std::fabs(theta_b - theta_a) / (kPi / 3) - 0.000000001);
    // The range test comes before the cast, since converting NaN or a huge double to int is
    // undefined. NaN fails both comparisons and gives 1.
    const int n = pieces >= 1 && pieces <= 64 ? static_cast<int>(pieces) : (pieces > 64 ? 64 : 1);
    const double delta = (theta_b - theta_a) / n;
    // Standard handle length for a circular piece of angle delta. It takes the sign of delta, so
    // for a backwards arc the handles turn round by themselves.
    const double k = (4.0 / 3.0) * std::tan(delta / 4) * rho;
    const Point start = box.e(rho, theta_a);
    const Point t0 = box.tangent(theta_a);
    const Point start_out{start.x + k * t0.x, start.y + k * t0.y};
    // When the outline already stands at the arc's start, that anchor is reused and just its
    // outgoing handle changes. Its incoming handle belongs to the previous segment and must stay.
    if (!s.anchors.empty() && near(s.anchors.back(), start)) {
        s.anchors.back().out_x = start_out.x;
        s.anchors.back().out_y = start_out.y;
    } else {
        s.anchors.push_back(anchor(start, start, start_out, false));
    }
    for (int i = 1; i <= n; ++i) {
        const double theta = theta_a + i * delta;
        const Point p = box.e(rho, theta);
        const Point t = box.tangent(theta);
        const Point in{p.x - k * t.x, p.y - k * t.y};
        // The last anchor's outgoing handle rests on the point, so whatever follows starts as a
        // straight edge unless a later arc or join replaces that handle.
        const Point out = i == n ? p : Point{p.x + k * t.x, p.y + k * t.y};
        s.anchors.push_back(anchor(p, in, out, i < n));
    }
}

// Does for a single given handle what arc does at its start: continue from the last anchor if it
// lies at p, otherwise add a new one.
void join(PathSubpath& s, Point p, Point out) {
    if (!s.anchors.empty() && near(s.anchors.back(), p)) {
        s.anchors.back().out_x = out.x;
        s.anchors.back().out_y = out.y;
    } else {
        s.anchors.push_back(anchor(p, p, out, false));
    }
}

// The subpath is closed, so a last anchor on top of the first would leave a zero-length segment.
// Its incoming handle shapes the final curve and is moved to the first anchor before the duplicate
// is dropped.
void close_merge(PathSubpath& s) {
    if (s.anchors.size() >= 2 && near(s.anchors.back(), Point{s.anchors.front().x, s.anchors.front().y})) {
        s.anchors.front().in_x = s.anchors.back().in_x;
        s.anchors.front().in_y = s.anchors.back().in_y;
        s.anchors.pop_back();
    }
}

PathSubpath new_subpath() {
    PathSubpath s;
    s.closed = true;
    s.operation = PathCombineOp::unite;
    s.shape_group = 0;
    return s;
}

// Tests which fields are present, not their values: one tag outside the list is enough to fail.
// Branches use it to refuse variants whose extra parameters they would otherwise ignore.
bool only_fields(const AfClass& record, std::initializer_list<std::uint32_t> allowed) {
    for (const AfField& field : record.fields) {
        if (std::find(allowed.begin(), allowed.end(), field.tag) == allowed.end()) {
            return false;
        }
    }
    return true;
}

// Also cuts a list that is too long, so the caller can index exactly count entries.
std::vector<double> padded(std::vector<double> values, std::size_t count, double fill) {
    values.resize(count, fill);
    return values;
}

// Reads up to four corner radii and kinds, turns them into lengths that fit the box, and emits the
// corners clockwise from (x0, y0). A missing radius becomes 0 and a missing kind becomes 4, and
// either gives a plain corner.
void rectangle(PathSubpath& s, const Box& box, const AfClass& record) {
    std::vector<double> radii = padded(record.vec_field(tag("ShCR")), 4, 0);
    std::vector<double> kinds_raw = padded(record.vec_field(tag("CTyp")), 4, 4);
    int kinds[4];
    for (int i = 0; i < 4; ++i) {
        const double k = kinds_raw[i];
        // Kinds arrive as doubles. Non-finite or very large values become 4 before the cast, which
        // could not represent them.
        kinds[i] = std::isfinite(k) && std::fabs(k) < 1e9 ? static_cast<int>(std::trunc(k)) : 4;
    }
    // With the lock on, which is also the default, the first corner's radius and kind replace the
    // other three.
    if (record.bool_field(tag("Lock"), true)) {
        for (int i = 1; i < 4; ++i) {
            radii[i] = radii[0];
            kinds[i] = kinds[0];
        }
    }
    const bool absolute = record.bool_field(tag("AbSz"), false);
    double r[4];
    for (int i = 0; i < 4; ++i) {
        const double v = radii[i] > 0 ? radii[i] : 0;  // NaN gives 0
        // Unless AbSz is set, a radius is a share of the shorter side: 0.75 in a 100 by 40 box is
        // 30. A kind 4 corner counts as 0, so it takes no room from its neighbours in the fit
        // below.
        r[i] = kinds[i] == 4 ? 0 : (absolute ? v : v * std::min(box.w, box.h));
    }
    double scale = 1;
    // One common factor shrinks all radii, so their proportions survive. In the 100 by 40 box with
    // four radii of 30, the short sides need 60, the factor becomes 40 / 60, and each radius ends
    // at 20, where neighbouring corners just meet.
    const auto fit = [&](double a, double b, double length) {
        if (a + b > length) {
            scale = std::min(scale, length / (a + b));
        }
    };
    fit(r[0], r[1], box.w);
    fit(r[1], r[2], box.h);
    fit(r[2], r[3], box.w);
    fit(r[3], r[0], box.h);
    for (double& v : r) {
        v *= scale;
    }
    // The two direction pairs are the unit travel directions into and out of the corner. Here the
    // outline comes up the left side (0, -1) and leaves along the top (1, 0).
    append_rect_corner(s, box.x0, box.y0, 0, -1, 1, 0, r[0], kinds[0]);
    append_rect_corner(s, box.x1, box.y0, 1, 0, 0, 1, r[1], kinds[1]);
    append_rect_corner(s, box.x1, box.y1, 0, 1, -1, 0, r[2], kinds[2]);
    append_rect_corner(s, box.x0, box.y1, -1, 0, 0, -1, r[3], kinds[3]);
}

// Four smooth anchors clockwise from the top, each with handles parallel to the box side it
// touches. The handle lengths use hx and hy separately, so a box that is not square gives an
// ellipse.
void ellipse(PathSubpath& s, const Box& box) {
    const double kx = kKappa2 * box.hx;
    const double ky = kKappa2 * box.hy;
    const Point top = box.m(0, -1), right = box.m(1, 0), bottom = box.m(0, 1), left = box.m(-1, 0);
    s.anchors.push_back(anchor(top, {top.x - kx, top.y}, {top.x + kx, top.y}, true));
    s.anchors.push_back(anchor(right, {right.x, right.y - ky}, {right.x, right.y + ky}, true));
    s.anchors.push_back(anchor(bottom, {bottom.x + kx, bottom.y}, {bottom.x - kx, bottom.y}, true));
    s.anchors.push_back(anchor(left, {left.x, left.y + ky}, {left.x, left.y - ky}, true));
}

// Walks around the teeth, drawing an arc at radius 1 for each tip and one at ri for each notch;
// the gap between two arcs becomes a straight flank. A centre hole goes into extra as its own
// subpath, because s holds a single outline.
void cog(PathSubpath& s, const Box& box, const AfClass& record, std::vector<PathSubpath>& extra) {
    const long long n = clamp_count(record.int_field(tag("Teth"), 12), 3, 256);
    const double ri = clamp01(record.double_field(tag("IRad"), 0.85));
    const double hole = clamp01(record.double_field(tag("Hole"), 0.2));
    const double curv = clamp01(record.double_field(tag("Curv"), 0));
    const double step = 2 * kPi / double(n);
    // Half the angular width of a tip, as a share of half a step; nw is the same for a notch. With
    // 12 teeth a step is 30 degrees, so the defaults give 0.37 × 15 = 5.55 and 0.42 × 15 = 6.3
    // degrees either side.
    const double tw = clamp01(record.double_field(tag("TtSz"), 0.37)) * step / 2;
    const double nw = clamp01(record.double_field(tag("NtSz"), 0.42)) * step / 2;
    for (long long i = 0; i < n; ++i) {
        const double theta = double(i) * step - kPi / 2;
        arc(s, box, 1, theta - tw, theta + tw);
        arc(s, box, ri, theta + step / 2 - nw, theta + step / 2 + nw);
    }
    close_merge(s);
    if (curv > 0) {
        const std::size_t count = s.anchors.size();
        // The index wraps, so the flank that closes the outline is visited too. This has to follow
        // close_merge, or the wrap would meet the duplicated end anchor instead of that flank.
        for (std::size_t j = 0; j < count; ++j) {
            PathAnchor& a = s.anchors[j];
            PathAnchor& b = s.anchors[(j + 1) % count];
            // Both handles resting on their anchors marks a straight flank; pieces of the tip and
            // notch arcs already have handles and are left alone.
            if (a.out_x == a.x && a.out_y == a.y && b.in_x == b.x && b.in_y == b.y) {
                const double dx = b.x - a.x;
                const double dy = b.y - a.y;
                a.out_x = a.x + (2.0 / 3.0) * curv * dx;
                a.out_y = a.y + (2.0 / 3.0) * curv * dy;
                b.in_x = b.x - (2.0 / 3.0) * curv * dx;
                b.in_y = b.y - (2.0 / 3.0) * curv * dy;
            }
        }
    }
    if (hole > kNear && s.anchors.size() >= 2) {
        PathSubpath inner = new_subpath();
        // A full turn from -π/2 to 3π/2. Its end falls on its start, so close_merge reduces the
        // seven anchors to six.
        arc(inner, box, hole, -kPi / 2, 4.71238898038469);
        close_merge(inner);
        extra.push_back(std::move(inner));
    }
}

// Each bubble runs from a valley at radius r, over a top at radius 1, to the next valley. Two
// quarter curves form it, rising straight outwards from the valleys and passing level over the
// top.
void cloud(PathSubpath& s, const Box& box, const AfClass& record) {
    const long long n = clamp_count(record.int_field(tag("Bubl"), 12), 3, 256);
    const double r = clamp_to(record.double_field(tag("IRad"), 0.8164966), 0.01, 1);
    const double step = 2 * kPi / double(n);
    const double half = step / 2;
    // b is the handle length for the bubble's height and t the one for its half width. With the
    // defaults, half is 15 degrees, so the height 1 - 0.8165 × 0.9659 and the half width 0.8165 ×
    // 0.2588 are both about 0.2113, which makes each bubble a half circle in a square box.
    const double b = kKappa1 * std::max(0.0, 1 - r * std::cos(half));
    const double t = kKappa1 * r * std::sin(half);
    for (long long i = 0; i < n; ++i) {
        const double theta = double(i) * step - kPi / 2;
        const Point outward{std::cos(theta) * box.hx, std::sin(theta) * box.hy};
        const Point before = box.e(r, theta - half);
        // From the second bubble on, this valley is the previous bubble's last anchor. join keeps
        // its incoming handle and sets the outgoing one, leaving a sharp notch there.
        join(s, before, {before.x + b * outward.x, before.y + b * outward.y});
        const Point top = box.e(1, theta);
        const Point tangent = box.tangent(theta);
        s.anchors.push_back(
            anchor(top, {top.x - t * tangent.x, top.y - t * tangent.y}, {top.x + t * tangent.x, top.y + t * tangent.y},
                   true));
        const Point after = box.e(r, theta + half);
        s.anchors.push_back(anchor(after, {after.x + b * outward.x, after.y + b * outward.y}, after, false));
    }
    close_merge(s);
}

// Draws one side of the crescent from the end opposite c to the end at c, where c is 1 for the
// bottom and -1 for the top. x is how far the side bulges at mid height, with its sign choosing
// left or right. The starting point must already be the last anchor.
void crescent_side(PathSubpath& s, const Box& box, double c, double x) {
    if (std::fabs(x) < kNear) {
        corner(s, box.m(0, c));
        return;
    }
    // Blends between an ellipse and a straight line. At |x| = 1, e is 0 and the handles are those
    // of a quarter ellipse; as x nears 0, e nears 1/3 and they approach the thirds of a straight
    // edge.
    const double e = (1 - std::fabs(x)) / 3;
    // The first half of the side begins at the anchor left by the previous call, so its outgoing
    // handle can be set only now.
    if (!s.anchors.empty()) {
        s.anchors.back().out_x = box.cx + kKappa1 * x * box.hx;
        s.anchors.back().out_y = box.cy - c * (1 - e) * box.hy;
    }
    // Length of the vertical handles at mid height, in half heights. For x = -0.3, e is 0.2333 and
    // reach is 0.5523 × 0.3 + 0.2333, about 0.399.
    const double reach = kKappa1 * std::fabs(x) + e;
    s.anchors.push_back(anchor(box.m(x, 0), {box.cx + x * box.hx, box.cy - c * reach * box.hy},
                               {box.cx + x * box.hx, box.cy + c * reach * box.hy}, true));
    const Point end = box.m(0, c);
    s.anchors.push_back(anchor(end, {box.cx + kKappa1 * x * box.hx, box.cy + c * (1 - e) * box.hy}, end, false));
}

}  // namespace

// Adds one rectangle corner in drawing order, given the unit directions of travel into and out of
// it. The radius must already fit the sides, since nothing is limited here. A zero, negative or
// NaN radius gives a plain corner whatever the kind.
void append_rect_corner(PathSubpath& subpath, double x, double y, double dx_in, double dy_in, double dx_out,
                        double dy_out, double radius, int kind) {
    const Point p{x, y};
    if (!(radius > 0) || kind == 4) {
        corner(subpath, p);
        return;
    }
    // a lies one radius before the corner and b one radius after it. For the corner (0, 0) entered
    // by (0, -1) and left by (1, 0) with radius 10, a is (0, 10) and b is (10, 0).
    const Point a{x - radius * dx_in, y - radius * dy_in};
    const Point b{x + radius * dx_out, y + radius * dy_out};
    const double k = kKappa2 * radius;
    switch (kind) {
        case 0:
            // Handles point towards the corner from both sides, which gives a convex quarter
            // circle tangent to the two edges.
            subpath.anchors.push_back(anchor(a, a, {a.x + k * dx_in, a.y + k * dy_in}, true));
            subpath.anchors.push_back(anchor(b, {b.x - k * dx_out, b.y - k * dy_out}, b, true));
            break;
        case 2:
            // The directions are swapped compared with kind 0, so the curve is centred on the
            // corner itself and bites into the shape. It meets the edges at right angles, hence
            // the anchors are not smooth.
            subpath.anchors.push_back(anchor(a, a, {a.x + k * dx_out, a.y + k * dy_out}, false));
            subpath.anchors.push_back(anchor(b, {b.x - k * dx_in, b.y - k * dy_in}, b, false));
            break;
        case 3:
            corner(subpath, a);
            // The inner point of a square notch, a + b - p. With the numbers above it is (10, 10).
            corner(subpath, {a.x + b.x - x, a.y + b.y - y});
            corner(subpath, b);
            break;
        // Other kinds, 1 among them, cut the corner with a straight line from a to b.
        default:
            corner(subpath, a);
            corner(subpath, b);
            break;
    }
}

// Builds the path in the node's own coordinates. On refusal it returns nullopt and writes a phrase
// that reads on after the layer's name; on success reason is not touched.
std::optional<VectorPath> parametric_shape_path(const AfClass& node, std::string& reason) {
    const AfClass* holder = &node;
    AfClassPtr record = node.child_class(tag("Shpe"));
    if (!record) {
        if (const AfClassPtr link = node.child_class(tag("SLnk"))) {
            if (const std::vector<AfClassPtr>* list = class_list(*link, tag("ILOb"))) {
                for (const AfClassPtr& entry : *list) {
                    // Takes the first linked object that carries a shape record, skipping the node
                    // itself. holder moves along with record, because the box must come from the
                    // same object as the parameters.
                    if (entry && entry.get() != &node && entry->child_class(tag("Shpe"))) {
                        holder = entry.get();
                        record = entry->child_class(tag("Shpe"));
                        break;
                    }
                }
            }
        }
    }
    if (!record) {
        reason = "has no shape record";
        return std::nullopt;
    }
    const std::vector<double> r = holder->vec_field(tag("ShpB"));
    // The negated comparisons also refuse NaN, and the finite checks catch infinite edges or an
    // extent that overflows. Later divisions by and comparisons with the box size rely on this.
    if (r.size() != 4 || !(r[2] > r[0]) || !(r[3] > r[1]) || !std::isfinite(r[2] - r[0]) ||
        !std::isfinite(r[3] - r[1])) {
        reason = "has a degenerate shape box";
        return std::nullopt;
    }
    Box box{r[0], r[1], r[2], r[3], r[2] - r[0], r[3] - r[1], (r[0] + r[2]) / 2, (r[1] + r[3]) / 2,
            (r[2] - r[0]) / 2, (r[3] - r[1]) / 2};
    PathSubpath s = new_subpath();
    std::vector<PathSubpath> extra;
    const std::uint32_t kind = record->tag;
    const AfClass& p = *record;
    if (kind == tag("ShNR")) {
        rectangle(s, box, p);
    } else if (kind == tag("ShpE")) {
        ellipse(s, box);
    } else if (kind == tag("ShpT")) {
        if (!only_fields(p, {tag("Pos ")})) {
            reason = "is an Affinity triangle variant Velmor does not model";
            return std::nullopt;
        }
        const double t = clamp01(p.double_field(tag("Pos "), 0.5));
        corner(s, {box.x0 + t * box.w, box.y0});
        corner(s, {box.x1, box.y1});
        corner(s, {box.x0, box.y1});
    } else if (kind == tag("ShpD")) {
        const double t = clamp01(p.double_field(tag("Pos "), 0.5));
        // Measured from the bottom edge: Pos 0.25 in a box from 0 to 100 puts the side corners at
        // y = 75.
        const double ym = box.y1 - t * box.h;
        corner(s, {box.cx, box.y0});
        corner(s, {box.x1, ym});
        corner(s, {box.cx, box.y1});
        corner(s, {box.x0, ym});
    } else if (kind == tag("ShTz")) {
        const double left = clamp01(p.double_field(tag("PosL"), 0.25));
        const double right = clamp01(p.double_field(tag("PosR"), 0.75));
        corner(s, {box.x1, box.y1});
        corner(s, {box.x0, box.y1});
        corner(s, {box.x0 + left * box.w, box.y0});
        corner(s, {box.x0 + right * box.w, box.y0});
    } else if (kind == tag("ShPy")) {
        if (!only_fields(p, {tag("Curv"), tag("Side"), tag("Smth")})) {
            reason = "is a non-regular Affinity polygon";
            return std::nullopt;
        }
        const long long n = clamp_count(p.int_field(tag("Side"), 5), 3, 256);
        const bool smooth = p.bool_field(tag("Smth"), false);
        // The handle length for an arc between neighbouring vertices, scaled by Curv. At Curv 1
        // the polygon becomes the inscribed ellipse; with 4 sides the factor is (4/3)·tan(22.5°),
        // about 0.5523.
        const double k = smooth ? clamp01(p.double_field(tag("Curv"), 0)) * (4.0 / 3.0) * std::tan(kPi / (2.0 * n)) : 0;
        for (long long i = 0; i < n; ++i) {
            const double theta = double(i) * 2 * kPi / double(n) - kPi / 2;
            const Point q = box.e(1, theta);
            const Point t = box.tangent(theta);
            if (smooth) {
                s.anchors.push_back(anchor(q, {q.x - k * t.x, q.y - k * t.y}, {q.x + k * t.x, q.y + k * t.y}, true));
            } else {
                corner(s, q);
            }
        }
    } else if (kind == tag("ShSt")) {
        if (p.double_field(tag("CrcI"), 0) > kNear || p.double_field(tag("CrcO"), 0) > kNear) {
            reason = "is a circle-rounded Affinity star";
            return std::nullopt;
        }
        const long long n = clamp_count(p.int_field(tag("Pnts"), 5), 3, 256);
        const double inner = clamp01(p.double_field(tag("IRad"), 0.5));
        const bool legacy = p.bool_field(tag("Lgcy"), false);
        const double cl = legacy ? clamp01(p.double_field(tag("CrvL"), 0)) : 0;
        const double cr = legacy ? clamp01(p.double_field(tag("CrvR"), 0)) : 0;
        // Scales a handle length fixed for five points to other counts: 0.6283185307179586 is π/5,
        // so n = 5 gives 0.46662 and n = 6 gives about 0.371.
        const double k = 0.46662 * std::tan(kPi / double(n)) / std::tan(0.6283185307179586);
        for (long long i = 0; i < n; ++i) {
            const double theta = double(i) * 2 * kPi / double(n) - kPi / 2;
            const Point q = box.e(1, theta);
            const Point t = box.tangent(theta);
            if (cl > 0 || cr > 0) {
                s.anchors.push_back(anchor(q, {q.x - cl * k * t.x, q.y - cl * k * t.y},
                                           {q.x + cr * k * t.x, q.y + cr * k * t.y}, false));
            } else {
                corner(s, q);
            }
            // Inner points sit halfway between two tips and stay plain, even when the tips have
            // handles.
            corner(s, box.e(inner, theta + kPi / double(n)));
        }
    } else if (kind == tag("ShDS")) {
        const long long n = clamp_count(p.int_field(tag("Pnts"), 5), 2, 128);
        const double i_rad = clamp01(p.double_field(tag("IRad"), 0.525731));
        const double p_rad = clamp01(p.double_field(tag("PRad"), 0.809017));
        // Radii repeat every four corners: long tip, valley, short tip, valley. Five points give
        // 20 corners, 18 degrees apart.
        const double radius[4] = {1, i_rad, p_rad, i_rad};
        for (long long j = 0; j < 4 * n; ++j) {
            corner(s, box.e(radius[j % 4], double(j) * 2 * kPi / double(4 * n) - kPi / 2));
        }
    } else if (kind == tag("ShSS")) {
        const long long n = clamp_count(p.int_field(tag("Side"), 5), 3, 128);
        const double out = p.double_field(tag("COut"), 0.5);
        // q is the part of each polygon side that remains, and also the radius its vertices are
        // pulled in to. COut 0 gives q = 1, the plain polygon; the default 0.5 keeps the middle
        // half of each side.
        const double q = out < 0 ? 1 : 1 - std::min(1.0, out);
        const double half = kPi / double(n);
        const double ch = std::cos(half);
        const double sh = std::sin(half);
        for (long long i = 0; i < n; ++i) {
            const double theta = double(i) * 2 * kPi / double(n) - kPi / 2 + half;
            const double c = std::cos(theta);
            const double sn = std::sin(theta);
            // theta points at the middle of a side, at distance ch from the centre. The next two
            // corners lie on that side, sh·q before and after its middle.
            corner(s, box.m(c * ch + sn * sh * q, sn * ch - c * sh * q));
            corner(s, box.m(c * ch - sn * sh * q, sn * ch + c * sh * q));
            corner(s, box.e(q, theta + half));
        }
    } else if (kind == tag("ShCg")) {
        // The cog returns from its own branch because its hole, if present, has to follow the
        // outline as a second subpath.
        cog(s, box, p, extra);
        if (s.anchors.size() < 2) {
            reason = "has a degenerate shape outline";
            return std::nullopt;
        }
        VectorPath path;
        path.subpaths.push_back(std::move(s));
        for (PathSubpath& sub : extra) {
            path.subpaths.push_back(std::move(sub));
        }
        return path;
    } else if (kind == tag("ShCl")) {
        cloud(s, box, p);
    } else if (kind == tag("ShPi")) {
        const double inner = clamp01(p.double_field(tag("IRad"), 0));
        const double end = p.double_field(tag("AngE"), 0);
        const double d = end - p.double_field(tag("AngS"), kPi / 2);
        // Brings the difference into one turn. The defaults give d = -π/2, which becomes 3π/2.
        // Equal angles, or NaN, would leave nothing to draw and count as a full turn instead.
        double sweep = d - 2 * kPi * std::floor(d / (2 * kPi));
        if (!(sweep >= 0.000000001)) {
            sweep = 2 * kPi;
        }
        // Stored angles run counterclockwise on screen while theta runs clockwise, so they are
        // negated and the outline goes from -AngE to -AngS.
        const double theta0 = -end;
        const double theta1 = theta0 + sweep;
        if (inner <= kNear) {
            corner(s, box.e(1, theta1));
            corner(s, box.m(0, 0));
            arc(s, box, 1, theta0, theta1);
        } else {
            corner(s, box.e(1, theta1));
            // The inner edge is drawn backwards, so that the outline runs in along one straight
            // side, around the ring's inside, out along the other side and forwards around the
            // outside.
            arc(s, box, inner, theta1, theta0);
            arc(s, box, 1, theta0, theta1);
        }
        close_merge(s);
    } else if (kind == tag("ShSg")) {
        const double a = p.double_field(tag("Angl"), kPi / 2);
        // Turns a position from 0..1 into -1..1 along the axis across the ellipse. The arc cosine
        // then gives the half angle at which a cut there meets the outline; for the default 0.25
        // that is acos(-0.5), 120 degrees.
        const double u0 = clamp_to(2 * p.double_field(tag("Pos0"), 0.25) - 1, -1, 1);
        const double u1 = clamp_to(2 * p.double_field(tag("Pos1"), 1.0) - 1, -1, 1);
        const double alpha = std::acos(std::min(u0, u1));
        const double beta = std::acos(std::max(u0, u1));
        if (!(alpha - beta >= kNear)) {
            reason = "has a degenerate shape outline";
            return std::nullopt;
        }
        // These two corners form the first cut. If the second cut lies inside the ellipse, two
        // arcs with a straight edge between them follow; if it only touches the far end, one arc
        // goes all the way round.
        corner(s, box.e(1, alpha - a));
        corner(s, box.e(1, -a - alpha));
        if (beta > kNear) {
            arc(s, box, 1, -a - alpha, -a - beta);
            corner(s, box.e(1, beta - a));
            arc(s, box, 1, beta - a, alpha - a);
        } else {
            arc(s, box, 1, -a - alpha, alpha - a);
        }
        close_merge(s);
    } else if (kind == tag("ShCr")) {
        const double left = clamp_to(p.double_field(tag("ArcL"), -1.0), -1, 1);
        const double right = clamp_to(p.double_field(tag("ArcR"), -0.3), -1, 1);
        // Equal sides would enclose no area. The negated test refuses NaN as well.
        if (!(std::fabs(right - left) >= kNear)) {
            reason = "has a degenerate shape outline";
            return std::nullopt;
        }
        // The top end has to be there first, since crescent_side sets the outgoing handle of the
        // last anchor. The second call returns to this point, and close_merge joins the two.
        corner(s, box.m(0, -1));
        crescent_side(s, box, 1, right);
        crescent_side(s, box, -1, left);
        close_merge(s);
    } else if (kind == tag("ShTr")) {
        const double t = clamp01(p.double_field(tag("Tail"), 0.5));
        const double v = clamp01(p.double_field(tag("Curv"), 0.3));
        const double bend = clamp_to(p.double_field(tag("Bend"), 0), -1, 1);
        const double m = std::min(box.hx, box.hy);
        const double xt = box.x0 + t * box.w;
        const double yr = box.y1 - m;
        // Height reached by the side handles between the round base and the tip's level. In a 100
        // by 200 box at y0 = 0, m is 50 and yr is 150, so Curv 0.3 gives 150 - 0.3 × 150 = 105.
        const double yc = yr - v * (yr - box.y0);
        s.anchors.push_back(anchor({xt, box.y0}, {xt + 0.1 * bend * box.w, box.y0 + 0.25 * bend * box.h},
                                   {xt + 0.25 * bend * box.w, box.y0}, false));
        s.anchors.push_back(anchor({box.x1, yr}, {box.x1, yc}, {box.x1, yr + kKappa1 * m}, true));
        s.anchors.push_back(anchor({box.cx, box.y1}, {box.cx + kKappa1 * box.hx, box.y1},
                                   {box.cx - kKappa1 * box.hx, box.y1}, true));
        s.anchors.push_back(anchor({box.x0, yr}, {box.x0, yr + kKappa1 * m}, {box.x0, yc}, true));
    } else if (kind == tag("ShHt")) {
        const double spread = clamp01(p.double_field(tag("Sprd"), 0.2));
        const auto at = [&](double x, double y) { return Point{box.x0 + x * box.w, box.y0 + y * box.h}; };
        s.anchors.push_back(anchor(at(0.5, spread), at(0.394737, 0), at(0.605263, 0), false));
        // Some handles lie outside the box, but the curve does not pass its side: between this
        // anchor and the next it reaches 0.921053 + 0.75 × 0.105263 = 1.
        s.anchors.push_back(anchor(at(0.921053, 0.1), at(0.815789, 0), at(1.026316, 0.2), true));
        s.anchors.push_back(anchor(at(0.921053, 0.6), at(1.026316, 0.4), at(0.847368, 0.75), true));
        s.anchors.push_back(anchor(at(0.5, 1), at(0.657895, 0.9), at(0.342105, 0.9), false));
        s.anchors.push_back(anchor(at(0.0789474, 0.6), at(0.152632, 0.75), at(-0.0263158, 0.4), true));
        s.anchors.push_back(anchor(at(0.0789474, 0.1), at(-0.0263158, 0.2), at(0.184211, 0), true));
    } else if (kind == tag("ShDA")) {
        const long long ls = enum_field_id(p, tag("LSty"), 1);
        const long long rs = enum_field_id(p, tag("RSty"), 1);
        if (ls >= 2 || rs >= 2) {
            reason = "uses an Affinity arrow end style Velmor does not model";
            return std::nullopt;
        }
        const double th = clamp01(p.double_field(tag("Thck"), 0.35)) * box.hy;
        const double lp1 = std::max(0.0, p.double_field(tag("LPr1"), 0.5));
        const double rp1 = std::max(0.0, p.double_field(tag("RPr1"), 0.5));
        double lh = lp1 * box.h;
        double rh = rp1 * box.h;
        const double sum = (ls == 1 ? lh : 0) + (rs == 1 ? rh : 0);
        // Heads too long for the box shrink by the same ratio until they just meet. With a height
        // of 100 and a width of 60, two heads of 50 become 30 each.
        if (sum > 0 && box.w < sum) {
            lh *= box.w / sum;
            rh *= box.w / sum;
        }
        double xl = box.x0;
        if (ls == 1) {
            const double x_head = box.x0 + lh;
            // Where the shaft meets the head. A positive LPr2 moves this point towards the middle
            // of the arrow, a negative one towards the tip; the right side mirrors it.
            xl = x_head + p.double_field(tag("LPr2"), 0) * box.h;
            corner(s, {xl, box.cy + th});
            corner(s, {x_head, box.y1});
            corner(s, {box.x0, box.cy});
            corner(s, {x_head, box.y0});
        } else {
            corner(s, {box.x0, box.cy + th});
        }
        // Without a left head xl is still x0, so this finishes a square shaft end; with one it is
        // the upper meeting point of head and shaft.
        corner(s, {xl, box.cy - th});
        double xr = box.x1;
        if (rs == 1) {
            const double x_head = box.x1 - rh;
            xr = x_head - p.double_field(tag("RPr2"), 0) * box.h;
            corner(s, {xr, box.cy - th});
            corner(s, {x_head, box.y0});
            corner(s, {box.x1, box.cy});
            corner(s, {x_head, box.y1});
        } else {
            corner(s, {box.x1, box.cy - th});
        }
        corner(s, {xr, box.cy + th});
    } else {
        reason = "is an Affinity shape kind Velmor does not model";
        return std::nullopt;
    }
    if (s.anchors.size() < 2) {
        reason = "has a degenerate shape outline";
        return std::nullopt;
    }
    VectorPath path;
    path.subpaths.push_back(std::move(s));
    return path;
}

}  // namespace velmor::af::detail
