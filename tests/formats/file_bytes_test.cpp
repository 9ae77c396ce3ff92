#include "formats/file_bytes.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmor::formats {
namespace {

namespace fs = std::filesystem;

TEST(FileBytes, WritesAndReadsWholeFiles) {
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
    write_file_bytes(file, {}, "TGA");
    EXPECT_TRUE(read_file_bytes(file, "TGA").empty());
    fs::remove_all(folder);
}

TEST(FileBytes, MessagesNameTheFormat) {
    try {
        (void)read_file_bytes("/nonexistent/velmor/file.tga", "TGA");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open TGA file");
    }
    try {
        (void)read_file_bytes(std::filesystem::temp_directory_path(), "TGA");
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

TEST(FileBytes, FirstLayerTakesTheFileStem) {
    Document document(2, 2, PixelFormat::rgba8());
    rename_first_layer_to_stem(document, "/photos/photo.final.bmp");  // no layers: nothing happens
    document.add_pixel_layer("Background", PixelBuffer(2, 2, PixelFormat::rgba8()));
    document.add_pixel_layer("Top", PixelBuffer(2, 2, PixelFormat::rgba8()));
    rename_first_layer_to_stem(document, "/photos/photo.final.bmp");
    EXPECT_EQ(document.layers()[0].name(), "photo.final");
    EXPECT_EQ(document.layers()[1].name(), "Top");
    rename_first_layer_to_stem(document, "/photos/.bmp");
    EXPECT_EQ(document.layers()[0].name(), ".bmp");
    rename_first_layer_to_stem(document, "/photos/");
    EXPECT_EQ(document.layers()[0].name(), ".bmp");
}

}  // namespace
}  // namespace velmor::formats
