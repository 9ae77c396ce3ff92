// The one colour table of GIF files written by ImageMagick and by our encoder;
// files drawn with several tables and damaged files give none.

#include "formats/gif/gif_palette.h"

#include "formats/gif/gif_encoder.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor::gif {
namespace {

using test::Bytes;
using test::made_by_command;
using test::read_bytes;
using test::ScratchFolder;

TEST(GifPalette, AFileDrawnWithOneTableGivesItsColours) {
    const ScratchFolder folder("gif_palette_one_table");
    // ImageMagick writes a global table of two entries for two colours.
    const Bytes two = read_bytes(made_by_command(
        folder, "two.gif", "/usr/bin/convert -size 4x2 xc:red -fill blue -draw 'point 0,0' -colors 2 GIF:%o"));
    const std::optional<std::vector<RgbColor>> table = single_color_table(two);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    // The order of the two entries is up to ImageMagick, so each colour is searched for instead of
    // read from a fixed place.
    EXPECT_NE(std::find(table->begin(), table->end(), RgbColor{255, 0, 0}), table->end());
    EXPECT_NE(std::find(table->begin(), table->end(), RgbColor{0, 0, 255}), table->end());

    // The same table as the only image's local one: header without a global
    // table, then the image descriptor, the table and the image data.
    const Bytes ours = encode(2, 1, *table, std::vector<std::uint8_t>{0, 1}, -1);
    // Byte 10 is the packed field of the screen descriptor: bit 7 announces a global table and the
    // low three bits n give 2^(n+1) entries. 0x80 therefore means two entries, 6 bytes at offsets
    // 13 to 18, and the slices below depend on that layout.
    ASSERT_EQ(ours[10] & 0x87, 0x80) << "a global table of two entries";
    Bytes local(ours.begin(), ours.begin() + 13);
    // With the flag cleared, a reader expects no table right after the 13 header bytes.
    local[10] = 0;
    local.insert(local.end(), ours.begin() + 19, ours.begin() + 29);
    // The last of the ten descriptor bytes is the image's own packed field; 0x80 announces a local
    // table of two entries, which has to follow at once.
    local.back() = 0x80;
    local.insert(local.end(), ours.begin() + 13, ours.begin() + 19);
    local.insert(local.end(), ours.begin() + 29, ours.end());
    EXPECT_EQ(single_color_table(local), table);
    test::write_bytes(folder / "local.gif", local);
    const test::Rgba decoded = test::magick_rgba(folder / "local.gif");
    const RgbColor second = (*table)[1];
    EXPECT_EQ(decoded.pixels,
              (Bytes{(*table)[0].r, (*table)[0].g, (*table)[0].b, 255, second.r, second.g, second.b, 255}))
        << "ImageMagick reads the file as built";

    const std::vector<RgbColor> five{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    const std::vector<std::uint8_t> indices{0, 1, 2, 3, 4, 0};
    // Five colours do not fit four entries, so the table grows to eight. The values of the padding
    // are left open; the first five must keep their order.
    const std::optional<std::vector<RgbColor>> padded = single_color_table(encode(3, 2, five, indices, -1));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), 8u) << "a table holds a power of two entries";
    EXPECT_TRUE(std::equal(five.begin(), five.end(), padded->begin()));
}

TEST(GifPalette, SeveralTablesAndDamagedFilesGiveNone) {
    const std::vector<RgbColor> red{{255, 0, 0}, {0, 0, 0}};
    const std::vector<RgbColor> green{{0, 255, 0}, {0, 0, 0}};
    const std::vector<GifFrame> frames{{red, -1, 10, {0, 1}}, {green, -1, 10, {1, 0}}};
    const Bytes animation = encode_animation(2, 1, frames);
    EXPECT_FALSE(single_color_table(animation)) << "the second frame has a table of its own";

    const Bytes still = encode(2, 1, red, std::vector<std::uint8_t>{0, 1}, -1);
    // The whole file has to give a table, or the cut copies below could give none for another
    // reason than the cut.
    ASSERT_TRUE(single_color_table(still));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes not_gif = still;
    not_gif[0] = 'X';
    // The table fills bytes 13 to 18: a cut at 15 leaves two of its six bytes, a cut at 19 keeps
    // it whole with no image behind it.
    const Case cases[] = {
        {"empty", {}},
        {"not a GIF", not_gif},
        {"cut in the table", Bytes(still.begin(), still.begin() + 15)},
        {"cut in the image data", Bytes(still.begin(), still.begin() + static_cast<std::ptrdiff_t>(still.size()) - 4)},
        {"no image", Bytes(still.begin(), still.begin() + 19)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(single_color_table(c.bytes)) << c.name;
    }
}

}  // namespace
}  // namespace velmor::gif
