/*
 * Builds a whole ZIP archive in memory from a list of named entries. zip_archive writes a local
 * header and body for each entry in the given order, remembers what it wrote in a Written, and
 * then repeats those facts in the central directory and closes with the end records. Values too
 * large for the classic 32-bit or 16-bit fields move to Zip64 structures, and the classic field
 * then holds an all-ones marker. Numbers are little-endian throughout.
 */
#include "formats/ora/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velmor::ora::detail {

namespace {

// Serves as both marker and threshold. A real value equal to it would be read as the marker, so
// the comparisons use >= and send it to Zip64 too.
constexpr std::uint64_t kMarker32 = 0xFFFFFFFFU;
// Fixed stamps make equal entries give equal archives whatever the clock says. In the DOS date, 33
// is 1 << 5 | 1: month 1, day 1, year bits zero.
constexpr std::uint16_t kTime = 0;
constexpr std::uint16_t kDate = 33;  // 1980-01-01

// What the central directory needs to know about an entry already written; written[i] belongs to
// entries[i].
struct Written {
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    bool deflated = false;
    std::uint16_t flags = 0;
};

void put16(std::vector<std::uint8_t>& out, std::uint64_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

[[noreturn]] void fail() { throw std::runtime_error("Could not write the OpenRaster file"); }

// crc32 takes a uInt length, so larger data goes through in pieces, each continuing the running
// value. Empty data gives 0.
std::uint32_t crc_of(const std::vector<std::uint8_t>& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < data.size()) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(data.size() - at, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data.data() + at, chunk);
        at += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// One raw deflate stream (no zlib header or checksum) at level 6.
std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& data) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream stream{};
    // Negative window bits, -15, select a raw stream with a 32 KiB window, the form ZIP method 8
    // stores.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail();
    }
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    std::size_t in_at = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t in_left = data.size() - in_at;
        stream.next_in = const_cast<Bytef*>(data.data() + in_at);
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, std::numeric_limits<uInt>::max()));
        // total_out is the write position. Both stream pointers are set again on each pass,
        // because a resize may move the buffer.
        if (stream.total_out >= out.size()) {
            out.resize(out.size() * 2);
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(
            std::min<std::size_t>(out.size() - stream.total_out, std::numeric_limits<uInt>::max()));
        const uInt offered = stream.avail_in;
        // Z_FINISH is passed only when this piece holds all the remaining input; earlier pieces
        // use Z_NO_FLUSH so that the stream stays open.
        status = deflate(&stream, stream.avail_in == in_left ? Z_FINISH : Z_NO_FLUSH);
        in_at += offered - stream.avail_in;
        // Z_BUF_ERROR only means that no progress was possible, so the loop goes on with fresh
        // space instead of failing.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            fail();
        }
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The cast matters where char is signed: bytes from 128 up would be negative and never match.
bool has_high_byte(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

}  // namespace

std::vector<std::uint8_t> zip_archive(const std::vector<ZipEntry>& entries, bool force_zip64) {
    std::vector<std::uint8_t> out;
    std::vector<Written> written;
    written.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        Written w;
        // Taken before the header is written, since the central directory must point at the local
        // header and not at the body.
        w.offset = out.size();
        w.uncompressed_size = entry.data.size();
        w.crc = crc_of(entry.data);
        // 2048 is flag bit 11, which declares the name to be UTF-8. Pure ASCII names leave it
        // clear.
        w.flags = has_high_byte(entry.name) ? 2048 : 0;
        std::vector<std::uint8_t> deflated;
        // Empty entries are stored, as even an empty deflate stream would take up bytes.
        w.deflated = entry.deflate && !entry.data.empty();
        if (w.deflated) {
            deflated = raw_deflate(entry.data);
        }
        const std::vector<std::uint8_t>& body = w.deflated ? deflated : entry.data;
        w.compressed_size = body.size();
        // One large size is enough to move both, because a local Zip64 field must carry the two
        // together.
        const bool zip64 = force_zip64 || w.compressed_size >= kMarker32 || w.uncompressed_size >= kMarker32;
        put32(out, 0x04034B50);
        put16(out, zip64 ? 45 : 20);
        put16(out, w.flags);
        put16(out, w.deflated ? 8 : 0);
        put16(out, kTime);
        put16(out, kDate);
        put32(out, w.crc);
        put32(out, zip64 ? kMarker32 : w.compressed_size);
        put32(out, zip64 ? kMarker32 : w.uncompressed_size);
        put16(out, entry.name.size());
        // 20 is the 4-byte id and length plus two 8-byte sizes. Inside the field the uncompressed
        // size comes first, the reverse of the header order above.
        put16(out, zip64 ? 20 : 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        if (zip64) {
            put16(out, 1);
            put16(out, 16);
            put64(out, w.uncompressed_size);
            put64(out, w.compressed_size);
        }
        out.insert(out.end(), body.begin(), body.end());
        written.push_back(w);
    }
    const std::uint64_t cd_offset = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Written& w = written[i];
        const bool sizes64 = force_zip64 || w.uncompressed_size >= kMarker32 || w.compressed_size >= kMarker32;
        const bool offset64 = force_zip64 || w.offset >= kMarker32;
        // Unlike the local header, this field lists just the values that were replaced by markers.
        // If only the offset is too large, extra is 8 and the field takes 12 bytes with its id and
        // length.
        const std::uint16_t extra = static_cast<std::uint16_t>((sizes64 ? 16 : 0) + (offset64 ? 8 : 0));
        const std::uint16_t version = extra > 0 ? 45 : 20;
        put32(out, 0x02014B50);
        put16(out, version);
        put16(out, version);
        put16(out, w.flags);
        put16(out, w.deflated ? 8 : 0);
        put16(out, kTime);
        put16(out, kDate);
        put32(out, w.crc);
        put32(out, sizes64 ? kMarker32 : w.compressed_size);
        put32(out, sizes64 ? kMarker32 : w.uncompressed_size);
        put16(out, entries[i].name.size());
        put16(out, extra > 0 ? extra + 4 : 0);
        // Zeros for comment length, disk number, internal attributes and external attributes.
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offset64 ? kMarker32 : w.offset);
        out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
        if (extra > 0) {
            put16(out, 1);
            put16(out, extra);
            if (sizes64) {
                put64(out, w.uncompressed_size);
                put64(out, w.compressed_size);
            }
            if (offset64) {
                put64(out, w.offset);
            }
        }
    }
    const std::uint64_t count = entries.size();
    // Has to be measured before the Zip64 records are appended, or they would count as directory
    // bytes.
    const std::uint64_t cd_size = out.size() - cd_offset;
    const bool zip64_end = force_zip64 || count >= 65535 || cd_offset >= kMarker32 || cd_size >= kMarker32;
    if (zip64_end) {
        const std::uint64_t record = out.size();
        put32(out, 0x06064B50);
        // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, cd_size);
        put64(out, cd_offset);
        // The locator leads readers from the end of the archive to the record above; the final 1
        // is the number of disks.
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // Once a Zip64 record exists, all four fields hold markers, even those whose value would fit.
    // Without entries or force_zip64, the archive is just this 22-byte record.
    put16(out, zip64_end ? 65535 : count);
    put16(out, zip64_end ? 65535 : count);
    put32(out, zip64_end ? kMarker32 : cd_size);
    put32(out, zip64_end ? kMarker32 : cd_offset);
    put16(out, 0);
    return out;
}

}  // namespace velmor::ora::detail
