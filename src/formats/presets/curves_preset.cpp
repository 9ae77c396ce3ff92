/*
 * Converts curves presets to and from one list of control points per channel. read branches on the
 * leading version: version 4 is a plain run of curves, while version 1 goes through read_version1,
 * tried with a 32-bit and then a 16-bit channel bitmap. Both routes use read_points and
 * set_channel, and both end in the same check for leftover bytes. Errors travel as exceptions,
 * except that read_version1 turns them into an empty result so the other width can be tried. write
 * produces version 4 only.
 */
#include "formats/presets/curves_preset.h"

#include "core/process/atomic_file.h"
#include "formats/psd/big_endian_stream.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor::acv {

namespace {

using psd::BigEndianReader;

// Checked in read_file before the buffer is allocated, and in read for callers that pass bytes
// directly.
constexpr std::size_t kMaxPresetBytes = 4096;
constexpr std::uint32_t kChannelLimit = 19;  // channel indices 0 to 18

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Data that ends early throws the stream's "Unexpected end of PSD data".
std::uint16_t read_u16(BigEndianReader& reader) { return reader.read_u16(); }

std::uint32_t read_u32(BigEndianReader& reader) { return reader.read_u32(); }

std::vector<CurveControlPoint> read_points(BigEndianReader& reader) {
    const std::uint16_t count = read_u16(reader);
    if (count < 2 || count > 19) {
        fail("Curves preset has an invalid point count");
    }
    std::vector<CurveControlPoint> points;
    points.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Pairs are stored output first: the values 128, 64 become input 64, output 128.
        const std::uint16_t output = read_u16(reader);
        const std::uint16_t input = read_u16(reader);
        if (output > 255 || input > 255) {
            fail("Curves preset point values must be between 0 and 255");
        }
        if (!points.empty() && input <= points.back().input) {
            fail("Curves preset inputs must be strictly increasing");
        }
        points.push_back(CurveControlPoint{input, output});
    }
    return points;
}

// Channels 5 and up have no place in the record.
void set_channel(CurvesAdjustment& curves, std::uint32_t channel, std::vector<CurveControlPoint> points) {
    switch (channel) {
    case 0: curves.rgb = std::move(points); break;
    case 1: curves.red = std::move(points); break;
    case 2: curves.green = std::move(points); break;
    case 3: curves.blue = std::move(points); break;
    case 4: curves.black = std::move(points); break;
    // The caller has already parsed these points, which keeps the reader aligned on the next
    // curve.
    default: break;
    }
}

// Looks ahead without moving the reader, so read can repeat the check from the position
// read_version1 returns.
bool only_zero_padding(const BigEndianReader& reader, std::span<const std::uint8_t> bytes) {
    if (reader.remaining() > 3) {
        return false;
    }
    for (std::size_t i = reader.position(); i < bytes.size(); ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// One reading of the version-1 data with a bitmap of `wide` (u32) or u16
// width; none when it does not read as a whole.
std::optional<std::pair<CurvesAdjustment, std::size_t>> read_version1(std::span<const std::uint8_t> bytes,
                                                                      std::size_t start, bool wide) {
    try {
        BigEndianReader reader(bytes);
        reader.skip(start);
        CurvesAdjustment curves;
        const std::uint32_t bitmap = wide ? read_u32(reader) : read_u16(reader);
        // Helps tell the widths apart: a 16-bit bitmap 0x000F followed by point count 2 reads as
        // 0x000F0002 when wide, and its bit 19 rules that reading out.
        if (wide && (bitmap >> kChannelLimit) != 0) {
            return std::nullopt;
        }
        const std::uint32_t bits = wide ? kChannelLimit : 16;
        for (std::uint32_t channel = 0; channel < bits; ++channel) {
            if ((bitmap & (1u << channel)) != 0) {
                // Curves follow in ascending bit order; bitmap 5 means channel 0, then channel 2.
                set_channel(curves, channel, read_points(reader));
            }
        }
        if (reader.remaining() == 0) {
            // A zero bitmap with nothing after it carries no curve, so it does not count as a
            // valid reading.
            if (bitmap == 0) {
                return std::nullopt;
            }
            return std::pair{std::move(curves), reader.position()};
        }
        // One to three leftover bytes are refused even if zero; padding is accepted only after the
        // tagged section.
        if (reader.remaining() < 4) {
            return std::nullopt;
        }
        const psd::FourCharKey marker = psd::read_signature(reader);
        if (marker != psd::FourCharKey{'C', 'r', 'v', ' '} || read_u16(reader) != 4) {
            return std::nullopt;
        }
        const std::uint32_t count = read_u32(reader);
        if (count >= 20) {
            return std::nullopt;
        }
        // Tracks repeats within this section only. A channel already set from the bitmap may
        // appear again, and the later curve replaces it.
        std::array<bool, kChannelLimit> seen{};
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t channel = read_u16(reader);
            if (channel >= kChannelLimit || seen[channel]) {
                return std::nullopt;
            }
            seen[channel] = true;
            set_channel(curves, channel, read_points(reader));
        }
        if (!only_zero_padding(reader, bytes)) {
            return std::nullopt;
        }
        return std::pair{std::move(curves), reader.position()};
    } catch (const std::exception&) {
        // Point errors raised by fail land here too, so their specific messages do not reach the
        // caller for version 1.
        return std::nullopt;
    }
}

}  // namespace

CurvesAdjustment read(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxPresetBytes) {
        fail("Curves preset is too large");
    }
    BigEndianReader reader(bytes);
    const std::uint16_t version = read_u16(reader);
    CurvesAdjustment curves;
    if (version == 4) {
        const std::uint16_t count = read_u16(reader);
        if (count < 1 || count > 19) {
            fail("Curves preset has an invalid curve count");
        }
        // Curves carry no channel number in this version; position decides. Channels beyond count
        // keep their CurvesAdjustment defaults.
        for (std::uint16_t channel = 0; channel < count; ++channel) {
            set_channel(curves, channel, read_points(reader));
        }
    } else if (version == 1) {
        // The order matters: data that reads completely both ways is taken as wide.
        auto candidate = read_version1(bytes, reader.position(), true);
        if (!candidate) {
            candidate = read_version1(bytes, reader.position(), false);
        }
        if (!candidate) {
            fail("Curves preset has malformed version-1 data");
        }
        curves = std::move(candidate->first);
        // The candidate's end is an offset from the start of the file. With this reader at 2 and
        // an end of 40, it skips 38 bytes.
        reader.skip(candidate->second - reader.position());
    } else {
        fail("Unsupported Curves preset version");
    }
    if (!only_zero_padding(reader, bytes)) {
        fail("Curves preset has trailing data");
    }
    return curves;
}

namespace {

void validate_points(const std::vector<CurveControlPoint>& points) {
    if (points.size() < 2 || points.size() > 19) {
        fail("Curves preset has an invalid point count");
    }
    // One below the lowest legal input, so a first point at 0 passes the increasing test.
    int previous = -1;
    for (const CurveControlPoint& point : points) {
        if (point.input < 0 || point.input > 255 || point.output < 0 || point.output > 255) {
            fail("Curves preset point values must be between 0 and 255");
        }
        if (point.input <= previous) {
            fail("Curves preset inputs must be strictly increasing");
        }
        previous = point.input;
    }
}

// Expects points that passed validate_points, since the casts to 16 bits would silently alter
// out-of-range values.
void write_points(psd::BigEndianWriter& writer, const std::vector<CurveControlPoint>& points) {
    writer.write_u16(static_cast<std::uint16_t>(points.size()));
    for (const CurveControlPoint& point : points) {
        writer.write_u16(static_cast<std::uint16_t>(point.output));
        writer.write_u16(static_cast<std::uint16_t>(point.input));
    }
}

}  // namespace

CurvesAdjustment read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail("Could not open Curves preset");
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg reports failure as -1, which must be caught before the unsigned cast below.
    if (size < 0) {
        fail("Could not read Curves preset");
    }
    if (static_cast<std::uint64_t>(size) > kMaxPresetBytes) {
        fail("Curves preset is too large");
    }
    file.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read and then fails in read, where the version cannot be fetched.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        fail("Could not read Curves preset");
    }
    return read(bytes);
}

std::vector<std::uint8_t> write(const CurvesAdjustment& curves) {
    // All four curves are checked before any output is built, with the same limits read_points
    // enforces.
    for (const auto* points : {&curves.rgb, &curves.red, &curves.green, &curves.blue}) {
        validate_points(*points);
    }
    psd::BigEndianWriter writer;
    writer.write_u16(4);
    // Must match the number of write_points calls below: four from the loop and one after it.
    writer.write_u16(5);
    for (const auto* points : {&curves.rgb, &curves.red, &curves.green, &curves.blue}) {
        write_points(writer, *points);
    }
    // The fifth position is the one read assigns to black; it gets kIdentityPoints, and
    // curves.black is not written.
    write_points(writer, kIdentityPoints);
    return std::move(writer.bytes());
}

void write_file(const std::filesystem::path& path, const CurvesAdjustment& curves) {
    // Validation errors surface here, before the target file is touched.
    const std::vector<std::uint8_t> bytes = write(curves);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not open Curves preset for writing",
                                "Could not write Curves preset");
}

}  // namespace velmor::acv
