// The pictures and texts of a Layers panel row, rendered from small layers:
// sizes and aspect, sampling with offsets and crops, masks and vector masks,
// text, adjustment, placeholder, folder and artboard glyphs, the details line
// and the content tooltips.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <optional>
#include <string>

#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_content.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// Renders small layers built in memory and compares sizes, single pixels, colour counts and
// strings with values worked out by hand. solid and pixel_layer make the pixel input and
// text_layer the text input. rgb_of then turns a pixmap into an image with full alpha, so a pixel
// equals a qRgb value as a whole number. checker recomputes the background behind transparent
// pixels, and count_colour serves where the exact place of the ink depends on a font. Each test
// builds its own layers, so the tests share no state and run in any order.
QImage rgb_of(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_RGB32); }

// Alpha is 255, as in the pixels of an RGB32 image, so both compare equal without masking.
QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

// Writes the first channel_count entries of value, one byte per channel. The rest is ignored:
// {255, 0, 0, 0} is white in gray8, and the fourth entry has no effect in rgb8. Only 8-bit formats
// with at most four channels fit, because value has four entries and a deeper sample would be
// filled in part.
PixelBuffer solid(int w, int h, PixelFormat format, std::array<std::uint8_t, 4> value) {
    PixelBuffer buffer(w, h, format);
    const int channels = format.channel_count;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* pixel = buffer.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                pixel[c] = value[static_cast<std::size_t>(c)];
            }
        }
    }
    return buffer;
}

// The buffer is moved in, and the bounds then place it in the document. Callers pass bounds of the
// buffer's own size. The fixed id 1 does no harm, since each layer is rendered on its own.
Layer pixel_layer(PixelBuffer pixels, Rect bounds) {
    Layer layer(1, "pixels", std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

// Counts exact matches only. Antialiased edge pixels are blends and don't count, so callers ask
// for more than a few pixels, not for an exact glyph area.
int count_colour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The checkerboard's level at a thumbnail pixel for size s.
QRgb checker(int x, int y, int s) {
    // The cell grows with the picture but stays at least 3 pixels wide: 28 gives 30 / 4 = 7, 20
    // gives 22 / 4 = 5, and sizes below 10 get 3.
    const int cell = std::max(3, (s + 2) / 4);
    // Cells are counted from the top-left corner, and an even sum is the grey one. At size 28 the
    // point (1, 1) is in cell (0, 0) and grey, (8, 1) in cell (1, 0) and white, (8, 8) in cell (1,
    // 1) and grey again.
    const int level = ((x / cell + y / cell) % 2 == 1) ? 255 : 204;
    return rgb(level, level, level);
}

TEST(LayerThumbnails, SizesKeepTheAspectAndNeverDropBelowOnePixel) {
    struct Case {
        int width, height, size, expected_width, expected_height;
    };
    // The longer side takes the full size and the other follows: 3 x 2 at 20 gives 2 · 20 / 3 =
    // 13. The 1 x 1000 case would give 0.02 pixels and is lifted to 1. A document without a size
    // gets the full square, and a size of 0 still yields one pixel.
    for (const Case& c : {Case{1000, 500, 28, 28, 14}, Case{1, 1000, 20, 1, 20}, Case{500, 1000, 48, 24, 48},
                          Case{0, 0, 28, 28, 28}, Case{30, 30, 0, 1, 1}, Case{3, 2, 20, 20, 13}}) {
        EXPECT_EQ(layer_thumbnail_extent(c.width, c.height, c.size), QSize(c.expected_width, c.expected_height))
            << c.width << "x" << c.height << " at " << c.size;
    }
    // The content picture takes the same size as the document it pictures.
    const Layer wide = pixel_layer(solid(1000, 500, PixelFormat::rgba8(), {255, 0, 0, 255}), {0, 0, 1000, 500});
    EXPECT_EQ(layer_content_thumbnail(wide, 1000, 500, std::nullopt, true, 28).size(), QSize(28, 14));
    const Layer tall = pixel_layer(solid(1, 1000, PixelFormat::rgb8(), {0, 0, 255, 0}), {0, 0, 1, 1000});
    EXPECT_EQ(layer_content_thumbnail(tall, 1, 1000, std::nullopt, true, 20).size(), QSize(1, 20));
}

TEST(LayerThumbnails, SampledPixelsOverTheCheckerboard) {
    // The crop is in document coordinates, the points are in thumbnail coordinates. Each point
    // names the colour expected after compositing over the checkerboard.
    struct Case {
        const char* what;
        Layer layer;
        int width, height;
        std::optional<Rect> crop;
        int size;
        QSize extent;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const Layer empty(1, "empty", PixelBuffer());
    // A 10 × 10 red layer at (15, 5) in a 20 × 20 document: its left half is inside.
    const Layer outside = pixel_layer(solid(10, 10, PixelFormat::rgba8(), {255, 0, 0, 255}), {15, 5, 10, 10});
    const Layer half = pixel_layer(solid(4, 4, PixelFormat::rgba8(), {255, 0, 0, 128}), {0, 0, 4, 4});
    std::vector<Case> cases;
    cases.push_back({"empty layer, no document size", empty, 0, 0, std::nullopt, 28, QSize(28, 28),
                     {{QPoint(1, 1), checker(1, 1, 28)},
                      {QPoint(8, 1), checker(8, 1, 28)}, {QPoint(8, 8), checker(8, 8, 28)}}});
    // At 20 thumbnail pixels for 20 document pixels the scale is 1, so points read as document
    // coordinates. The first two lie in the layer, at (15, 14) on its first column and last row.
    // The others lie left of it, above it and below it.
    cases.push_back({"partly outside the document", outside, 20, 20, std::nullopt, 20, QSize(20, 20),
                     {{QPoint(17, 8), rgb(255, 0, 0)}, {QPoint(15, 14), rgb(255, 0, 0)},
                      {QPoint(5, 8), checker(5, 8, 20)}, {QPoint(17, 3), checker(17, 3, 20)},
                      {QPoint(17, 16), checker(17, 16, 20)}}});
    // The 5 x 10 crop is scaled by 2 to 10 x 20. Thumbnail point (8, 18) is then document point
    // (15 + 4, 5 + 9) = (19, 14), the last pixel of the layer inside the document.
    cases.push_back({"crop to the layer", outside, 20, 20, Rect{15, 5, 5, 10}, 20, QSize(10, 20),
                     {{QPoint(1, 1), rgb(255, 0, 0)}, {QPoint(8, 18), rgb(255, 0, 0)}}});
    // (255 · 128 + 204 · 127) / 255 = 229 and (204 · 127) / 255 = 101, on grey.
    cases.push_back({"half transparent", half, 4, 4, std::nullopt, 20, QSize(20, 20),
                     {{QPoint(2, 2), rgb(229, 101, 101)}}});
    // Without a document size the layer's own 4 x 4 pixels fill the picture. With cells of 5, (13,
    // 18) is in cell (2, 3), which is white: green is 255 · 127 / 255 = 127. (16, 18) is in cell
    // (3, 3), which is grey, as in the case before.
    cases.push_back({"layer pixels without a document size", half, 0, 0, std::nullopt, 20, QSize(20, 20),
                     {{QPoint(13, 18), rgb(255, 127, 127)}, {QPoint(16, 18), rgb(229, 101, 101)}}});
    for (const Case& c : cases) {
        const QImage image = rgb_of(layer_content_thumbnail(c.layer, c.width, c.height, c.crop, true, c.size));
        EXPECT_EQ(image.size(), c.extent) << c.what;
        // The frame is the outermost ring.
        EXPECT_NE(image.pixel(0, 0), checker(0, 0, c.size)) << c.what;
        for (const auto& [point, expected] : c.pixels) {
            // The names are compared, so a failure prints readable #rrggbb values instead of plain
            // integers.
            EXPECT_EQ(QColor(image.pixel(point)).name(), QColor(expected).name())
                << c.what << " at " << point.x() << "," << point.y();
        }
    }
}

TEST(LayerThumbnails, DeepBuffersAreReadAsDisplayBytes) {
    // solid writes single bytes and would fill only half of each 16-bit pixel, so the samples are
    // written here directly.
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            auto* sample = reinterpret_cast<std::uint16_t*>(deep.pixel(x, y));
            sample[0] = 65535;
            sample[1] = 0;
            sample[2] = 65535;
        }
    }
    const Layer layer = pixel_layer(std::move(deep), {0, 0, 2, 2});
    const QImage image = rgb_of(layer_content_thumbnail(layer, 2, 2, std::nullopt, true, 20));
    // 65535 must arrive as 255 and 0 as 0. The point (10, 10) is well inside the frame.
    EXPECT_EQ(QColor(image.pixel(10, 10)).name(), QStringLiteral("#ff00ff"));
}

TEST(LayerThumbnails, LayerMasksShowTheirGreyLevelsAndDefault) {
    // The layer is opaque black, so white in the mask picture can't come from the layer's pixels.
    Layer layer = pixel_layer(solid(20, 20, PixelFormat::rgba8(), {0, 0, 0, 255}), {0, 0, 20, 20});
    LayerMask mask;
    mask.bounds = {0, 0, 10, 20};
    mask.pixels = solid(10, 20, PixelFormat::gray8(), {0, 0, 0, 0});
    // The mask's pixels cover columns 0 to 9 only. Outside them this value decides the level,
    // which is why x = 15 is expected white and x = 4 black.
    mask.default_color = 255;
    layer.set_mask(mask);
    QImage image = rgb_of(layer_mask_thumbnail(layer, 20, 20, std::nullopt, 20));
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(image.pixel(4, 10), rgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 10), rgb(255, 255, 255));

    // Cropped to the mask's bounds, the hidden half fills the picture.
    image = rgb_of(layer_mask_thumbnail(layer, 20, 20, Rect{0, 0, 10, 20}, 20));
    EXPECT_EQ(image.size(), QSize(10, 20));
    EXPECT_EQ(image.pixel(7, 10), rgb(0, 0, 0));

    // A disabled mask carries the cross.
    mask.disabled = true;
    layer.set_mask(mask);
    image = rgb_of(layer_mask_thumbnail(layer, 20, 20, std::nullopt, 20));
    // The point lies on the diagonal, in the half that the default colour painted white, so a
    // different colour there comes from the cross.
    EXPECT_NE(image.pixel(15, 15), rgb(255, 255, 255));

    // Without a layer mask nothing is drawn.
    const Layer plain = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 255}), {0, 0, 2, 2});
    EXPECT_TRUE(layer_mask_thumbnail(plain, 2, 2, std::nullopt, 20).isNull());
}

// The raster is white inside its bounds, 5 to 14 on both axes, and nothing is stored outside them,
// where the coverage counts as 0. Density 255 keeps that contrast, and density 0 makes the whole
// picture white, as if nothing were hidden.
TEST(LayerThumbnails, VectorMasksLiftTheHiddenPartByDensity) {
    LayerVectorMask mask;
    mask.raster_bounds = {5, 5, 10, 10};
    mask.raster = solid(10, 10, PixelFormat::gray8(), {255, 0, 0, 0});
    struct Case {
        std::uint8_t density;
        QRgb inside;
        QRgb outside;
    };
    // 255 − d + (o · d) / 255: 127 + 128 = 255 inside, 127 outside at d = 128.
    for (const Case& c : {Case{255, rgb(255, 255, 255), rgb(0, 0, 0)}, Case{128, rgb(255, 255, 255), rgb(127, 127, 127)},
                          Case{0, rgb(255, 255, 255), rgb(255, 255, 255)}}) {
        mask.density = c.density;
        const QImage image = rgb_of(layer_vector_mask_thumbnail(mask, 20, 20, std::nullopt, 20));
        // The cast makes the message show a number; an 8-bit value would be streamed as a
        // character.
        EXPECT_EQ(image.pixel(10, 10), c.inside) << int(c.density);
        EXPECT_EQ(image.pixel(2, 10), c.outside) << int(c.density);
    }
    // A raster that is not 8-bit gray, or no document size: black.
    mask.density = 255;
    // The raster is white, so reading it as coverage would give white. Density is back at 255,
    // where no coverage means 255 − 255 + 0 = 0.
    mask.raster = solid(10, 10, PixelFormat::rgb8(), {255, 255, 255, 0});
    EXPECT_EQ(rgb_of(layer_vector_mask_thumbnail(mask, 20, 20, std::nullopt, 20)).pixel(10, 10), rgb(0, 0, 0));
    // With a gray8 raster again, the missing document size is the only reason left for black.
    mask.raster = solid(10, 10, PixelFormat::gray8(), {255, 0, 0, 0});
    const QImage unsized = rgb_of(layer_vector_mask_thumbnail(mask, 0, 0, std::nullopt, 20));
    EXPECT_EQ(unsized.size(), QSize(20, 20));
    EXPECT_EQ(unsized.pixel(10, 10), rgb(0, 0, 0));
}

// An empty colour leaves the key out, which is a different case from a colour that is present but
// can't be parsed. The layer gets no pixels, so its picture comes from the metadata.
Layer text_layer(const std::string& colour) {
    Layer layer(3, "Title", LayerKind::text);
    layer.metadata()["velmor.text"] = "Title";
    layer.metadata()["velmor.text.font"] = "DejaVu Sans";
    if (!colour.empty()) {
        layer.metadata()["velmor.text.color"] = colour;
    }
    return layer;
}

TEST(LayerThumbnails, TextLayersDrawTheirTInAColourThatStandsOut) {
    // The ink is the colour the glyph should end up with, not the one requested. Yellow and cyan
    // are far brighter than the background and stay as they are. An absent or unreadable colour
    // gets the same default as red, which is too dark.
    struct Case {
        const char* colour;
        QRgb ink;
    };
    // Red's luma is 54, only 16 above the background's 38: the default light colour.
    for (const Case& c : {Case{"#ff0000", rgb(238, 244, 252)}, Case{"yellow", rgb(255, 255, 0)},
                          Case{"", rgb(238, 244, 252)}, Case{"not a colour", rgb(238, 244, 252)},
                          Case{"#00ffff", rgb(0, 255, 255)}}) {
        const QImage image = rgb_of(layer_content_thumbnail(text_layer(c.colour), 0, 0, std::nullopt, true, 28));
        ASSERT_EQ(image.size(), QSize(28, 28));
        EXPECT_GT(count_colour(image, c.ink), 10) << c.colour;
        // No case may show pure red, including the one that asks for it.
        EXPECT_EQ(count_colour(image, rgb(255, 0, 0)), 0) << c.colour;
        // This is the background near the corner; its luma is the 38 that the ink is measured
        // against.
        EXPECT_EQ(image.pixel(3, 3), rgb(35, 38, 44)) << c.colour;
        // The glyph's ink is centred: the middle column holds the stem.
        EXPECT_EQ(image.pixel(14, 16), c.ink) << c.colour;
    }
}

TEST(LayerThumbnails, MissingFontsMarkTheTextPictureUnlessSuppressed) {
    Layer layer = text_layer("");
    layer.metadata()["velmor.text.font"] = "Zz No Such Family";
    // Read from the theme, so the expectation follows a changed palette.
    const QRgb warning = theme().icon_warning.rgb();
    // The two calls differ only in the flag before the size, which turns the missing-font mark on
    // or off.
    EXPECT_GT(count_colour(rgb_of(layer_content_thumbnail(layer, 0, 0, std::nullopt, true, 28)), warning), 10);
    EXPECT_EQ(count_colour(rgb_of(layer_content_thumbnail(layer, 0, 0, std::nullopt, false, 28)), warning), 0);
}

// All pictures are told apart by one pixel near the top, (14, 2), whose colour depends on the
// kind. The adjustment without a type entry falls back to the neutral disc.
TEST(LayerThumbnails, AdjustmentPicturesShowTheirKindOrTheNeutralDisc) {
    struct Case {
        const char* what;
        Layer layer;
        QRgb band;
    };
    Layer unreadable(4, "Adjustment", LayerKind::adjustment);
    Layer invert(5, "Invert", LayerKind::adjustment);
    invert.metadata()["velmor.adjustment.type"] = "invert";
    Layer levels(6, "Levels", LayerKind::adjustment);
    levels.metadata()["velmor.adjustment.type"] = "levels";
    // A placeholder is an ordinary pixel layer marked by metadata. Its pixels are fully
    // transparent, so the picture must come from the marker and not from its content.
    Layer grain = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    grain.metadata()["velmor.adjustment.placeholder_kind"] = "grain";
    for (const Case& c : {Case{"unreadable", unreadable, rgb(145, 175, 215)}, Case{"invert", invert, rgb(200, 205, 212)},
                          Case{"levels", levels, rgb(115, 180, 255)}, Case{"placeholder", grain, rgb(120, 126, 136)}}) {
        const QImage image = rgb_of(layer_content_thumbnail(c.layer, 10, 10, std::nullopt, true, 28));
        ASSERT_EQ(image.size(), QSize(28, 28)) << c.what;
        EXPECT_EQ(image.pixel(14, 2), c.band) << c.what;
    }
    // The neutral disc: light on the left, dark on the right.
    const QImage disc = rgb_of(layer_content_thumbnail(unreadable, 10, 10, std::nullopt, true, 28));
    // The columns 10 and 17 are equally far from the middle of a 28-pixel picture, at 13.5, so the
    // two checks look at mirrored halves of the disc.
    EXPECT_EQ(disc.pixel(10, 14), rgb(238, 243, 248));
    EXPECT_EQ(disc.pixel(17, 14), rgb(31, 37, 46));
}

TEST(LayerThumbnails, FolderAndArtboardGlyphs) {
    Layer folder(7, "Folder", LayerKind::group);
    // Taken without rgb_of, because that conversion would drop the alpha value checked at the
    // corner.
    const QImage folder_image = layer_content_thumbnail(folder, 100, 100, std::nullopt, true, 28).toImage();
    EXPECT_EQ(folder_image.size(), QSize(28, 28));
    EXPECT_EQ(qAlpha(folder_image.pixel(1, 1)), 0);
    // The front flap, within the antialiasing of its outline.
    const QColor flap(folder_image.pixel(14, 23));
    // A tolerance of 6 levels per channel leaves room for blending with the outline.
    EXPECT_NEAR(flap.red(), 246, 6);
    EXPECT_NEAR(flap.green(), 200, 6);
    EXPECT_NEAR(flap.blue(), 84, 6);
    // Four rows above the flap the folder must be clearly darker, so upper limits are enough here.
    const QColor pocket(folder_image.pixel(14, 19));
    EXPECT_LT(pocket.red(), 110);
    EXPECT_LT(pocket.green(), 80);

    // The board has the same kind as the folder; the artboard set on it is what selects the other
    // glyph.
    Layer board(8, "Board", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = {0, 0, 100, 100};
    artboard.background = ArtboardBackground::black;
    board.set_artboard(artboard);
    const QImage board_image = layer_content_thumbnail(board, 100, 100, std::nullopt, true, 28).toImage();
    EXPECT_EQ(QColor(board_image.pixel(14, 15)).name(), QStringLiteral("#000000"));
    EXPECT_EQ(QColor(board_image.pixel(8, 5)).name(), QColor(116, 192, 255).name());  // name tab
    artboard.background = ArtboardBackground::transparent;
    board.set_artboard(artboard);
    const QImage checked = layer_content_thumbnail(board, 100, 100, std::nullopt, true, 28).toImage();
    // The top-left cell of the checkerboard board is light.
    EXPECT_EQ(QColor(checked.pixel(6, 10)).name(), QColor(236, 236, 236).name());
    // Five pixels to the right the neighbouring cell begins. These two levels belong to the
    // artboard glyph and differ from the 255 and 204 in checker.
    EXPECT_EQ(QColor(checked.pixel(11, 10)).name(), QColor(188, 188, 188).name());
}

// The parts are joined by two spaces in a fixed order: blend mode, opacity, mask, clipped. Opacity
// is rounded to the nearest percent, so 0.996 gives 100 and 0.125, exactly 12.5, gives 13. Whether
// the row is clipped is passed by the caller.
TEST(LayerThumbnails, DetailsLines) {
    struct Case {
        float opacity;
        bool mask;
        bool clipped;
        const char* text;
    };
    for (const Case& c : {Case{0.5f, false, false, "Normal  50%"}, Case{1.0f, true, true, "Normal  100%  mask  clipped"},
                          Case{0.996f, false, false, "Normal  100%"}, Case{0.125f, false, true, "Normal  13%  clipped"},
                          Case{0.0f, true, false, "Normal  0%  mask"}}) {
        Layer layer = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
        layer.set_opacity(c.opacity);
        if (c.mask) {
            LayerMask mask;
            mask.bounds = {0, 0, 2, 2};
            // A white mask hides nothing, yet the line still mentions it.
            mask.pixels = solid(2, 2, PixelFormat::gray8(), {255, 0, 0, 0});
            layer.set_mask(mask);
        }
        EXPECT_EQ(layer_row_details_text(layer, c.clipped), QString::fromLatin1(c.text)) << c.opacity;
    }
    Layer multiply = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    multiply.set_blend_mode(BlendMode::multiply);
    EXPECT_EQ(layer_row_details_text(multiply, false), QStringLiteral("Multiply  100%"));
}

TEST(LayerThumbnails, ContentTooltipsByKind) {
    Layer folder(7, "Folder", LayerKind::group);
    Layer board(8, "Board", LayerKind::group);
    // A default artboard is enough to turn the folder text into the artboard text.
    board.set_artboard(LayerArtboard{});
    Layer unreadable(4, "Adjustment", LayerKind::adjustment);
    Layer invert(5, "Invert", LayerKind::adjustment);
    invert.metadata()["velmor.adjustment.type"] = "invert";
    Layer grain = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    grain.metadata()["velmor.adjustment.placeholder_kind"] = "grain";
    Layer smart = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    smart.metadata()["velmor.smart_object"] = "embedded";
    const Layer plain = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    // Holds pointers, so the layers above must outlive the loop.
    struct Case {
        const Layer* layer;
        const char* text;
    };
    for (const Case& c : {Case{&folder, "Folder layer"}, Case{&board, "Artboard"},
                          Case{&unreadable, "Adjustment Layer"}, Case{&invert, "Invert adjustment layer"},
                          Case{&grain, "Grain adjustment from Photoshop. Velmor cannot apply it yet: it has no effect "
                                       "here and is saved unchanged."},
                          Case{&smart, "Smart object thumbnail"}, Case{&plain, "Layer thumbnail"}}) {
        EXPECT_EQ(layer_content_thumbnail_tooltip(*c.layer, true), QString::fromUtf8(c.text));
    }
    // The flag asks for font notes, so the bare text is only right if DejaVu Sans is available and
    // has glyphs for "Title".
    const Layer text = text_layer("");
    EXPECT_EQ(layer_content_thumbnail_tooltip(text, true), QStringLiteral("Text layer"));
}

// A placeholder layer's tooltip shows the values its kept block holds, defaults for missing ones.
TEST(LayerThumbnails, PlaceholderTooltipsShowTheKeptValues) {
    // The descriptor holds the amount alone. The expected Size 25 and Roughness 50 are therefore
    // defaults, while 12 is read from the block.
    psd::DescriptorObject object;
    psd::DescriptorValue amount;
    amount.kind = psd::DescriptorValue::Kind::integer;
    amount.integer = 12;
    // The key is entered in the ordered list and again in the value map, under the same name.
    object.entries.push_back({"grainAmount", false});
    object.values.emplace("grainAmount", amount);
    psd::BigEndianWriter writer;
    // The block's bytes begin with this 32-bit number and the descriptor follows, so the two
    // writes must stay in this order.
    writer.write_u32(16);
    psd::write_descriptor(writer, object);
    Layer grain = pixel_layer(solid(2, 2, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 2, 2});
    grain.metadata()["velmor.adjustment.placeholder_kind"] = "grain";
    grain.unknown_psd_blocks().push_back(UnknownPsdBlock{"grnA", writer.bytes()});
    EXPECT_EQ(layer_content_thumbnail_tooltip(grain, true),
              QStringLiteral("Grain adjustment from Photoshop (Amount 12, Size 25, Roughness 50). Velmor cannot apply "
                             "it yet: it has no effect here and is saved unchanged."));
}

TEST(LayerThumbnails, FontFamiliesInTooltipsStayAsWritten) {
    // A missing family named with "%2" beside a family that has no glyphs for
    // the text: one fill of both places keeps the name whole.
    Layer layer = text_layer("");
    // The last character is a Chinese one that DejaVu Sans doesn't contain; it sits at index 3.
    layer.metadata()["velmor.text"] = "Hi \u6f22";
    // Filling the message's places one after the other with QString::arg would replace this %2
    // with the second family.
    layer.metadata()["velmor.text.font"] = "Zz Gone %2 Sans";
    // The run begins with 3 and 1, matching the single character at index 3, and ends with its
    // family, in which %20 stands for the space.
    layer.metadata()["velmor.text.runs"] = "3\t1\t0\t0\t0\t0\tDejaVu%20Sans";
    EXPECT_EQ(layer_content_thumbnail_tooltip(layer, true),
              QStringLiteral("Text layer. Font is missing on this computer: Zz Gone %2 Sans. No glyphs for this text "
                             "in: DejaVu Sans."));
    // With the flag off, both font notes disappear.
    EXPECT_EQ(layer_content_thumbnail_tooltip(layer, false), QStringLiteral("Text layer"));

    // A family that looks like markup reaches the tooltip escaped.
    layer.metadata()["velmor.text.font"] = "<b>Bold</b>";
    // Without the run only the layer's own family is left to report.
    layer.metadata().erase("velmor.text.runs");
    // Qt tooltips render text that looks like rich text, so the name would otherwise appear as
    // bold type without its tags.
    const QString tooltip = tooltip_shown_as_typed(layer_content_thumbnail_tooltip(layer, true));
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;"))) << tooltip.toStdString();
    EXPECT_EQ(tooltip_shown_as_typed(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace velmor::ui
