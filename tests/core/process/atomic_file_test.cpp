#include "core/process/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmor {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmor-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static std::span<const std::byte> bytes_of(const std::string& text) {
        return std::as_bytes(std::span(text.data(), text.size()));
    }
    static std::string read_text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_text(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, WritesNewAndReplacesExistingTargets) {
    const fs::path target = folder / "picture.psd";
    write_file_bytes_atomically(target, bytes_of("first"), "create", "write");
    EXPECT_EQ(read_text(target), "first");
    write_file_bytes_atomically(target, bytes_of("second, longer"), "create", "write");
    EXPECT_EQ(read_text(target), "second, longer");
    write_file_bytes_atomically(target, {}, "create", "write");
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(entries(), std::vector<std::string>{"picture.psd"});
}

TEST_F(AtomicFileTest, TemporaryNameSitsBesideTheTarget) {
    AtomicFileReplacement replacement(folder / "picture.psd");
    ASSERT_TRUE(replacement.created());
    EXPECT_EQ(replacement.handle(), -1);
    EXPECT_EQ(replacement.temporary_path().parent_path(), folder);
    const std::regex shape("^picture\\.psd\\." + std::to_string(getpid()) + "-0-[0-9a-f]{16}\\.velmor-tmp$");
    const std::string name = replacement.temporary_path().filename().string();
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
    EXPECT_TRUE(fs::is_regular_file(replacement.temporary_path()));
}

TEST_F(AtomicFileTest, ManyObjectsOnOneTargetNeverShareATemporaryFile) {
    std::vector<std::unique_ptr<AtomicFileReplacement>> open;
    for (int i = 0; i < 64; ++i) {
        open.push_back(std::make_unique<AtomicFileReplacement>(folder / "same.png"));
        ASSERT_TRUE(open.back()->created());
    }
    EXPECT_EQ(entries().size(), 64u);
    open.clear();
    EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileTest, CreationFailuresThrowTheCreateMessageAndLeaveNothing) {
    const fs::path missing_folder = folder / "missing" / "file.png";
    try {
        write_file_bytes_atomically(missing_folder, bytes_of("x"), "Could not open PNG file for writing",
                                    "Could not write PNG file");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open PNG file for writing");
    }
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // The target name fits the file system, its temporary name does not.
    const fs::path long_name = folder / std::string(250, 'n');
    AtomicFileReplacement replacement(long_name);
    EXPECT_FALSE(replacement.created());
    EXPECT_THROW(replacement.commit("commit"), std::runtime_error);
    EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileTest, OwnerWritesByPathThenCommits) {
    const fs::path target = folder / "out.pdf";
    write_text(target, "old");
    AtomicFileReplacement replacement(target);
    ASSERT_TRUE(replacement.created());
    EXPECT_FALSE(replacement.write_through_handle(bytes_of("x")));  // no handle kept
    EXPECT_EQ(read_text(target), "old");
    write_text(replacement.temporary_path(), "new content");
    replacement.commit("Could not write PDF file");
    EXPECT_EQ(read_text(target), "new content");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.pdf"});
    try {
        replacement.commit("second commit");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "second commit");
    }
    EXPECT_EQ(read_text(target), "new content");
}

TEST_F(AtomicFileTest, TamperedTemporaryFileFailsTheCommit) {
    struct Case {
        const char* name;
        void (*tamper)(const fs::path& temporary, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const fs::path& temporary, const fs::path& elsewhere) {
             fs::remove(temporary);
             fs::create_symlink(elsewhere, temporary);
         }},
        {"second hard link",
         [](const fs::path& temporary, const fs::path& elsewhere) {
             fs::remove(elsewhere);
             fs::create_hard_link(temporary, elsewhere);
         }},
    };
    for (const auto& c : cases) {
        const fs::path target = folder / "target.txt";
        const fs::path elsewhere = folder / "elsewhere.txt";
        write_text(target, "old");
        write_text(elsewhere, "other");
        fs::path temporary;
        {
            AtomicFileReplacement replacement(target);
            ASSERT_TRUE(replacement.created());
            temporary = replacement.temporary_path();
            c.tamper(temporary, elsewhere);
            EXPECT_THROW(replacement.commit("tampered"), std::runtime_error) << c.name;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.name;
        EXPECT_EQ(read_text(target), "old") << c.name;
        fs::remove(elsewhere);
    }
}

TEST_F(AtomicFileTest, DiscardedOrAbandonedReplacementLeavesTargetAlone) {
    const fs::path target = folder / "keep.txt";
    write_text(target, "old");
    {
        AtomicFileReplacement replacement(target, true);
        ASSERT_TRUE(replacement.created());
        EXPECT_GE(replacement.handle(), 0);
        EXPECT_TRUE(replacement.write_through_handle({}));
        EXPECT_TRUE(replacement.write_through_handle(bytes_of("never committed")));
    }
    {
        AtomicFileReplacement replacement(target, true);
        replacement.discard();
        replacement.discard();
        EXPECT_TRUE(replacement.finished());
        EXPECT_THROW(replacement.commit("after discard"), std::runtime_error);
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.txt"});
}

TEST_F(AtomicFileTest, FlushAndCloseReportsWhetherAHandleWasOpen) {
    AtomicFileReplacement closed(folder / "a.bin");
    EXPECT_FALSE(closed.flush_and_close_handle());
    AtomicFileReplacement open(folder / "b.bin", true);
    EXPECT_TRUE(open.write_through_handle(bytes_of("abc")));
    EXPECT_TRUE(open.flush_and_close_handle());
    EXPECT_TRUE(open.flushed());
    EXPECT_EQ(open.handle(), -1);
    EXPECT_FALSE(open.write_through_handle(bytes_of("late")));
    open.commit("commit");
    EXPECT_EQ(read_text(folder / "b.bin"), "abc");
}

// Writes a megabyte under a 4 KiB file size limit and exits 0 when the failure
// is reported with the write message.
[[noreturn]] void write_beyond_size_limit(const fs::path& target) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(std::size_t{1} << 20, 'x');
    try {
        write_file_bytes_atomically(target, std::as_bytes(std::span(big.data(), big.size())), "create",
                                    "Could not write the file");
    } catch (const std::runtime_error& error) {
        std::exit(std::string(error.what()) == "Could not write the file" ? 0 : 3);
    }
    std::exit(4);
}

// A write that the file system refuses must be reported as failure and leave
// the old target and no temporary file.
TEST_F(AtomicFileTest, FailedWriteKeepsOldContent) {
    const fs::path target = folder / "limited.bin";
    write_text(target, "old");
    EXPECT_EXIT(write_beyond_size_limit(target), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"limited.bin"});
}

}  // namespace
}  // namespace velmor
