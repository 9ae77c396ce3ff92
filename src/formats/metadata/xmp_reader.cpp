#include "formats/metadata/xmp_packet.h"

#include "formats/metadata/xmp_namespaces_p.h"
#include "formats/svg/xml_parser.h"

#include <exception>

namespace velmor::metadata {

namespace {

using svg::XmlNode;

// Values nest at most this deep; rdf:RDF lies at most this far below the root.
constexpr int kMaxDepth = 32;

struct Scope {
    std::vector<std::pair<std::string_view, std::string_view>> bindings;  // (prefix, URI) in attribute order
    const Scope* parent = nullptr;
};

struct ResolvedName {
    std::string namespace_uri;
    std::string local;

    [[nodiscard]] bool is(std::string_view uri, std::string_view name) const noexcept {
        return namespace_uri == uri && local == name;
    }
};

bool is_namespace_declaration(std::string_view name) noexcept {
    return name == "xmlns" || name.starts_with("xmlns:");
}

class Reader {
public:
    explicit Reader(XmpPacket& packet) : packet_(packet) {}

    // The scope of an element; its prefixed declarations are remembered in
    // the packet's prefixes (the first declaration of a URI wins).
    Scope scope_of(const XmlNode& element, const Scope* parent) {
        Scope scope{{}, parent};
        for (const auto& [name, value] : element.attributes) {
            if (name == "xmlns") {
                scope.bindings.emplace_back(std::string_view(), value);
            } else if (name.starts_with("xmlns:")) {
                const std::string_view prefix = std::string_view(name).substr(6);
                scope.bindings.emplace_back(prefix, value);
                packet_.prefixes.try_emplace(value, prefix);
            }
        }
        return scope;
    }

    static ResolvedName resolve(std::string_view name, const Scope& scope) {
        const std::size_t colon = name.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        if (prefix == "xml") {
            return {std::string(detail::kXmlNamespace), std::string(local)};
        }
        for (const Scope* s = &scope; s != nullptr; s = s->parent) {
            for (const auto& [bound, uri] : s->bindings) {
                if (bound == prefix) {
                    return {std::string(uri), std::string(local)};
                }
            }
        }
        const std::string_view known = detail::well_known_xmp_namespace(prefix);
        return {std::string(known.empty() ? prefix : known), std::string(local)};
    }

    // The rdf:RDF element, depth first; every binding in force at it is left
    // in `found_scope`, innermost first, since the enclosing scopes end here.
    const XmlNode* find_rdf(const XmlNode& element, const Scope* parent, int depth, Scope& found_scope) {
        if (depth > kMaxDepth || element.name.empty()) {
            return nullptr;
        }
        const Scope scope = scope_of(element, parent);
        if (resolve(element.name, scope).is(detail::kRdfNamespace, "RDF")) {
            found_scope = Scope{};
            for (const Scope* s = &scope; s != nullptr; s = s->parent) {
                found_scope.bindings.insert(found_scope.bindings.end(), s->bindings.begin(), s->bindings.end());
            }
            return &element;
        }
        for (const XmlNode& child : element.children) {
            if (const XmlNode* found = find_rdf(child, &scope, depth + 1, found_scope)) {
                return found;
            }
        }
        return nullptr;
    }

    void read_rdf(const XmlNode& rdf, const Scope& scope) {
        for (const XmlNode& child : rdf.children) {
            if (child.name.empty()) {
                continue;
            }
            const Scope child_scope = scope_of(child, &scope);
            const ResolvedName name = resolve(child.name, child_scope);
            if (name.namespace_uri == detail::kRdfNamespace && name.local != "Description") {
                continue;
            }
            std::vector<XmpProperty> collected;
            attribute_properties(child, child_scope, collected);
            element_properties(child, child_scope, 0, collected);
            for (XmpProperty& property : collected) {
                if (packet_.find(property.namespace_uri, property.name) == nullptr) {
                    packet_.properties.push_back(std::move(property));
                }
            }
        }
    }

private:
    static void attribute_properties(const XmlNode& element, const Scope& scope, std::vector<XmpProperty>& out) {
        for (const auto& [name, value] : element.attributes) {
            if (is_namespace_declaration(name)) {
                continue;
            }
            ResolvedName resolved = resolve(name, scope);
            if (resolved.namespace_uri == detail::kRdfNamespace || resolved.namespace_uri == detail::kXmlNamespace) {
                continue;
            }
            XmpValue simple;
            simple.text = value;
            out.push_back(XmpProperty{std::move(resolved.namespace_uri), std::move(resolved.local), std::move(simple)});
        }
    }

    void element_properties(const XmlNode& element, const Scope& scope, int depth, std::vector<XmpProperty>& out) {
        for (const XmlNode& child : element.children) {
            if (child.name.empty()) {
                continue;
            }
            const Scope child_scope = scope_of(child, &scope);
            ResolvedName resolved = resolve(child.name, child_scope);
            XmpValue value = read_value(child, child_scope, depth + 1);
            out.push_back(XmpProperty{std::move(resolved.namespace_uri), std::move(resolved.local), std::move(value)});
        }
    }

    XmpValue read_value(const XmlNode& element, const Scope& scope, int depth) {
        XmpValue value;
        if (depth > kMaxDepth) {
            return value;
        }
        bool has_property_attributes = false;
        for (const auto& [name, attribute_value] : element.attributes) {
            if (is_namespace_declaration(name)) {
                continue;
            }
            const ResolvedName resolved = resolve(name, scope);
            if (resolved.is(detail::kRdfNamespace, "resource")) {
                value.text = attribute_value;
                return value;
            }
            if (resolved.is(detail::kRdfNamespace, "parseType")) {
                if (attribute_value == "Resource") {
                    value.kind = XmpValue::Kind::Struct;
                    element_properties(element, scope, depth, value.fields);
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
            if (has_property_attributes) {
                value.kind = XmpValue::Kind::Struct;
                attribute_properties(element, scope, value.fields);
            } else {
                value.text = element.all_text();
            }
            return value;
        }

        const Scope first_scope = scope_of(*first, &scope);
        const ResolvedName first_name = resolve(first->name, first_scope);
        if (first_name.namespace_uri == detail::kRdfNamespace &&
            (first_name.local == "Seq" || first_name.local == "Bag" || first_name.local == "Alt")) {
            value.kind = first_name.local == "Seq"   ? XmpValue::Kind::Seq
                         : first_name.local == "Bag" ? XmpValue::Kind::Bag
                                                     : XmpValue::Kind::Alt;
            for (const XmlNode& item : first->children) {
                if (item.name.empty()) {
                    continue;
                }
                const Scope item_scope = scope_of(item, &first_scope);
                if (resolve(item.name, item_scope).is(detail::kRdfNamespace, "li")) {
                    value.items.push_back(read_value(item, item_scope, depth + 1));
                }
            }
            return value;
        }

        value.kind = XmpValue::Kind::Struct;
        if (first_name.is(detail::kRdfNamespace, "Description")) {
            attribute_properties(*first, first_scope, value.fields);
            element_properties(*first, first_scope, depth, value.fields);
        } else {
            element_properties(element, scope, depth, value.fields);
        }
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
};

}  // namespace

std::optional<XmpPacket> parse_xmp(std::span<const std::uint8_t> bytes) {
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
    if (utf16 && (end - start) % 2 != 0 && end < bytes.size()) {
        ++end;
    }
    XmlNode root;
    try {
        root = svg::parse_xml(bytes.subspan(start, end - start), {.keep_namespace_attributes = true});
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    XmpPacket packet;
    Reader reader(packet);
    Scope rdf_scope;
    const XmlNode* rdf = reader.find_rdf(root, nullptr, 0, rdf_scope);
    if (rdf == nullptr) {
        return std::nullopt;
    }
    reader.read_rdf(*rdf, rdf_scope);
    return packet;
}

}  // namespace velmor::metadata
