/*
 * Builds binary streams by appending to one byte vector, Writer::out. Small writers for bytes,
 * little-endian integers and prefixed strings are chained into whole records, and chaining works
 * because they return the Writer itself. The class and array header methods write only the layout,
 * so the caller must append the values next, in declared order. Counts, ids and order are not
 * checked, which lets the parser tests write broken streams with the same calls.
 */
#pragma once

// Writes .NET Remoting Binary Format records byte by byte as Microsoft's
// published description of the format lays them out, for the parser's case
// tables and for the Paint.NET file builder.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::nrbf::test {

using Bytes = std::vector<std::uint8_t>;

// A member of a class record with member types: binary type 0 Primitive (with
// its primitive type), 1 String, 2 Object, 3 SystemClass, 4 Class (with class
// and library), 5 ObjectArray, 6 StringArray, 7 PrimitiveArray.
struct MemberSpec {
    std::string name;
    std::uint8_t binary_type = 2;
    // Written only for binary types 0 and 7; with other types typed_class ignores it.
    std::uint8_t primitive = 0;
    std::string class_name;
    // Written only for binary type 4, together with class_name.
    std::int32_t library = 0;
};

inline MemberSpec prim(std::string name, std::uint8_t type) { return {std::move(name), 0, type, {}, 0}; }
inline MemberSpec obj(std::string name) { return {std::move(name), 2, 0, {}, 0}; }
inline MemberSpec str_member(std::string name) { return {std::move(name), 1, 0, {}, 0}; }
inline MemberSpec object_array_member(std::string name) { return {std::move(name), 5, 0, {}, 0}; }
inline MemberSpec cls(std::string name, std::string class_name, std::int32_t library) {
    return {std::move(name), 4, 0, std::move(class_name), library};
}

constexpr std::uint8_t kBoolean = 1;
constexpr std::uint8_t kByte = 2;
constexpr std::uint8_t kChar = 3;
constexpr std::uint8_t kDouble = 6;
constexpr std::uint8_t kInt32 = 8;
constexpr std::uint8_t kInt64 = 9;
constexpr std::uint8_t kUInt64 = 16;

struct Writer {
    Bytes out;

    Writer& u8(std::uint8_t v) {
        out.push_back(v);
        return *this;
    }
    // Lowest byte first: le(0x0102, 2) appends 02 01. Keep bytes at 8 or less, since shifting a
    // 64-bit value by 64 or more is undefined.
    Writer& le(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    // The cast to unsigned keeps the two's complement bits, so -1 becomes FF FF FF FF.
    Writer& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    Writer& i64(std::int64_t v) { return le(static_cast<std::uint64_t>(v), 8); }
    Writer& f64(double v) {
        std::uint64_t bits = 0;
        // Copies the bit pattern into an integer, so that le fixes the byte order whatever the
        // host uses.
        std::memcpy(&bits, &v, sizeof bits);
        return le(bits, 8);
    }
    Writer& raw(std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A length-prefixed string: the length in 7-bit groups, lowest first.
    Writer& str(std::string_view text) {
        std::uint32_t n = static_cast<std::uint32_t>(text.size());
        // The high bit marks that another group follows. A text of 300 bytes gets the prefix AC
        // 02: 300 & 0x7F is 2C, plus 80, then 300 >> 7 is 2. The loop runs once even for empty
        // text, which must still write a single 0 byte. The length counts bytes, not characters.
        do {
            std::uint8_t byte = n & 0x7F;
            n >>= 7;
            if (n != 0) {
                byte |= 0x80;
            }
            out.push_back(byte);
        } while (n != 0);
        out.insert(out.end(), text.begin(), text.end());
        return *this;
    }

    // SerializedStreamHeader.
    Writer& header(std::int32_t root = 1, std::int32_t major = 1, std::int32_t minor = 0) {
        // 17 bytes in all: the record type and four 32-bit integers.
        return u8(0).i32(root).i32(-1).i32(major).i32(minor);
    }
    Writer& end() { return u8(11); }
    Writer& library(std::int32_t id, std::string_view name) { return u8(12).i32(id).str(name); }

    // ClassWithMembersAndTypes (5) or SystemClassWithMembersAndTypes (4, no library).
    Writer& typed_class(std::int32_t id, std::string_view name, const std::vector<MemberSpec>& members,
                        std::int32_t library) {
        u8(library == 0 ? 4 : 5).i32(id).str(name).i32(static_cast<std::int32_t>(members.size()));
        // The format groups by kind, not by member: first the names, then the binary types, then
        // the extra type information. Merging these loops would interleave them and break the
        // record.
        for (const MemberSpec& m : members) {
            str(m.name);
        }
        for (const MemberSpec& m : members) {
            u8(m.binary_type);
        }
        // Binary types 1, 2, 5 and 6 carry no extra information, so they add nothing here.
        for (const MemberSpec& m : members) {
            if (m.binary_type == 0 || m.binary_type == 7) {
                u8(m.primitive);
            } else if (m.binary_type == 3) {
                str(m.class_name);
            } else if (m.binary_type == 4) {
                str(m.class_name).i32(m.library);
            }
        }
        // The library id closes the layout; the member values come straight after it.
        if (library != 0) {
            i32(library);
        }
        return *this;
    }
    // ClassWithMembers (3) or SystemClassWithMembers (2): every member is a record.
    Writer& untyped_class(std::int32_t id, std::string_view name, const std::vector<std::string>& members,
                          std::int32_t library) {
        u8(library == 0 ? 2 : 3).i32(id).str(name).i32(static_cast<std::int32_t>(members.size()));
        for (const std::string& m : members) {
            str(m);
        }
        if (library != 0) {
            i32(library);
        }
        return *this;
    }
    // Reuses the layout of the class whose id is metadata, so neither names nor types are
    // repeated. The values still have to follow.
    Writer& class_with_id(std::int32_t id, std::int32_t metadata) { return u8(1).i32(id).i32(metadata); }
    Writer& string_object(std::int32_t id, std::string_view text) { return u8(6).i32(id).str(text); }
    Writer& reference(std::int32_t id) { return u8(9).i32(id); }
    Writer& null() { return u8(10); }
    // The count is one byte, so a run holds at most 255 nulls; nulls takes a 32-bit count.
    Writer& nulls256(std::uint8_t n) { return u8(13).u8(n); }
    Writer& nulls(std::int32_t n) { return u8(14).i32(n); }
    // Carries its own type byte, for places where the layout declares no primitive type, such as
    // an object array slot.
    Writer& typed_int32(std::int32_t v) { return u8(8).u8(kInt32).i32(v); }
    // Leaves the data to the caller, so a test can claim a length that the bytes after it do not
    // match.
    Writer& primitive_array_header(std::int32_t id, std::int32_t length, std::uint8_t type) {
        return u8(15).i32(id).i32(length).u8(type);
    }
    Writer& byte_array(std::int32_t id, std::span<const std::uint8_t> bytes) {
        return primitive_array_header(id, static_cast<std::int32_t>(bytes.size()), kByte).raw(bytes);
    }
    // The caller must follow this with records that fill length slots; a null run fills several at
    // once.
    Writer& object_array(std::int32_t id, std::int32_t length) { return u8(16).i32(id).i32(length); }
};

}  // namespace velmor::nrbf::test
