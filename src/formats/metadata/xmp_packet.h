#pragma once

// An XMP packet in memory: top-level properties named by namespace URI and
// local name, with simple, structure or array values, and the prefixes the
// namespaces were written with. Lookups and edits compare whole namespace
// URIs and names byte for byte; prefixes play no part in them. Plain values:
// copying is deep, no member is shared; callers that share a packet across
// threads lock it themselves.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

struct XmpProperty;

struct XmpValue {
    enum class Kind : std::uint8_t {
        Simple = 0,  // `text`
        Struct = 1,  // `fields`
        Seq = 2,     // ordered array in `items`
        Bag = 3,     // unordered array
        Alt = 4,     // alternatives; language alternatives carry `lang` on their items
    };

    Kind kind = Kind::Simple;
    std::string text;                  // UTF-8, unescaped
    std::string lang;                  // xml:lang; may accompany any kind
    std::vector<XmpProperty> fields;   // of a Struct, in document order
    std::vector<XmpValue> items;       // of an array, in document order

    bool operator==(const XmpValue& other) const;
};

struct XmpProperty {
    std::string namespace_uri;
    std::string name;  // local name, no prefix
    XmpValue value;

    bool operator==(const XmpProperty& other) const;
};

struct XmpPacket {
    std::vector<XmpProperty> properties;           // in the order first added
    std::map<std::string, std::string> prefixes;  // namespace URI -> prefix as read or registered

    // The first property with the namespace URI and name, or null.
    [[nodiscard]] const XmpProperty* find(std::string_view namespace_uri, std::string_view name) const noexcept;
    [[nodiscard]] XmpProperty* find(std::string_view namespace_uri, std::string_view name) noexcept;

    // The property's text: a simple value's text, the non-empty texts of a
    // Seq or Bag joined with "; ", the "x-default" (else the first) item of an
    // Alt; empty for a structure or an absent property.
    [[nodiscard]] std::string text(std::string_view namespace_uri, std::string_view name) const;
    // The non-empty texts of an array's items; of any other value its own
    // non-empty text alone.
    [[nodiscard]] std::vector<std::string> items(std::string_view namespace_uri, std::string_view name) const;
    // The text of a structure's first field with that namespace URI and name.
    [[nodiscard]] std::string struct_field(std::string_view namespace_uri, std::string_view name,
                                           std::string_view field_namespace_uri, std::string_view field_name) const;

    // Each setter with an empty text (or no non-empty value) erases the
    // property; otherwise the first matching property, appended when absent,
    // gets the new value.
    void set_simple(std::string_view namespace_uri, std::string_view name, std::string_view text);
    // Replaces only the "x-default" item of a language alternative (added
    // first when missing); any other value becomes a one-item alternative.
    void set_lang_alt(std::string_view namespace_uri, std::string_view name, std::string_view text);
    // `kind` is Seq, Bag or Alt; empty strings are left out.
    void set_array(std::string_view namespace_uri, std::string_view name, XmpValue::Kind kind,
                   std::span<const std::string> values);
    // Sets or (empty text) removes one field; a value that is no structure
    // becomes one, and a structure left without fields is erased.
    void set_struct_field(std::string_view namespace_uri, std::string_view name,
                          std::string_view field_namespace_uri, std::string_view field_name, std::string_view text);

    // Removes every property with the namespace URI and name; true when one was.
    bool erase(std::string_view namespace_uri, std::string_view name);
    // Removes every property of the namespace whose name begins with
    // `name_prefix` (empty: all of them); returns how many.
    std::size_t erase_matching(std::string_view namespace_uri, std::string_view name_prefix);

    bool operator==(const XmpPacket& other) const = default;
};

// The prefix of the well-known namespace, or an empty view.
[[nodiscard]] std::string_view well_known_xmp_prefix(std::string_view namespace_uri) noexcept;

// An XMP packet read from RDF/XML: any XML document holding an rdf:RDF
// element at most 32 levels below its root, with or without the x:xmpmeta
// wrapper and the xpacket instructions, leading bytes before the markup and
// trailing zero bytes. Of two descriptions giving the same property the
// first wins; what is not understood is left out. No packet when the bytes
// hold no XML, the XML is malformed or exceeds the XML reader's limits
// (entity expansion included), or there is no rdf:RDF. Never throws but
// std::bad_alloc.
[[nodiscard]] std::optional<XmpPacket> parse_xmp(std::span<const std::uint8_t> bytes);

// The complete packet as UTF-8: the xpacket line, x:xmpmeta, one
// rdf:Description declaring the namespaces in use (sorted by URI bytes), the
// properties in packet order, `padding` bytes of padding rounded up to lines
// of 100, and the closing xpacket instruction without a final line end.
// Equal packets give equal bytes. Properties and fields whose namespace is
// empty or no URI reference, or whose name is no XML name, cannot be written
// as XMP and are left out; ill-formed UTF-8 becomes U+FFFD and control bytes other than tab and
// line ends are dropped, so the result is always namespace-valid XML.
[[nodiscard]] std::string serialize_xmp(const XmpPacket& packet, std::size_t padding);

}  // namespace velmor::metadata
