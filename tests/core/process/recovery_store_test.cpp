/*
 * Covers the store that keeps recovery copies of documents, where each copy is a numbered .psb
 * file with a small text record of title, path and time beside it. The first tests check the text
 * format and the file names without touching the disk. The fixture tests then write, list and
 * remove real files in a private folder. Listing starts from the .psb files and uses the records
 * only to fill in details, which is why a missing record is tolerated and the order of writing
 * matters.
 */
#include "core/process/recovery_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace velmor::recovery {
namespace {

namespace fs = std::filesystem;

// Gives each test its own new folder and deletes it afterwards, so leftovers of one test cannot
// appear in the listing of another.
class RecoveryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmor-recovery-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string,
        // and it names the folder only after the call has succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code keeps a failed cleanup from throwing out of the
        // teardown.
        fs::remove_all(folder, ignored);
    }
    void touch(const std::string& name, const std::string& text = "x") const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the test goes on.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    fs::path folder;
};

TEST(RecoverySidecar, EncodesFourEscapedLines) {
    RecoveryEntry entry{"ignored", "A\nB\rC\\D=E", "/home/u/pict\u00fcre.psd", 1734567890123};
    const std::string text = encode_sidecar(entry);
    // Line feeds, carriage returns and backslashes are escaped so that each field stays on one
    // line. The "=" in the title stays as it is, and the decoder still returns the whole title.
    // The id is not written: decoding takes it from its second argument.
    EXPECT_EQ(text, "format=2\ntitle=A\\nB\\rC\\\\D=E\npath=/home/u/pict\u00fcre.psd\nsavedAt=1734567890123\n");
    const auto decoded = decode_sidecar(text, "42");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, "42");
    EXPECT_EQ(decoded->title, entry.title);
    EXPECT_EQ(decoded->path, entry.path);
    EXPECT_EQ(decoded->saved_at, entry.saved_at);

    EXPECT_EQ(encode_sidecar(RecoveryEntry{}), "format=2\ntitle=\npath=\nsavedAt=0\n");
}

TEST(RecoverySidecar, DecodingRules) {
    struct Case {
        const char* name;
        std::string text;
        bool present;
        std::string title;
        std::string path;
        std::int64_t saved_at;
    };
    // Escapes are undone only after "format=2"; otherwise the text is kept literally. Any repeated
    // field empties the path, even when the title was the one repeated. The time is read as a
    // leading number, so "12abc" gives 12, while letters or an overflow give 0. An entry is
    // present as soon as one known field other than the format appears, even if its value is
    // unusable.
    const Case cases[] = {
        {"no format line: no unescaping", "title=a\\nb\n", true, "a\\nb", "", 0},
        {"other format: no unescaping", "format=1\ntitle=a\\nb\n", true, "a\\nb", "", 0},
        {"unknown escapes and a trailing backslash stay", "format=2\ntitle=a\\qb\\\n", true, "a\\qb\\", "", 0},
        {"carriage returns and a last line without feed", "format=2\r\ntitle=T\r\npath=/p\r\nsavedAt=5\r", true,
         "T", "/p", 5},
        {"repeated path empties the path", "format=2\ntitle=T\npath=/a\npath=/b\nsavedAt=9\n", true, "T", "", 9},
        {"repeated title keeps the first, empties the path", "title=first\ntitle=second\npath=/a\n", true, "first",
         "", 0},
        {"time with trailing letters", "savedAt=12abc\n", true, "", "", 12},
        {"time with leading space and sign", "savedAt= -7\n", true, "", "", -7},
        {"time of letters only", "savedAt=abc\n", true, "", "", 0},
        {"time beyond 64 bits", "savedAt=99999999999999999999\n", true, "", "", 0},
        {"only the format line", "format=2\n", false, "", "", 0},
        {"empty text", "", false, "", "", 0},
        {"keys are case-sensitive; lines without = ignored", "Title=x\nnonsense\nPATH=y\n", false, "", "", 0},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_sidecar(c.text, "1");
        ASSERT_EQ(decoded.has_value(), c.present) << c.name;
        if (decoded) {
            EXPECT_EQ(decoded->title, c.title) << c.name;
            EXPECT_EQ(decoded->path, c.path) << c.name;
            EXPECT_EQ(decoded->saved_at, c.saved_at) << c.name;
        }
    }
}

TEST(RecoveryFileNames, StoreFilesAndTheirTemporaries) {
    struct Case {
        const char* name;
        bool store;
    };
    // Numbers may have up to 18 digits, all of which fit into 64 bits, while 19 digits could
    // exceed the signed range. A temporary file belongs to the store only if a valid store name
    // comes first and a middle part stands before the suffix.
    const Case cases[] = {
        {"7.psb", true},
        {"7.recovery", true},
        {"123456789012345678.psb", true},
        {"1234567890123456789.psb", false},
        {"7.psb.4711-0-0123456789abcdef.velmor-tmp", true},
        {"7.recovery.4711-0-0123456789abcdef.velmor-tmp", true},
        {"7.psb.velmor-tmp", false},
        {".velmor-tmp", false},
        {"lock", false},
        {"7.PSB", false},
        {"x7.psb", false},
        {".psb", false},
        {"7.psd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_store_file_name(c.name), c.store) << c.name;
    }
    EXPECT_EQ(document_path("/r", 42), fs::path("/r/42.psb"));
    EXPECT_EQ(sidecar_path("/r", 42), fs::path("/r/42.recovery"));
}

TEST_F(RecoveryFolder, ListsCopiesInNumericOrder) {
    touch("12.psb");
    touch("12.recovery", encode_sidecar({"", "Poster", "/home/u/poster.psd", 99}));
    touch("2.psb");
    touch("10.psb");
    touch("1.psb");
    touch("1.recovery", "format=2\n");  // decodes to nothing: the bare entry
    touch("12.PSB");
    touch("x12.psb");
    touch("1234567890123456789.psb");
    // A record without its copy is not listed, since there is no document to recover.
    touch("5.recovery", encode_sidecar({"", "orphan", "", 1}));
    touch("lock");
    // A directory is passed over even with a valid name, while the link to a regular file below is
    // listed as copy 4.
    fs::create_directory(folder / "3.psb");
    fs::create_symlink(folder / "2.psb", folder / "4.psb");

    const auto entries = scan_instance_dir(folder);
    std::vector<std::string> ids;
    for (const auto& entry : entries) {
        ids.push_back(entry.id);
    }
    // Sorted as text the order would be 1, 10, 12, 2, 4, so the ids have to be compared as
    // numbers.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4", "10", "12"}));
    EXPECT_EQ(entries[0].title, "");
    EXPECT_EQ(entries[4].title, "Poster");
    EXPECT_EQ(entries[4].path, "/home/u/poster.psd");
    EXPECT_EQ(entries[4].saved_at, 99);

    EXPECT_TRUE(scan_instance_dir(folder / "missing").empty());
}

TEST_F(RecoveryFolder, WritesAndRemovesBothFiles) {
    const fs::path instance = folder / "instance" / "nested";
    const std::vector<std::uint8_t> psb = {'8', 'B', 'P', 'S', 0, 2};
    // Neither level of the instance folder exists yet, so the write has to create both. The id in
    // the entry is empty: the number passed separately names the files.
    write_entry(instance, 7, psb, {"", "Untitled-1", "", 1000});
    const auto entries = scan_instance_dir(instance);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "7");
    EXPECT_EQ(entries[0].title, "Untitled-1");
    EXPECT_EQ(fs::file_size(document_path(instance, 7)), psb.size());

    remove_entry(instance, 7);
    EXPECT_TRUE(scan_instance_dir(instance).empty());
    // An empty folder shows that the record is gone too, and that no temporary file was left
    // behind by the write.
    EXPECT_TRUE(fs::is_empty(instance));
    remove_entry(instance, 7);  // nothing left: nothing happens
}

// The record is written before the copy, so no listing shows a new copy
// without its title: here the record cannot be written, and no copy stands.
TEST_F(RecoveryFolder, ACopyWhoseRecordFailedIsNotListed) {
    // A directory under the record's name keeps a file from being put there, which makes the first
    // of the two writes fail.
    fs::create_directory(folder / "8.recovery");
    EXPECT_THROW(write_entry(folder, 8, std::vector<std::uint8_t>{1}, {"", "Sketch", "", 5}), std::runtime_error);
    EXPECT_FALSE(fs::exists(document_path(folder, 8)));
    EXPECT_TRUE(scan_instance_dir(folder).empty());
}

TEST_F(RecoveryFolder, FailedWritesReportTheirMessage) {
    // A regular file stands where a parent folder is needed, so the instance folder cannot be
    // created. The caller gets a fixed message, not the text of the system error.
    touch("blocker");
    try {
        write_entry(folder / "blocker" / "instance", 3, std::vector<std::uint8_t>{1}, {});
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not create the recovery file");
    }
}

}  // namespace
}  // namespace velmor::recovery
