/*
 * Assembles a ZIP archive as a byte vector from entries queued beforehand with the add functions.
 * build() walks the queue once, appending a header and the packed bytes to the output while
 * collecting the matching directory record in a second buffer. That buffer can be appended only
 * after the last entry, because the end record needs its final offset and size. Values declared on
 * an entry go into both headers unchecked, so an archive can contradict its own contents. build()
 * leaves the queue untouched and can be called again, with or without ZIP64.
 */
#pragma once

// Builds small ZIP archives in memory for tests, including deliberately
// inconsistent ones (declared sizes, flags, ZIP64 records).

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::test {

// The optional fields replace what the headers claim and leave the stored bytes alone. With data
// of 45 bytes and declared_uncompressed set to 46, 45 bytes are still packed while both headers
// say 46. An empty optional means the real value is computed in build().
struct ZipBuildEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    bool deflate = false;
    std::uint16_t flags = 0;
    std::optional<std::uint16_t> method_override;
    std::optional<std::uint64_t> declared_uncompressed;
    std::optional<std::uint64_t> declared_compressed;
    std::optional<std::uint32_t> declared_crc;
    std::uint32_t external_attributes = 0;
};

inline std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Negative window bits make zlib emit a bare deflate stream with no zlib header or checksum, which
// is the form ZIP method 8 expects.
inline std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound so that a single deflate call with Z_FINISH can complete the stream;
    // the surplus is trimmed through total_out afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class ZipBuilder {
public:
    void add(ZipBuildEntry entry) { entries_.push_back(std::move(entry)); }
    void add_file(const std::string& name, const std::string& text, bool deflate = true) {
        ZipBuildEntry entry;
        entry.name = name;
        entry.data = bytes_of(text);
        entry.deflate = deflate;
        add(std::move(entry));
    }
    // The name is taken as given, so the caller supplies the trailing slash that marks a folder.
    // The entry has no data and is stored.
    void add_folder(const std::string& name) {
        ZipBuildEntry entry;
        entry.name = name;
        add(std::move(entry));
    }

    // zip64: write the sizes and the end record through ZIP64 records.
    [[nodiscard]] std::vector<std::uint8_t> build(bool zip64 = false) const {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> directory;
        for (const auto& entry : entries_) {
            const std::vector<std::uint8_t> packed = entry.deflate ? raw_deflate(entry.data) : entry.data;
            // The checksum covers the unpacked data, also for deflated entries, since a reader
            // compares it after unpacking.
            const std::uint32_t crc = entry.declared_crc.value_or(
                static_cast<std::uint32_t>(crc32(0, entry.data.data(), static_cast<uInt>(entry.data.size()))));
            const std::uint64_t uncompressed = entry.declared_uncompressed.value_or(entry.data.size());
            const std::uint64_t compressed = entry.declared_compressed.value_or(packed.size());
            const std::uint16_t method = entry.method_override.value_or(entry.deflate ? 8 : 0);
            // Taken before the local header is written, because the directory record has to point
            // at the start of that header.
            const std::uint64_t offset = out.size();

            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, entry.flags);
            put16(out, method);
            put32(out, 0);
            put32(out, crc);
            // All ones in a 32-bit size tells the reader to take the real value from the ZIP64
            // extra field after the name.
            put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
            put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(uncompressed));
            put16(out, static_cast<std::uint16_t>(entry.name.size()));
            // Extra field length: 2 bytes of id, 2 of length and two 8-byte sizes make 20.
            put16(out, zip64 ? 20 : 0);
            out.insert(out.end(), entry.name.begin(), entry.name.end());
            if (zip64) {
                put16(out, 1);
                put16(out, 16);
                // The ZIP64 field puts the uncompressed size first, the reverse of the 32-bit
                // fields above.
                put64(out, uncompressed);
                put64(out, compressed);
            }
            out.insert(out.end(), packed.begin(), packed.end());

            put32(directory, 0x02014b50);
            put16(directory, 45);
            put16(directory, 20);
            put16(directory, entry.flags);
            put16(directory, method);
            put32(directory, 0);
            put32(directory, crc);
            put32(directory, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
            put32(directory, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(uncompressed));
            put16(directory, static_cast<std::uint16_t>(entry.name.size()));
            // Eight more than in the local header, as the directory's extra field also carries the
            // entry offset: 4 + 3 * 8 = 28.
            put16(directory, zip64 ? 28 : 0);
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, entry.external_attributes);
            put32(directory, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
            directory.insert(directory.end(), entry.name.begin(), entry.name.end());
            if (zip64) {
                put16(directory, 1);
                put16(directory, 24);
                put64(directory, uncompressed);
                put64(directory, compressed);
                put64(directory, offset);
            }
        }
        const std::uint64_t directory_offset = out.size();
        out.insert(out.end(), directory.begin(), directory.end());
        if (zip64) {
            const std::uint64_t record_offset = out.size();
            put32(out, 0x06064b50);
            // Counts the bytes that follow this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, entries_.size());
            put64(out, entries_.size());
            put64(out, directory.size());
            put64(out, directory_offset);
            put32(out, 0x07064b50);
            put32(out, 0);
            // The locator leads a reader from the end of the archive back to the ZIP64 end record,
            // whose start was noted before it was written.
            put64(out, record_offset);
            put32(out, 1);
        }
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(entries_.size()));
        put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(entries_.size()));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_offset));
        put16(out, 0);
        return out;
    }

private:
    // Writes the low byte first, as ZIP requires; put32 and put64 build on it. 0x04034b50 comes
    // out as 50 4b 03 04.
    static void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }
    static void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
        put32(out, static_cast<std::uint32_t>(v));
        put32(out, static_cast<std::uint32_t>(v >> 32));
    }

    std::vector<ZipBuildEntry> entries_;
};

}  // namespace velmor::test
