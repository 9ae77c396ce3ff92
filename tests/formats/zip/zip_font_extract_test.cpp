/*
 * Tests the extraction of font files from a ZIP archive held in memory. Archives come from
 * ZipBuilder and pass through the local extract() wrapper, and the results are mostly compared as
 * lists of file names, which fixes both the choice of entries and their order. Entries that are
 * unsuitable, too large or damaged are expected to drop out quietly, while an archive that cannot
 * be read at all gives an empty result and an error text.
 */
#include "formats/zip/zip_font_extract.h"

#include "formats/zip/zip_builder.h"

#include <gtest/gtest.h>

namespace velmor::formats {
namespace {

using test::ZipBuilder;

// 64 MiB for one file, 256 MiB for the files together, and 256 files.
constexpr ZipFontExtractLimits importer_limits{67108864, 268435456, 256};

std::vector<std::string> names_of(const std::vector<ZipFontEntry>& fonts) {
    std::vector<std::string> names;
    for (const auto& font : fonts) {
        names.push_back(font.file_name);
    }
    return names;
}

std::vector<ZipFontEntry> extract(const std::vector<std::uint8_t>& archive, const ZipFontExtractLimits& limits,
                                  std::string* error = nullptr) {
    return extract_font_files_from_zip(archive.data(), archive.size(), limits, error);
}

// Sixteen entries go in and seven fonts come out. Folders are stripped from names, with a
// backslash counting as a separator, and duplicates are found without regard to case: "sans.ttf"
// after "Sans.TTF" becomes "sans (2).ttf".
TEST(ZipFontExtract, CleansSkipsAndDeduplicatesNames) {
    ZipBuilder builder;
    builder.add_file("Fonts/Sans.TTF", "sans upper");
    builder.add_file("sans.ttf", "sans lower");
    builder.add_file("__MACOSX/Fonts/._Sans.TTF", "fork");
    builder.add_file("x/__MACOSX/y.ttf", "fork");
    builder.add_file("one/A.otf", "a1");
    builder.add_file("two/A.otf", "a2");
    builder.add_file("three\\A.otf", "a3");
    builder.add_file("x/Bold:Italic?.ttf", "bold");
    builder.add_file(".hidden.ttf", "hidden");
    builder.add_file("readme.txt", "text");
    builder.add_file("font.woff", "woff");
    builder.add_file("font.otc", "otc");
    builder.add_folder("folder.ttf/");
    builder.add_file("noextension", "none");
    builder.add_file("empty.ttf", "");
    builder.add_file("collection.TTC", "ttc");
    const auto archive = builder.build();
    // Starts with old text to show that a successful call clears it.
    std::string error = "stale";
    const auto fonts = extract(archive, importer_limits, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(names_of(fonts), (std::vector<std::string>{"Sans.TTF", "sans (2).ttf", "A.otf", "A (2).otf",
                                                         "A (3).otf", "Bold_Italic_.ttf", "collection.TTC"}));
    // The renamed font must carry the bytes of its own entry, not those of the first one with that
    // name.
    EXPECT_EQ(fonts[1].bytes, test::bytes_of("sans lower"));
}

TEST(ZipFontExtract, CountAndSizeLimits) {
    ZipBuilder five;
    for (int i = 0; i < 5; ++i) {
        five.add_file("f" + std::to_string(i) + ".ttf", std::string(10, 'x'));
    }
    const auto archive = five.build();
    // The count limit keeps the first two in archive order and is no error.
    EXPECT_EQ(names_of(extract(archive, {100, 1000, 2})), (std::vector<std::string>{"f0.ttf", "f1.ttf"}));
    // A file of exactly the limit passes; the total stops further files however small.
    EXPECT_EQ(extract(archive, {10, 1000, 256}).size(), 5u);
    EXPECT_EQ(extract(archive, {9, 1000, 256}).size(), 0u);
    // Three files of 10 bytes reach the total of 30 exactly; the fourth would make 40.
    EXPECT_EQ(extract(archive, {100, 30, 256}).size(), 3u);

    ZipBuilder mixed;
    mixed.add_file("big.ttf", std::string(20, 'x'));
    mixed.add_file("small.ttf", "x");
    // The first file uses up the total of 20, so even one more byte is refused.
    EXPECT_EQ(names_of(extract(mixed.build(), {100, 20, 256})), std::vector<std::string>{"big.ttf"});
}

TEST(ZipFontExtract, DamagedEntriesAreSkippedAndBadInputReported) {
    ZipBuilder builder;
    test::ZipBuildEntry broken;
    broken.name = "broken.ttf";
    broken.data = test::bytes_of("broken font bytes");
    broken.deflate = true;
    // Replaces the computed checksum, so unpacking works but verification fails. The good entry
    // after it must still be returned.
    broken.declared_crc = 1;
    builder.add(broken);
    builder.add_file("good.ttf", "good");
    EXPECT_EQ(names_of(extract(builder.build(), importer_limits, nullptr)), std::vector<std::string>{"good.ttf"});

    std::string error;
    EXPECT_TRUE(extract_font_files_from_zip(nullptr, 0, importer_limits, &error).empty());
    EXPECT_EQ(error, "empty archive");
    const std::vector<std::uint8_t> junk(100, 7);
    EXPECT_TRUE(extract(junk, importer_limits, &error).empty());
    // The same string held "empty archive" before, so this also shows that a new failure replaces
    // the old text.
    EXPECT_EQ(error, "not a zip archive");
}

}  // namespace
}  // namespace velmor::formats
