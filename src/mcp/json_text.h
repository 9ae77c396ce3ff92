#pragma once

#include <QByteArray>
#include <QByteArrayView>

// JSON text written straight from UTF-8 bytes, byte for byte what Qt's
// compact JSON writer gives for the same string, without a detour through
// QString.
namespace velmor::ui {

// Appends `utf8`, which must be valid UTF-8, as a quoted JSON string: '"' and
// '\' escaped, control characters as \b, \f, \n, \r, \t or \u00XX, every
// other byte as it is.
void append_json_string(QByteArray& out, QByteArrayView utf8);

}  // namespace velmor::ui
