// An agent places PNG and PSD files as linked and embedded smart objects
// through velmor-mcp, reads where their sources live, edits their smart
// filters with get_preview after each change, saves a PSD that psd-tools and
// our reader read back, and updates a linked file that changed, vanished or
// stopped being a regular file.

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::preview_digest;
using velmor::test::script_error;
using velmor::test::script_result;
using velmor::test::show;
namespace tools = velmor::psd::testing;

// The ASSERT inside returns from this helper alone, so after a failed save the calling test is
// marked failed but still runs on without a usable file.
void write_png(const QString& path, int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// A value that is no array gives an empty vector, and an item that is no number becomes 0.0.
// Callers that index into the result therefore check its size first; comparing with a whole
// expected vector covers the size as well.
std::vector<double> numbers(const QJsonValue& value) {
    std::vector<double> out;
    for (const QJsonValue& item : value.toArray()) {
        out.push_back(item.toDouble());
    }
    return out;
}

// Put in front of a script so that it starts by looking the four layers up by name in whichever
// document is active at that moment. Nothing is carried over from an earlier call, so the same
// prefix also works after the document is closed and opened again.
const QString kLayers = QStringLiteral(
    "var d = app.activeDocument; var a = d.findLayer('a'); var b = d.findLayer('b');"
    "var e = d.findLayer('e'); var p = d.findLayer('pixel');");

// Arguments: a file. One line per smart object: "layer|kind|file name|unique id|filters".
constexpr const char* kListSmartObjects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind != 'smartobject':
        continue
    so = layer.smart_object
    filters = 0
    for tag in (Tag.SMART_OBJECT_LAYER_DATA1, Tag.SMART_OBJECT_LAYER_DATA2):
        if tag in layer.tagged_blocks:
            fx = layer.tagged_blocks.get_data(tag).data.get(b'filterFX')
            if fx is not None:
                filters = len(fx.get(b'filterFXList'))
    print('%s|%s|%s|%s|%d' % (layer.name, so.kind, so.filename, so.unique_id, filters))
)";

// One long session on one document, where later steps build on earlier ones: the filter steps
// leave exactly one blur on e, which the saved file, the refusals and the index checks count on,
// and a and b must share one source for the update to reach both. Moving or dropping a step
// changes the numbers expected after it.
TEST(McpSmartObjects, AnAgentPlacesDescribesFiltersSavesAndUpdatesSmartObjects) {
    ConnectorHome home;
    const QString links = home.work() + "/links";
    ASSERT_TRUE(QDir().mkpath(links));
    const QString red = links + "/red.png";
    write_png(red, 40, 20, qRgb(220, 20, 20));
    const QString fixture =
        QString::fromStdString((std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "layers-basic.psd").string());
    // Kept one level above the links folder, which is what makes the relative path read back later
    // come out as "links/red.png".
    const QString saved = home.work() + "/placed.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Taken with id++ by every request, scripts and previews alike, so no two requests in the
    // session share an id.
    int id = 1;

    // Two linked placements of one file, one embedded, one PSD.
    const QJsonObject placed =
        script_result(
            connector, id++,
            QStringLiteral("var d = app.newDocument(200, 100); var p = d.addLayer('pixel'); p.fill('#3060a0');"
                           "var a = d.addSmartObject('%1', {linked: true, name: 'a'});"
                           "var b = d.addSmartObject('%1', {linked: true, name: 'b', width: 80, x: 5, y: 7});"
                           "var e = d.addSmartObject('%1', {height: 10, name: 'e'});"
                           "var s = d.addSmartObject('%2', {scale: 0.5});"
                           "var t = d.addSmartObject('%2', {linked: true, name: 't'});"
                           "velmor.setResult({a: a.getSmartObject(), b: b.getSmartObject(), e: e.getSmartObject(),"
                           "  s: s.getSmartObject(), t: t.getSmartObject(), sName: s.name, pixel: p.getSmartObject(),"
                           "  smart: e.isSmartObject, bounds: e.bounds});")
                .arg(red, fixture))
            .toObject();
    // The layers differ on purpose: a keeps its own size, b is sized by width, e by height, s by a
    // scale factor, and t links the file that s embeds.
    const QJsonObject a = placed.value("a").toObject();
    const QJsonObject b = placed.value("b").toObject();
    const QJsonObject e = placed.value("e").toObject();
    EXPECT_TRUE(a.value("linked").toBool()) << show(placed);
    EXPECT_EQ(a.value("fileName").toString(), "red.png");
    EXPECT_EQ(a.value("path").toString(), red);
    // The fallback of true makes an absent key fail the check; with the usual default of false, a
    // reply without the field would pass unnoticed. The other EXPECT_FALSE checks on reply fields
    // do the same.
    EXPECT_FALSE(a.value("missing").toBool(true));
    EXPECT_FALSE(a.value("changed").toBool(true));
    EXPECT_EQ(a.value("width").toDouble(), 40.0);
    EXPECT_EQ(a.value("height").toDouble(), 20.0);
    EXPECT_GT(a.value("resolution").toDouble(), 0.0);
    // Its own size (by the two resolutions), centred.
    const std::vector<double> quad = numbers(a.value("quad"));
    // Fatal, because the lines below index up to quad[5].
    ASSERT_EQ(quad.size(), 8u) << show(placed);
    // The quad lists x, y pairs from the top left corner clockwise, so items 0 and 1 are the top
    // left and 4 and 5 the bottom right. Their midpoint must be the middle of the 200 by 100
    // document, (100, 50), and the 40 by 20 source must keep its 2 to 1 shape whatever the
    // resolutions scale it to.
    EXPECT_NEAR((quad[0] + quad[4]) / 2, 100.0, 1e-6);
    EXPECT_NEAR((quad[1] + quad[5]) / 2, 50.0, 1e-6);
    EXPECT_NEAR((quad[4] - quad[0]) / (quad[5] - quad[1]), 2.0, 1e-6);
    EXPECT_EQ(a.value("sourceId").toString(), b.value("sourceId").toString());
    EXPECT_FALSE(a.value("sourceId").toString().isEmpty());
    // Width 80 is twice the 40 pixel source, so the height follows as 40. From x 5 and y 7 that
    // puts the right edge at 85 and the bottom at 47.
    EXPECT_EQ(numbers(b.value("quad")), (std::vector<double>{5, 7, 85, 7, 85, 47, 5, 47}));
    EXPECT_FALSE(e.value("linked").toBool(true));
    EXPECT_EQ(e.value("path").toString(), "");
    EXPECT_EQ(e.value("relativePath").toString(), "");
    // The embedded copy gets an id of its own although it comes from the same file as a and b, so
    // it does not count as another placement of their source.
    EXPECT_NE(e.value("sourceId").toString(), a.value("sourceId").toString());
    // Height 10 is half of 20, so the width becomes 20. With no position given the box is centred
    // on (100, 50): 90 to 110 across and 45 to 55 down.
    EXPECT_EQ(numbers(e.value("quad")), (std::vector<double>{90, 45, 110, 45, 110, 55, 90, 55}));
    EXPECT_TRUE(placed.value("pixel").isNull()) << show(placed);
    EXPECT_TRUE(placed.value("smart").toBool());
    // No name option was passed for s, so the layer takes the file name without its extension.
    EXPECT_EQ(placed.value("sName").toString(), "layers-basic");
    EXPECT_EQ(placed.value("s").toObject().value("fileName").toString(), "layers-basic.psd");
    EXPECT_GT(placed.value("s").toObject().value("width").toDouble(), 0.0);
    // s was placed at half scale and t was not, yet both report the same width: the field
    // describes the source, not the size on the canvas.
    EXPECT_EQ(placed.value("t").toObject().value("width"), placed.value("s").toObject().value("width"));
    EXPECT_EQ(placed.value("t").toObject().value("path").toString(), fixture);

    // Smart filters on the embedded one, the preview following each edit.
    const QByteArray plain = preview_digest(connector, id++);
    const QJsonObject blurred = script_result(connector, id++,
                                              kLayers +
                                                  "e.applyFilter('velmor.filters.gaussian_blur', "
                                                  "{radius: 2.5});"
                                                  "velmor.setResult(e.smartFilters[0]);")
                                    .toObject();
    EXPECT_EQ(blurred.value("name").toString(), "Gaussian Blur") << show(blurred);
    EXPECT_EQ(blurred.value("params").toObject().value("radius").toDouble(), 2.5);
    const QByteArray one = preview_digest(connector, id++);
    EXPECT_NE(one, plain);
    // Lands after the blur, at index 1, which is the index the next call hides.
    script_result(connector, id++, kLayers + "e.addSmartFilter('velmor.filters.median', {radius: 3});");
    const QByteArray two = preview_digest(connector, id++);
    EXPECT_NE(two, one);
    script_result(connector, id++, kLayers + "e.setSmartFilter(1, {visible: false});");
    // With the median hidden only the blur is left, so the preview must return exactly to the
    // blur-only digest, not merely differ from the last one.
    EXPECT_EQ(preview_digest(connector, id++), one);
    // The hidden median moves from index 1 to 0 and is then shown through its new index. Had the
    // move not happened, index 0 would still be the visible blur, the median would stay hidden and
    // the digest would equal the blur-only one.
    script_result(connector, id++, kLayers + "e.moveSmartFilter(1, 0); e.setSmartFilter(0, {visible: true});");
    const QByteArray moved = preview_digest(connector, id++);
    EXPECT_NE(moved, one);
    // Index 0 is now the median, so the blur alone remains. Its digest proves that the right entry
    // went and that the blur kept its settings through the move.
    script_result(connector, id++, kLayers + "e.removeSmartFilter(0);");
    EXPECT_EQ(preview_digest(connector, id++), one);
    // Moving a filtered smart object renders its filters again where it lands.
    const QJsonObject shifted =
        script_result(connector, id++, kLayers + "e.moveTo(e.x + 10, e.y); velmor.setResult(e.getSmartObject());")
            .toObject();
    // Only x shifts, by 10: 90 becomes 100 and 110 becomes 120, while the size and the y values
    // stay.
    EXPECT_EQ(numbers(shifted.value("quad")), (std::vector<double>{100, 45, 120, 45, 120, 55, 100, 55}));
    EXPECT_NE(preview_digest(connector, id++), one);

    // Saved as PSD: psd-tools sees the placed layers and the filter; our
    // reader gets the same sources back.
    ASSERT_TRUE(
        script_result(connector, id++, QStringLiteral("velmor.setResult(app.activeDocument.saveAs('%1'));").arg(saved))
            .toBool());
    const tools::ToolOutput listed = tools::run_python("psd_tools_list_smart_objects.py", kListSmartObjects,
                                                       tools::shell_quoted(saved.toStdString()));
    // Fatal, since the searches below mean nothing if the Python script failed; its output is
    // printed instead.
    ASSERT_EQ(listed.status, 0) << listed.text;
    const std::string source_id = a.value("sourceId").toString().toStdString();
    // Linked layers are listed as "external" and embedded ones as "data". The id must be the one
    // the connector reported before saving, and the last field counts filters: none on a and b,
    // one on e for the blur that was kept.
    EXPECT_NE(listed.text.find("a|external|red.png|" + source_id + "|0"), std::string::npos) << listed.text;
    EXPECT_NE(listed.text.find("b|external|red.png|" + source_id + "|0"), std::string::npos) << listed.text;
    EXPECT_NE(listed.text.find("e|data|red.png|" + e.value("sourceId").toString().toStdString() + "|1"),
              std::string::npos)
        << listed.text;
    EXPECT_NE(listed.text.find("layers-basic|data|layers-basic.psd|"), std::string::npos) << listed.text;
    EXPECT_NE(listed.text.find("t|external|layers-basic.psd|"), std::string::npos) << listed.text;
    // Closing and opening come before the layer lookups, so a and e are found in the document read
    // from disk and not in the one that was saved.
    const QJsonObject reopened =
        script_result(connector, id++,
                      QStringLiteral("app.activeDocument.close(); app.open('%1');").arg(saved) + kLayers +
                          "velmor.setResult({a: a.getSmartObject(), e: e.getSmartObject(), f: e.smartFilters,"
                          "  undo: d.canUndo});")
            .toObject();
    EXPECT_EQ(reopened.value("a").toObject().value("sourceId").toString(), a.value("sourceId").toString())
        << show(reopened);
    EXPECT_EQ(reopened.value("a").toObject().value("path").toString(), red);
    EXPECT_EQ(reopened.value("a").toObject().value("relativePath").toString(), "links/red.png");
    EXPECT_FALSE(reopened.value("e").toObject().value("linked").toBool(true));
    EXPECT_EQ(reopened.value("f").toArray().size(), 1);
    // A freshly opened document has nothing to undo. The refusal loop below relies on this
    // starting point.
    EXPECT_FALSE(reopened.value("undo").toBool(true));

    // Each refusal leaves the document and its history as they were.
    const struct {
        // Run after the layer lookups, so it can use d, a, b, e and p. It is a QString because
        // some entries have a path filled in at run time. The message need only be part of the
        // error.
        QString code;
        const char* message;
    } refusals[] = {
        {"p.addSmartFilter('velmor.filters.gaussian_blur');", "addSmartFilter needs a Smart Object layer."},
        {"e.applyFilter('velmor.filters.sharpen');",
         "Sharpen has no editable Smart Filter mapping. Rasterize the Smart Object to apply it destructively (Layer > "
         "Rasterize in the window; scripts cannot rasterize it)."},
        {"b.applyFilter('velmor.filters.radial_blur', {center_x: 40});",
         "Radial Blur cannot be an editable Smart Filter with these settings."},
        {"e.applyFilter('gegl.gaussian-blur');", "has no editable Smart Filter mapping."},
        {"e.setSmartFilter(1, {visible: false});", "setSmartFilter: no Smart Filter at index 1 (the stack has 1)."},
        {"a.smartFiltersVisible = false;", "This Smart Object has no Smart Filters."},
        {"e.addSmartFilter('velmor.filters.gaussian_blur', {radius: NaN});",
         "Filter velmor.filters.gaussian_blur rejected those parameters: radius cannot be NaN; it takes a number "
         "from 0.1 to 1000."},
        {"e.addSmartFilter('velmor.filters.gaussian_blur', {}, 5);", "addSmartFilter: options must be an object."},
        {"e.addSmartFilter('velmor.filters.gaussian_blur', {}, {speed: 1});", "addSmartFilter: unknown option speed."},
        {"e.addSmartFilter('velmor.filters.gaussian_blur', {}, {blendMode: 'dissolve'});",
         "addSmartFilter: Smart Filters cannot use blend mode dissolve."},
        {"e.addSmartFilter('velmor.filters.gaussian_blur', {}, {blendMode: 'pass-through'});",
         "addSmartFilter: Smart Filters cannot use blend mode pass-through."},
        {"velmor.setResult(e.updateSmartObject());", "This layer is not a linked smart object"},
        {"a.rerenderSmartObject();", "This layer is not an embedded smart object"},
        {QStringLiteral("d.addSmartObject('%1');").arg(links), "Could not read"},
        {QStringLiteral("d.addSmartObject('%1', {x: Infinity});").arg(red),
         "addSmartObject: x must be a finite number."},
        {QStringLiteral("d.addSmartObject('%1', 5);").arg(red), "addSmartObject: unknown option 5."},
        {QStringLiteral("d.addSmartObject('%1', [1]);").arg(red), "addSmartObject: unknown option 0."},
        {QStringLiteral("d.addSmartObject('%1', {width: 1e9});").arg(red),
         "The placed position or size is out of range"},
        {"d.addSmartObject('');", "addSmartObject needs a file path."},
    };
    for (const auto& refusal : refusals) {
        EXPECT_TRUE(script_error(connector, id++, kLayers + refusal.code).contains(refusal.message))
            << refusal.code.toStdString();
        // Nothing could be undone before the loop, so a single step left behind by a refused call
        // would turn this true. That is also why the loop runs before the edits further down.
        EXPECT_FALSE(script_result(connector, id++, "velmor.setResult(app.activeDocument.canUndo);").toBool(true))
            << refusal.code.toStdString();
    }
    // The counterpart to the refused blend modes: one that is allowed, read back through the index
    // that addSmartFilter returned. An opacity of 33.5 comes back as the whole number 34.
    const QJsonObject accepted = script_result(connector, id++,
                                               kLayers +
                                                   "var i = b.addSmartFilter('velmor.filters.gaussian_blur', {},"
                                                   "  {blendMode: 'lighter-color', opacity: 33.5});"
                                                   "velmor.setResult(b.smartFilters[i]);")
                                     .toObject();
    EXPECT_EQ(accepted.value("blendMode").toString(), "lighter-color") << show(accepted);
    EXPECT_NEAR(accepted.value("opacity").toDouble(), 34.0, 1e-9);

    // The linked file changes on disk: both layers that show it follow.
    ASSERT_TRUE(QFile::remove(red));
    write_png(red, 60, 30, qRgb(20, 20, 220));
    // Taken after the file was rewritten but before the update, so the difference checked below
    // comes from updateSmartObject and not from the write alone.
    const QByteArray before_update = preview_digest(connector, id++);
    const QJsonObject updated =
        script_result(connector, id++,
                      kLayers +
                          "var changed = a.getSmartObject().changed; var n = a.updateSmartObject();"
                          "velmor.setResult({changed: changed, n: n, after: b.getSmartObject()});")
            .toObject();
    EXPECT_TRUE(updated.value("changed").toBool()) << show(updated);
    // Called on a alone, the update counts two layers, a and b, which share the source. The
    // embedded e was made from the same file but is left out, and t links another one.
    EXPECT_EQ(updated.value("n").toInt(), 2);
    EXPECT_EQ(updated.value("after").toObject().value("width").toDouble(), 60.0);
    EXPECT_FALSE(updated.value("after").toObject().value("changed").toBool(true));
    EXPECT_NE(preview_digest(connector, id++), before_update);

    // Moved away, then a folder and a FIFO in its place: missing, never opened.
    ASSERT_TRUE(QFile::remove(red));
    // Expects the path to be reported as before even though no regular file is there, "changed" to
    // stay false while "missing" is true, and an update to be refused with the same message in all
    // three cases.
    const auto expect_missing = [&](const char* what) {
        const QJsonObject missing =
            script_result(connector, id++, kLayers + "velmor.setResult(a.getSmartObject());").toObject();
        EXPECT_TRUE(missing.value("missing").toBool()) << what << show(missing);
        EXPECT_FALSE(missing.value("changed").toBool(true)) << what;
        EXPECT_EQ(missing.value("path").toString(), red) << what;
        EXPECT_TRUE(script_error(connector, id++, kLayers + "a.updateSmartObject();")
                        .contains("Linked file red.png was not found. Use Relink to File... to point it at a new "
                                  "location"))
            << what;
    };
    expect_missing("removed");
    ASSERT_TRUE(QDir().mkdir(red));
    expect_missing("folder");
    // The folder has to go first, because mkfifo fails when something already exists at the path.
    ASSERT_TRUE(QDir().rmdir(red));
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait without
    // end instead of giving an answer.
    ASSERT_EQ(::mkfifo(red.toLocal8Bit().constData(), 0600), 0);
    expect_missing("fifo");
    // A new placement from the FIFO is refused too, with the same "Could not read" that a folder
    // gives.
    EXPECT_TRUE(script_error(connector, id++, QStringLiteral("app.activeDocument.addSmartObject('%1');").arg(red))
                    .contains("Could not read"));
}

}  // namespace
