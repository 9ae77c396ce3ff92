#pragma once

// Photoshop text engine data as a lossless tree: dictionaries ("<<" ... ">>"
// of "/key value" pairs), lists ("[" ... "]") and scalars (names, numbers,
// booleans, strings in parentheses), each node holding the separator bytes
// read before it. Scalars keep their token text and are read on demand, so a
// tree that is parsed and not changed serializes to exactly its input.
//
// Two forms: the bare form is the body of a dictionary without "<<" and
// ">>" (the "Txt2" block; the root is then a dictionary); the full form is
// one value followed by nothing but separator bytes (a type layer's engine
// data).
//
// Trees are plain values: copying copies the subtree. Nesting is limited to
// depth 512, so parsing, copying and destroying recurse at most that deep;
// a thread that handles engine data needs about 1 MiB of stack. Nothing here
// throws except std::bad_alloc; numbers are read and written independently
// of the process locale.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::psd {

struct EngineDictEntry;

// The deepest nesting the parser accepts: the root value has depth 0.
inline constexpr int kEngineDataMaxDepth = 512;

enum class EngineNodeKind : std::uint32_t {
    scalar = 0,
    dict = 1,
    list = 2,
};

struct EngineNode {
    EngineNodeKind kind = EngineNodeKind::scalar;
    // Separator bytes before the node's first token.
    std::string before;
    // A scalar's token exactly as read: "/Name", "12.0", "true", "(...)".
    std::string text;
    // A dictionary's entries in order; keys need not be unique, lookups take
    // the first match.
    std::vector<EngineDictEntry> entries;
    // A list's items.
    std::vector<EngineNode> items;
    // Separator bytes before ">>" or "]"; for the root of the bare form, the
    // bytes after the last entry.
    std::string before_close;
    // For the root of the full form only: the separator bytes after the root
    // value, written back after it so that the full form also round-trips.
    std::string after;

    // The value of the first entry with the key; null when there is none or
    // this is not a dictionary.
    [[nodiscard]] const EngineNode* find(std::string_view key) const noexcept;
    [[nodiscard]] EngineNode* find(std::string_view key) noexcept;
    // Replaces the value of the first entry with the key (the entry keeps its
    // place, separator and key; the value brings its own separator) or
    // appends an entry with a single space before it. For dictionaries.
    EngineNode& set(std::string_view key, EngineNode value);
    // Removes the first entry with the key; false when there is none.
    bool erase(std::string_view key);
    // Descends one component at a time: a key on a dictionary, a decimal
    // index (digits only, leading zeros allowed) below the length on a list.
    // Null on any failed step; the node itself for an empty path.
    [[nodiscard]] const EngineNode* at_path(std::initializer_list<std::string_view> path) const noexcept;
    [[nodiscard]] EngineNode* at_path(std::initializer_list<std::string_view> path) noexcept;

    // Typed readings of a scalar; no value for another kind or text.
    // A finite number whose text is consumed whole (as strtod reads it).
    [[nodiscard]] std::optional<double> number() const noexcept;
    // A base-10 integer with an optional "-", within 64 bits.
    [[nodiscard]] std::optional<std::int64_t> integer() const noexcept;
    [[nodiscard]] std::optional<bool> boolean() const noexcept;
    [[nodiscard]] bool is_nil() const noexcept;
    // The text after the slash of a name.
    [[nodiscard]] std::optional<std::string> name() const;
    // A string unescaped; UTF-16 big-endian after a byte order mark is
    // converted to UTF-8, other bytes are answered as they are.
    [[nodiscard]] std::optional<std::string> string_utf8() const;
};

struct EngineDictEntry {
    std::string before;
    std::string key;  // without its slash
    EngineNode value;
};

// No value when the input is malformed: an unterminated string or
// container, a stray ">>" or "]", a key without a value, a name in a list,
// anything after the root value of the full form, nesting deeper than 512.
[[nodiscard]] std::optional<EngineNode> parse_engine_data(std::string_view text, bool bare);
[[nodiscard]] std::optional<EngineNode> parse_engine_data(std::span<const std::uint8_t> bytes, bool bare);

[[nodiscard]] std::string serialize_engine_data(const EngineNode& root, bool bare);
[[nodiscard]] std::vector<std::uint8_t> serialize_engine_data_bytes(const EngineNode& root, bool bare);

// "%.5f" with trailing zeros cut to one digit after the point and a leading
// "0" dropped (.5, -.5, 12.0); magnitudes below 0.000005 and non-finite
// values give "0.0".
[[nodiscard]] std::string engine_number_text(double value);

// Builders; every node they make has a single space before it, and
// containers a single space before their closing token.
[[nodiscard]] EngineNode engine_number(double value);
[[nodiscard]] EngineNode engine_integer(long long value);
[[nodiscard]] EngineNode engine_bool(bool value);
[[nodiscard]] EngineNode engine_name(std::string_view name);
[[nodiscard]] EngineNode engine_nil();
// A UTF-16 big-endian string with its byte order mark; "(", ")" and "\"
// bytes are escaped.
[[nodiscard]] EngineNode engine_string(std::string_view utf8);
[[nodiscard]] EngineNode engine_dict();
[[nodiscard]] EngineNode engine_list();
// Each pair goes in through set(), so a repeated key replaces the earlier
// value in its place.
[[nodiscard]] EngineNode engine_dict_of(std::initializer_list<std::pair<std::string_view, EngineNode>> entries);
[[nodiscard]] EngineNode engine_list_of(std::initializer_list<EngineNode> items);

}  // namespace velmor::psd
