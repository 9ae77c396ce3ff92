/*
 * Turns an XmpPacket into RDF/XML text wrapped in xpacket markers. The property tree is walked
 * twice: collect_namespaces gathers the namespace URIs so that Writer's constructor can give each
 * one a unique prefix, then write emits the elements with those prefixes. Both walks drop a
 * property that fails is_writable, together with what it holds, so no element needs a prefix that
 * was not declared. Namespace URIs, language tags and property text go through append_escaped,
 * while names are checked beforehand and written as they are.
 */
#include "formats/metadata/xmp_packet.h"

#include "formats/metadata/xmp_namespaces_p.h"
#include "formats/utf8_sequence.h"

#include <map>
#include <set>

namespace velmor::metadata {

namespace {

bool is_name_start(std::int32_t c) noexcept {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(std::int32_t c) noexcept {
    return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML name without a colon: what a prefix or a local name must be.
bool is_ncname(std::string_view name) noexcept {
    if (name.empty()) {
        return false;
    }
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        // The call moves i past the code point it decodes, which is what ends this loop. A
        // negative result counts as undecodable and refuses the name.
        const std::int32_t c = next_utf8_code_point(name, i);
        if (c < 0 || !(first ? is_name_start(c) : is_name_char(c))) {
            return false;
        }
        first = false;
    }
    return true;
}

bool is_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A namespace name must be a URI reference: only the characters URIs allow,
// percent signs before two hex digits, at most one fragment. Brackets,
// which only IP literals may hold, are refused too.
bool is_uri_reference(std::string_view uri) noexcept {
    constexpr std::string_view kAllowed = "-._~:/?#@!$&'()*+,;=";
    bool fragment = false;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            continue;
        }
        if (c == '%') {
            // The count includes the percent sign itself, so three characters must be left: "%41"
            // passes, while "%4" at the end leaves two and is refused before uri[i + 2] is read.
            if (uri.size() - i < 3 || !is_hex(uri[i + 1]) || !is_hex(uri[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c == '#') {
            if (fragment) {
                return false;
            }
            fragment = true;
            continue;
        }
        if (kAllowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Only properties that XMP can name are written.
bool is_writable(const XmpProperty& property) noexcept {
    // is_uri_reference accepts an empty string, so emptiness needs its own test; XML cannot bind a
    // prefix to an empty namespace name.
    return !property.namespace_uri.empty() && is_uri_reference(property.namespace_uri) && is_ncname(property.name);
}

// Works by code point, not by byte, so that undecodable input can be replaced. Control characters
// below 0x20 other than tab, line feed and carriage return are dropped without a substitute.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::int32_t c = next_utf8_code_point(text, i);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // Attribute values are written between double quotes, so a bare quote would end them
            // early; in element text it is harmless.
            out += attribute ? "&quot;" : "\"";
            break;
        case '\t':
        case '\n':
        case '\r':
            out += static_cast<char>(c);
            break;
        default:
            if (c < 0 || c == 0xFFFE || c == 0xFFFF) {
                out += "\xEF\xBF\xBD";  // U+FFFD: no XML document may hold these
            } else if (c >= 0x20) {
                // Copies the source bytes of this code point instead of encoding it again.
                out.append(text.substr(start, i - start));
            }
            break;
        }
    }
}

// Declared ahead because the two overloads call each other.
void collect_namespaces(const XmpValue& value, std::set<std::string>& uris);

void collect_namespaces(const XmpProperty& property, std::set<std::string>& uris) {
    // Stopping here also leaves out the URIs of nested fields, just as write_property leaves out
    // the nested elements.
    if (!is_writable(property)) {
        return;
    }
    uris.insert(property.namespace_uri);
    collect_namespaces(property.value, uris);
}

void collect_namespaces(const XmpValue& value, std::set<std::string>& uris) {
    switch (value.kind) {
    case XmpValue::Kind::Struct:
        for (const XmpProperty& field : value.fields) {
            collect_namespaces(field, uris);
        }
        break;
    case XmpValue::Kind::Seq:
    case XmpValue::Kind::Bag:
    case XmpValue::Kind::Alt:
        for (const XmpValue& item : value.items) {
            collect_namespaces(item, uris);
        }
        break;
    default:
        break;
    }
}

// Good for one packet and one write: the constructor and write must get the same packet, because
// prefixes_ holds only the URIs the constructor found.
class Writer {
public:
    explicit Writer(const XmpPacket& packet) {
        std::set<std::string> uris;
        for (const XmpProperty& property : packet.properties) {
            collect_namespaces(property, uris);
        }
        // Seeded with the prefixes the output uses itself and those XML reserves, so that no
        // property namespace can rebind them.
        std::set<std::string, std::less<>> taken{"rdf", "x", "xml", "xmlns"};
        unsigned counter = 0;
        for (const std::string& uri : uris) {
            std::string candidate;
            if (const auto remembered = packet.prefixes.find(uri); remembered != packet.prefixes.end()) {
                candidate = remembered->second;
            }
            // A remembered prefix wins if it is free and a valid name, then the well-known one,
            // then a generated one. A remembered "x" is already taken, for example, so without a
            // well-known prefix the URI gets "ns1".
            if (candidate.empty() || taken.contains(candidate) || !is_ncname(candidate)) {
                candidate = std::string(well_known_xmp_prefix(uri));
            }
            // The counter runs on across URIs, and a number whose name is already taken is passed
            // over.
            while (candidate.empty() || taken.contains(candidate)) {
                candidate = "ns" + std::to_string(++counter);
            }
            taken.insert(candidate);
            prefixes_.emplace(uri, std::move(candidate));
        }
    }

    std::string write(const XmpPacket& packet, std::size_t padding) {
        out_ += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
        out_ += "<x:xmpmeta xmlns:x=\"";
        out_ += detail::kXmpMetaNamespace;
        out_ += "\" x:xmptk=\"Velmor\">\n";
        out_ += " <rdf:RDF xmlns:rdf=\"";
        out_ += detail::kRdfNamespace;
        out_ += "\">\n";
        out_ += "  <rdf:Description rdf:about=\"\"";
        // Declaring the namespaces once on the outer element puts them in scope for nested fields
        // too.
        for (const auto& [uri, prefix] : prefixes_) {
            out_ += "\n    xmlns:";
            out_ += prefix;
            out_ += "=\"";
            append_escaped(out_, uri, true);
            out_ += '"';
        }
        out_ += ">\n";
        for (const XmpProperty& property : packet.properties) {
            write_property(property, 3);
        }
        out_ += "  </rdf:Description>\n";
        out_ += " </rdf:RDF>\n";
        out_ += "</x:xmpmeta>\n";
        // Rounds up to whole lines of 100 bytes, newline included: a padding of 250 gives 3 lines,
        // 0 gives none. Dividing first keeps a huge padding from overflowing.
        const std::size_t lines = padding / 100 + (padding % 100 != 0 ? 1 : 0);
        for (std::size_t i = 0; i < lines; ++i) {
            out_.append(99, ' ');
            out_ += '\n';
        }
        // The "w" marks the packet as writable in place, which is what the padding leaves room
        // for.
        out_ += "<?xpacket end=\"w\"?>";
        return std::move(out_);
    }

private:
    void write_property(const XmpProperty& property, std::size_t indent) {
        if (!is_writable(property)) {
            return;
        }
        // at() finds the URI because the constructor applied the same is_writable test on the way
        // down.
        write_element(prefixes_.at(property.namespace_uri) + ":" + property.name, property.value, indent);
    }

    // Expects a name that is already qualified, and calls itself for array items, which have no
    // name of their own and become rdf:li.
    void write_element(const std::string& name, const XmpValue& value, std::size_t indent) {
        out_.append(indent, ' ');
        out_ += '<';
        out_ += name;
        if (!value.lang.empty()) {
            out_ += " xml:lang=\"";
            append_escaped(out_, value.lang, true);
            out_ += '"';
        }
        switch (value.kind) {
        case XmpValue::Kind::Struct:
            // This parse type lets the fields stand directly inside the element, without a nested
            // rdf:Description.
            out_ += " rdf:parseType=\"Resource\">\n";
            for (const XmpProperty& field : value.fields) {
                write_property(field, indent + 1);
            }
            out_.append(indent, ' ');
            break;
        case XmpValue::Kind::Seq:
        case XmpValue::Kind::Bag:
        case XmpValue::Kind::Alt: {
            const char* array = value.kind == XmpValue::Kind::Seq   ? "rdf:Seq"
                                : value.kind == XmpValue::Kind::Bag ? "rdf:Bag"
                                                                    : "rdf:Alt";
            out_ += ">\n";
            out_.append(indent + 1, ' ');
            out_ += '<';
            out_ += array;
            out_ += ">\n";
            for (const XmpValue& item : value.items) {
                write_element("rdf:li", item, indent + 2);
            }
            out_.append(indent + 1, ' ');
            out_ += "</";
            out_ += array;
            out_ += ">\n";
            out_.append(indent, ' ');
            break;
        }
        default:
            out_ += '>';
            // No line break or indentation is added around simple text, since it would become part
            // of the value.
            append_escaped(out_, value.text, false);
            break;
        }
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    std::map<std::string, std::string> prefixes_;  // URI -> prefix, in ascending URI bytes
    std::string out_;
};

}  // namespace

std::string serialize_xmp(const XmpPacket& packet, std::size_t padding) {
    return Writer(packet).write(packet, padding);
}

}  // namespace velmor::metadata
