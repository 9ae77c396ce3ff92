/*
 * Writes an object tree as PDF syntax by appending to one string. Arrays and dictionaries recurse
 * through serialize_object, while a reference is written as its two numbers and not followed, so
 * objects that refer to each other cannot cause endless recursion.
 */
#include "formats/pdf/pdf_serializer.h"

#include "formats/pdf/pdf_lexer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace velmor::pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_integer(std::int64_t value, std::string& out) {
    // The longest 64-bit value, -9223372036854775808, has 20 characters, so the conversion cannot
    // run out of room and its error code needs no check.
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void append_hex_byte(std::uint8_t byte, std::string& out) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

void append_name(std::string_view bytes, std::string& out) {
    out.push_back('/');
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Bytes that would end the name or are not printable ASCII are escaped, and so is '#',
        // which would otherwise read as the start of an escape: "A B#" becomes "/A#20B#23".
        if (byte < 0x21 || byte > 0x7E || byte == '#' || is_delimiter(byte)) {
            out.push_back('#');
            append_hex_byte(byte, out);
        } else {
            out.push_back(c);
        }
    }
}

void append_dictionary(const Dictionary& map, std::string& out) {
    out += "<<";
    for (const auto& [key, value] : map) {
        out.push_back('\n');
        append_name(key, out);
        out.push_back(' ');
        serialize_object(value, out);
    }
    out += "\n>>";
}

}  // namespace

std::string pdf_real_text(double value) {
    const double magnitude = std::fabs(value);
    // The bound also keeps the conversion to a 64-bit integer below in range.
    if (!std::isfinite(value) || magnitude > 1e15) {
        return "0";
    }
    auto whole = static_cast<std::int64_t>(std::floor(magnitude));
    auto fraction = static_cast<std::int64_t>(std::round((magnitude - static_cast<double>(whole)) * 1e9));
    // Rounding can reach a full unit: 0.9999999999 gives 1,000,000,000 billionths, which is
    // carried and written as "1".
    if (fraction >= 1'000'000'000) {
        whole += 1;
        fraction = 0;
    }
    std::string text;
    append_integer(whole, text);
    if (fraction != 0) {
        std::array<char, 9> digits{};
        // Filling from the right keeps the leading zeros: 2.05 has the fraction 50000000, stored
        // as "050000000" and trimmed to "05".
        for (int i = 8; i >= 0; --i) {
            digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        std::size_t length = digits.size();
        while (length > 0 && digits[length - 1] == '0') {
            --length;
        }
        text.push_back('.');
        text.append(digits.data(), length);
    }
    // Comparing the text catches values that rounded away: -0.0000000001 is written "0", not "-0".
    if (value < 0 && text != "0") {
        text.insert(text.begin(), '-');
    }
    return text;
}

void serialize_object(const Object& object, std::string& out) {
    switch (object.kind()) {
    case Object::Kind::null:
        out += "null";
        break;
    case Object::Kind::boolean:
        out += object.boolean().value_or(false) ? "true" : "false";
        break;
    case Object::Kind::integer:
        append_integer(object.integer(), out);
        break;
    case Object::Kind::real:
        out += pdf_real_text(object.number());
        break;
    case Object::Kind::name:
        append_name(object.name(), out);
        break;
    case Object::Kind::string:
        // Hexadecimal needs no escapes for parentheses, backslashes or binary bytes: "A(" becomes
        // <4128>.
        out.push_back('<');
        for (const char c : object.string()) {
            append_hex_byte(static_cast<std::uint8_t>(c), out);
        }
        out.push_back('>');
        break;
    case Object::Kind::array:
        if (const Array* items = object.array()) {
            out.push_back('[');
            for (const Object& item : *items) {
                out.push_back(' ');
                serialize_object(item, out);
            }
            out += " ]";
        } else {
            out += "null";
        }
        break;
    case Object::Kind::dictionary:
    case Object::Kind::stream:
        if (const Dictionary* map = object.dictionary()) {
            append_dictionary(*map, out);
        } else {
            // Something has to be written, or a dictionary entry would be left with a key and no
            // value.
            out += "null";
        }
        break;
    case Object::Kind::reference: {
        const Reference reference = *object.reference();
        append_integer(reference.number, out);
        out.push_back(' ');
        append_integer(reference.generation, out);
        out += " R";
        break;
    }
    }
}

std::string serialized_dictionary(const Dictionary& map) {
    std::string out;
    append_dictionary(map, out);
    return out;
}

}  // namespace velmor::pdf
