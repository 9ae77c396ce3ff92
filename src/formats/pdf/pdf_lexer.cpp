/*
 * Turns PDF bytes into Objects and keyword tokens by recursive descent over one shared cursor,
 * `pos`. next() skips blanks and comments, picks a reader by the first byte, and each reader
 * leaves `pos` just past what it took. Arrays call back into next() and dictionaries into
 * next_object(), with `depth` counting the open containers. Numbers look ahead for "R" or "obj"
 * and rewind when neither follows. `pos` must not exceed `size`, since the remaining length is
 * computed as the unsigned `size - pos`.
 */
#include "formats/pdf/pdf_lexer.h"

#include "formats/pdf/pdf_number_text_p.h"

#include <charconv>
#include <cstring>

namespace velmor::pdf {

namespace {

// Bounds the recursion from next() into a container reader and back, which would otherwise use
// call stack for every nested bracket. With `depth` starting at 0, the 256th open container is
// still read and the 257th comes back empty.
constexpr int kMaxDepth = 256;

// Gives -1 for a byte that is no hexadecimal digit; callers test the sign.
int hex_value(std::uint8_t byte) noexcept {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

bool is_digit(std::uint8_t byte) noexcept { return byte >= '0' && byte <= '9'; }

}  // namespace

std::string decode_name(std::string_view raw) {
    std::string name;
    name.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must lie inside the view: in "A#42" `i` is 1 and `i + 2` is 3, the last
        // index, so the result is "AB", while "A#4" keeps its "#".
        if (raw[i] == '#' && i + 2 < raw.size()) {
            const int high = hex_value(static_cast<std::uint8_t>(raw[i + 1]));
            const int low = hex_value(static_cast<std::uint8_t>(raw[i + 2]));
            if (high >= 0 && low >= 0) {
                name.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        name.push_back(raw[i]);
    }
    return name;
}

void Lexer::skip_whitespace_and_comments() noexcept {
    while (pos < size) {
        const std::uint8_t byte = data[pos];
        if (is_whitespace(byte)) {
            ++pos;
        } else if (byte == '%') {
            // Stops on the line end without taking it; the outer loop then skips that byte as
            // whitespace.
            while (pos < size && data[pos] != '\r' && data[pos] != '\n') {
                ++pos;
            }
        } else {
            return;
        }
    }
}

std::optional<Lexer::Token> Lexer::next() {
    skip_whitespace_and_comments();
    if (pos >= size) {
        return std::nullopt;
    }
    const std::uint8_t byte = data[pos];
    // Tells "<<" from "<" and ">>" from ">"; the bounds test comes first so that the last byte of
    // the data is never looked past.
    const bool doubled = pos + 1 < size && data[pos + 1] == byte;
    switch (byte) {
    case '(':
        return Token{read_literal_string(), {}};
    case ')':
        // A stray closer is still consumed and handed back as a keyword, so a caller looping on
        // next() makes progress.
        ++pos;
        return Token{{}, ")"};
    case '/':
        return Token{read_name(), {}};
    case '<':
        return Token{doubled ? read_dictionary_or_stream() : read_hex_string(), {}};
    case '>':
        pos += doubled ? 2 : 1;
        return Token{{}, doubled ? ">>" : ">"};
    case '[':
        return Token{read_array(), {}};
    case ']':
    case '{':
    case '}':
        ++pos;
        return Token{{}, std::string(1, static_cast<char>(byte))};
    default:
        break;
    }
    if (byte == '+' || byte == '-' || byte == '.' || is_digit(byte)) {
        return read_number_or_reference();
    }
    const std::size_t start = pos;
    while (pos < size && is_regular(data[pos])) {
        ++pos;
    }
    if (pos == start) {
        // A delimiter the table above does not name ("%" is skipped as a
        // comment before): taken as one byte so that reading moves on.
        ++pos;
    }
    const std::string_view word(reinterpret_cast<const char*>(data + start), pos - start);
    if (word == "true") {
        return Token{Object(true), {}};
    }
    if (word == "false") {
        return Token{Object(false), {}};
    }
    // The token for "null" has a null value just as a keyword token does; only the empty `keyword`
    // marks it as an object.
    if (word == "null") {
        return Token{Object(), {}};
    }
    return Token{{}, std::string(word)};
}

Object Lexer::next_object() {
    while (true) {
        const std::size_t start = pos;
        std::optional<Token> token = next();
        if (!token) {
            return {};
        }
        if (token->keyword.empty()) {
            return std::move(token->value);
        }
        if (pos == start) {
            return {};
        }
        // Rewinds so that the enclosing container's loop meets its own closer. In "<</A >>" the
        // key A gets null and the dictionary still ends properly.
        if (token->keyword == "]" || token->keyword == ">>") {
            pos = start;
            return {};
        }
    }
}

Object Lexer::read_literal_string() {
    ++pos;  // "("
    std::string bytes;
    // Unescaped parentheses nest: for "(a(b)c)" the level runs 1, 2, 1, 0 and the bytes are
    // "a(b)c".
    int level = 1;
    while (pos < size) {
        const std::uint8_t byte = data[pos++];
        if (byte == '(') {
            ++level;
            bytes.push_back('(');
        } else if (byte == ')') {
            if (--level == 0) {
                break;
            }
            bytes.push_back(')');
        } else if (byte == '\\') {
            if (pos >= size) {
                break;
            }
            const std::uint8_t escaped = data[pos++];
            switch (escaped) {
            // A backslash before a line end continues the string on the next line and adds no
            // byte; CR LF counts as one line end.
            case '\n':
                break;
            case '\r':
                if (pos < size && data[pos] == '\n') {
                    ++pos;
                }
                break;
            case 'n':
                bytes.push_back('\n');
                break;
            case 'r':
                bytes.push_back('\r');
                break;
            case 't':
                bytes.push_back('\t');
                break;
            case 'b':
                bytes.push_back('\b');
                break;
            case 'f':
                bytes.push_back('\f');
                break;
            default:
                if (escaped >= '0' && escaped <= '7') {
                    unsigned value = escaped - '0';
                    // Takes at most three octal digits in all, so "\0533" is 5 * 8 + 3 = 43, a
                    // "+", followed by a plain "3". Three digits can exceed a byte: "\777" is 511
                    // and the mask below leaves 255.
                    for (int extra = 0; extra < 2 && pos < size && data[pos] >= '0' && data[pos] <= '7'; ++extra) {
                        value = value * 8 + (data[pos++] - '0');
                    }
                    bytes.push_back(static_cast<char>(value & 0xFF));
                } else {
                    // Any other escaped byte stands for itself. This covers the escaped
                    // parentheses and backslash, which therefore never touch `level`.
                    bytes.push_back(static_cast<char>(escaped));
                }
                break;
            }
        } else {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    return Object(Object::String{std::move(bytes)});
}

Object Lexer::read_hex_string() {
    ++pos;  // "<"
    std::string bytes;
    // Holds the first digit of a pair, or -1 while none is waiting.
    int high = -1;
    while (pos < size) {
        const std::uint8_t byte = data[pos++];
        if (byte == '>') {
            break;
        }
        const int value = hex_value(byte);
        // Whitespace and junk between digits are passed over without disturbing a pending first
        // digit.
        if (value < 0) {
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
    // An odd last digit is completed with a zero: "<48656>" gives the bytes 48, 65 and 60 in
    // hexadecimal.
    if (high >= 0) {
        bytes.push_back(static_cast<char>(high * 16));
    }
    return Object(Object::String{std::move(bytes)});
}

Object Lexer::read_name() {
    ++pos;  // "/"
    const std::size_t start = pos;
    while (pos < size && is_regular(data[pos])) {
        ++pos;
    }
    // Escapes are decoded only after the end of the name is found, so an escaped delimiter or
    // space stays part of it. A lone "/" gives an empty name.
    return Object(Object::Name{decode_name({reinterpret_cast<const char*>(data + start), pos - start})});
}

Object Lexer::read_array() {
    ++pos;  // "["
    if (depth >= kMaxDepth) {
        return Object(Array{});
    }
    ++depth;
    Array items;
    while (true) {
        skip_whitespace_and_comments();
        if (pos >= size) {
            break;
        }
        if (data[pos] == ']') {
            ++pos;
            break;
        }
        const std::size_t start = pos;
        std::optional<Token> token = next();
        if (!token || pos == start) {
            break;
        }
        // Stray keywords are dropped, but a literal "null" has an empty `keyword` and is kept, so
        // later items hold their positions.
        if (token->keyword.empty()) {
            items.push_back(std::move(token->value));
        }
    }
    --depth;
    return Object(std::move(items));
}

Object Lexer::read_dictionary_or_stream() {
    pos += 2;  // "<<"
    if (depth >= kMaxDepth) {
        return Object(Dictionary{});
    }
    ++depth;
    Dictionary entries;
    bool closed = false;
    while (true) {
        skip_whitespace_and_comments();
        if (pos >= size) {
            break;
        }
        if (data[pos] == '/') {
            Object key = read_name();
            Object value = next_object();
            // The first of duplicate keys wins, as try_emplace leaves an existing entry alone:
            // "<</A 1 /A 2>>" keeps 1.
            entries.try_emplace(std::string(key.name()), std::move(value));
        } else if (data[pos] == '>' && pos + 1 < size && data[pos + 1] == '>') {
            pos += 2;
            closed = true;
            break;
        } else {
            // Whatever stands where a key should is read as one token and discarded, a nested
            // container as a whole. In "<</A 1 2 /B 3>>" the 2 is dropped and B is still found.
            const std::size_t start = pos;
            (void)next();
            if (pos == start) {
                ++pos;
            }
        }
    }
    --depth;
    if (!closed) {
        return Object(std::move(entries));
    }
    // Remembered because the search for "stream" may cross whitespace and comments that must stay
    // unread when the word is not there.
    const std::size_t after_close = pos;
    skip_whitespace_and_comments();
    if (size - pos >= 6 && std::memcmp(data + pos, "stream", 6) == 0) {
        pos += 6;
        if (pos < size && data[pos] == '\r') {
            ++pos;
        }
        if (pos < size && data[pos] == '\n') {
            ++pos;
        }
        RawStream stream;
        stream.dictionary = std::move(entries);
        // Reading stops at the first data byte, after an optional CR and LF. Whoever reads on must
        // first move `pos` past the data, or its bytes are taken for syntax.
        stream.data_offset = pos;
        return Object(std::move(stream));
    }
    pos = after_close;
    return Object(std::move(entries));
}

// Reads one number, then tentatively a second and an "R" or "obj". "12 0 R" becomes Reference 12
// 0, while "12 0 5" gives the integer 12 and leaves the rest for later calls.
Lexer::Token Lexer::read_number_or_reference() {
    const std::size_t start = pos;
    while (pos < size && is_regular(data[pos])) {
        ++pos;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + start), pos - start);
    const std::optional<std::int64_t> first = detail::parse_whole_integer(text);
    // Reals, integers beyond 64 bits and numbers with a tail come here. The whole word is consumed
    // either way, so "12abc" gives the real 12 and no keyword "abc".
    if (!first) {
        return Token{Object(detail::parse_real_prefix(text)), {}};
    }
    const std::size_t after_first = pos;
    // Undoes the lookahead, so the second number and what follows are read again as tokens of
    // their own.
    const auto plain_integer = [&]() {
        pos = after_first;
        return Token{Object(*first), {}};
    };
    if (*first < 0) {
        return plain_integer();
    }
    skip_whitespace_and_comments();
    const std::size_t second_start = pos;
    while (pos < size && is_regular(data[pos])) {
        ++pos;
    }
    const std::optional<std::int64_t> second = detail::parse_whole_integer(
        {reinterpret_cast<const char*>(data + second_start), pos - second_start});
    // A delimiter right after the blanks leaves the second text empty, which parses to no value
    // and ends up here too.
    if (!second || *second < 0) {
        return plain_integer();
    }
    skip_whitespace_and_comments();
    if (pos >= size) {
        return plain_integer();
    }
    const Reference reference{static_cast<std::uint32_t>(*first), static_cast<std::uint16_t>(*second)};
    // "R" must stand alone: in "0 0 RG" the "G" is a regular byte, so the zeros stay integers and
    // "RG" comes back as a keyword.
    if (data[pos] == 'R' && (pos + 1 == size || !is_regular(data[pos + 1]))) {
        ++pos;
        return Token{Object(reference), {}};
    }
    // No separator is needed after the word, so "1 0 obj<<" is recognized and `pos` stops on the
    // "<<".
    if (size - pos >= 3 && std::memcmp(data + pos, "obj", 3) == 0) {
        pos += 3;
        return Token{Object(reference), "obj"};
    }
    return plain_integer();
}

}  // namespace velmor::pdf
