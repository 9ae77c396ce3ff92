/*
 * Reads RDF/XML bytes into an XmpPacket. parse_xmp cuts the markup out of the surrounding bytes,
 * has it parsed into a node tree and hands that to a Reader, which finds the first rdf:RDF and
 * collects properties from the elements below it. Names are resolved to namespace URIs through
 * Namespaces, a stack of bindings that Entered guards push and pop in step with the walk, so an
 * element must be entered before its name or attributes are resolved. The tree must outlive the
 * Reader, because the bindings are views into it.
 */
#include "formats/metadata/xmp_packet.h"

#include "formats/metadata/xmp_namespaces_p.h"
#include "formats/svg/xml_parser.h"

#include <exception>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace velmor::metadata {

namespace {

using svg::XmlNode;

// Values nest at most this deep; rdf:RDF lies at most this far below the root.
constexpr int kMaxDepth = 32;

// Owns its strings, so a result can be moved into a property and remains valid after the element's
// bindings are popped.
struct ResolvedName {
    std::string namespace_uri;
    std::string local;

    [[nodiscard]] bool is(std::string_view uri, std::string_view name) const noexcept {
        return namespace_uri == uri && local == name;
    }
};

bool is_namespace_declaration(std::string_view name) noexcept {
    // The colon matters: an attribute named xmlnsfoo is ordinary. It also makes the prefix start
    // at index 6, which enter relies on.
    return name == "xmlns" || name.starts_with("xmlns:");
}

// The namespace bindings in force while the tree is walked: entering an
// element pushes its declarations, leaving pops them, so a lookup costs the
// same however many declarations enclose it. Views point into the tree.
class Namespaces {
public:
    explicit Namespaces(XmpPacket& packet) : packet_(packet) {}

    // Prefixed declarations are remembered in the packet's prefixes (the
    // first declaration of a URI wins); of two declarations of one prefix on
    // one element the first binds.
    [[nodiscard]] std::size_t enter(const XmlNode& element) {
        // The mark is the number of declarations in force before this element. If two are in force
        // and the element adds one, the mark is 2, and leave(2) removes just that one.
        const std::size_t mark = declared_.size();
        std::unordered_set<std::string_view> here;
        for (const auto& [name, value] : element.attributes) {
            if (!is_namespace_declaration(name)) {
                continue;
            }
            const std::string_view prefix = name == "xmlns" ? std::string_view() : std::string_view(name).substr(6);
            // A default declaration has no prefix to show in a label, so it is bound below but not
            // recorded in the packet.
            if (name != "xmlns") {
                packet_.prefixes.try_emplace(value, prefix);
            }
            if (here.insert(prefix).second) {
                // One stack per prefix: an inner declaration hides an outer one until it is
                // popped. The two pushes must stay paired, since leave finds the stack to pop
                // through declared_.
                bound_[prefix].push_back(value);
                declared_.push_back(prefix);
            }
        }
        return mark;
    }

    void leave(std::size_t mark) {
        while (declared_.size() > mark) {
            const auto it = bound_.find(declared_.back());
            it->second.pop_back();
            // Empty stacks are removed so that resolve can take back() of any stack it finds.
            if (it->second.empty()) {
                bound_.erase(it);
            }
            declared_.pop_back();
        }
    }

    // A name without a colon is looked up under the empty prefix, where enter keeps the default
    // namespace. An undeclared prefix falls back to the well-known table and then to the prefix
    // itself: dc:title still gets the Dublin Core URI, while foo:bar gets the namespace "foo".
    [[nodiscard]] ResolvedName resolve(std::string_view name) const {
        const std::size_t colon = name.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        // XML binds this prefix by definition, so it needs no declaration, and testing it first
        // keeps a document from rebinding it.
        if (prefix == "xml") {
            return {std::string(detail::kXmlNamespace), std::string(local)};
        }
        if (const auto it = bound_.find(prefix); it != bound_.end()) {
            return {std::string(it->second.back()), std::string(local)};
        }
        const std::string_view known = detail::well_known_xmp_namespace(prefix);
        return {std::string(known.empty() ? prefix : known), std::string(local)};
    }

private:
    XmpPacket& packet_;
    std::unordered_map<std::string_view, std::vector<std::string_view>> bound_;
    std::vector<std::string_view> declared_;
};

// An element's declarations for as long as the guard lives.
class Entered {
public:
    Entered(Namespaces& namespaces, const XmlNode& element)
        : namespaces_(namespaces), mark_(namespaces.enter(element)) {}
    // Guards have to end in the reverse order of their creation, as nested scopes do, because
    // leave cuts the stack back to its mark. Copying is deleted since a copy would run leave a
    // second time.
    ~Entered() { namespaces_.leave(mark_); }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

private:
    Namespaces& namespaces_;
    std::size_t mark_;
};

class Reader {
public:
    explicit Reader(XmpPacket& packet) : packet_(packet), namespaces_(packet) {}

    // Finds rdf:RDF depth first and reads it; false when there is none.
    bool read(const XmlNode& element, int depth) {
        if (depth > kMaxDepth || element.name.empty()) {
            return false;
        }
        // Entered before the name is resolved, because the rdf prefix may be declared on rdf:RDF
        // itself.
        const Entered entered(namespaces_, element);
        if (namespaces_.resolve(element.name).is(detail::kRdfNamespace, "RDF")) {
            read_rdf(element);
            return true;
        }
        for (const XmlNode& child : element.children) {
            if (read(child, depth + 1)) {
                return true;
            }
        }
        return false;
    }

private:
    void read_rdf(const XmlNode& rdf) {
        for (const XmlNode& child : rdf.children) {
            if (child.name.empty()) {
                continue;
            }
            const Entered entered(namespaces_, child);
            const ResolvedName name = namespaces_.resolve(child.name);
            // Other rdf elements are skipped. An element of another namespace is a typed node in
            // RDF, a description whose name states its type, so it is read like rdf:Description.
            if (name.namespace_uri == detail::kRdfNamespace && name.local != "Description") {
                continue;
            }
            std::vector<XmpProperty> collected;
            // Attributes are collected before child elements, so when one description gives a
            // property both ways the attribute form is kept.
            attribute_properties(child, collected);
            element_properties(child, 0, collected);
            for (XmpProperty& property : collected) {
                // The first occurrence wins whole.
                if (seen_.emplace(property.namespace_uri, property.name).second) {
                    // The pair put into seen_ was copied from the property, so moving the property
                    // out now does not disturb the set.
                    packet_.properties.push_back(std::move(property));
                }
            }
        }
    }

    // Expects the element's declarations to be in force already. Attributes of the rdf and xml
    // namespaces, such as rdf:about or xml:lang, describe the element and become no properties.
    void attribute_properties(const XmlNode& element, std::vector<XmpProperty>& out) const {
        for (const auto& [name, value] : element.attributes) {
            if (is_namespace_declaration(name)) {
                continue;
            }
            ResolvedName resolved = namespaces_.resolve(name);
            if (resolved.namespace_uri == detail::kRdfNamespace || resolved.namespace_uri == detail::kXmlNamespace) {
                continue;
            }
            XmpValue simple;
            simple.text = value;
            out.push_back(XmpProperty{std::move(resolved.namespace_uri), std::move(resolved.local), std::move(simple)});
        }
    }

    void element_properties(const XmlNode& element, int depth, std::vector<XmpProperty>& out) {
        for (const XmlNode& child : element.children) {
            if (child.name.empty()) {
                continue;
            }
            const Entered entered(namespaces_, child);
            ResolvedName resolved = namespaces_.resolve(child.name);
            // The child's guard is still alive here, as read_value requires; the depth grows by
            // one with each nested property or array item.
            XmpValue value = read_value(child, depth + 1);
            out.push_back(XmpProperty{std::move(resolved.namespace_uri), std::move(resolved.local), std::move(value)});
        }
    }

    // The value of a property element whose declarations are in force.
    XmpValue read_value(const XmlNode& element, int depth) {
        XmpValue value;
        // Past the limit the value comes back as an empty simple one, so the property or item
        // itself is kept without its content.
        if (depth > kMaxDepth) {
            return value;
        }
        bool has_property_attributes = false;
        for (const auto& [name, attribute_value] : element.attributes) {
            if (is_namespace_declaration(name)) {
                continue;
            }
            const ResolvedName resolved = namespaces_.resolve(name);
            // The reference is the whole value, stored as simple text; children are not looked at.
            // A language is kept if its attribute came earlier.
            if (resolved.is(detail::kRdfNamespace, "resource")) {
                value.text = attribute_value;
                return value;
            }
            // Other parse types fall through and are read by content. The test is nested so that
            // they do not count as property attributes.
            if (resolved.is(detail::kRdfNamespace, "parseType")) {
                if (attribute_value == "Resource") {
                    value.kind = XmpValue::Kind::Struct;
                    element_properties(element, depth, value.fields);
                    return value;
                }
            } else if (resolved.is(detail::kXmlNamespace, "lang")) {
                value.lang = attribute_value;
            } else if (resolved.namespace_uri != detail::kRdfNamespace) {
                has_property_attributes = true;
            }
        }

        const XmlNode* first = nullptr;
        for (const XmlNode& child : element.children) {
            if (!child.name.empty()) {
                first = &child;
                break;
            }
        }
        if (first == nullptr) {
            // A property without child elements but with attributes of its own is RDF's short form
            // of a structure, the attributes being its fields.
            if (has_property_attributes) {
                value.kind = XmpValue::Kind::Struct;
                attribute_properties(element, value.fields);
            } else {
                value.text = element.all_text();
            }
            return value;
        }

        // The first child decides between array and structure, and its own declarations may be
        // needed to resolve its name.
        const Entered entered(namespaces_, *first);
        const ResolvedName first_name = namespaces_.resolve(first->name);
        if (first_name.namespace_uri == detail::kRdfNamespace &&
            (first_name.local == "Seq" || first_name.local == "Bag" || first_name.local == "Alt")) {
            value.kind = first_name.local == "Seq"   ? XmpValue::Kind::Seq
                         : first_name.local == "Bag" ? XmpValue::Kind::Bag
                                                     : XmpValue::Kind::Alt;
            for (const XmlNode& item : first->children) {
                if (item.name.empty()) {
                    continue;
                }
                const Entered entered_item(namespaces_, item);
                // Children of the array other than rdf:li are ignored and take no position in
                // items.
                if (namespaces_.resolve(item.name).is(detail::kRdfNamespace, "li")) {
                    value.items.push_back(read_value(item, depth + 1));
                }
            }
            return value;
        }

        value.kind = XmpValue::Kind::Struct;
        if (first_name.is(detail::kRdfNamespace, "Description")) {
            attribute_properties(*first, value.fields);
            element_properties(*first, depth, value.fields);
        } else {
            // The fields are the property element's own children, the first
            // among them: its declarations are entered again there.
            element_properties(element, depth, value.fields);
        }
        // A field rdf:value marks a qualified value: its content replaces the structure, and the
        // other fields, its qualifiers, are dropped. The language is taken from the outer element.
        for (XmpProperty& field : value.fields) {
            if (field.namespace_uri == detail::kRdfNamespace && field.name == "value") {
                XmpValue inner = std::move(field.value);
                inner.lang = value.lang;
                return inner;
            }
        }
        return value;
    }

    XmpPacket& packet_;
    Namespaces namespaces_;
    std::set<std::pair<std::string, std::string>> seen_;  // (namespace URI, name) of the properties kept
};

}  // namespace

std::optional<XmpPacket> parse_xmp(std::span<const std::uint8_t> bytes) {
    // Skips to the first byte that can begin markup: '<', or the first byte of a UTF-8 or UTF-16
    // byte order mark. If there is none, as with empty input, there is no packet.
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] != 0xEF && bytes[start] != 0xFE && bytes[start] != 0xFF &&
           bytes[start] != '<') {
        ++start;
    }
    if (start == bytes.size()) {
        return std::nullopt;
    }
    std::size_t end = bytes.size();
    while (end > start && bytes[end - 1] == 0) {
        --end;
    }
    // UTF-16 keeps whole code units: the high byte of a final ASCII character
    // of little-endian text is zero too.
    const bool utf16 = end - start >= 2 && ((bytes[start] == 0xFE && bytes[start + 1] == 0xFF) ||
                                            (bytes[start] == 0xFF && bytes[start + 1] == 0xFE));
    // For the bytes FF FE 3C 00 3E 00 trimming leaves 5, an odd length, so end goes back to 6 and
    // the last character is whole again.
    if (utf16 && (end - start) % 2 != 0 && end < bytes.size()) {
        ++end;
    }
    XmlNode root;
    try {
        // The declarations have to stay among the attributes, since Namespaces reads its bindings
        // from there.
        root = svg::parse_xml(bytes.subspan(start, end - start), {.keep_namespace_declarations = true});
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so without this earlier handler running out
        // of memory would be reported as "no packet".
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    XmpPacket packet;
    Reader reader(packet);
    // An rdf:RDF without properties still counts as found and gives an empty packet, not a missing
    // one.
    if (!reader.read(root, 0)) {
        return std::nullopt;
    }
    return packet;
}

}  // namespace velmor::metadata
