// An agent opens Affinity documents through velmor-mcp: the layer tree with
// groups, clipping, masks, blend modes and placeholders, placed images as
// smart objects with their pixels, shape layers with their paths, fills and
// strokes, text layers drawn after opening, adjustment layers, layer effects,
// baked blurs, Erase layers and artboards, the notices in doc.importNotes,
// the preview fall-back, and refused files saying why. The files come from
// the tests' Affinity byte builder; the placed PNG is ImageMagick's.

#include "support/qt_print.h"

#include "core/adjust/adjustment_metadata.h"
#include "filters/kernels/gaussian_blur.h"
#include "formats/psd/document_reader.h"
#include "formats/af/af_file_builder.h"
#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace af_files = velmor::test::af_files;
using af_files::Body;
using af_files::Bytes;

// Script run in the connector, with %1 standing for a quoted path. Groups report their children
// and other layers a digest of their pixels, so a whole tree can be compared as JSON. An exception
// from opening comes back as an "error" field of a successful call, which lets a test read the
// refusal text.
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

// Runs kReport on one file and returns what the script set as its result. A failed tool call is a
// test failure here, while a file the connector refused shows up as "error" in the returned
// object, for the caller to check.
QJsonObject open_report(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = QString(kReport).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// The digest the script computes, of a layer's pixels at its position.
QString digest(int width, int height, int x, int y, const Bytes& pixels) {
    // Has to stay in step with digest() in both scripts. The value before the modulo stays below
    // about 3.2e10, which a JavaScript number holds exactly, so both sides agree. A 1x1 layer at
    // 0,0 with bytes 1, 2, 3, 4 goes through 1, 33, 1026 and 31810, giving "1x1@0,0#31810".
    long long h = 0;
    for (std::uint8_t v : pixels) h = (h * 31 + v) % 1000000007;
    return QString("%1x%2@%3,%4#%5").arg(width).arg(height).arg(x).arg(y).arg(h);
}

// Builds a document with a placed photo, a half-transparent group and a layer in a blend mode
// without an exact match, then compares the reported tree with the source pixels.
TEST(McpAffinity, AgentsOpenTheLayersPlacedImagesAndNotices) {
    velmor::test::ScratchFolder folder("mcp-affinity");
    const velmor::test::Rgba photo = velmor::test::opaque(velmor::test::test_picture(16, 8, false, 9));
    velmor::test::write_pam(folder / "photo.pam", photo);
    const Bytes png = velmor::test::read_bytes(velmor::test::made_by_command(
        folder, "photo.png", "convert " + velmor::test::shell_quoted(folder / "photo.pam") + " %o"));
    const Bytes paint = velmor::test::test_picture(10, 6, true, 4).pixels;

    af_files::Container container;
    // One raster serves three layers: Ink, Clipped and Soft are all built from this body, so their
    // digests can differ by position alone.
    const Body painted = af_files::bitmap_body(af_files::rgba_raster(10, 6, paint), container, "paint");
    // The placed picture exists as PNG bytes inside its own stream. The bitmap below names that
    // stream, "placed", instead of carrying a raster, so the two names must match.
    Body placed_block;
    placed_block.blob("Data", png);
    placed_block.child("DSrc", "DSrc", Body{}.str("Filn", "/home/someone/photo.png"));
    container.add("placed", af_files::tree("Plcd", 1, placed_block));
    Body placed_bitmap;
    placed_bitmap.enumeration("Frmt", 0, 0).i32("BmpW", 16).i32("BmpH", 8).stream("Bckg", "placed");
    // The third and sixth numbers of the transform are the offset: this one puts the photo at 4,2,
    // where its digest is expected below.
    Body image = af_files::pixel_node("Photo", placed_bitmap, {1, 0, 4, 0, 1, 2});
    Body inked = af_files::pixel_node("Ink", painted, {1, 0, 1, 0, 1, 1});
    inked.enumeration("Blnd", 2, 0);
    // A child of a pixel layer is clipped to it. The import turns this nesting into a flat list,
    // so Clipped is reported as the sibling that follows Ink, at Ink's offset of 1,1.
    inked.children("Chld", {{"PxlN", af_files::pixel_node("Clipped", painted)}});
    Body group;
    group.str("Desc", "Folder");
    group.f64("Opac", 0.5);
    // The Title node has a name but no text in it, which is what leads to the empty placeholder
    // and its notice.
    group.children("Chld", {{"PxlN", inked}, {"TxtA", Body{}.str("Desc", "Title")}});
    Body average = af_files::pixel_node("Soft", painted);
    average.enumeration("Blnd", 27, 6);
    // The document tree goes in after the streams its layers refer to, and build() is called once
    // everything has been added.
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
    // The array comparison is exact: an extra notice, a missing one or another order fails. The
    // photo, the group and the clipped layer therefore have to import without a notice.
    EXPECT_EQ(report.value("notes").toArray(),
              QJsonArray({"Layer 'Title' is text content; imported as an empty placeholder (not rendered)",
                          "Layer 'Soft': Affinity blend mode 'Average' approximated as Normal at half opacity"}))
        << show(report);
    const QJsonArray layers = report.value("layers").toArray();
    // Three top-level nodes were written; the fourth layer is the white Background the import puts
    // at the bottom.
    ASSERT_EQ(layers.size(), 4) << show(report);
    EXPECT_EQ(layers[0].toObject().value("name"), "Background");
    EXPECT_EQ(layers[0].toObject().value("pixels"), digest(40, 30, 0, 0, Bytes(40 * 30 * 4, 255)));
    const QJsonObject placed = layers[1].toObject();
    EXPECT_EQ(placed.value("name"), "Photo");
    EXPECT_TRUE(placed.value("smart").toBool()) << show(placed);
    // The digest is taken from the pixels before they went through the PNG, so decoding must give
    // back each byte, and the size must stay 16x8.
    EXPECT_EQ(placed.value("pixels"), digest(16, 8, 4, 2, photo.pixels));
    const QJsonObject folder_layer = layers[2].toObject();
    EXPECT_TRUE(folder_layer.value("group").toBool());
    EXPECT_EQ(folder_layer.value("opacity").toInt(), 50);
    EXPECT_EQ(folder_layer.value("blend"), "pass-through");
    const QJsonArray children = folder_layer.value("children").toArray();
    // Ink, the Clipped layer lifted out of it, and the Title placeholder.
    ASSERT_EQ(children.size(), 3) << show(folder_layer);
    EXPECT_EQ(children[0].toObject().value("name"), "Ink");
    EXPECT_EQ(children[0].toObject().value("blend"), "multiply");
    EXPECT_EQ(children[0].toObject().value("pixels"), digest(10, 6, 1, 1, paint));
    EXPECT_EQ(children[1].toObject().value("name"), "Clipped");
    EXPECT_EQ(children[1].toObject().value("pixels"), digest(10, 6, 1, 1, paint));
    EXPECT_EQ(children[2].toObject().value("name"), "Title");
    const QJsonObject soft = layers[3].toObject();
    EXPECT_EQ(soft.value("blend"), "normal");
    // The half opacity stands in for Average; the layer itself was written without an opacity.
    EXPECT_EQ(soft.value("opacity").toInt(), 50);
}

// Two kinds of failure: a readable container whose document can't be used but which carries a
// preview, and a file that isn't a container at all.
TEST(McpAffinity, BrokenDocumentsFallBackOrSayWhy) {
    velmor::test::ScratchFolder folder("mcp-affinity-broken");
    Body doc;
    // A width of 0 makes the canvas size invalid. The container around it is well formed, so the
    // import gets as far as this check and still has the preview to fall back on.
    doc.f64s("DfSz", {0, 100});
    Body root;
    root.child("DocR", "DocR", doc);
    af_files::Container broken;
    broken.add("doc.dat", af_files::tree("Doc ", 7, root));
    // 4 x 3 pixels of four bytes make the 48 bytes, all 200, which the single imported layer has
    // to return unchanged.
    broken.preview_png = af_files::png_of(4, 3, Bytes(48, 200));
    velmor::test::write_bytes(folder / "canvas.afdesign", broken.build());
    velmor::test::write_bytes(folder / "other.af", Bytes{0x00, 0xFF, 0x4B, 0x42, 0, 0, 0, 0});

    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject preview = open_report(connector, 1, folder / "canvas.afdesign");
    ASSERT_FALSE(preview.contains("error")) << show(preview);
    // The reason for the failure comes first, then what was imported instead. The size is that of
    // the preview, and version 7 is the number given to the tree above.
    EXPECT_EQ(preview.value("notes").toArray(),
              QJsonArray({"Full layer import failed (Affinity document has an invalid canvas size); fell back to "
                          "the embedded preview",
                          "Imported the embedded Affinity preview only (4x3; the document's layers could not be "
                          "decoded); document format version 7"}))
        << show(preview);
    // The preview replaces the document completely: there is no Background layer beneath it.
    ASSERT_EQ(preview.value("layers").toArray().size(), 1);
    EXPECT_EQ(preview.value("layers").toArray()[0].toObject().value("name"), "Affinity preview");
    EXPECT_EQ(preview.value("layers").toArray()[0].toObject().value("pixels"), digest(4, 3, 0, 0, Bytes(48, 200)));

    // Sent to the same connector, so this also shows that it goes on answering after the
    // fall-back.
    const QJsonObject refused = open_report(connector, 2, folder / "other.af");
    EXPECT_TRUE(refused.value("error").toString().contains("Not an Affinity document")) << show(refused);
}

// Like kReport, but describe() files its entries by layer name in one flat object, nested layers
// included. Names in the test document must therefore be unique, or a later layer would overwrite
// an earlier one. at() returns the four bytes of one composite pixel, and the four sample points
// are tied to the layer positions in the test. %2 is the path the document is saved to.
constexpr const char* kContentReport = R"(
function digest(layer) {
  var p = layer.getPixels();
  var a = new Uint8Array(p.data);
  var h = 0;
  for (var i = 0; i < a.length; ++i) { h = (h * 31 + a[i]) % 1000000007; }
  return p.width + 'x' + p.height + '@' + p.x + ',' + p.y + '#' + h;
}
function at(d, x, y) {
  var p = d.getCompositePixels({x: x, y: y, width: 1, height: 1});
  return Array.prototype.slice.call(new Uint8Array(p.data));
}
function describe(layers, out) {
  for (var i = 0; i < layers.length; ++i) {
    var l = layers[i];
    var entry = {name: l.name, group: l.isGroup, shape: l.isShape, text: l.isText, artboard: l.artboard,
                 opacity: Math.round(l.opacity)};
    if (l.isShape) { entry.geometry = l.getShape(); }
    if (l.isText) { entry.words = l.text; entry.font = l.textFont; }
    var mask = l.getVectorMask();
    if (mask) { entry.vectorMask = mask; }
    if (!l.isGroup) { entry.pixels = digest(l); }
    out[l.name] = entry;
    if (l.isGroup) { describe(l.children, out); }
  }
  return out;
}
try {
  var d = app.open(%1);
  var report = {notes: d.importNotes, layers: describe(d.layers, {}), inverted: at(d, 85, 65),
                tinted: at(d, 8, 53), cut: at(d, 34, 64), kept: at(d, 38, 68)};
  report.saved = d.saveAs(%2);
  velmor.setResult(report);
} catch (e) { velmor.setResult({error: e.message}); }
)";

// Gives each feature its own area of a 100x80 canvas, so that a single composite pixel can show
// whether an adjustment, overlay or erasure took effect.
TEST(McpAffinity, AgentsOpenShapesTextAdjustmentsEffectsAndErase) {
    velmor::test::ScratchFolder folder("mcp-affinity-content");
    af_files::Container container;
    // Makes a one-colour square layer and adds its raster to the container under the layer's name,
    // so two squares can't share a name. It writes to the container by reference and must be
    // called before build().
    const auto square = [&](const std::string& name, int size, std::array<std::uint8_t, 4> rgba,
                            std::vector<double> xfrm) {
        Bytes pixels;
        for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        return af_files::pixel_node(
            name, af_files::bitmap_body(af_files::rgba_raster(size, size, pixels), container, name), xfrm);
    };
    // The bounds are left, top, right and bottom edges: a 30x20 box at 10,10. The 2 pixel stroke
    // lies outside it, so the drawn layer grows by 2 on each side, to 34x24 at 8,8, as checked
    // below.
    Body box;
    box.str("Desc", "Red box");
    box.child("Shpe", "ShNR", Body{});
    box.f64s("ShpB", {10, 10, 40, 30});
    box.child("BFFl", "FilD", af_files::solid_fill({1, 0, 0, 1}));
    box.child("LILn", "LnSt", af_files::line_style(2, 2));
    box.child("LIFl", "FilD", af_files::solid_fill({0, 1, 0, 1}));

    Body title;
    title.str("Desc", "Title");
    // The letters and their formatting are stored apart: the block holds the string in one child
    // and the runs with font and size in another. The run has to name a font for textFont to
    // report it.
    Body run;
    run.child("Item", "ChAt",
              Body{}.child("DFnt", "DFnt", Body{}.str("Famy", "DejaVu Sans")).f64s("Doub", {18}));
    Body block;
    block.child("Glyp", "Glyp", Body{}.str("Utf8", "Hi"));
    block.child("GAtt", "GAtt", Body{}.children("Runs", {{"Run ", run}}));
    title.child("StSt", "StSt", Body{}.children("Blok", {{"Blok", block}}));
    title.child("TxtH", "TxtH", Body{}.f64s("FrmB", {0, 0, 40, 20}).f64("ArtV", 14));
    title.f64s("Xfrm", {1, 0, 50, 0, 1, 10});

    // Kept in a variable because the expected blur is computed from the same pixels further down.
    const Bytes soft_source = velmor::test::test_picture(20, 10, true, 3).pixels;
    Body soft = af_files::pixel_node(
        "Soft", af_files::bitmap_body(af_files::rgba_raster(20, 10, soft_source), container, "soft"),
        {1, 0, 60, 0, 1, 50});
    soft.children("FiEf", {{"Gaus", Body{}.boolean("Enab", true).f64("Radi", 3)}});

    // A blue square covering 5,50 up to 11,56 with a red overlay. The sample at 8,53 lies inside
    // and must read pure red, while the layer's own pixels stay blue.
    Body tint = square("Tint", 6, {0, 0, 255, 255}, {1, 0, 5, 0, 1, 50});
    tint.children("FiEf", {{"ColO", Body{}.boolean("Enab", true).child("Colr", "RGBA",
                                                                      af_files::colour({1, 0, 0, 1}))}});

    // The adjustment follows Grey in the same group, so it lies above it. Inverting 40, 80, 120
    // gives 255 minus each value, 215, 175, 135, which is what the sample at 85,65 expects.
    Body inverted;
    inverted.str("Desc", "Inverted");
    inverted.children("Chld", {{"PxlN", square("Grey", 10, {40, 80, 120, 255}, {1, 0, 80, 0, 1, 60})},
                               {"InRA", Body{}}});

    // The hole spans 32,62 up to 36,66 and the square beneath it 30,60 up to 40,70. The sample at
    // 34,64 therefore falls in the erased part and the one at 38,68 in the part that stays blue.
    Body hole = square("Hole", 4, {0, 0, 0, 255}, {1, 0, 32, 0, 1, 62});
    hole.enumeration("Blnd", 25, 0);
    Body cut;
    cut.str("Desc", "Cut");
    // Hole comes after Under, since children are listed from the bottom up and Erase acts on what
    // lies beneath it.
    cut.children("Chld", {{"PxlN", square("Under", 10, {0, 0, 255, 255}, {1, 0, 30, 0, 1, 60})}, {"PxlN", hole}});

    Body masked = square("Masked", 10, {0, 200, 0, 255}, {1, 0, 0, 0, 1, 0});
    Body outline;
    // A triangle over the square's upper left half, attached to the layer as a mask rather than
    // drawn as a shape.
    outline.child("Crvs", "Crvs", af_files::curves({{-1, af_files::anchors({{0, 0}, {10, 0}, {0, 10}})}}));
    masked.children("AdCh", {{"PCrv", outline}});

    Body guides;
    // A position between two pixels, to show that the fraction survives the import and the save.
    guides.f64s("GdsV", {20.5});
    container.add("doc.dat", af_files::document_tree(100, 80,
                                                     {{"ShpN", box},
                                                      {"TxtA", title},
                                                      {"PxlN", soft},
                                                      {"PxlN", tint},
                                                      {"Grup", inverted},
                                                      {"Grup", cut},
                                                      {"PxlN", masked}},
                                                     12, false, guides));
    velmor::test::write_bytes(folder / "content.afdesign", container.build());

    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code =
        QString(kContentReport)
            .replace("%1", "'" + QString::fromStdString((folder / "content.afdesign").string()) + "'")
            .replace("%2", "'" + QString::fromStdString((folder / "saved.psd").string()) + "'");
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject report = structured(reply).value("result").toObject();
    ASSERT_FALSE(report.contains("error")) << show(report);
    // The two notices are also the complete list: the shape, text, overlay, invert adjustment and
    // vector mask must import without one. Hole is reported ahead of Soft although it comes later
    // in the document.
    EXPECT_EQ(report.value("notes").toArray(),
              QJsonArray({"Layer 'Hole': Affinity blend mode 'Erase' imported as a mask on a new group holding the "
                          "layers beneath it",
                          "Layer 'Soft': Gaussian blur layer effect baked into the layer pixels"}))
        << show(report);
    const QJsonObject layers = report.value("layers").toObject();

    const QJsonObject shape = layers.value("Red box").toObject();
    ASSERT_TRUE(shape.value("shape").toBool()) << show(shape);
    const QJsonObject geometry = shape.value("geometry").toObject();
    EXPECT_EQ(geometry.value("fill").toObject().value("color"), "#ff0000") << show(geometry);
    EXPECT_EQ(geometry.value("stroke").toObject().value("width").toDouble(), 2) << show(geometry);
    EXPECT_EQ(geometry.value("stroke").toObject().value("alignment"), "outside") << show(geometry);
    EXPECT_TRUE(shape.value("pixels").toString().startsWith("34x24@8,8")) << show(shape);

    const QJsonObject text = layers.value("Title").toObject();
    EXPECT_TRUE(text.value("text").toBool()) << show(text);
    EXPECT_EQ(text.value("words"), "Hi");
    EXPECT_EQ(text.value("font"), "DejaVu Sans");
    // Checks that the text was drawn at all; its size and pixels are left open.
    EXPECT_FALSE(text.value("pixels").toString().startsWith("0x0")) << show(text);

    // The blur as our own Gaussian blur gives it for the padded layer.
    const int margin = 10;
    // Ten extra pixels on each side turn the 20x10 layer into a 40x30 buffer, which gives the blur
    // room to spread past the old edges.
    velmor::PixelBuffer padded(20 + 2 * margin, 10 + 2 * margin, velmor::PixelFormat::rgba8());
    for (int y = 0; y < 10; ++y) {
        // Copies one row of 20 pixels, 80 bytes, into the middle of the buffer. The first row
        // lands at byte (10 * 40 + 10) * 4 = 1640.
        std::memcpy(padded.mutable_bytes().data() + ((std::size_t(y) + margin) * padded.width() + margin) * 4,
                    soft_source.data() + std::size_t(y) * 80, 80);
    }
    // The layer sits at 60,50, so the padded buffer starts at 50,40. The radius of 3 in the file
    // corresponds to 1.5 for this filter; passing 3 would give a wider blur than the import bakes.
    const velmor::FilterRenderResult blurred = velmor::render_photoshop_gaussian_blur(
        padded, velmor::Rect{60 - margin, 50 - margin, padded.width(), padded.height()}, 1.5, nullptr);
    // Size and position come from the filter's result, not from the padded buffer, so the imported
    // layer must have the same bounds as well as the same pixels.
    EXPECT_EQ(layers.value("Soft").toObject().value("pixels"),
              digest(blurred.pixels.width(), blurred.pixels.height(), blurred.bounds.x, blurred.bounds.y,
                     blurred.pixels.const_bytes()));

    EXPECT_EQ(report.value("inverted").toArray(), QJsonArray({215, 175, 135, 255})) << show(report);
    EXPECT_EQ(report.value("tinted").toArray(), QJsonArray({255, 0, 0, 255})) << show(report);
    // White is the Background showing through: the erasure cuts the blue square within its group
    // but doesn't reach the layer under the group.
    EXPECT_EQ(report.value("cut").toArray(), QJsonArray({255, 255, 255, 255})) << show(report);
    EXPECT_EQ(report.value("kept").toArray(), QJsonArray({0, 0, 255, 255})) << show(report);
    // Hole is no longer a layer of its own. Its shape lives on as the mask of the new group, which
    // carries its name with "(Erase)" added.
    EXPECT_TRUE(layers.value("Hole (Erase)").toObject().value("group").toBool()) << show(layers);
    EXPECT_FALSE(layers.contains("Hole")) << show(layers);
    EXPECT_TRUE(layers.value("Masked").toObject().contains("vectorMask")) << show(layers);

    // Guides, layer styles and adjustment settings have no script readout: the
    // document the agent saved carries them.
    ASSERT_TRUE(report.value("saved").toBool()) << show(report);
    const velmor::Document saved = velmor::psd::DocumentIo::read_file(folder / "saved.psd", {});
    ASSERT_EQ(saved.guides().size(), 1u);
    EXPECT_EQ(saved.guides()[0].orientation, velmor::GuideOrientation::vertical);
    // PSD keeps guide positions in 1/32 pixel, so 20.5 becomes 20.5 * 32 = 656.
    EXPECT_EQ(saved.guides()[0].position, 656);
    // Searches the whole tree by name with an explicit stack, because the Invert layer is inside a
    // group. The pointers lead into `saved`, which must outlive them. The result is null when no
    // layer matches.
    const auto find = [&](const std::string& name) -> const velmor::Layer* {
        std::vector<const velmor::Layer*> stack;
        for (const velmor::Layer& layer : saved.layers()) stack.push_back(&layer);
        while (!stack.empty()) {
            const velmor::Layer* layer = stack.back();
            stack.pop_back();
            if (layer->name() == name) return layer;
            for (const velmor::Layer& child : layer->children()) stack.push_back(&child);
        }
        return nullptr;
    };
    const velmor::Layer* tinted = find("Tint");
    ASSERT_NE(tinted, nullptr);
    ASSERT_EQ(tinted->layer_style().color_overlays.size(), 1u);
    EXPECT_EQ(tinted->layer_style().color_overlays[0].color, (velmor::RgbColor{255, 0, 0}));
    // The adjustment node was written without a name, so it is looked up by the one the import
    // gives it.
    const velmor::Layer* invert = find("Invert");
    ASSERT_NE(invert, nullptr);
    // Empty when the layer holds no adjustment settings, hence the assertion before the kind is
    // read.
    const std::optional<velmor::AdjustmentSettings> settings = velmor::adjustment_settings_from_layer(*invert);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->kind, velmor::AdjustmentKind::invert);
}

}  // namespace
