/*
 * Converts between the fixed-size big-endian path records of a PSD and a VectorPath of subpaths
 * and anchors. Reading walks the records as a small state machine: a length record opens a subpath
 * and announces its knot count, and the knot records after it fill that subpath. Writing emits two
 * fill rule records, then one length record and its knots per subpath. Both directions share the
 * selector values, the byte offsets and the rule that neighbouring subpaths of one shape group
 * take their combine operation from the first of them.
 */
#include "formats/psd/path_records.h"

#include <array>

#include "formats/psd/big_endian_stream.h"

namespace velmor::psd {

namespace {

// These values are stored in the file as the first two bytes of a record, so they must not be
// renumbered.
enum Selector : std::uint16_t {
    kClosedLength = 0,
    kClosedKnotSmooth = 1,
    kClosedKnot = 2,
    kOpenLength = 3,
    kOpenKnotSmooth = 4,
    kOpenKnot = 5,
    kPathFillRule = 6,
    kClipboard = 7,
    kInitialFillRule = 8,
};

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::uint32_t u32_at(const std::uint8_t* p) {
    // Each byte is widened before its shift; a plain byte promotes to int, where a first byte of
    // 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// The stored bits are read as signed, so 0xFFFFFFFF is -1 and a point may lie left of or above the
// canvas. The extent is the width for x and the height for y.
double coordinate_at(const std::uint8_t* p, int extent) {
    return path_coordinate_from_fixed(static_cast<std::int32_t>(u32_at(p)), extent);
}

void put_u16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void put_u32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

void put_coordinate(std::uint8_t* p, double value, int extent) {
    put_u32(p, static_cast<std::uint32_t>(path_coordinate_to_fixed(value, extent)));
}

using Record = std::array<std::uint8_t, kPathRecordSize>;

void append(std::vector<std::uint8_t>& out, const Record& record) { out.insert(out.end(), record.begin(), record.end()); }

// Bytes past the value stay zero because the record is value-initialised.
Record fill_rule_record(Selector selector, std::uint16_t value) {
    Record record{};
    put_u16(record.data(), selector);
    put_u16(record.data() + 2, value);
    return record;
}

}  // namespace

// Any structural error rejects the whole path. A tail shorter than one record is ignored, and an
// offset at or past the end gives an empty path, not a failure.
std::optional<VectorPath> parse_records(std::span<const std::uint8_t> bytes, std::size_t offset, int width,
                                        int height) {
    VectorPath path;
    PathSubpath* current = nullptr;
    std::size_t expected = 0;
    // The first test keeps the unsigned subtraction from wrapping when the offset lies past the
    // end.
    for (std::size_t at = offset; at <= bytes.size() && bytes.size() - at >= kPathRecordSize;
         at += kPathRecordSize) {
        const std::uint8_t* record = bytes.data() + at;
        const std::uint16_t selector = u16_at(record);
        switch (selector) {
        case kClosedLength:
        case kOpenLength: {
            // The previous subpath must have received exactly its announced knots before another
            // may open.
            if (current != nullptr && current->anchors.size() != expected) {
                return std::nullopt;
            }
            const std::size_t count = u16_at(record + 2);
            const auto group = static_cast<std::int32_t>(u32_at(record + 12));
            const auto raw_operation = static_cast<std::int16_t>(u16_at(record + 4));
            PathCombineOp operation = PathCombineOp::exclude;
            // A stored 0xFFFF reads as -1, meaning the subpath continues its group. After group 5
            // with operation 2, a -1 in group 5 yields 2, while a -1 in group 6 keeps exclude.
            if (raw_operation == -1) {
                if (current != nullptr && current->shape_group == group) {
                    operation = current->operation;
                }
            } else if (raw_operation >= 0 && raw_operation <= 3) {
                operation = static_cast<PathCombineOp>(raw_operation);
            } else {
                return std::nullopt;
            }
            // Adding may reallocate the vector and leave current dangling, so the inherited
            // operation is read before this and current is reset after it.
            PathSubpath& added = path.subpaths.emplace_back();
            added.closed = selector == kClosedLength;
            added.operation = operation;
            added.shape_group = group;
            added.anchors.reserve(count);
            current = &added;
            expected = count;
            break;
        }
        case kClosedKnotSmooth:
        case kClosedKnot:
        case kOpenKnotSmooth:
        case kOpenKnot: {
            // A knot needs an open subpath with room left: after a count of 3, a fourth knot fails
            // the parse.
            if (current == nullptr || current->anchors.size() >= expected) {
                return std::nullopt;
            }
            PathAnchor anchor;
            // Points are stored as incoming handle, anchor, outgoing handle, with y before x in
            // each pair.
            anchor.in_y = coordinate_at(record + 2, height);
            anchor.in_x = coordinate_at(record + 6, width);
            anchor.y = coordinate_at(record + 10, height);
            anchor.x = coordinate_at(record + 14, width);
            anchor.out_y = coordinate_at(record + 18, height);
            anchor.out_x = coordinate_at(record + 22, width);
            anchor.smooth = selector == kClosedKnotSmooth || selector == kOpenKnotSmooth;
            current->anchors.push_back(anchor);
            break;
        }
        // Fill rules may stand anywhere, even between knots, without ending the subpath; a later
        // one replaces an earlier one.
        case kPathFillRule: path.path_fill_rule = u16_at(record + 2); break;
        case kInitialFillRule: path.initial_fill_rule = u16_at(record + 2); break;
        case kClipboard: break;
        default: return std::nullopt;
        }
    }
    // No length record follows the last subpath, so its knot count is checked here.
    if (current != nullptr && current->anchors.size() != expected) {
        return std::nullopt;
    }
    return path;
}

std::optional<VectorPath> parse_path_resource_records(std::span<const std::uint8_t> records, int width, int height) {
    // At least one whole record is required; an empty path still passes when written by
    // append_path_records, which emits two fill rule records.
    if (records.size() < kPathRecordSize) {
        return std::nullopt;
    }
    return parse_records(records, 0, width, height);
}

void append_path_records(std::vector<std::uint8_t>& out, const VectorPath& path, int width, int height) {
    append(out, fill_rule_record(kPathFillRule, path.path_fill_rule));
    append(out, fill_rule_record(kInitialFillRule, path.initial_fill_rule));
    const PathSubpath* previous = nullptr;
    for (const PathSubpath& subpath : path.subpaths) {
        // Only the direct predecessor counts: groups 0, 0, 1, 0 write the operation, 0xFFFF, the
        // operation, the operation.
        const bool continues = previous != nullptr && previous->shape_group == subpath.shape_group;
        Record length{};
        put_u16(length.data(), subpath.closed ? kClosedLength : kOpenLength);
        // A length record counts at most 65535 knots: a longer subpath fails
        // the save rather than being cut short.
        const std::uint16_t count = checked_u16(subpath.anchors.size(), "path knot count");
        put_u16(length.data() + 2, count);
        put_u16(length.data() + 4,
                continues ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(subpath.operation));
        put_u16(length.data() + 6, continues ? 0 : 1);
        put_u32(length.data() + 12, static_cast<std::uint32_t>(subpath.shape_group));
        append(out, length);
        for (std::size_t i = 0; i < count; ++i) {
            const PathAnchor& anchor = subpath.anchors[i];
            Record knot{};
            const bool smooth = anchor.smooth;
            put_u16(knot.data(), subpath.closed ? (smooth ? kClosedKnotSmooth : kClosedKnot)
                                                : (smooth ? kOpenKnotSmooth : kOpenKnot));
            put_coordinate(knot.data() + 2, anchor.in_y, height);
            put_coordinate(knot.data() + 6, anchor.in_x, width);
            put_coordinate(knot.data() + 10, anchor.y, height);
            put_coordinate(knot.data() + 14, anchor.x, width);
            put_coordinate(knot.data() + 18, anchor.out_y, height);
            put_coordinate(knot.data() + 22, anchor.out_x, width);
            append(out, knot);
        }
        previous = &subpath;
    }
}

}  // namespace velmor::psd
