#pragma once

// One PDF object as a plain value. Copying an Object copies bools, numbers,
// names, strings and references; arrays, dictionaries and streams are shared
// between the copies through an atomic reference count and are never changed
// once parsed (transform_strings and mutable_stream copy a shared container
// first). No accessor throws: a wrong kind gives the fallback, a null pointer
// or null_object(). Objects may be read from several threads at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor::pdf {

class Object;

// An indirect reference; equal when both members are.
struct Reference {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    bool operator==(const Reference&) const = default;
};

using Array = std::vector<Object>;
// Keys in plain byte order; lookups take a string view without building a key.
using Dictionary = std::map<std::string, Object, std::less<>>;

struct RawStream;

class Object {
public:
    // A name's decoded bytes without the slash, and a string's bytes after its
    // escapes are resolved: two types, so that the two are never confused.
    struct Name {
        std::string bytes;
    };
    struct String {
        std::string bytes;
    };

    // The alternative index of the value; code that switches on it relies on
    // this order.
    enum class Kind : std::uint8_t {
        null = 0,
        boolean = 1,
        integer = 2,
        real = 3,
        name = 4,
        string = 5,
        array = 6,
        dictionary = 7,
        stream = 8,
        reference = 9,
    };

    Object() = default;
    explicit Object(bool value) : value_(value) {}
    explicit Object(std::int64_t value) : value_(value) {}
    explicit Object(int value) : value_(std::int64_t{value}) {}
    explicit Object(double value) : value_(value) {}
    explicit Object(Name value) : value_(std::move(value)) {}
    explicit Object(String value) : value_(std::move(value)) {}
    explicit Object(Array value);
    explicit Object(Dictionary value);
    explicit Object(RawStream value);
    explicit Object(Reference value) : value_(value) {}
    // A container alternative without a container (a null pointer): it
    // serializes as "null" and its accessors give null.
    explicit Object(std::shared_ptr<Array> value) : value_(std::move(value)) {}
    explicit Object(std::shared_ptr<Dictionary> value) : value_(std::move(value)) {}
    explicit Object(std::shared_ptr<RawStream> value) : value_(std::move(value)) {}

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    [[nodiscard]] bool is_null() const noexcept { return value_.index() == 0; }
    [[nodiscard]] bool is_number() const noexcept { return kind() == Kind::integer || kind() == Kind::real; }

    // A real unchanged, an integer as a double, else the fallback.
    [[nodiscard]] double number(double fallback = 0) const noexcept;
    // An integer unchanged, a real truncated toward zero (saturated at the
    // 64-bit range, NaN giving the fallback), else the fallback.
    [[nodiscard]] std::int64_t integer(std::int64_t fallback = 0) const noexcept;
    [[nodiscard]] std::optional<bool> boolean() const noexcept;
    // Views of the bytes of a name or a string, else the fallback.
    [[nodiscard]] std::string_view name(std::string_view fallback = {}) const noexcept;
    [[nodiscard]] std::string_view string(std::string_view fallback = {}) const noexcept;
    [[nodiscard]] const Array* array() const noexcept;
    // The map of a dictionary, or the dictionary of a stream.
    [[nodiscard]] const Dictionary* dictionary() const noexcept;
    [[nodiscard]] const RawStream* stream() const noexcept;
    [[nodiscard]] std::optional<Reference> reference() const noexcept;
    // The value under the key in a dictionary or a stream's dictionary, else
    // null_object(). References are not followed.
    [[nodiscard]] const Object& get(std::string_view key) const noexcept;

    // Replaces the bytes of every string, descending into arrays, dictionary
    // values and stream dictionaries (not through references). Containers
    // shared with other Objects are copied first, so those keep their strings.
    void transform_strings(const std::function<std::string(std::string_view)>& transform);
    // The stream of a stream alternative for changing, copied first when it
    // is shared; null for any other kind.
    [[nodiscard]] RawStream* mutable_stream();

private:
    using Value = std::variant<std::monostate, bool, std::int64_t, double, Name, String, std::shared_ptr<Array>,
                               std::shared_ptr<Dictionary>, std::shared_ptr<RawStream>, Reference>;
    Value value_;
};

// A stream as the lexer found it. The data is not copied: it starts at
// `data_offset` in the bytes the lexer read, and the file works out its length.
struct RawStream {
    Dictionary dictionary;
    std::uint64_t data_offset = 0;
    std::uint32_t object_number = 0;  // 0 outside an indirect object
    std::uint16_t generation = 0;
};

// One shared, immutable null Object: what every lookup that finds nothing gives.
[[nodiscard]] const Object& null_object() noexcept;

}  // namespace velmor::pdf
