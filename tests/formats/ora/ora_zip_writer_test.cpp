/*
 * Checks the zip writer at two levels: Python's zipfile and unzip must read its archives, and
 * header fields are compared at their exact byte offsets. Entries are built in memory, passed to
 * zip_archive and the resulting bytes inspected directly before a copy on disk goes to the outside
 * tools. The offsets are added up from the fixed header sizes plus names, extra fields and data,
 * so a change of layout shows up as a wrong field. The plain format, the forced Zip64 format and
 * the entry count that switches between them are covered.
 */
#include "formats/ora/zip_writer.h"

#include "formats/ora/ora_codec.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::ora::detail {
namespace {

using test::Bytes;
using test::run_command;
using test::shell_quoted;

// Reads a little-endian number of up to 8 bytes by starting at the highest one: 50 4B 03 04 gives
// 0x04034B50. Reading past the end throws through at().
std::uint64_t le(const Bytes& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
    }
    return value;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Python's zipfile report of the archive: per entry its name, method, flag
// bits and content, after testzip() checked every CRC.
std::string python_listing(const std::filesystem::path& file) {
    // The contents are decoded as UTF-8, so this suits text entries only. A bad CRC trips the
    // assert and shows as a nonzero status.
    const test::CommandOutput out = run_command(
        "/usr/bin/python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.compress_type, i.flag_bits, i.date_time, z.read(i).decode(\"utf-8\"))\n' " +
        shell_quoted(file) + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    return out.text;
}

TEST(OraZipWriter, ArchivesReadBackWithPythonAndUnzip) {
    const test::ScratchFolder folder("velmor-ora-zip");
    std::string long_text;
    // Seventeen different lines repeated over and over give deflate something to shrink.
    for (int i = 0; i < 2000; ++i) {
        long_text += "line " + std::to_string(i % 17) + "\n";
    }
    const std::vector<ZipEntry> entries = {{"mimetype", text_bytes("image/openraster"), false},
                                           {"stack.xml", text_bytes(long_text), true},
                                           {"empty", {}, true},
                                           {"data/caf\xC3\xA9.txt", text_bytes("x"), false}};
    const Bytes archive = zip_archive(entries, false);
    EXPECT_TRUE(sniff(archive));
    EXPECT_EQ(std::string(archive.begin() + 30, archive.begin() + 38), "mimetype");
    EXPECT_EQ(std::string(archive.begin() + 38, archive.begin() + 54), "image/openraster");
    const std::filesystem::path file = folder / "a.zip";
    test::write_bytes(file, archive);
    const std::string listing = python_listing(file);
    // Dates are fixed at the start of 1980, so equal input does not give archives that differ by
    // time. Flag 2048 is bit 11, which marks the non-ASCII name as UTF-8.
    EXPECT_EQ(listing, "mimetype 0 0 (1980, 1, 1, 0, 0, 0) image/openraster\n"
                       "stack.xml 8 0 (1980, 1, 1, 0, 0, 0) " + long_text + "\n"
                       "empty 0 0 (1980, 1, 1, 0, 0, 0) \n"
                       "data/caf\xC3\xA9.txt 0 2048 (1980, 1, 1, 0, 0, 0) x\n");
    const test::CommandOutput unzip = run_command("/usr/bin/unzip -t " + shell_quoted(file) + " 2>&1");
    EXPECT_EQ(unzip.status, 0) << unzip.text;
    EXPECT_NE(unzip.text.find("No errors detected"), std::string::npos) << unzip.text;
    // The empty entry asked for deflate is stored with CRC 0.
    const std::size_t stack_size = le(archive, 54 + 18, 4);
    // The first entry ends at 54; the second has a 30-byte header, the 9 bytes of "stack.xml" and
    // its compressed data, whose size is read from offset 18 of its header.
    const std::size_t empty_at = 54 + 30 + 9 + stack_size;
    EXPECT_EQ(le(archive, empty_at, 4), 0x04034B50U);
    EXPECT_EQ(le(archive, empty_at + 8, 2), 0U);
    EXPECT_EQ(le(archive, empty_at + 14, 4), 0U);
}

TEST(OraZipWriter, EmptyAndForcedZip64LayoutsAreExact) {
    // Without entries the archive is just the 22-byte end record.
    EXPECT_EQ(zip_archive({}, false), (Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0}));
    const Bytes archive = zip_archive({{"a", text_bytes("hello"), false}}, true);
    EXPECT_EQ(le(archive, 4, 2), 45U);
    EXPECT_EQ(le(archive, 18, 4), 0xFFFFFFFFU);
    // The extra field has a 4-byte head and two 8-byte sizes, 20 in all. In the central directory
    // an 8-byte offset joins them, making 28.
    EXPECT_EQ(le(archive, 28, 2), 20U);
    const std::size_t central = 30 + 1 + 20 + 5;
    EXPECT_EQ(le(archive, central, 4), 0x02014B50U);
    EXPECT_EQ(le(archive, central + 4, 2), 45U);
    EXPECT_EQ(le(archive, central + 30, 2), 28U);
    // The central header starts at 56, so the Zip64 end record is at 56 + 46 + 1 + 28 = 131. It
    // takes 56 bytes and its locator 20, which puts the ordinary end record at 207.
    const std::size_t record = central + 46 + 1 + 28;
    EXPECT_EQ(le(archive, record, 4), 0x06064B50U);
    EXPECT_EQ(le(archive, record + 56, 4), 0x07064B50U);
    EXPECT_EQ(le(archive, record + 64, 8), record);
    const std::size_t end = record + 56 + 20;
    EXPECT_EQ(archive.size(), end + 22);
    EXPECT_EQ(le(archive, end + 8, 2), 65535U);
    EXPECT_EQ(le(archive, end + 12, 4), 0xFFFFFFFFU);
    const test::ScratchFolder folder("velmor-ora-zip64");
    test::write_bytes(folder / "f.zip", archive);
    EXPECT_EQ(python_listing(folder / "f.zip"), "a 0 0 (1980, 1, 1, 0, 0, 0) hello\n");
}

// 65535 in the 16-bit count field means "see the Zip64 record", so 65534 is the largest count the
// plain format can state.
TEST(OraZipWriter, SixtyFiveThousandFiveHundredThirtyFiveEntriesSwitchToZip64) {
    const test::ScratchFolder folder("velmor-ora-zip-count");
    for (const std::size_t count : {std::size_t{65534}, std::size_t{65535}}) {
        std::vector<ZipEntry> entries(count);
        for (std::size_t i = 0; i < count; ++i) {
            entries[i].name = std::to_string(i);
        }
        const Bytes archive = zip_archive(entries, false);
        const bool zip64 = count == 65535;
        EXPECT_EQ(le(archive, archive.size() - 22, 4), 0x06054B50U);
        // The Zip64 locator, when present, is the 20 bytes right before the end record.
        EXPECT_EQ(le(archive, archive.size() - 22 - 20, 4) == 0x07064B50U, zip64) << count;
        EXPECT_EQ(le(archive, archive.size() - 22 + 10, 2), zip64 ? 65535U : count);
        test::write_bytes(folder / "n.zip", archive);
        const test::CommandOutput out = run_command(
            "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "print(len(z.infolist()), z.infolist()[-1].filename)' " + shell_quoted(folder / "n.zip"));
        EXPECT_EQ(out.text, std::to_string(count) + " " + std::to_string(count - 1) + "\n");
    }
}

}  // namespace
}  // namespace velmor::ora::detail
