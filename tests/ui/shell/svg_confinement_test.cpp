// SVG data made safe for the framework's renderer: what is kept, embedded or
// left out of the references an SVG makes, and that the renderer reads
// nothing else from the result.

#include "ui/shell/svg_confinement.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>

namespace velmor::ui {
namespace {

// The span borrows the array's memory. A temporary such as `gzip.left(20)` works as an argument
// because it lives until the end of the full expression holding the call.
std::span<const std::uint8_t> bytes_of(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// The prolog goes before the root element, the one place where a DOCTYPE may stand. The fixed size
// of 20 by 10 lets the tests name pixels by the same coordinates as the body.
QByteArray svg_of(const QByteArray& body, const QByteArray& prolog = {}) {
    return prolog + "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                    "width='20' height='10'>" +
           body + "</svg>";
}

// Every picture reference the result makes, in document order.
QStringList references_in(const QByteArray& data) {
    QStringList found;
    QXmlStreamReader reader(data);
    // `atEnd()` is also true after a parse error, so unreadable data yields the references found
    // up to the error instead of looping forever.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("image")) {
            // The lookup uses the namespace address, not the prefix. An image without the
            // attribute adds an empty string, so positions in the list still match the images in
            // the document.
            found << reader.attributes().value(QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("href"))
                         .toString();
        }
    }
    return found;
}

// The data as the renderer draws it, by its content alone.
QImage rendered(const QByteArray& data) {
    // A buffer has no file name, so the renderer gets no folder from which to resolve a relative
    // reference. If the data cannot be read, the result is a null image.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    return reader.read();
}

QByteArray png(QRgb colour) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

TEST(SvgConfinement, DataWithoutReferencesComesBackAsItWas) {
    const QByteArray plain = svg_of("<rect width='20' height='10' fill='red'/>");
    const ConfinedSvg confined = confine_svg_references(bytes_of(plain), QString());
    EXPECT_EQ(confined.bytes, plain);
    EXPECT_TRUE(confined.left_out.isEmpty());
    EXPECT_TRUE(left_out_note(confined.left_out).isEmpty());
}

TEST(SvgConfinement, SvgzComesBackInflatedWithinTheReadersLimit) {
    const QByteArray plain = svg_of("<rect width='20' height='10' fill='red'/>");
    QByteArray gzip(1024, '\0');
    z_stream stream{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer, the form an
    // SVGZ file has, instead of its own wrapper.
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // zlib takes a non-const input pointer but does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(gzip.data());
    stream.avail_out = static_cast<uInt>(gzip.size());
    // One call with Z_FINISH ends the stream only if the output fits, which the assertion confirms
    // for the 1024 bytes reserved.
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts away the unused zero bytes, so the input ends with the gzip trailer.
    gzip.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    EXPECT_EQ(confine_svg_references(bytes_of(gzip), QString()).bytes, plain);
    // Twenty bytes cover the 10-byte gzip header and the start of the compressed data, so the
    // stream breaks off early. That must throw instead of returning half a document.
    EXPECT_THROW((void)confine_svg_references(bytes_of(gzip.left(20)), QString()), std::runtime_error);
}

// Files beside the SVG are embedded; a reference through an entity, to a
// name that is no file, and in an SVG picture embedded in the data is held to
// the same rule; XML that stops being readable is cut there.
TEST(SvgConfinement, OnlyFilesOfTheFolderAreEmbedded) {
    const test::ScratchFolder scratch("velmor-svg-confine");
    const QString folder = QString::fromStdString((scratch / "pictures").string());
    std::filesystem::create_directories(scratch / "pictures");
    const QByteArray red = png(qRgb(255, 0, 0));
    QFile file(folder + "/red.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(red);
    file.close();
    // The green picture really exists, one level above the folder. Its reference is therefore
    // refused for where it lies, not because the file is missing.
    QFile outside(QString::fromStdString((scratch / "green.png").string()));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(png(qRgb(0, 255, 0)));
    outside.close();

    const QByteArray embedded_png = "data:image/png;base64," + png(qRgb(0, 0, 255)).toBase64();
    // The relative reference sits inside base64 text, so it comes to light only when the embedded
    // SVG is decoded and examined too.
    const QByteArray nested = "data:image/svg+xml;base64," +
                              svg_of("<image width='20' height='10' xlink:href='../green.png'/>").toBase64();
    // The first four images each fill a column 5 pixels wide, so one pixel per column shows which
    // of them was drawn: x = 2, 7, 12 and 17.
    const QByteArray data = svg_of("<image x='0' width='5' height='10' xlink:href='red.png'/>"
                                   "<image x='5' width='5' height='10' xlink:href='&outside;'/>"
                                   "<image x='10' width='5' height='10' xlink:href='" + embedded_png + "'/>"
                                   "<image x='15' width='5' height='10' xlink:href='" + nested + "'/>"
                                   "<image xlink:href='#no-file'/>",
                                   "<!DOCTYPE svg [<!ENTITY outside '../green.png'>]>");
    const ConfinedSvg confined = confine_svg_references(bytes_of(data), folder);
    // `../green.png` is listed once, although both the entity and the embedded SVG lead to it.
    EXPECT_EQ(confined.left_out, (QStringList{"../green.png", "#no-file"}));
    const QStringList kept = references_in(confined.bytes);
    // All five image elements stay in the document; one that is left out loses its reference, not
    // its element.
    ASSERT_EQ(kept.size(), 5) << confined.bytes.toStdString();
    // Everything after the first comma of a data URI is its base64 text, which must decode to the
    // exact bytes of the file.
    EXPECT_EQ(QByteArray::fromBase64(kept[0].section(',', 1).toLatin1()), red);
    EXPECT_TRUE(kept[1].isEmpty());
    EXPECT_EQ(kept[2], QString::fromLatin1(embedded_png));
    EXPECT_TRUE(kept[3].startsWith("data:image/svg+xml;base64,"));
    const QByteArray inner = QByteArray::fromBase64(kept[3].section(',', 1).toLatin1());
    // The embedded SVG was rewritten as well: its single image is still there, with an empty
    // reference.
    EXPECT_EQ(references_in(inner), QStringList{QString()}) << inner.toStdString();
    EXPECT_TRUE(kept[4].isEmpty());

    const QImage picture = rendered(confined.bytes);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(2, 5), qRgb(255, 0, 0));
    // Full transparency at x = 7 shows that the image reached through the entity drew nothing; x =
    // 17 shows the same for the embedded SVG.
    EXPECT_EQ(qAlpha(picture.pixel(7, 5)), 0);
    EXPECT_EQ(picture.pixel(12, 5), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(picture.pixel(17, 5)), 0);
    EXPECT_EQ(left_out_note(confined.left_out),
              "Left out SVG images and style sheets (only regular files in the SVG's folder or below it are read): "
              "../green.png, #no-file");

    // Cut where it stops being XML: the renderer refuses it, and reads nothing.
    const QByteArray broken = svg_of("<image width='20' height='10' xlink:href='../green.png'/><oops");
    const ConfinedSvg cut = confine_svg_references(bytes_of(broken), folder);
    EXPECT_EQ(cut.left_out, QStringList{"../green.png"});
    EXPECT_FALSE(cut.bytes.contains("green.png"));
    EXPECT_TRUE(rendered(cut.bytes).isNull());

    // Without a folder nothing is read.
    EXPECT_EQ(confine_svg_references(bytes_of(data), QString()).left_out,
              (QStringList{"red.png", "../green.png", "#no-file"}));
}

}  // namespace
}  // namespace velmor::ui
