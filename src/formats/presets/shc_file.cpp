/*
 * Reads and writes contour libraries, with both directions passing each contour through
 * editable_style_contour so that they agree on its form. Contour records carry no overall length,
 * so the reader must consume each one exactly; when a field makes that impossible it stops and
 * keeps what it has. The writer stays within the name and point limits that the reader enforces.
 */
#include "formats/presets/shc_file.h"

#include "formats/presets/photoshop_zstring.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmor::psd {

namespace {

constexpr std::uint32_t kMaxNameUnits = 4096;
constexpr std::uint16_t kMaxPoints = 256;

// Rounds halves up and clamps to a byte: 127.5 becomes 128 and 300 becomes 255. NaN and infinities
// become 0, since clamping would let NaN through to the integer casts.
float whole_level(float v) {
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(std::round(static_cast<double>(v)), 0.0, 255.0));
}

}  // namespace

std::optional<ShcReadResult> read_shc(std::span<const std::uint8_t> bytes, std::string& error) {
    error.clear();
    if (bytes.size() > kMaxShcFileBytes) {
        error = "The contour file is too large";
        return std::nullopt;
    }
    // Ten bytes are the signature, the version and the count, so the header reads below, which
    // stand outside the try block, cannot run short.
    if (bytes.size() < 10 || bytes[0] != '8' || bytes[1] != 'B' || bytes[2] != 'F' || bytes[3] != 'S') {
        error = "Not a Photoshop contour file";
        return std::nullopt;
    }
    BigEndianReader reader(bytes);
    reader.skip(4);
    if (reader.read_u16() != 1) {
        error = "Unsupported contour file version";
        return std::nullopt;
    }
    const std::uint32_t count = reader.read_u32();
    const std::uint32_t readable = std::min<std::uint32_t>(count, kMaxShcContours);
    ShcReadResult result;
    bool stopped = false;
    try {
        for (std::uint32_t i = 0; i < readable && !stopped; ++i) {
            // With an unknown record version the position of the next contour cannot be worked
            // out, so reading ends instead of skipping.
            if (reader.read_u32() != 2) {
                stopped = true;
                break;
            }
            const std::uint32_t name_units = reader.read_u32();
            if (name_units > kMaxNameUnits) {
                stopped = true;
                break;
            }
            std::vector<std::uint16_t> units;
            units.reserve(name_units);
            // All units are read before the name is cut at its first zero, which keeps the reader
            // in step with the record.
            for (std::uint32_t u = 0; u < name_units; ++u) {
                units.push_back(reader.read_u16());
            }
            units.erase(std::find(units.begin(), units.end(), std::uint16_t{0}), units.end());
            if (reader.read_u16() != 2) {
                stopped = true;
                break;
            }
            const std::uint16_t point_count = reader.read_u16();
            if (point_count > kMaxPoints) {
                stopped = true;
                break;
            }
            StyleContour contour;
            contour.points.resize(point_count);
            for (StyleContourPoint& point : contour.points) {
                // The vertical value is stored first, here and in write_shc.
                point.y = static_cast<float>(std::min<std::uint16_t>(reader.read_u16(), 255));
                point.x = static_cast<float>(std::min<std::uint16_t>(reader.read_u16(), 255));
            }
            for (StyleContourPoint& point : contour.points) {
                // The flags follow as a separate run after all points; a zero byte means a corner.
                point.corner = reader.read_u8() == 0;
            }
            reader.skip(8);
            // Tested only after the whole record is consumed, so the next contour can still be
            // read.
            if (point_count < 2) {
                result.notes.emplace_back("Skipped a contour with fewer than two points");
                continue;
            }
            contour.name = photoshop_zstring_display_text(utf16_units_to_utf8(units));
            if (contour.name.empty()) {
                contour.name = "Custom";
            }
            StyleContour normal = editable_style_contour(contour);
            normal.name = contour.name;
            result.contours.push_back(std::move(normal));
        }
    } catch (const std::exception&) {
        // A short read lands here; contours finished before it are kept.
        stopped = true;
    }
    if (stopped || count > kMaxShcContours) {
        result.notes.emplace_back("The file is damaged past the last decoded contour");
    }
    if (result.contours.empty()) {
        error = "The file holds no usable contours";
        return std::nullopt;
    }
    return result;
}

// Rounds before normalising, so the normal form is worked out on the whole levels that the file
// can hold.
std::vector<std::uint8_t> write_shc(std::span<const StyleContour> contours) {
    BigEndianWriter writer;
    writer.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("8BFS"), 4));
    writer.write_u16(1);
    const std::size_t count = std::min(contours.size(), kMaxShcContours);
    writer.write_u32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        StyleContour rounded = contours[i];
        for (StyleContourPoint& point : rounded.points) {
            point.x = whole_level(point.x);
            point.y = whole_level(point.y);
        }
        StyleContour normal = editable_style_contour(rounded);
        if (normal.points.size() > kMaxPoints) {
            normal.points.resize(kMaxPoints);
        }
        std::vector<std::uint16_t> units = utf8_to_utf16(contours[i].name.empty() ? "Custom" : contours[i].name);
        // At most 4095 units remain, which with the closing zero makes the 4096 that read_shc
        // accepts. If unit 4094, the last one kept, is a high surrogate, it is dropped too so that
        // no half pair is written.
        if (units.size() > kMaxNameUnits - 1) {
            const bool high_surrogate = units[kMaxNameUnits - 2] >= 0xD800 && units[kMaxNameUnits - 2] <= 0xDBFF;
            units.resize(high_surrogate ? kMaxNameUnits - 2 : kMaxNameUnits - 1);
        }
        writer.write_u32(2);
        writer.write_u32(static_cast<std::uint32_t>(units.size() + 1));
        for (const std::uint16_t unit : units) {
            writer.write_u16(unit);
        }
        writer.write_u16(0);
        writer.write_u16(2);
        writer.write_u16(static_cast<std::uint16_t>(normal.points.size()));
        for (const StyleContourPoint& point : normal.points) {
            writer.write_u16(static_cast<std::uint16_t>(whole_level(point.y)));
            writer.write_u16(static_cast<std::uint16_t>(whole_level(point.x)));
        }
        for (const StyleContourPoint& point : normal.points) {
            writer.write_u8(point.corner ? 0 : 1);
        }
        // The eight bytes that read_shc skips after the corner flags.
        for (int z = 0; z < 8; ++z) {
            writer.write_u8(0);
        }
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
