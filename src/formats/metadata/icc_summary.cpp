/*
 * Turns an ICC profile's fixed header and the text tags in its tag table into readable UTF-8
 * strings. The header fields are filled first, so a maker or model tag found later replaces a
 * signature that is already in place. Offsets and lengths taken from the tag table are checked in
 * icc_text_tag before a text decoder sees the bytes. The small integer and signature readers check
 * nothing and rely on their callers for the range. A text that cannot be located or decoded
 * becomes an empty string and does not fail the summary.
 */
#include "formats/metadata/icc_summary.h"

#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_text_p.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmor::metadata {

namespace {

// The 128-byte header plus the four-byte tag count that follows it, so the first tag entry starts
// at byte 132.
constexpr std::size_t kHeaderSize = 132;
constexpr std::uint32_t kMaxTags = 512;
constexpr std::uint32_t kMaxRecords = 256;

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

// The caller must guarantee four bytes at the given position. Unprintable bytes are dropped and
// trailing spaces trimmed, so "RGB " becomes "RGB" and four zero bytes give an empty string.
std::string signature_text(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::string text;
    for (std::size_t i = at; i < at + 4; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) {
            text += static_cast<char>(bytes[i]);
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Pads with zeros up to the given width and never shortens: 7 at width 2 gives "07", while 123 at
// width 2 stays "123".
std::string two_digits(unsigned value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return text;
}

std::string legacy_text(std::span<const std::uint8_t> bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) {
        --end;
    }
    return legacy_text_to_utf8(bytes.first(end));
}

// UTF-8 needs a second byte above 7 bits and a third above 11. For example 0x00E9 becomes C3 A9.
void append_unit(std::string& out, std::uint32_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Picks the first record whose language starts with "en", or else the first record of the table.
// The minimum of 28 bytes is the 16-byte prefix plus one 12-byte record, which makes the first
// record readable without a further check.
std::string mluc_text(std::span<const std::uint8_t> tag) {
    if (tag.size() < 28) {
        return {};
    }
    const std::uint32_t count = u32(tag, 8);
    const std::uint32_t record_size = u32(tag, 12);
    if (count == 0 || record_size < 12) {
        return {};
    }
    const auto english = [&](std::size_t record) { return tag[record] == 'e' && tag[record + 1] == 'n'; };
    std::size_t chosen = 16;
    if (!english(16) && count != 1) {
        const std::uint32_t last = std::min(count, kMaxRecords);
        for (std::uint32_t index = 1; index < last; ++index) {
            // Computed in 64 bits because a record size near the 32-bit limit times the index
            // would wrap and pass the bounds test below.
            const std::uint64_t record = 16 + static_cast<std::uint64_t>(index) * record_size;
            if (record + record_size > tag.size()) {
                break;
            }
            if (english(static_cast<std::size_t>(record))) {
                chosen = static_cast<std::size_t>(record);
                break;
            }
        }
    }
    const std::uint32_t length = u32(tag, chosen + 4);
    const std::uint32_t offset = u32(tag, chosen + 8);
    // The offset counts from the start of the tag, not from the record. It is tested first so that
    // the subtraction cannot wrap.
    if (offset > tag.size() || length > tag.size() - offset || length < 2) {
        return {};
    }
    std::string text;
    // The length is in bytes, two for each unit, so an odd last byte is ignored.
    for (std::uint32_t i = 0; i < length / 2; ++i) {
        const std::uint16_t unit = u16(tag, offset + 2 * static_cast<std::size_t>(i));
        if (unit == 0) {
            break;
        }
        append_unit(text, unit);
    }
    return text;
}

std::string icc_text_tag(std::span<const std::uint8_t> bytes, std::uint32_t offset, std::uint32_t length) {
    // Twelve bytes cover the count that a "desc" tag keeps at byte 8, and also keep the
    // subtraction of 12 below from wrapping.
    if (offset > bytes.size() || length > bytes.size() - offset || length < 12) {
        return {};
    }
    const std::span<const std::uint8_t> tag = bytes.subspan(offset, length);
    const std::string type = signature_text(tag, 0);
    if (type == "desc") {
        const std::uint32_t count = u32(tag, 8);
        if (count == 0 || count > length - 12) {
            return {};
        }
        return legacy_text(tag.subspan(12, count));
    }
    if (type == "text") {
        return legacy_text(tag.subspan(8));
    }
    if (type == "mluc") {
        return mluc_text(tag);
    }
    return {};
}

// The codes are compared after signature_text has trimmed them; an unlisted one is returned as it
// stands.
std::string device_class_name(std::string signature) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kClasses{{
        {"mntr", "Display"},
        {"prtr", "Output"},
        {"scnr", "Input"},
        {"spac", "Color space"},
        {"link", "Device link"},
        {"abst", "Abstract"},
        {"nmcl", "Named color"},
    }};
    for (const auto& [code, name] : kClasses) {
        if (signature == code) {
            return std::string(name);
        }
    }
    return signature;
}

}  // namespace

std::optional<IccSummary> summarize_icc(std::span<const std::uint8_t> bytes) {
    // The size test comes first because every fixed header offset used below lies under 132.
    if (bytes.size() < kHeaderSize || signature_text(bytes, 36) != "acsp") {
        return std::nullopt;
    }
    IccSummary summary;
    summary.size = bytes.size();
    // The minor and bug-fix numbers share one byte, a half each: bytes 02 42 give "2.4.2", and 04
    // 30 give "4.3" because a zero last part is left out.
    summary.version = std::to_string(bytes[8]) + "." + std::to_string(bytes[9] >> 4);
    if ((bytes[9] & 0x0F) != 0) {
        summary.version += "." + std::to_string(bytes[9] & 0x0F);
    }
    summary.device_class = device_class_name(signature_text(bytes, 12));
    summary.color_space = signature_text(bytes, 16);
    summary.connection_space = signature_text(bytes, 20);
    summary.manufacturer = signature_text(bytes, 48);
    summary.model = signature_text(bytes, 52);
    summary.creator = signature_text(bytes, 80);
    summary.created = two_digits(u16(bytes, 24), 4) + "-" + two_digits(u16(bytes, 26), 2) + "-" +
                      two_digits(u16(bytes, 28), 2) + " " + two_digits(u16(bytes, 30), 2) + ":" +
                      two_digits(u16(bytes, 32), 2) + ":" + two_digits(u16(bytes, 34), 2);
    summary.rendering_intent = detail::rendering_intent_name(u32(bytes, 64));

    const std::uint32_t count = std::min(u32(bytes, 128), kMaxTags);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = kHeaderSize + 12 * static_cast<std::size_t>(index);
        // A table cut short ends the walk but keeps what earlier entries supplied.
        if (entry + 12 > bytes.size()) {
            break;
        }
        const std::string signature = signature_text(bytes, entry);
        const std::uint32_t offset = u32(bytes, entry + 4);
        const std::uint32_t length = u32(bytes, entry + 8);
        if (signature == "desc") {
            summary.description = icc_text_tag(bytes, offset, length);
        } else if (signature == "cprt") {
            summary.copyright = icc_text_tag(bytes, offset, length);
        } else if (signature == "dmnd" || signature == "dmdd") {
            std::string text = icc_text_tag(bytes, offset, length);
            // An empty tag text must not wipe out the signature already taken from the header.
            if (!text.empty()) {
                (signature == "dmnd" ? summary.manufacturer : summary.model) = std::move(text);
            }
        }
    }
    return summary;
}

}  // namespace velmor::metadata
