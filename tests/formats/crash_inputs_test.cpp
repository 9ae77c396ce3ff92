// Inputs that once crashed, aborted or hung a reader, kept as files named
// crash-* under tests/data/<kind>/. Each is read in a child with a deadline,
// so that a fault fails this test instead of stopping the runner, and must
// end in the reader's clean refusal.

#include "formats/builtin_formats.h"
#include "formats/file_bytes.h"
#include "formats/palette/palette_file_reader.h"
#include "formats/zip/zip_entry_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmor::formats {
namespace {

namespace fs = std::filesystem;

void read_zip(const std::vector<std::uint8_t>& bytes) {
    const ZipReaderMessages messages{"missing", "too large", "unsupported", "damaged"};
    ZipEntryReader reader(std::as_bytes(std::span(bytes)), messages, {1 << 20, 4 << 20, 64});
    for (const std::string& name : reader.entry_names()) {
        (void)reader.extract(name, 1 << 20);
    }
}

// The reader the file's folder names: palettes, ZIP containers, or the
// format handler of the file's extension.
void read_as_its_kind(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(file, "test");
    const std::string kind = file.parent_path().filename().string();
    if (kind == "palette") {
        (void)palette_io::read_palette_bytes(bytes);
    } else if (kind == "zip") {
        read_zip(bytes);
    } else {
        const FormatHandler* handler = builtin_format_registry().find_by_extension(file.extension().string());
        if (handler == nullptr) {
            std::_Exit(2);
        }
        (void)handler->read(bytes);
    }
}

TEST(CrashInputs, EndInACleanRefusal) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(VELMOR_TEST_DATA_DIR)) {
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("crash-")) {
            files.push_back(entry.path());
        }
    }
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        EXPECT_EXIT(
            {
                alarm(30);
                try {
                    read_as_its_kind(file);
                } catch (const std::exception&) {
                    std::_Exit(0);
                }
                std::_Exit(1);
            },
            testing::ExitedWithCode(0), "")
            << file;
    }
}

}  // namespace
}  // namespace velmor::formats
