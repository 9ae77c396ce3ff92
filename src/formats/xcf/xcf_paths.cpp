// XCF paths of all three generations: PROP_PATHS, PROP_VECTORS and path items.

#include "formats/xcf/xcf_document_p.h"

#include <algorithm>
#include <bit>

namespace velmor::xcf::detail {

namespace {

// Both list readers test this against the length of the shared list, so it caps the paths of all
// such properties together. Whatever lies past it is dropped without an error.
constexpr std::size_t kPathCap = 100000;

// The cursor ends with the property's payload, so a false count inside a path cannot lead the
// readers on into the next property.
Cursor payload_cursor(const Reader& reader, const Property& property) {
    return Cursor{&reader, property.offset, reader.end_within(property.offset, property.length)};
}

}  // namespace

// Leaves the cursor just behind the last point, which lets read_vector_paths and read_path_item
// call it again at once for the next stroke.
PathStroke read_bezier_stroke(Cursor& cursor) {
    const std::uint32_t type = cursor.u32();
    const std::uint32_t closed = cursor.u32();
    const std::uint32_t axes = cursor.u32();
    const std::uint32_t count = cursor.u32();
    // Two axes are the least a point can have, x and y. Without this test the axes - 2 below would
    // wrap around.
    if (type != 1 || axes < 2 || axes > 6) {
        throw ImportError("a path stroke has an unknown layout");
    }
    // A point is a type word plus one float per axis, so 100 points with 2 axes need 1200 bytes.
    // The test comes before the reserve so that a false count cannot ask for a huge allocation,
    // and it multiplies in 64 bits because the product can pass 32.
    if (!cursor.holds(std::uint64_t{count} * (4 * std::uint64_t{axes} + 4))) {
        throw ImportError("a path stroke claims more points than the file holds");
    }
    PathStroke stroke;
    stroke.points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PathPoint point;
        point.anchor = cursor.u32() == 0;
        point.x = cursor.f32();
        point.y = cursor.f32();
        // Only x and y are kept; with 6 axes this passes over 16 bytes.
        cursor.skip(4 * std::uint64_t{axes - 2});
        stroke.points.push_back(point);
    }
    stroke.closed = closed != 0;
    return stroke;
}

// Each path with points becomes one record with a single stroke. Paths appended before a later one
// throws stay in the list.
void read_old_paths(const Reader& reader, const Property& property, std::vector<PathRecord>& paths) {
    Cursor cursor = payload_cursor(reader, property);
    (void)cursor.u32();
    const std::uint32_t count = cursor.u32();
    for (std::uint32_t p = 0; p < count && paths.size() < kPathCap; ++p) {
        PathRecord record;
        record.name = cursor.string();
        (void)cursor.u32();
        (void)cursor.u8();
        const bool closed = cursor.u32() != 0;
        const std::uint32_t n = cursor.u32();
        const std::uint32_t version = cursor.u32();
        if (version < 1 || version > 3) {
            throw ImportError("PROP_PATHS has an unknown path version");
        }
        // The version decides both these extra header bytes and the coordinate type below:
        // integers in version 1, floats in 2 and 3.
        cursor.skip(version == 2 ? 4 : version == 3 ? 8 : 0);
        if (!cursor.holds(std::uint64_t{n} * 12)) {
            throw ImportError("a path claims more points than the file holds");
        }
        // The types wait here because what a 1 means is known only after every point has been
        // read.
        std::vector<std::uint32_t> types(n);
        PathStroke stroke;
        stroke.closed = closed;
        stroke.points.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            types[i] = cursor.u32();
            if (version == 1) {
                stroke.points[i].x = static_cast<double>(cursor.i32());
                stroke.points[i].y = static_cast<double>(cursor.i32());
            } else {
                stroke.points[i].x = cursor.f32();
                stroke.points[i].y = cursor.f32();
            }
        }
        // If a 2 occurs anywhere, 1 marks the anchors, otherwise 0 does. The types 1, 2, 2, 1 and
        // 0, 1, 1, 0 therefore both make the first and last points anchors.
        const bool has_type_two = std::find(types.begin(), types.end(), 2u) != types.end();
        const std::uint32_t anchor_type = has_type_two ? 1 : 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            stroke.points[i].anchor = types[i] == anchor_type;
        }
        // An empty path is left out only now, when its header has been consumed and the cursor
        // stands at the next path.
        if (n == 0) {
            continue;
        }
        record.strokes.push_back(std::move(stroke));
        paths.push_back(std::move(record));
    }
}

void read_vector_paths(const Reader& reader, const Property& property, std::vector<PathRecord>& paths) {
    Cursor cursor = payload_cursor(reader, property);
    if (cursor.u32() != 1) {
        throw ImportError("PROP_VECTORS has an unknown version");
    }
    (void)cursor.u32();
    const std::uint32_t count = cursor.u32();
    for (std::uint32_t p = 0; p < count && paths.size() < kPathCap; ++p) {
        PathRecord record;
        record.name = cursor.string();
        cursor.skip(12);
        const std::uint32_t parasites = cursor.u32();
        const std::uint32_t strokes = cursor.u32();
        // Parasites are not kept, but their sizes vary, so each must be walked to reach the
        // strokes behind them.
        for (std::uint32_t i = 0; i < parasites; ++i) {
            (void)cursor.string();
            (void)cursor.u32();
            cursor.skip(cursor.u32());
        }
        for (std::uint32_t i = 0; i < strokes; ++i) {
            record.strokes.push_back(read_bezier_stroke(cursor));
        }
        paths.push_back(std::move(record));
    }
}

// An item states no length of its own, so the cursor may run to the end of the file and the counts
// inside are checked against that.
PathRecord read_path_item(const Reader& reader, std::uint64_t offset) {
    Cursor cursor{&reader, offset, kToFileEnd};
    PathRecord record;
    record.name = cursor.string();
    (void)cursor.u32();
    for (const Property& property : read_properties(reader, cursor)) {
        // A payload too short for a word gives tattoo 0, and the last such property wins.
        if (property.id == 20) {
            record.tattoo = property.length >= 4 ? reader.u32_at(property.offset) : 0;
        }
    }
    if (cursor.u32() != 1) {
        throw ImportError("a path has an unknown version");
    }
    const std::uint32_t strokes = cursor.u32();
    for (std::uint32_t i = 0; i < strokes; ++i) {
        record.strokes.push_back(read_bezier_stroke(cursor));
    }
    return record;
}

}  // namespace velmor::xcf::detail
