// Type layers opened from a PSD file written by another program: the type
// block's geometry places the type, so a script can turn it into shapes, and
// the file saved again still holds the layers as type for psd-tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "../../formats/psd/psd_external_tools.h"
#include "core/model/layer_locks.h"
#include "scripting/objects/script_objects_fixture.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {
namespace {

using test::filled_layer;

QString fixture_path() {
    return QString::fromStdString((std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd").string());
}

// Each test starts with one empty 16 × 16 document in session `id`. The scripts that open files
// run in it, so `id` has to stay open while the opened files get sessions of their own.
struct ImportedTypeShapes : test::ScriptObjectsTest {
    std::int64_t id = 0;
    ImportedTypeShapes() { id = add_document(Document(16, 16, PixelFormat::rgba8())); }

    // The session the last app.open made.
    std::int64_t opened_session() {
        // The largest id counts as the newest session, which relies on later sessions getting
        // larger ids. Call it straight after the open: another document added in between would be
        // picked instead. With no sessions at all the result is 0.
        std::int64_t last = 0;
        for (const std::int64_t session : window.session_store().ids()) {
            last = std::max(last, session);
        }
        return last;
    }

    // Gives the first layer with this name in the document's top list, or null; layers inside
    // groups are not searched. The pointer leads into the document itself, so look the layer up
    // again after a script has changed the layers.
    const Layer* named(std::int64_t session, const std::string& name) {
        for (const Layer& layer : document(session).layers()) {
            if (layer.name() == name) {
                return &layer;
            }
        }
        return nullptr;
    }
};

// Inclusive bounds of the drawn pixels, with counts of the clearly red and clearly blue ones. The
// start values lie beyond any canvas used here, so the first pixel sets all four sides. If nothing
// was drawn, `right` stays -1, which the caller tests for.
struct Ink {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    int red = 0;
    int blue = 0;
};

Ink ink_of(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels from antialiasing are left out, so that they neither widen the
            // bounds nor count as a colour.
            if (c.alpha() < 96) {
                continue;
            }
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
            // The two colours exclude each other: (200, 0, 0) counts as red, (0, 0, 200) as blue,
            // and a mix such as (200, 0, 200) as neither. Grey like the stored preview's 64, 64,
            // 64 also counts as neither, though it still widens the bounds.
            ink.red += c.red() > 150 && c.blue() < 100 ? 1 : 0;
            ink.blue += c.blue() > 150 && c.red() < 100 ? 1 : 0;
        }
    }
    return ink;
}

// Arguments: source, output. Gives the fixture's two type layers the stored
// preview pixels a program that rendered them would keep (grey ink over the
// place the type takes), leaving their type blocks as they are.
constexpr const char* kAddTypePreviews = R"(import sys
from psd_tools import PSDImage
from psd_tools.constants import Compression
from psd_tools.psd.layer_and_mask import ChannelData
places = {'Hello': (3, 4, 13, 30), 'Winter Sale -40%': (16, 2, 30, 46)}
psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
for index, record in enumerate(info.layer_records):
    if record.name not in places:
        continue
    record.top, record.left, record.bottom, record.right = places[record.name]
    size = (record.bottom - record.top) * (record.right - record.left)
    for c, channel in enumerate(record.channel_info):
        data = (b'\xff' if channel.id == -1 else b'\x40') * size
        info.channel_image_data[index][c] = ChannelData(compression=Compression.RAW, data=data)
        channel.length = 2 + len(data)
psd.save(sys.argv[2])
)";

// The grey previews are what makes the colour checks below meaningful: drawing the stored preview
// would give ink in the right area but no red or blue, so only type drawn from the type block can
// pass.
TEST_F(ImportedTypeShapes, TheFileGeometryPlacesTheTypeAndItConvertsToShapes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string source = folder.filePath(QStringLiteral("previews.psd")).toStdString();
    // The script's rectangles are top, left, bottom, right. "Hello" therefore gets 10 rows of 26
    // pixels, 260 bytes for each channel, and a channel length of 262, because the length also
    // counts the two bytes that name the compression.
    const psd::testing::ToolOutput made = psd::testing::run_python(
        "add_type_previews.py", kAddTypePreviews,
        psd::testing::shell_quoted(fixture_path().toStdString()) + " " + psd::testing::shell_quoted(source));
    ASSERT_EQ(made.status, 0) << made.text;
    // A script that raises comes back as text starting with "error", and an open that gives no
    // document as "none", so both are ruled out before the session is looked up.
    const QString opened = text(id, QStringLiteral("var d = app.open('%1'); return d ? d.name : 'none';")
                                        .arg(QString::fromStdString(source)));
    ASSERT_NE(opened, QStringLiteral("none"));
    ASSERT_FALSE(opened.startsWith(QStringLiteral("error"))) << opened.toStdString();
    const std::int64_t session = opened_session();
    ASSERT_NE(session, id);

    // Drawn where the block puts it: "Hello" on the baseline at 4,12, the
    // box text inside its 44 x 14 box at 2,16.
    struct Case {
        const char* layer;
        QRect area;
        bool red;
        bool blue;
    };
    // Both corners belong to a QRect made from two points, so "Hello" may ink columns 4 to 40 and
    // rows 2 to 15. The lower edge leaves room below the baseline at 12. The second layer holds
    // text in two colours, so both must show up.
    const Case cases[] = {
        {"Hello", QRect(QPoint(4, 2), QPoint(40, 15)), true, false},
        {"Winter Sale -40%", QRect(QPoint(2, 16), QPoint(46, 31)), true, true},
    };
    for (const Case& c : cases) {
        const Layer* layer = named(session, c.layer);
        ASSERT_NE(layer, nullptr) << c.layer;
        QImage canvas(48, 32, QImage::Format_RGBA8888);
        // A new QImage holds undefined pixels. Without this fill, leftovers could pass the alpha
        // test and count as ink.
        canvas.fill(Qt::transparent);
        std::string reason;
        {
            // The block ends the painter before the canvas is read, so all drawing has reached the
            // image by then.
            QPainter painter(&canvas);
            EXPECT_TRUE(draw_text_layer_to_painter(*layer, painter, false, &reason)) << c.layer << ": " << reason;
        }
        const Ink ink = ink_of(canvas);
        // Stops here when nothing was drawn, since the checks below would only compare the start
        // values of Ink.
        ASSERT_GE(ink.right, 0) << c.layer;
        EXPECT_TRUE(c.area.contains(QRect(QPoint(ink.left, ink.top), QPoint(ink.right, ink.bottom))))
            << c.layer << " ink " << ink.left << "," << ink.top << " to " << ink.right << "," << ink.bottom;
        // Lying inside the area is not enough, as a single dot would do that too. The ink must
        // also span more than 12 columns.
        EXPECT_GT(ink.right - ink.left, 12) << c.layer;
        EXPECT_EQ(ink.red > 0, c.red) << c.layer;
        EXPECT_EQ(ink.blue > 0, c.blue) << c.layer;
    }

    // A shape made of several parts reports the fill of each part in order, and one without parts
    // its own fill. That is why "Hello" gives one colour and the two-coloured text gives blue+red.
    // The answer also shows that the layer stopped being text.
    const QString converted = text(
        session, QStringLiteral(
                     "function named(n) { return doc.layers.filter(function (l) { return l.name === n; })[0]; }"
                     "return ['Hello', 'Winter Sale -40%'].map(function (n) {"
                     "  var s = named(n).convertToShape();"
                     "  var g = s.getShape();"
                     "  var colours = g.parts.length ? g.parts.map(function (p) { return p.fill.color; })"
                     "                               : [g.fill.color];"
                     "  return [s.isShape, s.isText, colours.join('+')].join(' ');"
                     "}).join('|');"));
    EXPECT_EQ(converted, QStringLiteral("true false #ff0000|true false #0000ff+#ff0000"));
    // The shapes cover the type's place on the canvas.
    for (const Case& c : cases) {
        // Looked up anew because the earlier pointer dates from before the conversion. Finding it
        // by name also shows that the shape kept the layer's name.
        const Layer* layer = named(session, c.layer);
        ASSERT_NE(layer, nullptr) << c.layer;
        const Rect bounds = layer->bounds();
        EXPECT_FALSE(bounds.empty()) << c.layer;
        // One pixel of slack on each side, so "Hello" may reach columns 3 to 41 and rows 1 to 16.
        EXPECT_TRUE(c.area.adjusted(-1, -1, 1, 1).contains(QRect(bounds.x, bounds.y, bounds.width, bounds.height)))
            << c.layer << " " << bounds.x << "," << bounds.y << " " << bounds.width << "x" << bounds.height;
    }
}

// Prints one line for each type layer, also inside groups: name, text, transform, shape type and
// box. The closing carriage return of the text is cut off. `%g` writes 1.0 as "1", while the box
// prints as a list of floats, which explains the two number styles in the expected text.
constexpr const char* kReadTypeLayers = R"(import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind != 'type':
        continue
    engine = layer.engine_dict
    shape = engine['Rendered']['Shapes']['Children'][0]['Cookie']['Photoshop']
    box = [float(v) for v in shape['BoxBounds']] if 'BoxBounds' in shape else '-'
    print('%s|%s|%s|%d|%s' % (layer.name, layer.text.rstrip('\r'),
          ' '.join('%g' % v for v in layer.transform), int(shape['ShapeType']), box))
)";

// Both cases expect the same transform, shape type and box, and only the text differs. Replacing
// the text must therefore not move or resize the type.
TEST_F(ImportedTypeShapes, ASavedCopyKeepsTheTypeBlocks) {
    struct Case {
        const char* name;
        const char* hello;
        const char* winter;
        const char* expected;
    };
    // Kept as read, and new texts (as an edit stores them) written into
    // blocks at the places the file's blocks gave.
    const Case cases[] = {
        {"kept", nullptr, nullptr,
         "Hello|Hello|1 0 0 1 4 12|0|-\n"
         "Winter Sale -40%|Winter Sale -40%|1 0 0 1 2 16|1|[0.0, 0.0, 44.0, 14.0]\n"},
        {"edited", "Howdy there", "Autumn",
         "Hello|Howdy there|1 0 0 1 4 12|0|-\n"
         "Winter Sale -40%|Autumn|1 0 0 1 2 16|1|[0.0, 0.0, 44.0, 14.0]\n"},
    };
    // The file is opened afresh for each case, so the edit starts from the layers as read and not
    // from the previous case's session.
    for (const Case& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("saved.psd"));
        const QString opened =
            text(id, QStringLiteral("var d = app.open('%1'); return d ? d.name : 'none';").arg(fixture_path()));
        ASSERT_FALSE(opened.startsWith(QStringLiteral("error")) || opened == QStringLiteral("none"))
            << opened.toStdString();
        const std::int64_t session = opened_session();
        for (const auto& [name, edit] : {std::pair{"Hello", c.hello}, std::pair{"Winter Sale -40%", c.winter}}) {
            // `named` gives a read-only layer, so its id is used to fetch the one that can be
            // changed.
            Layer* layer = document(session).find_layer(named(session, name)->id());
            ASSERT_NE(layer, nullptr);
            if (edit != nullptr) {
                // The run, paragraph run and raster status entries go together with the old text,
                // so nothing stored for "Hello" is applied to the longer "Howdy there". In the
                // "kept" case `edit` is null and the metadata stays as it was read.
                layer->metadata()["velmor.text"] = edit;
                layer->metadata().erase("velmor.text.runs");
                layer->metadata().erase("velmor.text.paragraph_runs");
                layer->metadata().erase("velmor.text.raster_status");
            }
        }
        EXPECT_EQ(text(session, QStringLiteral("return String(doc.saveAs('%1'));").arg(target)), QStringLiteral("true"))
            << c.name;
        const psd::testing::ToolOutput read = psd::testing::run_python(
            "read_saved_type_layers.py", kReadTypeLayers, psd::testing::shell_quoted(target.toStdString()));
        ASSERT_EQ(read.status, 0) << read.text;
        EXPECT_EQ(read.text, c.expected) << c.name;
    }
}

TEST_F(ImportedTypeShapes, TypeWithoutPlacingDataIsRefused) {
    // Box type under a turning transform, without the box bounds its block
    // would have given: there is no place to put it.
    Document missing(64, 64, PixelFormat::rgba8());
    Layer layer = filled_layer(3, "turned", Rect{10, 10, 20, 10}, PixelFormat::rgba8(), 0);
    // The transform sends the x axis to the y axis, a quarter turn, and then moves by 5, 5. The
    // entries name the flow as a box but give no bounds for it.
    layer.metadata() = {{"velmor.text", "Hi"},
                        {"velmor.text.font", "Liberation Sans"},
                        {"velmor.text.size", "20"},
                        {"velmor.text.flow", "box"},
                        {"velmor.psd.text.transform", "0 1 -1 0 5 5"}};
    missing.add_layer(std::move(layer));
    const std::int64_t session = add_document(std::move(missing));
    EXPECT_EQ(text(session, QStringLiteral("doc.getLayer('3').convertToShape(); return 'converted';")),
              QStringLiteral("error: convertToShape: the imported type preview could not be placed"));
    // A refused conversion must leave the document as it was: no undo step, and the layer still
    // text.
    EXPECT_EQ(undo_steps(session), 0u);
    EXPECT_TRUE(layer_is_text(*document(session).find_layer(3)));
}

}  // namespace
}  // namespace velmor::ui
