// The user's gradient and pattern libraries as an agent meets them through
// velmor-mcp: seeded with the built-in gradients on first use, listed by
// listVectorResources, and painted with, the pattern copied into the
// document once under the id its sidecar gives.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// The folder the program uses for its preferences when VELMOR_SETTINGS_DIR is the given root. The
// tests read and prepare files here directly, so the path has to match the program's own.
QString preferences_folder(const QTemporaryDir& root) { return root.path() + "/Tolvane/Velmor"; }

// Every file under the folder with its bytes.
std::map<QString, QByteArray> files_under(const QString& folder) {
    // The keys are paths relative to the folder, so maps taken from two different roots can be
    // compared as a whole. A folder that does not exist gives an empty map.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// The PNG of a get_preview reply.
QImage preview_image(const QJsonObject& reply) {
    // The image is the base64 data of the first content entry. Converting to RGB32 drops the
    // alpha, so pixels compare equal to plain opaque colours. Data that cannot be decoded gives a
    // null image, which the callers catch by checking the size.
    return QImage::fromData(QByteArray::fromBase64(
                                reply.value("content").toArray().first().toObject().value("data").toString().toLatin1()),
                            "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// Runs one whole session, from start to exit, so the caller can look at the files afterwards
// without a process still writing them. A failed ASSERT only leaves this function, not the test
// that called it.
void list_once(const QTemporaryDir& root, int gradients = 20) {
    Connector connector({}, {{"VELMOR_SETTINGS_DIR", root.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonValue listed = script_result(
        connector, 1, "var d = app.newDocument(8, 8); velmor.setResult(d.listVectorResources().gradients.length);");
    EXPECT_EQ(listed.toInt(), gradients) << show(listed);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpPresetLibraries, AFreshRootIsSeededOnceWithTheBuiltInGradients) {
    QTemporaryDir first;
    list_once(first);
    const QString gradients = preferences_folder(first) + "/gradients";
    const std::map<QString, QByteArray> seeded = files_under(gradients);
    // Twenty gradients, each with a .grd file and a .json sidecar of the same base name.
    ASSERT_EQ(seeded.size(), 40u);
    for (int i = 1; i <= 20; ++i) {
        // The number appears twice in decimal, padded to four and then to two digits: 7 gives
        // 6b31e700-0007-4f15-9d31-200000000007.
        const QString id = QStringLiteral("6b31e700-%1-4f15-9d31-2000000000%2")
                               .arg(i, 4, 10, QLatin1Char('0'))
                               .arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(seeded.contains(id + ".grd")) << id.toStdString();
        // Only the first ten bytes are compared here; the complete contents are compared between
        // two roots at the end of the test.
        EXPECT_TRUE(seeded.at(id + ".grd").startsWith(QByteArray::fromHex("38424752000500000010")));
    }
    // Compared byte for byte, so the order of the keys, the indentation and the final line break
    // are part of the expectation.
    EXPECT_EQ(seeded.at("6b31e700-0016-4f15-9d31-200000000016.json"),
              QByteArray("{\n    \"folder\": \"Illustration\",\n    \"name\": \"Comic Pop\"\n}\n"));
    // The stored version is what tells a later start that seeding was already done; the deletion
    // below depends on it.
    EXPECT_EQ(QSettings(preferences_folder(first) + "/Velmor.ini", QSettings::IniFormat)
                  .value("gradients/defaultGradientsVersion")
                  .toInt(),
              1);
    // The factory patterns come with the first start too.
    EXPECT_EQ(QDir(preferences_folder(first) + "/patterns").entryList({"*.png"}, QDir::Files).size(), 32);
    EXPECT_EQ(QSettings(preferences_folder(first) + "/Velmor.ini", QSettings::IniFormat)
                  .value("patterns/defaultPatternsVersion")
                  .toInt(),
              3);

    // A second start writes nothing; another fresh root gets the same bytes.
    const QDateTime stamp = QFileInfo(gradients + "/6b31e700-0001-4f15-9d31-200000000001.grd").lastModified();
    // Two different gradients serve the two checks: number 2 is deleted to see that it is not
    // brought back, number 1 stays to see that it is not written again.
    QFile::remove(gradients + "/6b31e700-0002-4f15-9d31-200000000002.grd");
    QFile::remove(gradients + "/6b31e700-0002-4f15-9d31-200000000002.json");
    list_once(first, 19);  // the version is stored: a deleted built-in stays deleted
    EXPECT_FALSE(QFile::exists(gradients + "/6b31e700-0002-4f15-9d31-200000000002.grd"));
    EXPECT_EQ(QFileInfo(gradients + "/6b31e700-0001-4f15-9d31-200000000001.grd").lastModified(), stamp);

    QTemporaryDir second;
    list_once(second);
    // The map was read before the deletion, so it still holds all 40 files.
    EXPECT_EQ(files_under(preferences_folder(second) + "/gradients"), seeded);
}

// The library folder is filled by hand before the connector starts, so the listing and the painted
// pixels can be worked out from the three columns below.
TEST(McpPresetLibraries, ScriptsListAndPaintWithSeededLibraryEntries) {
    QTemporaryDir root;
    const QString folder = preferences_folder(root);
    ASSERT_TRUE(QDir().mkpath(folder + "/patterns"));
    // A 3 × 1 tile whose box averages at 10 % differ from pixel to pixel.
    QImage tile(3, 1, QImage::Format_RGBA8888);
    // Ten neighbouring columns hold three full cycles and one extra column, and the extra one
    // changes with x. For red the cycle sums to 211: x = 0 gives (633 + 10) / 10 = 64, x = 1 gives
    // 63 and x = 2 gives 83.
    const QColor columns[] = {QColor(10, 20, 30), QColor(1, 2, 3), QColor(200, 100, 50)};
    for (int x = 0; x < 3; ++x) {
        tile.setPixelColor(x, 0, columns[x]);
    }
    ASSERT_TRUE(tile.save(folder + "/patterns/p.png"));
    // The sidecar shares the base name of the image. That base name, p, is the resourceId in the
    // library, while the id X is the one the copy in the document gets.
    QFile sidecar(folder + "/patterns/p.json");
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write(R"({"id": "X", "name": "Triple", "folder": "Mine"})");
    sidecar.close();
    // An image whose name starts with a dot; the exact listing below shows that it is left out.
    QImage hidden(1, 1, QImage::Format_RGBA8888);
    hidden.fill(Qt::red);
    ASSERT_TRUE(hidden.save(folder + "/patterns/.hidden.png"));
    // The factory patterns count as restored: the listing holds only this folder's.
    QSettings(folder + "/Velmor.ini", QSettings::IniFormat).setValue("patterns/defaultPatternsVersion", 3);

    Connector connector({}, {{"VELMOR_SETTINGS_DIR", root.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The first listing is taken before any fill layer exists, so it has library entries only.
    // Both layers use the same pattern, the scaled one on top, to show that the second use does
    // not store another copy.
    const QJsonObject result = script_result(connector, 1,
                                         "var d = app.newDocument(40, 6, {name: 'Fills'});"
                                         "var r = d.listVectorResources();"
                                         "d.addFillLayer('b', {type: 'pattern', source: 'library', resourceId: 'p'});"
                                         "d.addFillLayer('a', {type: 'pattern', source: 'library', resourceId: 'p',"
                                         " scale: 0.1});"
                                         "velmor.setResult({id: d.id, library: r.patterns, after:"
                                         " d.listVectorResources().patterns, grad: r.gradients[5]});")
                                   .toObject();
    EXPECT_EQ(result.value("library").toArray(),
              QJsonDocument::fromJson(R"([{"source": "library", "resourceId": "p", "name": "Triple",
                  "folder": "Mine", "width": 3, "height": 1}])")
                  .array())
        << show(result);
    // Stored once, under the sidecar's id.
    const QJsonArray after = result.value("after").toArray();
    // One library entry followed by one document entry, although two layers were filled from the
    // pattern.
    ASSERT_EQ(after.size(), 2) << show(result);
    EXPECT_EQ(after[1].toObject().value("source"), "document");
    EXPECT_EQ(after[1].toObject().value("resourceId"), "X");
    EXPECT_EQ(result.value("grad").toObject().value("folder"), "Illustration");

    // The opaque layer drawn at 10 % covers the unscaled one.
    const QJsonObject reply = connector.tool(3, "get_preview", {{"documentId", result.value("id").toString()}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QImage preview = preview_image(reply);
    ASSERT_EQ(preview.size(), QSize(40, 6));
    // One row is enough, because the tile is a single pixel high and all rows are alike.
    for (int x = 0; x < 40; ++x) {
        // The direct box average of tile columns 10x .. 10x + 9.
        double sums[3] = {0, 0, 0};
        for (int c = 10 * x; c < 10 * x + 10; ++c) {
            const QColor& color = columns[c % 3];
            sums[0] += color.red();
            sums[1] += color.green();
            sums[2] += color.blue();
        }
        const QColor expected(static_cast<int>(std::lround(sums[0] / 10)), static_cast<int>(std::lround(sums[1] / 10)),
                              static_cast<int>(std::lround(sums[2] / 10)));
        EXPECT_EQ(preview.pixelColor(x, 3), expected) << x;
    }
}

// After the factory restore an agent lists the 32 factory patterns and paints
// with the Burlap texture, which the preview shows pixel for pixel.
TEST(McpPresetLibraries, FactoryPatternsAreListedAndPaintTheirTexture) {
    QTemporaryDir root;
    const QString burlap = QStringLiteral("f0705a00-0010-4c8b-9e3d-2a5b6c77e010");
    {
        // The library fills the folder from within the test and is gone at the end of the block,
        // before the connector reads the same folder.
        velmor::ui::PatternLibrary library(preferences_folder(root) + "/patterns",
                                           velmor::ui::PatternLibrary::OffGuiThread{});
        ASSERT_EQ(library.restore_default_patterns(0), 32);
    }
    // The expected pixels come from the program's own texture and not from the files in the
    // folder, so writing, reading and painting are all covered by the comparison.
    const std::optional<velmor::PatternResource> texture = velmor::ui::photo_pattern_resource(burlap.toStdString());
    ASSERT_TRUE(texture.has_value());

    Connector connector({}, {{"VELMOR_SETTINGS_DIR", root.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject result =
        script_result(connector, 1,
                      "var d = app.newDocument(12, 10, {name: 'Burlap'});"
                      "var r = d.listVectorResources().patterns;"
                      "var b = r.filter(function (p) { return p.name === 'Burlap'; })[0];"
                      "d.addFillLayer('fill', {type: 'pattern', source: 'library', resourceId: b.resourceId});"
                      "velmor.setResult({id: d.id, count: r.length, burlap: b});")
            .toObject();
    // Still 32 after the connector's own start, so the patterns restored beforehand are not listed
    // a second time.
    EXPECT_EQ(result.value("count").toInt(), 32) << show(result);
    const QJsonObject listed = result.value("burlap").toObject();
    EXPECT_EQ(listed.value("resourceId").toString(), burlap);
    EXPECT_EQ(listed.value("folder").toString(), "Textures");
    EXPECT_EQ(listed.value("width").toInt(), 512);

    const QJsonObject reply = connector.tool(2, "get_preview", {{"documentId", result.value("id").toString()}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QImage preview = preview_image(reply);
    ASSERT_EQ(preview.size(), QSize(12, 10));
    // The document is smaller than the 512 pixel wide tile and the fill is unscaled, so preview
    // pixel (x, y) is texture pixel (x, y).
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const std::uint8_t* p = texture->pixels.pixel(x, y);
            EXPECT_EQ(preview.pixelColor(x, y), QColor(p[0], p[1], p[2])) << x << "," << y;
        }
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

namespace {

TEST(McpPresetLibraries, AHiddenRunLeavesThePersonsLibrariesAlone) {
    // Both ways of starting have to keep the files unchanged. The offscreen platform lets the
    // --visible run work without a display.
    for (const QStringList& arguments : {QStringList{}, QStringList{"--visible"}}) {
        Connector connector(arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(connector.started());
        const QString home = connector.home().path();
        // Taken after the process has started but before the first request, so the comparison
        // covers what the requests and the exit write.
        const auto data_before = files_under(home + "/data");
        const auto config_before = files_under(home + "/config");
        connector.initialize();
        // The first use seeds the gradients and the brush tips; the stroke reads the saved brush settings.
        const QJsonValue listed = script_result(
            connector, 1,
            "var d = app.newDocument(16, 16); var l = d.addLayer('Ink'); l.fill('#ffffff');"
            "l.drawStrokes([{tipId: 'default-chalk', size: 8, points: [{x: 8, y: 8}]}]);"
            "velmor.setResult(d.listVectorResources().gradients.length);");
        // The built-in gradients are available to the script even though nothing of them may turn
        // up in the home folders.
        EXPECT_EQ(listed.toInt(), 20) << show(listed);
        EXPECT_EQ(connector.finish(), 0);
        // Compared after finish(), so files written on exit count too. Whole maps are compared,
        // which reveals added, changed and deleted files alike.
        EXPECT_EQ(files_under(home + "/data"), data_before) << arguments.join(' ').toStdString();
        EXPECT_EQ(files_under(home + "/config"), config_before) << arguments.join(' ').toStdString();
    }
}

}  // namespace
