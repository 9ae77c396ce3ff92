#pragma once

// PDF syntax out of objects: what the passes that rewrite saved PDF files
// append. The text never depends on the process locale; parsing it with the
// Lexer gives the object back (a real with no fraction comes back as an
// integer, a stream as its dictionary). Pure; any thread.

#include "formats/pdf/pdf_object.h"

#include <string>

namespace velmor::pdf {

// The PDF text of a real: at most nine decimals, no exponent, trailing zeros
// dropped; "0" for NaN, infinities and magnitudes above 1e15; no sign on a
// value written as 0.
[[nodiscard]] std::string pdf_real_text(double value);

// Appends the object's syntax: strings as upper-case hexadecimal, names with
// "#xx" escapes, dictionaries one entry per line in key order, a stream as
// its dictionary alone, a container alternative without a container as "null".
void serialize_object(const Object& object, std::string& out);

// The syntax of a dictionary holding a copy of the map.
[[nodiscard]] std::string serialized_dictionary(const Dictionary& map);

}  // namespace velmor::pdf
