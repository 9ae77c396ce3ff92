/*
 * Decodes a custom shape library into named outlines scaled to the unit box. read_csh walks the
 * file with one big-endian reader, cuts out each length-prefixed record and hands it to
 * parse_record. A bad record therefore costs only itself, while a fault in the framing between
 * records ends the walk and keeps the shapes found so far. Scaling relies on curve_box, which
 * measures the drawn curves and not their control handles.
 */
#include "formats/presets/csh_file.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/path_records.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace velmor::psd {

namespace {

// Caps the allocation made from a length found in the file; a larger value ends the walk in
// read_csh.
constexpr std::uint32_t kMaxNameUnits = 4096;
// 2^24, so a side that passes the check fits the int casts in parse_record.
constexpr std::int64_t kMaxBoxSide = 16777216;
constexpr char kDamagedTail[] = "The file is damaged past the last decoded shape";
constexpr char kDamagedShape[] = "Skipped a shape with damaged or empty geometry";

// Starts inside out, so the first add sets all four bounds.
struct Box {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void add(double x, double y) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
    }
};

// One axis of a cubic Bezier in Bernstein form: p0 at t = 0, p3 at t = 1.
[[nodiscard]] double cubic(double p0, double p1, double p2, double p3, double t) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

// The parameters in (0, 1) where one axis of the segment turns.
[[nodiscard]] std::vector<double> turning_points(double p0, double p1, double p2, double p3) {
    // One third of the derivative is a*t^2 + b*t + e. For 0, 1, 1, 0 this gives a = 0, b = -2, e =
    // 1, so t = 0.5, where the curve peaks at 0.75 although its handles reach 1.
    const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double b = 2.0 * (p0 - 2.0 * p1 + p2);
    const double e = p1 - p0;
    std::vector<double> candidates;
    // With a near zero the equation is linear, and dividing by 2a would blow up. If b is near zero
    // too, the axis has no single turning point.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) >= 1e-12) {
            candidates.push_back(-e / b);
        }
    } else if (const double disc = b * b - 4.0 * a * e; disc >= 0.0) {
        const double root = std::sqrt(disc);
        candidates.push_back((-b + root) / (2.0 * a));
        candidates.push_back((-b - root) / (2.0 * a));
    }
    // Values at 0 and 1 can go because curve_box adds the anchors itself; the negated test drops
    // NaN as well.
    std::erase_if(candidates, [](double t) { return !(t > 0.0 && t < 1.0); });
    return candidates;
}

// The anchors and the extremes of every drawn segment, the closing one included.
[[nodiscard]] Box curve_box(const VectorPath& path) {
    Box box;
    for (const PathSubpath& subpath : path.subpaths) {
        const std::size_t n = subpath.anchors.size();
        for (const PathAnchor& anchor : subpath.anchors) {
            box.add(anchor.x, anchor.y);
        }
        // An open subpath must have at least one anchor here, or the unsigned n - 1 would wrap
        // around. parse_record removes empty subpaths first.
        const std::size_t segments = subpath.closed ? n : n - 1;
        for (std::size_t k = 0; k < segments; ++k) {
            const PathAnchor& from = subpath.anchors[k];
            const PathAnchor& to = subpath.anchors[(k + 1) % n];
            for (const double t : turning_points(from.x, from.out_x, to.in_x, to.x)) {
                box.add(cubic(from.x, from.out_x, to.in_x, to.x, t), cubic(from.y, from.out_y, to.in_y, to.y, t));
            }
            for (const double t : turning_points(from.y, from.out_y, to.in_y, to.y)) {
                box.add(cubic(from.x, from.out_x, to.in_x, to.x, t), cubic(from.y, from.out_y, to.in_y, to.y, t));
            }
        }
    }
    return box;
}

// The record's outline in the unit box; none for a cut, empty or degenerate record.
[[nodiscard]] std::optional<CshShape> parse_record(std::span<const std::uint8_t> record) {
    try {
        BigEndianReader reader(record);
        CshShape shape;
        shape.id = reader.read_bytes(reader.read_u8());
        // Held in 64 bits so that right - left and bottom - top cannot overflow with extreme
        // 32-bit corners.
        const std::int64_t top = read_i32(reader);
        const std::int64_t left = read_i32(reader);
        const std::int64_t bottom = read_i32(reader);
        const std::int64_t right = read_i32(reader);
        const std::int64_t width = right - left;
        const std::int64_t height = bottom - top;
        if (width < 1 || width > kMaxBoxSide || height < 1 || height > kMaxBoxSide) {
            return std::nullopt;
        }
        std::optional<VectorPath> path = parse_path_resource_records(record.subspan(reader.position()),
                                                                     static_cast<int>(width), static_cast<int>(height));
        if (!path) {
            return std::nullopt;
        }
        std::erase_if(path->subpaths, [](const PathSubpath& subpath) { return subpath.anchors.empty(); });
        if (path->subpaths.empty()) {
            return std::nullopt;
        }
        const Box box = curve_box(*path);
        const double extent = std::max(box.max_x - box.min_x, box.max_y - box.min_y);
        // Only the longer side is tested, so a straight horizontal or vertical line passes while
        // an outline collapsed to a point is refused.
        if (!(extent > 1e-9)) {
            return std::nullopt;
        }
        // One factor for both axes keeps the proportions. A box from (10, 20) to (210, 120) has
        // extent 200, so s = 0.005, the offsets are -0.05 and -0.1, and the result is 1 wide and
        // 0.5 high.
        const double s = 1.0 / extent;
        transform_vector_path(*path, {s, 0.0, 0.0, s, -s * box.min_x, -s * box.min_y});
        shape.path = std::move(*path);
        return shape;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<CshReadResult> read_csh(std::span<const std::uint8_t> bytes, std::string& error) {
    // Twelve bytes cover signature, version and count, so the reads before the loop cannot run out
    // of data.
    if (bytes.size() < 12 || bytes[0] != 'c' || bytes[1] != 'u' || bytes[2] != 's' || bytes[3] != 'h') {
        error = "Not a Photoshop custom shapes file";
        return std::nullopt;
    }
    BigEndianReader reader(bytes);
    reader.skip(4);
    if (reader.read_u32() != 2) {
        error = "Unsupported custom shapes file version";
        return std::nullopt;
    }
    const std::uint32_t count = reader.read_u32();
    const std::uint32_t readable = std::min(count, kMaxCshShapes);
    CshReadResult result;
    bool stopped = false;
    for (std::uint32_t i = 0; i < readable && !stopped; ++i) {
        std::span<const std::uint8_t> record;
        std::string name;
        try {
            const std::uint32_t units_count = reader.read_u32();
            if (units_count > kMaxNameUnits) {
                stopped = true;
                break;
            }
            std::vector<std::uint16_t> units;
            units.reserve(units_count);
            for (std::uint32_t u = 0; u < units_count; ++u) {
                units.push_back(reader.read_u16());
            }
            // The name ends at its first zero unit; without one, the erased range is empty.
            units.erase(std::find(units.begin(), units.end(), std::uint16_t{0}), units.end());
            name = utf16_units_to_utf8(units);
            // Alignment is counted from the start of the file: position 30 skips 2 bytes, position
            // 32 skips none.
            reader.skip((4 - reader.position() % 4) % 4);
            reader.skip(4);
            // Taking the whole record here puts the reader at the next one, whatever parse_record
            // makes of the contents.
            record = reader.read_span(reader.read_u32());
        } catch (const std::exception&) {
            // Once a length or name cannot be read, the start of the next record is unknown, so
            // reading cannot resume.
            stopped = true;
            break;
        }
        std::optional<CshShape> shape = parse_record(record);
        if (!shape) {
            result.notes.emplace_back(kDamagedShape);
            continue;
        }
        shape->name = std::move(name);
        result.shapes.push_back(std::move(*shape));
    }
    if (stopped || count > kMaxCshShapes) {
        result.notes.emplace_back(kDamagedTail);
    }
    // A count of zero ends here too, and notes gathered so far are dropped with the result.
    if (result.shapes.empty()) {
        error = "The file holds no usable shapes";
        return std::nullopt;
    }
    return result;
}

}  // namespace velmor::psd
