/*
 * Checks ZipEntryReader and safe_zip_entry_path against a sample archive on disk and against
 * archives made by ZipBuilder. A typical test builds the bytes, wraps them with view() and opens a
 * reader with a set of messages and limits. Failures are recognised by message text: failure_of()
 * turns the thrown error into a string, and the four texts in messages tell the causes apart. The
 * archive vector is kept in a named variable while a reader uses it, because view() only borrows
 * its storage.
 */
#include "formats/zip/zip_entry_reader.h"

#include "formats/zip/zip_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmor::formats {
namespace {

using test::ZipBuilder;
using test::bytes_of;

// The texts differ so that a comparison in a test also proves which kind of failure occurred.
const ZipReaderMessages messages{"missing directory", "too large", "unsupported", "damaged entry"};
// Largest size of one entry, largest total over a reader's extractions, and largest number of
// entries, in that order. These values are high enough that tests about other failures do not run
// into a limit.
constexpr ZipReaderLimits generous{2147483647ULL, 4294967296ULL, 200000ULL};

// Makes no copy, so the vector must outlive the span and must not be resized while the span is in
// use.
std::span<const std::byte> view(const std::vector<std::uint8_t>& bytes) {
    return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

// Only std::runtime_error and types derived from it are turned into text; another exception type
// escapes and fails the test. "no failure" differs from the expected messages, so an action that
// wrongly succeeds shows up in the comparison.
std::string failure_of(auto&& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(ZipEntryReader, ReadsAnArchiveWrittenByAnotherProgram) {
    std::ifstream in(VELMOR_TEST_DATA_DIR "/zip/openraster-like.zip", std::ios::binary);
    const std::vector<std::uint8_t> archive(std::istreambuf_iterator<char>(in), {});
    // A missing or unreadable file yields an empty vector, so this stops the test before the
    // reader reports a misleading error.
    ASSERT_FALSE(archive.empty());
    ZipEntryReader reader(view(archive), messages, generous);
    EXPECT_EQ(reader.first_entry_name(), "mimetype");
    EXPECT_EQ(reader.entry_names(),
              (std::vector<std::string>{"mimetype", "stack.xml", "data/layer1.png", "empty.txt"}));
    // The folder can be found by name although the listing above leaves it out. Extracting it
    // gives nullopt, the same answer as for an unknown name, and does not throw.
    EXPECT_TRUE(reader.contains("data/"));
    EXPECT_EQ(reader.extract("data/", 100), std::nullopt);
    EXPECT_EQ(*reader.extract("mimetype", 100), bytes_of("image/openraster"));
    const auto layer = reader.extract("data/layer1.png", 1 << 20);
    ASSERT_TRUE(layer.has_value());
    ASSERT_EQ(layer->size(), 2048u);
    // The layer holds the byte values 0 to 255 eight times over, so a lost or shifted byte breaks
    // the comparison.
    for (std::size_t i = 0; i < layer->size(); ++i) {
        ASSERT_EQ((*layer)[i], i % 256);
    }
    // A cap of 0 still admits an entry of 0 bytes. The result must hold an empty vector, which is
    // distinct from the nullopt of an absent entry.
    const auto empty = reader.extract("empty.txt", 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(ZipEntryReader, NamesMatchExactlyAndCaseSensitively) {
    ZipBuilder builder;
    builder.add_file("layers/a.png", "pixels");
    const auto archive = builder.build();
    ZipEntryReader reader(view(archive), messages, generous);
    EXPECT_TRUE(reader.contains("layers/a.png"));
    EXPECT_FALSE(reader.contains("Layers/a.png"));
    EXPECT_FALSE(reader.contains("a.png"));
    EXPECT_EQ(reader.extract("Layers/a.png", 100), std::nullopt);
}

TEST(ZipEntryReader, DirectoryRecordsAndTheirLimits) {
    EXPECT_EQ(failure_of([] {
                  // One byte less than the 22 bytes of the smallest possible end record.
                  const std::vector<std::uint8_t> short_archive(21, 0);
                  ZipEntryReader reader(view(short_archive), messages, generous);
              }),
              "missing directory");
    EXPECT_EQ(failure_of([] {
                  const std::vector<std::uint8_t> junk(4096, 0x41);
                  ZipEntryReader reader(view(junk), messages, generous);
              }),
              "missing directory");

    const auto only_end_record = ZipBuilder().build();
    ASSERT_EQ(only_end_record.size(), 22u);
    ZipEntryReader empty_reader(view(only_end_record), messages, generous);
    EXPECT_EQ(empty_reader.first_entry_name(), "");
    EXPECT_TRUE(empty_reader.entry_names().empty());

    ZipBuilder three;
    three.add_file("a", "1");
    three.add_file("b", "2");
    three.add_file("c", "3");
    const auto archive = three.build();
    // Three entries pass a limit of exactly 3; the next check lowers it to 2 and the constructor
    // itself throws.
    EXPECT_NO_THROW(ZipEntryReader(view(archive), messages, ZipReaderLimits{100, 100, 3}));
    EXPECT_EQ(failure_of([&] { ZipEntryReader reader(view(archive), messages, ZipReaderLimits{100, 100, 2}); }),
              "too large");

    // A directory cut short.
    auto cut = archive;
    // Takes out the 18 bytes just before the 22-byte end record. That record still declares the
    // full directory of 3 * 47 = 141 bytes, so its numbers no longer fit the archive.
    cut.erase(cut.end() - 40, cut.end() - 22);
    EXPECT_EQ(failure_of([&] { ZipEntryReader reader(view(cut), messages, generous); }), "missing directory");
}

TEST(ZipEntryReader, SizeLimitsPerEntryPerCallAndInTotal) {
    ZipBuilder builder;
    builder.add_file("ten.bin", "0123456789");
    const auto archive = builder.build();

    // The total of 25 leaves room for two extractions of 10 bytes but not three. Had the refused
    // call with cap 9 been counted, the third line would already fail.
    ZipEntryReader reader(view(archive), messages, ZipReaderLimits{100, 25, 10});
    EXPECT_EQ(reader.extract("ten.bin", 10)->size(), 10u);
    EXPECT_EQ(failure_of([&] { (void)reader.extract("ten.bin", 9); }), "too large");
    EXPECT_EQ(reader.extract("ten.bin", 10)->size(), 10u);  // the failure counted nothing
    EXPECT_EQ(failure_of([&] { (void)reader.extract("ten.bin", 10); }), "too large");  // 30 > 25

    // Here the limit per entry, 9, refuses the 10 bytes although the call itself allows 100.
    ZipEntryReader small_entries(view(archive), messages, ZipReaderLimits{9, 100, 10});
    EXPECT_EQ(failure_of([&] { (void)small_entries.extract("ten.bin", 100); }), "too large");
}

TEST(ZipEntryReader, ImplausibleOrDamagedEntries) {
    const std::vector<std::uint8_t> text = bytes_of("some text that compresses somewhat, some text");
    auto entry = [&](bool deflate) {
        test::ZipBuildEntry e;
        e.name = "e";
        e.data = text;
        e.deflate = deflate;
        return e;
    };
    struct Case {
        const char* name;
        test::ZipBuildEntry entry;
        const char* expected;
    };
    // Each case is pushed first and then altered through cases.back(), so the line changing a
    // field must directly follow its push_back. The text is 45 bytes long, which makes the altered
    // sizes 46, 50 and 40.
    std::vector<Case> cases;
    cases.push_back({"stored with differing sizes", entry(false), "damaged entry"});
    cases.back().entry.declared_uncompressed = text.size() + 1;
    cases.push_back({"claims 10 MB from a few bytes", entry(true), "damaged entry"});
    // Stays below both the generous limits and the cap of the call, so the refusal has to come
    // from the implausible ratio and not from a size limit.
    cases.back().entry.declared_uncompressed = 10'000'000;
    cases.push_back({"wrong crc", entry(true), "damaged entry"});
    cases.back().entry.declared_crc = 0x12345678;
    cases.push_back({"declared size larger than the stream", entry(true), "damaged entry"});
    cases.back().entry.declared_uncompressed = text.size() + 5;
    cases.push_back({"declared size smaller than the stream", entry(true), "damaged entry"});
    cases.back().entry.declared_uncompressed = text.size() - 5;
    cases.push_back({"encrypted", entry(false), "unsupported"});
    // Sets the flag bit for encryption in both headers while the data stays plain; the reader must
    // refuse on the flag.
    cases.back().entry.flags = 0x0001;
    cases.push_back({"unknown method", entry(false), "unsupported"});
    cases.back().entry.method_override = 14;
    for (const auto& c : cases) {
        ZipBuilder builder;
        builder.add(c.entry);
        const auto archive = builder.build();
        // Opening succeeds for these archives, since the constructor call sits outside failure_of;
        // the error must come from extract.
        ZipEntryReader reader(view(archive), messages, generous);
        EXPECT_EQ(failure_of([&] { (void)reader.extract("e", 1 << 30); }), c.expected) << c.name;
    }
}

TEST(ZipEntryReader, ReadsZip64Records) {
    ZipBuilder builder;
    builder.add_file("big.bin", std::string(5000, 'z'));
    builder.add_file("stored.txt", "plain", false);
    const auto archive = builder.build(true);
    // The 32-bit size and offset fields are all ones here, so names and contents come out right
    // only if the ZIP64 values are used.
    ZipEntryReader reader(view(archive), messages, generous);
    EXPECT_EQ(reader.entry_names(), (std::vector<std::string>{"big.bin", "stored.txt"}));
    EXPECT_EQ(*reader.extract("big.bin", 5000), std::vector<std::uint8_t>(5000, 'z'));
    EXPECT_EQ(*reader.extract("stored.txt", 5), bytes_of("plain"));
}

TEST(ZipEntryReader, ListingsCutLongNames) {
    ZipBuilder builder;
    const std::string long_name(600, 'n');
    builder.add_file(long_name, "x");
    const auto archive = builder.build();
    ZipEntryReader reader(view(archive), messages, generous);
    // A 600-character name is listed with its first 511 characters, but lookups go by the full
    // name, so a listed name that was cut cannot be used to find its entry.
    EXPECT_EQ(reader.first_entry_name(), std::string(511, 'n'));
    EXPECT_EQ(reader.entry_names(), std::vector<std::string>{std::string(511, 'n')});
    EXPECT_TRUE(reader.contains(long_name));
    EXPECT_FALSE(reader.contains(std::string(511, 'n')));
}

TEST(SafeZipEntryPath, RefusesEveryWayOut) {
    struct Case {
        const char* path;
        bool safe;
    };
    // A part is refused when it is exactly "..", so "..a" and "..." pass. "a/.." is refused even
    // though it would stay inside the target folder. Backslashes and colons are refused because
    // Windows reads them as separators and drive marks.
    const Case cases[] = {
        {"data/layer1.png", true}, {"./a", true},     {"..a/b", true},   {"a/.../b", true}, {"a//b/", true},
        {"", false},               {"/etc/x", false}, {"a/../b", false}, {"..", false},     {"a/..", false},
        {"a\\b", false},           {"c:x", false},    {"../a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_zip_entry_path(c.path), c.safe) << '"' << c.path << '"';
    }
}

}  // namespace
}  // namespace velmor::formats
