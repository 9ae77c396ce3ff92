/*
 * Parses engine data text into a tree of dictionaries, lists and scalars, lets callers query and
 * edit it, and writes it back. Tokenizer hands out each token with the separators in front of it,
 * and Parser stores both in the nodes, so an unedited tree written in the mode it was parsed in
 * gives the same bytes again. Scalars keep their source text and are interpreted only when number,
 * string_utf8 and the like are called. The engine_ functions build new nodes that carry their own
 * blanks, ready to be placed in a tree.
 */
#include "formats/psd/engine_data_tree.h"

#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace velmor::psd {

namespace {

bool is_separator(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A bare token ends before any of these even without a blank, so /A[1 gives the tokens /A, [ and
// 1. A zero byte is not among them and stays inside the token.
bool ends_bare_token(char c) noexcept {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a number whose conversion was out of range is at least 1 in
// magnitude (an overflow) rather than below it (an underflow). `text` is the
// mantissa without sign or hex prefix, then the exponent.
bool out_of_range_is_overflow(std::string_view text, bool hex) noexcept {
    // In hexadecimal text e counts as a digit, so there the scan runs on to the p of the exponent.
    const auto digit = [hex](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
    std::int64_t position = 0;  // power of the base of the first significant digit
    bool found = false;
    bool after_point = false;
    std::int64_t zeros_after_point = 0;
    std::int64_t digits_before_point = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            after_point = true;
            continue;
        }
        if (!digit(c)) {
            break;
        }
        if (!found) {
            if (c != '0') {
                found = true;
                if (after_point) {
                    position = -(zeros_after_point + 1);
                }
            } else if (after_point) {
                ++zeros_after_point;
            }
        }
        if (found && !after_point) {
            ++digits_before_point;
        }
    }
    // The leading digit's power is 2 for 100, and -3 for 0.001, where two zeros follow the point.
    // Zeros in front of the first significant digit are not counted.
    if (found && digits_before_point > 0) {
        position = std::min<std::int64_t>(digits_before_point, INT32_MAX) - 1;
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'p' || text[i] == 'P')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // Capping at every step keeps the 64-bit arithmetic from overflowing, however many
            // digits the exponent has.
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), INT32_MAX);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    // A hexadecimal digit is worth four powers of two, the unit of a hexadecimal exponent. 1e400
    // gives 400, an overflow; 0.001e-400 gives -403, an underflow. A rough estimate is enough,
    // since a value outside the range of double is nowhere near 1.
    const std::int64_t scaled = hex ? position * 4 + exponent : position + exponent;
    return scaled >= 0;
}

// A whole token read as the C library's strtod reads it in the "C" locale:
// leading blanks and one sign allowed, hexadecimal after "0x"; no value
// unless every byte is consumed and the result is finite. An underflow
// gives a signed zero.
std::optional<double> read_number_text(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    // std::from_chars accepts neither a plus sign nor a 0x prefix, so both are removed here and
    // the sign is applied at the end. -0x1.8p1 is converted as 1.8p1, which is 3, and returned as
    // -3.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view body = text.substr(i);
    // from_chars takes a minus sign of its own, so without this test --5 would pass as a number.
    // The same holds after the 0x.
    if (body.empty() || body.front() == '+' || body.front() == '-') {
        return std::nullopt;
    }
    const bool hex = body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    if (hex) {
        body.remove_prefix(2);
        if (body.empty() || body.front() == '+' || body.front() == '-') {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const char* first = body.data();
    const char* last = body.data() + body.size();
    const auto [end, error] =
        std::from_chars(first, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (end != last || error == std::errc::invalid_argument) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same error and leaves value
        // unchanged, so the text has to tell them apart.
        if (out_of_range_is_overflow(body, hex)) {
            return std::nullopt;
        }
        value = 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    // from_chars also reads words such as inf and nan without reporting an error.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::size_t> read_index(std::string_view text) noexcept {
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // The cap matters where size_t is narrower than 64 bits: a huge index then stays out of range
    // instead of wrapping to a small one.
    return static_cast<std::size_t>(std::min<std::uint64_t>(value, SIZE_MAX));
}

struct Token {
    std::string before;
    std::string text;  // empty at the end of the input
};

struct Tokenizer {
    std::string_view text;
    std::size_t position = 0;

    // Fails only on an unterminated string. The end of the input is a success with empty text, so
    // callers have to test for both.
    bool next(Token& token) {
        const std::size_t size = text.size();
        std::size_t p = position;
        while (p < size && is_separator(text[p])) {
            ++p;
        }
        // Zero bytes that run to the very end are padding and go into before along with the
        // blanks. With anything after them they belong to an ordinary token.
        if (p < size && text[p] == '\0') {
            std::size_t q = p;
            while (q < size && text[q] == '\0') {
                ++q;
            }
            if (q == size) {
                p = size;
            }
        }
        token.before.assign(text.substr(position, p - position));
        token.text.clear();
        if (p == size) {
            position = size;
            return true;
        }
        const char c = text[p];
        // The first character is taken without a test, which keeps the slash with its name and
        // makes every token at least one character long.
        std::size_t end = p + 1;
        if ((c == '<' || c == '>') && p + 1 < size && text[p + 1] == c) {
            end = p + 2;
        } else if (c == '[' || c == ']') {
            end = p + 1;
        } else if (c == '(') {
            std::size_t q = p + 1;
            while (q < size && text[q] != ')') {
                // A backslash takes the next byte with it, so an escaped parenthesis does not end
                // the string. Parentheses do not nest: the first unescaped closing one ends it.
                q += text[q] == '\\' ? 2 : 1;
            }
            if (q >= size) {
                return false;  // unterminated, also after a final backslash
            }
            end = q + 1;
        } else {
            while (end < size && !ends_bare_token(text[end])) {
                ++end;
            }
        }
        token.text.assign(text.substr(p, end - p));
        position = end;
        return true;
    }
};

// A recursive descent parser. The caller of parse_value has already read the value's first token
// and passes it on, and its strings are moved into the node. A failure leaves the tree half built,
// and parse_engine_data then discards it.
class Parser {
public:
    explicit Parser(std::string_view text) : tokenizer_{text} {}

    bool parse_bare(EngineNode& root) {
        root.kind = EngineNodeKind::dict;
        return parse_dict_entries(root, 0, true);
    }

    // Accepts exactly one value. Only blanks and zero padding may follow, and they are kept in
    // root.after.
    bool parse_full(EngineNode& root) {
        Token first;
        if (!tokenizer_.next(first) || first.text.empty() || !parse_value(first, root, 0)) {
            return false;
        }
        Token trailing;
        if (!tokenizer_.next(trailing) || !trailing.text.empty()) {
            return false;
        }
        root.after = std::move(trailing.before);
        return true;
    }

private:
    bool parse_value(Token& token, EngineNode& node, int depth) {
        // The root is at depth 0 and each value inside a container is one deeper, scalars
        // included. The limit bounds this recursion, and with it that of write_node on a parsed
        // tree.
        if (depth > kEngineDataMaxDepth) {
            return false;
        }
        if (token.text == "<<") {
            node.kind = EngineNodeKind::dict;
            node.before = std::move(token.before);
            return parse_dict_entries(node, depth, false);
        }
        if (token.text == "[") {
            node.kind = EngineNodeKind::list;
            node.before = std::move(token.before);
            Token item;
            while (true) {
                // A name is refused as a list item, so [ /nil ] fails although /nil is accepted as
                // a dictionary value.
                if (!tokenizer_.next(item) || item.text.empty() || item.text == ">>" || item.text.front() == '/') {
                    return false;
                }
                if (item.text == "]") {
                    node.before_close = std::move(item.before);
                    return true;
                }
                node.items.emplace_back();
                if (!parse_value(item, node.items.back(), depth + 1)) {
                    return false;
                }
            }
        }
        if (token.text.empty() || token.text == ">>" || token.text == "]") {
            return false;
        }
        node.kind = EngineNodeKind::scalar;
        node.before = std::move(token.before);
        node.text = std::move(token.text);
        return true;
    }

    bool parse_dict_entries(EngineNode& dict, int depth, bool top) {
        Token key;
        Token value;
        while (true) {
            if (!tokenizer_.next(key)) {
                return false;
            }
            if (key.text.empty()) {
                if (!top) {
                    return false;  // a dictionary left open
                }
                dict.before_close = std::move(key.before);
                return true;
            }
            // Too short for a key or for the closing brackets: this turns away a stray ] and a
            // slash without a name.
            if (key.text.size() == 1) {
                return false;
            }
            if (key.text == ">>") {
                if (top) {
                    return false;
                }
                dict.before_close = std::move(key.before);
                return true;
            }
            if (key.text.front() != '/') {
                return false;
            }
            if (!tokenizer_.next(value) || value.text.empty()) {
                return false;
            }
            // Repeated keys are all kept in order, so they are written back as they were read;
            // find, set and erase act on the first one.
            EngineDictEntry& entry = dict.entries.emplace_back();
            entry.before = std::move(key.before);
            entry.key.assign(key.text, 1);
            if (!parse_value(value, entry.value, depth + 1)) {
                return false;
            }
        }
    }

    Tokenizer tokenizer_;
};

void write_entries(std::string& out, const EngineNode& dict);

// Adds no separators of its own. A scalar with an empty before would run into its key, A and 5
// giving /A5, so a new node needs a blank there.
void write_node(std::string& out, const EngineNode& node) {
    out += node.before;
    switch (node.kind) {
    case EngineNodeKind::dict:
        out += "<<";
        write_entries(out, node);
        out += node.before_close;
        out += ">>";
        break;
    case EngineNodeKind::list:
        out += '[';
        for (const EngineNode& item : node.items) {
            write_node(out, item);
        }
        out += node.before_close;
        out += ']';
        break;
    case EngineNodeKind::scalar:
        out += node.text;
        break;
    }
}

void write_entries(std::string& out, const EngineNode& dict) {
    for (const EngineDictEntry& entry : dict.entries) {
        out += entry.before;
        out += '/';
        out += entry.key;
        write_node(out, entry.value);
    }
}

EngineNode scalar_node(std::string text) {
    EngineNode node;
    node.before = " ";
    node.text = std::move(text);
    return node;
}

EngineNode container_node(EngineNodeKind kind) {
    EngineNode node;
    node.kind = kind;
    node.before = " ";
    node.before_close = " ";
    return node;
}

}  // namespace

const EngineNode* EngineNode::find(std::string_view key) const noexcept {
    if (kind != EngineNodeKind::dict) {
        return nullptr;
    }
    for (const EngineDictEntry& entry : entries) {
        if (entry.key == key) {
            return &entry.value;
        }
    }
    return nullptr;
}

EngineNode* EngineNode::find(std::string_view key) noexcept {
    return const_cast<EngineNode*>(std::as_const(*this).find(key));
}

// Replaces the first value with this key in its place, or appends an entry. The key comes without
// its slash. The kind is not checked, but find looks into dictionaries only, so this belongs on a
// dictionary. The returned reference lasts until entries are added or removed.
EngineNode& EngineNode::set(std::string_view key, EngineNode value) {
    for (EngineDictEntry& entry : entries) {
        if (entry.key == key) {
            entry.value = std::move(value);
            return entry.value;
        }
    }
    EngineDictEntry& entry = entries.emplace_back();
    entry.before = " ";
    entry.key.assign(key);
    entry.value = std::move(value);
    return entry.value;
}

bool EngineNode::erase(std::string_view key) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [key](const EngineDictEntry& entry) { return entry.key == key; });
    if (found == entries.end()) {
        return false;
    }
    entries.erase(found);
    return true;
}

// Each component is a key where the current node is a dictionary and a decimal index where it is a
// list. An empty path gives this node itself; a scalar with components still to come gives null.
const EngineNode* EngineNode::at_path(std::initializer_list<std::string_view> path) const noexcept {
    const EngineNode* node = this;
    for (const std::string_view component : path) {
        if (node->kind == EngineNodeKind::dict) {
            node = node->find(component);
        } else if (node->kind == EngineNodeKind::list) {
            const std::optional<std::size_t> index = read_index(component);
            node = index && *index < node->items.size() ? &node->items[*index] : nullptr;
        } else {
            node = nullptr;
        }
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

EngineNode* EngineNode::at_path(std::initializer_list<std::string_view> path) noexcept {
    return const_cast<EngineNode*>(std::as_const(*this).at_path(path));
}

std::optional<double> EngineNode::number() const noexcept {
    if (kind != EngineNodeKind::scalar || text.empty() || text.front() == '(' || text.front() == '/' ||
        text == "true" || text == "false") {
        return std::nullopt;
    }
    return read_number_text(text);
}

std::optional<std::int64_t> EngineNode::integer() const noexcept {
    if (kind != EngineNodeKind::scalar || text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // Stricter than number: 5.0 and +5 give no value, nor does anything beyond 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> EngineNode::boolean() const noexcept {
    if (kind != EngineNodeKind::scalar) {
        return std::nullopt;
    }
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

bool EngineNode::is_nil() const noexcept {
    return kind == EngineNodeKind::scalar && text == "/nil";
}

std::optional<std::string> EngineNode::name() const {
    if (kind != EngineNodeKind::scalar || text.size() < 2 || text.front() != '/') {
        return std::nullopt;
    }
    return text.substr(1);
}

std::optional<std::string> EngineNode::string_utf8() const {
    if (kind != EngineNodeKind::scalar || text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return std::nullopt;
    }
    const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
    std::string bytes;
    bytes.reserve(inner.size());
    // Escapes must be undone before the UTF-16 is decoded, because engine_string escapes single
    // bytes: an opening parenthesis is the unit 00 28 and is stored as 00 5C 28.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            ++i;
        }
        bytes += inner[i];
    }
    // Without the FE FF mark the bytes are returned as they are, with no conversion.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFE ||
        static_cast<unsigned char>(bytes[1]) != 0xFF) {
        return bytes;
    }
    std::vector<std::uint16_t> units;
    units.reserve((bytes.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                   static_cast<unsigned char>(bytes[i + 1])));
    }
    return utf16_units_to_utf8(units);
}

std::optional<EngineNode> parse_engine_data(std::string_view text, bool bare) {
    EngineNode root;
    Parser parser(text);
    if (!(bare ? parser.parse_bare(root) : parser.parse_full(root))) {
        return std::nullopt;
    }
    return root;
}

std::optional<EngineNode> parse_engine_data(std::span<const std::uint8_t> bytes, bool bare) {
    return parse_engine_data(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), bare);
}

std::string serialize_engine_data(const EngineNode& root, bool bare) {
    std::string out;
    // The flag must match the one used for parsing if the text is to come out the same. Bare mode
    // leaves out the outer brackets and root.before; a root that is not a dictionary is written in
    // full regardless.
    if (bare && root.kind == EngineNodeKind::dict) {
        write_entries(out, root);
        out += root.before_close;
    } else {
        write_node(out, root);
    }
    out += root.after;
    return out;
}

std::vector<std::uint8_t> serialize_engine_data_bytes(const EngineNode& root, bool bare) {
    const std::string text = serialize_engine_data(root, bare);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string engine_number_text(double value) {
    // The limit is half a unit of the fifth decimal; smaller values would print as zeros, with a
    // minus sign if negative.
    if (!std::isfinite(value) || std::fabs(value) < 0.000005) {
        return "0.0";
    }
    // Wide enough for every finite double in fixed notation.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    (void)error;
    std::string text(buffer, end);
    // Zeros are dropped down to one decimal, then the 0 before the point goes: 12 gives 12.0, 0.5
    // gives .5 and -0.25 gives -.25.
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    if (text.starts_with("0.")) {
        text.erase(0, 1);
    } else if (text.starts_with("-0.")) {
        text.erase(1, 1);
    }
    return text;
}

EngineNode engine_number(double value) {
    return scalar_node(engine_number_text(value));
}

EngineNode engine_integer(long long value) {
    return scalar_node(std::to_string(value));
}

EngineNode engine_bool(bool value) {
    return scalar_node(value ? "true" : "false");
}

EngineNode engine_name(std::string_view name) {
    // The name is written verbatim after the slash, so it must not hold a character that ends a
    // bare token.
    std::string text = "/";
    text += name;
    return scalar_node(std::move(text));
}

EngineNode engine_nil() {
    return scalar_node("/nil");
}

EngineNode engine_string(std::string_view utf8) {
    const std::vector<std::uint16_t> units = utf8_to_utf16(utf8);
    std::string text;
    text.reserve(4 + units.size() * 2);
    text += '(';
    text += '\xFE';
    text += '\xFF';
    // The two bytes of a unit are escaped separately: A( becomes FE FF 00 41 00 5C 28 between the
    // parentheses.
    const auto append_byte = [&text](unsigned value) {
        const char c = static_cast<char>(value);
        if (c == '(' || c == ')' || c == '\\') {
            text += '\\';
        }
        text += c;
    };
    for (const std::uint16_t unit : units) {
        append_byte(unit >> 8);
        append_byte(unit & 0xFFu);
    }
    text += ')';
    return scalar_node(std::move(text));
}

EngineNode engine_dict() {
    return container_node(EngineNodeKind::dict);
}

EngineNode engine_list() {
    return container_node(EngineNodeKind::list);
}

EngineNode engine_dict_of(std::initializer_list<std::pair<std::string_view, EngineNode>> entries) {
    EngineNode dict = engine_dict();
    // The elements of an initializer list are const, so the values are copied. A repeated key
    // keeps its first position but takes the last value.
    for (const auto& [key, value] : entries) {
        dict.set(key, value);
    }
    return dict;
}

EngineNode engine_list_of(std::initializer_list<EngineNode> items) {
    EngineNode list = engine_list();
    list.items.assign(items.begin(), items.end());
    return list;
}

}  // namespace velmor::psd
