/*
 * Turns path-data text into subpaths of cubic anchors in a single left-to-right pass. Parser::run
 * picks the command letter, execute reads one parameter group and passes absolute points to line,
 * curve, quadratic or append_arc, which add anchors to the open subpath. A move, a closepath or
 * the end of the text finishes that subpath and pushes it to the result. The current point,
 * subpath start and last control points carry over between commands, so a step uses the old
 * current point before replacing it.
 */
#include "formats/svg/svg_path_data.h"

#include "formats/svg/svg_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::svg {

namespace detail {

namespace {

constexpr double kTiny = 1e-9;

struct Point {
    double x = 0;
    double y = 0;
};

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(double s, Point p) { return {s * p.x, s * p.y}; }

bool is_short(Point p) { return std::hypot(p.x, p.y) < kTiny; }

bool is_separator(char c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool begins_number(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// Both handles sit on the point itself, which keeps the adjoining segments straight until a curve
// overwrites the handle on its side.
PathAnchor anchor_at(Point p) { return PathAnchor{p.x, p.y, p.x, p.y, p.x, p.y, false}; }

// Parameter count and the message for a bad group, by upper-case letter.
struct CommandInfo {
    int count;
    const char* message;
};

std::optional<CommandInfo> command_info(char upper) {
    switch (upper) {
        case 'M': return CommandInfo{2, "Invalid SVG move command"};
        case 'L': return CommandInfo{2, "Invalid SVG line command"};
        case 'H': return CommandInfo{1, "Invalid SVG horizontal-line command"};
        case 'V': return CommandInfo{1, "Invalid SVG vertical-line command"};
        case 'C': return CommandInfo{6, "Invalid SVG cubic-curve command"};
        case 'S': return CommandInfo{4, "Invalid SVG smooth-cubic command"};
        case 'Q': return CommandInfo{4, "Invalid SVG quadratic-curve command"};
        case 'T': return CommandInfo{2, "Invalid SVG smooth-quadratic command"};
        case 'A': return CommandInfo{7, "Invalid SVG arc command"};
        default: return std::nullopt;
    }
}

// Single-use, since run() moves the path out. It holds a view of the text and a pointer to the
// caller's vector, so both must outlive the call.
class Parser {
public:
    Parser(std::string_view text, std::vector<PathSegment>* segments) : text_(text), segments_(segments) {}

    VectorPath run() {
        // Empty at the start and after a closepath, so a number in either place is rejected: "M0 0
        // L5 0 Z 3 3" throws at the first 3.
        std::optional<char> command;
        while (true) {
            skip_separators();
            if (at_ >= text_.size()) {
                break;
            }
            if (is_letter(text_[at_])) {
                command = text_[at_++];
            } else if (!command) {
                throw std::runtime_error("SVG path data must begin with a command letter");
            }
            const char upper = static_cast<char>(*command >= 'a' ? *command - ('a' - 'A') : *command);
            if (upper == 'Z') {
                close_path();
                command.reset();
                continue;
            }
            skip_separators();
            // Tested before the letter is looked up, so an unknown letter with no number after it
            // reports missing coordinates, not an unsupported command.
            if (at_ >= text_.size() || !begins_number(text_[at_])) {
                throw std::runtime_error("SVG path command is missing its coordinates");
            }
            const std::optional<CommandInfo> info = command_info(upper);
            if (!info) {
                throw std::runtime_error(std::string("Unsupported SVG path command '") + upper + "'");
            }
            const bool relative = *command != upper;
            bool first = true;
            // One letter may be followed by several groups. "M0 0 10 0" is a move and then a line,
            // and "l1 0 1 0" advances x by 2 because the second group starts from the end of the
            // first.
            while (true) {
                execute(upper, relative, first, *info);
                first = false;
                skip_separators();
                if (at_ >= text_.size() || is_letter(text_[at_])) {
                    break;
                }
                if (!begins_number(text_[at_])) {
                    throw std::runtime_error("SVG path command is missing its coordinates");
                }
            }
        }
        finish_open(false);
        return std::move(path_);
    }

private:
    void skip_separators() {
        while (at_ < text_.size() && is_separator(text_[at_])) {
            ++at_;
        }
    }

    double number(const char* message) {
        skip_separators();
        std::size_t count = 0;
        double value = 0;
        if (at_ >= text_.size() || !parse_double_prefix(text_.substr(at_), count, value)) {
            throw std::runtime_error(message);
        }
        at_ += count;
        return value;
    }

    // Takes exactly one character, so flags need no separators: in "0110 20" the flags are 0 and
    // 1, followed by x = 10 and y = 20.
    bool flag(const char* message) {
        skip_separators();
        if (at_ >= text_.size() || (text_[at_] != '0' && text_[at_] != '1')) {
            throw std::runtime_error(message);
        }
        return text_[at_++] == '1';
    }

    void record(std::int32_t kind, Point p, Point start, Point end) {
        if (segments_ != nullptr) {
            segments_->push_back(PathSegment{kind, p.x, p.y, start.x, start.y, end.x, end.y});
        }
    }

    // Pushes the open subpath if it has an anchor and resets the state either way. The counter
    // rises only on a push, so shape groups run 0, 1, 2. A lone move still gives a subpath with
    // one anchor.
    void finish_open(bool closed) {
        if (open_ && !subpath_.anchors.empty()) {
            subpath_.closed = closed;
            subpath_.operation = PathCombineOp::unite;
            subpath_.shape_group = counter_++;
            path_.subpaths.push_back(std::move(subpath_));
        }
        subpath_ = PathSubpath{};
        open_ = false;
    }

    void close_path() {
        finish_open(true);
        const Point direction = start_ - current_;
        record(2, start_, direction, direction);
        current_ = start_;
        previous_ = 'Z';
    }

    // The subpath a drawing command adds to: after a closepath a new one
    // starts at the closed subpath's start point.
    PathSubpath* drawing_target() {
        // Before the first move or closepath the result is null: a command's points are still read
        // and current_ advances, but no anchor is added.
        if (!open_ && previous_ == 'Z') {
            open_ = true;
            subpath_.anchors.push_back(anchor_at(current_));
        }
        return open_ ? &subpath_ : nullptr;
    }

    // The outgoing handle belongs to the anchor already in place, the incoming one to the new
    // anchor. drawing_target() has to run before current_ changes, since it may start a subpath
    // there.
    void curve(Point k1, Point k2, Point end) {
        if (PathSubpath* sub = drawing_target()) {
            sub->anchors.back().out_x = k1.x;
            sub->anchors.back().out_y = k1.y;
            PathAnchor a = anchor_at(end);
            a.in_x = k2.x;
            a.in_y = k2.y;
            sub->anchors.push_back(a);
        }
        const Point p0 = current_;
        Point start = k1 - p0;
        // A control point lying on its end point gives no direction, so the next distinct point is
        // used. From (0,0) with k1 = (0,0), k2 = (10,0) and end = (10,10), the start tangent
        // becomes (10,0) and the end tangent is (0,10).
        if (is_short(start)) {
            start = k2 - p0;
        }
        if (is_short(start)) {
            start = end - p0;
        }
        Point finish = end - k2;
        if (is_short(finish)) {
            finish = end - k1;
        }
        if (is_short(finish)) {
            finish = end - p0;
        }
        record(1, end, start, finish);
        current_ = end;
    }

    void quadratic(Point q, Point end) {
        const Point p0 = current_;
        // Degree elevation: each cubic handle lies two thirds of the way from its end point to q.
        // With p0 = (0,0), q = (3,3) and end = (6,0) this gives k1 = (2,2) and k2 = (4,2).
        const Point k1 = p0 + (2.0 / 3.0) * (q - p0);
        const Point k2 = end + (2.0 / 3.0) * (q - end);
        if (PathSubpath* sub = drawing_target()) {
            sub->anchors.back().out_x = k1.x;
            sub->anchors.back().out_y = k1.y;
            PathAnchor a = anchor_at(end);
            a.in_x = k2.x;
            a.in_y = k2.y;
            sub->anchors.push_back(a);
        }
        Point start = q - p0;
        if (is_short(start)) {
            start = end - p0;
        }
        Point finish = end - q;
        if (is_short(finish)) {
            finish = end - p0;
        }
        record(1, end, start, finish);
        current_ = end;
        previous_quadratic_ = q;
    }

    void line(Point end) {
        if (PathSubpath* sub = drawing_target()) {
            sub->anchors.push_back(anchor_at(end));
        }
        const Point direction = end - current_;
        record(1, end, direction, direction);
        current_ = end;
    }

    // Runs one parameter group. previous_ is updated after the switch so that the smooth commands
    // still see the command before this one.
    void execute(char upper, bool relative, bool first, const CommandInfo& info) {
        // Fixed for the whole group: a relative curve's control points and end are offset from the
        // point where the group began, not from one another.
        const Point origin = relative ? current_ : Point{};
        const auto point = [&] {
            const double x = number(info.message);
            const double y = number(info.message);
            return Point{x + origin.x, y + origin.y};
        };
        switch (upper) {
            case 'M': {
                const Point p = point();
                // Only the first pair moves, and the old subpath must be finished before the new
                // anchor goes in. A later closepath returns to start_.
                if (first) {
                    finish_open(false);
                    open_ = true;
                    subpath_.anchors.push_back(anchor_at(p));
                    start_ = p;
                    const Point direction = p - current_;
                    record(0, p, direction, direction);
                    current_ = p;
                } else {
                    line(p);
                }
                break;
            }
            case 'L': line(point()); break;
            case 'H': line({number(info.message) + origin.x, current_.y}); break;
            case 'V': {
                const double y = number(info.message) + origin.y;
                line({current_.x, y});
                break;
            }
            case 'C': {
                const Point k1 = point();
                const Point k2 = point();
                const Point end = point();
                curve(k1, k2, end);
                previous_cubic_ = k2;
                break;
            }
            case 'S': {
                const Point k2 = point();
                const Point end = point();
                // Reflects the last second control point through the current point: current (10,0)
                // and previous (8,4) give (12,-4). After a command other than C or S the handle
                // has no length.
                const Point k1 =
                    (previous_ == 'C' || previous_ == 'S') ? 2.0 * current_ - previous_cubic_ : current_;
                curve(k1, k2, end);
                previous_cubic_ = k2;
                break;
            }
            case 'Q': {
                const Point q = point();
                const Point end = point();
                quadratic(q, end);
                break;
            }
            case 'T': {
                const Point end = point();
                // quadratic() stores this derived q, so a run of T commands keeps reflecting the
                // point before it.
                const Point q =
                    (previous_ == 'Q' || previous_ == 'T') ? 2.0 * current_ - previous_quadratic_ : current_;
                quadratic(q, end);
                break;
            }
            case 'A': {
                const double rx = number(info.message);
                const double ry = number(info.message);
                const double rotation = number(info.message);
                const bool large = flag(info.message);
                const bool sweep = flag(info.message);
                const Point end = point();
                if (PathSubpath* sub = drawing_target()) {
                    append_arc(*sub, rx, ry, rotation, large, sweep, end.x, end.y);
                }
                if (segments_ != nullptr) {
                    // The arc is built again in a scratch subpath so that its first and last
                    // handles give the tangents even when drawing_target() returned null. A
                    // degenerate arc leaves those handles on their anchors, and the chord is used.
                    PathSubpath scratch;
                    scratch.anchors.push_back(anchor_at(current_));
                    append_arc(scratch, rx, ry, rotation, large, sweep, end.x, end.y);
                    Point start = Point{scratch.anchors.front().out_x, scratch.anchors.front().out_y} - current_;
                    Point finish = end - Point{scratch.anchors.back().in_x, scratch.anchors.back().in_y};
                    if (is_short(start)) {
                        start = end - current_;
                    }
                    if (is_short(finish)) {
                        finish = end - current_;
                    }
                    record(1, end, start, finish);
                }
                current_ = end;
                break;
            }
            default: break;
        }
        previous_ = upper;
    }

    std::string_view text_;
    std::vector<PathSegment>* segments_;
    std::size_t at_ = 0;
    VectorPath path_;
    PathSubpath subpath_;
    bool open_ = false;
    std::int32_t counter_ = 0;
    Point current_;
    Point start_;
    // Upper-case letter of the last command run, 0 before the first. S and T read it to decide
    // whether a stored control point may be reflected.
    char previous_ = 0;
    Point previous_cubic_;
    Point previous_quadratic_;
};

}  // namespace

VectorPath parse_path_data(std::string_view text, std::vector<PathSegment>* segments) {
    return Parser(text, segments).run();
}

void append_arc(PathSubpath& subpath, double rx, double ry, double rotation_degrees, bool large_arc, bool sweep,
                double x, double y) {
    if (subpath.anchors.empty()) {
        return;
    }
    const double x0 = subpath.anchors.back().x;
    const double y0 = subpath.anchors.back().y;
    // A vanishing radius would divide by zero below and a vanishing chord leaves the centre
    // undetermined, so one straight anchor is added.
    if (std::abs(rx) < kTiny || std::abs(ry) < kTiny || (std::abs(x - x0) < kTiny && std::abs(y - y0) < kTiny)) {
        subpath.anchors.push_back(anchor_at({x, y}));
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotation_degrees * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes with the midpoint as origin: the start is
    // then (x1, y1) and the end (-x1, -y1).
    const double dx = (x0 - x) / 2;
    const double dy = (y0 - y) / 2;
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    // Above 1 the radii can't span the chord, and both grow by the same factor. For a horizontal
    // chord of 10 with radii 2, lambda is 6.25 and the radii become 5, a half circle.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After such scaling num is zero apart from rounding, which can push it below zero; the clamp
    // keeps the square root real. The sign set next picks one of the two possible centres.
    double coef = den > 0 ? std::sqrt(std::max(num, 0.0) / den) : 0.0;
    if (large_arc == sweep) {
        coef = -coef;
    }
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (x0 + x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (y0 + y) / 2;
    const double ux = (x1 - cx1) / rx;
    const double uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx;
    const double vy = (-y1 - cy1) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // atan2 gives a turn between -180 and 180 degrees, so a full turn is added or removed when its
    // sign disagrees with sweep: -160 with sweep set becomes 200, drawn as three pieces of about
    // 67.
    if (!sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2))));
    const double step = delta / pieces;
    const auto map = [&](double p, double q) {
        return Point{cx + p * rx * cos_phi - q * ry * sin_phi, cy + p * rx * sin_phi + q * ry * cos_phi};
    };
    for (int i = 0; i < pieces; ++i) {
        const double a = theta1 + i * step;
        const double b = a + step;
        // Handle length for a unit-circle arc of this angle, about 0.552 for a quarter turn. It is
        // negative for a negative step, so the handles follow the direction of travel.
        const double k = 4.0 / 3.0 * std::tan((b - a) / 4);
        const Point p1 = map(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
        const Point p2 = map(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
        const Point p3 = map(std::cos(b), std::sin(b));
        subpath.anchors.back().out_x = p1.x;
        subpath.anchors.back().out_y = p1.y;
        PathAnchor anchor = anchor_at(p3);
        anchor.in_x = p2.x;
        anchor.in_y = p2.y;
        subpath.anchors.push_back(anchor);
    }
}

}  // namespace detail

VectorPath parse_svg_path_data(std::string_view text) {
    return detail::parse_path_data(text, nullptr);
}

}  // namespace velmor::svg
