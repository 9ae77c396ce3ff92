/*
 * Tests the conversion of Qt images into pixel buffers and documents, and the later treatment of
 * their alpha channel. Small generated images, whose samples encode their position, go in; format,
 * depth, palette, resolution and single samples are checked on the way out. Whether a document
 * keeps more than 8 bits depends on the deep editing override, which DeepEditing sets for a scope.
 * The last tests pass imported or hand-made flat documents to the functions that drop alpha, keep
 * it or turn it into a layer mask.
 */
#include "ui/render/image_conversion.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"

namespace velmor::ui {
namespace {

// Restores the deep-editing override on exit.
class DeepEditing {
public:
    explicit DeepEditing(bool on) { set_deep_editing_override(on); }
    // Clears the override instead of bringing back an earlier value, so scopes should follow one
    // another and not be nested.
    ~DeepEditing() { set_deep_editing_override(std::nullopt); }
    DeepEditing(const DeepEditing&) = delete;
    DeepEditing& operator=(const DeepEditing&) = delete;
};

// Red grows with the column and green with the row, so a sample shows where it came from: pixel
// (2, 1) has red 2007 and green 2003. The values fit 16 bits up to column 65 and row 32.
QImage rgba64_image(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<std::uint16_t>(1000 * x + 7);
            p[1] = static_cast<std::uint16_t>(2000 * y + 3);
            p[2] = 65535;
            p[3] = 40000;
        }
    }
    return image;
}

// Entry i is (i, 255 - i, 10), so entry 3 is (3, 252, 10). The pixels all use index 0, so at least
// one colour is needed.
QImage indexed_image(int colors) {
    QImage image(4, 4, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colors; ++i) {
        table.push_back(qRgb(i, 255 - i, 10));
    }
    image.setColorTable(table);
    image.fill(0);
    return image;
}

// Builds a compact JSON array of count strings, the form in which palette names travel in the
// image text.
QString names_json(int count) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        array.append(QStringLiteral("Colour %1").arg(i));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TEST(ImageConversion, NullImagesAreRefused) {
    // The exception is caught by hand because its message is checked too.
    try {
        (void)document_from_qimage(QImage(), "x");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot import a null image");
    }
    // The buffer conversion does not throw for a null image; it returns an empty buffer.
    EXPECT_TRUE(pixels_from_image_rgba(QImage()).empty());
}

TEST(ImageConversion, NativeBuffersKeepTheImageDepth) {
    const QImage sixteen = rgba64_image(3, 2);
    const PixelBuffer deep = pixels_from_image_native(sixteen);
    ASSERT_EQ(deep.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    // 3 pixels of 4 samples with 2 bytes each make 24 bytes a row. Equal bytes mean that the
    // samples were neither rescaled nor multiplied by alpha.
    EXPECT_EQ(std::memcmp(deep.row(1).data(), sixteen.constScanLine(1), 3 * 8), 0);

    QImage floating(2, 1, QImage::Format_RGBA32FPx4);
    auto* f = reinterpret_cast<float*>(floating.scanLine(0));
    // Values below 0 and above 1 are included on purpose: they must come through without clamping.
    const float values[8] = {1.5f, -0.25f, 0.5f, 1.0f, 0.0f, 2.0f, 0.125f, 0.5f};
    std::memcpy(f, values, sizeof values);
    const PixelBuffer linear = pixels_from_image_native(floating);
    ASSERT_EQ(linear.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    EXPECT_EQ(std::memcmp(linear.row(0).data(), values, sizeof values), 0);

    QImage gray16(2, 2, QImage::Format_Grayscale16);
    gray16.fill(0);
    // 16-bit grey becomes 8-bit RGBA in this conversion, while document_from_qimage keeps its 16
    // bits when deep editing is on.
    EXPECT_EQ(pixels_from_image_native(gray16).format(), PixelFormat::rgba8());

    const PixelBuffer eight = pixels_from_image_at_depth(sixteen, BitDepth::u8);
    EXPECT_EQ(eight.format(), PixelFormat::rgba8());
    EXPECT_EQ(pixels_from_image_at_depth(sixteen, BitDepth::u16).format(), deep.format());
}

TEST(ImageConversion, DeepImagesLandAtTheirDepthOnlyWithDeepEditing) {
    const QImage sixteen = rgba64_image(3, 2);
    {
        // The inner block ends this override before the next one starts. In the other order, its
        // destructor would clear the setting that the rest of the test needs.
        const DeepEditing off(false);
        const Document document = document_from_qimage(sixteen, "layer");
        EXPECT_EQ(document.format(), PixelFormat::rgba8());
        EXPECT_EQ(document.color_state().depth, BitDepth::u8);
    }
    const DeepEditing on(true);
    const Document document = document_from_qimage(sixteen, "layer");
    EXPECT_EQ(document.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    EXPECT_EQ(document.color_state().depth, BitDepth::u16);
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers()[0].name(), "layer");

    QImage gray(2, 1, QImage::Format_Grayscale16);
    // 12345 is not a multiple of 257, so a detour through 8 bits would change it.
    reinterpret_cast<std::uint16_t*>(gray.scanLine(0))[0] = 12345;
    reinterpret_cast<std::uint16_t*>(gray.scanLine(0))[1] = 65535;
    const Document from_gray = document_from_qimage(gray, "");
    // Grey has no alpha, so the document gets three channels, each holding the same grey sample.
    EXPECT_EQ(from_gray.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 3}));
    const auto* p = reinterpret_cast<const std::uint16_t*>(from_gray.layers()[0].pixels().pixel(0, 0));
    EXPECT_EQ(p[0], 12345);
    EXPECT_EQ(p[1], 12345);
    EXPECT_EQ(p[2], 12345);
    EXPECT_EQ(from_gray.layers()[0].name(), "Imported Image");

    // The X in this format marks an unused fourth sample, so no alpha channel is kept.
    QImage floating(1, 1, QImage::Format_RGBX32FPx4);
    floating.fill(Qt::white);
    EXPECT_EQ(document_from_qimage(floating, "f").format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 3}));
}

TEST(ImageConversion, EightBitImagesKeepOrDropAlpha) {
    QImage opaque(3, 3, QImage::Format_RGB32);
    opaque.fill(QColor(1, 2, 3));
    opaque.setDotsPerMeterX(3780);
    opaque.setDotsPerMeterY(-5);  // Qt ignores 0
    const Document flat = document_from_qimage(opaque, "flat");
    EXPECT_EQ(flat.format(), PixelFormat::rgb8());
    // 3780 dots per metre * 0.0254 = 96.012 ppi. The negative vertical value cannot be used and
    // gives 300, without affecting the horizontal one.
    EXPECT_NEAR(flat.print_settings().horizontal_resolution, 96.012, 1e-9);
    EXPECT_EQ(flat.print_settings().vertical_resolution, 300.0);
    EXPECT_EQ(flat.layers()[0].pixels().pixel(2, 2)[2], 3);

    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(QColor(10, 20, 30, 40));
    EXPECT_EQ(document_from_qimage(clear, "a").format(), PixelFormat::rgba8());
}

TEST(ImageConversion, IndexedImagesBringTheirPalette) {
    struct Case {
        int colors;
        std::uint16_t bits;
    };
    // The index width is 2, 4 or 8 bits, so 17 colours take 8 although 5 would hold them. The
    // palette keeps its actual number of colours and is not filled up to the index range.
    for (const Case c : {Case{4, 2}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        const Document document = document_from_qimage(indexed_image(c.colors), "i");
        ASSERT_TRUE(document.indexed_palette().has_value()) << c.colors;
        EXPECT_EQ(document.indexed_palette()->index_bits, c.bits);
        ASSERT_EQ(document.indexed_palette()->colors.size(), static_cast<std::size_t>(c.colors));
        EXPECT_EQ(document.indexed_palette()->colors[3], (RgbColor{3, 252, 10}));
        EXPECT_TRUE(document.indexed_palette()->names.empty());
    }
    QImage named = indexed_image(5);
    named.setText(QStringLiteral("VelmorPaletteNames"), names_json(5));
    const Document with_names = document_from_qimage(named, "i");
    ASSERT_EQ(with_names.indexed_palette()->names.size(), 5u);
    EXPECT_EQ(with_names.indexed_palette()->names[4], "Colour 4");

    // Names are taken only as a complete set. A list that is one short, holds a number or has a
    // name of 4097 characters is dropped as a whole, but the palette itself stays.
    named.setText(QStringLiteral("VelmorPaletteNames"), names_json(4));
    EXPECT_TRUE(document_from_qimage(named, "i").indexed_palette()->names.empty());
    named.setText(QStringLiteral("VelmorPaletteNames"), QStringLiteral("[\"a\",\"b\",3,\"d\",\"e\"]"));
    EXPECT_TRUE(document_from_qimage(named, "i").indexed_palette()->names.empty());
    named.setText(QStringLiteral("VelmorPaletteNames"),
                  QStringLiteral("[\"%1\",\"b\",\"c\",\"d\",\"e\"]").arg(QString(4097, QChar('x'))));
    EXPECT_TRUE(document_from_qimage(named, "i").indexed_palette()->names.empty());

    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    EXPECT_FALSE(document_from_qimage(rgb, "x").indexed_palette().has_value());
}

TEST(ImageConversion, ExplicitDensityIgnoresQtsDefault) {
    QImage image(2, 2, QImage::Format_RGB888);
    // A new image already reports a density that Qt filled in, and it must not be mistaken for one
    // stored with the picture.
    EXPECT_FALSE(explicit_qimage_density_ppi(image).has_value());
    EXPECT_FALSE(explicit_qimage_density_ppi(QImage()).has_value());
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    auto ppi = explicit_qimage_density_ppi(image);
    ASSERT_TRUE(ppi.has_value());
    EXPECT_NEAR(ppi->first, 72.009, 1e-9);
    // One unusable axis becomes 300 ppi while the other keeps its own value, 2835 * 0.0254 =
    // 72.009.
    image.setDotsPerMeterX(-1);  // Qt ignores 0
    ppi = explicit_qimage_density_ppi(image);
    ASSERT_TRUE(ppi.has_value());
    EXPECT_EQ(ppi->first, 300.0);
    EXPECT_NEAR(ppi->second, 72.009, 1e-9);
}

// Builds a 3 x 2 document with one layer. Red is 10 * x and green is 20 * y, and only pixel (0, 0)
// gets first_alpha, so a test can mix one partly transparent pixel with opaque ones.
Document flat_rgba_document(std::uint8_t first_alpha, std::uint8_t other_alpha) {
    PixelBuffer pixels(3, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(10 * x);
            p[1] = static_cast<std::uint8_t>(20 * y);
            p[2] = 99;
            p[3] = x == 0 && y == 0 ? first_alpha : other_alpha;
        }
    }
    Document document(3, 2, PixelFormat::rgba8());
    document.add_pixel_layer("flat", std::move(pixels));
    return document;
}

TEST(ImageConversion, FlatAlphaIsDroppedOrBecomesAMask) {
    for (const bool flag : {false, true}) {
        Document opaque = flat_rgba_document(255, 255);
        // The result only says whether a mask was made. It is false here although the document and
        // its layer lose their alpha channel, and the flag makes no difference.
        EXPECT_FALSE(prepare_flat_image_alpha(opaque, flag));
        EXPECT_EQ(opaque.format(), PixelFormat::rgb8());
        EXPECT_EQ(opaque.layers()[0].pixels().format(), PixelFormat::rgb8());
        EXPECT_FALSE(opaque.layers()[0].mask().has_value());

        // Zero alpha everywhere counts as none: the colours become visible.
        Document invisible = flat_rgba_document(0, 0);
        EXPECT_FALSE(prepare_flat_image_alpha(invisible, flag));
        EXPECT_EQ(invisible.layers()[0].pixels().pixel(2, 1)[0], 20);
    }
    Document kept = flat_rgba_document(128, 255);
    // Real partial transparency stays in the pixels unless a mask is asked for.
    EXPECT_FALSE(prepare_flat_image_alpha(kept, false));
    EXPECT_EQ(kept.format(), PixelFormat::rgba8());

    Document masked = flat_rgba_document(128, 255);
    // The alpha values move into a mask over the whole layer: 128 at (0, 0) and 255 elsewhere. The
    // colours stay behind as RGB.
    EXPECT_TRUE(promote_flat_alpha_to_layer_mask(masked));
    EXPECT_EQ(masked.format(), PixelFormat::rgb8());
    const Layer& layer = masked.layers()[0];
    ASSERT_TRUE(layer.mask().has_value());
    EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 3, 2}));
    EXPECT_EQ(layer.mask()->pixels.pixel(0, 0)[0], 128);
    EXPECT_EQ(layer.mask()->pixels.pixel(1, 0)[0], 255);
    EXPECT_EQ(layer.mask()->default_color, 255);
    EXPECT_TRUE(layer_mask_is_document_alpha(layer));
    EXPECT_FALSE(prepare_flat_image_alpha(masked, true));  // already has a mask

    Document two_layers = flat_rgba_document(128, 255);
    two_layers.add_pixel_layer("second", PixelBuffer(3, 2, PixelFormat::rgba8()));
    // With a second layer the document no longer counts as a flat image, so its format stays as it
    // is even with the flag set.
    EXPECT_FALSE(prepare_flat_image_alpha(two_layers, true));
    EXPECT_EQ(two_layers.format(), PixelFormat::rgba8());
}

TEST(ImageConversion, DeepFlatAlphaFollowsTheSameRules) {
    // The override must be on before the import, otherwise the document would be 8-bit and the
    // check of its depth below would stop the test.
    const DeepEditing on(true);
    QImage image = rgba64_image(3, 2);
    Document document = document_from_qimage(image, "deep");
    ASSERT_EQ(document.format().depth, BitDepth::u16);
    // The call without a mask comes first because it leaves the alpha in place; the second call
    // then turns the same alpha into a mask.
    EXPECT_FALSE(prepare_flat_image_alpha(document, false));
    EXPECT_EQ(document.format().channel_count, 4);
    EXPECT_TRUE(prepare_flat_image_alpha(document, true));
    EXPECT_EQ(document.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 3}));
    const Layer& layer = document.layers()[0];
    ASSERT_TRUE(layer.mask().has_value());
    EXPECT_EQ(layer.mask()->pixels.format(), (PixelFormat{ColorMode::gray, BitDepth::u16, 1}));
    // The mask keeps 16 bits, so the alpha of 40000 arrives unchanged, and the red sample at
    // column 2 is still 1000 * 2 + 7 = 2007.
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(layer.mask()->pixels.pixel(2, 1))[0], 40000);
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(layer.pixels().pixel(2, 1))[0], 2007);
}

}  // namespace
}  // namespace velmor::ui
