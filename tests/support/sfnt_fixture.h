#pragma once

// Tiny sfnt font files and tables built byte by byte for the font tests:
// a table directory around given tables, `name` tables from records, and
// big-endian writers to patch fields into hostile shapes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_u16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

inline void put_u32(Bytes& bytes, std::uint32_t value) {
    put_u16(bytes, static_cast<std::uint16_t>(value >> 16));
    put_u16(bytes, static_cast<std::uint16_t>(value));
}

inline void set_u16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

inline void set_u32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    set_u16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    set_u16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

inline std::uint16_t get_u16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes.at(offset) << 8) | bytes.at(offset + 1));
}

inline std::uint32_t get_u32(const Bytes& bytes, std::size_t offset) {
    return (static_cast<std::uint32_t>(get_u16(bytes, offset)) << 16) | get_u16(bytes, offset + 2);
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One font: the version, a directory of the tables in the given order, the
// tables each padded to four bytes. Offsets count from the file's start
// plus `base` (for a face inside a collection).
inline Bytes sfnt_font(const std::vector<std::pair<std::string, Bytes>>& tables, std::uint32_t version = 0x00010000,
                       std::uint32_t base = 0) {
    Bytes font;
    put_u32(font, version);
    put_u16(font, static_cast<std::uint16_t>(tables.size()));
    put_u16(font, 0);
    put_u16(font, 0);
    put_u16(font, 0);
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    Bytes body;
    for (const auto& [tag, data] : tables) {
        font.insert(font.end(), tag.begin(), tag.end());
        put_u32(font, 0);
        put_u32(font, base + offset + static_cast<std::uint32_t>(body.size()));
        put_u32(font, static_cast<std::uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        while (body.size() % 4 != 0) {
            body.push_back(0);
        }
    }
    font.insert(font.end(), body.begin(), body.end());
    return font;
}

// A collection of the given faces, each built with its offset in the file.
inline Bytes sfnt_collection(const std::vector<std::vector<std::pair<std::string, Bytes>>>& faces) {
    const std::uint32_t header = static_cast<std::uint32_t>(12 + 4 * faces.size());
    std::vector<Bytes> built;
    std::uint32_t offset = header;
    std::vector<std::uint32_t> offsets;
    for (const auto& tables : faces) {
        offsets.push_back(offset);
        built.push_back(sfnt_font(tables, 0x00010000, offset));
        offset += static_cast<std::uint32_t>(built.back().size());
    }
    Bytes file = bytes_of("ttcf");
    put_u32(file, 0x00010000);
    put_u32(file, static_cast<std::uint32_t>(faces.size()));
    for (std::uint32_t face_offset : offsets) {
        put_u32(file, face_offset);
    }
    for (const Bytes& face : built) {
        file.insert(file.end(), face.begin(), face.end());
    }
    return file;
}

struct NameRecordFixture {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::uint16_t language = 0x0409;
    std::uint16_t name_id = 1;
    std::u16string text;  // UTF-16 for platforms 0 and 3; each unit's low byte for the others
};

// A format-0 `name` table of the records, their strings stored in order.
inline Bytes name_table(const std::vector<NameRecordFixture>& records) {
    Bytes table;
    put_u16(table, 0);
    put_u16(table, static_cast<std::uint16_t>(records.size()));
    put_u16(table, static_cast<std::uint16_t>(6 + 12 * records.size()));
    Bytes storage;
    for (const NameRecordFixture& record : records) {
        Bytes text;
        for (char16_t unit : record.text) {
            if (record.platform == 0 || record.platform == 3) {
                put_u16(text, static_cast<std::uint16_t>(unit));
            } else {
                text.push_back(static_cast<std::uint8_t>(unit));
            }
        }
        put_u16(table, record.platform);
        put_u16(table, record.encoding);
        put_u16(table, record.language);
        put_u16(table, record.name_id);
        put_u16(table, static_cast<std::uint16_t>(text.size()));
        put_u16(table, static_cast<std::uint16_t>(storage.size()));
        storage.insert(storage.end(), text.begin(), text.end());
    }
    table.insert(table.end(), storage.begin(), storage.end());
    return table;
}

}  // namespace velmor::test
