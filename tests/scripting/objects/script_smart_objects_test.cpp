// Smart objects from scripts run by the host: placing files (one undo step
// for the run), describing layers whose source or placement is missing, and
// the refusals of updating and re-rendering.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include "core/model/smart_object_store.h"
#include "scripting/objects/script_objects_fixture.h"
#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

using test::filled_layer;

std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

QByteArray big_endian(std::uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                          static_cast<char>(value)};
    return QByteArray(bytes, 4);
}

// A PNG that declares its size and holds no pixels.
QByteArray declared_png(std::uint32_t width, std::uint32_t height) {
    const auto chunk = [](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc32(body));
    };
    const QByteArray header = big_endian(width) + big_endian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // An empty zlib stream: the reader learns the size at the first data chunk.
    const QByteArray data("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", {});
}

struct SmartObjectScripts : test::ScriptObjectsTest {
    QTemporaryDir folder;
    QString png;
    std::int64_t id = 0;
    SmartObjectScripts() {
        png = folder.filePath(QStringLiteral("tile.png"));
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(qRgb(10, 200, 30));
        image.save(png, "PNG");
        Document document(120, 80, PixelFormat::rgba8());
        document.add_layer(filled_layer(1, "Base", Rect{0, 0, 120, 80}, PixelFormat::rgba8(), 255));
        // A smart object whose source and placement are not in the document.
        Layer orphan = filled_layer(2, "Orphan", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 128);
        orphan.metadata()["velmor.smart_object"] = "orphan-source";
        document.add_layer(std::move(orphan));
        // A link stored on another system, with backslashes.
        SmartObjectSource link;
        link.uuid = "far-source";
        link.name = "logo.png";
        link.original_path = "C:\\Art\\logo.png";
        link.relative_path = "Art\\logo.png";
        document.metadata().smart_object_store.add_external(link);
        Layer linked = filled_layer(3, "Far", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 128);
        linked.metadata()["velmor.smart_object"] = "far-source";
        linked.metadata()["velmor.smart_object.lock"] = "external";
        document.add_layer(std::move(linked));
        id = add_document(std::move(document));
    }
    QString script(const QString& body) { return text(id, QString(body).replace(QStringLiteral("PNG"), png)); }
};

TEST_F(SmartObjectScripts, PlacingIsOneUndoStepOfTheRun) {
    EXPECT_EQ(script("var a = doc.addSmartObject('PNG', {width: 30});"
                     "var b = doc.addSmartObject('PNG', {linked: true, x: 3, y: 4, height: 10});"
                     "var e = a.getSmartObject(), l = b.getSmartObject();"
                     "return [doc.layers.length, a.name, e.linked, e.fileName, e.path, l.linked, l.path === 'PNG',"
                     "  e.quad.join(' '), l.quad.join(' ')].join('|');"),
              QStringLiteral("5|tile|false|tile.png||true|true|45 32.5 75 32.5 75 47.5 45 47.5|3 4 23 4 23 14 3 14"));
    EXPECT_EQ(undo_steps(id), 1U);
    EXPECT_EQ(script("doc.undo(); return doc.layers.length;"), QStringLiteral("3"));
}

TEST_F(SmartObjectScripts, DescribesLayersWithoutSourcePlacementOrFile) {
    EXPECT_EQ(script("var o = doc.layers[1].getSmartObject();"
                     "return [o.linked, o.fileName, o.path, o.missing, o.sourceId, o.width, o.height, o.resolution,"
                     "  o.quad.length, o.quad.join(' ')].join('|');"),
              QStringLiteral("false|||false|orphan-source|0|0|72|8|0 0 0 0 0 0 0 0"));
    EXPECT_EQ(script("var f = doc.layers[2].getSmartObject();"
                     "return [f.linked, f.fileName, f.path, f.relativePath, f.missing, f.changed].join('|');"),
              QStringLiteral("true|logo.png|C:/Art/logo.png|Art\\logo.png|true|false"));
    EXPECT_EQ(script("return doc.layers[0].getSmartObject() === null;"), QStringLiteral("true"));
    EXPECT_EQ(undo_steps(id), 0U);
}

TEST_F(SmartObjectScripts, RefusedUpdatesAnswerZeroAndLeaveNoUndoStep) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"return doc.layers[0].updateSmartObject();", "This layer is not a linked smart object"},
        {"return doc.layers[2].updateSmartObject();",
         "Linked file logo.png was not found. Use Relink to File... to point it at a new location"},
        {"return doc.layers[2].rerenderSmartObject();", "This layer is not an embedded smart object"},
        {"return doc.layers[1].rerenderSmartObject();", "This layer is not an embedded smart object"},
        {"return doc.addSmartObject('PNG.missing');", "Could not read PNG.missing"},
        // Within the side limit, past the decoded-pixel limit: refused before decoding.
        {"return doc.addSmartObject('PNG.huge.png');", "Could not decode tile.png.huge.png"},
    };
    QFile huge(png + QStringLiteral(".huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(declared_png(20000, 20000));
    huge.close();
    for (const auto& c : cases) {
        EXPECT_EQ(script(c.body), QStringLiteral("error: ") + QString::fromUtf8(c.message).replace("PNG", png))
            << c.body;
        EXPECT_EQ(undo_steps(id), 0U) << c.body;
    }
    // What the header declares is held to the memory budget before anything is decoded.
    const velmor::test::ScopedEnv budget("VELMOR_HISTORY_BUDGET_TEST_MB", "64");
    QFile large(png + QStringLiteral(".large.png"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(declared_png(4000, 4000));
    large.close();
    EXPECT_EQ(script("return doc.addSmartObject('PNG.large.png');"),
              QStringLiteral("error: Opening the image would take 123 MB of memory, more than the 64 MB it may use."));
    EXPECT_EQ(undo_steps(id), 0U);
    EXPECT_EQ(script("var s = doc.addSmartObject('PNG'); return s.rerenderSmartObject();"), QStringLiteral("1"));
    EXPECT_EQ(undo_steps(id), 1U);
}

}  // namespace
}  // namespace velmor::ui
