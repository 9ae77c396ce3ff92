#pragma once

// The serialized class tree of an Affinity document: classes with a
// four-character type tag and tagged fields, read through typed accessors.
// The reader knows the value encodings, not what the tags mean.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmor::af {

struct AfClass;

// A value that was read over and dropped.
struct AfSkipped {};

struct AfEnum {
    std::uint16_t value = 0;
    std::uint16_t version = 0;
};

// A reference to a container stream.
struct AfEmbedded {
    std::uint32_t kind = 0;
    std::string stream_name;
};

struct AfCurveArray {
    std::uint16_t element_size = 0;
    std::vector<std::uint8_t> bytes;
};

using AfClassPtr = std::shared_ptr<AfClass>;

using AfValue =
    std::variant<AfSkipped, bool, long long, double, std::string, AfEnum, AfEmbedded, AfCurveArray, std::vector<double>,
                 std::vector<long long>, std::vector<std::uint8_t>, AfClassPtr, std::vector<AfClassPtr>>;

struct AfField {
    std::uint32_t tag = 0;
    AfValue value;
};

struct AfClass {
    std::uint32_t tag = 0;
    std::uint32_t shared_id = 0;
    std::vector<AfField> fields;

    // Each looks at the first field with the tag only.
    [[nodiscard]] const AfField* field(std::uint32_t tag) const noexcept;
    [[nodiscard]] AfClassPtr child_class(std::uint32_t tag) const;
    [[nodiscard]] bool bool_field(std::uint32_t tag, bool fallback) const noexcept;
    [[nodiscard]] double double_field(std::uint32_t tag, double fallback) const noexcept;
    [[nodiscard]] long long int_field(std::uint32_t tag, long long fallback) const noexcept;
    [[nodiscard]] std::string string_field(std::uint32_t tag) const;
    [[nodiscard]] std::vector<double> vec_field(std::uint32_t tag) const;
};

struct AfDocument {
    std::uint32_t root_tag = 0;
    std::uint32_t format_version = 0;
    AfClassPtr root;
};

// Throws std::runtime_error with a sentence beginning "Affinity document tree";
// no partial tree is returned.
[[nodiscard]] AfDocument parse_tree(std::span<const std::uint8_t> bytes);

// A tag from its four letters, most significant byte first; 0 for any other length.
[[nodiscard]] constexpr std::uint32_t tag(const char (&text)[5]) noexcept {
    return (std::uint32_t{static_cast<unsigned char>(text[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(text[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(text[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(text[3])};
}

}  // namespace velmor::af
