/*
 * Recovers bytes from base64 text, tidies an XMP packet for display and recognises the text keys
 * of image generators. The functions share no mutable state. Decoding asks base64_symbol about the
 * characters up to the first "=", while the XMP path trims padding twice, once after the trailer
 * and once before it.
 */
#include "formats/metadata/metadata_display_text.h"

#include <array>

namespace velmor::metadata {

namespace {

constexpr std::array<std::string_view, 12> kAiGenerationKeys{
    "SDXL",           "Dream",           "prompt",          "workflow",        "parameters",      "sd-metadata",
    "invokeai_graph", "fooocus_scheme",  "generation_data", "aesthetic_score", "negative_prompt", "invokeai_metadata",
};

bool is_padding(char c) noexcept { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::string_view without_trailing_padding(std::string_view text) noexcept {
    while (!text.empty() && is_padding(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

int base64_symbol(char c) noexcept {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+' || c == '-') {
        return 62;
    }
    if (c == '/' || c == '_') {
        return 63;
    }
    return -1;
}

std::vector<std::uint8_t> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    // Symbols enter six bits at a time and a byte leaves once eight are pending. "TWE=" gives 19,
    // 22 and 4: after two symbols 12 bits yield 0x4D and leave 4, the third makes 10 and yields
    // 0x61. The last 2 bits are dropped.
    std::uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        const int symbol = base64_symbol(c);
        if (symbol < 0) {
            continue;
        }
        accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(symbol)) & 0xFFFFFFu;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> pending));
        }
    }
    return out;
}

std::string xmp_display_text(std::span<const std::uint8_t> packet) {
    const std::string_view text =
        without_trailing_padding(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()));
    if (text.size() <= 8) {
        return std::string(text);
    }
    // Searched from the end because the packet header begins with the same text. A hit at 0 is the
    // opening of the text itself, so no body stands before it.
    const std::size_t start = text.rfind("<?xpacket");
    if (start == std::string_view::npos || start == 0) {
        return std::string(text);
    }
    const std::string_view trailer = text.substr(start);
    // The only ">" of the trailer must be its last character; if more markup follows, the text is
    // returned with its inner padding kept.
    const bool accepted = trailer.find("end=") != std::string_view::npos &&
                          trailer.find('>') == trailer.size() - 1 && trailer.ends_with("?>");
    if (!accepted) {
        return std::string(text);
    }
    const std::string_view body = without_trailing_padding(text.substr(0, start));
    if (body.empty()) {
        return std::string(trailer);
    }
    std::string out;
    out.reserve(body.size() + 1 + trailer.size());
    out.append(body).append(1, '\n').append(trailer);
    return out;
}

bool is_ai_generation_text_key(std::string_view key) noexcept {
    for (const std::string_view known : kAiGenerationKeys) {
        if (key == known) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::metadata
