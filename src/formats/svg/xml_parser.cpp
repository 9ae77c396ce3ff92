/*
 * Turns a byte buffer into a tree of XmlNode values in one forward pass. parse_xml first settles
 * the character encoding and produces UTF-8 input, then Parser walks that input with a single
 * cursor, pos_, reading the prolog and handing the root to parse_element. parse_element and
 * parse_content call each other for nested markup, pushing namespace bindings when an element
 * opens and popping them when it closes. Names, raw text and entity values are views into the
 * input, so it must outlive the parser, while the finished tree owns its strings. Errors leave as
 * exceptions from fail_at, which abandon the whole parse.
 */
#include "formats/svg/xml_parser.h"

#include "formats/svg/svg_values.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace velmor::svg {

namespace {

// Both URIs are compared exactly with the decoded attribute value, so a different case or a
// trailing slash counts as some other namespace.
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// Names quoted in messages are cut here, so a hostile name cannot make the
// message itself huge.
constexpr std::size_t kMaxQuotedName = 200;
// decode_text looks for the ";" only this far after an "&", so text full of bare ampersands is not
// scanned to its end for each one.
constexpr std::size_t kMaxReferenceName = 63;

// Picks the shortest UTF-8 form for the code point. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form. transcode_utf16 and
    // append_character_reference pass such values in and rely on this replacement.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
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

// UTF-16 after its byte-order mark as UTF-8; unpaired surrogates become
// U+FFFD and an odd last byte is dropped.
std::string transcode_utf16(std::span<const std::uint8_t> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 2 + 16);
    const auto unit = [&](std::size_t i) -> char32_t {
        const std::uint8_t a = bytes[i];
        const std::uint8_t b = bytes[i + 1];
        return big_endian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    // Testing i + 1 rather than subtracting from the size keeps an empty span from wrapping
    // around.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step then moves past the high half's share,
                // four bytes in all.
                i += 2;
                continue;
            }
        }
        // A high surrogate without its partner lands here alone, and the unit after it is decoded
        // by itself in the next round.
        append_utf8(out, u);
    }
    return out;
}

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Deliberately loose: a byte not listed here, including any non-ASCII one, may be part of a name.
bool ends_name(char c) noexcept {
    return is_space(c) || c == '"' || c == '\'' || c == '/' || c == '<' || c == '=' || c == '>';
}

char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The XML declaration's own "encoding" value, lower-cased, or "".
std::string declared_encoding(std::string_view text) {
    // The white space test keeps "<?xml-stylesheet" from passing as the declaration.
    if (!text.starts_with("<?xml") || text.size() < 6 || !is_space(text[5])) {
        return {};
    }
    const std::size_t end = text.find("?>");
    const std::string_view declaration = text.substr(0, end);
    // The search starts at the white space after "<?xml", so the look at declaration[at - 1] below
    // stays in range.
    std::size_t at = 5;
    while (true) {
        at = declaration.find("encoding", at);
        if (at == std::string_view::npos) {
            return {};
        }
        const bool starts_word = is_space(declaration[at - 1]);
        std::size_t i = at + 8;
        // Moves the search on before the continue below, which would otherwise find the same word
        // forever.
        at = i;
        while (i < declaration.size() && is_space(declaration[i])) {
            ++i;
        }
        // Passes over matches inside a longer word, such as "xencoding", and those not followed by
        // "=".
        if (!starts_word || i >= declaration.size() || declaration[i] != '=') {
            continue;
        }
        ++i;
        while (i < declaration.size() && is_space(declaration[i])) {
            ++i;
        }
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) {
            return {};
        }
        const std::size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string_view::npos) {
            return {};
        }
        return detail::lower_ascii(declaration.substr(i + 1, close - i - 1));
    }
}

// Latin-1 byte values equal their code points, so 0xE9 becomes C3 A9. The cast to unsigned char
// matters where char is signed: a negative value would widen to a huge code point and come out as
// U+FFFD.
std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        append_utf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string_view cut(std::string_view name) {
    return name.substr(0, kMaxQuotedName);
}

// Only these two namespaces affect names, so unknown URIs and unbound prefixes share one value.
enum class Namespace : std::uint8_t { other, svg, xlink };

// One instance serves one document: the cursor, entities and budgets are not reset. After a throw
// the bindings are left as they were, so the instance must be discarded.
class Parser {
public:
    // The entity budget is four times input_size, up to kMaxEntityExpansion: 1,000 bytes allow
    // 4,000, and anything from 262,144 bytes up allows 1,048,576. Comparing against the quotient
    // avoids overflow in the multiplication.
    Parser(std::string_view input, const XmlParseOptions& options, std::size_t input_size)
        : in_(input),
          options_(options),
          expansion_budget_(input_size > kMaxEntityExpansion / 4 ? kMaxEntityExpansion : input_size * 4) {}

    XmlNode parse_document() {
        while (true) {
            skip_space();
            if (at_end()) {
                fail("no root element");
            }
            // The order of these tests matters: "<!" also matches comments and DOCTYPE, and "<"
            // matches all of them, so the longer openings come first.
            if (starts_with("<?")) {
                skip_processing_instruction();
            } else if (starts_with("<!--")) {
                skip_comment();
            } else if (starts_with("<!DOCTYPE")) {
                parse_doctype();
            } else if (starts_with("<!")) {
                skip_declaration();
            } else if (peek() == '<') {
                XmlNode root;
                parse_element(root, 0);
                return root;
            } else {
                fail("not an XML document");
            }
        }
    }

private:
    [[nodiscard]] bool at_end() const noexcept { return pos_ >= in_.size(); }
    // Unchecked, so callers must rule out at_end() first.
    [[nodiscard]] char peek() const noexcept { return in_[pos_]; }
    // substr accepts a cursor equal to the input size but throws beyond it, so pos_ may reach the
    // end and no further.
    [[nodiscard]] bool starts_with(std::string_view s) const noexcept { return in_.substr(pos_).starts_with(s); }

    [[noreturn]] void fail(std::string_view what) const { fail_at(pos_, what); }

    // Lines are counted from 1 and only on failure, which spares the cursor any bookkeeping.
    // Callers pass an earlier position when the start of a construct says more than the place
    // where reading stopped.
    [[noreturn]] void fail_at(std::size_t at, std::string_view what) const {
        const std::string_view before = in_.substr(0, std::min(at, in_.size()));
        const auto line = 1 + std::count(before.begin(), before.end(), '\n');
        throw std::runtime_error("SVG parse error: " + std::string(what) + " (line " + std::to_string(line) + ")");
    }

    void skip_space() {
        while (!at_end() && is_space(peek())) {
            ++pos_;
        }
    }

    // On failure the cursor has not moved, so the message gives the line where the construct
    // begins.
    void skip_past(std::string_view end, std::string_view error) {
        const std::size_t found = in_.find(end, pos_);
        if (found == std::string_view::npos) {
            fail(error);
        }
        pos_ = found + end.size();
    }

    void skip_comment() {
        // Searching after the four opening characters keeps "<!-->" from closing itself with its
        // own dashes.
        const std::size_t found = in_.find("-->", pos_ + 4);
        if (found == std::string_view::npos) {
            fail("unterminated comment");
        }
        pos_ = found + 3;
    }

    void skip_processing_instruction() {
        // Starting after "<?" keeps "<?>" from counting as complete.
        const std::size_t found = in_.find("?>", pos_ + 2);
        if (found == std::string_view::npos) {
            fail("unterminated processing instruction");
        }
        pos_ = found + 2;
    }

    // Past the next ">" outside quoted parts.
    void skip_declaration() {
        // Holds the open quote character, or 0 outside quotes. Only the same character closes it,
        // so the ">" in "a'b>c" is passed over.
        char quote = 0;
        for (; !at_end(); ++pos_) {
            const char c = peek();
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++pos_;
                return;
            }
        }
        fail("unterminated declaration");
    }

    std::string_view read_name() {
        const std::size_t start = pos_;
        while (!at_end() && !ends_name(peek())) {
            ++pos_;
        }
        // Also stops stray characters: a "/" inside a tag that is not followed by ">" ends up
        // here.
        if (pos_ == start) {
            fail("expected a name");
        }
        return in_.substr(start, pos_ - start);
    }

    // Only the internal subset's general entities are kept.
    void parse_doctype() {
        // Steps over "<!DOCTYPE". Quotes are tracked below because an identifier may itself
        // contain ">" or "[".
        pos_ += 9;
        char quote = 0;
        for (; !at_end(); ++pos_) {
            const char c = peek();
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++pos_;
                return;
            } else if (c == '[') {
                ++pos_;
                parse_internal_subset();
                --pos_;  // the loop steps past the "]"
            }
        }
        fail("unterminated DOCTYPE");
    }

    // Entered just past the "[" and left just past the "]". A "]" inside an entity value does not
    // end the subset, because the whole declaration is consumed at once.
    void parse_internal_subset() {
        while (true) {
            if (at_end()) {
                fail("unterminated DOCTYPE internal subset");
            }
            const char c = peek();
            if (c == ']') {
                ++pos_;
                return;
            }
            if (is_space(c)) {
                skip_space();
            } else if (starts_with("<!--")) {
                skip_comment();
            } else if (starts_with("<!ENTITY")) {
                parse_entity_declaration();
            } else if (starts_with("<!") || starts_with("<?")) {
                skip_declaration();
            } else {
                // Steps over anything else one character at a time, for example a parameter entity
                // reference such as "%name;".
                ++pos_;
            }
        }
    }

    void parse_entity_declaration() {
        pos_ += 8;
        skip_space();
        if (!at_end() && peek() == '%') {
            skip_declaration();  // parameter entities are not used
            return;
        }
        const std::string_view name = read_name();
        skip_space();
        if (!at_end() && (peek() == '"' || peek() == '\'')) {
            const std::size_t start = pos_ + 1;
            const std::size_t end = in_.find(peek(), start);
            if (end == std::string_view::npos) {
                fail_at(start, "unterminated entity value");
            }
            // try_emplace keeps the first declaration of a name, as XML requires. The value is
            // stored undecoded, so references inside it are replaced at each use and may name
            // entities declared later.
            entities_.try_emplace(std::string(name), in_.substr(start, end - start));
            pos_ = end + 1;
        }
        skip_declaration();  // SYSTEM and PUBLIC entities declare nothing
    }

    // Appends `raw` to `out` with references replaced; in attribute mode
    // literal tabs and line ends become spaces.
    void decode_text(std::string_view raw, bool attribute, std::string& out, int level) {
        // Document text is level 0 and each entity adds one, so level 8 passes and level 9 fails.
        // This also ends an entity that refers to itself.
        if (level > kMaxEntityNesting) {
            fail("entity references nested too deeply");
        }
        std::size_t i = 0;
        while (i < raw.size()) {
            const std::size_t amp = raw.find('&', i);
            const std::string_view plain = raw.substr(i, amp == std::string_view::npos ? raw.size() - i : amp - i);
            if (attribute) {
                for (const char c : plain) {
                    // Only literal characters are changed here. A newline written as "&#10;" is
                    // appended by append_character_reference and survives in the attribute value.
                    out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
                }
            } else {
                out += plain;
            }
            if (amp == std::string_view::npos) {
                return;
            }
            i = amp + 1;
            // The window holds one character more than the longest name, leaving room for the ";"
            // itself.
            const std::size_t semicolon = raw.substr(i, kMaxReferenceName + 1).find(';');
            if (semicolon == std::string_view::npos || !expand_reference(raw.substr(i, semicolon), attribute, out, level)) {
                // Only the "&" is written and i stays just after it, so the rest is copied as
                // ordinary text: "AT&T;" comes out unchanged if T is not declared.
                out += '&';
                continue;
            }
            i += semicolon + 1;
        }
    }

    // False when `name` is no reference that can be replaced.
    bool expand_reference(std::string_view name, bool attribute, std::string& out, int level) {
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        // Checked before entities_, so a document cannot redefine these five, and they cost no
        // budget. The character is not decoded again: "&amp;lt;" yields "&lt;".
        for (const auto& [predefined, character] : kPredefined) {
            if (name == predefined) {
                out += character;
                return true;
            }
        }
        if (name.starts_with('#')) {
            return append_character_reference(name.substr(1), out);
        }
        const auto it = entities_.find(name);
        if (it == entities_.end()) {
            return false;
        }
        const std::string_view value = it->second;
        // expanded_ never exceeds the budget, so the subtraction cannot wrap. With a budget of
        // 4,000, an entity of 99 characters costs 100 and can be used 40 times; the next use
        // fails.
        if (value.size() + 1 > expansion_budget_ - expanded_) {
            fail("entity expansion too large");
        }
        // Charged before the recursion, so nested entities draw on what remains.
        expanded_ += value.size() + 1;  // an empty entity costs work too
        decode_text(value, attribute, out, level + 1);
        // Measures the whole string built so far, including the text in front of this reference.
        if (out.size() > kMaxDecodedString) {
            fail("entity expansion too large");
        }
        return true;
    }

    static bool append_character_reference(std::string_view digits, std::string& out) {
        const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
        if (hex) {
            digits.remove_prefix(1);
        }
        // "&#;" and "&#x;" have no digits and stay as written.
        if (digits.empty()) {
            return false;
        }
        std::uint32_t code = 0;
        for (const char c : digits) {
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (hex && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') {
                digit = static_cast<std::uint32_t>(ascii_lower(c) - 'a' + 10);
            } else {
                return false;
            }
            // Capping at one above the last code point keeps the next multiplication within 32
            // bits however many digits follow. The capped value then becomes U+FFFD in
            // append_utf8.
            code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
        }
        append_utf8(out, static_cast<char32_t>(code));
        return true;
    }

    void count_node() {
        if (++nodes_ > kMaxXmlNodes) {
            fail("too many nodes");
        }
    }

    // Bindings in force, innermost last per prefix.
    [[nodiscard]] Namespace namespace_of(std::string_view prefix) const {
        // An entry stays in the map after its last binding is popped, hence the test for an empty
        // list.
        const auto it = bindings_.find(prefix);
        return it == bindings_.end() || it->second.empty() ? Namespace::other : it->second.back();
    }

    // Expects the cursor on "<" and leaves it past the end of the element. Attributes are all read
    // first, because a declaration may follow the names that depend on it; then bindings are
    // pushed, names resolved, content parsed and bindings popped. The depth limit also bounds the
    // recursion through parse_content.
    void parse_element(XmlNode& node, int depth) {
        const std::size_t start = pos_;
        if (depth > kMaxXmlDepth) {
            fail("elements nested too deeply");
        }
        count_node();
        ++pos_;
        const std::string_view raw_name = read_name();
        bool empty = false;
        while (true) {
            skip_space();
            if (at_end()) {
                fail_at(start, "unexpected end of file inside <" + std::string(cut(raw_name)) + ">");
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
            const std::size_t name_start = pos_;
            const std::string_view attribute_name = read_name();
            skip_space();
            if (at_end() || peek() != '=') {
                fail_at(name_start, "attribute " + std::string(cut(attribute_name)) + " has no value");
            }
            ++pos_;
            skip_space();
            if (at_end() || (peek() != '"' && peek() != '\'')) {
                fail_at(name_start, "attribute " + std::string(cut(attribute_name)) + " is not quoted");
            }
            const std::size_t end = in_.find(peek(), pos_ + 1);
            if (end == std::string_view::npos) {
                fail_at(name_start, "unterminated attribute value");
            }
            std::string value;
            decode_text(in_.substr(pos_ + 1, end - pos_ - 1), true, value, 0);
            pos_ = end + 1;
            node.attributes.emplace_back(std::string(attribute_name), std::move(value));
        }

        // This element's declarations, the first of each prefix deciding.
        const std::size_t scope = declared_.size();
        for (const auto& [attribute_name, value] : node.attributes) {
            const bool declaration = attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
            if (!declaration) {
                continue;
            }
            const std::string_view prefix = attribute_name == "xmlns" ? std::string_view() : std::string_view(attribute_name).substr(6);
            // Looks only at prefixes added by this element, so an inner element can still rebind
            // an outer prefix. Skipping repeats keeps one entry in declared_ for each pushed
            // binding, which the unwinding below depends on.
            if (std::any_of(declared_.begin() + static_cast<std::ptrdiff_t>(scope), declared_.end(),
                            [&](const std::string& p) { return p == prefix; })) {
                continue;
            }
            const Namespace kind = value == kSvgNamespace     ? Namespace::svg
                                   : value == kXlinkNamespace ? Namespace::xlink
                                                              : Namespace::other;
            auto it = bindings_.find(prefix);
            if (it == bindings_.end()) {
                it = bindings_.emplace(std::string(prefix), std::vector<Namespace>{}).first;
            }
            it->second.push_back(kind);
            // Stored as a copy, since resolve_names may drop or overwrite the attribute that
            // prefix points into.
            declared_.emplace_back(prefix);
        }
        resolve_names(node, raw_name);
        if (!empty) {
            // Passes the name as written, because node.name may have lost its prefix and the
            // closing tag must match the original.
            parse_content(node, raw_name, depth);
        }
        // Undoes exactly this element's bindings, bringing back the outer meaning of each prefix
        // for the siblings that follow.
        while (declared_.size() > scope) {
            bindings_.find(declared_.back())->second.pop_back();
            declared_.pop_back();
        }
    }

    void resolve_names(XmlNode& node, std::string_view raw_name) const {
        const std::size_t colon = raw_name.find(':');
        // With "svg" bound to SVG's namespace, "svg:rect" becomes "rect". Unlike attributes, an
        // element with an XLink prefix keeps it.
        node.name = colon != std::string_view::npos && namespace_of(raw_name.substr(0, colon)) == Namespace::svg
                        ? std::string(raw_name.substr(colon + 1))
                        : std::string(raw_name);
        // Compacts the list in place: kept is the write position and trails the loop, so dropped
        // declarations are overwritten and the tail is erased at the end.
        auto kept = node.attributes.begin();
        for (auto& attribute : node.attributes) {
            std::string& name = attribute.first;
            if (name == "xmlns" || name.starts_with("xmlns:")) {
                if (!options_.keep_namespace_declarations) {
                    continue;
                }
            } else if (const std::size_t at = name.find(':'); at != std::string::npos && name.compare(0, at, "xml") != 0) {
                // "xlink:href" becomes "href" here. If a plain "href" is present too, both remain
                // under that name and XmlNode::attribute returns the one written first.
                const Namespace kind = namespace_of(std::string_view(name).substr(0, at));
                if (kind == Namespace::svg || kind == Namespace::xlink) {
                    name.erase(0, at + 1);
                }
            }
            // Avoids moving an attribute onto itself, which could lose its strings.
            if (&*kept != &attribute) {
                *kept = std::move(attribute);
            }
            ++kept;
        }
        node.attributes.erase(kept, node.attributes.end());
    }

    // Starts just after the opening tag and returns past the matching closing one. Comments and
    // other skipped markup split text, so "a<!--x-->b" gives two text nodes.
    void parse_content(XmlNode& node, std::string_view raw_name, int depth) {
        while (true) {
            if (at_end()) {
                fail("unexpected end of file inside <" + std::string(cut(raw_name)) + ">");
            }
            if (peek() != '<') {
                add_text(node);
                continue;
            }
            const std::size_t start = pos_;
            if (starts_with("</")) {
                pos_ += 2;
                const std::string_view end_name = read_name();
                skip_space();
                if (at_end() || peek() != '>') {
                    fail_at(start, "malformed closing tag");
                }
                if (end_name != raw_name) {
                    fail_at(start, "mismatched closing tag </" + std::string(cut(end_name)) + "> for <" +
                                       std::string(cut(raw_name)) + ">");
                }
                ++pos_;
                return;
            }
            if (starts_with("<!--")) {
                skip_comment();
            } else if (starts_with("<![CDATA[")) {
                const std::size_t content = pos_ + 9;
                skip_past("]]>", "unterminated CDATA section");
                // The cursor is already past "]]>", so three characters are taken off the end.
                const std::string_view text = in_.substr(content, pos_ - 3 - content);
                if (!std::all_of(text.begin(), text.end(), is_space)) {
                    count_node();
                    // CDATA is stored without decoding: "&amp;" inside it stays five characters.
                    node.children.emplace_back().text = std::string(text);
                }
            } else if (starts_with("<!")) {
                skip_declaration();
            } else if (starts_with("<?")) {
                skip_processing_instruction();
            } else {
                // The reference stays valid during the recursion because only the child's own
                // lists grow until parse_element returns.
                XmlNode& child = node.children.emplace_back();
                parse_element(child, depth + 1);
            }
        }
    }

    void add_text(XmlNode& parent) {
        const std::size_t start = pos_;
        const std::size_t lt = in_.find('<', pos_);
        // Without another "<" the cursor goes to the end, and parse_content then reports the
        // unclosed element.
        pos_ = lt == std::string_view::npos ? in_.size() : lt;
        const std::string_view raw = in_.substr(start, pos_ - start);
        // Tested before decoding, so text written as "&#32;" is kept although it decodes to a
        // single space.
        if (std::all_of(raw.begin(), raw.end(), is_space)) {
            return;
        }
        count_node();
        std::string text;
        decode_text(raw, false, text, 0);
        parent.children.emplace_back().text = std::move(text);
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    // A reference, so the caller's options must outlive the parser.
    const XmlParseOptions& options_;
    std::map<std::string, std::string_view, std::less<>> entities_;  // raw replacement text
    // One stack per prefix; the empty prefix stands for the default namespace.
    std::map<std::string, std::vector<Namespace>, std::less<>> bindings_;
    std::vector<std::string> declared_;  // prefixes bound by the open elements, in order
    std::size_t nodes_ = 0;
    std::size_t expansion_budget_;
    std::size_t expanded_ = 0;
};

}  // namespace

// An element's own text field is ignored; only text nodes contribute. "<a>x<b>y</b>z</a>" gives
// "xyz".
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

// The pointer refers into this node, so changing its attributes or destroying the node can
// invalidate it.
const std::string* XmlNode::attribute(std::string_view attribute_name) const noexcept {
    for (const auto& [key, value] : attributes) {
        if (key == attribute_name) {
            return &value;
        }
    }
    return nullptr;
}

XmlNode parse_xml(std::span<const std::uint8_t> bytes) {
    // The temporary options live until the call returns, which covers the parser's reference to
    // them.
    return parse_xml(bytes, XmlParseOptions{});
}

XmlNode parse_xml(std::span<const std::uint8_t> bytes, const XmlParseOptions& options) {
    // Declared outside the branches because input may view it for the whole parse.
    std::string transcoded;
    std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-16 mark settles the encoding, so the XML declaration is not consulted on this path.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        transcoded = transcode_utf16(bytes.subspan(2), bytes[0] == 0xFE);
        input = transcoded;
    } else {
        if (input.starts_with("\xEF\xBB\xBF")) {
            // Must come before declared_encoding, which expects "<?xml" at the very start.
            input.remove_prefix(3);
        }
        // Only the declaration decides: a comment naming an encoding does not.
        const std::string encoding = declared_encoding(input);
        if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "windows-1252") {
            transcoded = latin1_to_utf8(input);
            input = transcoded;
        }
    }
    // The original byte count is passed so that growth from transcoding does not enlarge the
    // entity budget.
    Parser parser(input, options, bytes.size());
    return parser.parse_document();
}

}  // namespace velmor::svg
