#pragma once

// A reader of one .NET Remoting Binary Format stream (the object graphs that
// .NET's BinaryFormatter writes) into a navigable graph. It knows no classes:
// callers walk the graph by class and member names. The input is hostile:
// every count, length and nesting level is checked against the bytes left and
// the caller's limits, and every fault throws ParseError; no partial graph is
// ever returned. Primitive arrays are not decoded: the graph records where
// their bytes lie in the input, which must outlive every use of those offsets.
// Stateless; parse may run on several threads at once, and a graph may be
// read from several threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::nrbf {

// The standard's PrimitiveTypeEnumeration; 4 is unassigned and refused.
enum class PrimitiveType : std::uint8_t {
    boolean = 1,
    byte = 2,
    char_ = 3,
    decimal = 5,
    double_ = 6,
    int16 = 7,
    int32 = 8,
    int64 = 9,
    sbyte = 10,
    single = 11,
    time_span = 12,
    date_time = 13,
    uint16 = 14,
    uint32 = 15,
    uint64 = 16,
    null = 17,
    string = 18,
};

enum class ValueKind : std::uint8_t { null = 0, boolean = 1, signed_integer = 2, unsigned_integer = 3, real = 4,
                                      text = 5, reference = 6 };

// One member value or array element. `primitive` is the type it was read as
// (null for nulls and references); a text is an index into Graph::texts and a
// reference the object id it names.
struct Value {
    ValueKind kind = ValueKind::null;
    PrimitiveType primitive = PrimitiveType::null;
    union {
        std::int64_t i;
        std::uint64_t u;
        double real;
        std::uint32_t text;
        std::int32_t reference;
    };
    Value() : u(0) {}
};

enum class ObjectKind : std::uint8_t { class_instance = 0, string = 1, primitive_array = 2, object_array = 3 };

// Every instance described by the same class metadata shares one ClassInfo.
struct ClassInfo {
    std::string name;
    std::int32_t library_id = 0;  // 0 for the system-class records
    std::vector<std::string> member_names;
};

struct Object {
    ObjectKind kind = ObjectKind::class_instance;
    std::int32_t id = 0;
    std::uint64_t index = 0;  // in Graph::objects
    std::shared_ptr<const ClassInfo> class_info;  // class instances only
    std::uint32_t first_value = 0;  // members or elements in Graph::values
    std::uint32_t value_count = 0;
    std::uint32_t text_index = 0;  // strings
    PrimitiveType element_type = PrimitiveType::null;  // primitive arrays
    std::uint64_t element_count = 0;                   // arrays
    std::uint64_t data_offset = 0;  // primitive arrays: position in the parsed span
    std::uint64_t data_length = 0;
    std::vector<std::int32_t> lengths;  // arrays, one per dimension

    // The class name, empty without class information.
    [[nodiscard]] const std::string& class_name() const noexcept;
};

struct Limits {
    std::uint64_t max_depth = 64;       // deepest record nesting
    std::uint64_t max_objects = 262144;  // objects registered
    std::uint64_t max_values = 1048576;  // size of the value table
    std::uint64_t max_members = 4096;    // members of one class record
};

// Moved, never copied; owns everything it refers to except the input bytes.
struct Graph {
    std::int32_t root_id = 0;  // as read, not checked against the objects
    std::uint64_t end_offset = 0;  // just past MessageEnd in the parsed span
    std::uint64_t dangling_references = 0;  // reference values naming no object
    std::vector<Object> objects;  // in order of appearance (pre-order)
    std::unordered_map<std::int32_t, std::size_t> object_index;
    std::vector<Value> values;
    std::vector<std::string> texts;
    std::unordered_map<std::int32_t, std::string> libraries;

    Graph() = default;
    Graph(Graph&&) noexcept = default;
    Graph& operator=(Graph&&) noexcept = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    [[nodiscard]] const Object* find(int id) const noexcept;
    // Members of a class instance or elements of an object array; empty otherwise.
    [[nodiscard]] std::span<const Value> values_of(const Object& object) const noexcept;
    // The first member of that name (case-sensitive), or null.
    [[nodiscard]] const Value* member(const Object& object, std::string_view name) const noexcept;
    // The object a reference value names, or null.
    [[nodiscard]] const Object* object(const Value* value) const noexcept;
    [[nodiscard]] const Object* member_object(const Object& object, std::string_view name) const noexcept;
    // Empty text for an index out of range.
    [[nodiscard]] const std::string& text(std::uint32_t index) const noexcept;
    // A text value, or a reference to a string object.
    [[nodiscard]] std::optional<std::string_view> string_value(const Value* value) const noexcept;
    [[nodiscard]] std::optional<std::string_view> member_string(const Object& object, std::string_view name) const noexcept;
    // Booleans as 0 or 1, integers that fit an i64; nothing for the rest.
    [[nodiscard]] static std::optional<std::int64_t> integer_value(const Value* value) noexcept;
    // Booleans, and integers (that fit an i64) as whether they are non-zero.
    [[nodiscard]] static std::optional<bool> bool_value(const Value* value) noexcept;
    [[nodiscard]] std::optional<std::int64_t> member_integer(const Object& object, std::string_view name) const noexcept;
    [[nodiscard]] std::optional<bool> member_bool(const Object& object, std::string_view name) const noexcept;
};

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stream that starts at `offset` with its serialization header and ends
// with MessageEnd; bytes after it are not read. Every position in the graph is
// a position in `bytes`. Throws ParseError.
[[nodiscard]] Graph parse(std::span<const std::uint8_t> bytes, std::size_t offset, const Limits& limits);

// At least 17 bytes from `offset`, a record type 0 and version 1.0.
[[nodiscard]] bool looks_like_stream(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept;

// Fixed element size in bytes; 0 for Char, Decimal, String, Null and unknown types.
[[nodiscard]] std::size_t primitive_size(PrimitiveType type) noexcept;

}  // namespace velmor::nrbf
