// Pattern libraries built by psd-tools' own pattern records under the "8BPT"
// header, with pixels written by ImageMagick, read by our PAT reader.

#include "formats/presets/pat_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../psd/psd_external_tools.h"
#include "pat_builder.h"

namespace velmor::psd {
namespace {

using namespace testing;

// In order: the file size in bytes (512 MiB), the total pixels over all patterns, and the total
// plane samples. The last is five times the pixel limit. The tests below lower one of them at a
// time to reach its message.
constexpr PatternLibraryLimits kStandardLimits{536870912, 268435456, 1342177280};

// Gives the reference pixels straight from ImageMagick, so the reader is not compared with itself.
// The rgb: output has no header: three bytes per pixel, row by row.
std::vector<std::uint8_t> magick_rgb(const std::string& source, int width, int height) {
    const ToolOutput output = run_tool("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                       source + " -depth 8 rgb:-");
    return {output.text.begin(), output.text.end()};
}

// Fills in the arguments most tests share. On refusal the result is empty and error holds the
// reason.
std::optional<PatReadResult> read(const std::vector<std::uint8_t>& bytes, std::string& error,
                                  const PatternLibraryLimits& limits = kStandardLimits) {
    return read_pat(bytes, error, nullptr, limits);
}

// The inputs are written by hand because they fail at or just after the 10-byte header: 4
// signature bytes, 2 for the version, 4 for the count, high byte first. The count 0x1001 is 4097,
// one above the limit, and the last case promises one pattern but ends there.
TEST(PatFile, WholeFileRefusals) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{'8', 'B', 'P'}, "Could not read PAT file: Unexpected end of PSD data"},
        {{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 1}, "Not a Photoshop PAT file"},
        {{'8', 'B', 'P', 'T', 0, 2, 0, 0, 0, 1}, "Unsupported PAT version 2"},
        {{'8', 'B', 'P', 'T', 0, 1, 0, 0, 0, 0}, "The file contains no patterns"},
        {{'8', 'B', 'P', 'T', 0, 1, 0, 0, 0x10, 0x01}, "PAT pattern count exceeds 4096"},
        {{'8', 'B', 'P', 'T', 0, 1, 0, 0, 0, 1}, "Stopped at unreadable pattern 1: Unexpected end of PSD data"},
    };
    for (const Case& c : cases) {
        // A value left from before shows that the reader replaces the text and does not append to
        // it.
        std::string error = "stale";
        EXPECT_FALSE(read(c.bytes, error).has_value());
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // One byte over the limit passed below. The zeros have no valid signature, yet the size
    // message is expected, so the size must be checked before the content.
    const std::vector<std::uint8_t> two_mib(2 * 1048576 + 1, 0);
    EXPECT_FALSE(read(two_mib, error, {2 * 1048576, 100, 100}).has_value());
    EXPECT_EQ(error, "PAT file exceeds the 2 MiB import limit");
}

TEST(PatFile, RgbAndGrayPixelsComeFromTheFile) {
    // The fields are mode, width, height, name, id in hex, pixels and flags. The first pattern is
    // RGB with compressed planes and id 616263, which is "abc"; the second is gray with an empty
    // name.
    const std::vector<std::uint8_t> bytes =
        built("rgb.pat", {"3;5;3;Sunset;616263;gradient:red-blue;rle", "1;2;2;;6964;xc:gray(40%);"});
    std::string error;
    const std::optional<PatReadResult> result = read(bytes, error);
    ASSERT_TRUE(result.has_value()) << error;
    EXPECT_TRUE(result->notes.empty());
    ASSERT_EQ(result->patterns.size(), 2u);
    const PatternResource& sunset = result->patterns[0];
    EXPECT_EQ(sunset.name, "Sunset");
    EXPECT_EQ(sunset.id, "abc");
    EXPECT_EQ(sunset.origin, 1);
    ASSERT_EQ(sunset.pixels.width(), 5);
    ASSERT_EQ(sunset.pixels.height(), 3);
    const std::vector<std::uint8_t> expected = magick_rgb("gradient:red-blue", 5, 3);
    ASSERT_EQ(expected.size(), 45u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* px = sunset.pixels.pixel(x, y);
            // Offset of the pixel in the packed reference: the last one, x 4 and y 2, is at (2 * 5
            // + 4) * 3 = 42 and ends the 45 bytes.
            const std::size_t at = (std::size_t(y) * 5 + std::size_t(x)) * 3;
            EXPECT_EQ(px[0], expected[at]);
            EXPECT_EQ(px[1], expected[at + 1]);
            EXPECT_EQ(px[2], expected[at + 2]);
            // The builder leaves the transparency plane unwritten here, so the pixel must come out
            // opaque.
            EXPECT_EQ(px[3], 255);
        }
    }
    const PatternResource& gray = result->patterns[1];
    EXPECT_EQ(gray.name, "");
    EXPECT_EQ(gray.id, "id");
    // 40% of 255 is 102, and gray is copied to the colour channels, so red and blue agree.
    EXPECT_EQ(gray.pixels.pixel(1, 1)[0], 102);
    EXPECT_EQ(gray.pixels.pixel(1, 1)[2], 102);
}

TEST(PatFile, FourThousandNinetySixPatternsAreRead) {
    // The largest count accepted, next to the 4097 refused above. The patterns share one id, so
    // repeats must not be dropped. fill: makes the plane in Python and saves starting ImageMagick
    // 4096 times.
    std::vector<std::string> patterns(4096, "1;1;1;;70;fill:255;");
    const std::vector<std::uint8_t> bytes = built("many.pat", patterns);
    std::string error;
    const std::optional<PatReadResult> result = read(bytes, error);
    ASSERT_TRUE(result.has_value()) << error;
    EXPECT_EQ(result->patterns.size(), 4096u);
}

// A record that is refused or over a limit is passed over with a note and reading goes on, but a
// truncated one ends the reading. In each case the good patterns are still returned. Notes use the
// name if there is one, else the position counted from 1.
TEST(PatFile, RecordsPassedOverWithNotes) {
    struct Case {
        std::vector<std::string> patterns;
        PatternLibraryLimits limits;
        std::size_t read;
        std::vector<std::string> notes;
    };
    // 8 by 8 is 64 pixels in one written plane. Under a limit of 100 the first pattern fits, and a
    // second would make 128, for pixels and samples alike.
    const std::string good = "1;8;8;;67;xc:white;";
    const std::vector<Case> cases = {
        {{good, "0;2;2;;62;xc:black;"}, kStandardLimits, 1, {"Pattern 2: unsupported image mode 0"}},
        {{"1;20000;10;Stone;73;fill:9;", good}, kStandardLimits, 1, {"Pattern \"Stone\": dimensions exceed 16384px"}},
        {{good, good, good},
         {536870912, 100, 1342177280},
         1,
         {"Pattern 2: skipped because the file exceeds the total pixel limit",
          "Pattern 3: skipped because the file exceeds the total pixel limit"}},
        {{good, good},
         {536870912, 268435456, 100},
         1,
         {"Pattern 2: skipped because the file exceeds the cumulative plane sample limit"}},
        {{good, good, "1;8;8;Cut;63;xc:white;cut=9"},
         kStandardLimits,
         2,
         {"Stopped at unreadable pattern 3: PAT pattern VMA is truncated"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index in the name gives each case its own script and output file.
        const std::vector<std::uint8_t> bytes = built("notes" + std::to_string(i) + ".pat", cases[i].patterns);
        std::string error;
        const std::optional<PatReadResult> result = read(bytes, error, cases[i].limits);
        ASSERT_TRUE(result.has_value()) << i << ": " << error;
        EXPECT_EQ(result->patterns.size(), cases[i].read) << i;
        EXPECT_EQ(result->notes, cases[i].notes) << i;
    }
}

// The same faults as above, but with no good pattern beside them, so there is no result to carry
// notes. A skipped pattern gives the general message, while truncation keeps its own text as the
// error.
TEST(PatFile, NothingReadableIsAnError) {
    struct Case {
        std::vector<std::string> patterns;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"1;20000;10;Stone;73;fill:9;"}, "The file contains no supported patterns"},
        {{"1;8;8;;63;xc:white;cut=9"}, "Stopped at unreadable pattern 1: PAT pattern VMA is truncated"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::uint8_t> bytes = built("error" + std::to_string(i) + ".pat", cases[i].patterns);
        std::string error;
        EXPECT_FALSE(read(bytes, error).has_value()) << i;
        EXPECT_EQ(error, cases[i].error) << i;
    }
}

TEST(PatFile, MissingOrInvalidIdsAreReplaced) {
    // The first id is empty; the second is two FF bytes, which are never valid in UTF-8.
    const std::vector<std::uint8_t> bytes = built("ids.pat", {"1;2;2;;;xc:white;", "1;2;2;Bad;ffff;xc:black;"});
    std::string error;
    const std::optional<PatReadResult> result = read(bytes, error);
    ASSERT_TRUE(result.has_value()) << error;
    ASSERT_EQ(result->patterns.size(), 2u) << ::testing::PrintToString(result->notes);
    EXPECT_EQ(result->notes, (std::vector<std::string>{
                                 "Pattern 1: missing, oversized, or invalid UTF-8 pattern id was replaced",
                                 "Pattern \"Bad\": missing, oversized, or invalid UTF-8 pattern id was replaced"}));
    for (const PatternResource& p : result->patterns) {
        EXPECT_EQ(p.id.size(), 36u);
    }
    // Replacement ids must differ, or two patterns from one file could not be told apart by id.
    EXPECT_NE(result->patterns[0].id, result->patterns[1].id);
    EXPECT_EQ(result->patterns[1].pixels.pixel(0, 0)[0], 0);
    EXPECT_EQ(result->patterns[1].pixels.pixel(0, 0)[3], 255);
}

// Index 5 is transparent in the first two cases, raw and compressed. A written transparency plane
// takes precedence over it, and 300 is beyond the 256 palette entries, so it matches no pixel.
TEST(PatFile, IndexedTransparentIndexClearsAlpha) {
    struct Case {
        std::string pattern;
        std::vector<int> alpha;
    };
    const std::vector<Case> cases = {
        {"2;2;2;;69;idx:5,1,5,2;ti=5", {0, 255, 0, 255}},
        {"2;2;2;;69;idx:5,1,5,2;ti=5,rle", {0, 255, 0, 255}},
        {"2;2;2;;69;idx:5,1,5,2;ti=5,alpha=10203040", {0x10, 0x20, 0x30, 0x40}},
        {"2;2;2;;69;idx:5,1,5,2;ti=300", {255, 255, 255, 255}},
        // The plane covers the top-left pixel only; outside it the index is 0.
        {"2;2;2;;69;idx:7;ti=0,rect=0/0/1/1", {255, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::uint8_t> bytes = built("indexed" + std::to_string(i) + ".pat", {cases[i].pattern});
        std::string error;
        const std::optional<PatReadResult> result = read(bytes, error);
        ASSERT_TRUE(result.has_value()) << i << ": " << error;
        ASSERT_EQ(result->patterns.size(), 1u);
        const PixelBuffer& tile = result->patterns[0].pixels;
        // k counts along the rows of the 2 by 2 tile, so k = 2 is x 0, y 1.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(tile.pixel(k % 2, k / 2)[3], cases[i].alpha[std::size_t(k)]) << i << " pixel " << k;
        }
        // The colour of a cleared pixel stays that of its index.
        EXPECT_EQ(tile.pixel(0, 0)[1], i == 4 ? 255 - 7 : 255 - 5) << i;
    }
}

}  // namespace
}  // namespace velmor::psd
