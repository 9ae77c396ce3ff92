#include "formats/svg/xml_parser.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

namespace velmor::svg {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
// Nested entity references; the expansion budget bounds the work, this the stack.
constexpr std::size_t kMaxEntityNesting = 64;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("SVG parse error: " + what);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 behind its byte-order mark as UTF-8; unpaired surrogates become
// U+FFFD and an odd last byte is dropped.
std::string utf16_to_utf8(std::span<const std::uint8_t> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> char32_t {
        const std::uint8_t a = bytes[i];
        const std::uint8_t b = bytes[i + 1];
        return big_endian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
    }
    return out;
}

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_char(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
}

bool is_name_start(char c) noexcept {
    return is_name_char(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

bool only_space(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), is_space);
}

struct Entity {
    std::string value;  // the literal value, references still in it
    bool internal = true;
};

class Parser {
public:
    Parser(std::string_view input, XmlParseOptions options, std::size_t input_size)
        : in_(input),
          options_(options),
          expansion_budget_(std::min(kMaxEntityExpansion, input_size > kMaxEntityExpansion / 4 ? kMaxEntityExpansion
                                                                                               : input_size * 4)) {}

    XmlNode parse_document() {
        skip_space();
        if (at_end() || peek() != '<') {
            fail("the input does not start with markup");
        }
        while (true) {
            skip_space();
            if (at_end()) {
                fail("no root element");
            }
            if (starts_with("<?")) {
                skip_past("?>", "unterminated processing instruction");
            } else if (starts_with("<!--")) {
                skip_past("-->", "unterminated comment");
            } else if (starts_with("<!DOCTYPE")) {
                parse_doctype();
            } else if (peek() == '<' && pos_ + 1 < in_.size() && is_name_start(in_[pos_ + 1])) {
                XmlNode root;
                parse_element(root, 1);
                return root;
            } else {
                fail("unexpected content before the root element");
            }
        }
    }

private:
    [[nodiscard]] bool at_end() const noexcept { return pos_ >= in_.size(); }
    [[nodiscard]] char peek() const noexcept { return in_[pos_]; }
    [[nodiscard]] bool starts_with(std::string_view s) const noexcept { return in_.substr(pos_).starts_with(s); }

    void skip_space() {
        while (!at_end() && is_space(peek())) {
            ++pos_;
        }
    }

    void skip_past(std::string_view end, const char* error) {
        const std::size_t found = in_.find(end, pos_);
        if (found == std::string_view::npos) {
            fail(error);
        }
        pos_ = found + end.size();
    }

    void expect(char c, const char* error) {
        if (at_end() || peek() != c) {
            fail(error);
        }
        ++pos_;
    }

    std::string_view read_name(const char* error) {
        const std::size_t start = pos_;
        if (at_end() || !is_name_start(peek())) {
            fail(error);
        }
        while (!at_end() && is_name_char(peek())) {
            ++pos_;
        }
        return in_.substr(start, pos_ - start);
    }

    std::string_view read_quoted(const char* error) {
        if (at_end() || (peek() != '"' && peek() != '\'')) {
            fail(error);
        }
        const char quote = peek();
        const std::size_t end = in_.find(quote, pos_ + 1);
        if (end == std::string_view::npos) {
            fail(error);
        }
        const std::string_view value = in_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return value;
    }

    // The document type declaration: only its internal entities are kept.
    void parse_doctype() {
        pos_ += 9;
        while (true) {
            skip_space();
            if (at_end()) {
                fail("unterminated document type declaration");
            }
            const char c = peek();
            if (c == '>') {
                ++pos_;
                return;
            }
            if (c == '"' || c == '\'') {
                (void)read_quoted("unterminated document type declaration");
            } else if (c == '[') {
                ++pos_;
                parse_internal_subset();
            } else {
                ++pos_;
            }
        }
    }

    void parse_internal_subset() {
        while (true) {
            skip_space();
            if (at_end()) {
                fail("unterminated document type declaration");
            }
            if (peek() == ']') {
                ++pos_;
                return;
            }
            if (starts_with("<!--")) {
                skip_past("-->", "unterminated comment");
            } else if (starts_with("<?")) {
                skip_past("?>", "unterminated processing instruction");
            } else if (starts_with("<!ENTITY")) {
                parse_entity_declaration();
            } else if (starts_with("<!")) {
                skip_declaration();
            } else if (peek() == '%') {
                skip_past(";", "unterminated parameter entity reference");
            } else {
                fail("unexpected content in the document type declaration");
            }
        }
    }

    // A markup declaration up to its closing ">", quoted text included.
    void skip_declaration() {
        pos_ += 2;
        while (true) {
            if (at_end()) {
                fail("unterminated markup declaration");
            }
            const char c = peek();
            if (c == '"' || c == '\'') {
                (void)read_quoted("unterminated markup declaration");
            } else {
                ++pos_;
                if (c == '>') {
                    return;
                }
            }
        }
    }

    void parse_entity_declaration() {
        pos_ += 8;
        skip_space();
        bool parameter = false;
        if (!at_end() && peek() == '%') {
            parameter = true;
            ++pos_;
            skip_space();
        }
        const std::string name(read_name("bad entity declaration"));
        skip_space();
        Entity entity;
        if (!at_end() && (peek() == '"' || peek() == '\'')) {
            entity.value = std::string(read_quoted("unterminated entity value"));
        } else {
            entity.internal = false;  // SYSTEM or PUBLIC: never fetched
        }
        skip_declaration_rest();
        if (!parameter) {
            entities_.try_emplace(name, std::move(entity));  // the first declaration binds
        }
    }

    void skip_declaration_rest() {
        while (true) {
            if (at_end()) {
                fail("unterminated entity declaration");
            }
            const char c = peek();
            if (c == '"' || c == '\'') {
                (void)read_quoted("unterminated entity declaration");
            } else {
                ++pos_;
                if (c == '>') {
                    return;
                }
            }
        }
    }

    // Appends `raw` to `out` with references replaced; in attribute values
    // literal tabs and line ends become spaces.
    void decode(std::string_view raw, bool attribute, std::string& out) {
        std::size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (c != '&') {
                out += attribute && (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
                ++i;
                continue;
            }
            const std::size_t end = raw.find(';', i + 1);
            if (end == std::string_view::npos) {
                fail("unterminated reference");
            }
            const std::string_view name = raw.substr(i + 1, end - i - 1);
            i = end + 1;
            if (name.starts_with('#')) {
                append_character_reference(name, out);
            } else if (name == "lt") {
                out += '<';
            } else if (name == "gt") {
                out += '>';
            } else if (name == "amp") {
                out += '&';
            } else if (name == "apos") {
                out += '\'';
            } else if (name == "quot") {
                out += '"';
            } else {
                expand_entity(name, attribute, out);
            }
        }
    }

    void append_character_reference(std::string_view name, std::string& out) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            fail("bad character reference &" + std::string(name) + ";");
        }
        append_utf8(out, static_cast<char32_t>(code));
    }

    void expand_entity(std::string_view name, bool attribute, std::string& out) {
        const auto it = entities_.find(std::string(name));
        if (it == entities_.end() || !it->second.internal) {
            fail("undefined entity &" + std::string(name) + ";");
        }
        if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
            fail("recursive entity &" + std::string(name) + ";");
        }
        if (expanding_.size() >= kMaxEntityNesting) {
            fail("entities nested too deeply");
        }
        const std::string& value = it->second.value;
        if (value.size() > expansion_budget_ - expanded_) {
            fail("entity replacement text exceeds " + std::to_string(expansion_budget_) + " bytes");
        }
        expanded_ += value.size();
        expanding_.push_back(name);
        decode(value, attribute, out);
        expanding_.pop_back();
    }

    void count_node() {
        if (++nodes_ > kMaxXmlNodes) {
            fail("more than " + std::to_string(kMaxXmlNodes) + " nodes");
        }
    }

    void add_text(XmlNode& parent, std::string_view raw) {
        if (raw.empty()) {
            return;
        }
        std::string text;
        decode(raw, false, text);
        if (only_space(text)) {
            return;
        }
        count_node();
        XmlNode node;
        node.text = std::move(text);
        parent.children.push_back(std::move(node));
    }

    // Whether `prefix` is bound to SVG's namespace in the innermost scope
    // declaring it.
    [[nodiscard]] bool is_svg_prefix(std::string_view prefix) const {
        const auto it = bindings_.find(prefix);
        return it != bindings_.end() && !it->second.empty() && it->second.back();
    }

    void bind(std::string prefix, bool svg) {
        declared_.push_back(prefix);
        bindings_[std::move(prefix)].push_back(svg);
    }

    void unbind_to(std::size_t scope) {
        while (declared_.size() > scope) {
            const auto it = bindings_.find(declared_.back());
            it->second.pop_back();
            if (it->second.empty()) {
                bindings_.erase(it);
            }
            declared_.pop_back();
        }
    }

    void parse_element(XmlNode& node, int depth) {
        if (depth > kMaxXmlDepth) {
            fail("more than " + std::to_string(kMaxXmlDepth) + " nested elements");
        }
        count_node();
        ++pos_;  // '<'
        const std::string_view name = read_name("bad element name");
        const std::size_t scope = declared_.size();
        bool empty = false;
        while (true) {
            const std::size_t before = pos_;
            skip_space();
            if (at_end()) {
                fail("unterminated start tag <" + std::string(name) + ">");
            }
            if (starts_with("/>")) {
                pos_ += 2;
                empty = true;
                break;
            }
            if (peek() == '>') {
                ++pos_;
                break;
            }
            if (pos_ == before) {
                fail("bad attribute in <" + std::string(name) + ">");
            }
            const std::string_view attribute_name = read_name("bad attribute name");
            skip_space();
            expect('=', "attribute without value");
            skip_space();
            const std::string_view raw = read_quoted("unterminated attribute value");
            std::string value;
            decode(raw, true, value);
            const bool declaration = attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
            if (declaration) {
                bind(attribute_name == "xmlns" ? std::string() : std::string(attribute_name.substr(6)),
                     value == kSvgNamespace);
            }
            if (!declaration || options_.keep_namespace_attributes) {
                node.attributes.emplace_back(std::string(attribute_name), std::move(value));
            }
        }
        const std::size_t colon = name.find(':');
        node.name = colon != std::string_view::npos && is_svg_prefix(name.substr(0, colon))
                        ? std::string(name.substr(colon + 1))
                        : std::string(name);
        if (!empty) {
            parse_content(node, name, depth);
        }
        unbind_to(scope);
    }

    void parse_content(XmlNode& node, std::string_view name, int depth) {
        std::size_t text_start = pos_;
        while (true) {
            const std::size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) {
                fail("unterminated element <" + std::string(name) + ">");
            }
            pos_ = lt;
            add_text(node, in_.substr(text_start, lt - text_start));
            if (starts_with("</")) {
                pos_ += 2;
                const std::string_view end_name = read_name("bad end tag");
                if (end_name != name) {
                    fail("mismatched end tag </" + std::string(end_name) + "> for <" + std::string(name) + ">");
                }
                skip_space();
                expect('>', "unterminated end tag");
                return;
            }
            if (starts_with("<!--")) {
                skip_past("-->", "unterminated comment");
            } else if (starts_with("<![CDATA[")) {
                const std::size_t start = pos_ + 9;
                skip_past("]]>", "unterminated CDATA section");
                count_node();
                XmlNode text;
                text.text = std::string(in_.substr(start, pos_ - 3 - start));
                node.children.push_back(std::move(text));
            } else if (starts_with("<?")) {
                skip_past("?>", "unterminated processing instruction");
            } else if (pos_ + 1 < in_.size() && is_name_start(in_[pos_ + 1])) {
                node.children.emplace_back();
                parse_element(node.children.back(), depth + 1);
            } else {
                fail("bad markup in <" + std::string(name) + ">");
            }
            text_start = pos_;
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    XmlParseOptions options_;
    std::map<std::string, Entity, std::less<>> entities_;
    std::vector<std::string_view> expanding_;
    // Per prefix, whether each declaration in force binds it to SVG's
    // namespace, innermost last; and the prefixes in declaration order.
    std::map<std::string, std::vector<bool>, std::less<>> bindings_;
    std::vector<std::string> declared_;
    std::size_t nodes_ = 0;
    std::size_t expansion_budget_;
    std::size_t expanded_ = 0;
};

}  // namespace

std::string XmlNode::all_text() const {
    if (name.empty()) {
        return text;
    }
    std::string out;
    for (const XmlNode& child : children) {
        out += child.all_text();
    }
    return out;
}

const std::string* XmlNode::attribute(std::string_view attribute_name) const noexcept {
    for (const auto& [key, value] : attributes) {
        if (key == attribute_name) {
            return &value;
        }
    }
    return nullptr;
}

XmlNode parse_xml(std::span<const std::uint8_t> bytes, XmlParseOptions options) {
    std::string transcoded;
    std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        transcoded = utf16_to_utf8(bytes.subspan(2), bytes[0] == 0xFE);
        input = transcoded;
    } else if (input.starts_with("\xEF\xBB\xBF")) {
        input.remove_prefix(3);
    }
    Parser parser(input, options, bytes.size());
    return parser.parse_document();
}

}  // namespace velmor::svg
