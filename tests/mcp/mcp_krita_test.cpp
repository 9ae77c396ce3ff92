// An agent opens Krita files through velmor-mcp: ones written by Krita open
// as Krita's layers, with their layer styles and light, and preview as Krita's
// own PNG export; crafted archives give their notices in doc.importNotes,
// and refused files say why.

#include "support/qt_print.h"

#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace kf = velmor::test::kra_files;

const std::filesystem::path kFixtures = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "kra";

// Lists the names of the top-level layers only, so the children of a group do not appear. A failed
// open is caught and returned as an error field, which lets the same script serve files that open
// and files that are refused.
constexpr const char* kReport = R"(
try {
  var d = app.open(%1);
  var out = {id: d.id, width: d.width, height: d.height, resolution: d.resolution, notes: d.importNotes,
             layers: []};
  for (var i = 0; i < d.layers.length; ++i) { out.layers.push(d.layers[i].name); }
  velmor.setResult(out);
} catch (e) { velmor.setResult({error: e.message}); }
)";

QJsonObject open_report(Connector& connector, int id, const std::filesystem::path& path) {
    // The path goes into the script between single quotes and unescaped, so it must hold no quote
    // or backslash.
    const QString code = QString(kReport).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Decodes the first content item of a get_preview reply, a PNG in base64. Converting to RGBA8888
// fixes the byte order in memory as red, green, blue, alpha, which the comparisons rely on when
// they step four bytes a pixel. If the data does not decode, the image is null and has size 0 x 0,
// so the callers assert the size before they touch a scan line.
QImage preview_image(const QJsonObject& result) {
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

TEST(McpKrita, AgentsOpenKritasFileAsItsLayers) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject report = open_report(connector, 1, kFixtures / "layers.kra");
    ASSERT_FALSE(report.contains("error")) << show(report);
    EXPECT_EQ(report.value("width").toInt(), 130);
    EXPECT_EQ(report.value("height").toInt(), 70);
    EXPECT_DOUBLE_EQ(report.value("resolution").toDouble(), 150.0);
    EXPECT_EQ(report.value("layers").toArray(), QJsonArray({"Bottom", "Folder", "Bar"})) << show(report);
    // An empty list means the import had nothing to report as changed or left out.
    EXPECT_EQ(report.value("notes").toArray(), QJsonArray()) << show(report);

    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", report.value("id")}}));
    const velmor::test::Rgba exported = velmor::test::magick_rgba(kFixtures / "layers.png");
    ASSERT_EQ(preview.width(), 130);
    ASSERT_EQ(preview.height(), 70);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 130; ++x) {
            // The export is one run of RGBA bytes without row padding, so x = 2, y = 1 starts at
            // (130 + 2) * 4 = 528. The preview goes through constScanLine instead, because a
            // QImage has its own line stride.
            const std::uint8_t* want = exported.pixels.data() + (static_cast<std::size_t>(y) * 130 + x) * 4;
            const std::uint8_t* got = preview.constScanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) {
                // Each channel may be one step off. The assertion is fatal, so a wrong picture
                // reports its first differing pixel and not thousands of them.
                ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
            }
        }
    }
}

// Describes the layer tree recursively, and only groups get a children array. The loop variable is
// declared with var, which belongs to the function call, so each nested describe has its own i and
// does not disturb its caller's loop. The id is returned as well, since get_preview needs it.
constexpr const char* kTreeReport = R"(
try {
  var d = app.open(%1);
  function describe(l) {
    var out = {name: l.name, blendMode: l.blendMode, colorLabel: l.colorLabel, visible: l.visible,
               locked: l.locked, x: l.bounds.x, y: l.bounds.y};
    if (l.isGroup) {
      out.children = [];
      for (var i = 0; i < l.children.length; ++i) { out.children.push(describe(l.children[i])); }
    }
    return out;
  }
  var layers = [];
  for (var i = 0; i < d.layers.length; ++i) { layers.push(describe(d.layers[i])); }
  velmor.setResult({id: d.id, bitDepth: d.bitDepth, notes: d.importNotes, layers: layers});
} catch (e) { velmor.setResult({error: e.message}); }
)";

TEST(McpKrita, KritasLayerTreeOpensWithItsPropertiesAndPreviewsAsKritaDrewIt) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code =
        QString(kTreeReport).replace("%1", "'" + QString::fromStdString((kFixtures / "tree.kra").string()) + "'");
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    const QJsonObject report = structured(reply).value("result").toObject();
    ASSERT_FALSE(report.contains("error")) << show(report);
    EXPECT_EQ(report.value("bitDepth").toInt(), 8);
    // Only the number of notices is checked here. Their wording is compared in the test of crafted
    // files.
    EXPECT_EQ(report.value("notes").toArray().size(), 3) << show(report);
    const QJsonArray layers = report.value("layers").toArray();
    // The checks below index the layers by position, so the count has to be right before they run.
    ASSERT_EQ(layers.size(), 6) << show(report);
    QStringList names;
    for (const QJsonValue& layer : layers) {
        names << layer.toObject().value("name").toString();
    }
    EXPECT_EQ(names, QStringList({"Bottom", "Spot", "Group", "Copy", "Picture", "Hidden"}));
    const QJsonObject spot = layers[1].toObject();
    EXPECT_EQ(spot.value("blendMode"), "multiply") << show(spot);
    EXPECT_EQ(spot.value("colorLabel"), "orange") << show(spot);
    // The group at index 2 holds another group at index 0, whose second child is the one with the
    // linear-dodge mode. The chain below therefore checks that nesting survives two levels deep.
    const QJsonArray group = layers[2].toObject().value("children").toArray();
    ASSERT_EQ(group.size(), 2) << show(layers[2]);
    EXPECT_EQ(group[0].toObject().value("name"), "Inherit Alpha base");
    EXPECT_EQ(group[0].toObject().value("children").toArray()[1].toObject().value("blendMode"), "linear-dodge");
    EXPECT_EQ(layers[3].toObject().value("x").toInt(), 50) << show(layers[3]);
    EXPECT_EQ(layers[4].toObject().value("x").toInt(), 70) << show(layers[4]);
    // The last layer is both hidden and locked, so the two flags are checked together on one
    // layer. Being hidden, it must also leave no trace in the preview compared below.
    EXPECT_FALSE(layers[5].toObject().value("visible").toBool());
    EXPECT_TRUE(layers[5].toObject().value("locked").toBool());

    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", report.value("id")}}));
    const velmor::test::Rgba exported = velmor::test::magick_rgba(kFixtures / "tree.png");
    // The size comes from Krita's export and not from constants, and both loops run over it, so
    // the preview has to match it first.
    ASSERT_EQ(preview.width(), exported.width);
    ASSERT_EQ(preview.height(), exported.height);
    for (int y = 0; y < exported.height; ++y) {
        for (int x = 0; x < exported.width; ++x) {
            const std::uint8_t* want = exported.pixels.data() + (static_cast<std::size_t>(y) * exported.width + x) * 4;
            const std::uint8_t* got = preview.constScanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) {
                // The tolerance is 2 here, one step more than for layers.kra.
                ASSERT_NEAR(got[c], want[c], 2) << x << "," << y << " channel " << c;
            }
        }
    }
}

// styles.kra: Krita's own reading of four effects of ../psd/effects.psd on
// squares apart from each other, the drop shadow on the global light at 30°.
TEST(McpKrita, KritasLayerStylesOpenEditableWithTheirLightAndDrawAsKritaDrewThem) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The script asks for the CSS of the first two layers only, the drop shadow and the stroke.
    // All four layer names are still returned, so the list shows that none was dropped.
    const QString code = QStringLiteral(
                             "try { var d = app.open('%1');"
                             " var names = []; for (var i = 0; i < d.layers.length; ++i) names.push(d.layers[i].name);"
                             " velmor.setResult({id: d.id, notes: d.importNotes, layers: names,"
                             "  css: d.cssForLayers([d.layers[0], d.layers[1]])});"
                             "} catch (e) { velmor.setResult({error: e.message}); }")
                             .arg(QString::fromStdString((kFixtures / "styles.kra").string()));
    const QJsonObject report =
        structured(connector.tool(1, "execute_script", {{"code", code}})).value("result").toObject();
    ASSERT_FALSE(report.contains("error")) << show(report);
    EXPECT_EQ(report.value("layers").toArray(), QJsonArray({"Drop Shadow", "Stroke", "Color Overlay", "Outer Glow"}));
    EXPECT_EQ(report.value("notes").toArray(), QJsonArray()) << show(report);
    // The distance of 3 px gives 3 * cos 30° = 2.598, printed as 2.6, and 3 * sin 30° = 1.5. In
    // CSS a negative x moves the shadow left and a positive y moves it down, away from a light at
    // the upper right.
    const QString css = report.value("css").toString();
    // The shadow falls away from the global light at 30°: 3 px at (-cos 30°, sin 30°).
    EXPECT_TRUE(css.contains("filter: drop-shadow(-2.6px 1.5px 2px rgba(0, 0, 0, 0.75))")) << css.toStdString();

    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", report.value("id")}}));
    const velmor::test::Rgba exported = velmor::test::magick_rgba(kFixtures / "styles.png");
    ASSERT_EQ(preview.width(), exported.width);
    ASSERT_EQ(preview.height(), exported.height);
    // Compared premultiplied, as Krita keeps white under transparent pixels.
    // Krita draws the 3 px outside stroke 2 px wide with squarer corners, so
    // the stroke's outer ring (3 px from the square at 38,12 of 16 x 16) and
    // its corners are left out.
    const auto on_outer_ring = [](int x, int y) {
        // The square covers columns 38 to 53, so dx is 0 inside them and otherwise the distance to
        // the nearer edge. Column 35 gives 3, and so does column 56.
        const int dx = std::max({38 - x, x - 53, 0});
        // The same for rows 12 to 27.
        const int dy = std::max({12 - y, y - 27, 0});
        // The first part skips the ring exactly 3 px out, and the second skips the diagonal
        // corners within 3 px. Pixel (35, 20) has dx 3 and dy 0 and is skipped, (37, 11) has 1 and
        // 1 and is skipped as a corner, and (36, 20) has 2 and 0 and is still compared.
        return std::max(dx, dy) == 3 || (dx > 0 && dy > 0 && std::max(dx, dy) <= 3);
    };
    // Keeps the largest difference for the line printed at the end, which is reached only when all
    // pixels passed. The printed value is therefore at most 24.
    int worst = 0;
    for (int y = 0; y < exported.height; ++y) {
        for (int x = 0; x < exported.width; ++x) {
            if (on_outer_ring(x, y)) {
                continue;
            }
            const std::uint8_t* want = exported.pixels.data() + (static_cast<std::size_t>(y) * exported.width + x) * 4;
            const std::uint8_t* got = preview.constScanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) {
                // Alpha is compared as it is and the colours are scaled by it. A colour of 200 at
                // alpha 128 becomes 200 * 128 / 255 = 100 in integer division, and white at alpha
                // 0 becomes 0, the same as black at alpha 0.
                const int a = c == 3 ? int(got[c]) : int(got[c]) * got[3] / 255;
                const int b = c == 3 ? int(want[c]) : int(want[c]) * want[3] / 255;
                worst = std::max(worst, std::abs(a - b));
                ASSERT_LE(std::abs(a - b), 24) << x << "," << y << " channel " << c;
            }
        }
    }
    std::printf("styles.kra against Krita's PNG: largest difference %d\n", worst);
}

TEST(McpKrita, CraftedFilesGiveTheirNoticesAndRefusals) {
    const velmor::test::ScratchFolder folder("velmor-mcp-kra");
    // Returns the path, so a file can be written right where its case is listed.
    const auto write = [&](const std::string& name, const velmor::test::Bytes& bytes) {
        velmor::test::write_bytes(folder / name, bytes);
        return folder / name;
    };
    // Builds an 8 x 6 document with one paint layer and stores the given tile stream as that
    // layer's pixel data. The "p" in the layer list and the "p" at the end of the archive path
    // have to match, as this is how the layer finds its pixels.
    const auto archive_with_layer = [](const velmor::test::Bytes& tiles, const std::string& extra_layers = {}) {
        kf::Archive archive;
        archive.maindoc = kf::maindoc(8, 6, kf::paint_layer("", "p") + extra_layers);
        archive.add("Image/layers/p", tiles);
        return archive.build();
    };
    std::string nested = kf::paint_layer("Leaf", "leaf");
    // Each pass wraps the whole string so far in one more group, so the leaf ends up 65 groups
    // deep.
    for (int i = 0; i < 65; ++i) {
        nested = "<layer nodetype=\"grouplayer\" name=\"G\"><layers>" + nested + "</layers></layer>";
    }
    kf::Archive deep;
    deep.maindoc = kf::maindoc(8, 6, nested);
    kf::Archive selection;
    // One layer carries two masks to show both outcomes. The selection mask names a pixel file and
    // opens as an alpha channel, while the colorize mask is left out with a notice.
    selection.maindoc = kf::maindoc(
        8, 6, "<layer nodetype=\"paintlayer\" name=\"Ink\"><masks><mask nodetype=\"selectionmask\" name=\"Sel\" "
              "filename=\"s\"/><mask nodetype=\"colorizemask\" name=\"Tint\"/></masks></layer>");
    // The file name is the mask's filename attribute, "s", with the ending .pixelselection.
    selection.add("Image/layers/s.pixelselection",
                  kf::tile_stream(kf::header(1, 1, 2, 2), {kf::Tile{"0", "0", "LZF", {0, 255, 255, 255, 255}, {}}}));

    // A case either fails or opens. With an error set, the notes and layers are not looked at.
    // Without one, both must match exactly, and the layers default to the single layer of
    // archive_with_layer.
    struct Case {
        const char* what;
        std::filesystem::path file;
        QString error;  // empty: opens
        QStringList notes;
        QJsonArray layers = QJsonArray({"Layer 1"});
    };
    // The files are written while this list is built, before the connector starts. The tile case
    // declares 600000 tiles but its stream holds none, so the refusal has to come from the
    // declared count and not from reading data.
    const std::vector<Case> cases = {
        {"text named .kra",
         write("text.kra", velmor::test::bytes_of("plain text, not a Krita file")),
         "This file is not a Krita document",
         {}},
        {"PK and no directory",
         write("cut.kra", velmor::test::bytes_of("PK\x03\x04 and nothing after it")),
         "The Krita file is damaged: its zip directory is missing or cut short",
         {}},
        {"65 nested groups",
         write("deep.kra", deep.build()),
         "The Krita layer list (maindoc.xml) is damaged or not valid XML",
         {}},
        {"width 300001",
         write("wide.kra",
               [] {
                   // A lambda called on the spot builds the archive inside the initializer. The
                   // width is passed as text and goes into the layer list as written.
                   kf::Archive archive;
                   archive.maindoc = kf::maindoc("300001", "3");
                   return archive.build();
               }()),
         "The Krita layer list (maindoc.xml) is damaged or not valid XML",
         {}},
        {"600000 tiles declared",
         write("claims.krz", archive_with_layer(kf::tile_stream(kf::header(4, 600000), {}))),
         "The Krita file is too large to open",
         {}},
        {"tile format version 3",
         write("v3.kra", archive_with_layer(kf::tile_stream({"VERSION 3", "DATA 0"}, {}))),
         {},
         {"Layers whose pixels could not be read opened empty: Layer 1 (an unknown tile format version)"}},
        {"lower-case lzf",
         write("lzf.kra",
               archive_with_layer(kf::tile_stream(kf::header(4, 1), {kf::Tile{"0", "0", "lzf", {0, 1}, {}}}))),
         {},
         {"Layers whose pixels could not be read opened empty: Layer 1 (an unknown tile compression)"}},
        {"selection and colorize masks",
         write("masks.kra", selection.build()),
         {},
         {"Krita masks Velmor does not have were left out: Ink / Tint (colorizemask)",
          "Selection masks opened as alpha channels: Ink Sel"},
         QJsonArray({"Ink"})},
    };
    ConnectorHome home;
    // One process serves every case, so a refused file must also leave it able to open the next
    // one.
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;
    for (const Case& c : cases) {
        const QJsonObject report = open_report(connector, ++id, c.file);
        if (!c.error.isEmpty()) {
            // Only a part of the message is required, so text around the reason does not matter
            // here.
            EXPECT_TRUE(report.value("error").toString().contains(c.error)) << c.what << ": " << show(report);
            continue;
        }
        ASSERT_FALSE(report.contains("error")) << c.what << ": " << show(report);
        EXPECT_EQ(report.value("width").toInt(), 8) << c.what;
        EXPECT_EQ(report.value("layers").toArray(), c.layers) << c.what << ": " << show(report);
        // The list is compared whole and in order, so an extra notice fails as well as a missing
        // one.
        EXPECT_EQ(report.value("notes").toArray(), QJsonArray::fromStringList(c.notes)) << c.what << ": "
                                                                                       << show(report);
    }
}

}  // namespace
