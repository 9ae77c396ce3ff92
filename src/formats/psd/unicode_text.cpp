/*
 * Converts text between UTF-8 and UTF-16 without rejecting any input; no state is kept between
 * calls. One function goes from UTF-8 to units, and the two decoders go back, both building their
 * output through append_utf8. The decoders differ on purpose: one keeps zero units and marks a
 * broken surrogate with U+FFFD, the other drops zeros and writes a question mark.
 */
#include "formats/psd/unicode_text.h"

#include "formats/psd/unicode_text_p.h"

namespace velmor::psd {

std::vector<std::uint16_t> utf8_to_utf16(std::string_view text) {
    std::vector<std::uint16_t> out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])); };
    while (i < size) {
        const std::uint32_t b0 = byte(i);
        const std::size_t left = size - i - 1;
        if (b0 < 0x80) {
            out.push_back(static_cast<std::uint16_t>(b0));
            i += 1;
        } else if (b0 >= 0xC0 && b0 <= 0xDF && left >= 1) {
            out.push_back(static_cast<std::uint16_t>(((b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F)));
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF && left >= 2) {
            out.push_back(static_cast<std::uint16_t>(((b0 & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                                     (byte(i + 2) & 0x3F)));
            i += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF7 && left >= 3) {
            const std::uint32_t cp = ((b0 & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                                     ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
            // Overlong sequences such as F0 80 80 80 decode below 0x10000 and must skip the pair,
            // since the subtraction would wrap. F0 9F 98 80 gives 0x1F600, hence D83D and DE00;
            // the low half can use cp directly because 0x10000 has its low ten bits clear.
            if (cp >= 0x10000) {
                out.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<std::uint16_t>(cp));
            }
            i += 4;
        } else {
            // Only one byte is consumed, so what follows is examined afresh: a text ending in E2
            // 82 gives two question marks.
            out.push_back(0x3F);
            i += 1;
        }
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16_units_to_utf8(std::span<const std::uint16_t> units) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_utf8(out, unit);
        } else if (unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i keeps
            // the low half from being decoded again as a lone surrogate.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else {
            append_utf8(out, kReplacement);
        }
    }
    return out;
}

void append_utf16_be_as_utf8(std::span<const std::uint8_t> units, std::string& out) {
    const std::size_t count = units.size() / 2;
    const auto unit_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>((units[2 * i] << 8) | units[2 * i + 1]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unit_at(i);
        if (unit == 0) {
            continue;
        }
        // A high surrogate without its low half, also as the last unit, is "?": kept as it is, it would be
        // written back before the terminator and read as "?" next time, so the text would change on every save.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 == count) {
            out.push_back('?');
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The next unit is consumed even when it is no low surrogate, so D83D 0041 gives one
            // question mark and no A. Reading it stays in bounds because a high surrogate in last
            // place was handled above.
            const std::uint32_t low = unit_at(++i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                out.push_back('?');
            }
            continue;
        }
        append_utf8(out, unit);
    }
}

}  // namespace velmor::psd
