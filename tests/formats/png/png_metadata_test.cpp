/*
 * Tests two checks made on PNG bytes: metadata_within_budget limits how much text and profile data
 * may expand to, and chunks_within_file looks for chunks that claim more bytes than the file has.
 * Small helpers assemble files chunk by chunk, with correct lengths and checksums, and the tests
 * then cut or extend them. Both checks also return true for input that is no PNG, so true means no
 * objection, not a valid image.
 */
#include "formats/png/png_metadata.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The content is the letter 'a' repeated, which shrinks to very little, so a small chunk can stand
// for a large expanded size.
Bytes deflated(std::size_t zeros) {
    const Bytes plain(zeros, 'a');
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
    // compress2 replaces the upper bound in size with the length it really wrote; the unused tail
    // is cut off here.
    out.resize(size);
    return out;
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes bytes;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    bytes = bytes + text(std::string(type, 4)) + data;
    // A PNG checksum covers the type and the data but not the length, hence the skipped 4 bytes.
    const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data() + 4, static_cast<uInt>(bytes.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return bytes;
}

// A 1 × 1 PNG with the chunks before and after its image data.
Bytes png(const std::vector<Bytes>& before, const std::vector<Bytes>& after = {}) {
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    file = file + chunk("IHDR", Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    for (const Bytes& c : before) {
        file = file + c;
    }
    file = file + chunk("IDAT", deflated(4));
    for (const Bytes& c : after) {
        file = file + c;
    }
    return file + chunk("IEND", {});
}

TEST(PngMetadata, TextAndProfileChunksAreHeldToTheBudget) {
    constexpr std::uint64_t budget = 1 << 20;
    // The zero ends the keyword. It is added as a character because a string literal would be cut
    // off at it.
    const Bytes key = text(std::string("Comment") + '\0');
    // After the keyword comes the compression method, 0 for deflate, and then the compressed text.
    const Bytes zipped = key + Bytes{0} + deflated(400000);
    // Flag 1 says compressed and 0 is the method; a language and an empty translated keyword, each
    // ended by a zero, come before the text.
    const Bytes international = key + Bytes{1, 0} + text(std::string("en") + '\0' + '\0') + deflated(400000);
    struct Case {
        const char* what;
        Bytes file;
        bool within;
    };
    // The budget is 1048576 bytes. Two texts of 400000 fit and three, at 1200000, do not,
    // whichever side of the image data they are on. Plain text counts with its keyword: 8 bytes
    // plus 1048568 meets the limit exactly and passes, and one more fails. Damaged or overlong
    // chunks pass, as this check judges size alone.
    const std::vector<Case> cases = {
        {"no metadata", png({}), true},
        {"two compressed texts under the budget", png({chunk("zTXt", zipped), chunk("zTXt", zipped)}), true},
        {"three over it", png({chunk("zTXt", zipped), chunk("zTXt", zipped), chunk("zTXt", zipped)}), false},
        {"compressed international text", png({chunk("iTXt", international), chunk("iTXt", international),
                                               chunk("iTXt", international)}),
         false},
        {"plain international text counts as stored",
         png({chunk("iTXt", key + Bytes{0, 0, 0, 0} + Bytes(budget, 'b'))}), false},
        {"plain text counts as stored", png({chunk("tEXt", key + Bytes(budget - key.size(), 'b'))}), true},
        {"one byte more", png({chunk("tEXt", key + Bytes(budget - key.size() + 1, 'b'))}), false},
        {"a colour profile", png({chunk("iCCP", text(std::string("icc") + '\0') + Bytes{0} + deflated(2 << 20))}),
         false},
        {"text after the image data counts too",
         png({chunk("zTXt", zipped)}, {chunk("zTXt", zipped), chunk("zTXt", zipped)}), false},
        {"nothing after the end chunk is read",
         png({}) + chunk("zTXt", zipped) + chunk("zTXt", zipped) + chunk("zTXt", zipped), true},
        {"a chunk longer than the file is left to the decoder",
         Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x7F, 0xFF, 0xFF, 0xFF, 'z', 'T', 'X', 't', 0, 0, 0, 0},
         true},
        {"damaged compressed text", png({chunk("zTXt", key + Bytes{0, 1, 2, 3, 4, 5})}), true},
        {"no PNG", text("GIF89a"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metadata_within_budget(c.file, budget), c.within) << c.what;
    }
}

TEST(PngChunks, OnlyImageDataMayRunPastTheEndOfTheFile) {
    const Bytes key = text(std::string("Comment") + '\0');
    // Takes the file by value, so the caller's copy stays whole. An empty chunk is 12 bytes, so
    // dropping 12 removes exactly the end chunk.
    const auto cut = [](Bytes file, std::size_t drop) {
        file.resize(file.size() - drop);
        return file;
    };
    const Bytes whole = png({chunk("tEXt", key + text("a"))}, {chunk("tEXt", key + text("b"))});
    // After the image data, a text chunk that claims 2 GB.
    const Bytes long_text =
        cut(png({}), 12) + Bytes{0x7A, 0x21, 0x8E, 0x25, 't', 'E', 'X', 't'} + key + chunk("IEND", {});
    // One icon entry holding the PNG.
    const auto icon = [](const Bytes& entry) {
        // The icon's size field is filled from two bytes, low one first, so an entry must stay
        // below 65536 bytes. The 22 is where the entry starts: a 6-byte header plus one 16-byte
        // record.
        const auto size = static_cast<std::uint8_t>(entry.size());
        const auto high = static_cast<std::uint8_t>(entry.size() >> 8);
        return Bytes{0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, size, high, 0, 0, 22, 0, 0, 0} + entry;
    };
    std::ifstream found(VELMOR_TEST_DATA_DIR "/images/png-text-chunk-past-end.png", std::ios::binary);
    const Bytes fuzzed{std::istreambuf_iterator<char>(found), std::istreambuf_iterator<char>()};
    // A missing data file would read as empty and stop the test here.
    ASSERT_EQ(fuzzed.size(), 289u);
    struct Case {
        const char* what;
        Bytes file;
        bool within;
    };
    // Dropping 12 + 6 bytes removes the end chunk, then the 4 checksum bytes and 2 data bytes of
    // the chunk before it. That is accepted when the chunk is image data and refused when it is
    // text.
    const std::vector<Case> cases = {
        {"an intact file", whole, true},
        {"cut inside the image data", cut(png({}), 12 + 6), true},
        {"cut before the end chunk", cut(whole, 12), true},
        {"cut inside a text chunk", cut(whole, 12 + 6), false},
        {"a text length past the end", long_text, false},
        {"the same, found by fuzzing", fuzzed, false},
        {"what follows the end chunk is not read", png({}) + Bytes{0, 0, 0x10, 0, 't', 'E', 'X', 't'}, true},
        {"an icon whose entry is intact", icon(whole), true},
        {"an icon whose entry claims 2 GB", icon(long_text), false},
        {"no PNG", text("GIF89a"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chunks_within_file(c.file), c.within) << c.what;
    }
}

}  // namespace
}  // namespace velmor::png
