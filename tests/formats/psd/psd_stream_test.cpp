/*
 * Exercises the lowest layer of the PSD code: big-endian reading and writing, UTF-8 and UTF-16
 * conversion, and whole-file access. The stream tests feed fixed bytes to a reader, or write
 * values and read them back in the same order, and watch the position as well as the result.
 * Failures are compared by exact message through error_of. The file tests share a fixture that
 * gives each test its own temporary folder.
 */
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the message of a thrown std::runtime_error, or an empty string when nothing is thrown.
// An exception of another type passes through and fails the test, so the error type is checked
// along with the text.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PsdStream, ReadsBigEndianIntegers) {
    const Bytes bytes = {0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    BigEndianReader reader(bytes);
    EXPECT_EQ(reader.read_u8(), 0xAB);
    EXPECT_EQ(reader.read_u16(), 0x1234);
    EXPECT_EQ(reader.read_u32(), 0x89ABCDEFu);
    EXPECT_EQ(reader.read_u64(), 0x0102030405060708ull);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.position(), bytes.size());
}

TEST(PsdStream, EmptyReader) {
    BigEndianReader reader(std::span<const std::uint8_t>{});
    EXPECT_EQ(reader.remaining(), 0u);
    // Asking for zero bytes succeeds even at the end of the data, so empty fields need no special
    // case in callers.
    EXPECT_NO_THROW(reader.require(0));
    EXPECT_TRUE(reader.read_bytes(0).empty());
    EXPECT_EQ(error_of([&] { (void)reader.read_u8(); }), "Unexpected end of PSD data");
}

TEST(PsdStream, ShortReadsThrowAndKeepPosition) {
    const Bytes one = {0x01};
    BigEndianReader reader(one);
    EXPECT_EQ(error_of([&] { (void)reader.read_u16(); }), "Unexpected end of PSD data");
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_EQ(error_of([&] { (void)reader.read_bytes(2); }), "Unexpected end of PSD data");
    EXPECT_EQ(error_of([&] { (void)reader.read_span(2); }), "Unexpected end of PSD data");
    EXPECT_EQ(error_of([&] { reader.skip(2); }), "Unexpected end of PSD data");
    EXPECT_EQ(error_of([&] { reader.require(std::numeric_limits<std::size_t>::max()); }),
              "Unexpected end of PSD data");
    // Five failed calls in a row have left the position at 0: the length is checked before
    // anything is consumed.
    EXPECT_EQ(reader.position(), 0u);

    // The high half of a u64 is consumed before the low half is found missing.
    const Bytes five = {1, 2, 3, 4, 5};
    BigEndianReader five_reader(five);
    EXPECT_EQ(error_of([&] { (void)five_reader.read_u64(); }), "Unexpected end of PSD data");
    EXPECT_EQ(five_reader.position(), 4u);
}

TEST(PsdStream, SpansPointIntoTheData) {
    const Bytes bytes = {1, 2, 3, 4};
    BigEndianReader reader(bytes);
    reader.skip(1);
    const auto span = reader.read_span(2);
    // The span is a view into the caller's bytes, not a copy, so the source data has to outlive
    // it.
    EXPECT_EQ(span.data(), bytes.data() + 1);
    EXPECT_EQ(reader.read_bytes(1), Bytes{4});
}

TEST(PsdStream, WriterRoundTripsEveryWidth) {
    BigEndianWriter writer;
    writer.write_u8(0xFE);
    writer.write_u16(0xBEEF);
    writer.write_u32(0xDEADBEEF);
    writer.write_u64(0x0123456789ABCDEFull);
    write_f64(writer, -2.5);
    write_f64(writer, std::numeric_limits<double>::infinity());
    writer.write_bytes(Bytes{9, 8});
    // The widths in writing order, 33 bytes in all. The two bytes checked next follow the single
    // u8, high byte first.
    EXPECT_EQ(writer.bytes().size(), 1u + 2 + 4 + 8 + 8 + 8 + 2);
    EXPECT_EQ(writer.bytes()[1], 0xBE);
    EXPECT_EQ(writer.bytes()[2], 0xEF);

    BigEndianReader reader(writer.bytes());
    EXPECT_EQ(reader.read_u8(), 0xFE);
    EXPECT_EQ(reader.read_u16(), 0xBEEF);
    EXPECT_EQ(reader.read_u32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.read_u64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(read_f64(reader), -2.5);
    EXPECT_TRUE(std::isinf(read_f64(reader)));
    EXPECT_EQ(reader.read_bytes(2), (Bytes{9, 8}));

    Bytes moved = std::move(writer.bytes());
    EXPECT_EQ(moved.size(), 33u);
}

TEST(PsdStream, DoublesAreBitPatterns) {
    BigEndianWriter writer;
    write_f64(writer, 1.0);
    // 1.0 has sign 0, biased exponent 1023 (0x3FF) and an empty fraction, which gives 3F F0 and
    // six zero bytes.
    EXPECT_EQ(writer.bytes(), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

TEST(PsdStream, SignaturesAndKeyStrings) {
    const Bytes bytes = {0x38, 0x42, 0x50, 0x53};
    BigEndianReader reader(bytes);
    const FourCharKey key = read_signature(reader);
    EXPECT_EQ(key, (FourCharKey{'8', 'B', 'P', 'S'}));
    BigEndianWriter writer;
    write_signature(writer, key);
    EXPECT_EQ(writer.bytes(), bytes);

    // The key holds a zero byte in the middle. Building the string from a plain C pointer would
    // stop there and give "a", so all four characters must be taken by count, and the expected
    // text is built with an explicit length too.
    const std::string text = key_string(FourCharKey{'a', '\0', 'b', ' '});
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(text, std::string("a\0b ", 4));
}

TEST(PsdStream, CheckedWidths) {
    // The largest value that fits passes and the next one throws, with the caller's label at the
    // end of the message.
    EXPECT_EQ(checked_u32(4294967295ull, "section length"), 4294967295u);
    EXPECT_EQ(error_of([] { (void)checked_u32(4294967296ull, "section length"); }),
              "PSD field is too large: section length");
    EXPECT_EQ(checked_u16(65535, "count"), 65535);
    EXPECT_EQ(error_of([] { (void)checked_u16(65536, "row count"); }), "PSD field is too large: row count");
}

TEST(PsdText, Utf8ToUtf16Table) {
    struct Case {
        std::string utf8;
        std::vector<std::uint16_t> units;
    };
    // Bytes that start no complete sequence become a question mark (0x3F), one for each byte: the
    // cut-off E2 82 gives two. U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose
    // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00. In the last case C3 41
    // yields (0x03 << 6) | (0x41 & 0x3F) = 0xC1.
    const std::vector<Case> cases = {
        {"", {}},
        {"Az", {0x41, 0x7A}},
        {"\xC3", {0x3F}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\x80", {0x3F}},
        {"\xF8", {0x3F}},
        {"\xE2\x82", {0x3F, 0x3F}},
        // Continuation bytes are taken unexamined.
        {"\xC3\x41", {0xC1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.units) << c.utf8;
    }
}

TEST(PsdText, AppendUtf8Table) {
    struct Case {
        std::uint32_t code_point;
        std::string utf8;
    };
    // The lone surrogate 0xD800 is encoded in three bytes like its neighbours, neither refused nor
    // replaced.
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // Starting from "x" shows that the function appends and keeps what the string already
        // holds.
        std::string out = "x";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.utf8) << c.code_point;
    }
}

class PsdFileBytes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-psd-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the X's of pattern in place, so the string
        // must be writable and folder_ can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(PsdFileBytes, WritesAndReadsWholeFiles) {
    Bytes content(100001);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    const auto file = folder_ / "image.psd";
    write_file_bytes(file, content);
    EXPECT_EQ(read_file_bytes(file), content);
    // A shorter second write must cut the file down, or old bytes would follow the three new ones.
    write_file_bytes(file, Bytes{1, 2, 3});
    EXPECT_EQ(read_file_bytes(file), (Bytes{1, 2, 3}));
}

TEST_F(PsdFileBytes, SourceBytesStayReadableAfterTheirPagesAreReleased) {
    Bytes content(300001);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The i / 4096 term shifts the pattern from one 4096-byte block to the next. Without it
        // all blocks would be equal, since 4096 * 13 is a multiple of 256, and data coming back
        // from the wrong block would go unnoticed.
        content[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    }
    const auto file = folder_ / "image.psd";
    write_file_bytes(file, content);
    const SourceFileBytes source(file);
    ASSERT_TRUE(std::ranges::equal(source.bytes(), content));
    // This range runs from 5000 to 105000, so neither end falls on a multiple of 4096. The whole
    // file is released next, overlapping it, and the contents must still compare equal.
    source.release(source.bytes().subspan(5000, 100000));
    source.release(source.bytes());
    EXPECT_TRUE(std::ranges::equal(source.bytes(), content));

    // Memory that is not the file's is never touched.
    Bytes other(200000, 7);
    source.release(other);
    EXPECT_TRUE(std::ranges::all_of(other, [](std::uint8_t b) { return b == 7; }));

    // An empty file is valid and gives an empty span. The file under source has now been emptied,
    // so source must not be read after this point.
    write_file_bytes(file, Bytes{});
    EXPECT_TRUE(SourceFileBytes(file).bytes().empty());
    EXPECT_EQ(error_of([&] { (void)SourceFileBytes(folder_ / "missing.psd"); }), "Could not open PSD file for reading");
    EXPECT_EQ(error_of([&] { (void)SourceFileBytes(folder_); }), "Could not open PSD file for reading");
}

TEST_F(PsdFileBytes, Messages) {
    EXPECT_EQ(error_of([&] { (void)read_file_bytes(folder_ / "missing.psd"); }),
              "Could not open PSD file for reading");
    EXPECT_EQ(error_of([&] { (void)read_file_bytes(folder_); }), "Could not open PSD file for reading");
    const auto target = folder_ / "no-such-folder" / "image.psd";
    EXPECT_EQ(error_of([&] { write_file_bytes(target, Bytes{1}); }), "Could not open PSD file for writing");
    // The failed write must not have created the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
}

}  // namespace
}  // namespace velmor::psd
