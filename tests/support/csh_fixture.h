#pragma once

// CSH (custom shape library) bytes written from the file layout, since no
// program on Debian writes them: header, then per shape its UTF-16 name,
// the alignment to four bytes, an unread word and the shape record.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/psd/path_records.h"

namespace velmor::test {

struct CshFixtureShape {
    std::vector<std::uint16_t> name;  // UTF-16 units as stored
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;  // the box; the path is in its units
    std::int32_t height = 0;
    VectorPath path;
};

class CshFixture {
public:
    explicit CshFixture(std::uint32_t declared_count, std::uint32_t version = 2) {
        bytes_ = {'c', 'u', 's', 'h'};
        u32(version);
        u32(declared_count);
    }

    CshFixture& add(const CshFixtureShape& shape) {
        u32(static_cast<std::uint32_t>(shape.name.size()));
        for (const std::uint16_t unit : shape.name) {
            bytes_.push_back(static_cast<std::uint8_t>(unit >> 8));
            bytes_.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        }
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
        u32(0);
        std::vector<std::uint8_t> record{3, 'i', 'd', '1'};
        for (const std::int32_t value : {shape.top, shape.left, shape.top + shape.height, shape.left + shape.width}) {
            const auto bits = static_cast<std::uint32_t>(value);
            for (int shift = 24; shift >= 0; shift -= 8) {
                record.push_back(static_cast<std::uint8_t>(bits >> shift));
            }
        }
        if (shape.width > 0 && shape.height > 0) {
            psd::append_path_records(record, shape.path, shape.width, shape.height);
        }
        u32(static_cast<std::uint32_t>(record.size()));
        bytes_.insert(bytes_.end(), record.begin(), record.end());
        return *this;
    }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

private:
    void u32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

// A closed rectangle in the box's units.
[[nodiscard]] inline VectorPath csh_rectangle(double width, double height) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{subpath}};
}

[[nodiscard]] inline CshFixtureShape csh_box(const char* name, std::int32_t width, std::int32_t height) {
    CshFixtureShape shape;
    for (const char* c = name; *c != '\0'; ++c) {
        shape.name.push_back(static_cast<std::uint8_t>(*c));
    }
    shape.width = width;
    shape.height = height;
    shape.path = csh_rectangle(width, height);
    return shape;
}

}  // namespace velmor::test
