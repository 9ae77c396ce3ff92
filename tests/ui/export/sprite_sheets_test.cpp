// Sprite sheets: cutting a sheet into cells and placing layers on a grid,
// with the grid readout of the import dialog and the limits on frames and
// sheet size.

#include <gtest/gtest.h>

#include <QImage>

#include <stdexcept>

#include "support/qt_print.h"
#include "ui/export/sprite_sheets.h"

namespace velmor::ui {
namespace {

// Every pixel opaque, its red channel the cell column and green the row of
// a 32-pixel grid, so each cut cell shows where it came from.
[[nodiscard]] QImage numbered_sheet(int width, int height) {
    QImage sheet(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red is the pixel's own x and green its own y, so the corner of a cell cut at (36, 2)
            // reads 36 and 2. QColor takes channels from 0 to 255, which limits this sheet to 256
            // pixels a side.
            sheet.setPixelColor(x, y, QColor(x, y, 7, 255));
        }
    }
    return sheet;
}

// Makes one opaque layer of a single colour per entry, in list order, so a colour found on a
// composed sheet tells which layer was placed there. The layers share one name, so tests address
// them by index.
[[nodiscard]] Document layered(int width, int height, const std::vector<QColor>& colours) {
    Document document(width, height, PixelFormat::rgba8());
    for (const QColor& colour : colours) {
        PixelBuffer pixels(width, height, PixelFormat::rgba8());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = pixels.pixel(x, y);
                p[0] = static_cast<std::uint8_t>(colour.red());
                p[1] = static_cast<std::uint8_t>(colour.green());
                p[2] = static_cast<std::uint8_t>(colour.blue());
                p[3] = 255;
            }
        }
        document.add_pixel_layer("layer", std::move(pixels));
    }
    return document;
}

TEST(SpriteSheetSlicing, CutsWholeCellsFromTheTopLeft) {
    struct Case {
        QSize sheet;
        SpriteSheetImportOptions options;
        std::vector<QPoint> origins;  // of the cut cells, in layer order
    };
    // Cells start at margin + k × (cell + spacing). On 70 pixels with margin 2 and spacing 2 that
    // gives 2 and 36, the second ending at 68. On 100 pixels three cells end at 96 and the
    // remaining 4 pixels are dropped. In the last case the second cell ends at 65, flush with the
    // edge, and is still cut: slicing asks for no margin on the right.
    for (const Case& c : {
             Case{{100, 40}, {32, 32, 0, 0}, {{0, 0}, {32, 0}, {64, 0}}},
             Case{{70, 70}, {32, 32, 2, 2}, {{2, 2}, {36, 2}, {2, 36}, {36, 36}}},
             Case{{65, 34}, {32, 32, 1, 0}, {{1, 1}, {33, 1}}},
         }) {
        const std::optional<Document> document =
            slice_sprite_sheet(numbered_sheet(c.sheet.width(), c.sheet.height()), c.options, QStringLiteral("F%1"));
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->width(), c.options.cell_width);
        ASSERT_EQ(document->layers().size(), c.origins.size());
        for (std::size_t i = 0; i < c.origins.size(); ++i) {
            const Layer& layer = document->layers()[i];
            EXPECT_EQ(layer.name(), "F" + std::to_string(i + 1));
            // The frames overlap in a document the size of one cell, so just the first starts
            // visible.
            EXPECT_EQ(layer.visible(), i == 0);
            EXPECT_EQ(layer.pixels().pixel(0, 0)[0], c.origins[i].x());
            EXPECT_EQ(layer.pixels().pixel(0, 0)[1], c.origins[i].y());
        }
    }
}

TEST(SpriteSheetSlicing, EmptyCellsAreSkippedAndNotCounted) {
    QImage sheet = numbered_sheet(96, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x) {
            sheet.setPixelColor(x, y, QColor(0, 0, 0, 0));
        }
    }
    const std::optional<Document> document = slice_sprite_sheet(sheet, {32, 32, 0, 0}, QStringLiteral("Frame %1"));
    ASSERT_TRUE(document.has_value());
    ASSERT_EQ(document->layers().size(), 2U);
    // Names number the kept cells, not the grid positions: the third cell becomes the second
    // frame.
    EXPECT_EQ(document->layers()[1].name(), "Frame 2");
    EXPECT_EQ(document->layers()[1].pixels().pixel(0, 0)[0], 64);  // the third cell

    QImage clear(64, 64, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    // A sheet with nothing to cut gives an empty optional, not an exception. That covers a fully
    // transparent sheet, a null image and a cell width of zero.
    EXPECT_FALSE(slice_sprite_sheet(clear, {32, 32, 0, 0}, QStringLiteral("%1")).has_value());
    EXPECT_FALSE(slice_sprite_sheet(QImage(), {32, 32, 0, 0}, QStringLiteral("%1")).has_value());
    EXPECT_FALSE(slice_sprite_sheet(sheet, {0, 32, 0, 0}, QStringLiteral("%1")).has_value());
}

TEST(SpriteSheetSlicing, OnePixelCellsOfAnOpaqueSheetAreRefused) {
    // 40,000 opaque one-pixel cells would be as many layers.
    EXPECT_THROW((void)slice_sprite_sheet(numbered_sheet(200, 200), {1, 1, 0, 0}, QStringLiteral("%1")),
                 std::length_error);
    // Within the frame limit it still works.
    const std::optional<Document> small = slice_sprite_sheet(numbered_sheet(100, 100), {1, 1, 0, 0}, "%1");
    ASSERT_TRUE(small.has_value());
    // 100 × 100 cells make 10,000 layers, so the limit is at least that and below the 40,000
    // refused above.
    EXPECT_EQ(small->layers().size(), 10000U);
}

TEST(SpriteSheetSlicing, TheDialogReadoutKeepsTheMarginOnAllSides) {
    struct Case {
        QSize sheet;
        SpriteSheetImportOptions options;
        QSize grid;
    };
    // Unlike slicing, the readout takes the margin off both ends: 65 - 2 leaves 63 pixels, room
    // for one 32-pixel column where slicing cuts two. A margin of 20 on 10 pixels leaves a
    // negative extent, which must read as 0 cells.
    for (const Case& c : {Case{{70, 70}, {32, 32, 2, 2}, {2, 2}}, Case{{66, 32}, {32, 32, 2, 0}, {1, 0}},
                          Case{{65, 34}, {32, 32, 1, 0}, {1, 1}}, Case{{10, 10}, {32, 32, 0, 0}, {0, 0}},
                          Case{{10, 10}, {4, 4, 20, 0}, {0, 0}}}) {
        EXPECT_EQ(sprite_sheet_grid(c.sheet, c.options), c.grid);
    }
}

TEST(SpriteSheetComposing, LayersFillTheGridRowByRow) {
    const Document document = layered(10, 10, {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan});
    const QImage sheet = compose_sprite_sheet(document, {3, 1, true});
    // Padding surrounds the grid as well as separating cells: 3 × 10 + 4 × 1 = 34 wide and 2 × 10
    // + 3 × 1 = 23 high.
    ASSERT_EQ(sheet.size(), QSize(34, 23));
    EXPECT_EQ(sheet.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(sheet.pixelColor(1, 12), QColor(Qt::yellow));  // layer 3 starts the second row
    EXPECT_EQ(sheet.pixelColor(12, 12), QColor(Qt::cyan));
    EXPECT_EQ(sheet.pixelColor(0, 0).alpha(), 0);    // padding
    EXPECT_EQ(sheet.pixelColor(30, 15).alpha(), 0);  // the empty last cell

    const QImage white = compose_sprite_sheet(document, {3, 1, false});
    EXPECT_EQ(white.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(white.pixelColor(30, 15), QColor(Qt::white));

    // More columns than layers: one row, no empty first row.
    EXPECT_EQ(compose_sprite_sheet(document, {64, 0, true}).size(), QSize(50, 10));
    // Zero columns count as one and negative padding as none, so the five layers stack to 5 × 10 =
    // 50 pixels.
    EXPECT_EQ(compose_sprite_sheet(document, {0, -3, true}).size(), QSize(10, 50));
}

TEST(SpriteSheetComposing, HiddenLayersAreLeftOutAndAnOversizedSheetIsRefused) {
    Document document = layered(10, 10, {Qt::red, Qt::green});
    document.layers()[0].set_visible(false);
    const QImage sheet = compose_sprite_sheet(document, {2, 0, true});
    ASSERT_EQ(sheet.size(), QSize(10, 10));
    EXPECT_EQ(sheet.pixelColor(5, 5), QColor(Qt::green));
    document.layers()[1].set_visible(false);
    // With no visible layer left the result is a null image, while a sheet that is too large
    // throws.
    EXPECT_TRUE(compose_sprite_sheet(document, {2, 0, true}).isNull());

    const Document wide(20000, 1, PixelFormat::rgba8());
    Document two = wide;
    two.add_pixel_layer("a", PixelBuffer(20000, 1, PixelFormat::rgba8()));
    two.add_pixel_layer("b", PixelBuffer(20000, 1, PixelFormat::rgba8()));
    // Both layouts hold 40,000 pixels, yet only the one 40,000 pixels wide is refused: the limit
    // is on the side length, not the area.
    EXPECT_THROW((void)compose_sprite_sheet(two, {2, 0, true}), std::length_error);
    EXPECT_EQ(compose_sprite_sheet(two, {1, 0, true}).size(), QSize(20000, 2));
}

TEST(SpriteSheetComposing, DefaultColumns) {
    // The default is the smallest column count whose square holds the frames: 10 needs 4, since 3
    // × 3 is only 9. It is never below 1, and 5000 frames, which would need 71, stop at 64.
    for (const auto& [frames, columns] : std::vector<std::pair<int, int>>{{10, 4}, {1, 1}, {0, 1}, {4, 2}, {5, 3},
                                                                           {5000, 64}}) {
        EXPECT_EQ(sprite_sheet_default_columns(frames), columns) << frames;
    }
}

}  // namespace
}  // namespace velmor::ui
