/*
 * Copies a UTF-8 string into a JSON literal in one pass: runs of bytes that need no escape are
 * appended whole, and a quote, backslash or control byte ends the run and is written as its
 * escape.
 */
#include "mcp/json_text.h"

namespace velmor::ui {

void append_json_string(QByteArray& out, QByteArrayView utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for both quotes and a guess of one extra byte in eight; more escapes only make the
    // array grow again.
    out.reserve(out.size() + utf8.size() + utf8.size() / 8 + 2);
    out.append('"');
    qsizetype plain = 0;  // start of the bytes not yet copied
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(utf8.data() + plain, at - plain);
        plain = at + 1;
        out.append('\\');
        switch (byte) {
            case '"':
                out.append('"');
                break;
            case '\\':
                out.append('\\');
                break;
            case '\b':
                out.append('b');
                break;
            case '\f':
                out.append('f');
                break;
            case '\n':
                out.append('n');
                break;
            case '\r':
                out.append('r');
                break;
            case '\t':
                out.append('t');
                break;
            default: {
                const char code[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
                out.append(code, sizeof(code));
                break;
            }
        }
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
    out.append('"');
}

}  // namespace velmor::ui
