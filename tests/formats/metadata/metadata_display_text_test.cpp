// Base64 inside metadata, the raw XMP page's text and the generators' text keys.

#include "formats/metadata/metadata_display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Turns the decoded bytes into a string, so that the tables can list plain literals as expected
// results.
std::string decoded(std::string_view text) {
    const std::vector<std::uint8_t> bytes = decode_base64(text);
    return {bytes.begin(), bytes.end()};
}

// The span only views the caller's characters, which must live until the call returns.
std::string shown(std::string_view packet) {
    return xmp_display_text(std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()));
}

TEST(DecodeBase64, AlphabetsPaddingAndSkippedCharacters) {
    // Decoding ends at the first '=', so "TWE=TWFu" gives only "Ma". A single leftover character
    // holds 6 bits, less than a byte, and is dropped. '-' and '_' mean the same as '+' and '/',
    // and whitespace or a byte like 0x80 is skipped.
    const std::pair<std::string, std::string> cases[] = {
        {"TWFu", "Man"},   {"TWE", "Ma"},        {"TW==", "M"},        {"TWE=TWFu", "Ma"},
        {"T", ""},         {"TWFuT", "Man"},     {"", ""},             {"TW\r\nFu", "Man"},
        {"-_8", "\xFB\xFF"}, {"+/8", "\xFB\xFF"}, {"T W\tF u\x80", "Man"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(decoded(in), out) << in;
    }
    std::string plain;
    for (int i = 0; i < 300; ++i) {
        plain += static_cast<char>('A' + i % 26);
    }
    plain.resize(plain.size() / 4 * 4);
    std::string wrapped;
    // 300 characters make three lines of 76 and one of 72. The line breaks must not change the
    // result.
    for (std::size_t i = 0; i < plain.size(); i += 76) {
        wrapped += plain.substr(i, 76) + "\n";
    }
    EXPECT_EQ(decoded(wrapped), decoded(plain));
}

TEST(XmpDisplayText, PaddingBeforeTheTrailerGoes) {
    const std::string header = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";
    const std::string body = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    const std::string trailer = "<?xpacket end='w'?>";
    std::string padding;
    // Mimics the usual padding of an XMP packet: spaces with a line break at every hundredth
    // character.
    for (int i = 0; i < 2048; ++i) {
        padding += i % 100 == 99 ? '\n' : ' ';
    }
    // Padding before the trailer shrinks to one line break, or to nothing if no text comes before
    // it. Spaces and NULs after the trailer go too; their literal needs an explicit length because
    // of the NULs. Any other text after the trailer, or a processing instruction that is not an
    // end marker, leaves the packet as it was.
    const std::pair<std::string, std::string> cases[] = {
        {header + body + padding + trailer, header + body + "\n" + trailer},
        {header + body + padding + trailer + std::string("\n \0\0", 4), header + body + "\n" + trailer},
        {header + body + trailer + " more", header + body + trailer + " more"},
        {header + body + "<?xpacket end='w'?> x>", header + body + "<?xpacket end='w'?> x>"},
        {trailer + "  ", trailer},
        {"   \n" + trailer, trailer},
        {header + body + "<?xpacket other?>", header + body + "<?xpacket other?>"},
        {"short  ", "short"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(shown(in), out) << in.substr(0, 40);
    }
}

TEST(AiGenerationTextKey, ExactKeysOnly) {
    for (const char* key : {"SDXL", "Dream", "prompt", "workflow", "parameters", "sd-metadata", "invokeai_graph",
                            "fooocus_scheme", "generation_data", "aesthetic_score", "negative_prompt",
                            "invokeai_metadata"}) {
        EXPECT_TRUE(is_ai_generation_text_key(key)) << key;
    }
    // The match is on the whole key with its case: a capital letter, a trailing space, a longer
    // key or a space in place of the underscore is enough to fail.
    for (const char* key : {"Prompt", "Parameters", "prompt ", "workflow_json", "negative prompt", ""}) {
        EXPECT_FALSE(is_ai_generation_text_key(key)) << key;
    }
}

}  // namespace
}  // namespace velmor::metadata
