// The images an SVG import leaves embedded in layer metadata: decoded,
// stretched to the layer's bounds, read without outside files, and a warning
// for each one that does not decode.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QUrl>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "support/scratch_folder.h"
#include "ui/open/svg_pending_images.h"

namespace velmor::ui {
namespace {

// A layer waiting for its embedded image, placed at (3, 4) with the given size.
Layer pending_layer(std::uint64_t id, const std::string& name, const QString& value, int width = 20,
                    int height = 20) {
    // The string stored under the key below is what decode_pending_svg_images takes as its input.
    // The bounds give both the place and the target size, so a width of 0 here makes a layer that
    // no image can be stretched onto.
    Layer layer(id, name, LayerKind::pixel);
    layer.set_bounds(Rect{3, 4, width, height});
    layer.metadata()[kSvgPendingImageKey] = value.toStdString();
    return layer;
}

// Encodes the image in memory: the buffer writes straight into `bytes`, which must therefore
// outlive it. PNG is lossless, so a test can compare decoded colours exactly instead of within a
// tolerance.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 40 × 10: the left half red, the right half blue.
QImage halves_image() {
    QImage image(40, 10, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0));
    // Columns 0 to 19 keep the red fill and columns 20 to 39 turn blue, so the seam lies at half
    // the width and still does after scaling.
    for (int y = 0; y < 10; ++y) {
        for (int x = 20; x < 40; ++x) {
            image.setPixelColor(x, y, QColor(0, 0, 255));
        }
    }
    return image;
}

// The 40 × 10 picture goes into 20 × 20 bounds, so the width halves while the height doubles.
// Keeping the aspect ratio would give 20 × 5 and could not fill rows 0 and 19 at once, which is
// why both are sampled. The seam moves from x = 20 to x = 10; columns 1 and 18 are far enough from
// it that smoothing cannot tint them.
TEST(PendingSvgImages, ABase64ImageIsStretchedToTheLayerBounds) {
    std::vector<Layer> layers;
    layers.push_back(pending_layer(1, "Picture", QStringLiteral("data:image/png;base64,") +
                                                     QString::fromLatin1(png_bytes(halves_image()).toBase64())));
    QList<QString> warnings;
    decode_pending_svg_images(layers, warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    const Layer& layer = layers[0];
    EXPECT_FALSE(layer.metadata().contains(kSvgPendingImageKey));
    // Decoding must fit the picture to the layer and not the reverse: position and size stay as
    // pending_layer set them.
    EXPECT_EQ(layer.bounds(), (Rect{3, 4, 20, 20}));
    // These are assertions and not expectations because the loop reads raw pixel pointers, which
    // are valid just for a four-byte format of this size.
    ASSERT_EQ(layer.pixels().format(), PixelFormat::rgba8());
    ASSERT_EQ(layer.pixels().width(), 20);
    ASSERT_EQ(layer.pixels().height(), 20);
    for (const int y : {0, 19}) {
        const std::uint8_t* left = layer.pixels().pixel(1, y);
        const std::uint8_t* right = layer.pixels().pixel(18, y);
        EXPECT_EQ((std::array<int, 4>{left[0], left[1], left[2], left[3]}), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ((std::array<int, 4>{right[0], right[1], right[2], right[3]}), (std::array<int, 4>{0, 0, 255, 255}));
    }
}

// Without ";base64" in the header the payload is percent-encoded text: "<" travels as %3C and "#"
// as %23, so the SVG parses after decoding and not before. The 4 × 4 drawing must also grow to the
// 6 × 6 bounds.
TEST(PendingSvgImages, AHeaderWithoutBase64IsPercentDecoded) {
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                           "<rect width='4' height='4' fill='#00ff00'/></svg>";
    std::vector<Layer> layers;
    layers.push_back(pending_layer(1, "Vector", QStringLiteral("data:image/svg+xml,") +
                                                    QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(svg))),
                                   6, 6));
    QList<QString> warnings;
    decode_pending_svg_images(layers, warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(layers[0].pixels().width(), 6);
    const std::uint8_t* centre = layers[0].pixels().pixel(3, 3);
    EXPECT_EQ((std::array<int, 4>{centre[0], centre[1], centre[2], centre[3]}), (std::array<int, 4>{0, 255, 0, 255}));
}

// The SVG paints a black square and then places an image over it that points to a real magenta
// file on disk. Had the reference been followed, the centre would be (255, 0, 255); black shows
// that the file was not read.
TEST(PendingSvgImages, AnEmbeddedSvgReadsNoOutsideFile) {
    const test::ScratchFolder folder;
    QImage outside(4, 4, QImage::Format_RGBA8888);
    outside.fill(QColor(255, 0, 255));
    const QString path = QString::fromStdString((folder / "outside.png").string());
    // The file has to exist, or the picture would stay black for the wrong reason.
    ASSERT_TRUE(outside.save(path));
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='4' height='4'><rect width='4' height='4' fill='#000000'/><image width='4' "
                           "height='4' xlink:href='file://" +
                           path.toUtf8() + "'/></svg>";
    std::vector<Layer> layers;
    layers.push_back(pending_layer(1, "Vector", QStringLiteral("data:image/svg+xml;base64,") +
                                                    QString::fromLatin1(svg.toBase64()), 4, 4));
    QList<QString> warnings;
    decode_pending_svg_images(layers, warnings);
    ASSERT_EQ(layers[0].pixels().width(), 4);
    const std::uint8_t* centre = layers[0].pixels().pixel(2, 2);
    // Warnings are not checked here: the test fixes what is drawn, not whether the ignored
    // reference is reported.
    EXPECT_EQ((std::array<int, 3>{centre[0], centre[1], centre[2]}), (std::array<int, 3>{0, 0, 0}));
}

TEST(PendingSvgImages, WhatCannotBeDecodedWarnsOnceAndLeavesThePixels) {
    const QString good = QStringLiteral("data:image/png;base64,") +
                         QString::fromLatin1(png_bytes(halves_image()).toBase64());
    struct Case {
        QString value;
        int width;
    };
    // The first four values fail on the text or its content. The last one holds a decodable
    // picture but a width of 0, so the failure comes from the bounds alone.
    const Case cases[] = {
        {QStringLiteral(",iVBORw0KGgo="), 20},                         // a comma first
        {QStringLiteral("data:image/png;base64"), 20},                 // no comma
        {QString(), 20},                                               // empty
        {QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"), 20},  // not an image
        {good, 0},                                                     // bounds without width
    };
    for (const Case& c : cases) {
        // Cut to 30 characters so that the long base64 payload of the last case does not flood a
        // failure message.
        SCOPED_TRACE(c.value.left(30).toStdString());
        std::vector<Layer> layers;
        Layer layer = pending_layer(1, "Layer ä", c.value, c.width, 20);
        PixelBuffer before(2, 2, PixelFormat::rgba8());
        before.clear(77);
        layer.set_pixels(before);
        // Set again after the pixels, so that the width of the case holds at the time of decoding
        // whatever set_pixels does to the bounds of a layer that now has a 2 × 2 buffer.
        layer.set_bounds(Rect{3, 4, c.width, 20});
        layers.push_back(std::move(layer));
        QList<QString> warnings;
        decode_pending_svg_images(layers, warnings);
        EXPECT_EQ(warnings, QList<QString>{QStringLiteral("An embedded SVG image could not be decoded (layer Layer ä)")});
        EXPECT_FALSE(layers[0].metadata().contains(kSvgPendingImageKey));
        // Compares the addresses of the bytes, not their values: the layer must still share the
        // storage of `before`, so even a fresh buffer with equal content would fail.
        EXPECT_EQ(layers[0].pixels().const_bytes().data(), before.const_bytes().data());
        decode_pending_svg_images(layers, warnings);
        EXPECT_EQ(warnings.size(), 1);  // the key is gone: tried once
    }
}

// Layers are visited in list order and children ahead of the group that holds them, hence Below,
// Inner, Folder. A group can carry a pending image of its own, and a child that decodes adds no
// warning. One failure does not stop the walk: Decoded comes after Inner and still gets its
// 20-pixel-wide picture.
TEST(PendingSvgImages, ChildrenAreDecodedBeforeTheirGroup) {
    Layer folder(1, "Folder", LayerKind::group);
    folder.metadata()[kSvgPendingImageKey] = "broken";
    folder.set_bounds(Rect{0, 0, 5, 5});
    folder.add_child(pending_layer(2, "Inner", QStringLiteral("broken")));
    folder.add_child(pending_layer(3, "Decoded", QStringLiteral("data:image/png;base64,") +
                                                     QString::fromLatin1(png_bytes(halves_image()).toBase64())));
    std::vector<Layer> layers;
    layers.push_back(pending_layer(4, "Below", QStringLiteral("broken")));
    layers.push_back(std::move(folder));
    QList<QString> warnings;
    decode_pending_svg_images(layers, warnings);
    const QString warning = QStringLiteral("An embedded SVG image could not be decoded (layer %1)");
    EXPECT_EQ(warnings, (QList<QString>{warning.arg(QStringLiteral("Below")), warning.arg(QStringLiteral("Inner")),
                                        warning.arg(QStringLiteral("Folder"))}));
    EXPECT_EQ(layers[1].children()[1].pixels().width(), 20);
    EXPECT_FALSE(layers[1].children()[0].metadata().contains(kSvgPendingImageKey));
}

}  // namespace
}  // namespace velmor::ui
