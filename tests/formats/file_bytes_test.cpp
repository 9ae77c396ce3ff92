/*
 * Checks the helpers that read and write whole files, their size limits and error texts, and the
 * naming of a document's first layer after its file. Tests that touch the disk work in a fresh
 * temporary folder and remove it at the end. Reads that might block on a pipe or a device run in a
 * child process, which reports the outcome through its exit code.
 */
#include "formats/file_bytes.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::formats {
namespace {

namespace fs = std::filesystem;

TEST(FileBytes, WritesAndReadsWholeFiles) {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "velmor-bytes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / "image.tga";
    std::vector<std::uint8_t> content(70000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 7);
    }
    write_file_bytes(file, content, "TGA");
    EXPECT_EQ(read_file_bytes(file, "TGA"), content);
    // Writing nothing over the existing 70000 bytes must leave an empty file, not the old content.
    write_file_bytes(file, {}, "TGA");
    EXPECT_TRUE(read_file_bytes(file, "TGA").empty());
    fs::remove_all(folder);
}

TEST(FileBytes, MessagesNameTheFormat) {
    try {
        (void)read_file_bytes("/nonexistent/velmor/file.tga", "TGA");
        // Reached only if the call did not throw. FAIL records a failure and returns, so the catch
        // below does not see it.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open TGA file");
    }
    try {
        (void)read_file_bytes(std::filesystem::temp_directory_path(), "TGA");
        // A folder exists and can be looked up, yet it must give the same message as a missing
        // file.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open TGA file");
    }
    try {
        write_file_bytes("/nonexistent/velmor/file.bmp", {1, 2, 3}, "BMP");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open BMP file for writing");
    }
}

// Each read runs in a child with a deadline, its standard input a pipe that
// stays open: a read that blocks ends in SIGALRM and fails the expectation
// instead of stopping the tests.
TEST(FileBytes, ReadsOnlyRegularFilesAndCountsTheBytesRead) {
    std::string pattern = (fs::temp_directory_path() / "velmor-bounded-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::vector<std::uint8_t> seven{1, 2, 3, 4, 5, 6, 7};
    write_file_bytes(folder / "seven.bin", seven, "test");
    fs::create_symlink(folder / "seven.bin", folder / "link.bin");
    // A FIFO without a writer makes an ordinary blocking open wait, which is the case the deadline
    // below is for.
    ASSERT_EQ(mkfifo((folder / "waiting.png").c_str(), 0600), 0);
    fs::create_symlink(folder / "waiting.png", folder / "link-to-fifo.png");

    struct Case {
        const char* what;
        fs::path path;
        std::uint64_t limit;
        // Empty means that the read must succeed.
        std::optional<FileReadFailure> failure;
    };
    const std::vector<Case> cases = {
        {"a regular file, exactly the limit", folder / "seven.bin", 7, std::nullopt},
        {"a symbolic link to one", folder / "link.bin", 7, std::nullopt},
        {"one byte over the limit", folder / "seven.bin", 6, FileReadFailure::too_large},
        {"a folder", folder, 100, FileReadFailure::not_a_file},
        {"a FIFO without a writer", folder / "waiting.png", 100, FileReadFailure::not_a_file},
        {"a symbolic link to a FIFO", folder / "link-to-fifo.png", 100, FileReadFailure::not_a_file},
        {"a device that never ends", "/dev/zero", 100, FileReadFailure::not_a_file},
        {"standard input", "/proc/self/fd/0", 100, FileReadFailure::not_a_file},
        {"a missing file", folder / "missing.bin", 100, FileReadFailure::cannot_open},
        // The system reports no size for this file: the bytes read count.
        {"a file larger than it says", "/proc/self/status", 64, FileReadFailure::too_large},
    };
    for (const Case& c : cases) {
        // The child replaces its own standard input, so the test process keeps its own. It also
        // holds the write end of the pipe open, so a read from there would wait instead of seeing
        // the end of the file.
        EXPECT_EXIT(
            {
                alarm(10);
                int pipe_ends[2];
                if (pipe(pipe_ends) != 0 || dup2(pipe_ends[0], 0) != 0) {
                    // 2 marks a failed setup and 1 a wrong outcome. Only 0 satisfies the
                    // expectation.
                    std::_Exit(2);
                }
                const FileRead read = read_regular_file(c.path, c.limit);
                std::_Exit(read.failure == c.failure ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.what;
    }
    // Checks the content as well, through the link and with the limit exactly at the size of 7
    // bytes.
    EXPECT_EQ(read_regular_file(folder / "link.bin", 7).bytes, seven);
    // With ample room the same file has to yield its content, although its reported size says
    // nothing.
    EXPECT_FALSE(read_regular_file("/proc/self/status", 1 << 20).bytes.empty());
    fs::remove_all(folder);
}

TEST(FileBytes, LimitsAreNamedInTheMessage) {
    // Large limits are named in MB or GB and small ones in plain bytes.
    EXPECT_EQ(byte_limit_text(kPaletteFileByteLimit), "16 MB");
    EXPECT_EQ(byte_limit_text(kDocumentFileByteLimit), "4 GB");
    EXPECT_EQ(byte_limit_text(6), "6 bytes");
    std::string pattern = (fs::temp_directory_path() / "velmor-bounded-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "seven.tga";
    // Seven bytes against a limit of 6 is the smallest excess, and the message has to name the
    // limit, not the size.
    write_file_bytes(file, {1, 2, 3, 4, 5, 6, 7}, "TGA");
    try {
        (void)read_file_bytes(file, "TGA", 6);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open TGA file: it is larger than 6 bytes");
    }
    fs::remove_all(pattern);
}

TEST(FileBytes, FirstLayerTakesTheFileStem) {
    Document document(2, 2, PixelFormat::rgba8());
    rename_first_layer_to_stem(document, "/photos/photo.final.bmp");  // no layers: nothing happens
    document.add_pixel_layer("Background", PixelBuffer(2, 2, PixelFormat::rgba8()));
    document.add_pixel_layer("Top", PixelBuffer(2, 2, PixelFormat::rgba8()));
    rename_first_layer_to_stem(document, "/photos/photo.final.bmp");
    // Only the last extension goes, so "photo.final.bmp" becomes "photo.final". The second layer
    // keeps its name.
    EXPECT_EQ(document.layers()[0].name(), "photo.final");
    EXPECT_EQ(document.layers()[1].name(), "Top");
    rename_first_layer_to_stem(document, "/photos/.bmp");
    // A name that starts with its only dot has no extension in std::filesystem, so the stem is the
    // whole name.
    EXPECT_EQ(document.layers()[0].name(), ".bmp");
    // A path that ends in a slash has no file name and so an empty stem; the layer keeps the name
    // it had.
    rename_first_layer_to_stem(document, "/photos/");
    EXPECT_EQ(document.layers()[0].name(), ".bmp");
}

}  // namespace
}  // namespace velmor::formats
