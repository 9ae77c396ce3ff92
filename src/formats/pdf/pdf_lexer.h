#pragma once

// The tolerant reader of PDF syntax: file bodies, object streams and content
// streams, token by token or object by object. It never fails on malformed
// input: unterminated strings, arrays and dictionaries end at the end of the
// data, junk inside containers is skipped, nesting deeper than 256 arrays and
// dictionaries yields empty containers, and unknown words come back as
// keyword tokens for the caller to judge. Only exhausted memory raises.

#include "formats/pdf/pdf_object.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::pdf {

// The character classes of PDF syntax.
[[nodiscard]] constexpr bool is_whitespace(std::uint8_t byte) noexcept {
    return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}
[[nodiscard]] constexpr bool is_delimiter(std::uint8_t byte) noexcept {
    return byte == '%' || byte == '(' || byte == ')' || byte == '/' || byte == '<' || byte == '>' || byte == '[' ||
           byte == ']' || byte == '{' || byte == '}';
}
[[nodiscard]] constexpr bool is_regular(std::uint8_t byte) noexcept {
    return !is_whitespace(byte) && !is_delimiter(byte);
}

// The name bytes with "#xx" escapes resolved; a "#" not followed by two
// hexadecimal digits stays as it is.
[[nodiscard]] std::string decode_name(std::string_view raw);

// Borrows the bytes and owns nothing; callers fill the members in directly
// (pos where reading starts, depth 0). Streams are recorded by offset, never
// copied. Not thread-safe; a Lexer per reader.
struct Lexer {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    int depth = 0;  // open arrays and dictionaries

    // An object (`keyword` empty), or a keyword or punctuation such as "R",
    // "endobj", "stream", "]", ">>" or a content operator (`value` null). An
    // object header "12 0 obj" has the keyword "obj" and the Reference 12 0
    // as its value.
    struct Token {
        Object value;
        std::string keyword;
    };

    void skip_whitespace_and_comments() noexcept;
    // The next token, or no value at the end of the data.
    [[nodiscard]] std::optional<Token> next();
    // The next object, skipping stray keywords and object headers; null at
    // the end of the data and before a "]" or ">>" (left for the enclosing
    // container).
    [[nodiscard]] Object next_object();

    // The steps of next(), each entered with `pos` on the construct's first
    // byte ("(", "<", "/", "[", the first "<" of "<<", the number's first byte).
    [[nodiscard]] Object read_literal_string();
    [[nodiscard]] Object read_hex_string();
    [[nodiscard]] Object read_name();
    [[nodiscard]] Object read_array();
    [[nodiscard]] Object read_dictionary_or_stream();
    [[nodiscard]] Token read_number_or_reference();
};

}  // namespace velmor::pdf
