#pragma once

// The XML reader that SVG files and XMP packets go through: a document
// becomes a tree of plain element and text nodes. Internal entities of the
// document type declaration are honoured within a fixed expansion budget;
// nothing outside the bytes is ever fetched.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::svg {

struct XmlParseOptions {
    // Keep "xmlns" and "xmlns:…" attributes in the attribute lists; the
    // declarations are applied either way.
    bool keep_namespace_attributes = false;
};

// One node: an element (non-empty `name`) or a text node (empty `name`,
// content in `text`). A plain value: copying is deep.
struct XmlNode {
    std::string name;  // as written, prefix and colon included, but for a prefix bound to SVG's namespace
    std::vector<std::pair<std::string, std::string>> attributes;  // (name as written, decoded value)
    std::vector<XmlNode> children;                                // elements and text, in document order
    std::string text;

    // The text of every text node below, in document order (a text node
    // gives its own text).
    [[nodiscard]] std::string all_text() const;
    // The value of the first attribute named exactly `attribute_name`, or null.
    [[nodiscard]] const std::string* attribute(std::string_view attribute_name) const noexcept;
};

// Limits of one document.
inline constexpr int kMaxXmlDepth = 512;
inline constexpr std::size_t kMaxXmlNodes = 250000;
inline constexpr std::size_t kMaxEntityExpansion = std::size_t{1} << 20;

// The root element of the document in `bytes` (UTF-8, or UTF-16 of either
// order behind its byte-order mark; a UTF-8 mark is skipped). White space,
// processing instructions, comments and a document type declaration may come
// before the root; nothing after it is looked at. Attribute values and text
// have character references and entities replaced, literal tabs and line
// ends in attribute values become spaces, and runs of text made only of
// white space are not kept (CDATA sections always are). Throws
// std::runtime_error "SVG parse error: …" for malformed or unterminated
// markup, mismatched tags, no root element, input that does not start with
// markup, more than 512 nested elements, more than 250000 nodes, an undefined
// or recursive entity, and entity replacement text beyond 1 MiB or four
// times the input in all.
[[nodiscard]] XmlNode parse_xml(std::span<const std::uint8_t> bytes, XmlParseOptions options = {});

}  // namespace velmor::svg
