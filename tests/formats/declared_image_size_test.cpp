/*
 * Builds small GIF, MNG and PNG byte strings in memory and checks which width and height
 * declared_image_size reads from them, or that it gives no size at all. A single table drives the
 * test: each row's bytes pass through bytes_of into the function, and the presence of a result is
 * compared before its two sides.
 */
#include "formats/declared_image_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::formats {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// GIF: header, logical screen, a two-colour table, an extension, one frame.
std::string gif(const std::string& screen, const std::string& frame) {
    // The explicit lengths keep the NUL bytes, at which a string built from a bare literal would
    // end.
    return "GIF89a" + screen + std::string("\x80\x00\x00", 3) + std::string(6, '\0') +
           std::string("!\xf9\x04\x01\x00\x00\x00\x00", 8) + "," + std::string(4, '\0') + frame +
           std::string("\x00\x02\x02\x44\x01\x00;", 7);
}

TEST(DeclaredImageSize, GifScreenAndFrameAndMngHeader) {
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    };
    // MNG sizes are big-endian 32-bit: 00 01 00 00 is 65536.
    const std::string mng = std::string("\x8aMNG\r\n\x1a\n", 8) + std::string("\x00\x00\x00\x1cMHDR", 8) +
                            std::string("\x00\x01\x00\x00\x00\x00\x00\x02", 8);
    // GIF sizes are little-endian 16-bit, so 30 75 is 0x7530, or 30000.
    const std::vector<Case> cases = {
        {"a GIF screen larger than its frame",
         gif(std::string("\xff\xff\x10\x00", 4), std::string("\x01\x00\x01\x00", 4)),
         std::pair{65535u, 16u}},
        {"a frame larger than the screen",
         gif(std::string("\x01\x00\x01\x00", 4), std::string("\x30\x75\x02\x00", 4)),
         std::pair{30000u, 2u}},
        {"a GIF cut after its screen", "GIF87a" + std::string("\x05\x00\x07\x00\x00\x00\x00", 7),
         std::pair{5u, 7u}},
        {"a GIF too short to tell", "GIF89a\x05", std::nullopt},
        {"an MNG frame", mng, std::pair{65536u, 2u}},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0'), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DeclaredImageSize> size = declared_image_size(bytes_of(c.file));
        // Stops the test on a mismatch, so c.size is known to hold a value wherever it is
        // dereferenced below.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.what;
        if (size) {
            EXPECT_EQ(size->width, c.size->first) << c.what;
            EXPECT_EQ(size->height, c.size->second) << c.what;
        }
    }
}

}  // namespace
}  // namespace velmor::formats
