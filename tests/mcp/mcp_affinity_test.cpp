// An agent opens Affinity documents through velmor-mcp: the layer tree with
// groups, clipping, masks, blend modes and placeholders, placed images as
// smart objects with their pixels, the notices in doc.importNotes, the
// preview fall-back, and refused files saying why. The files come from the
// tests' Affinity byte builder; the placed PNG is ImageMagick's.

#include "support/qt_print.h"

#include "formats/af/af_file_builder.h"
#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace af_files = velmor::test::af_files;
using af_files::Body;
using af_files::Bytes;

constexpr const char* kReport = R"(
function digest(layer) {
  var p = layer.getPixels();
  var a = new Uint8Array(p.data);
  var h = 0;
  for (var i = 0; i < a.length; ++i) { h = (h * 31 + a[i]) % 1000000007; }
  return p.width + 'x' + p.height + '@' + p.x + ',' + p.y + '#' + h;
}
function describe(layers) {
  var out = [];
  for (var i = 0; i < layers.length; ++i) {
    var l = layers[i];
    var entry = {name: l.name, group: l.isGroup, smart: l.isSmartObject, blend: l.blendMode,
                 opacity: Math.round(l.opacity)};
    if (l.isGroup) { entry.children = describe(l.children); } else { entry.pixels = digest(l); }
    out.push(entry);
  }
  return out;
}
try {
  var d = app.open(%1);
  velmor.setResult({width: d.width, height: d.height, notes: d.importNotes, layers: describe(d.layers)});
} catch (e) { velmor.setResult({error: e.message}); }
)";

QJsonObject open_report(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = QString(kReport).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// The digest the script computes, of a layer's pixels at its position.
QString digest(int width, int height, int x, int y, const Bytes& pixels) {
    long long h = 0;
    for (std::uint8_t v : pixels) h = (h * 31 + v) % 1000000007;
    return QString("%1x%2@%3,%4#%5").arg(width).arg(height).arg(x).arg(y).arg(h);
}

TEST(McpAffinity, AgentsOpenTheLayersPlacedImagesAndNotices) {
    velmor::test::ScratchFolder folder("mcp-affinity");
    const velmor::test::Rgba photo = velmor::test::opaque(velmor::test::test_picture(16, 8, false, 9));
    velmor::test::write_pam(folder / "photo.pam", photo);
    const Bytes png = velmor::test::read_bytes(velmor::test::made_by_command(
        folder, "photo.png", "convert " + velmor::test::shell_quoted(folder / "photo.pam") + " %o"));
    const Bytes paint = velmor::test::test_picture(10, 6, true, 4).pixels;

    af_files::Container container;
    const Body painted = af_files::bitmap_body(af_files::rgba_raster(10, 6, paint), container, "paint");
    Body placed_block;
    placed_block.blob("Data", png);
    placed_block.child("DSrc", "DSrc", Body{}.str("Filn", "/home/someone/photo.png"));
    container.add("placed", af_files::tree("Plcd", 1, placed_block));
    Body placed_bitmap;
    placed_bitmap.enumeration("Frmt", 0, 0).i32("BmpW", 16).i32("BmpH", 8).stream("Bckg", "placed");
    Body image = af_files::pixel_node("Photo", placed_bitmap, {1, 0, 4, 0, 1, 2});
    Body inked = af_files::pixel_node("Ink", painted, {1, 0, 1, 0, 1, 1});
    inked.enumeration("Blnd", 2, 0);
    inked.children("Chld", {{"PxlN", af_files::pixel_node("Clipped", painted)}});
    Body group;
    group.str("Desc", "Folder");
    group.f64("Opac", 0.5);
    group.children("Chld", {{"PxlN", inked}, {"TxtA", Body{}.str("Desc", "Title")}});
    Body average = af_files::pixel_node("Soft", painted);
    average.enumeration("Blnd", 27, 6);
    const Bytes file = [&] {
        container.add("doc.dat", af_files::document_tree(40, 30, {{"PxlN", image}, {"Grup", group}, {"PxlN", average}},
                                                         12, false));
        return container.build();
    }();
    velmor::test::write_bytes(folder / "doc.afphoto", file);

    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject report = open_report(connector, 1, folder / "doc.afphoto");
    ASSERT_FALSE(report.contains("error")) << show(report);
    EXPECT_EQ(report.value("width").toInt(), 40);
    EXPECT_EQ(report.value("height").toInt(), 30);
    EXPECT_EQ(report.value("notes").toArray(),
              QJsonArray({"Layer 'Title' is text content; imported as an empty placeholder (not rendered)",
                          "Layer 'Soft': Affinity blend mode 'Average' approximated as Normal at half opacity"}))
        << show(report);
    const QJsonArray layers = report.value("layers").toArray();
    ASSERT_EQ(layers.size(), 4) << show(report);
    EXPECT_EQ(layers[0].toObject().value("name"), "Background");
    EXPECT_EQ(layers[0].toObject().value("pixels"), digest(40, 30, 0, 0, Bytes(40 * 30 * 4, 255)));
    const QJsonObject placed = layers[1].toObject();
    EXPECT_EQ(placed.value("name"), "Photo");
    EXPECT_TRUE(placed.value("smart").toBool()) << show(placed);
    EXPECT_EQ(placed.value("pixels"), digest(16, 8, 4, 2, photo.pixels));
    const QJsonObject folder_layer = layers[2].toObject();
    EXPECT_TRUE(folder_layer.value("group").toBool());
    EXPECT_EQ(folder_layer.value("opacity").toInt(), 50);
    EXPECT_EQ(folder_layer.value("blend"), "pass-through");
    const QJsonArray children = folder_layer.value("children").toArray();
    ASSERT_EQ(children.size(), 3) << show(folder_layer);
    EXPECT_EQ(children[0].toObject().value("name"), "Ink");
    EXPECT_EQ(children[0].toObject().value("blend"), "multiply");
    EXPECT_EQ(children[0].toObject().value("pixels"), digest(10, 6, 1, 1, paint));
    EXPECT_EQ(children[1].toObject().value("name"), "Clipped");
    EXPECT_EQ(children[1].toObject().value("pixels"), digest(10, 6, 1, 1, paint));
    EXPECT_EQ(children[2].toObject().value("name"), "Title");
    const QJsonObject soft = layers[3].toObject();
    EXPECT_EQ(soft.value("blend"), "normal");
    EXPECT_EQ(soft.value("opacity").toInt(), 50);
}

TEST(McpAffinity, BrokenDocumentsFallBackOrSayWhy) {
    velmor::test::ScratchFolder folder("mcp-affinity-broken");
    Body doc;
    doc.f64s("DfSz", {0, 100});
    Body root;
    root.child("DocR", "DocR", doc);
    af_files::Container broken;
    broken.add("doc.dat", af_files::tree("Doc ", 7, root));
    broken.preview_png = af_files::png_of(4, 3, Bytes(48, 200));
    velmor::test::write_bytes(folder / "canvas.afdesign", broken.build());
    velmor::test::write_bytes(folder / "other.af", Bytes{0x00, 0xFF, 0x4B, 0x42, 0, 0, 0, 0});

    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject preview = open_report(connector, 1, folder / "canvas.afdesign");
    ASSERT_FALSE(preview.contains("error")) << show(preview);
    EXPECT_EQ(preview.value("notes").toArray(),
              QJsonArray({"Full layer import failed (Affinity document has an invalid canvas size); fell back to "
                          "the embedded preview",
                          "Imported the embedded Affinity preview only (4x3; the document's layers could not be "
                          "decoded); document format version 7"}))
        << show(preview);
    ASSERT_EQ(preview.value("layers").toArray().size(), 1);
    EXPECT_EQ(preview.value("layers").toArray()[0].toObject().value("name"), "Affinity preview");
    EXPECT_EQ(preview.value("layers").toArray()[0].toObject().value("pixels"), digest(4, 3, 0, 0, Bytes(48, 200)));

    const QJsonObject refused = open_report(connector, 2, folder / "other.af");
    EXPECT_TRUE(refused.value("error").toString().contains("Not an Affinity document")) << show(refused);
}

}  // namespace
