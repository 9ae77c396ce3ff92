#pragma once

// The program's one XML reader (SVG files, XMP packets, and the metadata,
// Krita and OpenRaster documents): a non-validating parser that turns bytes
// into a tree of plain element and text nodes. Internal entities of the
// document type declaration are honoured within fixed budgets; nothing
// outside the bytes is ever fetched. Stateless and safe on any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::svg {

struct XmlParseOptions {
    // Keep "xmlns" and "xmlns:…" attributes in the attribute lists, as
    // written; they are used for name resolution either way.
    bool keep_namespace_declarations = false;
};

// One node: an element (non-empty `name`) or a text node (empty `name`,
// content in `text`). A plain value: copying is deep.
struct XmlNode {
    // As written, but without a prefix bound to SVG's namespace.
    std::string name;
    // (name, decoded value) in document order, duplicates kept; a prefix
    // bound to SVG's or XLink's namespace is removed, "xml:" names stay.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;  // elements and text, in document order
    std::string text;

    // The text of every text node below, depth first in document order (a
    // text node gives its own text).
    [[nodiscard]] std::string all_text() const;
    // The value of the first attribute named exactly `attribute_name`, or null.
    [[nodiscard]] const std::string* attribute(std::string_view attribute_name) const noexcept;
};

// Limits of one document.
inline constexpr int kMaxXmlDepth = 512;  // the root is at depth 0
inline constexpr std::size_t kMaxXmlNodes = 250000;
inline constexpr int kMaxEntityNesting = 8;
inline constexpr std::size_t kMaxDecodedString = std::size_t{8} << 20;
// Entity replacement text expanded in the whole document: at most this, and
// at most four times the input.
inline constexpr std::size_t kMaxEntityExpansion = std::size_t{1} << 20;

// The root element of the document in `bytes`: UTF-16 of either order behind
// its byte-order mark, Latin-1 when the XML declaration names it as its
// encoding, UTF-8 otherwise (a UTF-8 mark is skipped). The prolog's
// comments, processing instructions and declarations leave no node; nothing
// after the root element is looked at. Attribute values and text have
// references replaced (an undeclared one stays as written), literal tabs
// and line ends in attribute values become spaces, and runs of text made
// only of white space are not kept. Throws std::runtime_error
// "SVG parse error: <message> (line N)" for malformed markup and for input
// beyond the limits above; nothing is returned partially.
[[nodiscard]] XmlNode parse_xml(std::span<const std::uint8_t> bytes);
[[nodiscard]] XmlNode parse_xml(std::span<const std::uint8_t> bytes, const XmlParseOptions& options);

}  // namespace velmor::svg
